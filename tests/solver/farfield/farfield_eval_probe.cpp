// farfield_eval_probe <full|stop|intermediate>: the far-field evaluation of
// the workers and process 0's twin in lockstep.
//
// The workers divide a 16 x 6 x 6-cell grid into slabs along x and
// accumulate the Huygens-box currents of fields that depend only on the
// global node and the step; then they evaluate constant-phi cuts (with
// negative theta), a constant-theta cut and a 3-D grid at three
// frequencies with process 0, which writes the per-run raw files.
//   full: process 0 then acts as the single worker of the whole grid and
//     evaluates every direction itself; the raw records and the box power
//     must agree within 1e-5 relative whatever the division.
//   stop: process 0's control word is 2 at the second frequency; both
//     sides leave together (the worker call returns 2, process 0's false),
//     and the raw files hold exactly the first frequency's records.
//   intermediate: the same accumulation twice, the second time with an
//     intermediate evaluation half way (backup, evaluation, restore); the
//     final raw files of the two passes must be equal byte for byte.
//   coarsefull, coarse: full and intermediate with space down-sampling
//     (3, 2 and 1 coarse samples along x, y and z: odd column counts on
//     the x and y faces, intervals straddling the workers' boundaries).
// The runner compares the collective traces of all processes.
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Current.h"
#include "farfield/FarField_Directions.h"
#include "farfield/FarField_Eval.h"
#include "farfield/FarField_Results.h"
#include "frame/Run_Values.h"
#include "monitors/Monitor_Sampling.h"
#include "support/worker_probe_support.h"
#include "update/Field_Arrays.h"

namespace {

constexpr int kSteps = 40;
const int kBox[6] = {2, 1, 1, 9, 5, 4};

float fieldValue(int c, int gi, int gj, int gk, int n) {
  return float(std::sin(0.31 * gi + 0.53 * gj + 0.71 * gk + 1.3 * c) * std::cos(0.05 * (c + 1) * n + 0.1 * c));
}

struct Fields {
  float*** a[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Fields() {
    for (auto& f : a) {
      NumaArray_Allocate3D_Float(&f, std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1, std::size_t(Local_Nz) + 1,
                                 -1);
      if (!f) Memory_AllocationError("farfield_eval_probe");
    }
    Field_Ex = a[0];
    Field_Ey = a[1];
    Field_Ez = a[2];
    Field_Hx = a[3];
    Field_Hy = a[4];
    Field_Hz = a[5];
  }
  void fill(int n) {
    for (int c = 0; c < 6; ++c)
      for (int i = 0; i <= Local_Nx; ++i)
        for (int j = 0; j <= Local_Ny; ++j)
          for (int k = 0; k <= Local_Nz; ++k)
            a[c][i][j][k] = fieldValue(c, probe::GlobalOf(0, i), probe::GlobalOf(1, j), probe::GlobalOf(2, k), n);
  }
  ~Fields() {
    for (auto& f : a) NumaArray_Free3D_Float(&f);
  }
};

bool g_coarse = false;

void setRequest() {
  FarField_RequestRecord& q = FarField_Request;
  q = FarField_RequestRecord{};
  q.enabled = 1;
  if (g_coarse) {
    // 0.233 of the 8.57 mm at 35 GHz: 7, 4 and 3 mm of the box in 3, 2
    // and 1 intervals.
    q.downSampling = 1;
    for (unsigned char& b : q.downSamplingFlags) b = 1;
    for (float& r : q.downSamplingRates) r = 0.233f;
  }
  for (int i = 0; i < 6; ++i) {
    q.box[i] = kBox[i];
    q.faceFlags[i] = 1;
  }
  q.faceBits = 63;
  q.refPoint[0] = 0.004f;
  q.refPoint[1] = 0.003f;
  q.refPoint[2] = 0.0025f;
  q.freqCount = 3;
  q.freqList = {1e10f, 2e10f, 3.5e10f};
  q.phiCut = 1;
  q.phiCutCount = 2;
  q.phiCutList = {0.0f, 90.0f};
  q.phiCutThetaRange[0] = -90.0f;
  q.phiCutThetaRange[1] = 90.0f;
  q.phiCutThetaRange[2] = 15.0f;
  q.thetaCut = 1;
  q.thetaCutCount = 1;
  q.thetaCutList = {60.0f};
  q.thetaCutPhiRange[0] = 0.0f;
  q.thetaCutPhiRange[1] = 360.0f;
  q.thetaCutPhiRange[2] = 45.0f;
  q.threeD = 1;
  q.phiCount = 3;
  q.phiList = {0.0f, 120.0f, 240.0f};
  q.thetaCount = 2;
  q.thetaList = {30.0f, 90.0f};
  FarField_Settings = q;
}

void setTiming() {
  Source_FreqHigh = 5e10f;
  Case_TimeStep = 1e-12f;
  Dft_Enabled = 1;
  Dft_Subsample = 1;
  Group_AllExcitedId = 0;
  Group_Map = {0};
  Source_Periodic = 0;
  Source_WindowFactor = 1.0f;
  Case_PlaneWave = 0;
}

void accumulate(Fields& fields, int from, int to) {
  for (int n = from; n < to; ++n) {
    if (!Monitor_DftSampleStep(n, Dft_Subsample)) continue;
    fields.fill(n);
    FarField_AccumulateStep3D(n, Monitor_DftInterval(Dft_Subsample), 0);
  }
}

int g_stopAt = -1;
int controlWord(float, int index) { return index == g_stopAt ? 2 : 0; }

std::vector<float> readFloats(const std::string& path) {
  std::vector<float> v;
  Data_Stream s;
  if (!s.openRead(QString::fromStdString(path))) return v;
  while (s.remaining() >= 4) v.push_back(s.readF32());
  return v;
}

QByteArray readBytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

int directionsPerFrequency() {
  int n = 0;
  FarField_WalkDirections(FarField_Settings, [&](int, float, float, float) { ++n; });
  return n;
}

const char* const kRawFiles[] = {"EField_Phi_2D", "EField_Theta_2D", "EField_3D", "Power_Radiation"};

std::string rawPath(const char* stem, int groupIndex) {
  return FarField_Folder + "/" + stem + "_0_" + std::to_string(groupIndex) + ".dat";
}

// Process 0: one evaluation between the two barriers of the run driver.
bool masterEvaluation(int groupIndex) {
  Comm_Barrier(Mpi_ActiveComm);
  if (!FarField_Near2far_Connector(0, groupIndex, kSteps)) return false;
  Comm_Barrier(Mpi_ActiveComm);
  return true;
}

// Process 0 as the only worker of the whole grid: every direction of the
// request evaluated by the kernel, against the summed raw records.
int checkAgainstOneWorker(const probe::GridSpec& spec) {
  int failures = 0;
  Mpi_WorkerIndex = 0;
  const int keepCount = Mpi_WorkerCount;
  const std::vector<SubdomainRow> whole = probe::Division(spec.cells, {}, {}, {});
  probe::SetUpGrid(spec, whole);
  Case_Is2D = 0;
  probe::BuildGridAxes();
  Grid_BuildLocalToGlobalTables();
  const std::vector<double> summedPower = FarField_Power;
  setRequest();
  FarField_Init(0);
  FarField_Reset();
  {
    Fields fields;
    accumulate(fields, 0, kSteps);
  }
  FarField_ScratchPrepare(1);
  std::vector<float> files[3];
  for (int s = 0; s < 3; ++s) files[s] = readFloats(rawPath(kRawFiles[s], 0));
  std::size_t at[3] = {0, 0, 0};
  double worst = 0.0;
  if (g_coarse && (FarField_Request.downSampling != 1 || FarField_Face_Samples[0] != 3 ||
                   FarField_Face_Samples[1] != 2 || FarField_Face_Samples[2] != 1)) {
    std::printf("farfield_eval_probe: the one worker has %d x %d x %d samples (down-sampling %d), 3 x 2 x 1 "
                "expected\n",
                FarField_Face_Samples[0], FarField_Face_Samples[1], FarField_Face_Samples[2],
                FarField_Request.downSampling);
    ++failures;
  }
  for (int fi = 0; fi < FarField_Freq_Count; ++fi) {
    if (FarField_Request.downSampling == 1)
      FarField_PrepareFacesDownSampledAt(fi);
    else
      FarField_PrepareFacesAt(fi);
    const double power = std::fabs(FarField_Box_Power[fi]);
    if (!(std::fabs(summedPower[std::size_t(fi)] - power) <= 1e-6 * power) || power <= 0.0) {
      std::printf("farfield_eval_probe: box power of frequency %d: summed %.9g, one worker %.9g\n", fi,
                  summedPower[std::size_t(fi)], power);
      ++failures;
    }
  }
  FarField_ClearRowPadding();
  for (int fi = 0; fi < FarField_Freq_Count; ++fi)
    FarField_WalkDirections(FarField_Request, [&](int section, float theta, float phi, float) {
      FloatComplex et, ep;
      FarField_RadiationIntegral(theta * 0.0174532924f, phi * 0.0174532924f, fi, 0, 1, et, ep);
      const float want[4] = {et.re, et.im, ep.re, ep.im};
      std::vector<float>& got = files[section];
      if (at[section] + 4 > got.size()) {
        ++failures;
        return;
      }
      const double scale = std::sqrt(double(et.re) * et.re + double(et.im) * et.im + double(ep.re) * ep.re +
                                     double(ep.im) * ep.im);
      for (int c = 0; c < 4; ++c) {
        const double err = std::fabs(double(got[at[section] + std::size_t(c)]) - double(want[c])) / scale;
        worst = std::max(worst, err);
        if (!(err <= 1e-5)) {
          std::printf("farfield_eval_probe: section %d theta %g phi %g f %d value %d: %.9g against %.9g\n", section,
                      double(theta), double(phi), fi, c, double(got[at[section] + std::size_t(c)]),
                      double(want[c]));
          ++failures;
        }
      }
      at[section] += 4;
    });
  for (int s = 0; s < 3; ++s)
    if (at[s] != files[s].size()) {
      std::printf("farfield_eval_probe: %s holds %zu floats, %zu expected\n", kRawFiles[s], files[s].size(), at[s]);
      ++failures;
    }
  std::printf("farfield_eval_probe: largest relative difference to one worker %.3g\n", worst);
  FarField_ScratchRelease();
  FarField_Free();
  Mpi_WorkerCount = keepCount;
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  Parallel_CreateWorkerComm();
  std::string mode = argc > 1 ? argv[1] : "full";
  const std::string name = mode;
  if (mode == "coarsefull" || mode == "coarse") {
    g_coarse = true;
    mode = mode == "coarse" ? "intermediate" : "full";
  }
  probe::GridSpec spec;
  spec.cells[0] = 16;
  spec.cells[1] = 6;
  spec.cells[2] = 6;
  std::vector<int> cuts;
  for (int w = 1; w < Mpi_WorkerCount; ++w) cuts.push_back(w * 16 / Mpi_WorkerCount);
  const std::vector<SubdomainRow> boxes = probe::Division(spec.cells, cuts, {}, {});
  int failures = 0;
  setTiming();
  setRequest();
  const int passes = mode == "intermediate" ? 2 : 1;
  if (Mpi_Rank != 0) {
    probe::SetUpGrid(spec, boxes);
    Case_Is2D = 0;
    probe::BuildGridAxes();
    Grid_BuildLocalToGlobalTables();
    FarField_Init(0);
    Fields fields;
    for (int pass = 0; pass < passes; ++pass) {
      FarField_Reset();
      if (pass == 1) {
        accumulate(fields, 0, kSteps / 2);
        if (FarField_WriteIntermediate(0, kSteps / 2) != 0) ++failures;
        accumulate(fields, kSteps / 2, kSteps);
      } else {
        accumulate(fields, 0, kSteps);
      }
      const int code = FarField_WriteEnd(0, kSteps);
      if (code != (mode == "stop" ? 2 : 0)) {
        std::printf("farfield_eval_probe: worker %d: the evaluation returned %d\n", Mpi_WorkerIndex, code);
        ++failures;
      }
    }
    FarField_Free();
  } else {
    const std::string dir = "farfield_eval_" + name + "_" + std::to_string(Mpi_WorkerCount);
    QDir().mkpath(QString::fromStdString(dir));
    FarField_Folder = dir;
    for (int g = 0; g < 2; ++g)
      for (const char* stem : kRawFiles) QFile::remove(QString::fromStdString(rawPath(stem, g)));
    g_stopAt = mode == "stop" ? 1 : -1;
    FarField_SetControlSource(controlWord);
    const int D = directionsPerFrequency();
    for (int pass = 0; pass < passes; ++pass) {
      if (pass == 1 && !masterEvaluation(1)) ++failures;  // the intermediate evaluation
      const bool done = masterEvaluation(pass);
      if (done != (mode != "stop")) {
        std::printf("farfield_eval_probe: process 0's evaluation returned %d\n", int(done));
        ++failures;
      }
    }
    if (mode == "full") failures += checkAgainstOneWorker(spec);
    if (mode == "stop") {
      // Only the first frequency's directions; the power of all three.
      const std::size_t sizes[4] = {readFloats(rawPath(kRawFiles[0], 0)).size(),
                                    readFloats(rawPath(kRawFiles[1], 0)).size(),
                                    readFloats(rawPath(kRawFiles[2], 0)).size(),
                                    readFloats(rawPath(kRawFiles[3], 0)).size()};
      const std::size_t want = std::size_t(4 * D);
      if (sizes[0] + sizes[1] + sizes[2] != want || sizes[3] != 3) {
        std::printf("farfield_eval_probe: after the stop the raw files hold %zu + %zu + %zu floats (%zu expected) "
                    "and %zu power values\n",
                    sizes[0], sizes[1], sizes[2], want, sizes[3]);
        ++failures;
      }
    }
    if (mode == "intermediate")
      for (const char* stem : kRawFiles) {
        const QByteArray a = readBytes(rawPath(stem, 0)), b = readBytes(rawPath(stem, 1));
        if (a.isEmpty() || a != b) {
          std::printf("farfield_eval_probe: %s differs after an intermediate evaluation (%lld and %lld bytes)\n",
                      stem, (long long)a.size(), (long long)b.size());
          ++failures;
        }
      }
  }
  int total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0) {
    if (total == 0)
      std::printf("farfield_eval_probe %s with %d workers: as predicted\n", name.c_str(), Mpi_WorkerCount);
    else
      std::printf("farfield_eval_probe %s: %d failures\n", name.c_str(), total);
  }
  std::fflush(stdout);
  Comm_BcastInt(&total, 1, 0, Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return total ? 1 : 0;
}
