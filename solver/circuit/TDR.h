// Time-domain reflectometry of process 0: per excitation group the driven
// port's signal split into the incident pulse (from the port's transit step
// until the pulse has died below 0.001 of its peak) and everything after
// it, written as rows of (incident, reflected, step response, impedance
// against 50 ohm) to TDR_Time_<n>.dat and, at every frequency-domain write,
// the reflection spectrum to TDR_Freq_<n>.dat, in the folder of the port
// family.  Serves the wave ports or the waveguide ports of a case with one
// parameter configuration in which every group drives one port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Data_Stream;
struct LumpedWavePortRecord;
struct PortOutputRecord;

extern int TDR_Active;
// The capture state of the current run (peak, decay step, decayed flag);
// the run driver clears it at the start of every run.
struct TDR_StateRecord {
  float peakAmplitude = 0.0f;
  int decayStep = 0;
  int decayed = 0;
};
extern TDR_StateRecord TDR_State;
// Per group index the incident and reflected samples (aligned: entry j
// belongs to step D + j of the driven port's transit-step count D).
extern std::vector<std::vector<float>> TDR_IncidentSamples, TDR_ReflectedSamples;
extern int TDR_LumpedHistoryWritten, TDR_PortHistoryWritten;
// Per file pair the names of its time and frequency file ("TDR_Time_<n>.dat",
// "TDR_Freq_<n>.dat") and the time file's position after the last row.
extern std::vector<std::string> TDR_TimeFileNames, TDR_FreqFileNames;
extern std::vector<int32_t> TDR_TimePositions;

// TDR_Active and Case_TDRRequest both set.
bool TDR_InEffect();
// TDR acts for the run of group id k: not the all-excited group of a case
// with several groups.
bool TDR_GroupAdmitted(int k);

void TDR_Init();
bool TDR_CheckPortOutputGroups();
bool TDR_CheckLumpedWavePortGroups();
// The capture of step n in the recorders of the two port families (group
// id k, group index g); each writes the step's rows through its update.
void TDR_Capture_LumpedWavePort(int n, int k, int g);
void TDR_Capture_Port_Output(int n, int k, int g);
void TDR_Update_LumpedWavePort(const LumpedWavePortRecord& r, int n, int k, int g, bool decayed, float& peak);
void TDR_Update_Port_Output(const PortOutputRecord& r, int n, int k, int g, bool decayed, float& peak);
// out[k] = (sum of ref[len(inc) .. k]) / (sum of inc), 0 / sum before len(inc).
void TDR_StepResponse(const std::vector<float>& inc, const std::vector<float>& ref, std::vector<float>& out);
// out[k] = (A[k] + 1) z0 / (1 - A[k]).
void TDR_Impedance(const std::vector<float>& A, float z0, std::vector<float>& out);
void TDR_Freq_Out(int k, int g);

// Checkpoint: peak, decay step, decayed flag and the time file's position
// (16 bytes), then the group's two sample vectors (each a count and its
// floats) and the two history flags.  Nothing without TDR.
int64_t TDR_ResumeBytes(int g);
bool TDR_WriteResume(int c, int g, Data_Stream& out);
bool TDR_ReadResume(int c, int g, Data_Stream& in, std::string* why);
void TDR_Restore(int c, int g);
void TDR_Seek(int c, int g);
// Frees the sample vectors and closes the files.
void TDR_Free();
