// plane_time_probe: the resume of time-domain plane monitors under MPI.
//
// Process 0 writes a case of 8 x 4 x 4 cells split along x into one slab
// per worker and reads it; the workers receive it.  Two planes: one normal
// to z over the whole grid with the E, H and M groups at every step, one
// normal to x on the face x = 4 (shared by the slabs of 2 and 4 workers)
// with the E group every second step.  The workers fill their fields with
// a known function whose extremes come in the first steps.  The planes run
// twice: once without a stop over steps 0 .. kSteps - 1, and once stopped
// after the saved step S and resumed: process 0 writes its resume record
// at S, every list is built afresh (ranges and extremes at their initial
// values), the set-up runs, process 0 reads the record back (the frame's
// restore comes after the output set-up), the files are placed by the seek
// and steps S + 1 .. kSteps - 1 follow;
// both runs end with the end-of-run reduction.  Process 0 checks that the
// resumed files equal the uninterrupted ones byte for byte and that every
// range is the same.  Prints "plane_time_probe: resume as uninterrupted"
// on process 0 when all checks pass.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "monitors/Field_on_Plane_Time.h"
#include "update/Field_Arrays.h"

namespace {

int g_failures = 0;
void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("rank %d: MISMATCH %s\n", Mpi_Rank, what.c_str());
    ++g_failures;
  }
}

constexpr int kNx = 8, kNy = 4, kNz = 4;
constexpr int kSteps = 16, kSaved = 7;

struct PlaneCase {
  const char* name;
  std::array<int, 6> bounds;
  int mask, interval;
};
const PlaneCase kPlanes[] = {
    {"floor", {0, 0, 2, 8, 4, 2}, 0xCF, 1},
    {"face", {4, 0, 0, 4, 4, 4}, 0x3, 2},
};

// Large values of both signs in the first steps, small ones later.
float fieldValue(int c, int x, int y, int z, int n) {
  const double phase = 0.7 * x + 1.3 * y + 0.9 * z + 0.5 * n + c;
  return float(double(c + 1) * std::sin(phase) * std::exp(-0.3 * n));
}

void writeCase(int W, const std::string& path) {
  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  for (int w = 0; w < W; ++w) spec.boxes.push_back({w * kNx / W, (w + 1) * kNx / W, 0, kNy, 0, kNz});
  Case_Writer extra;
  for (const PlaneCase& p : kPlanes) {
    Case_Writer::PlaneMonitor m;
    m.name = p.name;
    m.timeMask = p.mask;
    m.firstStep = -1;
    m.lastStep = -1;
    m.interval = p.interval;
    m.bounds = p.bounds;
    extra.fieldOnPlane(m);
  }
  spec.beforeEnd = extra.bytes();
  Case_WriteSpec(spec).save(path);
}

float*** g_fields[6];
void fillFields(int n) {
  const int nx = Local_Nx + 2, ny = Local_Ny + 2, nz = Local_Nz + 2;
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  for (int c = 0; c < 6; ++c) {
    if (!g_fields[c])
      g_fields[c] = reinterpret_cast<float***>(
          Array_Allocate3D(std::size_t(nx), std::size_t(ny), std::size_t(nz), Array_Float));
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k) g_fields[c][i][j][k] = fieldValue(c, i - 1 + r.x0, j - 1 + r.y0, k - 1 + r.z0, n);
  }
  Field_Ex = g_fields[0];
  Field_Ey = g_fields[1];
  Field_Ez = g_fields[2];
  Field_Hx = g_fields[3];
  Field_Hy = g_fields[4];
  Field_Hz = g_fields[5];
}

QByteArray readFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// ---- process 0 ----

// The monitors as the case reader built them, to build the list again.
struct MasterCopy {
  std::string name;
  uint32_t mask;
  PlaneTime::Schedule schedule;
  int32_t bounds[6];
  int32_t orientation;
};
std::vector<MasterCopy> g_master;

void rebuildMaster() {
  Field_on_Plane_Time_Free_Connector();
  Field_on_Plane_Time_Connector_Node** tail = &Field_on_Plane_Time_Connector_List;
  for (const MasterCopy& m : g_master) {
    auto* r = new Field_on_Plane_Time_Connector_Node;
    r->name = m.name;
    r->mask = m.mask;
    r->schedule = m.schedule;
    std::memcpy(r->bounds, m.bounds, sizeof m.bounds);
    r->orientation = m.orientation;
    *tail = r;
    tail = &r->next;
  }
}

using Ranges = std::vector<std::array<float, 32>>;
Ranges ranges() {
  Ranges out;
  for (const auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    std::array<float, 32> v;
    std::memcpy(v.data(), r->ranges, sizeof r->ranges);
    out.push_back(v);
  }
  return out;
}

void masterSteps(int from, int to) {
  for (int n = from; n < to; ++n) Field_on_Plane_Time_Record_Connector(n, 0, 0);
}

void master(const std::string& root) {
  for (const auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    MasterCopy m{r->name, r->mask, r->schedule, {}, r->orientation};
    std::memcpy(m.bounds, r->bounds, sizeof m.bounds);
    g_master.push_back(m);
  }
  expect(g_master.size() == 2, "two time-domain planes read");
  const std::string a = root + "/whole", b = root + "/resumed";
  for (const std::string& d : {a, b}) {
    QDir(QString::fromStdString(d)).removeRecursively();
    QDir().mkpath(QString::fromStdString(d));
  }
  // Without a stop.
  std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", a.c_str());
  Output_FolderPath = a;
  Run_ResumeRequested = 0;
  rebuildMaster();
  Field_on_Plane_Time_Init_Connector(0);
  masterSteps(0, kSteps);
  Field_on_Plane_Time_ReduceEnd_Connector();
  const Ranges whole = ranges();
  // Stopped after the saved step, its resume record written there.
  std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", b.c_str());
  Output_FolderPath = b;
  rebuildMaster();
  Field_on_Plane_Time_Init_Connector(0);
  masterSteps(0, kSaved + 1);
  QByteArray record;
  {
    QBuffer buffer(&record);
    buffer.open(QIODevice::WriteOnly);
    Data_Stream out(&buffer);
    Field_on_Plane_Time_WriteResume_Connector(out);
  }
  expect(record.size() == 2 * 32 * 4, "resume record of 32 floats per monitor");
  Field_on_Plane_Time_ReduceEnd_Connector();
  // Resumed in the frame's order: a new list, the output set-up (its
  // minima still those of a new list), then the group's restore: the record
  // read back and the files placed.
  rebuildMaster();
  Run_ResumeRequested = 1;
  Field_on_Plane_Time_Init_Connector(0);
  {
    QBuffer buffer(&record);
    buffer.open(QIODevice::ReadOnly);
    Data_Stream in(&buffer);
    expect(Field_on_Plane_Time_ReadResume_Connector(in), "resume record read");
  }
  int endRow[1] = {kSteps}, savedRow[1] = {kSaved};
  int* endTable[1] = {endRow};
  int* savedTable[1] = {savedRow};
  Table_EndStep = endTable;
  Output_Saved_Step = savedTable;
  Table_GroupCount = 1;
  Field_on_Plane_Time_Seek_Connector(0, 0);
  masterSteps(kSaved + 1, kSteps);
  Field_on_Plane_Time_ReduceEnd_Connector();
  Table_EndStep = nullptr;
  Output_Saved_Step = nullptr;
  Run_ResumeRequested = 0;
  const Ranges resumed = ranges();
  Field_on_Plane_Time_Free_Connector();

  for (std::size_t k = 0; k < g_master.size(); ++k) {
    const std::string file = "/Field_on_Plane_Time/Field_on_Plane_Time" + std::to_string(k) + ".dat";
    const QByteArray x = readFile(a + file), y = readFile(b + file);
    expect(!x.isEmpty() && x == y, "the resumed file " + file + " equals the uninterrupted one");
    const long bytes = long(PlaneTime::recordBytes(g_master[k].mask, g_master[k].orientation, g_master[k].bounds));
    const long records = long(PlaneTime::recordCount(g_master[k].schedule, kSteps - 1, kSteps));
    expect(long(x.size()) == bytes * records, "file " + file + " holds one record per recorded step");
  }
  expect(whole.size() == resumed.size(), "both runs list every monitor");
  int moved = 0;
  for (std::size_t k = 0; k < whole.size() && k < resumed.size(); ++k)
    for (int i = 0; i < 32; ++i) {
      if (whole[k][std::size_t(i)] != resumed[k][std::size_t(i)]) {
        std::printf("monitor %zu range value %d: %.9g uninterrupted, %.9g resumed\n", k, i,
                    double(whole[k][std::size_t(i)]), double(resumed[k][std::size_t(i)]));
        ++moved;
      }
    }
  expect(moved == 0, "the ranges after the resume equal those without a stop");
  expect(whole[0][0] < -0.5f && whole[0][1] > 0.5f, "Ex of the floor takes values of both signs");
}

// ---- workers ----

std::vector<Field_on_Plane_Time_Node> g_workerCopy;

void rebuildWorker() {
  Field_on_Plane_Time_Free();
  Field_on_Plane_Time_Node** tail = &Field_on_Plane_Time_List;
  for (const Field_on_Plane_Time_Node& n : g_workerCopy) {
    auto* node = new Field_on_Plane_Time_Node(n);
    node->next = nullptr;
    *tail = node;
    tail = &node->next;
  }
}

void workerSteps(int from, int to) {
  for (int n = from; n < to; ++n) {
    fillFields(n);
    Field_on_Plane_Time_Update(n);
  }
}

void worker() {
  for (const Field_on_Plane_Time_Node* n = Field_on_Plane_Time_List; n; n = n->next) g_workerCopy.push_back(*n);
  Run_ResumeRequested = 0;
  rebuildWorker();
  Field_on_Plane_Time_Init();
  workerSteps(0, kSteps);
  Field_on_Plane_Time_ReduceEnd();
  rebuildWorker();
  Field_on_Plane_Time_Init();
  workerSteps(0, kSaved + 1);
  Field_on_Plane_Time_ReduceEnd();
  rebuildWorker();
  Run_ResumeRequested = 1;
  Field_on_Plane_Time_Init();
  for (const Field_on_Plane_Time_Node* n = Field_on_Plane_Time_List; n; n = n->next)
    for (const auto& pair : n->extremes) expect(pair[1] == -1.0e30f, "a resumed maximum starts again from -1e30");
  workerSteps(kSaved + 1, kSteps);
  Field_on_Plane_Time_ReduceEnd();
  Run_ResumeRequested = 0;
  Field_on_Plane_Time_Free();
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
  const std::string tag = std::to_string(Mpi_WorkerCount);
  if (Mpi_Rank == 0) {
    Case_FilePath = "plane_time_probe_" + tag + ".pcf";
    writeCase(Mpi_WorkerCount, Case_FilePath);
    ReadProjectFile_Connector(Case_Stream);
  } else {
    ReadProjectFile();
  }
  Source_WindowFactor = 1.0f;
  Source_Periodic = 0;
  Run_EndStep = kSteps;
  if (Mpi_Rank == 0)
    master(QDir::currentPath().toStdString() + "/plane_time_probe_out_" + tag);
  else
    worker();
  int failures = g_failures, total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0) std::printf("plane_time_probe: resume as uninterrupted\n");
  std::fflush(stdout);
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
