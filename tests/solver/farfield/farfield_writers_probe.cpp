// Process 0's far-field writers against a stand-in worker that sends known
// far fields, for a table of requests (plane wave or not, S-matrix mode on
// with one S-parameter kind off, one and three groups, the monostatic
// cross-section on and off, cross-polarisation on):
//   - after every run of two configurations every file of the set holds
//     exactly its record length (as the sizes are computed here, from the
//     request, independently of the writers) times the runs written, and
//     the index map agrees;
//   - no file holds an infinity or a NaN, though this probe has no source
//     spectra at all (the input power is 0): each evaluation prints the
//     zero-power warning exactly once;
//   - the monostatic records follow the direction-major order.
//
//   farfield_writers_probe   (2 processes: process 0 and one stand-in)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Directions.h"
#include "farfield/FarField_Results.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"

namespace {

int failures = 0;

void fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
  ++failures;
}

struct Case {
  const char* name;
  bool planeWave;
  int sMatrix;
  int groups;  // single groups; 3 adds the all-excited one (2 + 1)
  bool mono, cross;
  int kinds;  // S-parameter kinds: 0 none, 1 lumped only, 2 lumped and waveguide
};

const Case kCases[] = {
    {"antenna, one group", false, 0, 1, false, true, 0},
    {"antenna, one S kind without S-matrix mode, monostatic", false, 0, 1, true, true, 1},
    {"antenna, S-matrix mode with both S kinds, three groups, monostatic", false, 1, 3, true, true, 2},
    {"plane wave, monostatic", true, 0, 1, true, false, 0},
    {"antenna, three groups, monostatic", false, 0, 3, true, false, 0},
};
constexpr int kConfigs = 2;
constexpr int kFreqs = 2;
constexpr int kMono = 2;

void request(const Case& c) {
  FarField_RequestRecord& s = FarField_Settings;
  s = FarField_RequestRecord{};
  s.enabled = 1;
  s.freqCount = kFreqs;
  s.freqList = {1.0e9f, 1.5e9f};
  s.phiCut = 1;
  s.phiCutCount = 2;
  s.phiCutList = {0.0f, 90.0f};
  s.phiCutThetaRange[0] = -90.0f;
  s.phiCutThetaRange[1] = 90.0f;
  s.phiCutThetaRange[2] = 30.0f;  // 7 angles
  s.thetaCut = 1;
  s.thetaCutCount = 1;
  s.thetaCutList = {60.0f};
  s.thetaCutPhiRange[1] = 350.0f;
  s.thetaCutPhiRange[2] = 50.0f;  // 8 angles
  s.threeD = 1;
  s.phiCount = 3;
  s.phiList = {10.0f, 20.0f, 30.0f};
  s.thetaCount = 2;
  s.thetaList = {45.0f, 90.0f};
  s.crossPolarization = c.cross ? 1 : 0;
  s.eachExcitation = 1;
  s.faceBits = 63;
  s.lumpedPortFlag = c.kinds >= 1 ? 1 : 0;
  s.waveguidePortFlag = c.kinds == 2 ? 1 : 0;
  Mono_RCS_Settings = Far_Time_RequestRecord{};
  Mono_RCS_Settings.enabled = c.mono ? 1 : 0;
  Mono_RCS_Settings.count = c.mono ? kMono : 0;
  Mono_RCS_Settings.phiList = {0.0f, 45.0f};
  Mono_RCS_Settings.thetaList = {90.0f, 30.0f};
  Case_PlaneWave = c.planeWave ? 1 : 0;
  Group_Map.clear();
  for (int g = 0; g < c.groups; ++g) Group_Map.insert(g + 1);
  Group_AllExcitedId = c.groups > 1 ? c.groups : 1;
  Group_AllExcitedAdded = 0;
  Run_ResumeRequested = 0;
  FarField_SizesRecorded = 0;
  FarField_TarcSizeRecorded = 0;
}

// The stand-in worker's side of one evaluation, call for call.
void workerEvaluation(int evaluation) {
  const FarField_RequestRecord& s = FarField_Settings;
  for (int k = 0; k < s.freqCount; ++k) {
    const double p = 0.25 * (k + 1), unused = 0.0;
    Comm_Reduce(&p, const_cast<double*>(&unused), 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
  }
  Comm_Barrier(Mpi_ActiveComm);
  int d = 0;
  for (int k = 0; k < s.freqCount; ++k) {
    int code = 0;
    Comm_Bcast(&code, 1, MPI_INT, 0, Mpi_ActiveComm);
    FarField_WalkDirections(s, [&](int, float theta, float phi, float) {
      // Some field, zero at a few directions (a linear and a zero field
      // must leave defined values too).
      const float v[4] = {d % 5 == 0 ? 0.0f : std::cos(theta * 0.01745f), 0.1f * float(evaluation),
                          d % 3 == 0 ? 0.0f : 0.5f * std::sin(phi * 0.01745f), 0.0f};
      ++d;
      float unused = 0.0f;
      for (float x : v) Comm_Reduce(&x, &unused, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
      Comm_Barrier(Mpi_ActiveComm);
    });
    Comm_Barrier(Mpi_ActiveComm);
  }
  if (Mono_RCS_Settings.enabled)
    for (int m = 0; m < Mono_RCS_Settings.count; ++m)
      for (int k = 0; k < s.freqCount; ++k) {
        // The phase of component 1 tells the record's (direction, frequency).
        const float angle = float(5 * (m * s.freqCount + k) + 5) * 0.0174532924f;
        const float v[4] = {std::cos(angle), std::sin(angle), 0.0f, 0.0f};
        float unused = 0.0f;
        for (float x : v) Comm_Reduce(&x, &unused, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
        Comm_Barrier(Mpi_ActiveComm);
      }
}

// The record lengths of one run, from the request alone.
int64_t expectedBytes(int id, const Case& c) {
  const int64_t F = kFreqs, P = 2, Nt = 7, T = 1, Np = 8, D = 6, M = c.mono ? kMono : 0;
  const bool pw = c.planeWave, S = c.sMatrix != 0;
  const bool A = c.kinds == 1;  // exactly one S-parameter kind
  const int64_t cut = pw ? 15 : S ? 33 : 21;        // floats per direction
  const int64_t grid = pw ? 6 : S ? 24 : 12;        // 3-D gain floats
  const int64_t planeMax = pw ? 6 : S ? 24 : 12;    // floats per plane
  const int64_t cross = S ? 16 : 8;
  const int64_t mono = pw ? 15 : 3 * (6 + (A ? 2 : 0) + (S ? 2 : 0)) + 3;
  const bool x = c.cross && !pw;
  switch (id) {
    case FF_RadiationEfficiency: return pw ? -1 : 4 * F;
    case FF_RadiationEfficiencyForward:
    case FF_RadiationEfficiencySPara: return pw ? -1 : S ? 4 * F : 0;
    case FF_MaxPhi: return 4 * planeMax * P * F;
    case FF_MaxTheta: return 4 * planeMax * T * F;
    case FF_MonoStaticRcs: return c.mono ? 4 * mono * M * F : -1;
    case FF_Phi: return 4 * cut * P * Nt * F;
    case FF_Theta: return 4 * cut * T * Np * F;
    case FF_CrossPhi: return x ? 16 * P * Nt * F : -1;
    case FF_CrossTheta: return x ? 16 * T * Np * F : -1;
    case FF_Cross3D: return x ? 16 * D * F : -1;
    case FF_CrossGainDirPhi: return x ? 4 * cross * P * Nt * F : -1;
    case FF_CrossGainDirTheta: return x ? 4 * cross * T * Np * F : -1;
    case FF_CrossGainDir3D: return x ? 4 * cross * D * F : -1;
    case FF_3D: return 24 * D * F;
    case FF_3DGainDirectivity: return 4 * grid * D * F;
    case FF_3DDirMax:
    case FF_3DGainMax: return pw ? -1 : 72 * F;
    case FF_3DGainMaxForward:
    case FF_3DGainMaxSPara: return pw ? -1 : S ? 72 * F : 0;
    case FF_3DRcsMax: return pw ? 72 * F : -1;
    case FF_PowerRadiation: return pw ? -1 : 4 * F;
    case FF_PowerIncident: return 4 * F;
    case FF_PowerForward: return pw ? -1 : S ? 4 * F : 0;
    case FF_PowerDissipation:
    case FF_PowerLoss:
    case FF_PowerAccepted: return pw ? -1 : 4 * F;
    default: return -2;  // not checked here
  }
}

bool allFinite(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray b = f.readAll();
  // Every file of the set holds big-endian floats, except the phase
  // centre's doubles.
  const bool doubles = path.endsWith("farfield_phaseCenter.dat");
  const int w = doubles ? 8 : 4;
  for (int i = 0; i + w <= b.size(); i += w) {
    unsigned char r[8];
    for (int j = 0; j < w; ++j) r[j] = static_cast<unsigned char>(b[i + w - 1 - j]);
    double v;
    if (doubles) {
      std::memcpy(&v, r, 8);
    } else {
      float x;
      std::memcpy(&x, r, 4);
      v = x;
    }
    if (!std::isfinite(v)) return false;
  }
  return true;
}

float floatAt(const QString& path, int index) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return NAN;
  const QByteArray b = f.readAll();
  if ((index + 1) * 4 > b.size()) return NAN;
  unsigned char r[4];
  for (int j = 0; j < 4; ++j) r[j] = static_cast<unsigned char>(b[index * 4 + 3 - j]);
  float x;
  std::memcpy(&x, r, 4);
  return x;
}

const char* const kZeroPowerWarning = "normalised by a zero power";

// Runs call and returns how many lines of its console output hold key; the
// output itself is passed on to the console afterwards.
template <class Call>
int countPrinted(const char* key, Call&& call) {
  std::fflush(stdout);
  FILE* held = std::tmpfile();
  const int saved = held ? dup(fileno(stdout)) : -1;
  if (saved < 0 || dup2(fileno(held), fileno(stdout)) < 0) {
    fail("cannot hold the console output");
    call();
    return -1;
  }
  call();
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::rewind(held);
  int count = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, held)) {
    if (std::strstr(line, key)) ++count;
    std::fputs(line, stdout);
  }
  std::fclose(held);
  return count;
}

void runCase(const Case& c, const std::string& root) {
  request(c);
  const std::string folder = root + "/" + std::to_string(&c - kCases);
  if (Mpi_Rank == 0) {
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    Output_FolderPath = folder;
    if (FarField_Init_Connector(0) != 1) fail(std::string(c.name) + ": the set did not open");
    Port_SMatrixMode = (unsigned char)c.sMatrix;
  }
  const int G = int(Group_Map.size());
  int evaluation = 0;
  for (int cfg = 0; cfg < kConfigs; ++cfg) {
    if (Mpi_Rank == 0 && cfg > 0) FarField_Init_Connector(cfg);
    int gi = 0;
    for (int id : Group_Map) {
      if (Mpi_Rank == 0) {
        FarField_Seek_Connector(cfg, gi);
        bool done = false;
        const int warned = countPrinted(kZeroPowerWarning, [&] { done = FarField_Near2far_Connector(id, gi, 10); });
        if (!done) fail(std::string(c.name) + ": evaluation stopped");
        if (warned != 1)
          fail(std::string(c.name) + ": " + std::to_string(warned) + " zero-power warnings in one evaluation, 1 expected");
      } else {
        workerEvaluation(evaluation);
      }
      ++evaluation;
      ++gi;
    }
  }
  if (Mpi_Rank != 0) return;
  FarField_File_Sizes_Connector();
  const int runs = kConfigs * G;
  for (int id = 0; id < FF_FileCount; ++id) {
    const int64_t want = expectedBytes(id, c);
    const QString path = QString::fromStdString(FarField_FilePath(id));
    const std::string label = std::string(c.name) + ": " + FarField_FileName(id);
    if (want == -2) continue;
    if (want == -1) {
      if (QFileInfo(path).exists() && QFileInfo(path).size() != 0) fail(label + " should not receive records");
      continue;
    }
    if (!QFileInfo(path).exists()) {
      fail(label + " missing");
      continue;
    }
    const int64_t size = QFileInfo(path).size();
    if (size != want * runs)
      fail(label + ": " + std::to_string(size) + " bytes, " + std::to_string(want * runs) + " expected");
    if (FarField_RecordBytes(id) != want)
      fail(label + ": record length " + std::to_string(FarField_RecordBytes(id)) + ", " + std::to_string(want) +
           " expected");
    if (!allFinite(path)) fail(label + " holds an infinity or a NaN");
  }
  // TARC: one record per configuration of a multi-group run.
  const QString tarc = QString::fromStdString(FarField_FilePath(FF_TARC));
  if (!c.planeWave && G > 1) {
    if (QFileInfo(tarc).size() != 8 * kFreqs * kConfigs) fail(std::string(c.name) + ": TARC size");
    if (!allFinite(tarc)) fail(std::string(c.name) + ": TARC holds an infinity or a NaN");
  }
  // The monostatic records in the order (d0, f0), (d0, f1), (d1, f0), ...
  if (c.mono) {
    const QString mono = QString::fromStdString(FarField_FilePath(FF_MonoStaticRcs));
    const int per = int(expectedBytes(FF_MonoStaticRcs, c) / 4 / (kMono * kFreqs));
    for (int r = 0; r < kMono * kFreqs; ++r) {
      const float phase = floatAt(mono, r * per + 1);
      if (std::fabs(phase - float(5 * r + 5)) > 1e-3f)
        fail(std::string(c.name) + ": monostatic record " + std::to_string(r) + " has phase " +
             std::to_string(phase));
    }
  }
  FarField_Close_Connector();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  Options_ResetDefaults();
  const std::string root = QDir::currentPath().toStdString() + "/farfield_writers_out";
  for (const Case& c : kCases) runCase(c, root);
  int mine = failures, all = 0;
  Comm_Reduce(&mine, &all, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf("farfield_writers: %s\n",
                all == 0 ? "every file holds its record length times the runs, all finite, monostatic in order"
                         : "FAILED");
  Parallel_Finalize();
  return all == 0 ? 0 : 1;
}
