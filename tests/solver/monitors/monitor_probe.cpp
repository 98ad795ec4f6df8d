// monitor_probe <scenario>: point and line monitors and the slice transfer
// under MPI.
//   records: process 0 writes a case with point and line records and reads
//            it, the workers receive it; every process compares its monitor
//            lists with predictions (owners of points on shared faces and
//            on the domain's end, local indices, line clipping, frequency
//            lists).
//   points:  the same case; the workers fill their field arrays with a
//            known function of the global indices and run three steps of
//            the point monitors, process 0 records them; the result file
//            must hold exactly the predicted bytes.
//   slices:  line, plane and aperture parts from every worker; process 0
//            gathers them into a file whose bytes are predicted.
// Prints "monitor_probe <scenario>: as predicted" on process 0 when all
// checks pass, else exits with status 1.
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
#include "monitors/Case_Monitor.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "base/Data_Stream.h"
#include "update/Field_Arrays.h"
#include "monitors/Field_DFT.h"
#include "monitors/Field_at_Point.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "monitors/Monitor_Slice.h"
#include "case/Opt_Parameters.h"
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
template <class T>
void expectEq(const T& got, const T& want, const std::string& what) {
  expect(got == want, what);
}

constexpr int kNx = 8, kNy = 4, kNz = 4;

// Boxes split along x into W slabs.
std::vector<std::array<int, 6>> slabs(int W) {
  std::vector<std::array<int, 6>> b;
  for (int w = 0; w < W; ++w) b.push_back({w * kNx / W, (w + 1) * kNx / W, 0, kNy, 0, kNz});
  return b;
}

struct PointCase {
  const char* name;
  int mask, x, y, z;
  bool sar;
};
// A point inside the first slab; one on the face x = 4 that slabs share
// with 2 and 4 workers; one on the domain's upper end (no owner); one with
// the SAR sub-record and mask 0; an H-only and an E-only point.
const PointCase kPoints[] = {
    {"P_first", 3, 0, 1, 1, false}, {"P_shared", 12, 4, 2, 2, false},
    {"P_end", 15, 8, 0, 0, false},  {"P_sar", 0, 7, 3, 3, true},
    {"P_h", 4, 5, 1, 2, false},     {"P_e", 1, 2, 2, 1, false},
};

Case_Writer::LineMonitor lineReversed() {
  Case_Writer::LineMonitor l;
  l.name = "L_reversed";
  l.timeMask = 3;
  l.freqMask = 12;
  l.first = 1e9f;
  l.last = 2e9f;
  l.step = 0.5e9f;
  l.bounds = {7, 1, 1, 1, 1, 1};
  return l;
}
Case_Writer::LineMonitor lineOnFace() {
  Case_Writer::LineMonitor l;
  l.name = "L_face";
  l.timeMask = 1;
  l.steps = {5, 9};
  l.first = 3e9f;
  l.bounds = {4, 0, 2, 4, 3, 2};
  return l;
}

std::string writeCase(int W, const std::string& scenario) {
  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.boxes = slabs(W);
  Case_Writer extra;
  for (const PointCase& p : kPoints) {
    Case_Writer::PointSar sar;
    sar.first = 1e9f;
    sar.last = 2e9f;
    sar.step = 0.5e9f;
    extra.fieldAtPoint(p.name, p.mask, p.x, p.y, p.z, p.sar ? &sar : nullptr);
  }
  extra.fieldOnLine(lineReversed()).fieldOnLine(lineOnFace());
  spec.beforeEnd = extra.bytes();
  const std::string path = "monitor_probe_" + scenario + "_" + std::to_string(W) + ".pcf";
  Case_WriteSpec(spec).save(path);
  return path;
}

int ownerOf(const PointCase& p, int W) {
  for (int w = 0; w < W; ++w) {
    const auto b = slabs(W)[std::size_t(w)];
    if (p.x >= b[0] && p.x < b[1] && p.y >= b[2] && p.y < b[3] && p.z >= b[4] && p.z < b[5]) return w;
  }
  return -1;
}

void checkRecords() {
  const int W = Mpi_WorkerCount;
  if (Mpi_Rank == 0) {
    const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List;
    for (const PointCase& c : kPoints) {
      expect(p != nullptr, std::string("process-0 node ") + c.name);
      if (!p) return;
      expectEq(p->name, std::string(c.name), "point name");
      expectEq(p->components, int32_t(c.mask), std::string("mask of ") + c.name);
      expect(p->x == c.x && p->y == c.y && p->z == c.z, std::string("cell of ") + c.name);
      expectEq(int(p->sarRequest), 0, "SAR flag");
      p = p->next;
    }
    expect(p == nullptr, "process 0 holds more points than records");
    const auto* t = Field_on_Line_Time_Connector_List;
    expect(t && t->name == "L_reversed" && t->axis == 0, "time line 1");
    if (t) {
      const int32_t want[6] = {1, 1, 1, 7, 1, 1};
      expect(std::equal(want, want + 6, t->bounds), "time line 1 bounds sorted on its axis");
      t = t->next;
    }
    expect(t && t->name == "L_face" && t->axis == 1 && t->steps == std::vector<int32_t>{5, 9},
           "time line 2");
    if (t) expect(t->next == nullptr, "two time lines");
    const auto* f = Field_on_Line_Freq_Connector_List;
    expect(f && f->name == "L_reversed" && f->freqCount == 3 && f->next == nullptr,
           "one frequency line of three frequencies");
    if (f) expect(f->freqs == std::vector<float>{1e9f, 1.5e9f, 2e9f}, "line frequencies");
    return;
  }
  const int w = Mpi_WorkerIndex;
  const auto box = slabs(W)[std::size_t(w)];
  const Field_at_Point_Node* p = Field_at_Point_List;
  for (const PointCase& c : kPoints) {
    expect(p != nullptr, std::string("worker node ") + c.name);
    if (!p) return;
    expectEq(p->name, std::string(c.name), "worker point name");
    expectEq(p->components, uint32_t(c.mask), "worker mask");
    expectEq(int(p->onWorker), ownerOf(c, W) == w ? 1 : 0, std::string("owner of ") + c.name);
    expect(p->i == c.x - box[0] + 1 && p->j == c.y + 1 && p->k == c.z + 1,
           std::string("local cell of ") + c.name);
    p = p->next;
  }
  expect(p == nullptr, "worker holds more points than records");
  // The reversed line along x crosses every slab; the line in the plane
  // x = 4 lies on the face that the slabs on both sides share.
  const auto* t = Field_on_Line_Time_List;
  expect(t != nullptr && t->direction == 0 && t->hasData == 1, "time line 1 on every worker");
  if (!t) return;
  expectEq(t->global[0], 7, "time line 1 keeps the bounds as received");
  expect(t->localLo[0] == std::max(1, box[0]) - box[0] + 1 &&
             t->localHi[0] == std::min(7, box[1]) - box[0] + 1,
         "time line 1 clipped to the slab");
  t = t->next;
  expect(t != nullptr, "time line 2");
  if (!t) return;
  const bool touches = box[0] <= 4 && 4 <= box[1];
  expect(t->direction == 1 && t->hasData == (touches ? 1 : 0), "time line 2 on the slabs at x = 4");
  const auto* f = Field_on_Line_Freq_List;
  expect(f && f->holdsPoints == 1 && f->freqs.size() == 3 && f->next == nullptr,
         "frequency line on every worker");
}

// The field value the probe stores at global index (x, y, z) of component c.
float fieldValue(int c, int x, int y, int z) { return float(c + 1) * 1000.0f + x * 100.0f + y * 10.0f + z; }

void fillFields() {
  float*** f[6];
  const int nx = Local_Nx + 1, ny = Local_Ny + 1, nz = Local_Nz + 1;
  for (auto*& a : f) a = reinterpret_cast<float***>(Array_Allocate3D(std::size_t(nx), std::size_t(ny), std::size_t(nz), Array_Float));
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k) f[c][i][j][k] = fieldValue(c, i - 1 + r.x0, j - 1 + r.y0, k - 1 + r.z0);
  Field_Ex = f[0];
  Field_Ey = f[1];
  Field_Ez = f[2];
  Field_Hx = f[3];
  Field_Hy = f[4];
  Field_Hz = f[5];
}

// The six values process 0 should receive for a point at step n.
std::array<float, 6> predicted(const PointCase& p, int W) {
  std::array<float, 6> v{0, 0, 0, 0, 0, 0};
  if (ownerOf(p, W) < 0) return v;
  if (p.mask & 3)
    for (int c = 0; c < 3; ++c) v[std::size_t(c)] = fieldValue(c, p.x, p.y, p.z);
  if (p.mask & 12) {
    const int d[3][4][3] = {{{0, -1, -1}, {0, 0, -1}, {0, 0, 0}, {0, -1, 0}},
                            {{-1, 0, -1}, {0, 0, -1}, {0, 0, 0}, {-1, 0, 0}},
                            {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}}};
    for (int c = 0; c < 3; ++c) {
      float s = 0.0f;
      for (int q = 0; q < 4; ++q) s += fieldValue(3 + c, p.x + d[c][q][0], p.y + d[c][q][1], p.z + d[c][q][2]);
      v[std::size_t(3 + c)] = s / 4.0f;
    }
  }
  return v;
}

void runPoints() {
  const int steps = 3;
  if (Mpi_Rank == 0) {
    Output_FolderPath = QDir::currentPath().toStdString() + "/monitor_probe_out_" + std::to_string(Mpi_WorkerCount);
    QDir().mkpath(QString::fromStdString(Output_FolderPath));
    expect(Field_at_Point_Init_Connector(0) == 1, "point files open");
    Field_at_Point_Reset_Connector();
    for (int n = 0; n < steps; ++n) Field_at_Point_Record_Connector(n, 0, 0);
    Field_at_Point_Close_Connector(0, 0);
    QFile file(QString::fromStdString(Field_at_Point_FileName(0, 0)));
    expect(file.open(QIODevice::ReadOnly), "point file readable");
    const QByteArray got = file.readAll();
    // Big-endian floats, each point's stored components in list order.
    QByteArray want;
    for (int n = 0; n < steps; ++n)
      for (const PointCase& p : kPoints) {
        const std::array<float, 6> v = predicted(p, Mpi_WorkerCount);
        const bool e = p.mask & 3, h = p.mask & 12;
        const int first = e == h ? 0 : (e ? 0 : 3), count = e == h ? 6 : 3;
        for (int k = first; k < first + count; ++k) {
          uint32_t bits;
          std::memcpy(&bits, &v[std::size_t(k)], 4);
          for (int b = 3; b >= 0; --b) want.append(char((bits >> (8 * b)) & 0xFF));
        }
      }
    expectEq(got.size(), want.size(), "point file length");
    expect(got == want, "point file bytes");
    int R = 0;
    for (const PointCase& p : kPoints) R += Field_at_Point_RecordBytes(p.mask);
    // E only, H only, both, neither, H only, E only.
    expectEq(R, 12 + 12 + 24 + 24 + 12 + 12, "record length");
    // Peaks: the H-only point follows its largest H component.
    const Field_at_Point_Connector_Node* node = Field_at_Point_Connector_List;
    for (int i = 0; i < 4; ++i) node = node->next;
    expectEq(node->peakHComponent, int32_t(ownerOf(kPoints[4], Mpi_WorkerCount) >= 0 ? 5 : 3), "peak H component");
    expectEq(node->history[5].size(), std::size_t(steps), "history length");
    Field_at_Point_Free_Connector();
  } else {
    fillFields();
    Field_at_Point_Init();
    for (int n = 0; n < steps; ++n) Field_at_Point_Update(n);
  }
}

void runSlices() {
  const int W = Mpi_WorkerCount;
  const std::string path = "monitor_probe_slices_" + std::to_string(W) + ".dat";
  if (Mpi_Rank == 0) {
    Data_Stream s;
    expect(s.openWrite(QString::fromStdString(path)), "slice file");
    // Line 1: [10, 20); worker w sends [10 + 3(w-1), 10 + 3(w-1) + 4) clipped,
    // so neighbours overlap by one; the last worker sends no data.
    // Line 2: an empty part with has-data 1 from every worker.
    Output_Gather_Line(10, 20, s);
    Output_Gather_Line(0, 3, s);
    // A line goes where the file stands and leaves the position after it:
    // this one (no data from any worker) puts zeros over the first two
    // values, and the plane follows it.
    s.seek(0);
    Output_Gather_Line(5, 7, s);
    expectEq(s.pos(), int64_t(8), "position after a line written over the file's start");
    // Plane [2, 4] x [10, 13]: worker w (w <= 3) sends row 1 + w, columns 11-12.
    Output_Gather_Plane(2, 4, 10, 13, s);
    // Aperture: the header and the eight blocks in their tags.
    for (int w = 1; w <= W; ++w) {
      int h[5];
      for (int t = 0; t < 5; ++t) Comm_Recv(&h[t], 1, MPI_INT, w, t, Mpi_ActiveComm);
      expect(h[0] == w && h[1] == w && h[2] == 0 && h[3] == 1 && h[4] == 1, "aperture header");
      for (int a = 0; a < 8; ++a) {
        float v[2];
        Comm_Recv(v, 2, MPI_FLOAT, w, 5 + a, Mpi_ActiveComm);
        expect(v[0] == float(10 * w + a) && v[1] == float(10 * w + a) + 0.5f, "aperture block");
      }
    }
    Comm_Barrier(Mpi_ActiveComm);
    s.close();
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    const QByteArray got = f.readAll();
    std::vector<float> want(10, 0.0f);
    for (int w = 1; w < W; ++w)
      for (int x = 10 + 3 * (w - 1); x < std::min(20, 10 + 3 * (w - 1) + 4); ++x)
        want[std::size_t(x - 10)] = float(100 * w + x);
    want.insert(want.end(), {0.0f, 0.0f, 0.0f});
    want[0] = want[1] = 0.0f;
    std::vector<float> plane(12, 0.0f);
    for (int w = 1; w <= std::min(W, 3); ++w)
      for (int c = 11; c <= 12; ++c) plane[std::size_t((w - 1) * 4 + c - 10)] = float(1000 * w + c);
    want.resize(2);
    want.insert(want.end(), plane.begin(), plane.end());
    expectEq(std::size_t(got.size()), want.size() * 4, "slice file length " + std::to_string(got.size()));
    if (std::size_t(got.size()) == want.size() * 4)
      expect(std::memcmp(got.constData(), want.data(), want.size() * 4) == 0, "slice file bytes");
    return;
  }
  const int w = Mpi_Rank;
  std::vector<float> line;
  const int s0 = 10 + 3 * (w - 1), s1 = std::min(20, s0 + 4);
  for (int x = s0; x < s1; ++x) line.push_back(float(100 * w + x));
  Output_Send_Line(line.data(), s0, s1, w < W ? 1 : 0);
  Output_Send_Line(nullptr, 2, 2, 1);
  Output_Send_Line(nullptr, 6, 5, 1);
  std::vector<float> row{float(1000 * w + 11), float(1000 * w + 12)};
  float* rows[1] = {row.data()};
  Output_Send_Plane(w <= 3 ? rows : nullptr, 1 + w, 1 + w, 11, 12, 1);
  std::vector<std::vector<float>> blocks(8);
  std::vector<float*> rowTables[8];
  float* const* tables[8];
  for (int a = 0; a < 8; ++a) {
    blocks[std::size_t(a)] = {float(10 * w + a), float(10 * w + a) + 0.5f};
    rowTables[a] = {blocks[std::size_t(a)].data()};
    tables[a] = rowTables[a].data();
  }
  Output_Send_Aperture(tables, w, w, 0, 1, 1);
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
  if (scenario == "slices") {
    runSlices();
  } else if (scenario == "records" || scenario == "points") {
    if (Mpi_Rank == 0) {
      Case_FilePath = writeCase(Mpi_WorkerCount, scenario);
      ReadProjectFile_Connector(Case_Stream);
    } else {
      ReadProjectFile();
    }
    checkRecords();
    if (scenario == "points") runPoints();
  } else {
    std::printf("monitor_probe: unknown scenario %s\n", scenario.c_str());
    Parallel_Finalize();
    return 2;
  }
  int failures = g_failures, total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0) std::printf("monitor_probe %s: as predicted\n", scenario.c_str());
  std::fflush(stdout);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
