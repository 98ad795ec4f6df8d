/*
 * Turns material lines and metal crossings into one permittivity and conductivity per fine edge,
 * using shared work tables indexed by fine node. The tables must be created first. Each line walk
 * then averages its edges and records sheet crossings and metal nodes. Closing the gaps between
 * metal nodes reads those crossings and overrides averages with metal, so it has to follow all the
 * walks. Vacuum then goes to directions still unset, and the copy into the record comes last,
 * before the tables are released.
 */
#include "Subgrid_FineMaterial.h"

#include <algorithm>
#include <cmath>

#include "Subgrid_Records.h"

Subgrid_NodeTable<Subgrid_NodeMaterial> Subgrid_NodeMaterials;
Subgrid_NodeTable<uint8_t> Subgrid_NodeMaterialMask;
// Distance from an edge's start node to the sheet that crosses it, in the unit of the fine widths.
// A value of -1 means no crossing, while 0 is a real crossing at the start node.
Subgrid_NodeTable<float> Subgrid_EdgeFillX, Subgrid_EdgeFillY, Subgrid_EdgeFillZ;
Subgrid_NodeTable<uint8_t> Subgrid_PECNodeMap;
// These counts bound the region that is reset to -1, so they must be set before the work tables
// are created.
int Subgrid_InnerCellsX = 0, Subgrid_InnerCellsY = 0, Subgrid_InnerCellsZ = 0;

namespace {

constexpr float kMetalSigma = 1e30f;
// No piece counts with a permittivity below this in the series mean.
constexpr double kSeriesEpsFloor = 1e-6;

Subgrid_NodeTable<float>& fillOf(int axis) {
  return axis == 0 ? Subgrid_EdgeFillX : axis == 1 ? Subgrid_EdgeFillY : Subgrid_EdgeFillZ;
}

int fineCells(const Subgrid_Record& r, int axis) {
  return axis == 0 ? r.fineCellsX : axis == 1 ? r.fineCellsY : r.fineCellsZ;
}

const std::vector<float>& fineWidths(const Subgrid_Record& r, int axis) {
  return axis == 0 ? r.fineWidthX : axis == 1 ? r.fineWidthY : r.fineWidthZ;
}

void setDirection(Subgrid_NodeMaterial& m, int d, float eps, float sigma) {
  (d == 0 ? m.epsX : d == 1 ? m.epsY : m.epsZ) = eps;
  (d == 0 ? m.sigmaX : d == 1 ? m.sigmaY : m.sigmaZ) = sigma;
  // Records the direction inside the node entry, which is the mask the vacuum fill tests.
  // Subgrid_NodeMaterialMask gets the same bit only through Subgrid_SetCellMaterial.
  m.setMask = uint8_t(m.setMask | (1u << d));
}

float epsOf(const Subgrid_NodeMaterial& m, int d) { return d == 0 ? m.epsX : d == 1 ? m.epsY : m.epsZ; }
float sigmaOf(const Subgrid_NodeMaterial& m, int d) { return d == 0 ? m.sigmaX : d == 1 ? m.sigmaY : m.sigmaZ; }

// The metal-node map of one fine cell: corner (a, b, c) of cell (i, j, k).
struct Cell {
  int i, j, k;
  // Returns a reference into the shared map, so a mark made for one cell is seen at once by the
  // cells visited after it.
  uint8_t& at(int a, int b, int c) const { return Subgrid_PECNodeMap(i + a, j + b, k + c); }
  bool m(int a, int b, int c) const { return at(a, b, c) != 0; }
};

// Marks among the two neighbours of node p along axis a (the lower only
// when p's index along a is at least 1).
int neighbourMarks(const int p[3], int a) {
  int q[3] = {p[0], p[1], p[2]};
  int n = 0;
  q[a] = p[a] + 1;
  // The upper neighbour may lie past the table and is tested; the lower one is within it whenever
  // the index is at least 1.
  if (Subgrid_PECNodeMap.inside(q[0], q[1], q[2]) && Subgrid_PECNodeMap(q[0], q[1], q[2])) ++n;
  if (p[a] >= 1) {
    q[a] = p[a] - 1;
    if (Subgrid_PECNodeMap(q[0], q[1], q[2])) ++n;
  }
  return n;
}

// Resolves one face with the corners P and Q to choose from: u below 0.5
// marks P, above marks Q, 0.5 the one with more marked neighbours along the
// tie axis (both on equal counts).
void resolveFace(const Cell& c, double u, const int P[3], const int Q[3], int tieAxis) {
  if (u < 0.5) {
    c.at(P[0], P[1], P[2]) = 1;
  } else if (u > 0.5) {
    c.at(Q[0], Q[1], Q[2]) = 1;
  } else {
    const int p[3] = {c.i + P[0], c.j + P[1], c.k + P[2]};
    const int q[3] = {c.i + Q[0], c.j + Q[1], c.k + Q[2]};
    const int np = neighbourMarks(p, tieAxis), nq = neighbourMarks(q, tieAxis);
    // The two tests overlap on purpose: equal counts pass both, and both corners are marked.
    if (np >= nq) c.at(P[0], P[1], P[2]) = 1;
    if (nq >= np) c.at(Q[0], Q[1], Q[2]) = 1;
  }
}

}  // namespace

void Subgrid_ResetCellTables(int ratioX, int ratioY, int ratioZ) {
  const int n[3] = {ratioX * Subgrid_InnerCellsX, ratioY * Subgrid_InnerCellsY, ratioZ * Subgrid_InnerCellsZ};
  for (int a = 0; a < 3; ++a) {
    Subgrid_NodeTable<float>& f = fillOf(a);
    // With ratio 3 and 4 inner cells, nodes 0 .. 12 are reset, clipped to the table. Entries
    // beyond keep their value.
    for (int i = 0; i <= n[0] && i < f.n1; ++i)
      for (int j = 0; j <= n[1] && j < f.n2; ++j)
        for (int k = 0; k <= n[2] && k < f.n3; ++k) f(i, j, k) = -1.0f;
  }
}

void Subgrid_CreateWorkTables(int n1, int n2, int n3, int ratioX, int ratioY, int ratioZ) {
  // Fine nodes run 0 .. n, and the extra entry n + 1 takes the mark or neighbour lookup one step
  // past the last node.
  Subgrid_NodeMaterials.assign(n1 + 2, n2 + 2, n3 + 2, Subgrid_NodeMaterial{});
  Subgrid_NodeMaterialMask.assign(n1 + 2, n2 + 2, n3 + 2, 0);
  Subgrid_PECNodeMap.assign(n1 + 2, n2 + 2, n3 + 2, 0);
  for (int a = 0; a < 3; ++a) fillOf(a).assign(n1 + 2, n2 + 2, n3 + 2, 0.0f);
  // Must follow the assignment of 0.0f above: a fill of 0 would be read as a crossing at the start
  // of the edge.
  Subgrid_ResetCellTables(ratioX, ratioY, ratioZ);
}

void Subgrid_ReleaseWorkTables() {
  Subgrid_NodeMaterials.release();
  Subgrid_NodeMaterialMask.release();
  Subgrid_PECNodeMap.release();
  for (int a = 0; a < 3; ++a) fillOf(a).release();
}

Subgrid_NodeMaterial& Subgrid_SetCellMaterial(int i, int j, int k, int direction, float value, float sigma) {
  Subgrid_NodeMaterial& m = Subgrid_NodeMaterials(i, j, k);
  setDirection(m, direction, value, sigma);
  Subgrid_NodeMaterialMask(i, j, k) = uint8_t(Subgrid_NodeMaterialMask(i, j, k) | (1u << direction));
  return m;
}

// Averages over the cell's twelve edges. The four along the axis give their own crossing position;
// crossed edges across the axis count as 0 at the near end and as w at the far end. With w = 2,
// one crossing at 0.5 and one on a far edge give (0.5 + 2) / 2 / 2 = 0.625. A cell without
// crossings gives 0.
double Subgrid_CrossingCentroid(int axis, int i, int j, int k, const Subgrid_Record& r) {
  const int base[3] = {i, j, k};
  const double w = fineWidths(r, axis)[std::size_t(base[axis])];
  const int b = (axis + 1) % 3, c = (axis + 2) % 3;
  double sum = 0.0;
  int count = 0;
  auto take = [&](int d, int oa, int ob, int oc, bool own, double add) {
    int p[3] = {base[0], base[1], base[2]};
    p[axis] += oa;
    p[b] += ob;
    p[c] += oc;
    const float f = fillOf(d)(p[0], p[1], p[2]);
    // Skips the -1 of an uncrossed edge but accepts a crossing at 0, with a small tolerance for
    // rounding.
    if (f > -1e-6f) {
      sum += own ? double(f) : add;
      ++count;
    }
  };
  for (int ob = 0; ob <= 1; ++ob)
    for (int oc = 0; oc <= 1; ++oc) take(axis, 0, ob, oc, true, 0.0);
  for (int o = 0; o <= 1; ++o) {
    take(b, 0, 0, o, false, 0.0);
    take(c, 0, o, 0, false, 0.0);
    take(b, 1, 0, o, false, w);
    take(c, 1, o, 0, false, w);
  }
  return count ? sum / w / count : sum / w;
}

// Works in three sweeps, each seeing the marks of those before it. It only ever sets marks on
// corners that were clear, never removes one, and returns how many cases it resolved. A tie on a
// face counts once although it marks two nodes.
int Subgrid_PropagatePECNodes(const Subgrid_Record& r) {
  const int N1 = r.fineCellsX, N2 = r.fineCellsY, N3 = r.fineCellsZ;
  int marks = 0;
  // 1. Two marked corners on a body diagonal.
  for (int i = 0; i < N1; ++i)
    for (int j = 0; j < N2; ++j)
      for (int k = 0; k < N3; ++k) {
        const Cell c{i, j, k};
        int n = 0;
        // The bits of t are the corner offsets: t = 5 is corner (1, 0, 1).
        for (int t = 0; t < 8; ++t) n += c.m(t & 1, (t >> 1) & 1, (t >> 2) & 1);
        if (n != 2) continue;
        if (c.m(0, 0, 0) && c.m(1, 1, 1)) {
          // The new corner shares an edge with one marked corner and a face diagonal with the
          // other. Here (1, 0, 0) adjoins (0, 0, 0) and lies diagonal to (1, 1, 1) on the face x =
          // i + 1, a pattern the next sweep handles.
          c.at(1, 0, 0) = 1;
          ++marks;
        } else if (c.m(1, 0, 0) && c.m(0, 1, 1)) {
          c.at(0, 0, 0) = 1;
          ++marks;
        } else if (c.m(0, 1, 0) && c.m(1, 0, 1)) {
          c.at(0, 0, 0) = 1;
          ++marks;
        } else if (c.m(0, 0, 1) && c.m(1, 1, 0)) {
          c.at(0, 1, 0) = 1;
          ++marks;
        }
      }
  // 2. Two marked corners on a face diagonal, joined on the side of the
  // crossings' centroid.
  for (int i = 0; i < N1; ++i)
    for (int j = 0; j < N2; ++j)
      for (int k = 0; k < N3; ++k) {
        const Cell c{i, j, k};
        double centroid[3];
        bool known[3] = {false, false, false};
        auto g = [&](int a) {
          // Computed on first use and kept for the cell's three faces. This stays valid because
          // the sweep changes marks but not fills.
          if (!known[a]) {
            centroid[a] = Subgrid_CrossingCentroid(a, i, j, k, r);
            known[a] = true;
          }
          return centroid[a];
        };
        // One face: its corners A (origin), B (along the first axis), C (the
        // second), D (both); first/second axes and the tie axis.
        auto face = [&](const int A[3], const int B[3], const int C[3], const int D[3], int u1, int u2, int tie) {
          // Read afresh for each face, since an earlier face of the same cell may have marked a
          // shared corner.
          const bool a = c.m(A[0], A[1], A[2]), b = c.m(B[0], B[1], B[2]);
          const bool cc = c.m(C[0], C[1], C[2]), d = c.m(D[0], D[1], D[2]);
          if (a && d && !b && !cc) {
            // Measures the centroid along the diagonal from C to B. With g(u1) = 0.2 and g(u2) =
            // 0.8 it is (0.2 + 1 - 0.8) / 2 = 0.2, so C, at (0, 1) on the face, is marked.
            resolveFace(c, (g(u1) + 1.0 - g(u2)) / 2.0, C, B, tie);
            ++marks;
          } else if (b && cc && !a && !d) {
            // Here the free corners are A and D, so the mean of both shares decides: 0.7 and 0.9
            // give 0.8 and mark D.
            resolveFace(c, (g(u1) + g(u2)) / 2.0, A, D, tie);
            ++marks;
          }
        };
        static const int O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
        static const int XY[3] = {1, 1, 0}, XZ[3] = {1, 0, 1}, YZ[3] = {0, 1, 1};
        // Only the three low faces are handled; inside the box, a cell's high faces are the low
        // faces of its next neighbours. The tie axis is the face normal.
        face(O, X, Y, XY, 0, 1, 2);  // z = k
        face(O, X, Z, XZ, 0, 2, 1);  // y = j
        face(O, Y, Z, YZ, 1, 2, 0);  // x = i
      }
  // 3. Six marked corners: the two left on a body diagonal.
  for (int i = 0; i < N1; ++i)
    for (int j = 0; j < N2; ++j)
      for (int k = 0; k < N3; ++k) {
        const Cell c{i, j, k};
        int n = 0;
        for (int t = 0; t < 8; ++t) n += c.m(t & 1, (t >> 1) & 1, (t >> 2) & 1);
        if (n != 6) continue;
        if (!c.m(0, 0, 0) && !c.m(1, 1, 1)) {
          c.at(0, 0, 0) = 1;
          ++marks;
        } else if (!c.m(1, 0, 0) && !c.m(0, 1, 1)) {
          c.at(1, 0, 0) = 1;
          ++marks;
        } else if (!c.m(0, 1, 0) && !c.m(1, 0, 1)) {
          c.at(0, 1, 0) = 1;
          ++marks;
        } else if (!c.m(0, 0, 1) && !c.m(1, 1, 0)) {
          c.at(0, 0, 1) = 1;
          ++marks;
        }
      }
  return marks;
}

void Subgrid_ApplyMetalCells(const Subgrid_Record& r) {
  // One pass can create new patterns in cells already visited, so passes repeat until one finds
  // nothing. This ends because every counted case marks at least one clear node and the table is
  // finite.
  while (Subgrid_PropagatePECNodes(r) != 0) {
  }
  for (int i = 0; i < r.fineCellsX; ++i)
    for (int j = 0; j < r.fineCellsY; ++j)
      for (int k = 0; k < r.fineCellsZ; ++k) {
        if (!Subgrid_PECNodeMap(i, j, k)) continue;
        // An edge between two marked nodes becomes metal whatever the line walk stored there
        // before.
        if (Subgrid_PECNodeMap(i + 1, j, k)) Subgrid_SetCellMaterial(i, j, k, 0, 1.0f, kMetalSigma);
        if (Subgrid_PECNodeMap(i, j + 1, k)) Subgrid_SetCellMaterial(i, j, k, 1, 1.0f, kMetalSigma);
        if (Subgrid_PECNodeMap(i, j, k + 1)) Subgrid_SetCellMaterial(i, j, k, 2, 1.0f, kMetalSigma);
      }
}

void Subgrid_FillDefaultMaterial(const Subgrid_Record& r) {
  const int N[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
  for (int i = 0; i <= N[0]; ++i)
    for (int j = 0; j <= N[1]; ++j)
      for (int k = 0; k <= N[2]; ++k)
        for (int d = 0; d < 3; ++d)
          if (!(Subgrid_NodeMaterials(i, j, k).setMask & (1u << d))) Subgrid_SetCellMaterial(i, j, k, d, 1.0f, 0.0f);
  for (int i = 0; i <= N[0]; ++i)
    for (int j = 0; j <= N[1]; ++j)
      for (int k = 0; k <= N[2]; ++k) {
        const int p[3] = {i, j, k};
        for (int d = 0; d < 3; ++d) {
          // At the last node of an axis, the edge along that axis leaves the box and takes the
          // material of the last edge inside. With N = 6, node 6 copies the x values of node 5.
          // This needs the vacuum loop finished first, and a zero count has no inner neighbour to
          // copy.
          if (p[d] != N[d] || N[d] == 0) continue;
          int q[3] = {i, j, k};
          q[d] -= 1;
          const Subgrid_NodeMaterial& from = Subgrid_NodeMaterials(q[0], q[1], q[2]);
          setDirection(Subgrid_NodeMaterials(i, j, k), d, epsOf(from, d), sigmaOf(from, d));
        }
      }
}

void Subgrid_CopyMaterialTable(Subgrid_Record& r) {
  for (int i = 0; i <= r.fineCellsX; ++i)
    for (int j = 0; j <= r.fineCellsY; ++j)
      for (int k = 0; k <= r.fineCellsZ; ++k) {
        // The masks are not consulted: a direction never set would arrive as permittivity 0, which
        // is why the vacuum fill has to run before.
        const Subgrid_NodeMaterial& m = Subgrid_NodeMaterials(i, j, k);
        r.fineEpsX(i, j, k) = m.epsX;
        r.fineEpsY(i, j, k) = m.epsY;
        r.fineEpsZ(i, j, k) = m.epsZ;
        r.fineSigmaX(i, j, k) = m.sigmaX;
        r.fineSigmaY(i, j, k) = m.sigmaY;
        r.fineSigmaZ(i, j, k) = m.sigmaZ;
      }
}

void Subgrid_AverageEdge(int axis, const std::vector<EdgeSegment>& list, bool sheet, float sheetAt, int i, int j,
                         int k, float ell, const Subgrid_Record& r) {
  // Pieces below h (1/80 of the edge) are dropped, and a part whose pieces sum to less than t
  // (1/40) counts as having no material.
  const double t = double(ell) / 40.0, h = t / 2.0;
  // The permittivity is the series mean of the pieces (length over the sum
  // of length / eps), as on the main grid's edges: the field along the edge
  // is normal to every face that cuts it.  The conductivity is the mean
  // over the length.
  double sumInvEps[2] = {0, 0}, sumSigma[2] = {0, 0}, sumL[2] = {0, 0};
  auto add = [&](int acc, const EdgeSegment& s, double from, double to) {
    const double L = to - from;
    // Metal pieces add no length either, so both means run over the non-metal length alone. Halves
    // with eps 1 and 4 give 1 / (0.5 + 0.125) = 1.6, not the 2.5 of a plain mean.
    if (L < h || s.isPec != 0) return;
    sumInvEps[acc] += L / std::max(double(s.eps), kSeriesEpsFloor);
    sumSigma[acc] += double(s.sigma) * L;
    sumL[acc] += L;
  };
  const std::size_t n = list.size();
  auto endOf = [&](std::size_t q) { return q + 1 < n ? double(list[q + 1].position) : double(ell); };
  std::size_t split = n;  // the segment the sheet cuts
  if (sheet) {
    // Falls back to the last segment when none reaches the sheet. A sheet thus needs a non-empty
    // list, which Subgrid_WalkMaterialLine provides.
    split = n - 1;
    for (std::size_t q = 0; q < n; ++q)
      if (endOf(q) > double(sheetAt) - 1e-6) {
        split = q;
        break;
      }
  }
  for (std::size_t q = 0; q < n; ++q) {
    const double from = list[q].position, to = endOf(q);
    if (!sheet || q < split) {
      add(0, list[q], from, to);
    } else if (q == split) {
      // The cut segment feeds both accumulators: 0 collects what lies before the sheet, 1 what
      // lies after it.
      add(0, list[q], from, sheetAt);
      add(1, list[q], sheetAt, to);
    } else {
      add(1, list[q], from, to);
    }
  }
  double eps[2] = {0, 0}, sigma[2] = {0, 0};
  for (int a = 0; a < 2; ++a)
    if (sumL[a] >= t) {
      eps[a] = sumL[a] / sumInvEps[a];
      sigma[a] = sumSigma[a] / sumL[a];
    }
  const int p[3] = {i, j, k};
  if (!sheet) {
    if (sumL[0] >= t) {
      Subgrid_SetCellMaterial(i, j, k, axis, float(eps[0]), float(sigma[0]));
      return;
    }
  } else {
    const int side = sumL[1] <= sumL[0] ? 0 : 1;
    int q[3] = {i, j, k};
    q[axis] += side;
    Subgrid_PECNodeMap(q[0], q[1], q[2]) = 1;
    Subgrid_NodeTable<float>& fill = fillOf(axis);
    // No counted length before the sheet places the crossing on the start node. The previous edge
    // ends at that node, so its fill is set to its full width and both edges report the same
    // crossing.
    if (sumL[0] <= 1e-6) {
      fill(i, j, k) = 0.0f;
      if (p[axis] > 0) {
        int b[3] = {i, j, k};
        b[axis] -= 1;
        fill(b[0], b[1], b[2]) = fineWidths(r, axis)[std::size_t(b[axis])];
      }
    } else {
      fill(i, j, k) = float(sumL[0]);
    }
    // The edge is not split: it takes the averages of the part with more non-metal length, the one
    // before the sheet on a tie.
    if (sumL[side] >= t) Subgrid_SetCellMaterial(i, j, k, axis, float(eps[side]), float(sigma[side]));
  }
  // Reached with both parts too short only if nothing was stored above, so each call writes the
  // edge's material exactly once.
  if (sumL[0] < t && sumL[1] < t) Subgrid_SetCellMaterial(i, j, k, axis, 1.0f, kMetalSigma);
}

void Subgrid_WalkMaterialLine(int axis, const EdgeSegment* records, int count, const Subgrid_Record& r,
                              const int innerLow[3], const float* const widths[3]) {
  if (count <= 0) return;
  const int ratio[3] = {r.ratioX, r.ratioY, r.ratioZ};
  const int last = fineCells(r, axis);
  // The list always starts with the material valid at the edge's beginning. If the start record
  // also belongs to edge 0 it is appended again, and the first copy then has zero length and is
  // dropped by the averaging.
  std::vector<EdgeSegment> list{records[0]};
  int cur = 0;
  for (int p = 0; p <= last; ++p) {
    int idx[3] = {records[0].i, records[0].j, records[0].k};
    idx[axis] = p;
    bool sheet = false;
    float sheetAt = 0.0f;
    // The cursor only moves forward, so records must be sorted along the axis; one that matches no
    // edge would hold back all that follow it.
    while (cur < count && records[cur].i == idx[0] && records[cur].j == idx[1] && records[cur].k == idx[2]) {
      if (records[cur].pecCrossing == 0) {
        list.push_back(records[cur]);
      } else {
        sheet = true;
        // With several crossings on one edge, the last one is kept.
        sheetAt = records[cur].position;
      }
      ++cur;
    }
    // The division finds the coarse cell: with ratio 4, fine edge 9 lies in inner cell 2 and is a
    // quarter of its width.
    const float ell = widths[axis][p / ratio[axis] + innerLow[axis]] / float(ratio[axis]);
    Subgrid_AverageEdge(axis, list, sheet, sheetAt, idx[0], idx[1], idx[2], ell, r);
    // The last material continues into the next edge from position 0, so edges without records of
    // their own are still filled.
    EdgeSegment next = list.back();
    next.position = 0.0f;
    list.assign(1, next);
  }
}
