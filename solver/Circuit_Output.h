// Circuit results: the spectrum routine, the voltage outputs on the workers
// (path integral of E, one reduction per output and step) and on process 0
// (scaling, peaks, samples, result files), and the active excitations of a
// group.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "Path_Segment.h"

void Excitation_CountActive(int groupId, int& voltageCount, int& currentCount);

// X(f) = sum_k x(k) exp(-i 2 pi f (k + 0.5) dt) on every frequency of the
// list, accumulated in double precision.  The spectrum gets exactly count
// entries.
void Spectrum_DFT(const std::vector<float>& signal, std::vector<std::complex<float>>& spectrum,
                  const float* freqs, int32_t count, float dt);

// ---- workers ----

struct OutputVoltageRecord {
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;  // start / end per axis
  std::vector<PathSegment> segments;  // this worker's edges, in path order
  unsigned char flags[2] = {0, 0};
  std::string name;
  OutputVoltageRecord* next = nullptr;
};

extern OutputVoltageRecord* OutputVoltage_List;
extern int OutputVoltage_Count;

// The pieces of one path step (a) -> (b) inside the node box
// box = {x0, x1, y0, y1, z0, z1} (closed), weights halved on faces of kind 7.
void OutputVoltage_InsertStep(const int32_t a[3], const int32_t b[3], const int32_t box[6],
                              const int faceKind[6], std::vector<PathSegment>& out);
// The whole staircase from start to end inside the box (exactly n steps; the
// last step ends on the end point).
void OutputVoltage_PathInBox(const int32_t start[3], const int32_t end[3], const int32_t box[6],
                             const int faceKind[6], std::vector<PathSegment>& out);
// The same on this worker's box and face kinds; counts the probe.
void OutputVoltage_BuildPath(OutputVoltageRecord& record);
void insertOutVoltagePath(int i0, int j0, int k0, int i1, int j1, int k1,
                          OutputVoltageRecord& record);
// Appends a copy of the record to OutputVoltage_List.
OutputVoltageRecord* InertOutputVoltage(const OutputVoltageRecord& record);
// Builds the record's path and puts the copy in the place of the listed
// record of the same name (or at the end); returns the copy.
OutputVoltageRecord* OutputVoltage_Replace(OutputVoltageRecord& record);
// Line integral of E along the segments (local fields of this worker).
float OutputVoltage_PathValue(const OutputVoltageRecord& record);
// Every step: one reduction and one barrier per record, in list order.
void OutputVoltage_Update(int n);
void OutputVoltage_Node_Free(OutputVoltageRecord* record, int flag);
void OutputVoltage_Free();

// ---- process 0 ----

struct VoltageOutputRecord {
  float scale = 1.0f;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
  unsigned char noFile = 0;
  unsigned char flag2 = 0;
  std::vector<float> samples;
  int32_t spare = 0;
  float peak = 0.0f;
  std::string name;
  VoltageOutputRecord* next = nullptr;
};

extern float OutputVoltage_GlobalPeak;

// Mirror rule of one record: 1, 2 or 4 (faces of kind 1 or 3 touched by a
// path along one axis).
float OutputVoltage_MirrorScale(const VoltageOutputRecord& r, const int faceKind[6],
                                const int cells[3]);
// "<folder>/Voltage/voltage_<c>_<g>.dat"
std::string OutputVoltage_FileName(const std::string& folder, int c, int g);
int OutputVoltage_FileRecordCount();
void OutputVoltage_Restore_Connector(int c, int g);
// The VoltageOutputs section of the output index (nothing without a file
// record).
class XmlWriter;
void OutputIndex_VoltageOutputs(XmlWriter& writer);
void OutputVoltage_Seek_Connector(int c, int g);
