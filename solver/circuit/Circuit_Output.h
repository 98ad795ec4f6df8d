// Circuit results: the spectrum routine, the voltage outputs on the workers
// (path integral of E, one reduction per output and step) and on process 0
// (scaling, peaks, samples, result files), the active excitations of a
// group, and process 0's lumped, wave and waveguide port results and TDR.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "LumpedWavePort.h"
#include "TDR.h"
#include "sources/Path_Segment.h"

class Data_Stream;

// X(f) = sum_k x(k) exp(-i 2 pi f (k + 0.5) dt) on every frequency of the
// list, accumulated in double precision.  The spectrum gets exactly count
// entries.
void Spectrum_DFT(const std::vector<float>& signal, std::vector<std::complex<float>>& spectrum,
                  const float* freqs, int32_t count, float dt);
// A port records its current from the H of a step's first half and its
// voltage from the E at the step's end: the current's spectrum (its first
// count entries, at freqs) is moved by that half step to the voltage's
// instants, exp(i pi f dt), so that V / I, the power waves and V I* pair
// the two at one time.
void Spectrum_AlignCurrent(std::vector<std::complex<float>>& spectrum, const float* freqs, std::size_t count,
                           float dt);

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
// Line integral of E along the segments (local fields of this worker), with
// the incident E of step n added in a scattered-field run that reports
// total fields.
float OutputVoltage_PathValue(const OutputVoltageRecord& record, int n);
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

extern VoltageOutputRecord* OutputVoltage_Connector_List;
int OutputVoltage_Init_Connector(int c);
void OutputVoltage_Reset_Connector();
void OutputVoltage_Update_Connector(int n, int c, int g, int d);
void OutputVoltage_Close_Connector(int c, int g);
void OutputVoltage_Free_Connector();
// Window-end decay test at step n: every output with a file whose peak
// exceeds OutputVoltage_DecayGate times the largest such peak has its
// samples tested (list order); 1 when each tested one has decayed.  Quiet
// outputs never hold a run back.
constexpr double OutputVoltage_DecayGate = 0.1;
int OutputVoltage_CheckDecay(int n);

// ---- port results ----

// Workers: the output ports, their set-up (0 when it fails) and the per-step
// measurement.
struct OutputPortRecord;
extern OutputPortRecord* Output_Port_List;
int Output_Port_Init();
void Output_Port_Update(int step, int groupId);

// Process 0.

// Waveguide port output (records 115 and 131).
struct PortOutputRecord {
  unsigned char excited = 0;
  int key = 0;  // group of the port's source; 0 for an output port
  int modeCount = 0;
  std::string name;
  int axis = 0, positive = 0;
  int hStart = 0, vStart = 0, hCount = 0, vCount = 0;
  int portPlane = 0;
  int shiftCells = 0;
  int refPlane = 0;
  // Per mode what its propagation constant on the grid needs (set by the
  // readers): the kind (0 TE, 1 TM, 2 TEM), the indices m, n of an
  // analytic rectangular guide (rectangular set), the cut-off in hertz.
  struct GuideMode {
    int kind = 0;
    bool rectangular = false;
    int m = 0, n = 0;
    float cutoff = 0.0f;
  };
  std::vector<GuideMode> guideModes;
  float refPosition = 0.0f;  // node coordinate of refPlane, case file's unit
  int pathX[2] = {0, 0}, pathY[2] = {0, 0}, pathZ[2] = {0, 0};
  float pathWeight = 1.0f;
  // Per mode the samples of a run (modal: V, dV/dn, I, dI/dn; path mode:
  // the path voltage and loop current of mode 0) and the results at the
  // port frequencies: (|S|, phase in degrees), Z and |S| in dB.
  std::vector<std::vector<float>> voltage, voltageDerivative, current, currentDerivative;
  std::vector<std::vector<float>> pathVoltage, pathCurrent;
  std::vector<std::vector<std::complex<float>>> sParameter, impedance;
  std::vector<std::vector<float>> sParameterDb;
  // Set per configuration from the workers' reports.
  float mediumEps = 1.0f, mediumMu = 1.0f;
  int delaySteps = 0;
  float symmetryFactor = 1.0f;
  unsigned char terminated = 0;
  float measureOffset = 0.0f;
  // Per mode the largest |V|, |I|, |dV/dn|, |dI/dn| of the run.
  std::vector<std::array<float, 4>> peaks;
  PortOutputRecord* next = nullptr;
};
extern PortOutputRecord* Port_Output_Connector_List;
int Port_Output_Count();

// Index entries of the waveguide ports: "Port_Outputs", and
// "Port_S_para_Outputs" when every group examined drives one port.
void OutputIndex_Port_Outputs(XmlWriter& writer);
void OutputIndex_Port_S_para_Outputs(XmlWriter& writer);
// "Opmitization_Output": written for a port-scan job with a far field or
// ports (OutputIndex_HasOptimization_Output).
bool OutputIndex_HasOptimization_Output();
void OutputIndex_Optimization_Output(XmlWriter& writer);


int Port_Output_Init_Connector(int c);
void Port_Output_Reset_Connector(int c, int g);
void Port_Output_Update_Connector(int n, int c, int g, int d);
void Port_Output_Close_Connector(int c, int g);
void Port_Output_Seek_Connector(int c, int g);
void Port_Output_SPara_Connector(int c, int d, int g, int* flag, int lastCheckStep, int last);
void Port_Output_Window_Connector();
// Port_S_Para_Output.dat's stream, or null when the file is not open.
Data_Stream* Port_Output_SParaStream();
void Port_Output_Free_Connector();
// Path mode's S-parameters (handed over by Port_Output_SPara_Connector).
void Port_Output_SParaPath_Connector(int c, int d, int g, int* flag, int lastCheckStep, int last);
void Port_Output_UpdatePath_Connector(int n, int c, int g, int d);
// Window-end decay test of the waveguide ports' samples at step n.
int Port_Output_CheckDecay(int n);
// The block is 4 nf (Mt + 1) bytes (none without ports; Mt the modes of
// all records): the |S| table of run (c, g) and the power sums.  Reading
// and the restore refuse as their lumped twins do.
int64_t Port_Output_ResumeBytes();
bool Port_Output_WriteResume_Connector(int c, int g, Data_Stream& out);
bool Port_Output_ReadResume_Connector(int c, int g, Data_Stream& in, std::string* why);
bool Port_Output_Restore_Connector(int c, int g, std::string* why);
void Port_Output_SeekSamples_Connector(int c, int g);
// Largest |V|, |I|, |dV/dn|, |dI/dn| of any port and mode in the run.
extern float Port_Output_PeakV, Port_Output_PeakI, Port_Output_PeakDV, Port_Output_PeakDI;
// Per record the spectra of the reference port and of the record's own
// samples (P + 1 entries of nf + 1 values).
extern std::vector<std::vector<std::complex<float>>> Port_Output_SpecSourceV, Port_Output_SpecSourceDV,
    Port_Output_SpecSourceI, Port_Output_SpecSourceDI, Port_Output_SpecV, Port_Output_SpecDV,
    Port_Output_SpecI, Port_Output_SpecDI;
// Per run, record and mode the |S| of the previous convergence check.
extern std::vector<std::vector<std::vector<std::vector<std::vector<float>>>>> Port_Output_SMagnitudes;
// The measurement plane of an output port on plane p (positive flag,
// cells N along the normal) and its offset in cells.
int Port_Output_MeasurePlane(int p, int positive, int N, int& offset);
// Record r's byte offset in Port_S_Para_Output.dat.
int64_t Port_Output_SParaOffset(int c, int g);

