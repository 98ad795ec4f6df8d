/*
 * Splits the driven port's signal, step by step, into the incident pulse and what follows it, and
 * turns both into time rows and a reflection spectrum. TDR_Init decides whether the case
 * qualifies, sizes the per-group vectors and opens the file pairs; each capture then stores one
 * sample and writes rows through updateRows, and TDR_Freq_Out transforms the same vectors. Steps
 * must arrive one by one and in order, because a sample's index stands for its step. On resume
 * TDR_ReadResume has to run before TDR_Seek, which uses the position it restores.
 */
#include "TDR.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

#include "Case_PortOutput.h"
#include "Circuit_Output.h"
#include "LumpedWavePort.h"
#include "LumpedWavePort_Detail.h"
#include "Port_ResultFile.h"
#include "base/Data_Stream.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "index/OutputIndex.h"

// Can be 1 while nothing is captured: for the lumped family TDR_Init leaves it set when
// Case_TDRRequest is 0, so test TDR_InEffect instead.
int TDR_Active = 0;
TDR_StateRecord TDR_State;
std::vector<std::vector<float>> TDR_IncidentSamples, TDR_ReflectedSamples;
// 0 until a run has written its catch-up rows. Step 0 clears the flag, and the checkpoint carries
// it so that a resumed run does not write those rows twice.
int TDR_LumpedHistoryWritten = 0, TDR_PortHistoryWritten = 0;
std::vector<std::string> TDR_TimeFileNames, TDR_FreqFileNames;
std::vector<int32_t> TDR_TimePositions;

namespace {

constexpr float kReferenceImpedance = 50.0f;

// Per file pair; a pair whose files could not be opened stores nothing.
std::vector<std::unique_ptr<Port_ResultFile>> g_time, g_freq;

int frequencyCount() { return Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0; }

// Null stands for an index out of range, an empty slot and a failed open alike; callers then skip
// the file and go on.
Port_ResultFile* pairFile(std::vector<std::unique_ptr<Port_ResultFile>>& files, int g) {
  if (g < 0 || std::size_t(g) >= files.size() || !files[std::size_t(g)] || !files[std::size_t(g)]->open())
    return nullptr;
  return files[std::size_t(g)].get();
}

// Testing the incident table is enough, since TDR_Init and TDR_Free size both tables together.
bool groupHasVectors(int g) { return g >= 0 && std::size_t(g) < TDR_IncidentSamples.size(); }

// Creates pair n in folder; on resume the files keep what the run wrote
// before its checkpoint.
void openPair(const std::string& folder, int n, const char* kind) {
  char name[64];
  std::snprintf(name, sizeof name, "TDR_Time_%d.dat", n);
  TDR_TimeFileNames[std::size_t(n)] = name;
  g_time[std::size_t(n)] = std::make_unique<Port_ResultFile>();
  // A failed open is reported but not acted on here: the slot keeps a closed file, for which
  // pairFile returns null.
  Port_ResultFile_Open(*g_time[std::size_t(n)], folder + "/" + name, Run_ResumeRequested != 0, false, kind);
  std::snprintf(name, sizeof name, "TDR_Freq_%d.dat", n);
  TDR_FreqFileNames[std::size_t(n)] = name;
  g_freq[std::size_t(n)] = std::make_unique<Port_ResultFile>();
  Port_ResultFile_Open(*g_freq[std::size_t(n)], folder + "/" + name, Run_ResumeRequested != 0, false, kind);
}

// The incident sum and the running reflected sum up to entry k, in the
// order of TDR_StepResponse, so that one entry equals the full vector's.
float stepResponseAt(const std::vector<float>& inc, const std::vector<float>& ref, std::size_t k) {
  float S = 0.0f;
  for (float x : inc) S += x;
  float R = 0.0f;
  for (std::size_t i = inc.size(); i <= k && i < ref.size(); ++i) R += ref[i];
  return R / S;
}

// A step response of 0 gives 50 ohm, -0.5 gives 25 / 1.5, about 16.7 ohm, and 0.5 gives 150 ohm.
// At 1 the divisor is 0 and the result is infinite.
float impedanceOf(float A) { return (A + 1.0f) * kReferenceImpedance / (1.0f - A); }

void writeRow(Data_Stream& s, float a, float b, float c, float d) {
  s.writeF32(a);
  s.writeF32(b);
  s.writeF32(c);
  s.writeF32(d);
}

// The capture of sample s of step n for the driven port of transit-step
// count D (group index g).
void capture(float s, int n, int D, int g) {
  TDR_StateRecord& st = TDR_State;
  // The peak follows every sample, including those before step D and those after the decay, so it
  // can still grow once the pulse is over.
  st.peakAmplitude = std::max(st.peakAmplitude, std::fabs(s));
  if (!groupHasVectors(g)) return;
  // With a peak of 2 the limit is 0.002. The comparison is strict, so while the peak is still 0 a
  // silent sample does not count as decayed and is stored as incident.
  if (0.001 * double(st.peakAmplitude) > std::fabs(double(s))) {
    if (n < D) return;
    // Must be tested before the flag is set below, so that the first decayed step is kept and
    // later ones do not replace it.
    if (st.decayed == 0) st.decayStep = n;
    st.decayed = 1;
    TDR_ReflectedSamples[std::size_t(g)].push_back(s);
    return;
  }
  if (n < D) return;
  // The decay is latched: a later sample above the limit is a reflection and no longer goes to the
  // incident vector.
  if (st.decayed == 1) {
    TDR_ReflectedSamples[std::size_t(g)].push_back(s);
  } else {
    TDR_IncidentSamples[std::size_t(g)].push_back(s);
    // The zero keeps the reflected vector at one entry per step from D on. As a result its first
    // real sample sits at index inc.size(), where the step response starts to sum.
    TDR_ReflectedSamples[std::size_t(g)].push_back(0.0f);
  }
}

// The rows of step n shared by both families; waveguide: the first
// reflected sample of the catch-up rows is written as 0 and the file is
// flushed after every step.
void updateRows(int D, int n, int k, int g, bool decayed, float peak, int& history, bool waveguide) {
  if (n == 0) history = 0;
  if (!TDR_InEffect() || !TDR_GroupAdmitted(k) || !groupHasVectors(g)) return;
  Port_ResultFile* f = pairFile(g_time, g);
  // No row is written before the decay, because the step response divides by the sum of the whole
  // incident pulse, which is not known until then.
  if (decayed && f) {
    const std::vector<float>& inc = TDR_IncidentSamples[std::size_t(g)];
    const std::vector<float>& ref = TDR_ReflectedSamples[std::size_t(g)];
    const std::size_t L = inc.size();
    Data_Stream& s = *f->stream;
    // The catch-up writes every row from step D to the present one. With D = 10 and the decay at
    // step 40, inc holds 30 samples (steps 10 to 39) and ref 31, so 31 rows go out; step 41 then
    // adds the row of ref[31].
    if (!history) {
      std::vector<float> A, Z;
      TDR_StepResponse(inc, ref, A);
      TDR_Impedance(A, kReferenceImpedance, Z);
      for (std::size_t i = 0; i < A.size(); ++i) {
        // The peak cannot be 0 after a decay found by capture, which needs 0.001 of it to exceed a
        // magnitude.
        const float r = waveguide && i >= L ? 0.0f : ref[i] / peak;
        writeRow(s, i < L ? inc[i] / peak : 0.0f, r, A[i], Z[i]);
      }
      history = 1;
    } else if (n - D >= 0 && std::size_t(n - D) < ref.size()) {
      // The capture has already pushed this step's sample, so index n - D is the newest entry.
      const std::size_t at = std::size_t(n - D);
      const float A = stepResponseAt(inc, ref, at);
      const float Z = impedanceOf(A);
      writeRow(s, 0.0f, ref[at], A, Z);
      // On the group's last step the final row is repeated D times, which brings the file to one
      // row per step. With D = 10 and 1000 steps, n = 999 has written 990 rows and the 10 copies
      // make 1000.
      if (std::size_t(g) < Group_EndSteps.size() && n == Group_EndSteps[std::size_t(g)] - 1)
        for (int i = 0; i < D; ++i) writeRow(s, 0.0f, ref[at], A, Z);
    }
    if (waveguide) Port_ResultFile_Flush(*f, "TDR");
  }
  // Recorded after the step's rows, so that a checkpoint taken now resumes right behind them. A
  // group without an open file stores 0.
  if (std::size_t(g) < TDR_TimePositions.size()) TDR_TimePositions[std::size_t(g)] = f ? int32_t(f->stream->pos()) : 0;
}

}  // namespace

bool TDR_InEffect() { return TDR_Active != 0 && Case_TDRRequest != 0; }

// A lone all-excited group is admitted because it may still drive just one port; the group checks
// below leave out the same groups.
bool TDR_GroupAdmitted(int k) {
  const std::size_t G = Group_Map.size();
  return (k == Group_AllExcitedId && G == 1) || (k != Group_AllExcitedId && G >= 1);
}

bool TDR_CheckPortOutputGroups() {
  const int G = int(Group_Map.size());
  bool pass = true;
  for (int k : Group_Map) {
    if (G > 1 && k == Group_AllExcitedId) continue;
    // The count comes back in Port_Excitation_GroupCount, so it has to be read before the next
    // group is counted.
    Port_Excitation_CountInGroup(k);
    if (Port_Excitation_GroupCount != 1 || frequencyCount() <= 0) pass = false;
  }
  return pass;
}

bool TDR_CheckLumpedWavePortGroups() {
  const int G = int(Group_Map.size());
  bool pass = true;
  for (int k : Group_Map) {
    // The all-excited group of a several-group case is not captured, so the number of ports it
    // drives does not matter.
    if (G > 1 && k == Group_AllExcitedId) continue;
    int v = 0, c = 0;
    Excitation_CountActive(k, v, c);
    if (!LumpedWavePort_OnePortGroupPasses(v, c)) pass = false;
  }
  return pass && frequencyCount() > 0;
}

void TDR_Init() {
  TDR_Active = 0;
  // The vectors and files are indexed by group alone, so a second configuration would have no
  // place of its own.
  if (Opt_ConfigMap.size() > 1) return;
  int P = 0;
  const bool waveguide = Port_Output_Connector_List != nullptr;
  if (waveguide) {
    // The peak, the decay state and the tables are shared, so a case with both port families is
    // not served.
    if (LumpedWavePort_Connector_List) return;
    if (TDR_CheckPortOutputGroups()) {
      TDR_Active = 1;
      P = Port_Output_Count();
    }
  } else {
    if (!LumpedWavePort_Connector_List) return;
    TDR_Active = 1;
    // One record that is not a wave port is enough to switch the whole case off.
    for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next)
      if (!r->isWavePort) TDR_Active = 0;
    if (TDR_Active && Case_TDRRequest) {
      if (TDR_CheckLumpedWavePortGroups())
        P = LumpedWavePort_Count();
      else
        TDR_Active = 0;
    }
  }
  if (!TDR_InEffect()) return;
  // Pairs: every record of the lumped family; the excited records of the
  // waveguide family.  A group whose index has no pair switches TDR off.
  int pairs = P;
  if (waveguide) {
    pairs = 0;
    for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
      if (r->excited) ++pairs;
  }
  // g counts every group, also one that is not admitted, because the captures look up their file
  // by this same index. With two pairs, an admitted group at index 2 switches TDR off even if
  // another index is unused.
  int g = 0;
  for (auto it = Group_Map.begin(); it != Group_Map.end(); ++it, ++g)
    if (TDR_GroupAdmitted(*it) && g >= pairs) {
      std::printf("Time-domain reflectometry is switched off: group %d has no port of its own for its files (%d %s).\n",
                  *it, pairs, waveguide ? "excited waveguide ports" : "wave ports");
      std::fflush(stdout);
      TDR_Active = 0;
      return;
    }
  // Sample vectors are kept per group, while file slots and positions are kept per port record.
  TDR_IncidentSamples.assign(Group_Map.size(), {});
  TDR_ReflectedSamples.assign(Group_Map.size(), {});
  TDR_TimePositions.assign(std::size_t(P), 0);
  TDR_TimeFileNames.assign(std::size_t(P), {});
  TDR_FreqFileNames.assign(std::size_t(P), {});
  // Clearing first destroys the file objects of an earlier call; resize alone would keep them.
  g_time.clear();
  g_freq.clear();
  g_time.resize(std::size_t(P));
  g_freq.resize(std::size_t(P));
  const std::string folder = Output_FolderPath + (waveguide ? "/Port_Output" : "/LumpedWavePort");
  for (int n = 0; n < pairs; ++n) openPair(folder, n, waveguide ? "waveguide port TDR" : "wave port TDR");
  // The waveguide family's pair arrays keep one element per record; those
  // past the excited ones stay empty.
  if (waveguide) {
    TDR_TimeFileNames.resize(std::size_t(pairs));
    TDR_FreqFileNames.resize(std::size_t(pairs));
  }
}

void TDR_Capture_LumpedWavePort(int n, int k, int g) {
  if (!TDR_InEffect() || !TDR_GroupAdmitted(k)) return;
  const LumpedWavePortRecord* r = LumpedWavePort_Connector_List;
  while (r && !(r->excited == 1 && r->groupId == k)) r = r->next;
  if (!r) return;
  const std::vector<float>& V = LumpedWavePortDetail::voltages(*r);
  // A step beyond the recorded voltages falls back to the last one, and an empty record gives 0,
  // so that a sample is stored for the step in either case.
  const float s = n >= 0 && std::size_t(n) < V.size() ? V[std::size_t(n)] : (V.empty() ? 0.0f : V.back());
  capture(s, n, r->delaySteps, g);
  // Decay state and peak are read after the capture, so the step that finds the decay also writes
  // the catch-up rows.
  TDR_Update_LumpedWavePort(*r, n, k, g, TDR_State.decayed != 0, TDR_State.peakAmplitude);
}

void TDR_Capture_Port_Output(int n, int k, int g) {
  if (!TDR_InEffect() || !TDR_GroupAdmitted(k)) return;
  const PortOutputRecord* r = Port_Output_Connector_List;
  while (r && !(r->excited == 1 && r->key == k)) r = r->next;
  if (!r) return;
  const std::vector<std::vector<float>>& modes = Port_Output_PathMode ? r->pathVoltage : r->voltage;
  // Mode 0 alone is used, and its last entry is taken as the sample of step n, so the recorder
  // must have appended that step before this call.
  const float s = modes.empty() || modes[0].empty() ? 0.0f : modes[0].back();
  capture(s, n, r->delaySteps, g);
  TDR_Update_Port_Output(*r, n, k, g, TDR_State.decayed != 0, TDR_State.peakAmplitude);
}

void TDR_Update_LumpedWavePort(const LumpedWavePortRecord& r, int n, int k, int g, bool decayed, float& peak) {
  updateRows(r.delaySteps, n, k, g, decayed, peak, TDR_LumpedHistoryWritten, false);
}

void TDR_Update_Port_Output(const PortOutputRecord& r, int n, int k, int g, bool decayed, float& peak) {
  updateRows(r.delaySteps, n, k, g, decayed, peak, TDR_PortHistoryWritten, true);
}

// For inc = {1, 3} and ref = {0, 0, -1, -1} the incident sum is 4 and the result is {0, 0, -0.25,
// -0.5}.
void TDR_StepResponse(const std::vector<float>& inc, const std::vector<float>& ref, std::vector<float>& out) {
  out.resize(ref.size(), 0.0f);
  float S = 0.0f;
  for (float x : inc) S += x;
  float R = 0.0f;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k >= inc.size()) R += ref[k];
    out[k] = R / S;
  }
}

// The arithmetic matches impedanceOf, so catch-up rows and later rows agree. A[k] = -0.25 with z0
// = 50 gives 37.5 / 1.25 = 30 ohm.
void TDR_Impedance(const std::vector<float>& A, float z0, std::vector<float>& out) {
  out.resize(A.size(), 0.0f);
  for (std::size_t k = 0; k < A.size(); ++k) out[k] = (A[k] + 1.0f) * z0 / (1.0f - A[k]);
}

void TDR_Freq_Out(int k, int g) {
  if (!TDR_InEffect() || !TDR_GroupAdmitted(k) || !groupHasVectors(g)) return;
  Port_ResultFile* f = pairFile(g_freq, g);
  if (!f) return;
  // Until the source pulse has died away at the port nothing has been
  // reflected (an intermediate write early in the run): the reflection
  // coefficient is not defined yet (its magnitude in dB would be -inf), and
  // the file gets no rows until it is.
  const std::vector<float>& reflected = TDR_ReflectedSamples[std::size_t(g)];
  if (std::none_of(reflected.begin(), reflected.end(), [](float x) { return x != 0.0f; })) return;
  const int nf = frequencyCount();
  std::vector<std::complex<float>> Xi, Xr;
  Spectrum_DFT(TDR_IncidentSamples[std::size_t(g)], Xi, Case_FieldFrequencies, nf, Case_TimeStepUpdate);
  Spectrum_DFT(TDR_ReflectedSamples[std::size_t(g)], Xr, Case_FieldFrequencies, nf, Case_TimeStepUpdate);
  for (int j = 0; j < nf; ++j) {
    // Both vectors start at step D, so the transit delay drops out of the ratio.
    const std::complex<float> G = Xr[std::size_t(j)] / Xi[std::size_t(j)];
    const float m = std::sqrt(G.real() * G.real() + G.imag() * G.imag());
    // Three floats per frequency, 12 nf bytes in all, go to the stream's present position. Nothing
    // here rewinds the file; TDR_Seek does.
    f->stream->writeF32(m);
    f->stream->writeF32(20.0f * std::log10(m));
    f->stream->writeF32(Solver_RadToDegF * std::atan2(G.imag(), G.real()));
  }
  Port_ResultFile_Flush(*f, "TDR");
}

// Must agree with what TDR_WriteResume writes: 16 bytes of state, two counts, the samples and two
// flags. With 30 incident and 31 reflected samples that is 32 + 244 = 276 bytes.
int64_t TDR_ResumeBytes(int g) {
  if (!TDR_InEffect()) return 0;
  const std::size_t inc = groupHasVectors(g) ? TDR_IncidentSamples[std::size_t(g)].size() : 0;
  const std::size_t ref = groupHasVectors(g) ? TDR_ReflectedSamples[std::size_t(g)].size() : 0;
  return 16 + 8 + 4 * int64_t(inc + ref) + 8;
}

bool TDR_WriteResume(int, int g, Data_Stream& out) {
  if (!TDR_InEffect()) return out.ok();
  // The rows the saved position counts on are on disk before it is written.
  if (Port_ResultFile* f = pairFile(g_time, g)) Port_ResultFile_Flush(*f, "TDR");
  if (Port_ResultFile* f = pairFile(g_freq, g)) Port_ResultFile_Flush(*f, "TDR");
  out.writeF32(TDR_State.peakAmplitude);
  out.writeI32(TDR_State.decayStep);
  out.writeI32(TDR_State.decayed);
  out.writeI32(std::size_t(g) < TDR_TimePositions.size() ? TDR_TimePositions[std::size_t(g)] : 0);
  // Incident before reflected, the order in which TDR_ReadResume fills its two vectors. A group
  // without vectors writes a count of 0, so the block keeps its layout.
  for (auto* t : {&TDR_IncidentSamples, &TDR_ReflectedSamples}) {
    const std::vector<float> none;
    const std::vector<float>& v = groupHasVectors(g) ? (*t)[std::size_t(g)] : none;
    out.writeI32(int32_t(v.size()));
    for (float x : v) out.writeF32(x);
  }
  out.writeI32(TDR_LumpedHistoryWritten);
  out.writeI32(TDR_PortHistoryWritten);
  return out.ok();
}

// Everything is read into locals and checked first; the shared state changes only after the last
// check, so a refused block leaves it as it was.
bool TDR_ReadResume(int, int g, Data_Stream& in, std::string* why) {
  if (!TDR_InEffect()) return true;
  auto refuse = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (!in.ok()) return refuse("the stream failed before the TDR block");
  // 24 bytes are the 16 of state and the two sample counts, the least a block holds ahead of its
  // flags.
  if (in.remaining() < 24) return refuse("the TDR block is shorter than its 24-byte head");
  const float peak = in.readF32();
  const int32_t decayStep = in.readI32(), decayed = in.readI32(), position = in.readI32();
  std::vector<float> vectors[2];
  for (auto& v : vectors) {
    const int32_t count = in.readI32();
    // Checked before the resize, so that a damaged count cannot ask for a huge vector; the product
    // is taken in 64 bits and cannot overflow.
    if (!in.ok() || count < 0 || int64_t(count) * 4 > in.remaining())
      return refuse("the TDR block holds a sample count of " + std::to_string(count) + " that the stream cannot hold");
    v.resize(std::size_t(count));
    for (float& x : v) x = in.readF32();
  }
  if (in.remaining() < 8) return refuse("the TDR block ends before its history flags");
  const int32_t lumped = in.readI32(), port = in.readI32();
  if (!in.ok()) return refuse("the TDR block could not be read whole");
  if (!groupHasVectors(g) || std::size_t(g) >= TDR_TimePositions.size())
    return refuse("the TDR block belongs to group index " + std::to_string(g) + ", which has no TDR files");
  TDR_State.peakAmplitude = peak;
  TDR_State.decayStep = decayStep;
  TDR_State.decayed = decayed;
  TDR_TimePositions[std::size_t(g)] = position;
  TDR_IncidentSamples[std::size_t(g)] = std::move(vectors[0]);
  TDR_ReflectedSamples[std::size_t(g)] = std::move(vectors[1]);
  TDR_LumpedHistoryWritten = lumped;
  TDR_PortHistoryWritten = port;
  return true;
}

void TDR_Restore(int, int g) {
  if (!TDR_InEffect()) return;
  if (Port_ResultFile* f = pairFile(g_time, g)) f->stream->seek(0);
}

// The spectrum file goes back to its start, so the next write replaces the old rows; the time file
// goes to the saved position, so new rows continue the old ones.
void TDR_Seek(int, int g) {
  if (!TDR_InEffect()) return;
  if (Port_ResultFile* f = pairFile(g_freq, g)) f->stream->seek(0);
  if (Port_ResultFile* f = pairFile(g_time, g))
    f->stream->seek(std::size_t(g) < TDR_TimePositions.size() ? TDR_TimePositions[std::size_t(g)] : 0);
}

// With the tables empty groupHasVectors is false for every index, so a later capture stores no
// sample.
void TDR_Free() {
  TDR_IncidentSamples.clear();
  TDR_ReflectedSamples.clear();
  for (auto* files : {&g_time, &g_freq})
    for (auto& f : *files)
      if (f && f->open()) Port_ResultFile_Close(*f, "TDR");
}
