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

void ReadExcitationVoltage_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  std::memset(name, 0, sizeof name);
  s.readName(name, sizeof name);
  const int hard = s.readI8();
  int p[6];  // x0, y0, z0, x1, y1, z1
  for (int& v : p) v = s.readI16();
  const float voltage = s.readF32();
  const float delay = s.readF32();
  s.readU8();
  s.readU8();
  const OptionalBlocks opt = readOptionalBlocks(s);
  Case_CheckRead(s, kExcitationVoltage, start);
  checkSourceValues(kExcitationVoltage, start, name, "voltage", voltage, delay, opt);
  if (Case_PlaneWave) return;
  if (!Grid_CellWidthX || !Grid_CellWidthY || !Grid_CellWidthZ)
    Case_Fail(kExcitationVoltage, start, "the source comes before the grid records (65 to 67)");
  for (int a = 0; a < 3; ++a)
    for (int e = 0; e < 2; ++e) {
      const int v = p[a + 3 * e];
      if (v < 0 || v > Case_CellCount[a]) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "the %s node %d along %c of source \"%s\" lies outside the grid of %d cells",
                      e ? "end" : "start", v, "xyz"[a], name, Case_CellCount[a]);
        Case_Fail(kExcitationVoltage, start, text);
      }
    }
  VoltageExcitationNode node;
  node.box[0] = p[0], node.box[1] = p[3], node.box[2] = p[1];
  node.box[3] = p[4], node.box[4] = p[2], node.box[5] = p[5];
  node.group = opt.group;
  node.name = name;
  ExcitationVoltage_Connector_List.push_back(node);
  ++ExcitationVoltage_Count;
  Group_Map.insert(opt.group);
  bcastInt(hard);
  for (int v : p) bcastInt(v);
  bcastFloat(voltage);
  bcastFloat(delay);
  bcastInt(opt.differential);
  bcastFloat(opt.value);
  bcastFloat(opt.delay);
  bcastInt(opt.group);
  bcastName(name);
  float length = 0.0f;
  Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
  if (double(length) < 1e-40)
    stopInvalid(kExcitationVoltage, start, name, "its two ends meet, the source has no length");
}

void ReadExcitationVoltage() {
  if (Case_PlaneWave) return;
  ExcitationVoltageRecord r;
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
  Group_Map.insert(r.key);
  r.name = recvName();
  float length = pathLength(0, r.i0, r.i1) + pathLength(1, r.j0, r.j1) + pathLength(2, r.k0, r.k1);
  Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
  // Process 0 names the source and ends the job.
  if (double(length) < 1e-40) return;
  r.ampA = a / length;
  r.ampB = b / length;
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
  const int lo[3] = {row.x0, row.y0, row.z0}, hi[3] = {row.x1, row.y1, row.z1};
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

void ReadExcitationCurrent_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  std::memset(name, 0, sizeof name);
  s.readName(name, sizeof name);
  const int hard = s.readI8();
  const int kind = s.readU8();
  const int plane = s.readU16();
  const int count = s.readU16();
  Case_CheckCount(s, kExcitationCurrent, start, count, 4, kMaxLoopPoints, "the loop point count");
  std::vector<int32_t> pts(std::size_t(2 * count), 0);
  for (int32_t& v : pts) v = s.readU16();
  const float current = s.readF32();
  const float delay = s.readF32();
  s.readU8();
  s.readU8();
  const OptionalBlocks opt = readOptionalBlocks(s);
  Case_CheckRead(s, kExcitationCurrent, start);
  checkSourceValues(kExcitationCurrent, start, name, "current", current, delay, opt);
  if (Case_PlaneWave) return;
  if (!Grid_CellWidthX || !Grid_CellWidthY || !Grid_CellWidthZ)
    Case_Fail(kExcitationCurrent, start, "the source comes before the grid records (65 to 67)");
  if (kind >= 1 && kind <= 6) {
    // Every coordinate must be a node of the grid: the loop length and the
    // workers' field indices are taken from them.
    const int normal = normalOf(kind);
    const int a[2] = {(normal + 1) % 3, (normal + 2) % 3};
    char text[400];
    if (plane > Case_CellCount[normal]) {
      std::snprintf(text, sizeof text, "the plane %d of source \"%s\" lies outside the grid of %d cells along %c",
                    plane, name, Case_CellCount[normal], "xyz"[normal]);
      Case_Fail(kExcitationCurrent, start, text);
    }
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 2; ++c)
        if (pts[std::size_t(2 * i + c)] > Case_CellCount[a[c]]) {
          std::snprintf(text, sizeof text,
                        "loop point %d of source \"%s\" lies outside the grid (%c = %d of %d cells)", i,
                        name, "xyz"[a[c]], pts[std::size_t(2 * i + c)], Case_CellCount[a[c]]);
          Case_Fail(kExcitationCurrent, start, text);
        }
  }
  CurrentExcitationNode node;
  node.plane = plane;
  node.kind = kind;
  node.group = opt.group;
  node.name = name;
  ExcitationCurrent_Connector_List.push_back(node);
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
  // A loop edge longer than one cell would drive only its first H cell.
  const std::vector<int32_t> unit = ExcitationCurrent_UnitSteps(pts);
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    std::vector<int32_t> seg =
        ExcitationCurrent_SplitForWorker(kind, plane, unit, Case_SubdomainTable[std::size_t(w)]);
    int n = int(seg.size() / 4);
    const int dest = w + 1;
    Comm_Send(&n, 1, MPI_INT, dest, w + 1, Mpi_ActiveComm);
    if (n == 0) continue;
    int vi[6] = {hard, kind, plane, n, opt.differential, 0};
    float vf[5] = {a, delay, b, opt.delay, 0.0f};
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
  }
  const int w = Mpi_WorkerIndex;
  int n = 0;
  Comm_Recv(&n, 1, MPI_INT, 0, w + 1, Mpi_ActiveComm);
  Group_Map.insert(r.key);
  ++ExcitationCurrent_Count;
  if (n > 0) {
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
    r.hardSource = vi[0];
    r.type = vi[1];
    r.plane = vi[2];
    r.ampA = vf[0];
    r.delayC = vf[1];
    r.ampB = vf[2];
    r.delayD = vf[3];
    r.onWorker = 1;
    ExcitationVoltage_SegmentCount += n;
  }
  ExcitationCurrent_List.push_back(std::move(r));
}

// ---------------------------------------------------------------------------
// Record 117, planar sheet source

namespace {

constexpr uint8_t kShapeBlock = 126;
constexpr int kSheetDatumBytes = 16;  // hori, vert, amplitude, delay

// The checks process 0 makes before the sheet reaches the workers, so that
// every value they index grids and tables with is in range.
void checkSheet(const Planar_SheetRecord& r, int64_t start) {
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

}  // namespace

void ReadExcitationPlanar_Connector(Data_Stream& s) {
  const int code = kExcitationPlanar;
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  std::memset(name, 0, sizeof name);
  s.readName(name, sizeof name);
  Planar_SheetRecord r;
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
  // The workers take nothing for a sheet in a plane-wave case; its group
  // stays out of Group_Map on both sides, which loop over the groups in
  // step.
  if (Case_PlaneWave) return;
  checkSheet(r, start);

  PlanarExcitationNode* node = new PlanarExcitationNode;
  node->group = r.group;
  node->name = name;
  append(ExcitationPlanar_Connector_List, node);
  ++Planar_Excitation_Count;
  Group_Map.insert(r.group);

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

void ReadExcitationPlanar() {
  if (Case_PlaneWave) return;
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
  // Process 0 has entered the group as well.
  Group_Map.insert(r.group);
  Planar_BuildSheet(r, Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)]);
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
