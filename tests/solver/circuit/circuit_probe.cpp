// circuit_probe: voltage and current outputs under MPI with 1, 2 and 4
// workers.  Process 0 writes a case with voltage outputs (record 129) and
// current outputs (record 130) and reads it; the workers receive it.  Every
// process checks its lists (the workers their path and loop segments and
// weights), then the workers fill their fields with a uniform E and an H
// whose loop integrals are known in closed form and run three steps of the
// circuit outputs; process 0 checks the reduced values against the closed
// forms and the bytes of the two result files.  Prints
// "circuit_probe: as predicted" on process 0 when all checks pass.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "circuit/Circuit_Output.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "power/Output_Current.h"
#include "run/Output_Dispatch.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"

namespace {

int g_failures = 0;

void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("rank %d: MISMATCH %s\n", Mpi_Rank, what.c_str());
    ++g_failures;
  }
}

constexpr int kNx = 8, kNy = 8, kNz = 4;
constexpr float kEx = 1.5f, kEy = -2.0f, kEz = 0.75f;
constexpr float kBeta = 3.0f, kGamma = -5.0f, kDelta = 7.0f;  // Hy = beta k, Hx = gamma j, Hz = delta i

// 1 worker: the grid; 2: split at x = 4; 4: split at x = 4 and y = 4.
std::vector<std::array<int, 6>> boxes(int W) {
  if (W == 1) return {{0, kNx, 0, kNy, 0, kNz}};
  if (W == 2) return {{0, 4, 0, kNy, 0, kNz}, {4, kNx, 0, kNy, 0, kNz}};
  return {{0, 4, 0, 4, 0, kNz}, {4, kNx, 0, 4, 0, kNz}, {0, 4, 4, kNy, 0, kNz},
          {4, kNx, 4, kNy, 0, kNz}};
}

struct Voltage {
  const char* name;
  int a[3], b[3];
};
// Across the cut, in the shared face x = 4, on the shared edge line
// (4, 4), oblique, reversed, a single point.
const Voltage kVoltages[] = {
    {"V_x", {0, 2, 1}, {8, 2, 1}},      {"V_face", {4, 0, 2}, {4, 8, 2}},
    {"V_edge", {4, 4, 0}, {4, 4, 4}},   {"V_oblique", {1, 1, 0}, {7, 6, 3}},
    {"V_back", {8, 2, 1}, {0, 2, 1}},   {"V_point", {3, 3, 3}, {3, 3, 3}},
};

struct Current {
  const char* name;
  int kind, plane;
  std::vector<std::array<int, 2>> points;
  float factor;  // closed-form current over the cell width
};
// Hy = beta k gives a y-plane loop of area A the current beta A d; the
// other components cancel around the loop (they do not vary along it).
const std::vector<Current> kCurrents = {
    {"I_face", 1, 4, {{2, 1}, {6, 1}, {6, 3}, {2, 3}}, 8.0f * kBeta},
    {"I_face_reversed", 2, 4, {{2, 1}, {6, 1}, {6, 3}, {2, 3}}, -8.0f * kBeta},
    {"I_cross", 5, 2, {{3, 3}, {5, 3}, {5, 5}, {3, 5}}, 4.0f * kGamma},
    {"I_corner", 3, 2, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, kDelta},
};

std::string writeCase(int W) {
  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.boxes = boxes(W);
  Case_Writer extra;
  for (const Voltage& v : kVoltages) extra.outputVoltage(v.name, v.a[0], v.a[1], v.a[2], v.b[0], v.b[1], v.b[2]);
  for (const Current& c : kCurrents) extra.outputCurrent(c.name, c.kind, c.plane, c.points);
  spec.beforeEnd = extra.bytes();
  const std::string path = "circuit_probe_" + std::to_string(W) + ".pcf";
  Case_WriteSpec(spec).save(path);
  return path;
}

void checkRecords() {
  if (Mpi_Rank == 0) {
    const VoltageOutputRecord* v = OutputVoltage_Connector_List;
    for (const Voltage& c : kVoltages) {
      expect(v != nullptr, std::string("process-0 voltage ") + c.name);
      if (!v) return;
      expect(v->name == c.name && v->x0 == c.a[0] && v->y0 == c.a[1] && v->z0 == c.a[2] &&
                 v->x1 == c.b[0] && v->y1 == c.b[1] && v->z1 == c.b[2] && v->scale == 1.0f &&
                 v->noFile == 0,
             std::string("voltage record ") + c.name);
      v = v->next;
    }
    expect(v == nullptr, "six voltage records");
    const OutputCurrentRecord* r = OutputCurrent_Connector_List;
    for (const Current& c : kCurrents) {
      expect(r != nullptr, std::string("process-0 current ") + c.name);
      if (!r) return;
      expect(r->name == c.name && r->direction == c.kind && r->planeIndex == c.plane &&
                 r->pointCount == int(c.points.size()) && r->portOwned == 0,
             std::string("current record ") + c.name);
      r = r->next;
    }
    expect(r == nullptr, "four current records");
    return;
  }
  // Every worker holds every output; the weights of a path's copies add
  // up over the workers to one per edge (checked by the sums below).
  int count = 0;
  for (const OutputVoltageRecord* v = OutputVoltage_List; v; v = v->next) ++count;
  expect(count == 6, "six voltage records on the worker");
  count = 0;
  for (const OutputCurrent_Node* n = OutputCurrent_List; n; n = n->next) {
    ++count;
    expect(n->count == int(n->segments.size()), "segment count");
    if (n->count == 0) expect(n->type == 1 && n->plane == 0, "empty node defaults");
  }
  expect(count == 4, "four current nodes on the worker");
  // The corner loop lies inside worker 0's box only.
  const OutputCurrent_Node* corner = OutputCurrent_List;
  for (int i = 0; corner && i < 3; ++i) corner = corner->next;
  if (corner) expect((corner->count > 0) == (Mpi_WorkerIndex == 0), "corner loop on worker 0 only");
}

void fillFields() {
  float*** f[6];
  const int nx = Local_Nx + 1, ny = Local_Ny + 1, nz = Local_Nz + 1;
  for (auto*& a : f)
    a = reinterpret_cast<float***>(
        Array_Allocate3D(std::size_t(nx), std::size_t(ny), std::size_t(nz), Array_Float));
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const int gi = i - 1 + r.x0, gj = j - 1 + r.y0, gk = k - 1 + r.z0;
        f[0][i][j][k] = kEx;
        f[1][i][j][k] = kEy;
        f[2][i][j][k] = kEz;
        f[3][i][j][k] = kGamma * float(gj);
        f[4][i][j][k] = kBeta * float(gk);
        f[5][i][j][k] = kDelta * float(gi);
      }
  Field_Ex = f[0];
  Field_Ey = f[1];
  Field_Ez = f[2];
  Field_Hx = f[3];
  Field_Hy = f[4];
  Field_Hz = f[5];
}

QByteArray bigEndian(const std::vector<float>& v) {
  QByteArray out;
  for (float x : v) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    for (int b = 3; b >= 0; --b) out.append(char((bits >> (8 * b)) & 0xFF));
  }
  return out;
}

bool near(float got, double want, double scale) {
  return std::fabs(double(got) - want) <= 1e-5 * scale;
}

void runSteps() {
  const int steps = 3;
  if (Mpi_Rank != 0) {
    fillFields();
    Source_WindowFactor = 1.0f;
    for (int n = 0; n < steps; ++n) {
      OutputVoltage_Update(n);
      OutputCurrent_Update(n, 0);
    }
    return;
  }
  Output_FolderPath =
      QDir::currentPath().toStdString() + "/circuit_probe_out_" + std::to_string(Mpi_WorkerCount);
  QDir().mkpath(QString::fromStdString(Output_FolderPath));
  expect(OutputVoltage_Init_Connector(0) == 1, "voltage files open");
  expect(OutputCurrent_Init_Connector(0) == 1, "current files open");
  OutputVoltage_Reset_Connector();
  OutputCurrent_Reset_Connector();
  for (int n = 0; n < steps; ++n) {
    OutputVoltage_Update_Connector(n, 0, 0, 0);
    OutputCurrent_Update_Connector(n, 0, 0, 0);
  }
  OutputVoltage_Close_Connector(0, 0);
  OutputCurrent_Close_Connector(0, 0);

  // The workers integrate on their grid in case units (uniform cells of
  // one unit) until the run set-up scales it to metres.
  const double d = 1.0;
  std::vector<float> vWant, vFile, iFile;
  for (const Voltage& c : kVoltages)
    vWant.push_back(float(d * (kEx * (c.b[0] - c.a[0]) + kEy * (c.b[1] - c.a[1]) + kEz * (c.b[2] - c.a[2]))));
  int m = 0;
  for (const VoltageOutputRecord* v = OutputVoltage_Connector_List; v; v = v->next, ++m) {
    expect(v->samples.size() == std::size_t(steps), "voltage samples per step");
    for (float s : v->samples)
      expect(near(s, vWant[std::size_t(m)], 10.0 * d),
             v->name + ": " + std::to_string(s) + " against " + std::to_string(vWant[std::size_t(m)]));
  }
  m = 0;
  for (const OutputCurrentRecord* r = OutputCurrent_Connector_List; r; r = r->next, ++m) {
    const double want = kCurrents[std::size_t(m)].factor * d;
    expect(r->samples.size() == std::size_t(steps), "current samples per step");
    for (float s : r->samples)
      expect(near(s, want, 40.0 * d), r->name + ": " + std::to_string(s) + " against " + std::to_string(want));
  }
  // The result files: one block per step, the outputs in list order, each
  // value a big-endian float.
  for (int n = 0; n < steps; ++n) {
    for (const VoltageOutputRecord* v = OutputVoltage_Connector_List; v; v = v->next)
      vFile.push_back(v->samples[std::size_t(n)]);
    for (const OutputCurrentRecord* r = OutputCurrent_Connector_List; r; r = r->next)
      iFile.push_back(r->samples[std::size_t(n)]);
  }
  QFile vf(QString::fromStdString(OutputVoltage_FileName(Output_FolderPath, 0, 0)));
  QFile cf(QString::fromStdString(OutputCurrent_FileName(Output_FolderPath, 0, 0)));
  expect(vf.open(QIODevice::ReadOnly) && cf.open(QIODevice::ReadOnly), "result files readable");
  const QByteArray vGot = vf.readAll(), cGot = cf.readAll();
  expect(vGot.size() == 4 * 6 * steps, "voltage file holds 4 F N bytes");
  expect(cGot.size() == 4 * 4 * steps, "current file holds 4 N steps bytes");
  expect(vGot == bigEndian(vFile), "voltage file bytes");
  expect(cGot == bigEndian(iFile), "current file bytes");
  // Golden leading bytes: V_x = 8 x 1.5 = 12 (0x41400000), V_face =
  // 8 x -2 = -16 (0xC1800000); I_face = 24 (0x41C00000), I_face_reversed
  // = -24 (0xC1C00000).
  expect(vGot.left(8) == QByteArray("\x41\x40\x00\x00\xC1\x80\x00\x00", 8), "golden voltage bytes");
  expect(cGot.left(8) == QByteArray("\x41\xC0\x00\x00\xC1\xC0\x00\x00", 8), "golden current bytes");
  OutputVoltage_Free_Connector();
  OutputCurrent_Free_Connector();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    return init == 2 ? 0 : 1;
  }
  if (Mpi_Rank == 0) {
    Case_FilePath = writeCase(Mpi_WorkerCount);
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
  }
  checkRecords();
  runSteps();
  int failures = g_failures, total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0) std::printf("circuit_probe: as predicted\n");
  std::fflush(stdout);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
