/*
 * Turns voltage paths and current loops into unit grid edges, drives the E and H arrays along them
 * at each time step, and measures the power they deliver. A voltage path is walked node by node
 * and cut into axis-aligned segments, and the worker's subdomain box decides which of them its
 * record keeps; owned sub-grids get refined copies in lists of their own. The update, DFT and
 * power passes then run over the global record lists. The accumulators must be allocated before
 * the DFT pass fills them, and the input power is reduced from them. Power passes are collective,
 * so workers and process 0 must meet the same sources in the same order.
 */
#include "Excitation_Source.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "case/Case_Division.h"
#include "Case_Excitation.h"
#include "case/Case_File.h"
#include "base/Data_Stream.h"
#include "Excitation_Waveform.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "monitors/Field_in_Box.h"
#include "frame/Run_Values.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "frame/Solver_Options.h"

std::vector<ExcitationVoltageRecord> ExcitationVoltage_List;
std::vector<ExcitationCurrentRecord> ExcitationCurrent_List;
// One list per sub-grid, indexed by sub-grid number. The lists hold refined copies in fine-grid
// node numbers counted from the sub-grid's low corner.
std::vector<std::vector<ExcitationVoltageRecord>> Subgrid_VoltageLists;
std::vector<std::vector<ExcitationCurrentRecord>> Subgrid_CurrentLists;
// Unsplit source geometry, kept only when the case has sub-grids;
// ExcitationSource_SubgridListsInit empties it.
std::vector<Excitation_WholeSource> Excitation_SubgridSources;
int ExcitationVoltage_Count = 0;
int ExcitationCurrent_Count = 0;
// Total of the segments held by the records in ExcitationVoltage_List. Code that swaps a record's
// segments has to correct it by the difference.
int ExcitationVoltage_SegmentCount = 0;
// Conductivity above which an edge counts as a perfect conductor; the comparison is strict, so an
// edge at exactly this value is still driven.
float Planar_PECThreshold = 400.0f;

namespace {

enum { kFaceNeighbour = 7 };

// Halving of an edge lying on a face shared with a neighbouring worker.
float faceShare(int coord, int lo, int hi, int kindLo, int kindHi) {
  // Only a face shared with another worker halves the edge; on an outer boundary nobody else
  // counts it, so its share stays 1.
  if ((coord == lo && kindLo == kFaceNeighbour) || (coord == hi && kindHi == kFaceNeighbour))
    return 0.5f;
  return 1.0f;
}

// Expects a segment that runs along one axis. Anything without an x or y difference is taken as z,
// a zero-length segment included.
int axisOf(const PathSegment& s) { return s.i0 != s.i1 ? 0 : (s.j0 != s.j1 ? 1 : 2); }

// Local minimum node (the edge index), sign and component of a segment.
void segmentEdge(const PathSegment& s, int idx[3], int& sign, int& comp) {
  // The sign is taken from local indices along the segment's axis. A segment running in x from
  // local node 5 to 4 gives index 4, component 0 and sign -1: the field value lives at the lower
  // node, and the sign tells that the path runs against it.
  int a[3], b[3];
  Grid_GlobalToLocal(s.i0, s.j0, s.k0, a[0], a[1], a[2]);
  Grid_GlobalToLocal(s.i1, s.j1, s.k1, b[0], b[1], b[2]);
  comp = axisOf(s);
  sign = b[comp] < a[comp] ? -1 : 1;
  for (int d = 0; d < 3; ++d) idx[d] = std::min(a[d], b[d]);
}

const E_Material_Record* edgeMaterial(const int idx[3]) {
  // Without a material map the result is null, which pecEdge reads as "not a conductor" and the
  // power code as zero coefficients.
  if (!Material_CellMap) return nullptr;
  return Material_CellMap[idx[0]][idx[1]][idx[2]];
}

bool pecEdge(const int idx[3], int comp) {
  const E_Material_Record* m = edgeMaterial(idx);
  return m && m->sigma[comp] > Planar_PECThreshold;
}

float*** pick(int comp, float*** x, float*** y, float*** z) {
  return comp == 0 ? x : (comp == 1 ? y : z);
}

// Four collective calls in a fixed order: active flag, field sum, source value, barrier. The root
// is rank 0, so the receive locals here merely complete the calls. A worker that skipped this for
// one source would leave the others waiting or pair its numbers with the wrong source.
void reportSums(int flag, float s, float v) {
  int recvFlag = 0;
  float recvS = 0.0f, recvV = 0.0f;
  Comm_Reduce(&flag, &recvFlag, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Reduce(&s, &recvS, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Reduce(&v, &recvV, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Barrier(Mpi_ActiveComm);
}

// Length of the path records of this worker (1 when it holds none).
int pathColumns(const ExcitationVoltageRecord& r) {
  if (!r.onWorker) return 1;
  // The walk never turns back on an axis, so the whole path has exactly as many unit edges as the
  // three differences add up to, and a worker keeps at most that many. From (0,0,0) to (4,2,0)
  // there are 6 edges and 7 columns, which leaves one column spare.
  return std::abs(r.i1 - r.i0) + std::abs(r.j1 - r.j0) + std::abs(r.k1 - r.k0) + 1;
}

// Asks for no pattern or cut, unlike inputPowerPass, so the DFT can run for a request whose input
// power is not reduced.
bool farFieldDft() { return FarField_Request.enabled == 1 && FarField_Request.freqCount > 0; }

// The input power goes to process 0 when a far-field pattern is requested
// at one frequency or more (the same test on both sides).
bool inputPowerPass(const FarField_RequestRecord& q) {
  return q.enabled == 1 && (q.threeD || q.phiCut || q.thetaCut) && q.freqCount > 0;
}

// Power accounting of a source: 1 for the source of a lumped port (the
// value process 0 keeps as the node's kind); plain sources have 0, wave
// ports 2.
constexpr int kPowerAccounted = 1;

// The nodes of a staircase walk from start to end, handed to step(c, q)
// one step at a time: with n the largest difference, node s (s = 1 .. n) is
// the start plus s steps of the float step vector, truncated after adding
// 0.001, and node n is the end node.  Each node is formed from the start
// afresh (a running sum drifts on long diagonals and can step past the
// end).  A walk whose ends coincide makes one step from start to start.
template <typename Step>
void walkPath(const int start[3], const int end[3], Step step) {
  // For (0,0,0) to (4,2,0), n is 4 and the step vector (1, 0.5, 0). The y values 0.501, 1.001 and
  // 1.501 truncate to 0, 1 and 1, so the nodes are (1,0,0), (2,1,0), (3,1,0) and finally the exact
  // end (4,2,0).
  const float dx = float(end[0] - start[0]), dy = float(end[1] - start[1]), dz = float(end[2] - start[2]);
  const int n = int(std::max(float(int(std::max(std::fabs(dx), std::fabs(dy)))), std::fabs(dz)));
  if (n == 0) {
    // Both nodes are equal here, so insertPath and its sub-grid counterpart find no axis that
    // moved and add no segment.
    step(start, start);
    return;
  }
  // The division relies on the return above for n = 0.
  const float inc[3] = {dx / float(n), dy / float(n), dz / float(n)};
  int c[3] = {start[0], start[1], start[2]};
  for (int s = 1; s <= n; ++s) {
    int q[3];
    for (int d = 0; d < 3; ++d)
      q[d] = s == n ? end[d] : int(float(start[d]) + float(s) * inc[d] + 0.001f);
    step(c, q);
    for (int d = 0; d < 3; ++d) c[d] = q[d];
  }
}

}  // namespace

// Group_AllExcitedId as the requested group selects every source; otherwise the source's key must
// equal the group.
bool Excitation_KeyMatches(int key, int groupId) {
  return key == groupId || groupId == Group_AllExcitedId;
}

// ---------------------------------------------------------------------------
// Paths

void insertPath(const int c[3], const int q[3], ExcitationVoltageRecord& r,
                const SubdomainRow& box, const int faceKind[6]) {
  const int lo[3] = {box.x0, box.y0, box.z0}, hi[3] = {box.x1, box.y1, box.z1};
  // The bounds are inclusive at both ends, so an edge lying in a shared face passes the test on
  // both neighbours. That is what makes the halved weights necessary.
  auto inBox = [&](const PathSegment& s) {
    const int a[3] = {s.i0, s.j0, s.k0}, b[3] = {s.i1, s.j1, s.k1};
    for (int d = 0; d < 3; ++d)
      if (a[d] < lo[d] || a[d] > hi[d] || b[d] < lo[d] || b[d] > hi[d]) return false;
    return true;
  };
  // faceKind holds a low and high entry per axis, in the order x low, x high, y low, y high, z
  // low, z high.
  auto share = [&](int axis, int coord) {
    return faceShare(coord, lo[axis], hi[axis], faceKind[2 * axis], faceKind[2 * axis + 1]);
  };
  // Each unit edge of the step is kept by every subdomain that holds both
  // its ends: a diagonal step across a bound gives its pieces to the
  // neighbours they lie in, so that no piece is lost between them.
  auto keep = [&](PathSegment s, int axisA, int coordA, int axisB, int coordB) {
    if (!inBox(s)) return;
    // The two factors belong to the axes across the edge. An edge on one shared face ends with
    // weight 0.5, and one where two shared faces meet with 0.25, so the workers' parts add up to
    // one whole edge.
    s.weight *= share(axisA, coordA);
    s.weight *= share(axisB, coordB);
    r.segments.push_back(s);
  };
  // The step is taken in x first, then y, then z, each piece starting where the one before ended.
  // A step from (0,0,0) to (1,1,0) gives the x edge (0,0,0)-(1,0,0) and then the y edge
  // (1,0,0)-(1,1,0), which keeps the path connected.
  if (c[0] != q[0]) keep(PathSegment{c[0], q[0], c[1], c[1], c[2], c[2], 1.0f}, 1, c[1], 2, c[2]);
  if (c[1] != q[1]) keep(PathSegment{q[0], q[0], c[1], q[1], c[2], c[2], 1.0f}, 0, q[0], 2, c[2]);
  if (c[2] != q[2]) keep(PathSegment{q[0], q[0], q[1], q[1], c[2], q[2], 1.0f}, 0, q[0], 1, q[1]);
}

// Appends to r.segments without clearing it, so a caller that rebuilds a path must empty the list
// first, as ExcitationVoltage_Replace does. The box and the path ends are in global node numbers.
void ExcitationVoltage_BuildPath(ExcitationVoltageRecord& r, const SubdomainRow& box,
                                 const int faceKind[6]) {
  const int start[3] = {r.i0, r.j0, r.k0}, end[3] = {r.i1, r.j1, r.k1};
  walkPath(start, end, [&](const int c[3], const int q[3]) { insertPath(c, q, r, box, faceKind); });
}

void ExcitationVoltage_BuildPath(ExcitationVoltageRecord& r) {
  ExcitationVoltage_BuildPath(r, Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)], Face_Kind);
}

// Copies a source into the global list even when no part of its path lies on this worker. Such a
// record keeps its name, key and power flag but not its ends, amplitudes or hard-source flag. It
// has to exist all the same, because the power passes make their reductions per record, on idle
// workers too.
void InertExcitationVolgate(const ExcitationVoltageRecord& src) {
  ExcitationVoltageRecord r;
  r.name = src.name;
  r.key = src.key;
  r.powerEnabled = src.powerEnabled;
  if (!src.segments.empty()) {
    r.i0 = src.i0, r.i1 = src.i1, r.j0 = src.j0, r.j1 = src.j1, r.k0 = src.k0, r.k1 = src.k1;
    r.ampA = src.ampA, r.delayC = src.delayC, r.ampB = src.ampB, r.delayD = src.delayD;
    r.hardSource = src.hardSource;
    r.onWorker = 1;
    r.segments = src.segments;
    ExcitationVoltage_SegmentCount += int(src.segments.size());
  }
  ExcitationVoltage_List.push_back(std::move(r));
}

// ---------------------------------------------------------------------------
// Sub-grid copies

namespace {

const char kSubgridHardSource[] =
    "Error in subgridding region = %d .\nNo hard source can be added in subgridding region! \n";

bool ownsSubgrid(int s) {
  return Subgrid_InputRecords[std::size_t(s)].owner == Mpi_WorkerIndex;
}

// Maps coarse global nodes into one sub-grid: f0 and f1 are its coarse corner nodes and r the
// refinement ratio per axis. With f0 = 10 and ratio 3, coarse node 12 becomes fine node 6.
struct SubgridFrame {
  int f0[3], f1[3], r[3];
  explicit SubgridFrame(int s) {
    const Subgrid_InputRecord& g = Subgrid_InputRecords[std::size_t(s)];
    f0[0] = g.fx0, f0[1] = g.fy0, f0[2] = g.fz0;
    f1[0] = g.fx1, f1[1] = g.fy1, f1[2] = g.fz1;
    r[0] = g.rx, r[1] = g.ry, r[2] = g.rz;
  }
  int fine(int axis, int coarse) const { return (coarse - f0[axis]) * r[axis]; }
  // Both corner nodes count as inside. Code that tests a cell rather than a node has to exclude f1
  // itself.
  bool inside(int axis, int coarse) const { return f0[axis] <= coarse && coarse <= f1[axis]; }
};

}  // namespace

// The list of sub-grid s (the lists follow the sub-grid count).
template <typename T>
std::vector<T>& subgridList(std::vector<std::vector<T>>& lists, int s) {
  // Growing the outer vector can move the inner lists, so a reference returned earlier must not be
  // used after a call that enlarges it.
  if (lists.size() <= std::size_t(s)) lists.resize(std::size_t(std::max(Case_SubgridCount, s + 1)));
  return lists[std::size_t(s)];
}

void ExcitationSource_SubgridListsInit(int count) {
  // Replaces the old contents with empty lists; a negative count is treated as zero.
  Subgrid_VoltageLists.assign(std::size_t(std::max(count, 0)), {});
  Subgrid_CurrentLists.assign(std::size_t(std::max(count, 0)), {});
  Excitation_SubgridSources.clear();
}

void Excitation_KeepWholePath(int kind, const std::string& name, const int start[3], const int end[3]) {
  if (Case_SubgridCount <= 0) return;
  Excitation_WholeSource w;
  w.kind = kind;
  w.name = name;
  // The start node fills ends[0..2] and the end node ends[3..5], both in x, y, z order.
  for (int d = 0; d < 3; ++d) w.ends[d] = start[d], w.ends[3 + d] = end[d];
  Excitation_SubgridSources.push_back(std::move(w));
}

void Excitation_KeepWholeLoop(const std::string& name, int type, int plane, const std::vector<int32_t>& points) {
  if (Case_SubgridCount <= 0) return;
  Excitation_WholeSource w;
  // Loops are always stored under kind 2, whereas Excitation_KeepWholePath takes its kind from the
  // caller.
  w.kind = 2;
  w.name = name;
  w.type = type;
  w.plane = plane;
  w.points = points;
  Excitation_SubgridSources.push_back(std::move(w));
}

// Refines one coarse step by walking it again in fine nodes and splitting each fine step by axis.
// With ratio 3, the coarse x step from node 12 to 13 in a sub-grid starting at 10 runs from fine
// node 6 to 9 and gives three unit segments.
void insertPath_Subgrid(const int c[3], const int q[3], ExcitationVoltageRecord& r, int s) {
  const SubgridFrame g(s);
  // A coarse step with either end outside the sub-grid is dropped whole, not clipped at the
  // border.
  for (int d = 0; d < 3; ++d)
    if (!g.inside(d, c[d]) || !g.inside(d, q[d])) return;
  const int from[3] = {g.fine(0, c[0]), g.fine(1, c[1]), g.fine(2, c[2])};
  const int to[3] = {g.fine(0, q[0]), g.fine(1, q[1]), g.fine(2, q[2])};
  const int extent[3] = {g.fine(0, g.f1[0]), g.fine(1, g.f1[1]), g.fine(2, g.f1[2])};
  walkPath(from, to, [&](const int a[3], const int b[3]) {
    int p[3] = {a[0], a[1], a[2]};
    for (int d = 0; d < 3; ++d) {
      if (b[d] == p[d] || b[d] < 0 || b[d] > extent[d]) continue;
      int e[3] = {p[0], p[1], p[2]};
      e[d] = b[d];
      r.segments.push_back(PathSegment{p[0], e[0], p[1], e[1], p[2], e[2], 1.0f});
      // Moving p on before the next axis makes the pieces of a diagonal fine step join end to end,
      // in the same x, y, z order as insertPath.
      p[d] = b[d];
    }
  });
}

// Stores each fine segment as a record of its own, because the amplitude factor depends on the
// direction of that segment. The ends of the whole path, converted to fine nodes, are repeated in
// each record.
void InertExcitationVolgate_Subgrid(const ExcitationVoltageRecord& r, int s) {
  const SubgridFrame g(s);
  std::vector<ExcitationVoltageRecord>& list = subgridList(Subgrid_VoltageLists, s);
  for (const PathSegment& e : r.segments) {
    ExcitationVoltageRecord f;
    f.i0 = g.fine(0, r.i0), f.i1 = g.fine(0, r.i1);
    f.j0 = g.fine(1, r.j0), f.j1 = g.fine(1, r.j1);
    f.k0 = g.fine(2, r.k0), f.k1 = g.fine(2, r.k1);
    f.delayC = r.delayC, f.delayD = r.delayD;
    f.hardSource = r.hardSource;
    f.segments.assign(1, e);
    // Fine segments are not shared between workers, since only the sub-grid's owner builds them,
    // so no halving applies.
    f.segments[0].weight = 1.0f;
    f.onWorker = 1;
    // The fine edge carries the current of the coarse edge's cross
    // section: both terms grow by the ratios across it.
    float factor = 1.0f;
    // With ratios 2, 3 and 4 in x, y and z, an x edge gets the factor 12, a y edge 8 and a z edge
    // 6.
    if (e.i0 != e.i1)
      factor = float(g.r[1] * g.r[2]);
    else if (e.j0 != e.j1)
      factor = float(g.r[0] * g.r[2]);
    else if (e.k0 != e.k1)
      factor = float(g.r[0] * g.r[1]);
    f.ampA = r.ampA * factor;
    f.ampB = r.ampB * factor;
    if (r.hardSource) {
      std::printf(kSubgridHardSource, s);
      std::fflush(stdout);
    }
    list.push_back(std::move(f));
  }
}

// Repeats the coarse walk of the main path over the source's full ends, not over the segments this
// worker kept, so the owner finds its fine pieces wherever the path lies. The fine path therefore
// follows the same coarse staircase.
void ExcitationVoltage_SubgridPaths(const ExcitationVoltageRecord& src) {
  const int start[3] = {src.i0, src.j0, src.k0}, end[3] = {src.i1, src.j1, src.k1};
  for (int s = 0; s < Case_SubgridCount && s < int(Subgrid_InputRecords.size()); ++s) {
    if (!ownsSubgrid(s)) continue;
    ExcitationVoltageRecord r;
    r.i0 = src.i0, r.i1 = src.i1, r.j0 = src.j0, r.j1 = src.j1, r.k0 = src.k0, r.k1 = src.k1;
    r.hardSource = src.hardSource;
    r.ampA = src.ampA, r.delayC = src.delayC, r.ampB = src.ampB, r.delayD = src.delayD;
    // r collects the fine segments of the whole walk here and is only split into single-segment
    // records by the call that follows.
    walkPath(start, end, [&](const int c[3], const int q[3]) { insertPath_Subgrid(c, q, r, s); });
    InertExcitationVolgate_Subgrid(r, s);
  }
}

void ExcitationCurrent_SubgridCopies(int hardSource, int type, int plane, float ampA, float delayC,
                                     float ampB, float delayD, const std::vector<int32_t>& points) {
  if (type < 1 || type > 6) return;
  // Types 1 and 2 have their normal along x, 3 and 4 along y, 5 and 6 along z. U and V are the
  // next two axes in cyclic order, so for normal y they are z and x. ExcitationCurrent_Edge uses
  // the same rule, and the two must stay in step.
  const int N = type <= 2 ? 0 : (type <= 4 ? 1 : 2);
  const int U = (N + 1) % 3, V = (N + 2) % 3;
  const std::size_t m = points.size() / 2;
  for (int s = 0; s < Case_SubgridCount && s < int(Subgrid_InputRecords.size()); ++s) {
    if (!ownsSubgrid(s)) continue;
    const SubgridFrame g(s);
    // Distance from the first fine cell of a coarse cell to its middle one: 1 for ratio 3, 2 for
    // ratio 5.
    const int h[3] = {(g.r[0] - 1) / 2, (g.r[1] - 1) / 2, (g.r[2] - 1) / 2};
    std::vector<std::array<int32_t, 4>> entries;
    // The coarse cell of the loop's H along its normal, as the current
    // update takes it: plane - 1 for the odd types, plane for the even
    // ones (and in the flat axis of a two-dimensional case).
    const int P = type % 2 == 1 && !(Case_Is2D && Case_FlatAxis == N) ? plane - 1 : plane;
    // P is a cell index, so the upper bound is exclusive: the last coarse cell of the sub-grid is
    // f1 - 1.
    const bool planeInside = g.f0[N] <= P && P < g.f1[N];
    for (std::size_t i = 0; i < m && planeInside; ++i) {
      // The points are (u, v) pairs, and the modulo joins the last one back to the first, which
      // closes the loop.
      const std::size_t j = (i + 1) % m;
      const int ui = points[2 * i], vi = points[2 * i + 1];
      const int uj = points[2 * j], vj = points[2 * j + 1];
      if (!g.inside(U, ui) || !g.inside(V, vi) || !g.inside(U, uj) || !g.inside(V, vj)) continue;
      const int Ui = g.fine(U, ui), Vi = g.fine(V, vi), Uj = g.fine(U, uj), Vj = g.fine(V, vj);
      if (ui == uj) {
        // The H of this edge sits in the coarse cell below node ui. At the low border that cell is
        // outside the sub-grid, so the edge is left out.
        if (!(g.f0[U] < ui)) continue;
        const int D = Vi < Vj ? 1 : -1;
        // The entries are centred on the coarse node, not on the coarse edge. With ratio 3, going
        // from fine node 6 to 9 gives 5-6, 6-7 and 7-8; going from 9 to 6 gives 8-7, 7-6 and 6-5.
        // Both directions cover the same places and differ only in sense. Only the lower node
        // counts, so a pair of points is expected to be one coarse step apart.
        const int q = std::min(Vi, Vj) + (D == 1 ? 0 : 1);
        for (int k = -h[V]; k <= h[V]; ++k)
          entries.push_back({Ui - h[U], Ui - h[U], q + k * D, q + k * D + D});
      } else {
        // The same rule as for the other direction: the H sits below node vi, and at the low
        // border there is no such cell in the sub-grid.
        if (!(g.f0[V] < vi)) continue;
        const int D = Ui < Uj ? 1 : -1;
        const int q = std::min(Ui, Uj) + (D == 1 ? 0 : 1);
        for (int k = -h[U]; k <= h[U]; ++k)
          entries.push_back({q + k * D, q + k * D + D, Vi - h[V], Vi - h[V]});
      }
    }
    // The middle fine cell of that coarse cell, written as an odd type's
    // plane (its cell plus one).
    const int finePlane = g.fine(N, P) + h[N] + 1;
    std::vector<ExcitationCurrentRecord>& list = subgridList(Subgrid_CurrentLists, s);
    for (const auto& e : entries) {
      ExcitationCurrentRecord r;
      r.type = type;
      r.plane = finePlane;
      r.entries.assign(e.begin(), e.end());
      r.delayC = delayC, r.delayD = delayD;
      r.hardSource = hardSource;
      r.onWorker = 1;
      // Both terms grow by the ratios across the entry.
      const float factor = float(e[0] != e[1] ? g.r[V] * g.r[N] : g.r[U] * g.r[N]);
      r.ampA = ampA * factor;
      r.ampB = ampB * factor;
      if (hardSource) {
        std::printf(kSubgridHardSource, s);
        std::fflush(stdout);
      }
      list.push_back(std::move(r));
    }
  }
}

// Rebuilds the path of src and puts a copy in the list under its name. It returns true when a
// record of that name was overwritten and false when a new one was appended. The stored record
// starts with empty DFT accumulators, so ExcitationVoltage_AllocateMem must run before
// ExcitationVoltage_DFT collects anything for it.
bool ExcitationVoltage_Replace(ExcitationVoltageRecord& src, const SubdomainRow& box,
                               const int faceKind[6]) {
  src.segments.clear();
  ExcitationVoltage_BuildPath(src, box, faceKind);
  ExcitationVoltageRecord r;
  r.i0 = src.i0, r.i1 = src.i1, r.j0 = src.j0, r.j1 = src.j1, r.k0 = src.k0, r.k1 = src.k1;
  r.name = src.name;
  r.powerEnabled = src.powerEnabled;
  r.ampA = src.ampA, r.ampB = src.ampB, r.delayC = src.delayC, r.delayD = src.delayD;
  r.key = src.key;
  r.hardSource = src.hardSource;
  r.segments = src.segments;
  r.onWorker = r.segments.empty() ? 0 : 1;
  const int added = int(r.segments.size());
  for (ExcitationVoltageRecord& old : ExcitationVoltage_List) {
    if (old.name != src.name) continue;
    // Replacing 5 segments by 8 raises the total by 3; a shorter path lowers it.
    ExcitationVoltage_SegmentCount += added - int(old.segments.size());
    old = std::move(r);
    // Returning at once matters, as r has been moved from; only the first record of that name is
    // replaced.
    return true;
  }
  ExcitationVoltage_SegmentCount += added;
  ExcitationVoltage_List.push_back(std::move(r));
  ++ExcitationVoltage_Count;
  return false;
}

bool ExcitationVoltage_Replace(ExcitationVoltageRecord& src) {
  return ExcitationVoltage_Replace(src, Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)], Face_Kind);
}

// ---------------------------------------------------------------------------
// Voltage sources per step

float ExcitationVoltage_Value(const ExcitationVoltageRecord& r, int step) {
  // The difference of two scaled, separately delayed waveforms. Equal amplitudes and equal delays
  // cancel to zero, and ampB = 0 leaves a single waveform.
  return r.ampA * Excitation_Waveform(step, r.delayC) - r.ampB * Excitation_Waveform(step, r.delayD);
}

void ExcitationVoltage_Update(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    if (!Excitation_KeyMatches(r.key, groupId) || !r.onWorker) continue;
    const float v = ExcitationVoltage_Value(r, step);
    // The segment weight is not applied to the field: each worker holding a shared edge has its
    // own copy and must give it the full value. The weight only serves sums taken over workers.
    for (const PathSegment& s : r.segments) {
      int idx[3], sign, comp;
      segmentEdge(s, idx, sign, comp);
      // A zero sign makes a hard source write 0 into a conducting edge and lets an additive source
      // leave the field there unchanged.
      if (pecEdge(idx, comp)) sign = 0;
      float& e = pick(comp, ex, ey, ez)[idx[0]][idx[1]][idx[2]];
      if (r.hardSource == 1)
        e = float(sign) * v;
      else
        e += float(sign) * v;
    }
  }
}

void ExcitationVoltage_Power(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  const IndexBox box = Grid_OwnSubdomainBox();
  const int* lo = box.lo;
  const int* hi = box.hi;
  for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    // Only the key may skip a record here. A worker without a part of the path goes on with zeros,
    // so that it still takes part in reportSums.
    if (!Excitation_KeyMatches(r.key, groupId)) continue;
    float v = r.onWorker ? ExcitationVoltage_Value(r, step) : 0.0f;
    float sum = 0.0f;
    if (r.onWorker) {
      for (const PathSegment& s : r.segments) {
        int idx[3], sign, comp;
        segmentEdge(s, idx, sign, comp);
        if (pecEdge(idx, comp)) sign = 0;
        const int i = idx[0], j = idx[1], k = idx[2];
        // The edge's volume is the cell width along the component times the dual widths across it.
        float V = comp == 0 ? Local_CellWidthX[i] * Local_DualWidthY[j] * Local_DualWidthZ[k]
                  : comp == 1 ? Local_DualWidthX[i] * Local_CellWidthY[j] * Local_DualWidthZ[k]
                              : Local_DualWidthX[i] * Local_DualWidthY[j] * Local_CellWidthZ[k];
        const E_Material_Record* m = edgeMaterial(idx);
        const float cb = m ? m->cb[comp] : 0.0f;
        float term = 0.0f;
        // The test avoids a division by zero where the update coefficient is zero or the edge has
        // no material.
        if (cb != 0.0f)
          term = V * pick(comp, ex, ey, ez)[i][j][k] / (Case_TimeStepUpdate * cb) * float(sign);
        const int g[3] = {s.i0, s.j0, s.k0};
        for (int a = 0; a < 3; ++a)
          if (a != comp && (g[a] == lo[a] || g[a] == hi[a])) term *= 0.5f;
        sum += term;
      }
    }
    sum *= Source_WindowFactor;
    v *= Source_WindowFactor;
    reportSums(r.onWorker ? 1 : 0, sum, v);
  }
}

// ---------------------------------------------------------------------------
// Running DFT and input power (far-field frequencies)

int ExcitationVoltage_AllocateMem() {
  const int F = farFieldDft() ? FarField_Request.freqCount : 0;
  for (ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    // Accumulators of an earlier configuration are released first.
    r.inputPower.clear();
    for (auto& b : r.farDft) b.clear();
    r.boxDft.clear();
    if (r.powerEnabled != kPowerAccounted) continue;
    // A source off this worker gets L = 1, so its blocks are tiny but present.
    const std::size_t L = std::size_t(pathColumns(r));
    for (const Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
      r.boxDft.emplace_back();
      // Each of the six blocks is a table of frequency rows by path columns, with one spare row,
      // so it is not empty even for a monitor without frequencies. Three frequencies and 7 columns
      // take 28 floats here and 21 in a far-field block, which has no spare row.
      for (auto& b : r.boxDft.back()) b.assign((std::size_t(std::max(n->freq_count, 0)) + 1) * L, 0.0f);
    }
    if (F == 0) continue;
    r.inputPower.assign(std::size_t(F), 0.0f);
    for (auto& b : r.farDft) b.assign(std::size_t(F) * L, 0.0f);
  }
  return 1;
}

// Zeroes the accumulators but keeps their sizes, so the DFT can carry on without a new allocation.
void ExcitationVoltage_Reset() {
  for (ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    std::fill(r.inputPower.begin(), r.inputPower.end(), 0.0f);
    for (auto& b : r.farDft) std::fill(b.begin(), b.end(), 0.0f);
    for (auto& set : r.boxDft)
      for (auto& b : set) std::fill(b.begin(), b.end(), 0.0f);
  }
}

void ExcitationVoltage_DFT(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  if (farFieldDft()) {
    int m = 1;
    if (Dft_Subsample) {
      // Number of time steps between two samples, from a factor over the highest source frequency.
      // The quotient is truncated and can reach 0, which the next line raises to 1 so that the
      // modulo stays valid.
      m = int(Dft_SampleFactor / Source_FreqHigh / Case_TimeStep);
      if (m <= 0) m = 1;
    }
    if (m <= 1 || step % m == 0) {
      const int F = FarField_Request.freqCount;
      for (ExcitationVoltageRecord& r : ExcitationVoltage_List) {
        if (!Excitation_KeyMatches(r.key, groupId) || r.powerEnabled != kPowerAccounted || !r.onWorker) continue;
        // Covers records that have no far-field blocks, such as one stored by
        // ExcitationVoltage_Replace since the last allocation.
        if (r.farDft[0].empty()) continue;
        const std::size_t L = std::size_t(pathColumns(r));
        for (int f = 0; f < F && f < int(FarField_Request.freqList.size()); ++f) {
          // The phase is formed in double and narrowed only at the end, since step times frequency
          // grows large in long runs.
          const float theta = float(double(FarField_Request.freqList[std::size_t(f)]) * Solver_TwoPi *
                                    (step + 0.5) * double(Case_TimeStep));
          // Each sample stands for the m steps up to the next one. With m = 4, steps 0, 4 and 8
          // are taken with weight 4 each, which keeps the sum on the scale of a DFT over every
          // step.
          const float C = std::cos(theta) * float(m) * Source_WindowFactor;
          const float S = std::sin(theta) * float(m) * Source_WindowFactor;
          for (std::size_t s = 0; s < r.segments.size() && s < L; ++s) {
            int idx[3], sign, comp;
            segmentEdge(r.segments[s], idx, sign, comp);
            const float e = pick(comp, ex, ey, ez)[idx[0]][idx[1]][idx[2]];
            // Blocks 2 * comp and 2 * comp + 1 hold the real and imaginary parts of one component;
            // the minus on the sine gives the kernel exp(-j theta). An edge has a single
            // component, so its column is filled in one pair of blocks only.
            r.farDft[2 * comp][std::size_t(f) * L + s] += C * e;
            r.farDft[2 * comp + 1][std::size_t(f) * L + s] -= S * e;
          }
        }
      }
    }
  }
  // Box pass: every power-accounted source at every box monitor's
  // frequencies, every step, without sub-sampling or window.
  for (ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    if (r.powerEnabled != kPowerAccounted || !r.onWorker || r.boxDft.empty()) continue;
    const std::size_t L = std::size_t(pathColumns(r));
    std::size_t b = 0;
    // b counts along with the monitor list, so that list must keep the order it had when the
    // blocks were allocated.
    for (const Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n && b < r.boxDft.size(); n = n->next, ++b) {
      for (int f = 0; f < n->freq_count; ++f) {
        const float theta =
            float(double(n->freqs[std::size_t(f)]) * Solver_TwoPi * (step + 0.5) * double(Case_TimeStep));
        const float C = std::cos(theta), S = std::sin(theta);
        for (std::size_t s = 0; s < r.segments.size() && s < L; ++s) {
          int idx[3], sign, comp;
          segmentEdge(r.segments[s], idx, sign, comp);
          const float e = pick(comp, ex, ey, ez)[idx[0]][idx[1]][idx[2]];
          r.boxDft[b][std::size_t(2 * comp)][std::size_t(f) * L + s] += C * e;
          r.boxDft[b][std::size_t(2 * comp + 1)][std::size_t(f) * L + s] -= S * e;
        }
      }
    }
  }
  if (Source_Periodic && Conv_WindowSteps > 0) {
    const int W = Conv_WindowSteps;
    // True on the first step of a new period. With W = 100 and a minimum of 2 periods, step 200
    // does not qualify, as 199 / 100 is 1, while step 300 does. The samples of this step are
    // cleared too, so the sum starts anew with the following step.
    if (step > Conv_StartStep && step / W == (step - 1) / W + 1 && (step - 1) / W >= Conv_MinPeriods)
      ExcitationVoltage_Reset();
  }
}

void ExcitationVoltage_UpdateDFT(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  if (ExcitationVoltage_Count <= 0) return;
  ExcitationVoltage_DFT(step, groupId, ex, ey, ez);
}

namespace {

// The power of a source's path at frequency row f of one set of DFT
// blocks [rows][L]: per edge sigma |E|^2 times its volume, halved and
// weighted, summed in double precision.
float pathPower(const ExcitationVoltageRecord& r, const std::vector<float>* dft, int f) {
  const std::size_t L = std::size_t(pathColumns(r));
  double total = 0.0;
  for (std::size_t s = 0; s < r.segments.size() && s < L; ++s) {
    int idx[3], sign, comp;
    segmentEdge(r.segments[s], idx, sign, comp);
    const E_Material_Record* m = edgeMaterial(idx);
    const float sigma = m ? m->sigma[comp] : 0.0f;
    // Leaves out edges with an enormous conductivity; written as a negation, the test also drops a
    // NaN.
    if (!(sigma < 1e15f)) continue;
    const int i = idx[0], j = idx[1], k = idx[2];
    const float* wx = Local_CellWidthX;
    const float* wy = Local_CellWidthY;
    const float* wz = Local_CellWidthZ;
    float vol = 0.0f;
    if (comp == 0)
      vol = wx[i] * 0.25f * (wy[j] * wz[k] + wy[j - 1] * wz[k] + wy[j - 1] * wz[k - 1] + wy[j] * wz[k - 1]);
    else if (comp == 1)
      vol = wy[j] * 0.25f * (wx[i] * wz[k] + wx[i - 1] * wz[k] + wx[i - 1] * wz[k - 1] + wx[i] * wz[k - 1]);
    else
      vol = wz[k] * 0.25f * (wx[i] * wy[j] + wx[i - 1] * wy[j] + wx[i - 1] * wy[j - 1] + wx[i] * wy[j - 1]);
    const float re = dft[2 * comp][std::size_t(f) * L + s];
    const float im = dft[2 * comp + 1][std::size_t(f) * L + s];
    // The weight makes an edge held by several workers count once after the reduction: two workers
    // with weight 0.5 each give half its power.
    total += double(sigma * (re * re + im * im) * vol) * 0.5 * double(r.segments[s].weight);
  }
  return float(total);
}

}  // namespace

void ExcitationVoltage_InputPower(int groupId) {
  const FarField_RequestRecord& q = FarField_Request;
  if (inputPowerPass(q)) {
    const int F = q.freqCount;
    for (ExcitationVoltageRecord& r : ExcitationVoltage_List) {
      // Nothing but the key and the power flag may skip a record, since process 0 applies the same
      // two tests to its own list. Off-worker sources therefore send zeros.
      if (!Excitation_KeyMatches(r.key, groupId) || r.powerEnabled != kPowerAccounted) continue;
      std::vector<float> power(std::size_t(F), 0.0f);
      if (r.onWorker && !r.farDft[0].empty())
        for (int f = 0; f < F; ++f) power[std::size_t(f)] = pathPower(r, r.farDft, f);
      // The record keeps this worker's own part; the total over the workers arrives at rank 0.
      r.inputPower = power;
      std::vector<float> sum(std::size_t(F), 0.0f);
      Comm_Reduce(power.data(), sum.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    }
  }
  // Box pass: per taking-part source, per box monitor.
  for (ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    if (!Excitation_KeyMatches(r.key, groupId) || r.powerEnabled != kPowerAccounted) continue;
    std::size_t b = 0;
    for (const Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next, ++b) {
      const int F = std::max(n->freq_count, 0);
      // The extra element keeps the buffers non-empty for a monitor without frequencies, while the
      // reduction still takes F values.
      std::vector<float> power(std::size_t(F) + 1, 0.0f), sum(std::size_t(F) + 1, 0.0f);
      if (r.onWorker && b < r.boxDft.size())
        for (int f = 0; f < F; ++f) power[std::size_t(f)] = pathPower(r, r.boxDft[b].data(), f);
      Comm_Reduce(power.data(), sum.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    }
  }
}

// Process 0's answer: the same reductions for the same sources, each
// received spectrum added with the source's mirror factor into the source
// loss of the far-field results.  Both sides take the passes one after the
// other: every source's far-field reduction, then (with the box monitors)
// every source's reduction per box monitor, then per point monitor with SAR
// (point monitors carry none, so that pass is empty).
void Excitation_Power_Spectrum_Reduce_Connector(int d) {
  FarField_RequestRecord& q = FarField_Settings;
  if (q.enabled == 1 && (q.threeD || q.phiCut || q.thetaCut)) {
    const std::size_t F = std::size_t(std::max(q.freqCount, 0));
    // Only ever grows the buffer, and the fill clears just the first F values, so anything stored
    // beyond them survives.
    if (q.sourceLoss.size() < F + 1) q.sourceLoss.resize(F + 1, 0.0f);
    std::fill(q.sourceLoss.begin(), q.sourceLoss.begin() + std::ptrdiff_t(F), 0.0f);
  }
  if (inputPowerPass(q)) {
    const int F = q.freqCount;
    // Process 0 holds no path, so it adds zeros and takes part only to receive the workers' sum.
    const std::vector<float> zero(std::size_t(F), 0.0f);
    std::vector<float> sum(std::size_t(F), 0.0f);
    for (const VoltageExcitationNode& v : ExcitationVoltage_Connector_List) {
      if (v.kind != kPowerAccounted || !Excitation_KeyMatches(v.group, d)) continue;
      Comm_Reduce(zero.data(), sum.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
      // A reduced power of 0.2 from a source with scale 2 adds 0.4 to the loss.
      for (int f = 0; f < F; ++f) q.sourceLoss[std::size_t(f)] += sum[std::size_t(f)] * v.scale;
    }
  }
  // Box pass: each box's path power is cleared once and sums every
  // taking-part source.
  for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
    r->pathPower.resize(std::size_t(std::max(r->freqCount, 0)) + 1, 0.0f);
    std::fill(r->pathPower.begin(), r->pathPower.end(), 0.0f);
  }
  for (const VoltageExcitationNode& v : ExcitationVoltage_Connector_List) {
    if (v.kind != kPowerAccounted || !Excitation_KeyMatches(v.group, d)) continue;
    // The nesting, sources outside and monitors inside, must match ExcitationVoltage_InputPower,
    // and so must each monitor's frequency count; otherwise the reductions pair up wrongly.
    for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
      const int F = std::max(r->freqCount, 0);
      const std::vector<float> zero(std::size_t(F) + 1, 0.0f);
      std::vector<float> sum(std::size_t(F) + 1, 0.0f);
      Comm_Reduce(zero.data(), sum.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
      for (int f = 0; f < F; ++f) r->pathPower[std::size_t(f)] += sum[std::size_t(f)] * v.scale;
    }
  }
}

// ---------------------------------------------------------------------------
// Checkpoint

namespace {

// Writing and reading both go by this test, so a checkpoint fits only a worker holding the same
// power-accounted sources.
bool resumeCovered(const ExcitationVoltageRecord& r) {
  return r.onWorker && r.powerEnabled == kPowerAccounted;
}

int farRows(const ExcitationVoltageRecord& r) {
  // Gives 0 when no far-field blocks were allocated. pathColumns is at least 1, so the division is
  // valid.
  return int(r.farDft[0].size() / std::size_t(pathColumns(r)));
}

// The attribute lets the compiler check the arguments against the format string. Text beyond 511
// characters is cut off.
std::string describe(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string describe(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

// Writes the number of covered sources, then for each its list position, rows, columns and six
// far-field blocks. The sizes come first so that the reader can compare them with its own before
// taking any data.
bool ExcitationVoltage_WriteResume(Data_Stream& out) {
  int32_t count = 0;
  for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) count += resumeCovered(r) ? 1 : 0;
  out.writeI32(count);
  for (std::size_t p = 0; p < ExcitationVoltage_List.size(); ++p) {
    const ExcitationVoltageRecord& r = ExcitationVoltage_List[p];
    if (!resumeCovered(r)) continue;
    out.writeI32(int32_t(p));
    out.writeI32(farRows(r));
    out.writeI32(pathColumns(r));
    for (const std::vector<float>& b : r.farDft)
      if (!b.empty() && !out.writeRawBlock(b.data(), b.size() * sizeof(float))) return false;
    // With box monitors their blocks follow: their count, then per box its
    // rows and the six blocks.
    if (!Field_in_Box_Freq_List) continue;
    // The reader looks for this part under the same condition, so both runs must agree on whether
    // box monitors exist.
    out.writeI32(int32_t(r.boxDft.size()));
    for (const auto& set : r.boxDft) {
      out.writeI32(int32_t(set[0].size() / std::size_t(pathColumns(r))));
      for (const std::vector<float>& b : set)
        if (!b.empty() && !out.writeRawBlock(b.data(), b.size() * sizeof(float))) return false;
    }
  }
  // The results of the single integer writes are not looked at one by one; the stream's state is
  // asked here instead.
  return out.ok();
}

// Reads in the order ExcitationVoltage_WriteResume writes and compares each size with the records
// already set up, so ExcitationVoltage_AllocateMem has to run first. On failure it returns false
// and, if why is given, stores the reason there.
bool ExcitationVoltage_ReadResume(Data_Stream& in, std::string* why) {
  auto refuse = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  auto value = [&in](int32_t& v) {
    // Checks for four remaining bytes before reading, so a block that is cut short is reported as
    // ending early.
    if (in.remaining() < 4) return false;
    v = in.readI32();
    return in.ok();
  };
  int32_t expected = 0;
  for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) expected += resumeCovered(r) ? 1 : 0;
  int32_t count = 0;
  if (!value(count)) return refuse("the voltage-source block ends before its source count");
  if (count != expected)
    return refuse(describe("the voltage-source block holds %d sources, this worker holds %d with power accounting",
                           count, expected));
  // Everything is read aside first: a refused block leaves the
  // accumulators as they were.
  std::vector<std::pair<std::size_t, std::array<std::vector<float>, 6>>> blocks;
  std::vector<std::vector<std::array<std::vector<float>, 6>>> boxBlocks;
  for (std::size_t p = 0; p < ExcitationVoltage_List.size(); ++p) {
    const ExcitationVoltageRecord& r = ExcitationVoltage_List[p];
    if (!resumeCovered(r)) continue;
    int32_t pos = 0, F = 0, L = 0;
    if (!value(pos) || !value(F) || !value(L))
      return refuse(describe("the voltage-source block ends inside the sizes of source \"%s\"", r.name.c_str()));
    if (pos != int32_t(p) || F != farRows(r) || L != pathColumns(r))
      return refuse(describe("the voltage-source block of source \"%s\" was written for list position %d, "
                             "%d frequencies and %d columns; the source has %d, %d and %d",
                             r.name.c_str(), pos, F, L, int(p), farRows(r), pathColumns(r)));
    const std::size_t floats = std::size_t(F) * std::size_t(L);
    // Six blocks of floats: 3 frequencies and 7 columns need 6 * 21 * 4 = 504 bytes. Checking this
    // before the buffers are sized avoids allocating for data that is not there.
    const int64_t needed = F > 0 ? int64_t(6 * floats * sizeof(float)) : 0;
    if (in.remaining() < needed)
      return refuse(describe("the voltage-source block of source \"%s\" needs %lld bytes, %lld are left",
                             r.name.c_str(), static_cast<long long>(needed),
                             static_cast<long long>(in.remaining())));
    blocks.emplace_back();
    blocks.back().first = p;
    if (F > 0)
      for (std::vector<float>& b : blocks.back().second) {
        b.assign(floats, 0.0f);
        if (!in.readRawBlock(b.data(), floats * sizeof(float)))
          return refuse(describe("the voltage-source block of source \"%s\" cannot be read", r.name.c_str()));
      }
    // One entry per covered source, present even without box monitors, so that index q finds the
    // same source in blocks and boxBlocks below.
    boxBlocks.emplace_back();
    if (!Field_in_Box_Freq_List) continue;
    boxBlocks.pop_back();
    int32_t boxes = 0;
    if (!value(boxes) || boxes != int32_t(r.boxDft.size()))
      return refuse(describe("the voltage-source block of source \"%s\" does not hold its %d box monitors",
                             r.name.c_str(), int(r.boxDft.size())));
    boxBlocks.emplace_back();
    for (const auto& set : r.boxDft) {
      int32_t rows = 0;
      // L has just been compared with pathColumns, so it is at least 1. The rows include the spare
      // one added at allocation.
      const int32_t expectedRows = int32_t(set[0].size() / std::size_t(L));
      if (!value(rows) || rows != expectedRows)
        return refuse(describe("the voltage-source block of source \"%s\" has a box monitor of %d rows, not %d",
                               r.name.c_str(), int(rows), int(expectedRows)));
      boxBlocks.back().emplace_back();
      for (std::vector<float>& b : boxBlocks.back().back()) {
        b.assign(set[0].size(), 0.0f);
        if (in.remaining() < int64_t(b.size() * sizeof(float)) || !in.readRawBlock(b.data(), b.size() * sizeof(float)))
          return refuse(describe("the voltage-source block of source \"%s\" cannot be read", r.name.c_str()));
      }
    }
  }
  if (!in.ok()) return refuse("the voltage-source block cannot be read");
  // From here on nothing can be refused, so the accumulators are replaced for all covered sources
  // together.
  for (std::size_t q = 0; q < blocks.size(); ++q) {
    ExcitationVoltageRecord& r = ExcitationVoltage_List[blocks[q].first];
    r.boxDft = std::move(boxBlocks[q]);
    // A source without far-field blocks has F = 0 and nothing was read for it.
    if (r.farDft[0].empty()) continue;
    for (int c = 0; c < 6; ++c) r.farDft[c] = std::move(blocks[q].second[std::size_t(c)]);
  }
  return true;
}

void ExcitationVoltage_Free() {
  ExcitationVoltage_List.clear();
  ExcitationVoltage_SegmentCount = 0;
}

// ---------------------------------------------------------------------------
// Current sources

CurrentEdge ExcitationCurrent_Edge(const ExcitationCurrentRecord& r, int entry) {
  CurrentEdge e;
  const int t = r.type;
  const int normal = t <= 2 ? 0 : (t <= 4 ? 1 : 2);
  const int ua = (normal + 1) % 3, vb = (normal + 2) % 3;
  int P = (t % 2 == 1) ? r.plane - 1 : r.plane;
  if (Case_Is2D && Case_FlatAxis == normal) P = r.plane;
  // Each entry is four numbers: start and end along the first in-plane axis, then start and end
  // along the second.
  const int32_t* en = &r.entries[std::size_t(4 * entry)];
  e.g0[normal] = e.g1[normal] = P;
  e.g0[ua] = en[0], e.g1[ua] = en[1];
  e.g0[vb] = en[2], e.g1[vb] = en[3];
  int l0[3], l1[3];
  Grid_GlobalToLocal(e.g0[0], e.g0[1], e.g0[2], l0[0], l0[1], l0[2]);
  Grid_GlobalToLocal(e.g1[0], e.g1[1], e.g1[2], l1[0], l1[1], l1[2]);
  e.sign = (l1[ua] < l0[ua] || l1[vb] < l0[vb]) ? -1 : 1;
  // The two types that share a normal drive the loop in opposite senses.
  if (t % 2 == 0) e.sign = -e.sign;
  e.axis = en[0] != en[1] ? ua : vb;
  const int other = e.axis == ua ? vb : ua;
  // Components 0 to 2 are the electric ones, so the magnetic ones start at 3.
  e.component = 3 + e.axis;
  e.h[e.axis] = std::min(l0[e.axis], l1[e.axis]);
  e.h[normal] = l0[normal];
  // The H sits one cell below the node in the in-plane direction across the entry, so that local
  // node must be at least 1.
  e.h[other] = l0[other] - 1;
  for (int d = 0; d < 3; ++d) e.firstLocal[d] = l0[d];
  return e;
}

float ExcitationCurrent_Value(const ExcitationCurrentRecord& r, int step) {
  const double half = 0.5 * double(Case_TimeStepUpdate);
  // Both delays are shortened by half an update step, which ExcitationVoltage_Value does not do,
  // because E and H are staggered by half a step in time. A delay of 10 with an update step of 2
  // is read as 9.
  return r.ampA * Excitation_Waveform(step, float(double(r.delayC) - half)) -
         r.ampB * Excitation_Waveform(step, float(double(r.delayD) - half));
}

void ExcitationCurrent_Update(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  for (const ExcitationCurrentRecord& r : ExcitationCurrent_List) {
    if (!Excitation_KeyMatches(r.key, groupId) || !r.onWorker) continue;
    if (r.type < 1 || r.type > 6) continue;
    const float I = ExcitationCurrent_Value(r, step);
    for (int n = 0; n < r.entryCount(); ++n) {
      const CurrentEdge e = ExcitationCurrent_Edge(r, n);
      float& h = pick(e.axis, hx, hy, hz)[e.h[0]][e.h[1]][e.h[2]];
      // The sum is formed in double and rounded to float once, when it is stored.
      const double value = double(e.sign) * double(I);
      if (r.hardSource == 1)
        h = float(value);
      else
        h = float(double(h) + value);
    }
  }
}

void ExcitationCurrent_Power(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  const IndexBox box = Grid_OwnSubdomainBox();
  const int* lo = box.lo;
  const int* hi = box.hi;
  for (const ExcitationCurrentRecord& r : ExcitationCurrent_List) {
    if (!Excitation_KeyMatches(r.key, groupId)) continue;
    // A type outside 1 to 6 counts as inactive here instead of being skipped, so the worker still
    // joins the reductions in reportSums.
    const bool active = r.onWorker && r.type >= 1 && r.type <= 6;
    float I = active ? ExcitationCurrent_Value(r, step) : 0.0f;
    float sum = 0.0f;
    if (active) {
      for (int n = 0; n < r.entryCount(); ++n) {
        const CurrentEdge e = ExcitationCurrent_Edge(r, n);
        const int x = e.h[0], y = e.h[1], z = e.h[2], yF = e.firstLocal[1];
        // The widths are the other way round from the voltage sources: dual along the component
        // and cell widths across it.
        const float V = e.axis == 0 ? Local_DualWidthX[x] * Local_CellWidthY[yF] * Local_CellWidthZ[z]
                        : e.axis == 1 ? Local_CellWidthX[x] * Local_DualWidthY[yF] * Local_CellWidthZ[z]
                                      : Local_CellWidthX[x] * Local_CellWidthY[yF] * Local_DualWidthZ[z];
        // Plain update coefficient for a non-magnetic cell. With magnetic materials the cell's own
        // coefficient replaces it, and a cell without a record gives 0, which makes the term zero
        // instead of dividing by it.
        float D = float(double(Case_TimeStepUpdate) * Solver_InvMu0);
        if (Case_MagneticFlag == 1 && Material_CellMapH) {
          const M_Material_Record* m = Material_CellMapH[x][y][z];
          D = m ? Case_TimeStepUpdate * m->db[e.axis] : 0.0f;
        }
        float term = D != 0.0f ? float(e.sign) * V * pick(e.axis, hx, hy, hz)[x][y][z] / D : 0.0f;
        for (int a = 0; a < 3; ++a) {
          // Only the axis the entry runs along is tested, unlike the voltage sources, which test
          // the axes across the edge. With a low bound of 0, an entry from 0 to 1 counts half and
          // one from 1 to 2 in full.
          if (e.g0[a] == e.g1[a]) continue;
          if (std::min(e.g0[a], e.g1[a]) == lo[a] || std::max(e.g0[a], e.g1[a]) == hi[a]) term *= 0.5f;
        }
        sum += term;
      }
    }
    sum *= Source_WindowFactor;
    I *= Source_WindowFactor;
    reportSums(active ? 1 : 0, sum, I);
  }
}

void ExcitationCurrent_Free() { ExcitationCurrent_List.clear(); }
