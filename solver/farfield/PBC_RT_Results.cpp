// Process 0's side of the periodic reflection and transmission: set-up of
// the mode, incident and S-parameter files, the per-step records (incident
// sample, incident spectrum of the other outputs, the workers' reductions),
// the convergence test, the checkpoint restore and seek, and the release.
// The spectra are formed in PBC_RT_Spectra.cpp.
#include "PBC_RT.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"
#include "sources/Excitation_Waveform.h"
#include "Case_FarField.h"
#include "PBC_RT_Files.h"

int32_t Near_To_Far_PBC_ReflectionPlane = 0;
int32_t Near_To_Far_PBC_TransmissionPlane = 0;
int Near_To_Far_PBC_Converged = 1;
std::vector<PBC_RT_Sequence> Near_To_Far_PBC_Records[2][4];
PBC_RT_Sequence Near_To_Far_PBC_IncidentX, Near_To_Far_PBC_IncidentY;
std::vector<PBC_RT_ModeResult> Near_To_Far_PBC_Results;
PBC_RT_FileSet Near_To_Far_PBC_Files;

namespace {

// The old stream is dropped first because it was built on the QFile that the next line destroys.
// On failure both pointers end up null, which the users of the streams test for.
bool openFile(std::unique_ptr<QFile>& file, std::unique_ptr<Data_Stream>& stream, const std::string& path,
              bool truncate) {
  stream.reset();
  file = std::make_unique<QFile>(QString::fromLocal8Bit(path.c_str()));
  // Truncating opens the file for writing only. ReadWrite keeps the contents and allows
  // Near_To_Far_PBC_Restore_Connector to read them back.
  const bool open = truncate ? file->open(QIODevice::WriteOnly | QIODevice::Truncate)
                             : file->open(QIODevice::ReadWrite);
  if (!open) {
    std::printf("Cannot open the periodic reflection/transmission file %s.\n", path.c_str());
    std::fflush(stdout);
    file.reset();
    return false;
  }
  stream = std::make_unique<Data_Stream>(file.get());
  return true;
}

// The stream goes before the file it was built on.
void closeFile(std::unique_ptr<QFile>& file, std::unique_ptr<Data_Stream>& stream) {
  stream.reset();
  if (file) {
    file->flush();
    file->close();
  }
  file.reset();
}

// Counts the requested sides, 0 to 2, and so sizes the mode records. PBC_RT_Settings.planeCount is
// a different value: Init passes it on as the plane selector.
int planeCount() { return int(PBC_RT_Settings.transmission != 0) + int(PBC_RT_Settings.reflection != 0); }

// Side 0 is transmission and side 1 reflection, the order in which the workers send them.
bool sideOn(int side) {
  return side == 0 ? PBC_RT_Settings.transmission != 0 : PBC_RT_Settings.reflection != 0;
}

// The window condition of step n: n is the last step of a window past the
// start step and the minimum number of windows.
bool windowEnd(int n) {
  const int W = Conv_WindowSteps;
  if (W <= 0) return false;
  // With W = 100, step 199 passes because 200 / 100 equals 199 / 100 + 1, while step 198 does not.
  // Its window index is 1, so it also needs Conv_MinPeriods of 1 or less.
  return n > Conv_StartStep && (n + 1) / W == n / W + 1 && n / W >= Conv_MinPeriods;
}

// Only the inner sequences are cleared. The per-mode vectors keep their length, since the update
// indexes them by mode without checking.
void emptyTables() {
  for (auto& side : Near_To_Far_PBC_Records)
    for (auto& part : side)
      for (PBC_RT_Sequence& s : part) s.clear();
  Near_To_Far_PBC_IncidentX.clear();
  Near_To_Far_PBC_IncidentY.clear();
  for (PBC_RT_ModeResult& r : Near_To_Far_PBC_Results) {
    for (auto& v : r.value) v.clear();
    for (auto& d : r.dB) d.clear();
  }
}

// Adds v e^{-j angle} to a running sum. At an angle of pi / 2 the real part stays as it is and the
// imaginary part falls by v. The addition is done in double and then rounded to float.
void addTransform(float& re, float& im, float v, double angle) {
  re = float(double(re) + double(v) * std::cos(angle));
  im = float(double(im) - double(v) * std::sin(angle));
}

}  // namespace

std::string PBC_RT_ModeFileName(int c) {
  return Output_FolderPath + "/PBC/Near_To_Far_PBC_" + std::to_string(c) + "_0.dat";
}
std::string PBC_RT_IncidentFileName(int c) {
  return Output_FolderPath + "/Excitation/pbc_planvewave_excitation_" + std::to_string(c) + ".dat";
}
std::string PBC_RT_SParaFileName() { return Output_FolderPath + "/PBC/Near_To_Far_PBC_S_Para.dat"; }

bool Near_To_Far_PBC_Init_Connector(int) {
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  const std::string folder = Output_FolderPath + "/PBC";
  if (!Dir_EnsureExists(folder.c_str())) {
    std::printf("Cannot create the periodic result folder %s.\n", folder.c_str());
    std::fflush(stdout);
    return false;
  }
  // Without an enabled plane wave the mode and incident files are not opened. Their stream lookups
  // then return null and the later steps skip the file work.
  const bool wave = PBC_PlaneWave_Connector && PBC_PlaneWave_Connector->enabled;
  // The files of every configuration are made once, at the first
  // configuration that this job runs (configuration 0 unless it resumes
  // further on).
  if (wave && F.modeFiles.empty()) {
    // The lists get one entry per configuration, and a non-empty modeFiles keeps a later set-up
    // from opening the files again.
    const int C = int(Opt_ConfigMap.size());
    F.modeFiles.resize(std::size_t(C));
    F.modeStreams.resize(std::size_t(C));
    F.incidentFiles.resize(std::size_t(C));
    F.incidentStreams.resize(std::size_t(C));
    for (int k = 0; k < C; ++k)
      if (!openFile(F.modeFiles[std::size_t(k)], F.modeStreams[std::size_t(k)], PBC_RT_ModeFileName(k),
                    !Run_ResumeRequested))
        return false;
    const std::string excitation = Output_FolderPath + "/Excitation";
    if (!Dir_EnsureExists(excitation.c_str())) {
      std::printf("Cannot create the excitation result folder %s.\n", excitation.c_str());
      std::fflush(stdout);
      return false;
    }
    for (int k = 0; k < C; ++k)
      if (!openFile(F.incidentFiles[std::size_t(k)], F.incidentStreams[std::size_t(k)],
                    PBC_RT_IncidentFileName(k), !Run_ResumeRequested))
        return false;
  }
  const FarField_RequestRecord& far = FarField_Settings;
  // One element more than the frequency count, even for a count of 0; the update subtracts it
  // again when it limits its loop.
  for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra)
    a.assign(std::size_t(std::max(far.freqCount, 0)) + 1, 0.0f);
  Near_To_Far_PBC_IncidentX.clear();
  Near_To_Far_PBC_IncidentY.clear();
  const int modes = std::max(PBC_RT_Settings.modeCount, 0);
  // The sequences must exist for all modes before the first step, because the update appends to
  // them by index.
  for (auto& side : Near_To_Far_PBC_Records)
    for (auto& part : side) part.assign(std::size_t(modes), PBC_RT_Sequence{});
  Near_To_Far_PBC_Results.assign(std::size_t(modes), PBC_RT_ModeResult{});
  if (Case_FieldFreqCount >= 1) {
    if (planeCount() == 0) return true;
    if (PBC_IncidentExUsed || PBC_IncidentEyUsed) {
      // A fresh job starts the file anew at its first set-up; later
      // configurations and resumed jobs keep the blocks already written.
      const bool truncate = !Run_ResumeRequested && !F.sParaStarted;
      // Each set-up that gets here reopens the file; assigning the new QFile destroys the previous
      // one and so closes it. The started flag is set only after a successful open.
      if (!openFile(F.sParaFile, F.sParaStream, PBC_RT_SParaFileName(), truncate)) return false;
      F.sParaStarted = true;
    }
  }
  const double theta = PBC_PlaneWave_Connector ? double(PBC_PlaneWave_Connector->theta) : 0.0;
  // Entries 2 and 5 of the box are the low and high z index. Without a plane-wave object the angle
  // counts as 0.
  const int low = PBC_RT_Settings.box[2], high = PBC_RT_Settings.box[5];
  const int select = PBC_RT_Settings.planeCount;
  if (PBC_RT_Settings.reflection)
    Near_To_Far_PBC_ReflectionPlane = PBC_RT_ReflectionPlane(low, high, select, theta);
  if (PBC_RT_Settings.transmission)
    Near_To_Far_PBC_TransmissionPlane = PBC_RT_TransmissionPlane(low, high, select, theta);
  return true;
}

// Prepares a new run without touching the files or the plane indices. Sequences are emptied, while
// the spectra are set to zero in place because the update adds to them.
void Near_To_Far_PBC_Reset_Connector(int) {
  emptyTables();
  const int F = std::max(FarField_Settings.freqCount, 0);
  for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra)
    for (int k = 0; k < F && k < int(a.size()); ++k) a[std::size_t(k)] = 0.0f;
  Near_To_Far_PBC_Converged = 1;
}

// The convergence test comes first, so it sees the samples up to step n - 1. Then follow the
// incident sample, the incident spectra and the reductions from the workers. Calls must come once
// per step and in order, since neither file nor sequences store a step number.
void Near_To_Far_PBC_Update_Connector(int n, int c) {
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  Conv_WindowIndex = Conv_WindowSteps > 0 ? n / Conv_WindowSteps : 0;
  const bool planes = planeCount() > 0;
  // The measure restarts from 0 only when there is something to measure:
  // without a plane a window end must not read as settled.
  if (planes && windowEnd(n)) {
    // The test only ever raises this shared value, so a new window has to start it from 0.
    Conv_Value = 0.0f;
    Near_To_Far_PBC_Converged = Near_To_Far_PBC_Converge_Connector(n) ? Near_To_Far_PBC_Converged : 0;
  }
  const float w = Excitation_Waveform(n, 0.0f);
  const float ex = PBC_IncidentEx * w, ey = PBC_IncidentEy * w;
  Data_Stream* mode = F.modeStream(c);
  Data_Stream* incident = F.incidentStream(c);
  if (planes) {
    // Two floats, 8 bytes per step, which is the stride Near_To_Far_PBC_Seek_Connector uses. The
    // samples in memory are kept even when there is no file.
    if (incident) {
      incident->writeF32(ex);
      incident->writeF32(ey);
    }
    Near_To_Far_PBC_IncidentX.push_back(ex);
    Near_To_Far_PBC_IncidentY.push_back(ey);
  }

  // The incident spectrum of every frequency-domain output, at the half
  // step after n.
  const double t = (double(n) + 0.5) * double(Case_TimeStep);
  using T = SourceSpectrumTable;
  for (const SourceSpectrumConsumer& s : ExcitationPower_Consumers()) {
    // Other outputs accumulate in their own tables. The far field has separate plane-wave arrays:
    // 0 and 1 hold Re and Im for x, 2 and 3 for y.
    if (!s.farField) {
      SourceSpectrum_Accumulate(*s.table, s.freqs, s.freqCount, 0, T::kVoltageM, ex, t, T::kVoltageS, ey, t);
      continue;
    }
    std::array<std::vector<float>, 4>& a = ExcitationPower_FarFieldPlaneWaveSpectra;
    // Leaves out the spare last element. If the arrays were released, their size of 0 gives -1 and
    // the loop does not run.
    const int count = std::min(s.freqCount, int(a[0].size()) - 1);
    for (int k = 0; k < count; ++k) {
      const double psi = Solver_TwoPi * double(s.freqs[k]) * t;
      const std::size_t f = std::size_t(k);
      addTransform(a[0][f], a[1][f], ex, psi);
      addTransform(a[2][f], a[3][f], ey, psi);
    }
  }

  const int modes = PBC_RT_Settings.modeCount;
  // These calls are collective, so sides, modes and parts must run exactly as on the workers.
  // Skipping a reduction or the barrier on one side only would leave the other waiting or pair up
  // the wrong values.
  for (int side = 0; side < 2; ++side) {
    if (!sideOn(side)) continue;
    for (int q = 0; q < modes; ++q) {
      float v[4];
      for (int part = 0; part < 4; ++part) {
        // Process 0 samples no field itself; its zero leaves the sum to the workers.
        const float zero = 0.0f;
        v[part] = 0.0f;
        Comm_Reduce(&zero, &v[part], 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
      }
      Comm_Barrier(Mpi_ActiveComm);
      for (int part = 0; part < 4; ++part) {
        // This order fixes the file layout: step, side, mode, part. A mode takes 16 bytes, so 9
        // modes on 2 planes make 288 bytes per step. Restore and seek compute their offsets from
        // it.
        if (mode) mode->writeF32(v[part]);
        Near_To_Far_PBC_Records[side][part][std::size_t(q)].push_back(v[part]);
      }
    }
  }
}

// Compares the last window of each mode with the peak of its whole history, and stops at the first
// sample above the threshold. Conv_Value then holds that sample's ratio, not necessarily the
// largest one.
bool Near_To_Far_PBC_Converge_Connector(int n) {
  if (!windowEnd(n)) return false;
  const int W = Conv_WindowSteps;
  const int modes = PBC_RT_Settings.modeCount;
  for (int side = 0; side < 2; ++side) {
    if (!sideOn(side)) continue;
    auto& rec = Near_To_Far_PBC_Records[side];
    for (int q = 0; q < modes; ++q) {
      const PBC_RT_Sequence* s[4] = {&rec[0][std::size_t(q)], &rec[1][std::size_t(q)], &rec[2][std::size_t(q)],
                                     &rec[3][std::size_t(q)]};
      const int K = std::min(n, int(s[0]->size()));
      float Px = 0.0f, Py = 0.0f;
      for (int k = 0; k < K; ++k) {
        const float a = (*s[0])[std::size_t(k)], b = (*s[1])[std::size_t(k)];
        const float c = (*s[2])[std::size_t(k)], d = (*s[3])[std::size_t(k)];
        Px = std::max(Px, a * a + b * b);
        Py = std::max(Py, c * c + d * d);
      }
      // Only the component with the larger peak is judged, so a weak one cannot hold up the run
      // with its noise. Equal peaks select y.
      const bool useX = Px > Py;
      const float P = useX ? Px : Py;
      // A mode of all-zero samples carries nothing to settle.
      if (!(P > 0.0f)) continue;
      const PBC_RT_Sequence& re = useX ? *s[0] : *s[2];
      const PBC_RT_Sequence& im = useX ? *s[1] : *s[3];
      // Step n is not recorded yet, so the loop starts one step back. With W = 100 and n = 199 it
      // covers samples 198 down to 100.
      for (int i = 1; i < W; ++i) {
        const int k = n - i;
        if (k < 0 || k >= int(re.size())) continue;
        const float a = re[std::size_t(k)], b = im[std::size_t(k)];
        // P is a squared magnitude, so the root gives an amplitude ratio: a sample of 0.02 against
        // a peak of 2 gives 0.01.
        const float r = std::sqrt((a * a + b * b) / P);
        if (r > Conv_Value) Conv_Value = r;
        if (Conv_Value > Conv_Threshold) return false;
      }
    }
  }
  return true;
}

void Near_To_Far_PBC_Restore_Connector(int c, int g) {
  if (!Case_PBCMode || !Run_ResumeRequested || !Output_Saved_Step) return;
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  const int S = Output_Saved_Step[c][g];
  // A negative saved step means that there is no record to restore.
  if (S < 0) return;
  if (planeCount() > 0) {
    Near_To_Far_PBC_IncidentX.clear();
    Near_To_Far_PBC_IncidentY.clear();
    if (Data_Stream* in = F.incidentStream(c)) {
      // The samples are recomputed with the formula of the update, not read. This leaves the
      // incident stream at its start, so the seek must follow before the next write.
      in->seek(0);
      for (int k = 0; k <= S; ++k) {
        const float w = Excitation_Waveform(k, 0.0f);
        Near_To_Far_PBC_IncidentX.push_back(PBC_IncidentEx * w);
        Near_To_Far_PBC_IncidentY.push_back(PBC_IncidentEy * w);
      }
    }
  }
  Data_Stream* in = F.modeStream(c);
  if (!in) return;
  in->seek(0);
  const int modes = PBC_RT_Settings.modeCount;
  for (int side = 0; side < 2; ++side)
    if (sideOn(side))
      for (auto& part : Near_To_Far_PBC_Records[side])
        for (PBC_RT_Sequence& s : part) s.clear();
  const int64_t record = int64_t(modes) * 16 * planeCount();
  // Checked before any read, so a short file ends the job instead of filling the records with
  // values it does not hold. With 288 bytes per step and S = 999 it needs 288000 bytes.
  if (in->size() < record * (int64_t(S) + 1))
    Solver_Fatal("The periodic result file %s holds %lld bytes; the saved step %d needs %lld.\nProgram "
                 "abort!\n",
                 PBC_RT_ModeFileName(c).c_str(), static_cast<long long>(in->size()), S,
                 static_cast<long long>(record * (int64_t(S) + 1)));
  // The nesting must mirror the writes of the update; any other order would assign values to the
  // wrong mode or part.
  for (int k = 0; k <= S; ++k)
    for (int side = 0; side < 2; ++side) {
      if (!sideOn(side)) continue;
      for (int q = 0; q < modes; ++q)
        for (int part = 0; part < 4; ++part)
          Near_To_Far_PBC_Records[side][part][std::size_t(q)].push_back(in->readF32());
    }
}

void Near_To_Far_PBC_Seek_Connector(int c, int g) {
  if (!Case_PBCMode || !Output_Saved_Step) return;
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  // The next write belongs to step S + 1. A saved step of -1 gives 0, the start of the file.
  const int64_t next = int64_t(Output_Saved_Step[c][g]) + 1;
  if (Data_Stream* m = F.modeStream(c)) m->seek(next * int64_t(PBC_RT_Settings.modeCount) * 16 * planeCount());
  if (Data_Stream* i = F.incidentStream(c)) i->seek(8 * next);
}

void Near_To_Far_PBC_FlushFile(int c) {
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  // The list is empty when no plane wave is enabled. Both lists are resized together, so one range
  // check covers them.
  if (c < 0 || c >= int(F.modeFiles.size())) return;
  if (F.modeFiles[std::size_t(c)]) F.modeFiles[std::size_t(c)]->flush();
  if (F.incidentFiles[std::size_t(c)]) F.incidentFiles[std::size_t(c)]->flush();
}

void Near_To_Far_PBC_Free_Connector() {
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  closeFile(F.sParaFile, F.sParaStream);
  for (std::size_t k = 0; k < F.modeFiles.size(); ++k) {
    closeFile(F.modeFiles[k], F.modeStreams[k]);
    closeFile(F.incidentFiles[k], F.incidentStreams[k]);
  }
  // This also clears sParaStarted, so a later set-up in a job that is not resumed would start the
  // S-parameter file anew.
  F = PBC_RT_FileSet{};
  if (PBC_PlaneWave_Connector) {
    // The plane-wave object is released here, and the null pointer makes a later set-up treat the
    // wave as absent.
    delete PBC_PlaneWave_Connector;
    PBC_PlaneWave_Connector = nullptr;
  }
  for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra) a.clear();
  emptyTables();
  // The per-mode vectors go as well, so Near_To_Far_PBC_Init_Connector must run again before
  // another update.
  for (auto& side : Near_To_Far_PBC_Records)
    for (auto& part : side) part.clear();
  Near_To_Far_PBC_Results.clear();
}
