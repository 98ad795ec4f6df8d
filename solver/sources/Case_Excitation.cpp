#include "Case_Excitation.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "base/Data_Stream.h"
#include "Excitation_Source.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "Planar_Excitation.h"
#include "base/Solver_Fatal.h"
#include "frame/Run_Values.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"

using namespace CaseRecord;

std::vector<VoltageExcitationNode> ExcitationVoltage_Connector_List;
std::vector<CurrentExcitationNode> ExcitationCurrent_Connector_List;

namespace {

using namespace CaseValue;

constexpr uint8_t kDifferentialBlock = 126;
constexpr uint8_t kGroupBlock = 127;
constexpr int kMaxLoopPoints = 65535;

// The optional blocks after the end bytes: 126 (a second value and its
// delay) and, in port-scan mode, 127 (the group).  An absent marker is put
// back for the record loop.
struct OptionalBlocks {
  int differential = 0;
  float value = 0.0f, delay = 0.0f;
  int group = 0;
};
OptionalBlocks readOptionalBlocks(Data_Stream& s) {
  OptionalBlocks b;
  if (s.probe(kDifferentialBlock)) {
    b.differential = 1;
    b.value = s.readF32();
    b.delay = s.readF32();
    s.readU8();
    s.readU8();
  }
  if (Case_PortScan && s.probe(kGroupBlock)) {
    b.group = s.readI32();
    s.readU8();
    s.readU8();
  }
  return b;
}

// The amplitude and delay of a source and of its second term must be finite.
void checkSourceValues(int code, int64_t start, const char* name, const char* quantity,
                       float value, float delay, const OptionalBlocks& opt) {
  Case_CheckAmplitude(code, start, value, "the %s of source \"%s\"", quantity, name);
  Case_CheckFinite(code, start, delay, "the delay of source \"%s\"", name);
  if (!opt.differential) return;
  Case_CheckAmplitude(code, start, opt.value, "the second %s of source \"%s\"", quantity, name);
  Case_CheckFinite(code, start, opt.delay, "the second delay of source \"%s\"", name);
}

// A source that starts after the run's end, or whose signal is over before
// it begins, drives nothing: judged once the run's length is known.  The
// second term counts when it has an amplitude of its own.
void keepSourceStart(int code, int64_t start, const char* name, float delay, const OptionalBlocks& opt) {
  Case_KeepSourceStart(code, start, name, delay, opt.differential && opt.value != 0.0f, opt.delay);
}

[[noreturn]] void stopInvalid(int code, int64_t start, const std::string& name,
                              const char* why) {
  const std::string text = "The source " + name + " is invalid, program exit: " + why;
  Case_Fail(code, start, text.c_str());
}

float* widthsOf(int axis) {
  return axis == 0 ? Grid_CellWidthX : (axis == 1 ? Grid_CellWidthY : Grid_CellWidthZ);
}

// Cell-width sum between two node indices of an axis.
float pathLength(int axis, int a, int b) {
  const float* w = widthsOf(axis);
  float sum = 0.0f;
  for (int m = std::min(a, b); m < std::max(a, b); ++m) sum += w[m];
  return sum;
}

int normalOf(int kind) { return kind <= 2 ? 0 : (kind <= 4 ? 1 : 2); }

double dualLength(int m, int n, const float* w) {
  if (m == 0) return 0.5 * double(w[0]);
  if (m == n) return 0.5 * double(w[n - 1]);
  return 0.5 * (double(w[m - 1]) + double(w[m]));
}

}  // namespace

// ---------------------------------------------------------------------------
// Record 113, voltage source

namespace {

// One record 113 as read: the nodes x0, y0, z0, x1, y1, z1.
struct VoltageRead {
  char name[kNameBytes + 1];
  int hard = 0;
  int p[6] = {0, 0, 0, 0, 0, 0};
  float voltage = 0.0f, delay = 0.0f;
  OptionalBlocks opt;
};

void readVoltage(Data_Stream& s, VoltageRead& v) {
  std::memset(v.name, 0, sizeof v.name);
  s.readName(v.name, sizeof v.name);
  v.hard = s.readI8();
  for (int& x : v.p) x = s.readI16();
  v.voltage = s.readF32();
  v.delay = s.readF32();
  s.readU8();
  s.readU8();
  v.opt = readOptionalBlocks(s);
}

// The values and nodes of a source that is going to the workers.
void checkVoltage(const VoltageRead& v, int64_t start) {
  if (!Grid_CellWidthX || !Grid_CellWidthY || !Grid_CellWidthZ)
    Case_Fail(kExcitationVoltage, start, "the source comes before the grid records (65 to 67)");
  for (int a = 0; a < 3; ++a)
    for (int e = 0; e < 2; ++e) {
      const int x = v.p[a + 3 * e];
      if (x < 0 || x > Case_CellCount[a]) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "the %s node %d along %c of source \"%s\" lies outside the grid of %d cells",
                      e ? "end" : "start", x, "xyz"[a], v.name, Case_CellCount[a]);
        Case_Fail(kExcitationVoltage, start, text);
      }
    }
}

// The broadcasts of one voltage source and the length the first worker
// measures.
void sendVoltage(const VoltageRead& v, int64_t start) {
  bcastInt(v.hard);
  for (int x : v.p) bcastInt(x);
  bcastFloat(v.voltage);
  bcastFloat(v.delay);
  bcastInt(v.opt.differential);
  bcastFloat(v.opt.value);
  bcastFloat(v.opt.delay);
  bcastInt(v.opt.group);
  bcastName(v.name);
  float length = 0.0f;
  Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
  if (double(length) < 1e-40)
    stopInvalid(kExcitationVoltage, start, v.name, "its two ends meet, the source has no length");
}

// The workers' twin of sendVoltage: r without its path; false when the
// path has no length (process 0 names the source and ends the job).
bool receiveVoltage(ExcitationVoltageRecord& r) {
  r.hardSource = recvInt();
  r.i0 = recvInt();
  r.j0 = recvInt();
  r.k0 = recvInt();
  r.i1 = recvInt();
  r.j1 = recvInt();
  r.k1 = recvInt();
  const float a = recvFloat();
  r.delayC = recvFloat();
  recvInt();  // second-term flag
  const float b = recvFloat();
  r.delayD = recvFloat();
  r.key = recvInt();
  r.name = recvName();
  float length = pathLength(0, r.i0, r.i1) + pathLength(1, r.j0, r.j1) + pathLength(2, r.k0, r.k1);
  Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
  if (double(length) < 1e-40) return false;
  r.ampA = a / length;
  r.ampB = b / length;
  return true;
}

}  // namespace

void ReadExcitationVoltage_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  VoltageRead v;
  readVoltage(s, v);
  Case_CheckRead(s, kExcitationVoltage, start);
  checkSourceValues(kExcitationVoltage, start, v.name, "voltage", v.voltage, v.delay, v.opt);
  if (Case_PlaneWave) return;
  checkVoltage(v, start);
  keepSourceStart(kExcitationVoltage, start, v.name, v.delay, v.opt);
  VoltageExcitationNode node;
  node.box[0] = v.p[0], node.box[1] = v.p[3], node.box[2] = v.p[1];
  node.box[3] = v.p[4], node.box[4] = v.p[2], node.box[5] = v.p[5];
  node.group = v.opt.group;
  node.name = v.name;
  ExcitationVoltage_Connector_List.push_back(node);
  Excitation_KeepWholePath(0, v.name, v.p, v.p + 3);
  ++ExcitationVoltage_Count;
  Group_Map.insert(v.opt.group);
  sendVoltage(v, start);
}

void ReadExcitationVoltage() {
  if (Case_PlaneWave) return;
  ExcitationVoltageRecord r;
  if (!receiveVoltage(r)) return;
  {
    const int a[3] = {r.i0, r.j0, r.k0}, b[3] = {r.i1, r.j1, r.k1};
    Excitation_KeepWholePath(0, r.name, a, b);
  }
  Group_Map.insert(r.key);
  ++ExcitationVoltage_Count;
  ExcitationVoltage_BuildPath(r);
  InertExcitationVolgate(r);
  if (Case_SubgridCount != 0) ExcitationVoltage_SubgridPaths(r);
}

// ---------------------------------------------------------------------------
// Record 114, current source

float ExcitationCurrent_LoopLength(int kind, const std::vector<int32_t>& pts) {
  if (kind < 1 || kind > 6) return 0.0f;
  const int normal = normalOf(kind);
  const int a1 = (normal + 1) % 3, a2 = (normal + 2) % 3;
  const int N1 = Case_CellCount[a1], N2 = Case_CellCount[a2];
  const float* w1 = widthsOf(a1);
  const float* w2 = widthsOf(a2);
  const std::size_t n = pts.size() / 2;
  float sum = 0.0f;
  for (std::size_t e = 0; e < n; ++e) {
    const int p = pts[2 * e], q = pts[2 * e + 1];
    const int p2 = pts[2 * ((e + 1) % n)], q2 = pts[2 * ((e + 1) % n) + 1];
    if (q == q2) {
      if (q == 0 || q == N2) continue;
      for (int m = std::min(p, p2); m < std::max(p, p2); ++m) sum += float(dualLength(m, N1, w1));
    } else {
      if (p == 0 || p == N1) continue;
      for (int m = std::min(q, q2); m < std::max(q, q2); ++m) sum += float(dualLength(m, N2, w2));
    }
  }
  return sum * Case_UnitScale;
}

std::vector<int32_t> ExcitationCurrent_UnitSteps(const std::vector<int32_t>& points) {
  std::vector<int32_t> out;
  const std::size_t m = points.size() / 2;
  for (std::size_t e = 0; e < m; ++e) {
    int32_t a = points[2 * e], b = points[2 * e + 1];
    const int32_t a2 = points[2 * ((e + 1) % m)], b2 = points[2 * ((e + 1) % m) + 1];
    out.insert(out.end(), {a, b});
    if (a != a2 && b != b2) continue;
    while (a != a2 || b != b2) {
      a += a2 > a ? 1 : (a2 < a ? -1 : 0);
      b += b2 > b ? 1 : (b2 < b ? -1 : 0);
      if (a != a2 || b != b2) out.insert(out.end(), {a, b});
    }
  }
  return out;
}

std::vector<int32_t> ExcitationCurrent_SplitForWorker(int kind, int plane,
                                                      const std::vector<int32_t>& pts,
                                                      const SubdomainRow& row) {
  std::vector<int32_t> out;
  if (kind < 1 || kind > 6) return out;
  const int normal = normalOf(kind);
  const IndexBox box = IndexBox_OfRow(row);
  const int* lo = box.lo;
  const int* hi = box.hi;
  const int a1 = (normal + 1) % 3, a2 = (normal + 2) % 3;
  if (plane < lo[normal] || plane > hi[normal]) return out;
  auto inside = [&](int p, int q) {
    return lo[a1] <= p && p <= hi[a1] + 1 && lo[a2] <= q && q <= hi[a2] + 1;
  };
  const std::size_t n = pts.size() / 2;
  for (std::size_t e = 0; e < n; ++e) {
    const int p = pts[2 * e], q = pts[2 * e + 1];
    const int p2 = pts[2 * ((e + 1) % n)], q2 = pts[2 * ((e + 1) % n) + 1];
    if (!inside(p, q) || !inside(p2, q2)) continue;
    out.insert(out.end(), {p, p2, q, q2});
  }
  return out;
}

namespace {

// The values every piece of one current loop carries to its worker.
struct CurrentPortion {
  int hard, kind, plane;
  float a, delay;
  int differential;
  float b, delay2;
};

// Every worker's pieces of the loop, point to point: the count (tag w + 1)
// and, when there are pieces, ten messages with tags w + 2 .. w + 11.
void sendPortions(const CurrentPortion& c, const std::vector<int32_t>& pts) {
  // A loop edge longer than one cell would drive only its first H cell.
  const std::vector<int32_t> unit = ExcitationCurrent_UnitSteps(pts);
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    std::vector<int32_t> seg =
        ExcitationCurrent_SplitForWorker(c.kind, c.plane, unit, Case_SubdomainTable[std::size_t(w)]);
    int n = int(seg.size() / 4);
    const int dest = w + 1;
    Comm_Send(&n, 1, MPI_INT, dest, w + 1, Mpi_ActiveComm);
    if (n == 0) continue;
    int vi[6] = {c.hard, c.kind, c.plane, n, c.differential, 0};
    float vf[5] = {c.a, c.delay, c.b, c.delay2, 0.0f};
    MPI_Request req[10];
    Comm_Isend(&vi[0], 1, MPI_INT, dest, w + 2, Mpi_ActiveComm, &req[0]);
    Comm_Isend(&vi[1], 1, MPI_INT, dest, w + 3, Mpi_ActiveComm, &req[1]);
    Comm_Isend(&vi[2], 1, MPI_INT, dest, w + 4, Mpi_ActiveComm, &req[2]);
    Comm_Isend(&vi[3], 1, MPI_INT, dest, w + 5, Mpi_ActiveComm, &req[3]);
    Comm_Isend(&vf[0], 1, MPI_FLOAT, dest, w + 6, Mpi_ActiveComm, &req[4]);
    Comm_Isend(seg.data(), 4 * n, MPI_INT, dest, w + 7, Mpi_ActiveComm, &req[5]);
    Comm_Isend(&vf[1], 1, MPI_FLOAT, dest, w + 8, Mpi_ActiveComm, &req[6]);
    Comm_Isend(&vi[4], 1, MPI_INT, dest, w + 9, Mpi_ActiveComm, &req[7]);
    Comm_Isend(&vf[2], 1, MPI_FLOAT, dest, w + 10, Mpi_ActiveComm, &req[8]);
    Comm_Isend(&vf[3], 1, MPI_FLOAT, dest, w + 11, Mpi_ActiveComm, &req[9]);
    Comm_Waitall(10, req);
  }
}


// The workers' twin of sendPortions: this worker's pieces into r (the
// count first); returns their number.
int receivePortion(ExcitationCurrentRecord& r) {
  const int w = Mpi_WorkerIndex;
  int n = 0;
  Comm_Recv(&n, 1, MPI_INT, 0, w + 1, Mpi_ActiveComm);
  if (n < 0) Solver_Fatal("Worker %d: negative loop segment count %d received.", w, n);
  if (n == 0) return 0;
  int vi[5] = {0, 0, 0, 0, 0};
  float vf[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  r.entries.assign(std::size_t(4 * n), 0);
  MPI_Request req[10];
  Comm_Irecv(&vi[0], 1, MPI_INT, 0, w + 2, Mpi_ActiveComm, &req[0]);
  Comm_Irecv(&vi[1], 1, MPI_INT, 0, w + 3, Mpi_ActiveComm, &req[1]);
  Comm_Irecv(&vi[2], 1, MPI_INT, 0, w + 4, Mpi_ActiveComm, &req[2]);
  Comm_Irecv(&vi[3], 1, MPI_INT, 0, w + 5, Mpi_ActiveComm, &req[3]);
  Comm_Irecv(&vf[0], 1, MPI_FLOAT, 0, w + 6, Mpi_ActiveComm, &req[4]);
  Comm_Irecv(r.entries.data(), 4 * n, MPI_INT, 0, w + 7, Mpi_ActiveComm, &req[5]);
  Comm_Irecv(&vf[1], 1, MPI_FLOAT, 0, w + 8, Mpi_ActiveComm, &req[6]);
  Comm_Irecv(&vi[4], 1, MPI_INT, 0, w + 9, Mpi_ActiveComm, &req[7]);
  Comm_Irecv(&vf[2], 1, MPI_FLOAT, 0, w + 10, Mpi_ActiveComm, &req[8]);
  Comm_Irecv(&vf[3], 1, MPI_FLOAT, 0, w + 11, Mpi_ActiveComm, &req[9]);
  Comm_Waitall(10, req);
  if (vi[3] != n) Solver_Fatal("Worker %d: loop segment counts %d and %d differ.", w, n, vi[3]);
  r.hardSource = vi[0];
  r.type = vi[1];
  r.plane = vi[2];
  r.ampA = vf[0];
  r.delayC = vf[1];
  r.ampB = vf[2];
  r.delayD = vf[3];
  r.onWorker = 1;
  return n;
}

}  // namespace

namespace {

// One record 114 as read: the loop points as (u, v) pairs.
struct CurrentRead {
  char name[kNameBytes + 1];
  int hard = 0, kind = 0, plane = 0, count = 0;
  std::vector<int32_t> pts;
  float current = 0.0f, delay = 0.0f;
  OptionalBlocks opt;
};

void readCurrent(Data_Stream& s, int64_t start, CurrentRead& c) {
  std::memset(c.name, 0, sizeof c.name);
  s.readName(c.name, sizeof c.name);
  c.hard = s.readI8();
  c.kind = s.readU8();
  c.plane = s.readU16();
  c.count = s.readU16();
  Case_CheckCount(s, kExcitationCurrent, start, c.count, 4, kMaxLoopPoints, "the loop point count");
  c.pts.assign(std::size_t(2 * c.count), 0);
  for (int32_t& v : c.pts) v = s.readU16();
  c.current = s.readF32();
  c.delay = s.readF32();
  s.readU8();
  s.readU8();
  c.opt = readOptionalBlocks(s);
}

// Every coordinate must be a node of the grid: the loop length and the
// workers' field indices are taken from them.
void checkCurrent(const CurrentRead& c, int64_t start) {
  if (!Grid_CellWidthX || !Grid_CellWidthY || !Grid_CellWidthZ)
    Case_Fail(kExcitationCurrent, start, "the source comes before the grid records (65 to 67)");
  if (c.kind < 1 || c.kind > 6) return;
  const int normal = normalOf(c.kind);
  const int a[2] = {(normal + 1) % 3, (normal + 2) % 3};
  char text[400];
  if (c.plane > Case_CellCount[normal]) {
    std::snprintf(text, sizeof text, "the plane %d of source \"%s\" lies outside the grid of %d cells along %c",
                  c.plane, c.name, Case_CellCount[normal], "xyz"[normal]);
    Case_Fail(kExcitationCurrent, start, text);
  }
  for (int i = 0; i < c.count; ++i)
    for (int e = 0; e < 2; ++e)
      if (c.pts[std::size_t(2 * i + e)] > Case_CellCount[a[e]]) {
        std::snprintf(text, sizeof text,
                      "loop point %d of source \"%s\" lies outside the grid (%c = %d of %d cells)", i,
                      c.name, "xyz"[a[e]], c.pts[std::size_t(2 * i + e)], Case_CellCount[a[e]]);
        Case_Fail(kExcitationCurrent, start, text);
      }
}

}  // namespace

void ReadExcitationCurrent_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  CurrentRead c;
  readCurrent(s, start, c);
  Case_CheckRead(s, kExcitationCurrent, start);
  checkSourceValues(kExcitationCurrent, start, c.name, "current", c.current, c.delay, c.opt);
  if (Case_PlaneWave) return;
  checkCurrent(c, start);
  keepSourceStart(kExcitationCurrent, start, c.name, c.delay, c.opt);
  const char* name = c.name;
  const int hard = c.hard, kind = c.kind, plane = c.plane, count = c.count;
  const std::vector<int32_t>& pts = c.pts;
  const float current = c.current, delay = c.delay;
  const OptionalBlocks& opt = c.opt;
  CurrentExcitationNode node;
  node.plane = plane;
  node.kind = kind;
  node.group = opt.group;
  node.name = name;
  ExcitationCurrent_Connector_List.push_back(node);
  Excitation_KeepWholeLoop(name, kind, plane, pts);
  ++ExcitationCurrent_Count;
  Group_Map.insert(opt.group);
  const float L = ExcitationCurrent_LoopLength(kind, pts);
  bcastFloat(L);
  bcastInt(opt.group);
  bcastName(name);
  if (double(L) < 1e-40)
    stopInvalid(kExcitationCurrent, start, name, "its current loop has no length");
  const float a = current / L, b = opt.value / L;
  if (Case_SubgridCount != 0) {
    bcastInt(hard);
    bcastInt(kind);
    bcastInt(plane);
    bcastFloat(a);
    bcastFloat(delay);
    bcastInt(opt.differential);
    bcastFloat(b);
    bcastFloat(opt.delay);
    bcastInt(count);
    bcastInts(pts.data(), 2 * count);
  }
  sendPortions(CurrentPortion{hard, kind, plane, a, delay, opt.differential, b, opt.delay}, pts);
}

void ReadExcitationCurrent() {
  if (Case_PlaneWave) return;
  const float L = recvFloat();
  ExcitationCurrentRecord r;
  r.key = recvInt();
  r.name = recvName();
  // Process 0 names the source and ends the job.
  if (double(L) < 1e-40) return;
  if (Case_SubgridCount != 0) {
    // The whole loop for the sub-grid copies.
    const int hard = recvInt();
    const int kind = recvInt();
    const int plane = recvInt();
    const float a = recvFloat();
    const float delay = recvFloat();
    recvInt();  // second-term flag
    const float b = recvFloat();
    const float delay2 = recvFloat();
    const int m = recvInt();
    std::vector<int32_t> pts(std::size_t(m > 0 ? 2 * m : 0) + 1, 0);
    if (m > 0) recvInts(pts.data(), 2 * m);
    pts.pop_back();
    ExcitationCurrent_SubgridCopies(hard, kind, plane, a, delay, b, delay2, pts);
    Excitation_KeepWholeLoop(r.name, kind, plane, pts);
  }
  const int n = receivePortion(r);
  Group_Map.insert(r.key);
  ++ExcitationCurrent_Count;
  ExcitationVoltage_SegmentCount += n;
  ExcitationCurrent_List.push_back(std::move(r));
}

// ---------------------------------------------------------------------------
// Record 117, planar sheet source

namespace {

constexpr uint8_t kShapeBlock = 126;
constexpr int kSheetDatumBytes = 16;  // hori, vert, amplitude, delay

// The checks process 0 makes before the sheet reaches the workers, so that
// every value they index grids and tables with is in range.
// minSamples: the fewest samples a table may hold.
void checkSheet(const Planar_SheetRecord& r, int64_t start, int minSamples = 1) {
  const int code = kExcitationPlanar;
  const char* name = r.name.c_str();
  char text[512];
  if (!Grid_CellWidthX || !Grid_CellWidthY || !Grid_CellWidthZ)
    Case_Fail(code, start, "the source comes before the grid records (65 to 67)");
  if (r.component < 0 || r.component > 5) {
    std::snprintf(text, sizeof text, "the field code %d of sheet \"%s\" is not a field component (0 to 5)",
                  r.component, name);
    Case_Fail(code, start, text);
  }
  if (r.direction < 0 || r.direction > 2) {
    std::snprintf(text, sizeof text, "the direction code %d of sheet \"%s\" is not 0, 1 or 2",
                  r.direction, name);
    Case_Fail(code, start, text);
  }
  for (int e = 0; e < 2; ++e)
    for (int a = 0; a < 3; ++a) {
      const int v = r.box[a + 3 * e];
      if (v > Case_CellCount[a]) {
        std::snprintf(text, sizeof text,
                      "the %s node %d along %c of sheet \"%s\" lies outside the grid of %d cells",
                      e ? "end" : "start", v, "xyz"[a], name, Case_CellCount[a]);
        Case_Fail(code, start, text);
      }
    }
  const int normal = Planar_NormalCode(r.box);
  if (normal < 0 || (Case_PBCMode && normal != 0))
    Solver_Fatal("%sCase file %s: sheet \"%s\" spans nodes %d..%d x %d..%d x %d..%d (record %d at "
                 "byte offset %" PRId64 ").\nProgram abort!",
                 normal < 0 ? "Plane excitation can be put on single layer only! Please modify the "
                              "range of excitation. \n"
                            : "Only planar source on XY plane is allowed in PBC! Please modify "
                              "the excitation orientation. \n",
                 Case_FilePath.c_str(), name, r.box[0], r.box[3], r.box[1], r.box[4], r.box[2],
                 r.box[5], code, start);
  Case_CheckAmplitude(code, start, r.amplitude, "the amplitude of sheet \"%s\"", name);
  Case_CheckFinite(code, start, r.delay, "the delay of sheet \"%s\"", name);
  if (!r.customized) return;
  for (int32_t i = 0; i < r.m; ++i) {
    const std::size_t k = std::size_t(i);
    Case_CheckFinite(code, start, r.sampleU[k], "the u position of sample %d of sheet \"%s\"", i, name);
    Case_CheckFinite(code, start, r.sampleV[k], "the v position of sample %d of sheet \"%s\"", i, name);
    Case_CheckAmplitude(code, start, r.sampleAmplitude[k], "the amplitude of sample %d of sheet \"%s\"", i, name);
    Case_CheckFinite(code, start, r.sampleDelay[k], "the delay of sample %d of sheet \"%s\"", i, name);
  }
  if (r.su < 1 || r.sv < 1 || int64_t(r.su) * r.sv != r.m) {
    std::snprintf(text, sizeof text,
                  "the sample table of sheet \"%s\" has %d x %d positions but %d samples", name,
                  r.su, r.sv, r.m);
    Case_Fail(code, start, text);
  }
  if (r.m < minSamples) {
    std::snprintf(text, sizeof text,
                  "the sample table of sheet \"%s\" has %d samples, fewer than %d", name, r.m,
                  minSamples);
    Case_Fail(code, start, text);
  }
  std::vector<float> u, v;
  Planar_SampleAxes(r.sampleU.data(), r.sampleV.data(), r.su, r.sv, r.m, 0.0f, 0.0f, u, v);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<float>& axis = pass == 0 ? u : v;
    for (std::size_t i = 1; i < axis.size(); ++i)
      if (!(axis[i] >= axis[i - 1])) {
        std::snprintf(text, sizeof text,
                      "the sample positions of sheet \"%s\" do not ascend along %s (%g after %g)",
                      name, pass == 0 ? "u" : "v", double(axis[i]), double(axis[i - 1]));
        Case_Fail(code, start, text);
      }
  }
}

// The whole record after its code byte, with its optional blocks; the name
// goes into name.
void readSheet(Data_Stream& s, int64_t start, char* name, Planar_SheetRecord& r) {
  const int code = kExcitationPlanar;
  std::memset(name, 0, kNameBytes + 1);
  s.readName(name, kNameBytes + 1);
  r.name = name;
  r.hard = s.readI8();
  r.direction = s.readU8();
  s.readU8();
  r.shape = s.readU8();
  s.readU8();
  r.customized = s.readU8();
  if (r.customized) {
    r.su = s.readI16();
    r.sv = s.readI16();
    const int32_t m = s.readI32();
    char what[kNameBytes + 64];
    std::snprintf(what, sizeof what, "the sample count of sheet \"%s\"", name);
    Case_CheckCount(s, code, start, m, kSheetDatumBytes, INT32_MAX - 1, what);
    r.m = m;
    for (std::vector<float>* t : {&r.sampleAmplitude, &r.sampleDelay, &r.sampleU, &r.sampleV})
      t->assign(std::size_t(m) + 1, 0.0f);
    for (int32_t i = 0; i < m; ++i) {
      r.sampleU[std::size_t(i)] = s.readF32();
      r.sampleV[std::size_t(i)] = s.readF32();
      r.sampleAmplitude[std::size_t(i)] = s.readF32();
      r.sampleDelay[std::size_t(i)] = s.readF32();
    }
  }
  s.readU8();
  r.component = s.readU8();
  r.amplitude = s.readF32();
  s.readU8();
  for (int& v : r.box) v = s.readU16();
  r.delay = s.readF32();
  s.readU8();
  s.readU8();
  if (s.probe(kShapeBlock)) {
    r.shapeSection = 1;
    r.bc1N = s.readU8();
    r.bc1P = s.readU8();
    r.bc2N = s.readU8();
    r.bc2P = s.readU8();
    r.cornerMask = s.readI8();
    s.readU8();
    s.readU8();
  }
  if (Case_PortScan && s.probe(kGroupBlock)) {
    r.group = s.readI32();
    s.readU8();
    s.readU8();
  }
  Case_CheckRead(s, code, start);
}

void sendSheet(const Planar_SheetRecord& r, const char* name) {
  bcastInt(r.hard);
  bcastInt(r.direction);
  bcastInt(r.shape);
  bcastInt(r.customized);
  if (r.customized) {
    bcastInt(r.su);
    bcastInt(r.sv);
    bcastInt(r.m);
    bcastFloats(r.sampleAmplitude);
    bcastFloats(r.sampleDelay);
    bcastFloats(r.sampleU);
    bcastFloats(r.sampleV);
  }
  bcastInt(r.component);
  for (int v : r.box) bcastInt(v);
  bcastFloat(r.amplitude);
  bcastFloat(r.delay);
  bcastInt(r.shapeSection);
  bcastInt(r.bc1N);
  bcastInt(r.bc1P);
  bcastInt(r.bc2N);
  bcastInt(r.bc2P);
  bcastInt(r.cornerMask);
  bcastInt(r.group);
  bcastName(name);
}

Planar_SheetRecord receiveSheet() {
  Planar_SheetRecord r;
  r.hard = recvInt();
  r.direction = recvInt();
  r.shape = recvInt();
  r.customized = recvInt();
  if (r.customized) {
    r.su = recvInt();
    r.sv = recvInt();
    r.m = recvInt();
    // Process 0 has checked the table against the file.
    if (r.m < 0 || r.su < 1 || r.sv < 1 || int64_t(r.su) * r.sv != r.m)
      Solver_Fatal("Worker %d: a planar sample table of %d x %d positions and %d samples received.",
                   Mpi_WorkerIndex, r.su, r.sv, r.m);
    for (std::vector<float>* t : {&r.sampleAmplitude, &r.sampleDelay, &r.sampleU, &r.sampleV}) {
      t->assign(std::size_t(r.m) + 1, 0.0f);
      recvFloats(t->data(), r.m + 1);
    }
  }
  r.component = recvInt();
  for (int& v : r.box) v = recvInt();
  r.amplitude = recvFloat();
  r.delay = recvFloat();
  r.shapeSection = recvInt();
  r.bc1N = recvInt();
  r.bc1P = recvInt();
  r.bc2N = recvInt();
  r.bc2P = recvInt();
  r.cornerMask = recvInt();
  r.group = recvInt();
  r.name = recvName();
  return r;
}

}  // namespace

void ReadExcitationPlanar_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  Planar_SheetRecord r;
  readSheet(s, start, name, r);
  // The workers take nothing for a sheet in a plane-wave case; its group
  // stays out of Group_Map on both sides, which loop over the groups in
  // step.
  if (Case_PlaneWave) return;
  checkSheet(r, start);

  PlanarExcitationNode* node = new PlanarExcitationNode;
  node->group = r.group;
  node->name = name;
  node->passes = r.direction == 0 ? 1 : 2;
  append(ExcitationPlanar_Connector_List, node);
  ++Planar_Excitation_Count;
  Group_Map.insert(r.group);
  sendSheet(r, name);
}

void ReadExcitationPlanar() {
  if (Case_PlaneWave) return;
  const Planar_SheetRecord r = receiveSheet();
  // Process 0 has entered the group as well.
  Group_Map.insert(r.group);
  Planar_BuildSheet(r, Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)]);
}

// ---------------------------------------------------------------------------
// Records 113, 114 and 117 in a parameter configuration's list: the
// source of the same name is renewed on every worker.  Process 0 checks the
// record against its own lists before anything is sent, so that the
// per-source reports of every process still pair: the name must be one of
// the case's sources of that kind, and the group key one of the case's
// groups (process 0's node takes the renewed key, the workers the entry's).
// Process 0's lists are otherwise left as the main case built them.

namespace {

// A node index of a configuration record is relative to the region's
// lower corner; the sum keeps 16 bits.
int signedFromCorner(int v, int axis) { return int(int16_t(v + Opt_Region[axis])); }
int unsignedFromCorner(int v, int axis) { return int(uint16_t(v + Opt_Region[axis])); }

[[noreturn]] void refuseUnknown(int code, int64_t start, const char* kind, const char* name) {
  char text[kNameBytes + 160];
  std::snprintf(text, sizeof text,
                "the configuration renews the %s \"%s\", which the case does not have", kind, name);
  Case_Fail(code, start, text);
}

void checkConfigGroup(int code, int64_t start, const char* kind, const char* name, int key) {
  if (Group_Map.count(key)) return;
  char text[kNameBytes + 200];
  std::snprintf(text, sizeof text,
                "the configuration gives the %s \"%s\" the excitation group %d, which the case does "
                "not have",
                kind, name, key);
  Case_Fail(code, start, text);
}

}  // namespace

void ReadOptExcitationVoltage_Connector(Data_Stream& s, bool skipRead) {
  const int64_t start = s.pos() - 1;
  VoltageRead v;
  readVoltage(s, v);
  for (int a = 0; a < 3; ++a) {
    v.p[a] = signedFromCorner(v.p[a], a);
    v.p[a + 3] = signedFromCorner(v.p[a + 3], a);
  }
  Case_CheckRead(s, kExcitationVoltage, start);
  checkSourceValues(kExcitationVoltage, start, v.name, "voltage", v.voltage, v.delay, v.opt);
  if (Case_PlaneWave) return;
  checkVoltage(v, start);
  VoltageExcitationNode* node = nullptr;
  for (VoltageExcitationNode& n : ExcitationVoltage_Connector_List)
    if (n.name == v.name) {
      node = &n;
      break;
    }
  if (!node) refuseUnknown(kExcitationVoltage, start, "voltage source", v.name);
  checkConfigGroup(kExcitationVoltage, start, "voltage source", v.name, v.opt.group);
  if (skipRead) return;
  node->group = v.opt.group;
  sendVoltage(v, start);
}

void ReadOptExcitationVoltage(bool skipRead) {
  if (skipRead || Case_PlaneWave) return;
  // The path length in metres, as the main case's sources have it (a list
  // without material records still holds the grid in case-file units).
  if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
  ExcitationVoltageRecord r;
  if (!receiveVoltage(r)) return;
  // Process 0 has checked the name against the case's sources.
  ExcitationVoltage_Replace(r);
}

void ReadOptExcitationCurrent_Connector(Data_Stream& s, bool skipRead) {
  const int64_t start = s.pos() - 1;
  CurrentRead c;
  readCurrent(s, start, c);
  if (c.kind >= 1 && c.kind <= 6) {
    const int normal = normalOf(c.kind), a1 = (normal + 1) % 3, a2 = (normal + 2) % 3;
    c.plane = unsignedFromCorner(c.plane, normal);
    for (std::size_t i = 0; i + 1 < c.pts.size(); i += 2) {
      c.pts[i] = unsignedFromCorner(c.pts[i], a1);
      c.pts[i + 1] = unsignedFromCorner(c.pts[i + 1], a2);
    }
  }
  Case_CheckRead(s, kExcitationCurrent, start);
  checkSourceValues(kExcitationCurrent, start, c.name, "current", c.current, c.delay, c.opt);
  if (Case_PlaneWave) return;
  checkCurrent(c, start);
  CurrentExcitationNode* node = nullptr;
  for (CurrentExcitationNode& n : ExcitationCurrent_Connector_List)
    if (n.name == c.name) {
      node = &n;
      break;
    }
  if (!node) refuseUnknown(kExcitationCurrent, start, "current source", c.name);
  checkConfigGroup(kExcitationCurrent, start, "current source", c.name, c.opt.group);
  if (skipRead) return;
  node->group = c.opt.group;
  // Process 0 holds the grid in case-file units while it reads a
  // configuration, as during the case read: the length comes out in metres.
  const float L = ExcitationCurrent_LoopLength(c.kind, c.pts);
  bcastFloat(L);
  bcastInt(c.opt.group);
  bcastName(c.name);
  if (double(L) < 1e-40)
    stopInvalid(kExcitationCurrent, start, c.name, "its current loop has no length");
  sendPortions(CurrentPortion{c.hard, c.kind, c.plane, c.current / L, c.delay, c.opt.differential,
                              c.opt.value / L, c.opt.delay},
               c.pts);
}

void ReadOptExcitationCurrent(bool skipRead) {
  if (skipRead || Case_PlaneWave) return;
  const float L = recvFloat();
  ExcitationCurrentRecord r;
  r.key = recvInt();
  r.name = recvName();
  // Process 0 names the source and ends the job.
  if (double(L) < 1e-40) return;
  const int n = receivePortion(r);
  for (ExcitationCurrentRecord& old : ExcitationCurrent_List) {
    if (old.name != r.name) continue;
    ExcitationVoltage_SegmentCount += n - old.entryCount();
    if (n == 0) {
      // The loop has left this worker: nothing to drive here, and the
      // entry reports in the renewed group as the others do.
      old.entries.clear();
      old.onWorker = 0;
      old.key = r.key;
    } else {
      old = std::move(r);
    }
    return;
  }
}

void ReadOptExcitationPlanar_Connector(Data_Stream& s, bool skipRead) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  Planar_SheetRecord r;
  readSheet(s, start, name, r);
  for (int a = 0; a < 3; ++a) {
    r.box[a] = unsignedFromCorner(r.box[a], a);
    r.box[a + 3] = unsignedFromCorner(r.box[a + 3], a);
  }
  if (Case_PlaneWave) return;
  // The table's grid is taken from its first, second and every row's
  // first sample: a table of another size, or of fewer than three
  // samples, is refused.
  checkSheet(r, start, 3);
  PlanarExcitationNode* node = ExcitationPlanar_Connector_List;
  while (node && node->name != r.name) node = node->next;
  if (!node) refuseUnknown(kExcitationPlanar, start, "planar sheet", name);
  const int passes = r.direction == 0 ? 1 : 2;
  if (passes > node->passes) {
    char text[kNameBytes + 200];
    std::snprintf(text, sizeof text,
                  "the configuration makes the plain sheet \"%s\" directional (direction %d), which "
                  "needs entries the case did not build",
                  name, r.direction);
    Case_Fail(kExcitationPlanar, start, text);
  }
  checkConfigGroup(kExcitationPlanar, start, "planar sheet", name, r.group);
  if (skipRead) return;
  node->group = r.group;
  sendSheet(r, name);
}

void ReadOptExcitationPlanar(bool skipRead) {
  if (skipRead || Case_PlaneWave) return;
  const Planar_SheetRecord r = receiveSheet();
  // The sheet's positions and cell sizes in metres, as for the main case.
  if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
  Planar_ReplaceSheet(r, Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)]);
}

// ---------------------------------------------------------------------------
// Process 0: the sources of a group

void ExcitationSource_CountActive(int groupId, int& voltages, int& currents) {
  voltages = currents = 0;
  for (const VoltageExcitationNode& v : ExcitationVoltage_Connector_List)
    if (Excitation_KeyMatches(v.group, groupId)) ++voltages;
  for (const CurrentExcitationNode& c : ExcitationCurrent_Connector_List)
    if (Excitation_KeyMatches(c.group, groupId)) ++currents;
}
