// The far field during and at the end of a run, both sides: the worker's
// per-step accumulation with its two maximum reductions and process 0's
// convergence measure over them; the worker's near-to-far evaluation and
// process 0's twin, which sums the workers' shares of every direction and
// writes the records and the per-run raw files.
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Results.h"
#include "FarField_Aperture.h"
#include "FarField_Correlation.h"
#include "FarField_Current.h"
#include "FarField_Directions.h"
#include "FarField_MonoRCS.h"
#include "FarField_Writers.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "monitors/Monitor_Sampling.h"
#include "sources/Case_PlaneWave.h"

namespace {

// The two maximum reductions of a sampled step, made by every worker
// whether or not it holds a face.
void reduceMeasures() {
  const int F = FarField_Freq_Count;
  // A worker without faces may never have sized these arrays. The resize gives it zeros to send,
  // which cannot raise a maximum of non-negative measures, and keeps the values of a worker that
  // has them.
  FarField_Conv_A.resize(std::size_t(F), 0.0f);
  FarField_Conv_B.resize(std::size_t(F), 0.0f);
  // Receive buffer that MPI fills only on the root, process 0. The extra element keeps its pointer
  // valid when there are no frequencies.
  std::vector<float> scratch(std::size_t(F) + 1, 0.0f);
  // A first, then B: MPI matches collectives by their order, and FarField_Converge_Connector
  // receives them in this order.
  Comm_Reduce(FarField_Conv_A.data(), scratch.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
  Comm_Reduce(FarField_Conv_B.data(), scratch.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
}

}  // namespace

// Accumulates and reduces on sampled steps only, but tests for the periodic restart on every step.
// The restart comes last so that a step that is both sampled and a restart still delivers its
// maxima before they are cleared.
void FarField_EM_Current_SSE(int n) {
  if (Monitor_DftSampleStep(n, Dft_Subsample)) {
    FarField_AccumulateStep3D(n, Monitor_DftInterval(Dft_Subsample), 0);
    reduceMeasures();
  }
  if (FarField_PeriodicRestart3D(n)) FarField_Reset();
}

// Same order as the 3D version: accumulate, reduce, then restart.
void FarField_EM_Current_2D(int n) {
  if (Monitor_DftSampleStep(n, Dft_Subsample)) {
    FarField_AccumulateStep2D(n, Monitor_DftInterval(Dft_Subsample));
    reduceMeasures();
  }
  if (FarField_PeriodicRestart2D(n)) {
    // Restarting clears the four accumulators of each held face and both measures together; a
    // measure left over from the old accumulation would otherwise go into the next reduction.
    for (int f = 0; f < 6; ++f)
      if (FarField_Face_Flag[f])
        for (int c = 0; c < 4; ++c) NumaArray_Zero3D_Complex(&FarField_Face_Current[f][c]);
    std::fill(FarField_Conv_A.begin(), FarField_Conv_A.end(), 0.0f);
    std::fill(FarField_Conv_B.begin(), FarField_Conv_B.end(), 0.0f);
  }
}

// Worker side of an evaluation. Returns 0 when nothing is due or the evaluation finished, and 2
// when it was stopped, which the caller has to pass on.
int FarField_WriteIntermediate(int groupId, int stepsDone) {
  if (!FarField_Due()) return 0;
  Comm_Barrier(Mpi_ActiveComm);
  save_Far_File_Solver();
  const int code = FarField_Near2far(groupId, stepsDone);
  // Done before the code is tested, so the accumulators are restored on the stop path too.
  FarField_RestoreAccumulators();
  // The closing barrier is left out on a stop; process 0 likewise returns from
  // FarField_Near2far_Connector at once, without a further barrier.
  if (code == 2) return 2;
  Comm_Barrier(Mpi_ActiveComm);
  return 0;
}

int FarField_WriteEnd(int groupId, int stepsDone) { return FarField_WriteIntermediate(groupId, stepsDone); }

// ---- process 0 ------------------------------------------------------------------

namespace {

const FarField_RequestRecord& settings() { return FarField_Settings; }
bool planeWave() { return Case_PlaneWave != 0; }
// Decides whether the directions are walked at all. Monostatic RCS is left out because it takes
// its own path after the frequency loop.
bool anyPattern() { return settings().phiCut || settings().thetaCut || settings().threeD; }

// The per-run files of one evaluation.
struct RunFile {
  // The stream writes through a pointer to the file, so the file is declared first: members are
  // destroyed in reverse order, and the stream goes before the file it uses.
  QFile file;
  std::unique_ptr<Data_Stream> stream;
  bool open() const { return stream != nullptr; }
};

// The pattern takes two integers, so group id 3 with index 0 gives Power_Radiation_3_0.dat. If the
// file cannot be opened, the stream stays null and the writes to it are skipped, while the
// evaluation and its MPI calls go on.
void openRunFile(RunFile& r, const char* pattern, int groupId, int groupIndex) {
  char name[128];
  std::snprintf(name, sizeof name, pattern, groupId, groupIndex);
  const std::string path = FarField_Folder + "/" + name;
  r.file.setFileName(QString::fromStdString(path));
  if (r.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) r.stream = std::make_unique<Data_Stream>(&r.file);
}

// The stream is released before its file closes. A file that was never opened, or is already
// closed, is left alone.
void closeRunFile(RunFile& r) {
  if (!r.stream) return;
  r.stream.reset();
  r.file.close();
}
}  // namespace

// Far-field output is active: enabled, with a pattern, a cut or the
// monostatic directions.
static bool farFieldActive() {
  const FarField_RequestRecord& s = FarField_Settings;
  return s.enabled && (s.phiCut || s.thetaCut || s.threeD || Mono_RCS_Settings.enabled);
}

// An array of the right size keeps its values, which lets measures read from a checkpoint survive;
// one of another size starts again from zeros.
static void sizeConvergence(std::size_t F) {
  for (std::vector<float>* v : {&FarField_Conv_A, &FarField_Conv_B, &FarField_Conv_PrevA, &FarField_Conv_PrevB})
    if (v->size() != F) v->assign(F, 0.0f);
}

// A traced run notes process 0's reduced maxima of sampled step n (the
// collective-trace files ignore notes), so that runs on different worker
// counts can be compared value by value.
static void traceMaxima(int n) {
  std::string text = "farfield maxima " + std::to_string(n) + ":";
  char v[32];
  for (const std::vector<float>* m : {&FarField_Conv_A, &FarField_Conv_B})
    for (float x : *m) {
      // Nine significant digits are enough to tell any two different floats apart, so equal text
      // means equal values.
      std::snprintf(v, sizeof v, " %.9g", double(x));
      text += v;
    }
  Comm_TraceNote(text.c_str());
}

void FarField_Reset_Connector() {
  if (!farFieldActive()) return;
  const std::size_t F = std::size_t(std::max(FarField_Settings.freqCount, 0));
  sizeConvergence(F);
  // Needed after the sizing, which leaves arrays of the right length untouched.
  for (std::vector<float>* v : {&FarField_Conv_PrevA, &FarField_Conv_PrevB, &FarField_Conv_A, &FarField_Conv_B})
    std::fill(v->begin(), v->end(), 0.0f);
}

// Two jobs in one call. On sampled steps it collects the workers' maxima; at the end of a
// convergence window it compares them with those of the previous window and raises Conv_Value. The
// first return mirrors currentsDue on the workers, so neither side waits for the other.
void FarField_Converge_Connector(int n, int, int, int d) {
  const FarField_RequestRecord& s = FarField_Settings;
  if (d != Group_AllExcitedId && s.eachExcitation == 0) return;
  const int F = std::max(s.freqCount, 0);
  sizeConvergence(std::size_t(F));
  // Process 0 must enter here on exactly the steps on which the workers call reduceMeasures; one
  // side alone would block or pair with a later collective.
  if (Monitor_DftSampleStep(n, Dft_Enabled)) {
    // Process 0 contributes zeros: the results are the workers' maxima.
    const std::vector<float> zeros(std::size_t(F) + 1, 0.0f);
    std::vector<float> r1(std::size_t(F) + 1, 0.0f), r2(std::size_t(F) + 1, 0.0f);
    Comm_Reduce(zeros.data(), r1.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    std::copy(r1.begin(), r1.begin() + F, FarField_Conv_A.begin());
    Comm_Reduce(zeros.data(), r2.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    std::copy(r2.begin(), r2.begin() + F, FarField_Conv_B.begin());
    std::fflush(stdout);
    if (Comm_TraceEnabled()) traceMaxima(n);
  }
  const int W = Conv_WindowSteps;
  // A window length of 0 or less turns the test off and also protects the division below.
  if (W <= 0 || n <= Conv_StartStep) return;
  const int k = n / W;
  // True only on the last step of a window. With W = 100, step 299 gives k = 2 and 300 / 100 = 3,
  // so it passes if Conv_MinPeriods is at most 2; step 298 gives 299 / 100 = 2 and returns.
  if (!((n + 1) / W == k + 1 && k >= Conv_MinPeriods)) return;
  const float before = Conv_Value;
  float term = 0.0f;
  // Relative change per frequency, twice the difference over the sum: 0.9 followed by 1.1 gives 2
  // * 0.2 / 2.0 = 0.2. For non-negative measures the largest value is 2, reached when one of them
  // is zero, as in the first window after a reset. Conv_Value is only ever raised, so a larger
  // value left by another test stands.
  auto compare = [&term](std::vector<float>& prev, const std::vector<float>& cur) {
    for (std::size_t f = 0; f < cur.size(); ++f) {
      const float sum = prev[f] + cur[f];
      // Two values that are both practically zero would give a meaningless ratio, so they add
      // nothing to the measure.
      if (std::fabs(sum) > 1e-10f) {
        const float c = 2.0f * std::fabs((prev[f] - cur[f]) / sum);
        if (c > Conv_Value) Conv_Value = c;  // a NaN leaves it unchanged
        if (c > term) term = c;
      }
      // Stored even when the comparison was skipped, so the next window always compares with this
      // one.
      prev[f] = cur[f];
    }
  };
  compare(FarField_Conv_PrevA, FarField_Conv_A);
  compare(FarField_Conv_PrevB, FarField_Conv_B);
  if (Comm_TraceEnabled()) {
    // The far field's own term beside the measure the other tests left and
    // the excitation's decay flag, so that a traced run shows which of them
    // keeps the run going.
    char text[200];
    std::snprintf(text, sizeof text, "farfield window %d: before %.9g term %.9g after %.9g excitation %d", n,
                  double(before), double(term), double(Conv_Value), Conv_ExcitationActive);
    Comm_TraceNote(text);
  }
}

// Sums the workers' radiated power, one reduction per frequency, and leaves the absolute values in
// FarField_Power for the rest of the evaluation. The reductions run whether or not there is a file
// to write to, since the workers take part regardless.
void FarField_Power_Radiation_Connector(int groupIndex, int) {
  const int F = std::max(settings().freqCount, 0);
  if (FarField_Power.size() < std::size_t(F) + 1) FarField_Power.assign(std::size_t(F) + 1, 0.0);
  Data_Stream* out = FarField_FileStream(FF_PowerRadiation);
  for (int i = 0; i < F; ++i) {
    const double zero = 0.0;
    Comm_Reduce(&zero, &FarField_Power[std::size_t(i)], 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    FarField_Power[std::size_t(i)] = std::fabs(FarField_Power[std::size_t(i)]);
    if (!planeWave() && out) out->writeF32(float(FarField_Power[std::size_t(i)]));
  }
  // Taken after the loop, so it is the position behind the last value of the first group.
  if (groupIndex == 0 && out) FarField_File_Map[FarField_FileKey(FF_PowerRadiation)] = out->pos();
  Comm_Barrier(Mpi_ActiveComm);
}

// Process 0's half of the evaluation. It computes no fields itself: it adds zeros to the workers'
// sums and writes what results. Its broadcasts, reductions and barriers have to keep the count and
// order of the workers' calls. False is returned only for a stop by control word 2.
bool FarField_Near2far_Connector(int groupId, int groupIndex, int step) {
  const FarField_RequestRecord& s = settings();
  // With several groups and eachExcitation at 0, only the all-excited group is evaluated. A single
  // group is evaluated whatever its id.
  if (Group_Map.size() > 1 && groupId != Group_AllExcitedId && s.eachExcitation == 0) return true;
  if (s.freqCount <= 0) return true;
  FarField_WarningsReset();
  FarField_TarcWarningsReset();
  // Comes before the run files because it fills FarField_Power, which the power file is written
  // from.
  FarField_Power_Radiation_Connector(groupIndex, step);
  if (s.aperture) Far_Aperture_Out_Connector(step);
  const bool pw = planeWave();
  RunFile power, phiCuts, thetaCuts, grid;
  if (s.enabled && !pw) openRunFile(power, "Power_Radiation_%d_%d.dat", groupId, groupIndex);
  if (s.enabled && s.thetaCut) openRunFile(thetaCuts, "EField_Theta_2D_%d_%d.dat", groupId, groupIndex);
  if (s.enabled && s.phiCut) openRunFile(phiCuts, "EField_Phi_2D_%d_%d.dat", groupId, groupIndex);
  if (s.enabled && s.threeD) openRunFile(grid, "EField_3D_%d_%d.dat", groupId, groupIndex);
  // Both the stop inside the frequency loop and the normal end go through this; files that were
  // not opened are passed over.
  auto closeAll = [&]() {
    for (RunFile* r : {&power, &phiCuts, &thetaCuts, &grid}) closeRunFile(*r);
  };
  std::printf(" \n");
  std::printf("Start Far Field Calculation.. \n");
  std::fflush(stdout);
  if (!pw && power.open())
    for (int k = 0; k < s.freqCount; ++k) power.stream->writeF32(float(FarField_Power[std::size_t(k)]));
  const FarField_WriterMode mode = FarField_CurrentMode();
  const int G = int(Group_Map.size());
  const bool cross = s.crossPolarization != 0 && !pw;
  if (anyPattern()) {
    FarField_FrequencyMaxima maxima;
    FarField_CrossSamples samples;
    for (int k = 0; k < s.freqCount; ++k) {
      const float f = s.freqList[std::size_t(k)];
      std::printf("Frequency = %.3e Hz\n", double(f));
      std::fflush(stdout);
      // Process 0 alone determines the word and broadcasts it, so all processes go on or stop at
      // the same frequency.
      int code = FarField_ControlWord(f, k);
      const double c0 = Solver_LightSpeed;
      const float kf = float(double(f) / c0);
      // Squared from the double quotient, not from the already rounded kf, so only one rounding
      // enters.
      const float kf2 = float((double(f) / c0) * (double(f) / c0));
      const float s2D = float(std::sqrt(c0 / double(f)) * 0.707107);
      Comm_Bcast(&code, 1, MPI_INT, 0, Mpi_ActiveComm);
      if (code == 2) {
        closeAll();
        return false;
      }
      float incidentSquare = 0.0f;
      const float source = FarField_SourcePower(k, &incidentSquare);
      const FarField_PowerFigures figures =
          FarField_PowerStep(mode, FarField_CurrentPortTables(mode), k, source, incidentSquare, groupId, groupIndex, G, Group_AllExcitedId);
      FarField_WritePowerRecords(mode, figures, true);
      // Samples and maxima hold one frequency at a time; left uncleared, the last frequency's
      // values would mix into this one.
      samples.clear();
      maxima.reset();
      FarField_PlaneMaxima plane;
      // -1 stands for no direction seen yet, so a walk without directions closes no section and
      // stores no positions.
      int lastSection = -1, lastPlane = -1;
      // The maxima record of the plane just walked.
      auto finishPlane = [&]() {
        if (lastSection != FarField_PhiCuts && lastSection != FarField_ThetaCuts) return;
        if (Data_Stream* out = FarField_FileStream(lastSection == FarField_PhiCuts ? FF_MaxPhi : FF_MaxTheta))
          plane.write(*out, mode);
      };
      // Stores the file positions behind a finished section. It has to follow finishPlane, which
      // still writes the last plane's maxima into one of these files.
      auto endSection = [&](int section) {
        if (section == FarField_PhiCuts) {
          for (int id : {FF_Phi, FF_MaxPhi}) FarField_StorePosition(id);
          if (Group_AllExcitedAdded) FarField_StorePosition(FF_PhiOpt);
          FarField_FlushFile(FF_Phi);
        } else if (section == FarField_ThetaCuts) {
          for (int id : {FF_Theta, FF_MaxTheta}) FarField_StorePosition(id);
          if (Group_AllExcitedAdded) FarField_StorePosition(FF_ThetaOpt);
        } else if (section == FarField_Grid3D) {
          // The phase centre is not evaluated: a placeholder x, y, z.
          if (Data_Stream* out = FarField_FileStream(FF_PhaseCenter))
            for (int i = 0; i < 3; ++i) out->writeF64(0.0);
          for (int id : {FF_3D, FF_3DGainDirectivity, FF_PhaseCenter}) FarField_StorePosition(id);
        }
      };
      // Each direction costs four reductions and a barrier, so the workers must visit the same
      // directions in the same order; a difference would add up values of different directions
      // without any error.
      FarField_WalkDirectionsIndexed(s, [&](int section, int planeIndex, int i, int j, float, float phi,
                                            float reported) {
        // Both indices are compared because the plane number alone can miss a change: a single phi
        // cut followed by a single theta cut goes from plane 0 to plane 0. Going from phi plane 1
        // to theta plane 0 writes the maxima of plane 1, stores the phi positions and then starts
        // the new plane.
        if (section != lastSection || planeIndex != lastPlane) {
          finishPlane();
          if (section != lastSection && lastSection >= 0) endSection(lastSection);
          plane.reset(mode);
          lastSection = section;
          lastPlane = planeIndex;
        }
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The four values are two complex numbers, each as real and imaginary part; each value is
        // the sum of the workers' shares.
        for (float& x : v) {
          const float zero = 0.0f;
          Comm_Reduce(&zero, &x, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
        }
        if (Case_Is2D) {
          // Multiplies each complex value by (-1 + i) * s2D, so 1 + 0i becomes (-s2D, s2D). The
          // old parts are copied first because both new parts need both of them.
          for (int c = 0; c < 4; c += 2) {
            const float re = v[c], im = v[c + 1];
            v[c] = s2D * (-re - im);
            v[c + 1] = s2D * (re - im);
          }
        }
        // The raw files take the summed values after the 2D scaling but before FarField_Quantities
        // derives anything from them.
        RunFile& raw = section == FarField_PhiCuts ? phiCuts : section == FarField_ThetaCuts ? thetaCuts : grid;
        if (raw.open())
          for (float x : v) raw.stream->writeF32(x);
        Comm_Barrier(Mpi_ActiveComm);
        const FarField_DirectionValues q = FarField_Quantities(v, mode, figures, kf, kf2, section);
        if (section == FarField_PhiCuts || section == FarField_ThetaCuts) {
          // The angles of the direction as the cut reports them.
          const float t = section == FarField_PhiCuts ? reported : s.thetaCutList[std::size_t(planeIndex)];
          const float p = section == FarField_PhiCuts ? s.phiCutList[std::size_t(planeIndex)] : phi;
          // maxima runs over all sections of the frequency, while plane covers the current cut
          // only and is written when the cut ends.
          maxima.raise(q, t, p);
          plane.raise(mode, q);
          const int pattern = section == FarField_PhiCuts ? FF_Phi : FF_Theta;
          const int opt = section == FarField_PhiCuts ? FF_PhiOpt : FF_ThetaOpt;
          if (Data_Stream* out = FarField_FileStream(pattern)) {
            // The four field values go to a separate file, so the pattern file keeps the same
            // record layout with or without them.
            if (Group_AllExcitedAdded)
              if (Data_Stream* o = FarField_FileStream(opt))
                for (float x : v) o->writeF32(x);
            FarField_WriteCutRecord(*out, mode, q);
            if (cross) samples.append(section, mode, q);
          }
        } else {
          // The direction of grid point (i, j): the list values, which
          // include the range starts.
          maxima.raise(q, s.thetaList[std::size_t(j)], s.phiList[std::size_t(i)]);
          if (Data_Stream* out = FarField_FileStream(FF_3D)) FarField_Write3DRecord(*out, q);
          if (Data_Stream* out = FarField_FileStream(FF_3DGainDirectivity)) FarField_Write3DGainRecord(*out, mode, q);
          if (cross) samples.append(2, mode, q);
        }
      });
      // A plane or section is normally closed when the next one begins; the last ones have no
      // successor and are closed here, in the same order.
      finishPlane();
      if (lastSection >= 0) endSection(lastSection);
      // Needs the samples and maxima of the whole walk, so it cannot move into the direction loop.
      if (cross) FarField_WriteCrossPolarization(mode, figures, maxima, samples);
      samples.clear();
      FarField_WriteMaxima(mode, figures, maxima, kf, kf2);
      Comm_Barrier(Mpi_ActiveComm);
    }
  }
  if (s.enabled && Mono_RCS_Settings.enabled) {
    // One incident-power series per call: the monostatic path's only when
    // no pattern kind ran.
    if (!anyPattern())
      for (int k = 0; k < s.freqCount; ++k) {
        float e2 = 0.0f;
        // The absolute value, as for the radiated power.
        const float p = std::fabs(FarField_SourcePower(k, &e2));
        if (Data_Stream* out = FarField_FileStream(FF_PowerIncident)) {
          out->writeF32(p);
          FarField_StorePosition(FF_PowerIncident);
        }
      }
    MonoRCSFarField_Connector(groupId, groupIndex, step);
  }
  if (s.threeD == 1) {
    FarField_ECC_Connector(groupId, groupIndex);
    FarField_MEG_Connector(groupId, groupIndex);
  }
  // Reached only by a complete evaluation; a stop returns earlier and leaves the two size flags
  // below as they were.
  FarField_FlushFiles();
  FarField_SizesRecorded = 1;
  // Set apart from the general flag, since it requires the all-excited group and more than one
  // group.
  if (groupId == Group_AllExcitedId && Group_Map.size() > 1) FarField_TarcSizeRecorded = 1;
  closeAll();
  return true;
}
