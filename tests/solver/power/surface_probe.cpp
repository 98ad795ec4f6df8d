// surface_probe <scenario>: surface-current outputs under MPI.
//   records: process 0 writes a case with three surface-current records and
//            reads it, the workers receive it; every process compares its
//            list with predictions (global box on process 0, the box
//            clipped to the subdomain in local indices on the workers, an
//            empty clip beyond the box, derived frequency lists, the
//            threshold and the name as written).
//   sur:     every worker sends a mesh of its own size through the block
//            protocol (on 3 workers: 9 999, 10 000 and 10 001 patches with
//            10 001, 9 999 and 10 000 vertices), then an empty one, then
//            one that process 0 drops for the first worker (a file that
//            cannot be made) and keeps for the others; process 0 writes the
//            files, and an independent reader finds every byte predicted.
//   window:  one record of two frequencies whose workers' running maxima
//            are 2 and 3 (the last worker) at every sampled step: process 0
//            takes the MAX reduction of every step, compares at the last
//            step of each window from the second one on by the plain ratio
//            |c - p| / |c + p| (3 against a kept 1 gives 0.5, not 1) and
//            leaves a frequency whose maxima add up to 0 alone.
//   write:   the end-of-run write of one record of two frequencies: every
//            worker holds one patch in its first cell with a known
//            spectrum; process 0 forms P(f) from its source spectra (1 at
//            the first frequency, 0 at the second) and writes one file per
//            worker and frequency into the record's folder, the patch's
//            value |J| / sqrt P at the first frequency and 0 where P is 0.
// Prints "surface_probe <scenario>: as predicted" on process 0 when all
// checks pass, else exits with status 1.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "frame/Run_Values.h"
#include "power/SurfaceJ.h"
#include "update/Field_Arrays.h"
#include "support/sur_reader.h"

namespace {

int g_failures = 0;

void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("rank %d: MISMATCH %s\n", Mpi_Rank, what.c_str());
    ++g_failures;
  }
}

constexpr int kNx = 8, kNy = 4, kNz = 4;

std::vector<std::array<int, 6>> slabs(int W) {
  std::vector<std::array<int, 6>> b;
  for (int w = 0; w < W; ++w) b.push_back({w * kNx / W, (w + 1) * kNx / W, 0, kNy, 0, kNz});
  return b;
}

struct RecordCase {
  Case_Writer::SurfaceCurrent written;
  std::vector<float> freqs;  // as the reader derives them
};

std::vector<RecordCase> recordCases() {
  std::vector<RecordCase> v(3);
  v[0].written.name = "plate/a";
  v[0].written.freqs = {1e9f, 2e9f};
  v[0].written.bounds = {2, 1, 0, 6, 3, 4};
  v[0].written.threshold = 500.0f;
  v[0].freqs = {1e9f, 2e9f};
  v[1].written.name = "corner";
  v[1].written.first = v[1].written.last = 1.5e9f;
  v[1].written.step = 0.0f;
  v[1].written.count = 0;
  v[1].written.bounds = {0, 0, 0, 1, 4, 4};
  v[1].freqs = {1.5e9f};
  v[2].written.name = "derived";
  v[2].written.first = 1e9f;
  v[2].written.last = 2e9f;
  v[2].written.step = 0.5e9f;
  v[2].written.count = 0;
  v[2].written.bounds = {0, 0, 0, 8, 4, 4};
  v[2].freqs = {1e9f, 1.5e9f, 2e9f};
  return v;
}

void runRecords() {
  const int W = Mpi_WorkerCount;
  const std::vector<RecordCase> cases = recordCases();
  if (Mpi_Rank == 0) {
    Case_Spec spec;
    spec.cells = {kNx, kNy, kNz};
    spec.boxes = slabs(W);
    Case_Writer extra;
    for (const RecordCase& c : cases) extra.surfaceCurrent(c.written);
    spec.beforeEnd = extra.bytes();
    Case_FilePath = "surface_probe_records_" + std::to_string(W) + ".pcf";
    Case_WriteSpec(spec).save(Case_FilePath);
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
  }
  const SurfaceJRecord* r = SurfaceJ_List;
  for (const RecordCase& c : cases) {
    expect(r != nullptr, "record " + c.written.name);
    if (!r) return;
    const auto& b = c.written.bounds;  // x0, y0, z0, x1, y1, z1
    expect(r->name == c.written.name, "name of " + c.written.name + " is \"" + r->name + "\"");
    expect(r->freqCount == int(c.freqs.size()) && r->freqs == c.freqs, "frequencies of " + c.written.name);
    expect(r->sigmaThreshold == c.written.threshold, "threshold of " + c.written.name);
    if (Mpi_Rank == 0) {
      const int32_t want[6] = {b[0], b[3], b[1], b[4], b[2], b[5]};
      expect(std::equal(want, want + 6, r->box), "process-0 box of " + c.written.name);
    } else {
      const auto s = slabs(W)[std::size_t(Mpi_WorkerIndex)];
      // Local index = global - first cell + 1 (no PML layers).
      const int32_t want[6] = {std::max(s[0], b[0]) - s[0] + 1, std::min(s[1], b[3]) - s[0] + 1,
                               b[1] + 1, b[4] + 1, b[2] + 1, b[5] + 1};
      expect(std::equal(want, want + 6, r->box), "clipped box of " + c.written.name);
      const int32_t global[6] = {b[0], b[3], b[1], b[4], b[2], b[5]};
      expect(std::equal(global, global + 6, r->globalBox), "global box of " + c.written.name);
      expect(r->ownLo[0] == 1 && r->ownHi[0] == s[1] - s[0] + 1 && r->ownHi[1] == kNy + 1,
             "own cells of " + c.written.name);
    }
    r = r->next;
  }
  expect(r == nullptr, "three records");
  SurfaceJ_Free();
  expect(SurfaceJ_List == nullptr, "the list is empty after the release");
}

// ---- the block protocol ----------------------------------------------------

SurfaceJMesh meshOf(int w, int n, int m, std::vector<float>& values) {
  SurfaceJMesh mesh;
  for (int v = 0; v < n; ++v) {
    mesh.vertices.push_back(float(w));
    mesh.vertices.push_back(float(v));
    mesh.vertices.push_back(0.5f * float(v));
  }
  values.clear();
  for (int p = 0; p < m; ++p) {
    mesh.rows.push_back(4);
    for (int c = 0; c < 4; ++c) mesh.rows.push_back(n > 0 ? (p + c) % n : 0);
    values.push_back(float(w) * 1e5f + float(p));
  }
  return mesh;
}

struct Size {
  int n, m;
};
Size sizeOf(int round, int w) {
  if (round == 1) return {0, 0};
  static const Size sizes[3] = {{10001, 9999}, {9999, 10000}, {10000, 10001}};
  if (w < 3) return sizes[w];
  return {7 + w, 3 * w};
}

void checkFile(const std::string& path, int w, Size s) {
  const probe::SurFile f = probe::ReadSur(path);
  const std::string what = path + " of worker " + std::to_string(w);
  expect(f.wellFormed, what + " is well formed");
  expect(f.bytes == 8 + 12 * long(s.n) + 24 * long(s.m), what + " has 8 + 12 n + 24 m bytes");
  if (int(f.vertices.size()) != s.n || int(f.patches.size()) != s.m) {
    expect(false, what + " counts " + std::to_string(f.vertices.size()) + " " + std::to_string(f.patches.size()) + " bytes " + std::to_string(f.bytes));
    return;
  }
  bool same = true;
  for (int v = 0; v < s.n; ++v)
    same = same && f.vertices[std::size_t(v)] == std::array<float, 3>{float(w), float(v), 0.5f * float(v)};
  for (int p = 0; p < s.m; ++p) {
    const probe::SurFile::Patch& q = f.patches[std::size_t(p)];
    for (int c = 0; c < 4; ++c) same = same && q.index[std::size_t(c)] == (s.n > 0 ? (p + c) % s.n : 0);
    same = same && q.value == float(w) * 1e5f + float(p);
  }
  expect(same, what + " content");
}

void runSur() {
  for (int round = 0; round < 3; ++round) {
    if (Mpi_Rank != 0) {
      const int self = Mpi_Rank - 1;  // no case gives the worker its index here
      const Size s = sizeOf(round, self);
      std::vector<float> values;
      const SurfaceJMesh mesh = meshOf(self, s.n, s.m, values);
      SurfaceJ_SendMesh(mesh, values);
      continue;
    }
    for (int w = 1; w <= Mpi_WorkerCount; ++w) {
      const std::string path = "surface_probe_" + std::to_string(round) + "_" + std::to_string(w - 1) + ".sur";
      QFile::remove(QString::fromStdString(path));
      if (round == 2 && w == 1) {
        SurfaceJ_ReceiveFile(w, nullptr);
        continue;
      }
      {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        Data_Stream out(&file);
        SurfaceJ_ReceiveFile(w, &out);
      }
      checkFile(path, w - 1, sizeOf(round, w - 1));
      QFile::remove(QString::fromStdString(path));
    }
  }
}

void runWindow() {
  Case_TimeStep = 1e-9f;
  Source_FreqHigh = 1e9f;  // an interval of 1: every step is sampled
  Dft_Enabled = 1;
  Dft_Subsample = 1;
  Source_WindowFactor = 1.0f;
  Source_Periodic = 0;
  Conv_WindowSteps = 200;
  Conv_StartStep = 100;
  Conv_MinPeriods = 1;
  Conv_Value = 0.0f;
  auto* r = new SurfaceJRecord;
  SurfaceJRecord_Init(*r);
  r->freqCount = 2;
  r->freqs = {0.0f, 0.0f};
  r->name = "window";
  r->convCurrent.assign(2, 0.0f);
  r->convPrevious = {1.0f, 0.0f};
  SurfaceJ_List = r;
  // One H slot of zero: the samples add nothing to the preset spectra.
  static float h = 0.0f;
  static float* column = &h;
  static float** plane = &column;
  Field_Hx = Field_Hy = Field_Hz = &plane;
  if (Mpi_Rank != 0) {
    SurfaceJEdge e;
    e.kind = 0;
    e.re = {Mpi_Rank == Mpi_WorkerCount ? 3.0f : 2.0f, 0.0f};
    e.im = {0.0f, 0.0f};
    r->edgesX.push_back(e);
  }
  for (int n = 0; n < 600; ++n) {
    SurfaceJ_DFT(n);
    if (Mpi_Rank != 0) continue;
    if (n == 398) expect(Conv_Value == 0.0f, "no comparison before step 399");
    if (n == 399) {
      expect(Conv_Value == 0.5f, "the plain ratio at step 399 is " + std::to_string(Conv_Value));
      expect(r->convPrevious == std::vector<float>{3.0f, 0.0f}, "the kept maxima after step 399");
    }
  }
  if (Mpi_Rank == 0) {
    expect(r->convCurrent == std::vector<float>{3.0f, 0.0f}, "the reduced maxima");
    expect(Conv_Value == 0.5f, "equal maxima at step 599 leave the value");
    expect(Conv_WindowIndex == 2, "the window index of step 599");
  } else {
    expect(r->edgesX[0].re[0] == (Mpi_Rank == Mpi_WorkerCount ? 3.0f : 2.0f), "the worker's spectrum");
  }
  Field_Hx = Field_Hy = Field_Hz = nullptr;
  SurfaceJ_Free();
}

void runWrite() {
  const int W = Mpi_WorkerCount;
  const std::string out = "surface_probe_write_" + std::to_string(W);
  if (Mpi_Rank == 0) {
    QDir(QString::fromStdString(out)).removeRecursively();
    QDir().mkpath(QString::fromStdString(out));
    Case_Spec spec;
    spec.cells = {kNx, kNy, kNz};
    spec.boxes = slabs(W);
    Case_Writer::SurfaceCurrent c;
    c.name = "plate";
    c.freqs = {1e9f, 2e9f};
    c.bounds = {0, 0, 0, kNx, kNy, kNz};
    Case_Writer extra;
    extra.surfaceCurrent(c);
    spec.beforeEnd = extra.bytes();
    Case_FilePath = out + ".pcf";
    Case_WriteSpec(spec).save(Case_FilePath);
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
  }
  Output_FolderPath = out;
  Group_Map = {0};
  Group_AllExcitedId = 0;
  SurfaceJRecord* r = SurfaceJ_List;
  expect(r != nullptr, "the record");
  if (!r) return;
  if (Mpi_Rank == 0) {
    SurfaceJ_Init(0);
    r->spectra.allocate(2, 1, 0, 0, 0);
    r->spectra.at(0, 0, 0) = 2.0f;  // M = 2 and S = 1 at 1 GHz: P = 1; nothing at 2 GHz
    r->spectra.at(2, 0, 0) = 1.0f;
  } else {
    // The run keeps the grid in metres, as the set-up leaves it.
    Grid_MultiplyByUnitScale();
    // An edge of a kind that takes no patch test, and one patch of the
    // worker's first cell using it in one x slot: |(3 + 4i) / 2| = 2.5.
    SurfaceJEdge e;
    e.i = r->ownLo[0];
    e.j = e.k = 1;
    e.kind = 2;
    e.re = {3.0f, 3.0f};
    e.im = {4.0f, 4.0f};
    r->edgesX.push_back(e);
    SurfaceJPatch p;
    p.i = r->ownLo[0];
    p.j = p.k = 1;
    p.kind = 0;
    p.edgeX1 = 0;
    r->patches.push_back(p);
  }
  SurfaceJ_Out(0, 10);
  if (Mpi_Rank == 0)
    for (int f = 0; f < 2; ++f)
      for (int w = 0; w < W; ++w) {
        const std::string path = out + "/SurfaceCurrent/plate/Freq" + (f ? "2.000" : "1.000") + "GHz/SurfaceJ_" +
                                 std::to_string(w) + ".sur";
        const probe::SurFile file = probe::ReadSur(path);
        expect(file.wellFormed && file.vertices.size() == 4 && file.patches.size() == 1, path + " holds one patch");
        if (file.patches.size() != 1 || file.vertices.size() != 4) continue;
        const float x0 = float(slabs(W)[std::size_t(w)][0]);
        const std::array<float, 3> first{x0, 0.0f, 0.5f}, third{x0 + 1.0f, 1.0f, 0.5f};
        auto near = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
          for (int c = 0; c < 3; ++c)
            if (std::fabs(a[std::size_t(c)] - b[std::size_t(c)]) > 1e-5f) return false;
          return true;
        };
        expect(near(file.vertices[std::size_t(file.patches[0].index[0])], first) &&
                   near(file.vertices[std::size_t(file.patches[0].index[2])], third),
               path + ": the patch's corners");
        expect(file.patches[0].value == (f == 0 ? 2.5f : 0.0f),
               path + ": the value " + std::to_string(file.patches[0].value));
      }
  SurfaceJ_Free();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const std::string scenario = argv[1];
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    return init == 2 ? 0 : 1;
  }
  if (scenario == "records") {
    runRecords();
  } else if (scenario == "sur") {
    runSur();
  } else if (scenario == "window") {
    runWindow();
  } else if (scenario == "write") {
    runWrite();
  } else {
    std::printf("surface_probe: unknown scenario %s\n", scenario.c_str());
    Parallel_Finalize();
    return 2;
  }
  int failures = g_failures, total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0) std::printf("surface_probe %s: as predicted\n", scenario.c_str());
  std::fflush(stdout);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
