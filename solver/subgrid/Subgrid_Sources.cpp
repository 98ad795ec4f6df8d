/*
 * Does two jobs for sources that meet a refined region: it turns their fine copies into source
 * vectors for the region's solver, and it finds sources whose coarse samples the region would
 * overwrite. For the first, Subgrid_BuildSources groups a region's sources by delay and adds their
 * weights to one pair of vectors per group. For the second, Subgrid_CollectDrives describes what
 * acts on the coarse grid as samples and boxes in global positions, and Subgrid_OverlapRefusal
 * compares them with the range each region writes back. Subgrid_SourcesClearOfOverlaps joins the
 * two steps of the check and prints the first conflict this process finds.
 */
#include "Subgrid_Sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Subgrid_Records.h"
#include "Subgrid_System.h"
#include "case/Case_File.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "format/Case_Records.h"
#include "materials/Dispersive.h"
#include "ports/ExcitationPort.h"
#include "ports/Lumped_elements.h"
#include "ports/PMLTerminator.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planar_Excitation.h"

namespace {

// Reports a step but does not end the source: the callers skip that step and go on, so the
// remaining steps still contribute.
void refuse(int s, const char* what, int i, int j, int k) {
  std::printf("Sub-grid %d: the %s at fine position (%d, %d, %d) lies outside the refined box; it is left out.\n", s,
              what, i, j, k);
  std::fflush(stdout);
}

// The node of the first group whose first delay lies within dt / 2 of c, or
// a new one; -1 for a source without weight or path.
template <typename Record>
std::vector<int> groupSources(const std::vector<Record>& list, std::vector<Subgrid_SourceNode>& nodes, int length,
                              double halfStep, bool (*hasPath)(const Record&)) {
  // The result has one entry per source in list order, so the builders can look up a source's node
  // by the same index.
  std::vector<int> slot(list.size(), -1);
  for (std::size_t t = 0; t < list.size(); ++t) {
    const Record& r = list[t];
    // The comparison is written as a negation so that a NaN weight is turned away as well.
    if (!(std::fabs(r.ampA) > 0.0f) || !hasPath(r)) continue;
    int found = -1;
    // Joins the first node that is close enough, not the nearest, and a node keeps the delays of
    // the source that opened it. With a half step of 0.5, delays 0, 0.4 and 0.8 give two nodes:
    // 0.4 joins 0, but 0.8 is too far from 0 and opens its own. The grouping therefore depends on
    // the order of the list.
    for (std::size_t n = 0; n < nodes.size(); ++n)
      if (std::fabs(double(r.delayC) - double(nodes[n].firstDelay)) <= halfStep) {
        found = int(n);
        break;
      }
    if (found < 0) {
      Subgrid_SourceNode node;
      node.first = DenseVector<float>(uint32_t(length), 0.0f);
      node.second = DenseVector<float>(uint32_t(length), 0.0f);
      node.firstDelay = r.delayC;
      node.secondDelay = r.delayD;
      nodes.push_back(std::move(node));
      found = int(nodes.size()) - 1;
    }
    slot[t] = found;
  }
  return slot;
}

bool voltageHasPath(const ExcitationVoltageRecord& r) { return !r.segments.empty(); }
bool currentHasPath(const ExcitationCurrentRecord& r) { return r.entryCount() >= 1; }

}  // namespace

void Subgrid_BuildVoltageSources(const std::vector<ExcitationVoltageRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& rec, int nE, int s) {
  if (list.empty()) return;
  std::vector<Subgrid_SourceNode> nodes;
  const std::vector<int> slot = groupSources(list, nodes, nE, rec.timeStep / 2, voltageHasPath);
  if (nodes.empty()) return;
  const int N[3] = {rec.fineCellsX, rec.fineCellsY, rec.fineCellsZ};
  const std::vector<float>* w[3] = {&rec.fineWidthX, &rec.fineWidthY, &rec.fineWidthZ};
  for (std::size_t t = 0; t < list.size(); ++t) {
    if (slot[t] < 0) continue;
    const ExcitationVoltageRecord& r = list[t];
    Subgrid_SourceNode& node = nodes[std::size_t(slot[t])];
    for (const PathSegment& g : r.segments) {
      // Each segment is reduced to its low end, its axis and a sign. A segment from (5, 2, 2) to
      // (4, 2, 2) becomes the x edge at (4, 2, 2) with sign -1. One without length leaves the axis
      // at -1 and is skipped.
      int axis = -1, lo[3] = {g.i0, g.j0, g.k0};
      float sign = 1.0f;
      if (g.i0 < g.i1)
        axis = 0;
      else if (g.i1 < g.i0)
        axis = 0, sign = -1.0f, lo[0] = g.i1;
      else if (g.j0 < g.j1)
        axis = 1;
      else if (g.j1 < g.j0)
        axis = 1, sign = -1.0f, lo[1] = g.j1;
      else if (g.k0 < g.k1)
        axis = 2;
      else if (g.k1 < g.k0)
        axis = 2, sign = -1.0f, lo[2] = g.k1;
      if (axis < 0) continue;
      bool inside = true;
      // There are N edges but N + 1 node rows: with N = 18 the position along the edge may be 0 to
      // 17, across it 0 to 18. Edges on the faces of the box thus count as inside. The width table
      // is checked separately, as it is indexed directly below.
      for (int a = 0; a < 3; ++a)
        if (lo[a] < 0 || lo[a] > (a == axis ? N[a] - 1 : N[a])) inside = false;
      if (!inside || std::size_t(lo[axis]) >= w[axis]->size()) {
        refuse(s, "voltage source step", lo[0], lo[1], lo[2]);
        continue;
      }
      const uint32_t p = uint32_t(Subgrid_E_Position(rec, state, lo[0], lo[1], lo[2], axis));
      // The weight is scaled by the length of the fine edge. Contributions are added, not
      // assigned, because sources sharing a node, or several steps of one path, can fall on the
      // same edge.
      const float width = (*w[axis])[std::size_t(lo[axis])];
      node.first.at(p) += sign * r.ampA * width;
      node.second.at(p) += sign * r.ampB * width;
    }
  }
  // Replaces whatever the state held, so building again does not double the sources. The early
  // returns above leave the state as it was.
  state.eSources = std::move(nodes);
}

void Subgrid_BuildCurrentSources(const std::vector<ExcitationCurrentRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& rec, int nH, int s) {
  if (list.empty()) return;
  std::vector<Subgrid_SourceNode> nodes;
  const std::vector<int> slot = groupSources(list, nodes, nH, rec.timeStep / 2, currentHasPath);
  if (nodes.empty()) return;
  // Dual widths of the refined box per axis, N + 1 entries.
  const int N[3] = {rec.fineCellsX, rec.fineCellsY, rec.fineCellsZ};
  const int C[3] = {rec.cellsX, rec.cellsY, rec.cellsZ};
  const int mLo[3] = {rec.marginXLo, rec.marginYLo, rec.marginZLo};
  const int mHi[3] = {rec.marginXHi, rec.marginYHi, rec.marginZHi};
  const std::vector<float>* w[3] = {&rec.fineWidthX, &rec.fineWidthY, &rec.fineWidthZ};
  const std::vector<float>* W[3] = {&rec.cellWidthX, &rec.cellWidthY, &rec.cellWidthZ};
  std::vector<double> dual[3];
  // A dual width is the distance between the centres of the two cells beside a node plane, hence
  // the mean of their widths. The two end planes have a fine cell on one side only and are handled
  // after the loop.
  for (int a = 0; a < 3; ++a) {
    const std::vector<float>& f = *w[a];
    dual[a].assign(std::size_t(N[a]) + 1, 0.0);
    for (int i = 1; i <= N[a] - 1; ++i)
      dual[a][std::size_t(i)] = (double(f[std::size_t(i - 1)]) + f[std::size_t(i)]) / 2;
    // With an overlap the neighbour outside is a coarse cell: fine width 1 and coarse width 3 give
    // (1 + 3) / 2 = 2. Without one there is no cell beyond, and half the fine cell, 0.5, remains.
    // For 10 outer cells with margins 2 and 3 the neighbours are the coarse cells 1 and 7.
    dual[a][0] = mLo[a] < 1 ? double(f[0]) / 2 : (double(f[0]) + (*W[a])[std::size_t(mLo[a] - 1)]) / 2;
    dual[a][std::size_t(N[a])] = mHi[a] < 1
                                     ? double(f[std::size_t(N[a] - 1)]) / 2
                                     : (double(f[std::size_t(N[a] - 1)]) + (*W[a])[std::size_t(C[a] - mHi[a])]) / 2;
  }
  for (std::size_t t = 0; t < list.size(); ++t) {
    if (slot[t] < 0) continue;
    const ExcitationCurrentRecord& r = list[t];
    if (r.type < 1 || r.type > 6) continue;
    Subgrid_SourceNode& node = nodes[std::size_t(slot[t])];
    // The coarse update adds the source's value to H itself; so does the
    // region to its h (H times the dual length), with no further scale.
    const double A = double(r.ampA), B = double(r.ampB);
    // Types 1 and 2 give axis 0, 3 and 4 give 1, and 5 and 6 give 2. The two loop axes follow
    // cyclically, so type 3 has n = 1, b = 2, c = 0.
    const int n = (r.type - 1) / 2;  // the current's axis
    // The even types run the loop the other way round (their plane is the
    // odd types' one, see ExcitationCurrent_SubgridCopies).
    const double orientation = r.type % 2 == 0 ? -1.0 : 1.0;
    const int b = (n + 1) % 3, c = (n + 2) % 3;
    // Planes and loop coordinates count from 1 here, while H positions count from 0. For type 5
    // and plane 4, the entry 3, 4, 2, 2 gives p = 3 and one step along x at (3, 1, 3).
    const int p = r.plane - 1;
    for (int q = 0; q < r.entryCount(); ++q) {
      const int s0 = r.entries[std::size_t(4 * q)], s1 = r.entries[std::size_t(4 * q + 1)];
      const int s2 = r.entries[std::size_t(4 * q + 2)], s3 = r.entries[std::size_t(4 * q + 3)];
      // First pair: a step along b, at (p, u, s2 - 1) in (n, b, c) order;
      // second pair: a step along c, at (p, s0 - 1, v).
      for (int pair = 0; pair < 2; ++pair) {
        // Each pair holds the two ends of a possible step, and equal ends mean no step. The lower
        // end gives the position and the direction gives the sign, so a step walked back over the
        // same place cancels the first.
        const int from = pair == 0 ? s0 : s2, to = pair == 0 ? s1 : s3;
        if (from == to) continue;
        const int u = from < to ? from : to;
        const double sign = (from < to ? 1.0 : -1.0) * orientation;
        const int stepAxis = pair == 0 ? b : c;
        int pos[3];
        pos[n] = p;
        pos[b] = pair == 0 ? u : s0 - 1;
        pos[c] = pair == 0 ? s2 - 1 : u;
        bool inside = true;
        // H sits on the node planes along its own axis and in the cells across it. The bound is
        // therefore N along the step and N - 1 elsewhere, the opposite of the rule for voltage
        // edges.
        for (int a = 0; a < 3; ++a)
          if (pos[a] < 0 || pos[a] > (a == stepAxis ? N[a] : N[a] - 1)) inside = false;
        if (!inside) {
          refuse(s, "current source step", pos[0], pos[1], pos[2]);
          continue;
        }
        const uint32_t h = uint32_t(Subgrid_H_Position(rec, state, pos[0], pos[1], pos[2], stepAxis));
        // The lower end also selects the dual width. It has passed the range check, which allows 0
        // to N along the step axis, exactly the entries of the table.
        const double d = dual[stepAxis][std::size_t(u)];
        node.first.at(h) += float(sign * A * d);
        node.second.at(h) += float(sign * B * d);
      }
    }
  }
  // The coarse update samples a current half a step before a voltage
  // (ExcitationCurrent_Value); the copies follow it.
  const double half = 0.5 * double(Case_TimeStepUpdate);
  // The shift comes after the grouping, which compares the delays as the sources gave them. It is
  // applied once per node, not per source, since a node's delays are shared.
  for (Subgrid_SourceNode& node : nodes) {
    node.firstDelay = float(double(node.firstDelay) - half);
    node.secondDelay = float(double(node.secondDelay) - half);
  }
  state.hSources = std::move(nodes);
}

void Subgrid_BuildSources(Subgrid_SolverState& state, const Subgrid_Record& record, int nE, int nH, int s) {
  static const std::vector<ExcitationVoltageRecord> noVoltage;
  static const std::vector<ExcitationCurrentRecord> noCurrent;
  // The lists may be shorter than the number of sub-grids. A sub-grid without an entry gets an
  // empty list, for which the builders return without touching the state.
  const std::size_t k = std::size_t(s);
  Subgrid_BuildVoltageSources(k < Subgrid_VoltageLists.size() ? Subgrid_VoltageLists[k] : noVoltage, state, record, nE,
                              s);
  Subgrid_BuildCurrentSources(k < Subgrid_CurrentLists.size() ? Subgrid_CurrentLists[k] : noCurrent, state, record, nH,
                              s);
}

// ---------------------------------------------------------------------------
// Sources where a region's fields replace them

namespace {

// The samples of one kind that region `in` writes back: from[b] .. to[b]
// along every axis b.
void writtenRange(const Subgrid_InputRecord& in, int magnetic, int component, int from[3], int to[3]) {
  // The outermost overlap layer is not written back, so an overlapped side is drawn in by one. A
  // box 10 to 16 with overlaps of 3 writes nodes 10 - 3 + 1 = 8 to 16 + 3 - 1 = 18, and cells 8 to
  // 17. Without overlaps it writes nodes 10 to 16 and cells 10 to 15.
  const int lo[3] = {in.fx0, in.fy0, in.fz0}, hi[3] = {in.fx1, in.fy1, in.fz1};
  const int mLo[3] = {in.overlap[0], in.overlap[2], in.overlap[4]};
  const int mHi[3] = {in.overlap[1], in.overlap[3], in.overlap[5]};
  for (int b = 0; b < 3; ++b) {
    // Along b the sample sits on a node (E across b, H along b) or in a
    // cell (the other two).
    const bool node = magnetic ? b == component : b != component;
    from[b] = lo[b] - mLo[b] + (mLo[b] > 0 ? 1 : 0);
    to[b] = hi[b] + mHi[b] - (mHi[b] > 0 ? 1 : 0) - (node ? 0 : 1);
  }
}

}  // namespace

// Returns 0 for a sample the region does not write, 1 for one it writes and also drives with a
// fine copy, and 2 for one it writes without driving it, which loses the source. Callers look for
// 2.
int Subgrid_WriteBackPlace(const Subgrid_InputRecord& in, const Subgrid_DriveSample& q, bool fineCopy) {
  const int lo[3] = {in.fx0, in.fy0, in.fz0}, hi[3] = {in.fx1, in.fy1, in.fz1};
  int from[3], to[3];
  writtenRange(in, q.magnetic, q.component, from, to);
  bool written = true, inner = true;
  for (int b = 0; b < 3; ++b) {
    if (q.p[b] < from[b] || q.p[b] > to[b]) written = false;
    // The copies: a voltage path's fine edges between nodes of the refined
    // box (its faces included); a loop's fine H inside it, its low faces
    // included and its high ones not.
    const bool node = q.magnetic ? b == q.component : b != q.component;
    // Take a box 10 to 16 with overlaps of 3 and an x edge of a voltage path, its other
    // coordinates inside. At x = 15 the fine copy covers it. At x = 16 it lies in the overlap,
    // still written but past the limit of 15, and the result is 2.
    const int innerTo = q.magnetic ? hi[b] - 1 : hi[b] - (node ? 0 : 1);
    if (q.p[b] < lo[b] || q.p[b] > innerTo) inner = false;
  }
  if (!written) return 0;
  return fineCopy && inner ? 1 : 2;
}

Subgrid_Drive Subgrid_PathDrive(const std::string& what, bool fineCopy, const int ends[6]) {
  Subgrid_Drive d;
  d.what = what;
  d.fineCopy = fineCopy;
  ExcitationVoltageRecord r;
  r.i0 = ends[0], r.j0 = ends[1], r.k0 = ends[2];
  r.i1 = ends[3], r.j1 = ends[4], r.k1 = ends[5];
  // The bounds reach 2 to the power 24 cells either way instead of one worker's share, so the path
  // is described as a whole. It goes through the same kind of segments the voltage builder reads,
  // and the two agree on which edges a source uses.
  const SubdomainRow everywhere{-(1 << 24), 1 << 24, -(1 << 24), 1 << 24, -(1 << 24), 1 << 24};
  const int kinds[6] = {0, 0, 0, 0, 0, 0};
  ExcitationVoltage_BuildPath(r, everywhere, kinds);
  for (const PathSegment& g : r.segments) {
    Subgrid_DriveSample q;
    q.component = g.i0 != g.i1 ? 0 : (g.j0 != g.j1 ? 1 : 2);
    // Only the place counts here, so the low end is taken and the direction is dropped.
    q.p[0] = std::min(g.i0, g.i1), q.p[1] = std::min(g.j0, g.j1), q.p[2] = std::min(g.k0, g.k1);
    d.samples.push_back(q);
  }
  return d;
}

namespace {

// The H sample of one loop entry (a0, a1, b0, b1) in the plane's cyclic
// axes, as the solver's current update indexes it.
Subgrid_DriveSample loopSample(int type, int plane, const int en[4]) {
  // Has to place the sample where the current builder and the coarse update place it. Type 5,
  // plane 4 and entry 3, 4, 2, 2 give normal 2, axis 0 and the position (3, 1, 3), as the builder
  // gets from the same numbers.
  const int normal = type <= 2 ? 0 : (type <= 4 ? 1 : 2);
  const int ua = (normal + 1) % 3, vb = (normal + 2) % 3;
  int P = type % 2 == 1 ? plane - 1 : plane;
  // On a two-dimensional case with the loop's normal along the flat axis the plane is taken as it
  // stands, whatever the parity of the type.
  if (Case_Is2D && Case_FlatAxis == normal) P = plane;
  const int axis = en[0] != en[1] ? ua : vb;
  const int other = axis == ua ? vb : ua;
  Subgrid_DriveSample q;
  q.magnetic = 1;
  q.component = axis;
  q.p[normal] = P;
  q.p[axis] = axis == ua ? std::min(en[0], en[1]) : std::min(en[2], en[3]);
  // Across the step the sample lies in the cell below the loop's line, hence the 1 taken off.
  // Along the step the low end is used unchanged.
  q.p[other] = (other == ua ? en[0] : en[2]) - 1;
  return q;
}

}  // namespace

Subgrid_Drive Subgrid_LoopDrive(const std::string& what, bool fineCopy, int type, int plane,
                                const std::vector<int32_t>& points) {
  Subgrid_Drive d;
  d.what = what;
  d.fineCopy = fineCopy;
  if (type < 1 || type > 6) return d;
  // The points are stored as pairs, and the modulo below joins the last one back to the first. The
  // square (2, 2), (4, 2), (4, 3), (2, 3) gives 2 + 1 + 2 + 1 = 6 unit steps. Two equal neighbours
  // add nothing, and an empty list leaves the loop unentered.
  const std::size_t m = points.size() / 2;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = (i + 1) % m;
    const int u0 = points[2 * i], v0 = points[2 * i + 1], u1 = points[2 * j], v1 = points[2 * j + 1];
    if (u0 != u1 && v0 != v1) {  // a diagonal entry is kept whole
      const int en[4] = {u0, u1, v0, v1};
      d.samples.push_back(loopSample(type, plane, en));
    } else if (u0 != u1) {
      for (int u = std::min(u0, u1); u < std::max(u0, u1); ++u) {
        const int en[4] = {u, u + 1, v0, v0};
        d.samples.push_back(loopSample(type, plane, en));
      }
    } else if (v0 != v1) {
      for (int v = std::min(v0, v1); v < std::max(v0, v1); ++v) {
        const int en[4] = {u0, u0, v, v + 1};
        d.samples.push_back(loopSample(type, plane, en));
      }
    }
  }
  return d;
}

// Describes the element by one box of edges instead of single samples. The ends are nodes, so the
// high one loses 1 along the element's axis: nodes 4 to 6 hold the edges 4 and 5. The ends must be
// given low corner first, since a box with hi below lo is skipped as empty.
Subgrid_Drive Subgrid_LumpedElementDrive(const std::string& what, int axis, const int ends[6]) {
  Subgrid_Drive d;
  d.what = what;
  d.verb = "lies on";
  d.advice = "a lumped element has no copy in a region and belongs in the outermost overlap layer or beyond";
  if (axis < 0 || axis > 2) return d;
  Subgrid_DriveBox b;
  b.component = axis;
  for (int a = 0; a < 3; ++a) {
    b.lo[a] = ends[a];
    b.hi[a] = ends[3 + a] - (a == axis ? 1 : 0);
  }
  d.boxes.push_back(b);
  return d;
}

namespace {

// The tangential E of the node plane P across axis a, over the nodes
// lo .. hi (x, y, z) of the two other axes.
void addPlaneE(Subgrid_Drive& d, int a, int P, const int lo[3], const int hi[3]) {
  // The two tangential components are those following a in cyclic order. Each needs a box of its
  // own, because the high bound drops by 1 along the component's direction and stays at the last
  // node across it.
  for (int t = 1; t <= 2; ++t) {
    Subgrid_DriveBox b;
    b.component = (a + t) % 3;
    for (int x = 0; x < 3; ++x) {
      b.lo[x] = x == a ? P : lo[x];
      b.hi[x] = x == a ? P : hi[x] - (x == b.component ? 1 : 0);
    }
    d.boxes.push_back(b);
  }
}

// The tangential H of the cells P - 1 and P across axis a, over the
// same extent.
void addPlaneH(Subgrid_Drive& d, int a, int P, const int lo[3], const int hi[3]) {
  for (int t = 1; t <= 2; ++t) {
    // Two layers are taken, one on either side of the plane, where E needed just the plane itself.
    // The bounds are also the reverse of those for E: H reaches the last node along its own
    // direction and stops one short across it.
    Subgrid_DriveBox b;
    b.magnetic = 1;
    b.component = (a + t) % 3;
    for (int x = 0; x < 3; ++x) {
      b.lo[x] = x == a ? P - 1 : lo[x];
      b.hi[x] = x == a ? P : hi[x] - (x == b.component ? 0 : 1);
    }
    d.boxes.push_back(b);
  }
}

}  // namespace

std::vector<Subgrid_Drive> Subgrid_FaceDrives(const int kinds[6], const int cells[3]) {
  std::vector<Subgrid_Drive> out;
  for (int f = 0; f < 6; ++f) {
    const int k = kinds[f];
    const bool wall = k == CaseRecord::kFacePec || k == CaseRecord::kFacePecMirror;
    // Other face kinds give no drive, so a region may lie against such a face without an overlap.
    // The index f runs low side, high side for x, then y, then z, which is why f / 2 is the axis
    // and f % 2 the side.
    if (!wall && k != CaseRecord::kFaceMur && k != CaseRecord::kFaceUpml) continue;
    const int a = f / 2;
    char what[120];
    std::snprintf(what, sizeof what, "the domain face %c%c (%s)", "xyz"[a], f % 2 ? '+' : '-',
                  wall ? "electric wall" : (k == CaseRecord::kFaceMur ? "Mur face" : "uniaxial absorbing layer"));
    Subgrid_Drive d;
    d.what = what;
    d.verb = "sets";
    d.advice = "a region needs an overlap layer on a side that lies on a domain face";
    const int lo[3] = {0, 0, 0};
    addPlaneE(d, a, f % 2 ? cells[a] : 0, lo, cells);
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<Subgrid_Drive> Subgrid_PlaneWaveDrives(bool on, bool scattered, const int box[6],
                                                   const unsigned char faces[6], const int cells[3],
                                                   int collapsedAxis) {
  std::vector<Subgrid_Drive> out;
  if (!on) return out;
  Subgrid_Drive d;
  d.what = "the plane wave";
  if (scattered) {
    // Its incident-field terms act on the E of every cell that is not
    // vacuum; the fine material of a region gets none.
    d.verb = "acts on";
    d.advice = "a scattered-field plane wave acts on every cell that is not vacuum and a region has no copy of it, "
               "so a case with one takes no sub-grids";
    for (int c = 0; c < 3; ++c) {
      Subgrid_DriveBox b;
      b.component = c;
      // Covers every E edge of the domain, so a region that writes back any E meets it and is
      // refused.
      for (int x = 0; x < 3; ++x) b.lo[x] = 0, b.hi[x] = cells[x] - (x == c ? 1 : 0);
      d.boxes.push_back(b);
    }
    out.push_back(std::move(d));
    return out;
  }
  d.verb = "drives";
  d.advice = "a region belongs wholly on one side of the plane wave's plane, with its outermost overlap layer on the "
             "plane or beyond";
  int flat = -1, flats = 0;
  // Counts the axes along which the box has no thickness, the collapsed one left out. A box with x
  // from 5 to 5 and 0 to 20 along y and z gives flat = 0 and flats = 1, and planes are then added
  // at x = 5 alone.
  for (int a = 0; a < 3; ++a)
    if (a != collapsedAxis && box[2 * a] == box[2 * a + 1]) flat = a, ++flats;
  // The tangential extent one node wider on each side than the box: the
  // corrections' ranges on a worker may reach its rim.
  const int lo[3] = {box[0] - 1, box[2] - 1, box[4] - 1}, hi[3] = {box[1] + 1, box[3] + 1, box[5] + 1};
  for (int a = 0; a < 3; ++a) {
    if (a == collapsedAxis) continue;
    // A box flat along one axis injects on that plane only; one flat along
    // two injects nowhere; on a two-dimensional case every face counts.
    if (collapsedAxis < 0 && (flats != 1 || a != flat)) continue;
    for (int side = 0; side < 2; ++side) {
      const int f = 2 * a + side;
      if (!faces[f]) continue;
      // A flat box has both sides in one place, and the low side has already added it. The high
      // side still counts when the low one is inactive.
      if (side == 1 && faces[2 * a] && box[2 * a] == box[2 * a + 1]) continue;  // the same plane
      addPlaneE(d, a, box[f], lo, hi);
      addPlaneH(d, a, box[f], lo, hi);
    }
  }
  if (!d.boxes.empty()) out.push_back(std::move(d));
  return out;
}

namespace {

// The refusal text of sample q of drive d in region s.
std::string refusalText(const Subgrid_InputRecord& in, int s, const Subgrid_Drive& d, const Subgrid_DriveSample& q) {
  char where[200];
  const char axis = "xyz"[q.component];
  // An edge is named by both ends: each comparison adds 1 to the coordinate along its component
  // and 0 to the others. An H sample has no such ends and is named by its position.
  if (q.magnetic)
    std::snprintf(where, sizeof where, "%s the coarse H%c at (%d, %d, %d)", d.verb.empty() ? "drives" : d.verb.c_str(),
                  axis, q.p[0], q.p[1], q.p[2]);
  else
    std::snprintf(where, sizeof where, "%s the coarse edge from (%d, %d, %d) to (%d, %d, %d)",
                  d.verb.empty() ? "runs along" : d.verb.c_str(), q.p[0], q.p[1], q.p[2], q.p[0] + (q.component == 0),
                  q.p[1] + (q.component == 1), q.p[2] + (q.component == 2));
  // Where the region drives a copy of its own.
  std::string advice = d.advice;
  // A drive that brings no advice gets a default chosen from what the sample shows: no fine copy
  // is worded as a port, a magnetic sample as a current source, and the rest as a voltage source.
  if (advice.empty())
    advice = std::string(!d.fineCopy   ? "a port belongs in"
                         : q.magnetic ? "a current source belongs inside the refined box (off its three high "
                                        "faces), in"
                                      : "a voltage source belongs in the refined box, in") +
             " the outermost overlap layer or beyond";
  char text[1200];
  std::snprintf(text, sizeof text,
                "%s %s, inside sub-grid %d, whose fields replace it every step; %s (refined box %d..%d, %d..%d, "
                "%d..%d; overlap layers %d, %d, %d, %d, %d, %d).",
                d.what.c_str(), where, s, advice.c_str(), in.fx0, in.fx1, in.fy0, in.fy1, in.fz0, in.fz1,
                in.overlap[0], in.overlap[1], in.overlap[2], in.overlap[3], in.overlap[4], in.overlap[5]);
  return text;
}

// The first sample of drive d that region `in` writes back without driving
// it: its single samples in order, then its boxes (each clipped to the
// written range first).
bool firstLost(const Subgrid_InputRecord& in, const Subgrid_Drive& d, Subgrid_DriveSample& lost) {
  // Both lists are searched in a fixed order and the first hit ends the search, so the same case
  // names the same sample each time.
  for (const Subgrid_DriveSample& q : d.samples)
    if (Subgrid_WriteBackPlace(in, q, d.fineCopy) == 2) {
      lost = q;
      return true;
    }
  // Clipping first keeps the search within the region even when a box spans the whole domain or
  // reaches past its rim. Every remaining sample is one the region writes, so the place is 1 or 2,
  // and without a fine copy the first sample already counts as lost.
  for (const Subgrid_DriveBox& b : d.boxes) {
    int from[3], to[3];
    writtenRange(in, b.magnetic, b.component, from, to);
    int lo[3], hi[3];
    bool empty = false;
    for (int x = 0; x < 3; ++x) {
      lo[x] = std::max(b.lo[x], from[x]);
      hi[x] = std::min(b.hi[x], to[x]);
      if (lo[x] > hi[x]) empty = true;
    }
    if (empty) continue;
    Subgrid_DriveSample q;
    q.magnetic = b.magnetic;
    q.component = b.component;
    // The sample's own position serves as the loop counters, so q is complete whenever the test
    // runs and can be handed out as it is.
    for (q.p[0] = lo[0]; q.p[0] <= hi[0]; ++q.p[0])
      for (q.p[1] = lo[1]; q.p[1] <= hi[1]; ++q.p[1])
        for (q.p[2] = lo[2]; q.p[2] <= hi[2]; ++q.p[2])
          if (Subgrid_WriteBackPlace(in, q, d.fineCopy) == 2) {
            lost = q;
            return true;
          }
  }
  return false;
}

}  // namespace

// Goes region by region and returns the text for the first conflict; an empty string means there
// is none. The count is capped by the records present, so it may be larger than the list.
std::string Subgrid_OverlapRefusal(const std::vector<Subgrid_InputRecord>& regions, int count,
                                   const std::vector<Subgrid_Drive>& drives) {
  const int n = std::min(count, int(regions.size()));
  for (int s = 0; s < n; ++s) {
    const Subgrid_InputRecord& in = regions[std::size_t(s)];
    for (const Subgrid_Drive& d : drives) {
      Subgrid_DriveSample q;
      if (firstLost(in, d, q)) return refusalText(in, s, d, q);
    }
  }
  return std::string();
}

std::vector<Subgrid_Drive> Subgrid_CollectDrives() {
  std::vector<Subgrid_Drive> drives;
  // Voltage and current sources are numbered separately, each from 1, and ports take no number.
  // The counters follow the order of the list.
  int voltages = 0, currents = 0;
  for (const Excitation_WholeSource& w : Excitation_SubgridSources) {
    char what[200];
    if (w.kind == 2) {
      std::snprintf(what, sizeof what, "the current source %d \"%s\"", ++currents, w.name.c_str());
      drives.push_back(Subgrid_LoopDrive(what, true, w.type, w.plane, w.points));
    } else if (w.kind == 1) {
      std::snprintf(what, sizeof what, "the port \"%s\"", w.name.c_str());
      drives.push_back(Subgrid_PathDrive(what, false, w.ends));
    } else {
      std::snprintf(what, sizeof what, "the voltage source %d \"%s\"", ++voltages, w.name.c_str());
      drives.push_back(Subgrid_PathDrive(what, true, w.ends));
    }
  }
  int elements[3] = {0, 0, 0};
  for (const LumpedElementWhole& e : LumpedElement_Wholes) {
    static const char* const kinds[3] = {"resistor", "capacitor", "inductor"};
    // A kind outside 0 to 2 is named and counted as a resistor, which keeps both array indices in
    // range. The name affects the message alone, not the position tested.
    const int k = e.kind >= 0 && e.kind <= 2 ? e.kind : 0;
    char what[200];
    std::snprintf(what, sizeof what, "the lumped %s %d \"%s\"", kinds[k], ++elements[k], e.name.c_str());
    drives.push_back(Subgrid_LumpedElementDrive(what, e.axis, e.ends));
  }
  for (Subgrid_Drive& d : Subgrid_FaceDrives(Face_KindGlobal, Case_CellCount)) drives.push_back(std::move(d));
  // What was gathered up to here is in global positions. What follows comes from lists held per
  // worker, and process 0 leaves before them.
  if (Mpi_Rank == 0) return drives;
  // A worker's own parts of what process 0 keeps no whole copy of: the
  // current loops of wave ports (entries in global indices) and the planes
  // of waveguide ports (local nodes).
  for (const ExcitationCurrentRecord& r : ExcitationCurrent_List) {
    if (!r.onWorker || r.type < 1 || r.type > 6) continue;
    bool whole = false;
    // A loop already added from the whole sources must not be added again as a port, since it
    // would then be judged without its fine copy and refused even where the region drives it. The
    // match is by name.
    for (const Excitation_WholeSource& w : Excitation_SubgridSources) whole = whole || (w.kind == 2 && w.name == r.name);
    if (whole) continue;
    Subgrid_Drive d;
    d.what = "the port \"" + r.name + "\"";
    for (int q = 0; q < r.entryCount(); ++q) d.samples.push_back(loopSample(r.type, r.plane, &r.entries[std::size_t(4 * q)]));
    drives.push_back(std::move(d));
  }
  int origin[3] = {0, 0, 0};
  // The local position of the global origin turns local indices back into global ones by
  // subtraction: if it is -20, local 5 is global 5 + 20 = 25. The lists below that hold local
  // positions are shifted this way; the loop entries above were global already.
  Grid_GlobalToLocal(0, 0, 0, origin[0], origin[1], origin[2]);
  for (const ExcitationPortRecord* p = Port_Excitation_List; p; p = p->next) {
    if (!p->onThisRank || p->normalAxis < 0 || p->normalAxis > 2) continue;
    Subgrid_Drive d;
    d.what = "the waveguide port \"" + p->name + "\"";
    const int a = p->normalAxis, u = (a + 1) % 3, v = (a + 2) % 3;
    // The tangential E of its plane.
    for (int c = 0; c < 2; ++c) {
      const int along = c == 0 ? u : v;
      for (int i = p->uFirst; i <= p->uLast; ++i)
        for (int j = p->vFirst; j <= p->vLast; ++j) {
          // An edge starting at the last node would leave the port, so the last row is dropped
          // along the edge's direction and kept across it.
          if ((along == u && i == p->uLast) || (along == v && j == p->vLast)) continue;
          Subgrid_DriveSample q;
          q.component = along;
          q.p[a] = p->planeIndex - origin[a];
          q.p[u] = i - origin[u];
          q.p[v] = j - origin[v];
          d.samples.push_back(q);
        }
    }
    drives.push_back(std::move(d));
  }
  // The H that the waveguide ports' terminators write into the main grid
  // beside each joined face (loadInterfaceFace), apertures included.
  for (const PMLTerminator* t = PMLTerminator_List; t; t = t->next) {
    if (!t->active) continue;
    Subgrid_Drive d;
    d.what = "the terminator of the waveguide port \"" + t->name + "\"";
    d.advice = "a port's terminator has no copy in a region and belongs in the outermost overlap layer or beyond";
    for (int f = 0; f < 6; ++f) {
      if (t->faceKind[f] != Terminator_FaceJoined) continue;
      const int n = f / 2, u = (n + 1) % 3, v = (n + 2) % 3;
      const int b = f % 2 == 0 ? t->localStart[n] - 1 : t->localStart[n];
      for (int c = 0; c < 2; ++c) {
        const int along = c == 0 ? u : v, across = c == 0 ? v : u;
        // H along its own direction lies on nodes and takes the end position too, while across it
        // H lies in cells and stops one earlier.
        Subgrid_DriveBox x;
        x.magnetic = 1;
        x.component = along;
        x.lo[n] = x.hi[n] = b - origin[n];
        x.lo[along] = t->localStart[along] - origin[along];
        x.hi[along] = t->localEnd[along] - origin[along];
        x.lo[across] = t->localStart[across] - origin[across];
        x.hi[across] = t->localEnd[across] - 1 - origin[across];
        d.boxes.push_back(x);
      }
    }
    if (!d.boxes.empty()) drives.push_back(std::move(d));
  }
  // The planar sources' passes on this worker.
  for (const Planar_Excitation& e : WorkerList_PlanarSource) {
    if (!e.onWorker || e.component < 0 || e.component > 5) continue;
    Subgrid_Drive d;
    d.what = "the planar source \"" + e.name + "\"";
    d.verb = "drives";
    d.advice = "a planar source has no copy in a region and belongs in the outermost overlap layer or beyond";
    Subgrid_DriveBox x;
    // Components 0 to 2 are E and 3 to 5 are H, in x, y, z order, so component 4 becomes the y
    // component of H. The bounds are taken as inclusive at both ends, with no 1 removed.
    x.magnetic = e.component >= 3 ? 1 : 0;
    x.component = e.component % 3;
    const int lo[3] = {e.i0, e.j0, e.k0}, hi[3] = {e.i1, e.j1, e.k1};
    for (int a = 0; a < 3; ++a) x.lo[a] = lo[a] - origin[a], x.hi[a] = hi[a] - origin[a];
    d.boxes.push_back(x);
    drives.push_back(std::move(d));
  }
  // The flat axis is used only on a two-dimensional case and when it is a real axis. Otherwise -1
  // is passed, which the plane wave's routine reads as three-dimensional.
  const int collapsed = Case_Is2D && Case_FlatAxis >= 0 && Case_FlatAxis <= 2 ? Case_FlatAxis : -1;
  for (Subgrid_Drive& d : Subgrid_PlaneWaveDrives(Case_PlaneWave != 0, PlaneWave_ScatteredFieldBox() != 0,
                                                  PlaneWave_Box, PlaneWave_FaceActive, Case_CellCount, collapsed))
    drives.push_back(std::move(d));
  // The dispersive edges of this worker (their pole update follows the E
  // update; a region's fine material has no poles).
  if (DM_CellsE) {
    Subgrid_Drive d;
    d.what = "the dispersive material";
    d.verb = "acts on";
    d.advice = "a region has no copy of a dispersive material, which belongs in the outermost overlap layer or beyond";
    // The edges of the three components lie one after another in a single list, so this index runs
    // on while m restarts. With counts 5, 3 and 2 the y edges begin at 5 and the z edges at 8.
    int e = 0;
    for (int c = 0; c < 3; ++c)
      for (int m = 0; m < DM_CountE[c]; ++m, ++e) {
        Subgrid_DriveSample q;
        q.component = c;
        q.p[0] = DM_CellsE[e].i - origin[0];
        q.p[1] = DM_CellsE[e].j - origin[1];
        q.p[2] = DM_CellsE[e].k - origin[2];
        d.samples.push_back(q);
      }
    if (!d.samples.empty()) drives.push_back(std::move(d));
  }
  return drives;
}

bool Subgrid_SourcesClearOfOverlaps() {
  // Process 0 and the workers keep the regions in different lists, and each tests its own drives.
  // The result is for this process alone and is not exchanged here, so one worker can get false
  // while the others get true.
  const std::vector<Subgrid_InputRecord>& regions = Mpi_Rank == 0 ? Subgrid_Connector_Records : Subgrid_InputRecords;
  const std::string text = Subgrid_OverlapRefusal(regions, Case_SubgridCount, Subgrid_CollectDrives());
  if (text.empty()) return true;
  if (Mpi_Rank == 0)
    std::printf("Process 0: %s\n", text.c_str());
  else
    std::printf("Worker %d: %s\n", Mpi_WorkerIndex, text.c_str());
  std::fflush(stdout);
  return false;
}
