// Writes case files (.pcf) for tests, byte by byte after the record layout
// of Case_Records.h, without the case builder and without the solver's own
// stream layer (so that a fault in one is not mirrored by the other).
//
// Records are appended in call order; the raw appenders (u8, f32, ...) let a
// test build broken or unusual files.
#pragma once

#include "Case_Records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Case_Writer {
 public:
  // ---- raw big-endian appenders ----
  Case_Writer& u8(uint8_t v);
  Case_Writer& i8(int8_t v) { return u8(uint8_t(v)); }
  Case_Writer& u16(uint16_t v);
  Case_Writer& i16(int16_t v) { return u16(uint16_t(v)); }
  Case_Writer& u32(uint32_t v);
  Case_Writer& i32(int32_t v) { return u32(uint32_t(v)); }
  Case_Writer& f32(float v);
  Case_Writer& ff(int count = 1);
  // u32 field size and the text zero-padded to it.
  Case_Writer& name(const std::string& text, int fieldBytes = CaseRecord::kNameBytes);
  // QString in the Qt 3 layout (ASCII text as UTF-16 big-endian).
  Case_Writer& qstring(const std::string& text);

  // ---- header and records ----
  Case_Writer& header(const char* magic = "PCL", uint8_t major = CaseRecord::kVersionMajor,
                      uint8_t minor = CaseRecord::kVersionMinor,
                      uint8_t release = CaseRecord::kVersionRelease);
  Case_Writer& stamp(const std::string& text);
  Case_Writer& warnings(const std::string& text);
  Case_Writer& lengthUnit(float metresPerUnit);
  // window < 0: no window sub-record.
  Case_Writer& sampledWaveform(float dt, float freqLow, float freqHigh,
                               const std::vector<float>& samples, int window = -1);
  Case_Writer& analyticWaveform(float dt, float freqLow, float freqHigh, int waveType,
                                const std::array<float, 4>& params, int cycles, int window = -1);

  struct RunSettings {
    int magnetic = 0;
    int dft = 1;
    int fineMesh = 0;
    int stepFixed = 0;
    int32_t steps = 1000;
    int convergence = 1;
    int32_t checkInterval = 100;
    float threshold = 0.001f;
    std::vector<float> frequencies;
    // Sub-records; < 0 leaves one out.
    int windowRequested = -1;
    int transitCap = 50;
    int powerCheck = -1;
    int majorCheck = -1;
  };
  Case_Writer& runSettings(const RunSettings& s);
  Case_Writer& cellCounts(int nx, int ny, int nz);
  // Boxes as x0, x1, y0, y1, z0, z1.
  Case_Writer& parallelDivision(const std::vector<std::array<int, 6>>& boxes);
  Case_Writer& boundaryFaces(const std::array<int, 6>& kinds, int pmlVariant, int pmlLayers,
                             float kappaMax, float alphaScale, float slabThickness);
  // axis 0, 1, 2; the widths are left out for the flat axis of a 2-D case.
  Case_Writer& gridAxis(int axis, float origin, const std::vector<float>& widths);
  Case_Writer& portScan(int32_t runs);
  Case_Writer& resultFrequencies(float fmin, float fmax, float step,
                                 const std::vector<float>& list);
  Case_Writer& tdrRequest(int request);
  Case_Writer& sweepMarker(int configurations);
  Case_Writer& subgridCount(int count);
  Case_Writer& endOfCase();
  Case_Writer& code(uint8_t c) { return u8(c); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // Writes the bytes (or the first `length` of them) to a file.
  bool save(const std::string& path, std::size_t length = std::size_t(-1)) const;

 private:
  std::vector<uint8_t> bytes_;
};

// A whole small case in the builder's record order: 6, 4, 16, 48/32 (or
// 32/48), 65, 66, 67, 5, 240.
struct Case_Spec {
  std::array<int, 3> cells{10, 10, 10};
  float unit = 0.001f;
  std::array<float, 3> origin{0.0f, 0.0f, 0.0f};
  std::array<std::vector<float>, 3> widths;  // empty: uniform widths of 1
  std::vector<std::array<int, 6>> boxes;     // empty: one box, the whole grid
  std::array<int, 6> faceKinds{0, 0, 0, 0, 0, 0};
  int pmlVariant = 1;
  int pmlLayers = 8;
  float kappaMax = 1.0f;
  float alphaScale = 0.0f;
  float slabThickness = 1.0f;
  bool divisionFirst = false;  // write record 32 before record 48
  float dt = 1e-12f;
  std::vector<float> waveform{0.0f, 0.5f, 1.0f, 0.5f};
  Case_Writer::RunSettings run;
};
Case_Writer Case_WriteSpec(const Case_Spec& spec);
