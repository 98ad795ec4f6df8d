/*
 * Measures currents as loop integrals of H, shared between the workers and process 0. Process 0
 * cuts each closed outline into unit edges weighted for every worker's box and sends them out. At
 * each step a worker sums its share, and both sides meet in one reduction and one barrier per
 * probe, taken in list order, so the two lists must match in length and order even where a worker
 * holds no segments. Process 0 scales the result and keeps it as a sample; probes not owned by a
 * port also go to a file per configuration and group. Resume and the output index depend on that
 * file's order: steps outermost, probes within a step.
 */
#include "Output_Current.h"

#include <array>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "case/Case_Division.h"
#include "base/Data_Stream.h"
#include "update/Field_Arrays.h"
#include "format/Case_Records.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Fatal.h"
#include "case/Opt_Parameters.h"
#include "index/OutputIndex.h"
#include "frame/Run_Values.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Solver_Options.h"
#include "frame/Time_Signal.h"
#include "index/XmlWriter.h"
#include "boundaries/Boundary_Dispatch.h"
#include "sources/PlaneWave_Incident.h"

// ---- workers ------------------------------------------------------------------

OutputCurrent_Node* OutputCurrent_List = nullptr;

namespace {

// Global point of a segment end: the normal axis takes p, the two
// tangential axes (u, v) follow it cyclically.
void globalPoint(int normal, int p, int u, int v, int& i, int& j, int& k) {
  // With normal = 1, p = 5, u = 2 and v = 7 this gives g[1] = 5, g[2] = 2 and g[0] = 7, so the
  // point is (7, 5, 2). SplitLoop pairs its axes by the same rule.
  int g[3];
  g[normal] = p;
  g[(normal + 1) % 3] = u;
  g[(normal + 2) % 3] = v;
  i = g[0], j = g[1], k = g[2];
}

}  // namespace

// Walks this worker's segments and adds H times dual width times weight for each, interpolated
// from the two H layers on either side of the plane. The result is only this worker's share; the
// weights from SplitLoop make the shares add up to the whole loop.
float OutputCurrent_LoopSum(const OutputCurrent_Node& node, int step) {
  // A worker the loop does not cross returns zero here, so its caller can still join the
  // reduction.
  if (node.count <= 0 || node.segments.empty() || node.type < 1 || node.type > 6) return 0.0f;
  // Types 1 and 2 give normal 0, 3 and 4 give 1, 5 and 6 give 2; the odd type of each pair counts
  // positive.
  const int normal = int(node.type - 1) / 2;
  const float sign = (node.type % 2 == 1) ? 1.0f : -1.0f;
  const bool single = node.interpolate == 0 && node.portKind == 1;
  // The start point of a segment is placed in layer P0 and its end point in layer P, so one pair
  // of points carries both the edge and the two layers to interpolate between.
  const int P = node.plane, P0 = single ? P : P - 1;
  const Grid_AxisArrays ax = Grid_LocalAxis(normal);
  // A scattered-field run integrates the total field: the incident H at
  // each sampled position joins the scattered one.
  const bool incident = PlaneWave_IncidentOutputs();
  // The component index c must match the array passed as H, because the incident part is looked up
  // by c and the scattered part is read from the array.
  auto field = [incident, step](float*** H, int c, int i, int j, int k) {
    return incident ? H[i][j][k] + PlaneWave_IncField_H(c, i, j, k, step) : H[i][j][k];
  };
  auto hx = [&](int i, int j, int k) { return field(Field_Hx, 0, i, j, k); };
  auto hy = [&](int i, int j, int k) { return field(Field_Hy, 1, i, j, k); };
  auto hz = [&](int i, int j, int k) { return field(Field_Hz, 2, i, j, k); };
  float s = 0.0f;
  for (int n = 0; n < node.count && n < int(node.segments.size()); ++n) {
    const LoopSegment& seg = node.segments[std::size_t(n)];
    int gi, gj, gk;
    int iS, jS, kS, iE, jE, kE;
    globalPoint(normal, P0, seg.u0, seg.v0, gi, gj, gk);
    Grid_GlobalToLocal(gi, gj, gk, iS, jS, kS);
    globalPoint(normal, P, seg.u1, seg.v1, gi, gj, gk);
    Grid_GlobalToLocal(gi, gj, gk, iE, jE, kE);
    const int loc[2][3] = {{iS, jS, kS}, {iE, jE, kE}};
    const int pS = loc[0][normal], pE = loc[1][normal];
    const float* node_ = *ax.node;
    const float* centre = *ax.centre;
    // One layer is the H of the loop around the port's own edge: taken as
    // it is, whatever the widths of the cells on either side of the plane.
    const float L = single ? 0.5f : centre[pE] - node_[pE];
    // Each layer is weighted by the distance from the plane to the other layer's centre. With
    // centres at 0.5 and 2.0 around a node at 1.0, L is 1.0 and U is 0.5, so the nearer lower
    // layer counts twice as much.
    const float U = single ? L : node_[pE] - centre[pS];
    const float scale = single ? 1.0f : (*ax.invDual)[pE];
    const float w = seg.weight;
    // a is the sample in the start layer and b the one in the end layer. A segment walked towards
    // falling indices enters with the opposite sign, which makes the direction of the outline
    // matter.
    auto part = [&](float a, float b, float length, bool grows) {
      const float value = (a * L + b * U) * scale * length * w;
      s += grows ? sign * value : -sign * value;
    };
    // In every case the H component along the edge is read at the lower of its two end indices,
    // whichever way the edge is walked, and one index down on the other tangential axis. An edge
    // along y from j = 4 to 5 and one from 5 to 4 both use sample 4 and its dual width, with
    // opposite signs. A segment of no length adds nothing.
    switch (normal) {
      case 0:  // (y, z)
        if (jS < jE)
          part(hy(iS, jS, kS - 1), hy(iE, jS, kE - 1), Local_DualWidthY[jS], true);
        else if (jE < jS)
          part(hy(iS, jE, kS - 1), hy(iE, jE, kE - 1), Local_DualWidthY[jE], false);
        if (kS < kE)
          part(hz(iS, jS - 1, kS), hz(iE, jE - 1, kS), Local_DualWidthZ[kS], true);
        else if (kE < kS)
          part(hz(iS, jS - 1, kE), hz(iE, jE - 1, kE), Local_DualWidthZ[kE], false);
        break;
      case 1:  // (z, x)
        if (kS < kE)
          part(hz(iS - 1, jS, kS), hz(iE - 1, jE, kS), Local_DualWidthZ[kS], true);
        else if (kE < kS)
          part(hz(iS - 1, jS, kE), hz(iE - 1, jE, kE), Local_DualWidthZ[kE], false);
        if (iS < iE)
          part(hx(iS, jS, kS - 1), hx(iS, jE, kS - 1), Local_DualWidthX[iS], true);
        else if (iE < iS)
          part(hx(iE, jS, kS - 1), hx(iE, jE, kE - 1), Local_DualWidthX[iE], false);
        break;
      default:  // (x, y)
        if (iS < iE)
          part(hx(iS, jS - 1, kS), hx(iS, jE - 1, kE), Local_DualWidthX[iS], true);
        else if (iE < iS)
          part(hx(iE, jS - 1, kS), hx(iE, jE - 1, kE), Local_DualWidthX[iE], false);
        if (jS < jE)
          part(hy(iS - 1, jS, kS), hy(iE - 1, jS, kE), Local_DualWidthY[jS], true);
        else if (jE < jS)
          part(hy(iS - 1, jE, kS), hy(iE - 1, jE, kE), Local_DualWidthY[jE], false);
        break;
    }
  }
  return s;
}

// Process 0 answers each pass of this loop with one pass in OutputCurrent_Update_Connector.
// Skipping a node, even one without segments, would pair the later reductions with the wrong
// probes.
void OutputCurrent_Update(int n, int g) {
  for (OutputCurrent_Node* node = OutputCurrent_List; node; node = node->next) {
    float s = OutputCurrent_LoopSum(*node, n);
    // Only port probes are ever reversed, and only while a group other than their own is running;
    // the all-excited group keeps the sign.
    if (g != node->groupId && node->portKind != 0 && node->reverseInOtherGroups != 0 &&
        g != Group_AllExcitedId)
      s = -s;
    const float current = -s * Source_WindowFactor;
    float unused = 0.0f;
    // Rank 0 is the root, so the sum arrives there and the receiving variable on a worker is never
    // read.
    Comm_Reduce(&current, &unused, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// Bit 0 of flag decides whether the node itself is deleted. Without it only the segments and the
// name are emptied, for a node whose storage belongs to someone else; next is left as it was.
void OutputCurrent_Node_Free(OutputCurrent_Node* node, int flag) {
  if (!node) return;
  node->segments.clear();
  node->segments.shrink_to_fit();
  node->name.clear();
  if (flag & 1) delete node;
}

void OutputCurrent_Free() {
  while (OutputCurrent_List) {
    // The successor must be read before the node is deleted.
    OutputCurrent_Node* next = OutputCurrent_List->next;
    OutputCurrent_Node_Free(OutputCurrent_List, 1);
    OutputCurrent_List = next;
  }
}

// ---- the split of a loop among the workers --------------------------------------

std::vector<std::array<int32_t, 6>> OutputCurrent_SubdomainRows() {
  std::vector<std::array<int32_t, 6>> rows;
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    const SubdomainRow& b = Case_SubdomainTable[std::size_t(w)];
    rows.push_back({b.x0, b.x1, b.y0, b.y1, b.z0, b.z1});
  }
  return rows;
}

namespace {

// Worker w's pieces of a loop: the count, then (when there are pieces)
// kind, plane, the count again and the pieces.
void sendSegments(int w, int kind, int plane, std::vector<LoopSegment> segs) {
  // The count goes first and alone because the receiver must know whether four more messages
  // follow. Worker w is rank w + 1, and the tags w + 1 to w + 5 have to stay in step with
  // OutputCurrent_ReceiveLoop.
  int count = int(segs.size());
  Comm_Send(&count, 1, MPI_INT, w + 1, w + 1, Mpi_ActiveComm);
  if (count == 0) return;
  int k = kind, pl = plane;
  Comm_Send(&k, 1, MPI_INT, w + 1, w + 2, Mpi_ActiveComm);
  Comm_Send(&pl, 1, MPI_INT, w + 1, w + 3, Mpi_ActiveComm);
  Comm_Send(&count, 1, MPI_INT, w + 1, w + 4, Mpi_ActiveComm);
  // Each segment travels as five words, so three segments make 15. The float weight is carried as
  // its raw bits, which needs the same number format on both ends.
  Comm_Send(segs.data(), 5 * count, MPI_INT, w + 1, w + 5, Mpi_ActiveComm);
}

}  // namespace

// Both paths send to every worker, including those whose share is empty, since each one waits for
// a count.
void OutputCurrent_SendLoop(int kind, int plane, const std::vector<int32_t>& points, bool wallHalves) {
  const std::vector<std::array<int32_t, 6>> rows = OutputCurrent_SubdomainRows();
  if (!wallHalves) {
    OutputCurrent_SendLoopRows(kind, plane, points, rows);
    return;
  }
  for (int w = 0; w < Mpi_WorkerCount; ++w)
    sendSegments(w, kind, plane, OutputCurrent_SplitLoop(kind, plane, points, rows[std::size_t(w)].data(),
                                                         Case_CellCount, true));
}

void OutputCurrent_SendLoopRows(int kind, int plane, const std::vector<int32_t>& points,
                                const std::vector<std::array<int32_t, 6>>& rows) {
  for (int w = 0; w < Mpi_WorkerCount; ++w)
    sendSegments(w, kind, plane,
                 OutputCurrent_SplitLoop(kind, plane, points, rows[std::size_t(w)].data(), Case_CellCount));
}

// Mirrors sendSegments message by message. The received kind and plane are handed back to the
// caller and not stored in node.type and node.plane, which OutputCurrent_LoopSum reads.
int OutputCurrent_ReceiveLoop(OutputCurrent_Node& node, int& kind, int& plane) {
  const int w = Mpi_WorkerIndex;
  int count = 0;
  Comm_Recv(&count, 1, MPI_INT, 0, w + 1, Mpi_ActiveComm);
  if (count < 0) Solver_Fatal("Worker %d: negative loop segment count %d received.", w, count);
  // Cleared before the early return, so a node used again with an empty share contributes nothing
  // even if old segments remain in it.
  node.count = 0;
  if (count == 0) return 0;
  int again = 0;
  Comm_Recv(&kind, 1, MPI_INT, 0, w + 2, Mpi_ActiveComm);
  Comm_Recv(&plane, 1, MPI_INT, 0, w + 3, Mpi_ActiveComm);
  Comm_Recv(&again, 1, MPI_INT, 0, w + 4, Mpi_ActiveComm);
  if (again != count) Solver_Fatal("Worker %d: loop segment counts %d and %d differ.", w, count, again);
  node.segments.resize(std::size_t(count));
  Comm_Recv(node.segments.data(), 5 * count, MPI_INT, 0, w + 5, Mpi_ActiveComm);
  node.count = count;
  return count;
}

// Keeps the edges that touch this worker's box and gives each a weight such that the weights of
// all boxes holding the same edge add up to one inside the domain. Pieces of zero weight stay in
// the list and count as segments.
std::vector<LoopSegment> OutputCurrent_SplitLoop(int kind, int plane,
                                                 const std::vector<int32_t>& points,
                                                 const int32_t row[6], const int cells[3],
                                                 bool wallHalves) {
  std::vector<LoopSegment> out;
  if (kind < 1 || kind > 6) return out;
  const int normal = (kind - 1) / 2, first = (normal + 1) % 3, second = (normal + 2) % 3;
  const int32_t a0 = row[2 * first], a1 = row[2 * first + 1];
  const int32_t b0 = row[2 * second], b1 = row[2 * second + 1];
  const int32_t c0 = row[2 * normal], c1 = row[2 * normal + 1];
  // Both bounds are included because neighbouring boxes share the bounding node: a plane at 10
  // belongs to the boxes 0..10 and 10..20 alike, and each then takes half.
  if (plane < c0 || plane > c1) return out;
  // A half share needs a partner box on the other side of the bound: at a
  // bound of the whole domain the edge keeps its full weight, but for a
  // magnetic wall or mirror.  There the tangential H vanishes and only the
  // half of the cell around the wall node that lies inside carries current
  // (the dual width of the wall node counts the ghost cell beyond it).  A
  // mirror then doubles the whole loop (OutputCurrent_MirrorScale): the
  // half inside and its image make the loop of the unfolded structure.
  auto wall = [wallHalves](int face) {
    return wallHalves &&
           (Face_KindGlobal[face] == CaseRecord::kFacePmc || Face_KindGlobal[face] == CaseRecord::kFacePmcMirror);
  };
  const bool lowA = a0 > 0 || wall(2 * first), highA = a1 < cells[first] || wall(2 * first + 1);
  const bool lowB = b0 > 0 || wall(2 * second), highB = b1 < cells[second] || wall(2 * second + 1);
  // The normal axis takes no wall term, so a plane lying on a bound of the whole domain is never
  // halved for it.
  const bool lowC = c0 > 0, highC = c1 < cells[normal];
  // The workers integrate every segment as one cell of the H grid, so a
  // straight edge longer than one cell is walked as its unit edges.
  std::vector<int32_t> unit;
  const std::size_t m = points.size() / 2;
  for (std::size_t e = 0; e < m; ++e) {
    // The point list is closed by the modulo: the last point joins the first, which must not be
    // repeated at the end. An empty list skips both loops, so the modulo is never taken by zero.
    const int32_t p = points[2 * e], q = points[2 * e + 1];
    const int32_t p2 = points[2 * ((e + 1) % m)], q2 = points[2 * ((e + 1) % m) + 1];
    // The corner goes in first, then the nodes strictly between it and the next corner. The edge
    // (2, 3) to (5, 3) gives (2, 3), (3, 3) and (4, 3); the following pass adds (5, 3).
    unit.insert(unit.end(), {p, q});
    if (p == p2 && std::abs(q2 - q) > 1) {
      const int32_t d = q2 > q ? 1 : -1;
      for (int32_t v = q + d; v != q2; v += d) unit.insert(unit.end(), {p, v});
    } else if (q == q2 && std::abs(p2 - p) > 1) {
      const int32_t d = p2 > p ? 1 : -1;
      for (int32_t u = p + d; u != p2; u += d) unit.insert(unit.end(), {u, q});
    }
  }
  const std::size_t n = unit.size() / 2;
  for (std::size_t e = 0; e < n; ++e) {
    const int32_t p = unit[2 * e], q = unit[2 * e + 1];
    const int32_t p2 = unit[2 * ((e + 1) % n)], q2 = unit[2 * ((e + 1) % n) + 1];
    // One node past the upper bound is still accepted, because the edge from node a1 to a1 + 1
    // belongs half to this box.
    if (p < a0 || p2 < a0 || p > a1 + 1 || p2 > a1 + 1) continue;
    if (q < b0 || q2 < b0 || q > b1 + 1 || q2 > b1 + 1) continue;
    const int32_t qlo = std::min(q, q2), qhi = std::max(q, q2);
    const int32_t plo = std::min(p, p2), phi = std::max(p, p2);
    float w = 1.0f;
    // An edge stands for the dual cell around its lower node, which two boxes share when that node
    // is on their common bound. With boxes 0..10 and 10..20, the edge 10 to 11 counts half in
    // each, while 9 to 10 counts fully in the first and is dropped by the second.
    if (p == p2 && qhi - qlo == 1 && ((qlo == b0 && lowB) || (qlo == b1 && highB))) w = 0.5f;
    if (q == q2 && phi - plo == 1 && ((plo == a0 && lowA) || (plo == a1 && highA))) w *= 0.5f;
    if ((plane == c0 && lowC) || (plane == c1 && highC)) w *= 0.5f;
    // H for such an edge is read at p - 1. At p = a0 that sample lies in the box below, and at p =
    // a1 + 1 it lies in the box above, so the neighbour counts it. For boxes 0..10 and 10..20, p =
    // 10 reads index 9 and belongs to the first, p = 11 reads index 10 and belongs to the second.
    if (p == p2 && (p == a0 || p == a1 + 1)) w = 0.0f;
    if (q == q2 && (q == b0 || q == b1 + 1)) w = 0.0f;
    out.push_back(LoopSegment{p, p2, q, q2, w});
  }
  return out;
}

// ---- process 0 ----------------------------------------------------------------

OutputCurrentRecord* OutputCurrent_Connector_List = nullptr;
// Largest absolute value over the probes not owned by a port since the last reset; the decay test
// measures each probe against it.
float OutputCurrent_GlobalPeak = 0.0f;

namespace {

// The stream points into file, so file is declared first and destroyed last. The objects are held
// by pointer to keep that address fixed while the table is built.
struct CurrentFile {
  QFile file;
  std::unique_ptr<Data_Stream> stream;
};
// Indexed by configuration, then group.
std::vector<std::vector<std::unique_ptr<CurrentFile>>> g_currentFiles;
bool g_currentInitialised = false;

// Null stands for out of range, never created or not open. Callers then skip the file work but
// still do everything the workers wait for.
CurrentFile* currentFile(int c, int g) {
  if (c < 0 || g < 0 || std::size_t(c) >= g_currentFiles.size()) return nullptr;
  auto& row = g_currentFiles[std::size_t(c)];
  if (std::size_t(g) >= row.size() || !row[std::size_t(g)]) return nullptr;
  CurrentFile* f = row[std::size_t(g)].get();
  return f->file.isOpen() ? f : nullptr;
}


}  // namespace

// This count is also the number of floats per step in each file, used for seeking and for the
// index.
int OutputCurrent_FileRecordCount() {
  int n = 0;
  for (auto* r = OutputCurrent_Connector_List; r; r = r->next)
    if (!r->portOwned) ++n;
  return n;
}

std::string OutputCurrent_FileName(const std::string& folder, int c, int g) {
  return folder + "/Current/current_" + std::to_string(c) + "_" + std::to_string(g) + ".dat";
}

// Each mirror face that the outline touches doubles the current. A z-directed loop touching x = 0
// and y = 0 with mirrors on both faces gets 4. Mirrors across the normal axis do not count.
float OutputCurrent_MirrorScale(const OutputCurrentRecord& r, const int faceKind[6],
                                const int cells[3]) {
  if (r.direction < 1 || r.direction > 6) return 1.0f;
  const int normal = (r.direction - 1) / 2;
  const int axes[2] = {(normal + 1) % 3, (normal + 2) % 3};  // axes of u and v
  float s = 1.0f;
  for (int t = 0; t < 2; ++t) {
    const int axis = axes[t];
    bool low = false, high = false;
    for (std::size_t e = 0; 2 * e + 1 < r.points.size(); ++e) {
      const int32_t x = r.points[2 * e + std::size_t(t)];
      low = low || x == 0;
      high = high || (r.edgeLoop ? x > cells[axis] : x >= cells[axis]);
    }
    if (low && Face_IsMirror(faceKind[2 * axis])) s *= 2.0f;
    if (high && Face_IsMirror(faceKind[2 * axis + 1])) s *= 2.0f;
  }
  return s;
}

int OutputCurrent_Init_Connector(int) {
  // The flag keeps a repeated call from multiplying the mirror factor into the scales again and
  // from reopening the files.
  if (g_currentInitialised) return 1;
  g_currentInitialised = true;
  if (OutputCurrent_FileRecordCount() > 0) {
    const std::string dir = Output_FolderPath + "/Current";
    if (!Dir_EnsureExists(dir.c_str())) {
      std::printf("Cannot create the folder %s for the current probe results.\n", dir.c_str());
      std::fflush(stdout);
      return 0;
    }
    const int C = std::max(1, int(Opt_ConfigMap.size())), G = std::max(1, Group_Count);
    g_currentFiles.clear();
    g_currentFiles.resize(std::size_t(C));
    for (int ci = 0; ci < C; ++ci) {
      g_currentFiles[std::size_t(ci)].resize(std::size_t(G));
      for (int gi = 0; gi < G; ++gi) {
        auto f = std::make_unique<CurrentFile>();
        const std::string name = OutputCurrent_FileName(Output_FolderPath, ci, gi);
        f->file.setFileName(QString::fromStdString(name));
        // A resumed run must keep the earlier samples, which Restore reads back; a fresh run
        // starts from an empty file.
        const bool ok = Run_ResumeRequested
                            ? f->file.open(QIODevice::ReadWrite)
                            : f->file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!ok) {
          std::printf("Cannot open the current probe result file %s.\n", name.c_str());
          std::fflush(stdout);
          return 0;
        }
        f->stream = std::make_unique<Data_Stream>(&f->file);
        g_currentFiles[std::size_t(ci)][std::size_t(gi)] = std::move(f);
      }
    }
  }
  for (auto* r = OutputCurrent_Connector_List; r; r = r->next)
    r->scale *= OutputCurrent_MirrorScale(*r, Face_KindGlobal, Case_CellCount);
  return 1;
}

void OutputCurrent_Reset_Connector() {
  // Sample i of an output probe is step i of the current run (the
  // convergence test reads it so); a restore refills them afterwards.
  for (auto* r = OutputCurrent_Connector_List; r; r = r->next)
    if (!r->portOwned) {
      // Port-owned records are passed over here, so their samples survive this reset.
      r->peak = 0.0f;
      r->samples.clear();
    }
  OutputCurrent_GlobalPeak = 0.0f;
}

// Process 0 contributes zero and receives the sum. The reduction and barrier run for port-owned
// probes and without an open file too, because the workers take part for every node.
void OutputCurrent_Update_Connector(int, int c, int g, int) {
  CurrentFile* f = currentFile(c, g);
  for (auto* r = OutputCurrent_Connector_List; r; r = r->next) {
    const float zero = 0.0f;
    float v = 0.0f;
    Comm_Reduce(&zero, &v, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    v *= r->scale;
    if (!r->portOwned) {
      OutputCurrent_GlobalPeak = std::max(OutputCurrent_GlobalPeak, std::fabs(v));
      r->peak = std::max(r->peak, std::fabs(v));
      // Written after scaling, one float per probe in list order, which fixes the layout that
      // Restore and the index assume.
      if (f) f->stream->writeF32(v);
    }
    r->samples.push_back(v);
  }
}

int OutputCurrent_CheckDecay(int n) {
  int decayed = 1;
  // With peaks 1.0 and 0.05 only the first is tested, as 0.05 is below a tenth of the largest. If
  // every peak is zero nothing is tested and the result is 1.
  for (const OutputCurrentRecord* r = OutputCurrent_Connector_List; r; r = r->next)
    if (!r->portOwned && double(r->peak) > OutputCurrent_DecayGate * double(OutputCurrent_GlobalPeak))
      decayed = TimeSignal_CheckDecay(r->samples, n) && decayed;
  return decayed;
}

// The file stays open afterwards; OutputCurrent_Free_Connector closes it.
void OutputCurrent_Close_Connector(int c, int g) {
  if (!OutputCurrent_Connector_List) return;
  // A failed write names the file through the stream layer.
  if (CurrentFile* f = currentFile(c, g)) f->stream->checkWrites();
}

void OutputCurrent_Restore_Connector(int c, int g) {
  if (!Run_ResumeRequested || !OutputCurrent_Connector_List) return;
  for (auto* r = OutputCurrent_Connector_List; r; r = r->next) r->samples.clear();
  CurrentFile* f = currentFile(c, g);
  if (OutputCurrent_FileRecordCount() == 0 || !f) return;
  f->stream->seek(0);
  // Without a table of saved steps s is -1, and the loop below reads nothing.
  const int s = Output_Saved_Step ? Output_Saved_Step[c][g] : -1;
  for (int k = 0; k <= s; ++k)
    for (auto* r = OutputCurrent_Connector_List; r; r = r->next)
      if (!r->portOwned) r->samples.push_back(f->stream->readF32());
}

void OutputCurrent_Seek_Connector(int c, int g) {
  if (!Run_ResumeRequested) return;
  const int N = OutputCurrent_FileRecordCount();
  CurrentFile* f = currentFile(c, g);
  if (N == 0 || !f) return;
  const int s = Output_Saved_Step ? Output_Saved_Step[c][g] : -1;
  // Places the next write right after the saved step. With s = 99 and three probes that is byte
  // 1200; with s = -1 it is the start of the file. The 64-bit product keeps long runs from
  // overflowing.
  f->stream->seek((int64_t(s) + 1) * 4 * int64_t(N));
}

void OutputCurrent_Free_Connector() {
  for (auto& row : g_currentFiles)
    for (auto& f : row)
      if (f) {
        // The stream goes before its file is closed, since it still refers to it.
        f->stream.reset();
        f->file.close();
      }
  g_currentFiles.clear();
  g_currentInitialised = false;
  while (OutputCurrent_Connector_List) {
    auto* next = OutputCurrent_Connector_List->next;
    delete OutputCurrent_Connector_List;
    OutputCurrent_Connector_List = next;
  }
}

void OutputIndex_CurrentOutputs(XmlWriter& writer) {
  const int N = OutputCurrent_FileRecordCount();
  if (N == 0) return;
  // Attributes are queued in the reverse of their order in the file.
  writer.queueAttribute("fileName", "current");
  // Bytes from one step to the next, while offset below is the place within a step. Three probes
  // give distance 12 and offsets 0, 4 and 8; j advances only for probes that are written.
  writer.queueAttribute("distance", OutputIndex_Int(4LL * N));
  writer.queueAttribute("domain", "0");
  writer.queueAttribute("directory", Output_FolderName + "/" + "Current");
  writer.startElement("CurrentOutputs");
  int j = 0;
  for (auto* r = OutputCurrent_Connector_List; r; r = r->next) {
    if (r->portOwned) continue;
    writer.queueAttribute("objectname", r->name);
    writer.queueAttribute("offset", OutputIndex_Int(4LL * j++));
    writer.startElement("CurrentOutput");
    writer.startElement("Position");
    writer.queueAttribute("direction", OutputIndex_Int(r->direction));
    writer.startElement("Direction");
    writer.endEmptyElement();
    writer.queueAttribute("index", OutputIndex_Int(r->planeIndex));
    writer.startElement("PlaneIndex");
    writer.endEmptyElement();
    writer.endElement();  // Position
    writer.endElement();  // CurrentOutput
  }
  writer.endElement();  // CurrentOutputs
}
