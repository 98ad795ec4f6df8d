// Writes case files (.pcf) for tests, byte by byte after the record layout
// of Case_Records.h, without the case builder and without the solver's own
// stream layer (so that a fault in one is not mirrored by the other).
//
// Records are appended in call order; the raw appenders (u8, f32, ...) let a
// test build broken or unusual files.
#pragma once

#include "format/Case_Records.h"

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
  // The null QString: the count 0xFFFFFFFF alone.
  Case_Writer& nullQString();

  // ---- header and records ----
  Case_Writer& header(const char* magic = "PCL", uint8_t major = CaseRecord::kVersionMajor,
                      uint8_t minor = CaseRecord::kVersionMinor,
                      uint8_t release = CaseRecord::kVersionRelease);
  Case_Writer& stamp(const std::string& text);
  Case_Writer& warnings(const std::string& text);
  // Records 2 and 3 of a project without stamp or without messages.
  Case_Writer& nullStamp();
  Case_Writer& nullWarnings();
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
  // Record 193, as the case builder writes it: the parameter region
  // (x0, y0, z0, x1, y1, z1, global cells), the parameter names (256-byte
  // fields) and one entry per configuration with its values and its record
  // list (the bytes of its records, closed here by 194 FF FF), then the
  // terminating entry.
  struct SweepConfiguration {
    std::vector<float> values;
    std::vector<uint8_t> records;
  };
  Case_Writer& sweepBlock(const std::array<int, 6>& region, const std::vector<std::string>& names,
                          const std::vector<SweepConfiguration>& configurations);
  // Appends raw bytes (a record list written by another writer).
  Case_Writer& bytes(const std::vector<uint8_t>& data);
  Case_Writer& subgridCount(int count);
  Case_Writer& endOfCase();
  Case_Writer& code(uint8_t c) { return u8(c); }

  // ---- far-field and plane-wave records ----
  // Record 50 with its extensions (written when their value is non-zero).
  // builderSeparator: an extra separator after the reference point, which
  // the reader accepts (the case builder writes none).
  struct HuygensBox {
    int enabled = 0, mcOnly = 0, pattern = 0, monostaticRcs = 0, bistaticRcs = 0;
    int polarization = 0, axialRatio = 0, directivity = 0, tiltAngle = 0, timeDomain = 0;
    int faceMask = 0x3F, aperture = 0;
    std::array<int, 6> box{0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
    std::array<float, 3> refPoint{0.0f, 0.0f, 0.0f};
    bool builderSeparator = false;
    int threeD = 0;
    std::array<float, 3> phiRange{0.0f, 360.0f, 5.0f}, thetaRange{0.0f, 180.0f, 5.0f};
    int phiCut = 0;
    std::vector<float> phiCutList;
    std::array<float, 3> phiCutThetaRange{0.0f, 180.0f, 1.0f};
    int thetaCut = 0;
    std::vector<float> thetaCutList;
    std::array<float, 3> thetaCutPhiRange{0.0f, 360.0f, 1.0f};
    std::vector<std::array<float, 2>> timeDirections;  // (phi, theta)
    int downSampling = 0;
    std::array<float, 3> downSamplingRates{1.0f, 1.0f, 1.0f};
    std::vector<float> frequencies;
    int crossPolarization = 0, eachExcitation = 0;
  };
  Case_Writer& huygensBox(const HuygensBox& h);
  Case_Writer& pbcRtBox(int enabled, const std::array<int, 6>& box, int m, int n, int planes,
                        int reflection, int transmission);
  // Records 52 and 53.  beamSeparator: an extra separator after the beam
  // radius, which the reader accepts (the case builder writes none).
  struct PlaneWave {
    int enabled = 0;
    std::array<int, 6> box{0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
    float phi = 0.0f, theta = 0.0f, ePhi = 0.0f, eTheta = 1.0f, delay = 0.0f;
    bool beam = false;
    std::array<float, 3> beamPoint{0.0f, 0.0f, 0.0f};
    float beamRadius = 0.0f;
    bool beamSeparator = false;
    bool scattered = false;
    std::vector<std::array<float, 2>> directions;  // (phi, theta); written when not empty
  };
  // Record 113: voltage source between two grid nodes (x0, y0, z0, x1,
  // y1, z1); a second term (126 block) when differential, the group (127
  // block) when group >= 0.
  struct VoltageSource {
    std::string name = "v1";
    int hard = 0;
    std::array<int, 6> nodes{0, 0, 0, 1, 0, 0};
    float voltage = 1.0f, delay = 0.0f;
    bool differential = false;
    float voltage2 = 0.0f, delay2 = 0.0f;
    int group = -1;
  };
  Case_Writer& voltageSource(const VoltageSource& v);
  // Record 114: current loop of kind 1 .. 6 in a plane, points (p, q).
  struct CurrentSource {
    std::string name = "i1";
    int hard = 0;
    int kind = 5;
    int plane = 0;
    std::vector<std::array<int, 2>> points;
    float current = 1.0f, delay = 0.0f;
    bool differential = false;
    float current2 = 0.0f, delay2 = 0.0f;
    int group = -1;
  };
  Case_Writer& currentSource(const CurrentSource& c);
  // Record 117: sheet source on a box of grid nodes (x0, y0, z0, x1, y1,
  // z1).  A customized sheet carries rows x columns sample data, each
  // (hori, vert, amplitude, delay); the datum count written is the number
  // of data, or count when ownCount.  The shape block (126) is written when
  // shapeBlock, the group (127 block) when group >= 0.
  struct PlanarSource {
    std::string name = "sheet";
    int hard = 0;
    int direction = 0;
    int shape = 0;
    bool customized = false;
    int rows = 0, columns = 0;
    bool ownCount = false;
    int32_t count = 0;
    std::vector<std::array<float, 4>> data;
    int component = 0;
    float amplitude = 1.0f;
    std::array<int, 6> box{0, 0, 0, 1, 1, 0};
    float delay = 0.0f;
    bool shapeBlock = false;
    std::array<int, 4> edgeCodes{9, 9, 9, 9};  // bc1N, bc1P, bc2N, bc2P
    int cornerMask = -1;
    int group = -1;
  };
  Case_Writer& planarSource(const PlanarSource& p);
  Case_Writer& planeWave(const PlaneWave& p);
  Case_Writer& pbcPlaneWave(const PlaneWave& p);

  // ---- material records ----
  // Record 80: per material and axis x, y, z the poles, each the six
  // values re 1, im 1, re 2, im 2, re 3, im 3.
  using DispersivePoles = std::array<std::vector<std::array<float, 6>>, 3>;
  Case_Writer& dispersiveEMaterials(const std::vector<DispersivePoles>& materials);

  // Record 174: one sub-record 161 per item.
  struct MaterialGridItem {
    std::string file;
    std::array<int, 3> dims{1, 1, 1};
    std::array<float, 3> spacing{1.0f, 1.0f, 1.0f};
    std::array<float, 3> origin{0.0f, 0.0f, 0.0f};  // absolute
    int value = 0;
    std::array<float, 3> eps{1.0f, 1.0f, 1.0f};
    std::array<float, 3> sigma{0.0f, 0.0f, 0.0f};
    std::array<int, 3> dispersiveIndex{-1, -1, -1};
    std::array<float, 3> density{0.0f, 0.0f, 0.0f};
    std::array<float, 3> mu{1.0f, 1.0f, 1.0f};
    std::array<float, 3> sigmaM{0.0f, 0.0f, 0.0f};
  };
  Case_Writer& materialGridFiles(const std::vector<MaterialGridItem>& items);

  // Record 94.  kind 1 material change, 2 PEC crossing, 4 second PEC
  // crossing.  A line's first and second index are j, k for x lines, k, i
  // for y lines and i, j for z lines.
  struct EMaterialEntry {
    int kind = 1;
    int n = 0;
    float position = 0.0f;
    int isPec = 0;
    float eps = 1.0f;
    float sigma = 0.0f;
    int dispersiveIndex = -1;
    float weight = 0.0f;
    float density = 0.0f;  // case-file value (the reader scales it by 1000)
  };
  struct EMaterialLine {
    int axis = 0;
    int first = 0, second = 0;
    std::vector<EMaterialEntry> entries;
  };
  Case_Writer& eMaterials(const std::vector<EMaterialLine>& lines);

  // Record 110, lines as in record 94 (letters a, b, c).
  struct MMaterialEntry {
    int n = 0;
    float position = 0.0f;
    float mu = 1.0f;
    float sigmaM = 0.0f;
  };
  struct MMaterialLine {
    int axis = 0;
    int first = 0, second = 0;
    std::vector<MMaterialEntry> entries;
  };
  Case_Writer& mMaterials(const std::vector<MMaterialLine>& lines);

  // Records 132 and 136 (field at a point, field on a line).
  struct PointSar {
    float first = 0.0f, last = 0.0f, step = 0.0f;
    std::vector<float> list;
  };
  Case_Writer& fieldAtPoint(const std::string& name, int32_t mask, int i, int j, int k,
                            const PointSar* sar = nullptr);
  struct LineMonitor {
    std::string name;
    int32_t timeMask = 0, freqMask = 0;
    int32_t firstStep = 0, lastStep = 0, interval = 1;
    std::vector<int32_t> steps;
    float first = 0.0f, last = 0.0f, step = 0.0f;
    std::vector<float> freqs;
    std::array<int, 6> bounds{0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
  };
  Case_Writer& fieldOnLine(const LineMonitor& l);
  // Record 137 (field on a plane); sarOptions bit 0 SAR, bit 1 heat.
  struct PlaneMonitor {
    std::string name;
    int32_t timeMask = 0, freqMask = 0;
    int sarOptions = 0;
    int32_t firstStep = 0, lastStep = 0, interval = 1;
    std::vector<int32_t> steps;
    float first = 0.0f, last = 0.0f, step = 0.0f;
    std::vector<float> freqs;
    std::array<int, 6> bounds{0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
  };
  Case_Writer& fieldOnPlane(const PlaneMonitor& p);
  // Record 139 (Poynting output): faces bit 0 xmin, 1 ymin, 2 zmin, 3 xmax,
  // 4 ymax, 5 zmax; a non-empty aperture follows as sub-record 141 (one
  // byte per cell of the flat face, row by row).
  struct PoyntingBox {
    std::string name;
    int32_t timeFlag = 0, freqFlag = 0;
    int32_t firstStep = -1, lastStep = -1, interval = 1;
    std::vector<int32_t> steps;
    float first = 0.0f, last = 0.0f, step = 0.0f;
    std::vector<float> freqs;
    std::array<int, 6> bounds{0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
    int32_t faces = 63;
    std::vector<uint8_t> aperture;
    bool emptyAperture = false;  // write sub-record 141 with no bytes
  };
  Case_Writer& poynting(const PoyntingBox& p);
  // Record 138 (field in a box); options bit 0 SAR (with the resolution
  // fields), bit 1 heat, bit 2 no distribution files.
  struct BoxMonitor {
    std::string name;
    int32_t timeMask = 0, freqMask = 0;
    int options = 0;
    int32_t firstStep = 0, lastStep = 0, interval = 1;
    std::vector<int32_t> steps;
    float first = 0.0f, last = 0.0f, step = 0.0f;
    std::vector<float> freqs;
    std::array<int, 6> bounds{0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
    int resolutionFlag = 1;
    std::array<float, 3> resolution{1.0f, 1.0f, 1.0f};
  };
  Case_Writer& fieldInBox(const BoxMonitor& b);

  // Records 129 and 130 (voltage output, current output).  A current loop
  // holds (p, q) pairs on the plane's two in-plane axes.
  Case_Writer& outputVoltage(const std::string& name, int x0, int y0, int z0, int x1, int y1,
                             int z1);
  // Record 142: the current on the triangulated surface of an object, its
  // points and normals (x, y, z each) and 4 integers per triangle.
  struct SurfaceMesh {
    std::string name = "surface";
    std::vector<float> freqs;
    std::vector<std::array<float, 3>> points, normals;
    std::vector<int32_t> triangles;
  };
  Case_Writer& currentOnSurface(const SurfaceMesh& m);
  Case_Writer& outputCurrent(const std::string& name, int kind, int plane,
                             const std::vector<std::array<int, 2>>& points);

  // Record 140 (surface currents on the metal in a box of cells).  The
  // count written is count, or the size of freqs when count < 0; the reader
  // derives the list from first, last and step when the count is 0.
  struct SurfaceCurrent {
    std::string name = "J1";
    float first = 0.0f, last = 0.0f, step = 0.0f;
    std::vector<float> freqs;
    int count = -1;  // < 0: the size of freqs
    std::array<int, 6> bounds{0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
    int sar = 0, current = 1;
    float threshold = 1000.0f;
  };
  Case_Writer& surfaceCurrent(const SurfaceCurrent& s);
  // Records 145, 146, 147: a resistor (kind 0: R), capacitor (kind 1: C)
  // or inductor (kind 2: L and its series resistance) on the node box
  // x0, y0, z0, x1, y1, z1 along direction code 1, 3 or 5; the name
  // sub-record (0x9F) when named.
  struct LumpedElement {
    int kind = 0;
    float value = 50.0f;
    float series = 0.0f;
    int direction = 5;
    std::array<int, 6> box{0, 0, 0, 0, 0, 1};
    bool named = true;
    std::string name = "element";
  };
  Case_Writer& lumpedElement(const LumpedElement& e);
  // Record 177: a lumped port from node ends[0..2] to ends[3..5] with its
  // current loop (type 1 .. 6, plane, points); the group block (127) when
  // group >= 0 (port-scan cases).
  struct LumpedPort {
    std::string name = "port";
    int hard = 0;
    std::array<int, 6> ends{0, 0, 0, 0, 0, 1};
    int probeType = 5;
    int plane = 0;
    std::vector<std::array<int, 2>> points;
    float resistance = 50.0f;
    int excited = 1;
    float voltage = 1.0f, voltage2 = 0.0f, delay = 0.0f, delay2 = 0.0f;
    int group = -1;
  };
  Case_Writer& lumpedPort(const LumpedPort& p);
  // Record 178: a wave port with its voltage path ends[0..2] -> ends[3..5],
  // line direction 1 .. 6, port plane and current loop; mode 0 passive,
  // 1 voltage-, 2 current-excited.  The sub-records follow when asked for:
  // 141 (probe mode) when probeMode >= 0, 127 (group) when group >= 0
  // (port-scan cases), 143 (output shift) when shiftCells >= 0.
  struct WavePort {
    std::string name = "wave";
    int hard = 0;
    std::array<int, 6> ends{0, 0, 0, 0, 0, 1};
    int direction = 1;
    int plane = 0;
    std::vector<std::array<int, 2>> points;
    float resistance = 50.0f;
    int mode = 1;
    int polarity = 0;
    float voltage = 1.0f, voltage2 = 0.0f, current = 0.0f, current2 = 0.0f;
    float delay = 0.0f, delay2 = 0.0f;
    int probeMode = -1;
    int group = -1;
    int shiftMode = 0;
    int shiftCells = -1;
    float shiftLength = 0.0f;
  };
  Case_Writer& wavePort(const WavePort& p);
  // Record 115: a waveguide-port excitation.  Analytic: the guide block
  // (shape 1 rectangle with width and height, 2 circle with radius and
  // orientation; centre absolute, case units) and the mode numbers m, n.
  // Tabulated: the sampled components in file order (TE: H1 H2 H3 E1 E2,
  // TM: H1 H2 E3 E1 E2, TEM: E1 E2 H1 H2), each row-major along h.  The
  // optional sub-records: 126 (differential), 127 (group >= 0), 125
  // (terminator >= 0, with the two masks for a tabulated port), 143
  // (shift), 123 (path and loop, tabulated ports; points x, y, z).
  struct WaveguidePort {
    std::string name = "port";
    int hard = 0;
    int axis = 0;
    int positive = 1;
    float amplitude = 1.0f;
    std::array<int, 4> boundaries{0, 0, 0, 0};
    int analytic = 1;
    int shape = 1;
    std::array<float, 3> centre{0.0f, 0.0f, 0.0f};
    float width = 1.0f, height = 1.0f, radius = 1.0f;
    int orientation = 0;
    int plane = 0;
    int hCount = 2, vCount = 2, hStart = 0, vStart = 0;
    int modeKind = 0;
    int modeIndex = 0;
    int m = 1, n = 0;
    float cutoff = 1e9f, normalisation = 1.0f;
    std::vector<std::vector<float>> components;
    float delay = 0.0f;
    bool differential = false;
    float amplitude2 = 0.0f, delay2 = 0.0f;
    int group = -1;
    int terminator = -1;
    std::vector<uint8_t> hMask, vMask;
    bool shift = false;
    int shiftMode = 0, shiftCells = 4;
    float shiftLength = 0.0f;
    bool path = false;
    std::array<int, 6> pathCorners{0, 0, 0, 0, 0, 0};
    std::vector<std::array<int, 3>> loop;
  };
  Case_Writer& waveguidePort(const WaveguidePort& p);
  // Record 116: a port PML terminator on the plane `plane` normal to axis,
  // countU x countV nodes from (startU, startV) in the cyclic frame of the
  // axis; uFlags ((countU - 1) x countV, row-major [u][v]) and vFlags
  // (countU x (countV - 1)) mark the edges of the sheet with 1; written v
  // outermost, each flag with two floats.  extension >= 0 adds the "~"
  // sub-record with that value.
  struct PortTerminator {
    std::string name = "terminator";
    int axis = 0, direction = 1, plane = 0;
    int countU = 2, countV = 2, startU = 0, startV = 0;
    std::vector<int8_t> uFlags, vFlags;
    int extension = -1;
  };
  Case_Writer& portTerminator(const PortTerminator& t);
  // Record 131: an output port.  The guide block and the plane as in
  // record 115; one block per mode (analytic: m, n, cut-off and
  // normalisation; tabulated: cut-off (not for TEM), normalisation and the
  // components in file order, TE: H1 H2 H3 E1 E2, TM: H1 H2 E3 E1 E2, TEM:
  // E1 E2 H1 H2); the optional 125 (terminator >= 0, with the two masks
  // for a tabulated port) and 123 (path and loop; points x, y, z).
  struct OutputPortMode {
    int kind = 0;
    int index = 0;
    int m = 1, n = 0;
    float cutoff = 1e9f, normalisation = 1.0f;
    std::vector<std::vector<float>> components;
  };
  struct OutputPort {
    std::string name = "output";
    int axis = 0;
    int positive = 0;
    std::array<int, 4> boundaries{0, 0, 0, 0};
    int analytic = 1;
    int shape = 1;
    std::array<float, 3> centre{0.0f, 0.0f, 0.0f};
    float width = 1.0f, height = 1.0f, radius = 1.0f;
    int orientation = 0;
    int plane = 0;
    int hCount = 2, vCount = 2, hStart = 0, vStart = 0;
    std::vector<OutputPortMode> modes{OutputPortMode{}};
    int modeCount = -1;  // < 0: the number of modes
    int terminator = -1;
    std::vector<uint8_t> hMask, vMask;
    bool path = false;
    std::array<int, 6> pathCorners{0, 0, 0, 0, 0, 0};
    std::vector<std::array<int, 3>> loop;
  };
  Case_Writer& outputPort(const OutputPort& p);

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
  float freqLow = 1e9f, freqHigh = 2e9f;  // the waveform record's band
  std::vector<float> waveform{0.0f, 0.5f, 1.0f, 0.5f};
  // An analytic waveform (record 81) of this type in place of the samples
  // when >= 0, with its four parameters and cycle count.
  int analyticType = -1;
  std::array<float, 4> analyticParams{0.0f, 0.0f, 0.0f, 0.0f};
  int analyticCycles = -1;
  Case_Writer::RunSettings run;
  std::vector<uint8_t> beforeEnd;  // further records, written before record 240
};
Case_Writer Case_WriteSpec(const Case_Spec& spec);
