// Process 0's results of the lumped and wave ports: per port a record that
// refers to the voltage output and current probe measuring it; per run the
// sample file Voltage_Current_c_g.dat, and impedances and S-parameters in
// S_para.dat (and Optimization/S_para_opt.dat in port-scan cases), one
// record per run, overwritten in place by every later write of the run.
// The S-parameter writer also runs in a check mode at every convergence
// window end.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

class Data_Stream;
struct VoltageOutputRecord;
struct OutputCurrentRecord;

struct LumpedWavePortRecord {
  uint32_t excited = 0;      // 1: driven by its own source
  float resistance = 0.0f;   // reference resistance, ohm
  int32_t xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;
  std::vector<std::complex<float>> impedance;    // Z per port frequency
  std::vector<std::complex<float>> sParameter;   // (|S|, phase in degrees)
  std::vector<float> sParameterDb;
  float mediumEps = 1.0f, mediumMu = 1.0f;
  int32_t delaySteps = 0;
  uint8_t isWavePort = 0;
  int32_t offsetCells = 0;
  int32_t groupId = 0;        // group of the port's source; 0 when not driven
  float sourceAmplitude = 1.0f;
  std::string name;           // at most 1023 bytes
  VoltageOutputRecord* voltageOutput = nullptr;
  OutputCurrentRecord* currentOutput = nullptr;
  VoltageOutputRecord* probeOutputs[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t voltageExcitation = -1;  // position in ExcitationVoltage_Connector_List
  uint8_t fourProbe = 0;
  // Wave ports: the line's direction code (1 .. 6) and the adjusted port
  // plane, from which a four-probe port (no current probe) takes its delay.
  int32_t direction = 0;
  int32_t planeIndex = 0;
  float peakVoltage = 0.0f, peakCurrent = 0.0f;
  LumpedWavePortRecord* next = nullptr;
};

// Paired mode: the two ports of one excitation group.
struct PortPair {
  int32_t key = 0;
  std::string firstName, secondName;
  LumpedWavePortRecord* firstPort = nullptr;
  LumpedWavePortRecord* secondPort = nullptr;
};

extern LumpedWavePortRecord* LumpedWavePort_Connector_List;
extern int LumpedWavePort_ActiveCount;
extern int LumpedWavePort_PairedMode;
// Paired mode: 1 when the pairs are driven in anti-phase (differential),
// 0 in phase (common mode); per group index the two driven ports and the
// two ports of the group (with one group: the two that are not driven).
extern int LumpedWavePort_AntiPhase;
extern std::vector<PortPair> LumpedWavePort_ExcitedPairs;
extern std::vector<PortPair> LumpedWavePort_PortPairs;
// Per record the spectra of the four taps of a four-probe port.
extern std::vector<std::array<std::vector<std::complex<float>>, 4>> LumpedWavePort_ProbeSpectra;
extern int Port_OnePortPerGroup;
extern float LumpedWavePort_GlobalPeakVoltage;
extern float LumpedWavePort_GlobalPeakCurrent;
// Per run, record and frequency: |S| of the previous convergence check,
// [C][G][P + 1][nf + 1].
extern std::vector<std::vector<std::vector<std::vector<float>>>> LumpedWavePort_PrevMagnitude;
// Per port frequency the sum of |S|^2 over the records at the previous
// check.
extern std::vector<float> Conv_PortPowerSum;
extern float Conv_SParaValue;
extern float Conv_PowerValue;
// One compared magnitude m of the check mode against the previous check's
// value in (*row)[j]: both above 1e-5 and apart by Conv_Threshold or more
// clear *flag; the difference raises Conv_Value and Conv_SParaValue. The
// row then keeps m. A null row or an index past it changes nothing.
void Port_CheckValue(std::vector<float>* row, std::size_t j, float m, int* flag);
// The four spectra per record (P + 1 entries of nf + 1 values).
extern std::vector<std::vector<std::complex<float>>> LumpedWavePort_SpecSourceV,
    LumpedWavePort_SpecSourceI, LumpedWavePort_SpecV, LumpedWavePort_SpecI;

void LumpedWavePort_Append(LumpedWavePortRecord* record);
int LumpedWavePort_Count();
// Counts the driven records of group key (every driven record for the
// all-excited key) into LumpedWavePort_ActiveCount, and the voltage and
// current excitations of the group.
void Excitation_CountActive(int groupId, int& voltageCount, int& currentCount);
// Every group (but the all-excited one of a job with several groups)
// drives exactly one port and no other kind of source.  Leaves
// LumpedWavePort_ActiveCount as it found it.
bool LumpedWavePort_OnePortPerGroupTest();
// The test of one group after Excitation_CountActive gave its counts: one
// driven port, no waveguide, planar or plane-wave source, and either
// voltage sources only or a single current source.
bool LumpedWavePort_OnePortGroupPasses(int voltageCount, int currentCount);
// Records per configuration in S_para.dat (G - 1 when the run set-up
// added the all-excited group) and the bytes of one record.
int LumpedWavePort_RecordsPerConfig();
int64_t LumpedWavePort_RecordBytes(bool sMatrix);
// "<folder>/LumpedWavePort/Voltage_Current_<c>_<g>.dat"
std::string LumpedWavePort_SampleFileName(const std::string& outputFolder, int c, int g);

class XmlWriter;
// The "LumpedWavePorts" section of the output index.
void OutputIndex_LumpedWavePorts(XmlWriter& writer);

// 1 when the run set-up added the all-excited group (several groups and
// a far-field output with far-field frequencies): that group then drives
// every port at once and has no S-parameter record of its own.
bool LumpedWavePort_AllExcitedAdded();
// Orientation relation of a pair's two ports: 0 same axis and sense, 1
// same axis, opposite senses, 2 different axes (or a port missing).
int PortPair_Relation(const PortPair& pair);
// Decides paired mode (differential or common) once the groups are known.
void LumpedWavePort_PairedMode_Connector();
// The mixed-mode S-parameters of paired mode; arguments as for
// LumpedWavePort_SPara_Connector.
void LumpedWavePort_SPara_Paired_Connector(int c, int k, int g, int* flag, int mode);
// Splits four equally spaced tap spectra (tap 0 nearest the port) into two
// waves per frequency: ratio[j] = (|G|, phase of G in degrees) of the
// smaller wave over the larger, incident[j] the larger wave at tap 0.  A
// frequency whose taps hold one wave or none (the recurrence degenerate)
// gets G = 0 and incident = tap 0.  ratio must hold n entries; incident is
// refilled.
void WavePort_SeparateWaves(const std::vector<std::complex<float>> taps[4],
                            std::vector<std::complex<float>>& ratio, int n,
                            std::vector<std::complex<float>>& incident);
// Time steps a wave needs over the cells between a wave port's plane and
// its output plane f (shift cells), in a medium of eps and mu: the cells
// f - shift .. f - 1 for an odd direction, f .. f + shift - 1 for an even
// one, of the global widths of the direction's axis (cells entries).
int32_t LumpedWavePort_DelaySteps(const float* widths, int cells, int direction, int outputPlane,
                                  int shift, float dt, float eps, float mu);
int LumpedWavePort_Init_Connector(int c);
void LumpedWavePort_Reset_Connector(int c, int g);
void LumpedWavePort_Update_Connector(int n, int c, int g, int d);
void LumpedWavePort_Close_Connector(int c, int g);
void LumpedWavePort_Seek_Connector(int c, int g);
// mode 1 writes the run's record; mode 0 is the convergence check, which
// leaves *flag 1 when every compared magnitude has settled.
void LumpedWavePort_SPara_Connector(int c, int d, int g, int* flag, int mode);
void LumpedWavePort_Window_Connector();
void LumpedWavePort_Free_Connector();
// Window-end decay test of the ports' voltages and currents at step n.
int LumpedWavePort_CheckDecay(int n);
// Checkpoint of the run's port state and the restore of the samples.
// The block is 4 nf (9 P + 1) bytes (none without ports): the |S| table of
// run (c, g), the four spectra of every port and the power sums.  Reading
// refuses, with the reason in *why and the state untouched, a stream that
// has failed or holds fewer bytes than the block; the restore refuses a
// sample file shorter than the saved steps.
int64_t LumpedWavePort_ResumeBytes();
bool LumpedWavePort_WriteResume_Connector(int c, int g, Data_Stream& out);
bool LumpedWavePort_ReadResume_Connector(int c, int g, Data_Stream& in, std::string* why);
bool LumpedWavePort_Restore_Connector(int c, int g, std::string* why);
void LumpedWavePort_SeekSamples_Connector(int c, int g);
