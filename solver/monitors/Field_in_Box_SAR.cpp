/*
 * Computes dissipated power, tissue mass and SAR of grid cells and boxes, and searches for the
 * cube around a point whose tissue mass meets a target. Process 0 runs the search in three stages,
 * grow, shrink and fine, and puts its questions through a BoxCubeExchange. The workers run a loop
 * of the same shape that answers each question with a sum or extent over their own subdomain. The
 * two sides share no state but the broadcasts and reductions, so a collective call added, dropped
 * or moved on one side must be matched on the other.
 */
#include "Field_in_Box_SAR.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "Field_in_Box.h"

// ---------------------------------------------------------------------------
// Workers: cells

namespace {

// Gives null when there is no material map, which the density and conductivity lookups turn into
// 0. The indices are not range-checked, so callers must stay within the map.
inline const E_Material_Record* recordAt(int i, int j, int k) {
  return Material_CellMap ? Material_CellMap[i][j][k] : nullptr;
}
inline double densityAt(int i, int j, int k, int axis) {
  const E_Material_Record* r = recordAt(i, j, k);
  return r ? double(r->density[axis]) : 0.0;
}
inline double sigmaAt(int i, int j, int k, int axis) {
  const E_Material_Record* r = recordAt(i, j, k);
  return r ? double(r->sigma[axis]) : 0.0;
}

// Ranges are half-open: the index at x_hi is the last node of the box but not a cell of it.
inline bool insideNode(const Field_in_Box_Freq_Node& n, int i, int j, int k) {
  return n.on_worker && i >= n.x_lo && i < n.x_hi && j >= n.y_lo && j < n.y_hi && k >= n.z_lo && k < n.z_hi;
}

const float* localNodes(int a) { return a == 0 ? Local_NodeX : a == 1 ? Local_NodeY : Local_NodeZ; }
const float* localWidths(int a) { return a == 0 ? Local_CellWidthX : a == 1 ? Local_CellWidthY : Local_CellWidthZ; }

// Sum of q over the cells of a local box.
template <class Q>
double boxSum(const BoxCells& b, Q q) {
  if (b.empty()) return 0.0;
  double s = 0.0;
  for (int i = b.v[0]; i < b.v[1]; ++i)
    for (int j = b.v[2]; j < b.v[3]; ++j)
      for (int k = b.v[4]; k < b.v[5]; ++k) s += q(i, j, k);
  return s;
}

// The partial-volume construction of an exact cube for a per-cell q.
template <class Q>
double fractional(const BoxCells& I, const BoxCells& O, const double X[6], Q q) {
  double total = boxSum(I, q);
  // Side s = 2 a + h: axis a, h 0 low, 1 high.
  bool ext[6];
  double frac[6];
  for (int a = 0; a < 3; ++a) {
    const float* node = localNodes(a);
    const float* width = localWidths(a);
    ext[2 * a] = O.lo(a) < I.lo(a);
    ext[2 * a + 1] = O.hi(a) > I.hi(a);
    frac[2 * a] = ext[2 * a] ? (double(node[I.lo(a)]) - X[2 * a]) / double(width[O.lo(a)]) : 0.0;
    frac[2 * a + 1] = ext[2 * a + 1] ? (X[2 * a + 1] - double(node[I.hi(a)])) / double(width[I.hi(a)]) : 0.0;
  }
  // Faces.
  for (int s = 0; s < 6; ++s) {
    if (!ext[s]) continue;
    const int a = s / 2;
    const float* node = localNodes(a);
    BoxCells grown = I;
    grown.v[s] = O.v[s];
    double f;
    // The fraction of the gap between the outer and inner box that the cube covers on this side.
    // For a shell one cell thick it equals frac[s].
    if (s % 2 == 0)
      f = (double(node[I.lo(a)]) - X[s]) / (double(node[I.lo(a)]) - double(node[O.lo(a)]));
    else
      f = (X[s] - double(node[I.hi(a)])) / (double(node[O.hi(a)]) - double(node[I.hi(a)]));
    // A box that is empty only along the side's axis still has its shell.
    BoxCells shell = grown;
    if (s % 2 == 0) {
      shell.v[2 * a + 1] = I.lo(a);
    } else {
      shell.v[2 * a] = I.hi(a);
    }
    total += boxSum(shell, q) * f;
  }
  // The cell index of side s: O.lo on a low side, I.hi on a high side.
  auto sideCell = [&](int s) { return s % 2 == 0 ? O.lo(s / 2) : I.hi(s / 2); };
  // Edges.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      // The axis along which the edge runs: 3 - 0 - 1 = 2 for a = 0, b = 1.
      const int c = 3 - a - b;
      for (int ha = 0; ha < 2; ++ha)
        for (int hb = 0; hb < 2; ++hb) {
          const int sa = 2 * a + ha, sb = 2 * b + hb;
          if (!ext[sa] || !ext[sb]) continue;
          // With fractions 0.6 and 0.5 on the two sides, each cell along this edge counts with
          // 0.3.
          const double w = frac[sa] * frac[sb];
          int idx[3];
          idx[a] = sideCell(sa);
          idx[b] = sideCell(sb);
          for (int t = I.lo(c); t < I.hi(c); ++t) {
            idx[c] = t;
            total += q(idx[0], idx[1], idx[2]) * w;
          }
        }
    }
  // Corners.
  for (int hx = 0; hx < 2; ++hx)
    for (int hy = 0; hy < 2; ++hy)
      for (int hz = 0; hz < 2; ++hz) {
        const int sx = hx, sy = 2 + hy, sz = 4 + hz;
        if (!ext[sx] || !ext[sy] || !ext[sz]) continue;
        total += q(sideCell(sx), sideCell(sy), sideCell(sz)) * frac[sx] * frac[sy] * frac[sz];
      }
  return total;
}

}  // namespace

// The loss of the cell's share of its twelve edges: every edge loses
// sigma_e |E_e|^2 V_e / 2 over its dual volume V_e (the edge's length by
// the dual widths across it) and gives a quarter of that to each of the
// four cells around it.  Summed over cells, every edge loss is counted
// once, whatever the partition of the box or of the grid: a cell that is
// half tissue, half air takes only its tissue edges' losses with their own
// fields.  A perfectly conducting edge loses nothing.
double Field_in_Box_Cell_Power(const Field_in_Box_Freq_Node& n, int i, int j, int k, int f) {
  // Cells outside this worker's part of the box, and frequencies without accumulators, give 0, so
  // a caller may sum over a box that reaches further than the node.
  if (!insideNode(n, i, j, k) || f < 0 || f >= int(n.acc[0].size())) return 0.0;
  // The accumulators are indexed from the box's low corner, whereas the material and width arrays
  // use subdomain indices. Below, the accumulators are read up to one past a, b and c, so they
  // need a node layer beyond the last cell.
  const int a = i - n.x_lo, b = j - n.y_lo, c = k - n.z_lo;
  // The four edges of the cell parallel to each axis.
  static const int ex[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
  static const int ey[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  static const int ez[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Each offset is 0 along the component's own axis and runs over the four node pairs across it,
  // so adding it to the cell index gives the edge's start node.
  const int (*edges[3])[3] = {ex, ey, ez};
  const float* cellWidth[3] = {Local_CellWidthX, Local_CellWidthY, Local_CellWidthZ};
  const float* dualWidth[3] = {Local_DualWidthX, Local_DualWidthY, Local_DualWidthZ};
  const double u = double(Case_UnitScale);
  double P = 0.0;
  for (int comp = 0; comp < 3; ++comp) {
    float*** re = n.acc[2 * comp][std::size_t(f)];
    float*** im = n.acc[2 * comp + 1][std::size_t(f)];
    for (int e = 0; e < 4; ++e) {
      const int* d = edges[comp][e];
      const int at[3] = {i + d[0], j + d[1], k + d[2]};
      const double sigma = sigmaAt(at[0], at[1], at[2], comp);
      // Conductivities above 1e29 stand for a perfect conductor and are skipped before the fields
      // are read.
      if (sigma <= 0.0 || sigma > 1e29) continue;
      const double er = double(re[a + d[0]][b + d[1]][c + d[2]]);
      const double ei = double(im[a + d[0]][b + d[1]][c + d[2]]);
      double V = 1.0;
      for (int axis = 0; axis < 3; ++axis)
        V *= double(axis == comp ? cellWidth[axis][at[axis]] : dualWidth[axis][at[axis]]) / u;
      P += sigma * (er * er + ei * ei) * V;
    }
  }
  // 0.25 is the cell's share of an edge and 0.5 the time average of a peak amplitude. With sigma
  // 1, squared field 4 and volume 1, an edge adds 4 to P and 0.5 to the result. The factor u cubed
  // undoes the three divisions by u in V, so the unit scale cancels apart from rounding.
  return P * 0.25 * 0.5 * u * u * u;
}

// A cell has mass only if all twelve of its edges are tissue. In a uniform interior the edges add
// 12 * 0.25 * rho * V = 3 rho V, and the final division by 3 leaves rho V.
double Field_in_Box_Cell_Mass(int i, int j, int k) {
  const int cell[3] = {i, j, k};
  double rho[12];
  int at[12][3], axisOf[12];
  int e = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const int t1 = (axis + 1) % 3, t2 = (axis + 2) % 3;
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q) {
        int idx[3] = {cell[0], cell[1], cell[2]};
        idx[t1] += p;
        idx[t2] += q;
        std::copy(idx, idx + 3, at[e]);
        axisOf[e] = axis;
        rho[e] = densityAt(idx[0], idx[1], idx[2], axis);
        // A single edge below the threshold empties the cell. Such a cell can still have power,
        // since Field_in_Box_Cell_Power looks at each edge alone.
        if (rho[e] < kTissueDensity) return 0.0;
        ++e;
      }
  }
  const double u = double(Case_UnitScale);
  const double V = (double(Local_CellWidthX[i]) / u) * (double(Local_CellWidthY[j]) / u) *
                   (double(Local_CellWidthZ[k]) / u);
  double sum = 0.0;
  for (e = 0; e < 12; ++e) {
    const int axis = axisOf[e];
    double w = rho[e] * 0.25 * V;
    // An edge on the tissue surface also takes the share of the missing neighbour, once for each
    // direction across it, so its weight can grow fourfold. If tissue ends at one flat face of the
    // cell, four of the twelve edges double and the mass becomes 4/3 rho V. The lookups reach one
    // index below the cell and two above it, so the map must be readable there.
    for (int t : {(axis + 1) % 3, (axis + 2) % 3}) {
      int out[3] = {at[e][0], at[e][1], at[e][2]};
      // Low side of the cell: one below; high side: one above (index + 2).
      out[t] = at[e][t] == cell[t] ? cell[t] - 1 : cell[t] + 2;
      if (densityAt(out[0], out[1], out[2], axis) < kTissueDensity) w *= 2.0;
    }
    sum += w;
  }
  return u * u * u * sum / 3.0;
}

// A cell without mass gets SAR 0 instead of a division by zero, even when it has power.
double Field_in_Box_Cell_SAR(const Field_in_Box_Freq_Node& n, int i, int j, int k, int f) {
  const double m = Field_in_Box_Cell_Mass(i, j, k);
  return m > 1e-30 ? Field_in_Box_Cell_Power(n, i, j, k, f) / m : 0.0;
}

// The node is not used: mass depends on the materials alone, so cells outside the monitor's box
// count as well. Field_in_Box_Cube_Power, by contrast, gets 0 for cells outside the node.
double Field_in_Box_Cube_Mass(const Field_in_Box_Freq_Node&, const BoxCells& b) {
  return boxSum(b, [](int i, int j, int k) { return Field_in_Box_Cell_Mass(i, j, k); });
}

double Field_in_Box_Cube_Power(const Field_in_Box_Freq_Node& n, const BoxCells& b, int f) {
  return boxSum(b, [&](int i, int j, int k) { return Field_in_Box_Cell_Power(n, i, j, k, f); });
}

double Field_in_Box_Cube_Mass_Fractional(const Field_in_Box_Freq_Node&, const BoxCells& inner,
                                         const BoxCells& outer, const double faces[6]) {
  return fractional(inner, outer, faces, [](int i, int j, int k) { return Field_in_Box_Cell_Mass(i, j, k); });
}

double Field_in_Box_Cube_Power_Fractional(const Field_in_Box_Freq_Node& n, const BoxCells& inner,
                                          const BoxCells& outer, const double faces[6], int f) {
  return fractional(inner, outer, faces,
                    [&](int i, int j, int k) { return Field_in_Box_Cell_Power(n, i, j, k, f); });
}

// Fills local whether or not anything remains; the result says if the part holds cells.
bool Field_in_Box_LocalPart(const BoxCells& g, BoxCells& local) {
  const IndexBox part = Grid_LocalPart({{g.lo(0), g.lo(1), g.lo(2)}, {g.hi(0), g.hi(1), g.hi(2)}});
  for (int a = 0; a < 3; ++a) {
    local.v[2 * a] = part.lo[a];
    local.v[2 * a + 1] = part.hi[a];
  }
  return !local.empty();
}

void Field_in_Box_LocalFaces(const double g[6], double l[6]) {
  l[0] = double(Grid_GlobalToLocalCoordX(float(g[0])));
  l[1] = double(Grid_GlobalToLocalCoordX(float(g[1])));
  l[2] = double(Grid_GlobalToLocalCoordY(float(g[2])));
  l[3] = double(Grid_GlobalToLocalCoordY(float(g[3])));
  l[4] = double(Grid_GlobalToLocalCoordZ(float(g[4])));
  l[5] = double(Grid_GlobalToLocalCoordZ(float(g[5])));
}

// Gives this worker's share, which has to be summed over the workers. The result of the first
// Field_in_Box_LocalPart is ignored on purpose of the shell: an empty inner part can still have
// outer cells here, and only an empty outer part means there is nothing to add.
double Field_in_Box_SAR_Cube_Power(const Field_in_Box_Freq_Node& n, const BoxCells& inner,
                                   const BoxCells& outer, const double faces[6], int f) {
  double local[6];
  Field_in_Box_LocalFaces(faces, local);
  BoxCells I, O;
  Field_in_Box_LocalPart(inner, I);
  if (!Field_in_Box_LocalPart(outer, O)) return 0.0;
  return Field_in_Box_Cube_Power_Fractional(n, I, O, local, f);
}

void Field_in_Box_TissueExtentLocal(const BoxCells& g, int low[3], int high[3]) {
  BoxCells L;
  if (!Field_in_Box_LocalPart(g, L)) {
    // Without a local part the values are the neutral ones for the minimum and maximum reductions,
    // so this worker does not influence the extent.
    for (int a = 0; a < 3; ++a) {
      low[a] = Case_CellCount[a];
      high[a] = 0;
    }
    return;
  }
  // One tissue component is enough here, while Field_in_Box_Cell_Mass demands all twelve edges;
  // the extent can therefore take in cells of zero mass.
  auto tissue = [](int i, int j, int k) {
    const E_Material_Record* r = recordAt(i, j, k);
    return r && (double(r->density[0]) > kTissueDensity || double(r->density[1]) > kTissueDensity ||
                 double(r->density[2]) > kTissueDensity);
  };
  // Whether slab t of axis a (inclusive ranges of the other two) holds tissue.
  auto slab = [&](int a, int t) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    // The upper bounds are included because these are node indices. The highest tissue node can
    // then serve directly as the exclusive upper cell bound of a box.
    for (int p = L.lo(b); p <= L.hi(b); ++p)
      for (int q = L.lo(c); q <= L.hi(c); ++q) {
        int idx[3];
        idx[a] = t;
        idx[b] = p;
        idx[c] = q;
        if (tissue(idx[0], idx[1], idx[2])) return true;
      }
    return false;
  };
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = L.hi(a) + 1;
    for (int t = L.lo(a); t <= L.hi(a); ++t)
      if (slab(a, t)) {
        lo[a] = t;
        break;
      }
    hi[a] = L.lo(a) - 1;
    for (int t = L.hi(a); t >= L.lo(a); --t)
      if (slab(a, t)) {
        hi[a] = t;
        break;
      }
  }
  Grid_LocalToGlobal(lo[0], lo[1], lo[2], low[0], low[1], low[2]);
  Grid_LocalToGlobal(hi[0], hi[1], hi[2], high[0], high[1], high[2]);
}

// ---------------------------------------------------------------------------
// Workers: the answers

namespace {

BoxCells receiveBox() {
  BoxCells b;
  Comm_BcastInt(b.v, 6, 0, Mpi_ActiveComm);
  return b;
}

int receiveFlag() {
  int v = 0;
  Comm_BcastInt(&v, 1, 0, Mpi_ActiveComm);
  return v;
}

// The reduced value arrives at process 0; the local sum is merely the receive argument.
void reduceSum(double v) {
  double sum = 0.0;
  Comm_Reduce(&v, &sum, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
}

// Pairs with MasterExchange::wholeMasses: inner box, outer box, then inner mass, outer mass. The
// two declarators in the first line are evaluated left to right, which keeps the boxes in the
// order sent.
void answerWholeMasses(const Field_in_Box_Freq_Node& n) {
  const BoxCells A = receiveBox(), B = receiveBox();
  BoxCells a, b;
  const double mA = Field_in_Box_LocalPart(A, a) ? Field_in_Box_Cube_Mass(n, a) : 0.0;
  const double mB = Field_in_Box_LocalPart(B, b) ? Field_in_Box_Cube_Mass(n, b) : 0.0;
  reduceSum(mA);
  reduceSum(mB);
}

}  // namespace

// Pairs with MasterExchange::tissueExtent: one box in, then three minimum and three maximum
// reductions of one integer each.
void Field_in_Box_Tissue_Extent(const Field_in_Box_Freq_Node&) {
  const BoxCells X = receiveBox();
  int low[3], high[3];
  Field_in_Box_TissueExtentLocal(X, low, high);
  int r = 0;
  for (int a = 0; a < 3; ++a) Comm_Reduce(&low[a], &r, 1, MPI_INT, MPI_MIN, 0, Mpi_ActiveComm);
  for (int a = 0; a < 3; ++a) Comm_Reduce(&high[a], &r, 1, MPI_INT, MPI_MAX, 0, Mpi_ActiveComm);
}

// M is the mass of the whole box and m the target. The early return is the same test as M <= mt in
// Field_in_Box_SAR_Connector, so both sides skip all communication together; they must be given
// the same two masses or one side would wait for the other.
void Field_in_Box_Mass_Average_SAR(const Field_in_Box_Freq_Node& n, double M, double m) {
  if (m >= M) return;
  Field_in_Box_Tissue_Extent(n);
  // The grow stage: the flag that process 0 sends after each pair of masses is 1 when the stage is
  // over.
  do {
    answerWholeMasses(n);
  } while (!receiveFlag());
  do {
    // Here the flag has the opposite sense: 1 asks for another extent, 0 moves on to the masses.
    do {
      Field_in_Box_Tissue_Extent(n);
    } while (receiveFlag());
    answerWholeMasses(n);
  } while (!receiveFlag());
  int done = 0;
  do {
    const BoxCells A = receiveBox(), B = receiveBox();
    double C[6];
    Comm_BcastDouble(C, 6, 0, Mpi_ActiveComm);
    double local[6];
    Field_in_Box_LocalFaces(C, local);
    BoxCells a, b;
    // The result is not needed, as an inner box that is empty here still leaves a shell to weigh.
    Field_in_Box_LocalPart(A, a);
    // The partial mass is taken wherever the outer box reaches, like the
    // cube's power, so that a cube cut by a subdomain face keeps its shell.
    const double mass = Field_in_Box_LocalPart(B, b) ? Field_in_Box_Cube_Mass_Fractional(n, a, b, local) : 0.0;
    reduceSum(mass);
    // The flag comes before the barrier on both sides, and the barrier is also passed in the last
    // round.
    done = receiveFlag();
    Comm_Barrier(Mpi_ActiveComm);
  } while (!done);
}

// ---------------------------------------------------------------------------
// Process 0: the search

namespace {

// Process 0 has no cells of its own to add but is part of every reduction, so it contributes
// neutral values: the cell count to a minimum, 0 to a maximum and 0 to a sum.
class MasterExchange final : public BoxCubeExchange {
 public:
  void tissueExtent(const BoxCells& X, int low[3], int high[3]) override {
    BoxCells b = X;
    Comm_BcastInt(b.v, 6, 0, Mpi_ActiveComm);
    for (int a = 0; a < 3; ++a) {
      int mine = Case_CellCount[a];
      Comm_Reduce(&mine, &low[a], 1, MPI_INT, MPI_MIN, 0, Mpi_ActiveComm);
    }
    for (int a = 0; a < 3; ++a) {
      int mine = 0;
      Comm_Reduce(&mine, &high[a], 1, MPI_INT, MPI_MAX, 0, Mpi_ActiveComm);
    }
  }
  void wholeMasses(const BoxCells& I, const BoxCells& O, double& mI, double& mO) override {
    BoxCells a = I, b = O;
    Comm_BcastInt(a.v, 6, 0, Mpi_ActiveComm);
    Comm_BcastInt(b.v, 6, 0, Mpi_ActiveComm);
    double zero = 0.0;
    Comm_Reduce(&zero, &mI, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&zero, &mO, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
  }
  double cubeMass(const BoxCells& I, const BoxCells& O, const double cube[6]) override {
    BoxCells a = I, b = O;
    double c[6];
    std::copy(cube, cube + 6, c);
    Comm_BcastInt(a.v, 6, 0, Mpi_ActiveComm);
    Comm_BcastInt(b.v, 6, 0, Mpi_ActiveComm);
    Comm_BcastDouble(c, 6, 0, Mpi_ActiveComm);
    double zero = 0.0, m = 0.0;
    Comm_Reduce(&zero, &m, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    return m;
  }
  void flag(int value) override { Comm_BcastInt(&value, 1, 0, Mpi_ActiveComm); }
  void barrier() override { Comm_Barrier(Mpi_ActiveComm); }
};

const float* globalNodes(int a) { return a == 0 ? Grid_NodeX : a == 1 ? Grid_NodeY : Grid_NodeZ; }
const float* globalWidths(int a) { return a == 0 ? Grid_CellWidthX : a == 1 ? Grid_CellWidthY : Grid_CellWidthZ; }

// The state of the search: T is the tissue extent the cube must stay in, c its wanted centre, s
// its side and cube its faces as low and high per axis. After a change of s or T, place() must run
// before boxes() or covering(), since both read cube.
struct Search {
  BoxCells T;
  double c[3];
  float s = 0.0f;
  double cube[6] = {0, 0, 0, 0, 0, 0};
  BoxCells I, O, B;

  // Centres the cube on c, but shifts it to stay inside T and shortens an edge to T's length where
  // s is larger. For T from 0 to 10 and s = 4, a centre at 5 gives 3 to 7, at 1 gives 0 to 4 and
  // at 9 gives 6 to 10.
  void place() {
    for (int a = 0; a < 3; ++a) {
      const double l0 = globalNodes(a)[T.lo(a)], l1 = globalNodes(a)[T.hi(a)];
      const double e = std::min(double(s), l1 - l0);
      double lo, hi;
      if (l0 + e / 2 < c[a]) {
        if (l1 - c[a] <= e / 2) {
          lo = l1 - e;
          hi = l1;
        } else {
          lo = c[a] - e / 2;
          hi = c[a] + e / 2;
        }
      } else {
        lo = l0;
        hi = l0 + e;
      }
      cube[2 * a] = lo;
      cube[2 * a + 1] = hi;
    }
  }
  static void find(int a, double x, int& cell, int& onNode) {
    cell = Case_CellCount[a];
    Grid_FindCell(a, float(x), cell, onNode);
  }
  void boxes() {
    for (int a = 0; a < 3; ++a) {
      int k, on;
      find(a, cube[2 * a], k, on);
      if (!on) {
        O.v[2 * a] = k;
        I.v[2 * a] = k + 1;
      } else {
        I.v[2 * a] = k;
        O.v[2 * a] = k > T.lo(a) ? k - 1 : k;
      }
      find(a, cube[2 * a + 1], k, on);
      I.v[2 * a + 1] = k;
      O.v[2 * a + 1] = k < T.hi(a) ? k + 1 : k;
    }
  }
  // The smallest node box around the cube. Unlike O it adds no cell at a face that lies on a node:
  // 2.5 to 6 gives 2 to 6.
  void covering() {
    for (int a = 0; a < 3; ++a) {
      int k, on;
      find(a, cube[2 * a], k, on);
      B.v[2 * a] = k;
      find(a, cube[2 * a + 1], k, on);
      B.v[2 * a + 1] = (!on && k < T.hi(a)) ? k + 1 : k;
    }
  }
  // The smallest cell width in the shell, so that changing the side by it moves no face past more
  // than one shell cell. Without a shell, the smallest width of I's first cells is used instead.
  double shellStep() const {
    double P = 1e20;
    bool same = I == O;
    if (same) {
      return std::min({double(globalWidths(0)[I.lo(0)]), double(globalWidths(1)[I.lo(1)]),
                       double(globalWidths(2)[I.lo(2)])});
    }
    for (int a = 0; a < 3; ++a) {
      if (I.lo(a) > O.lo(a)) P = std::min(P, double(globalWidths(a)[O.lo(a)]));
      if (O.hi(a) > I.hi(a)) P = std::min(P, double(globalWidths(a)[I.hi(a)]));
    }
    return P;
  }
  static double side(const BoxCells& b, int a) {
    return double(globalNodes(a)[b.hi(a)]) - double(globalNodes(a)[b.lo(a)]);
  }
};

// Cuts the reduced extent back to X, so the tissue box cannot reach outside the box that was asked
// about.
BoxCells extentOf(BoxCubeExchange& x, const BoxCells& X) {
  int low[3], high[3];
  x.tissueExtent(X, low, high);
  BoxCells T;
  for (int a = 0; a < 3; ++a) {
    T.v[2 * a] = std::max(low[a], X.lo(a));
    T.v[2 * a + 1] = std::min(high[a], X.hi(a));
  }
  return T;
}

}  // namespace

BoxCubeExchange& Field_in_Box_MasterExchange() {
  static MasterExchange exchange;
  return exchange;
}

// Process 0's half of the search, in step with Field_in_Box_Mass_Average_SAR. M is the box's mass,
// rho a density for the first guess and mt the target mass.
BoxCubeResult Field_in_Box_SAR_Connector(const BoxCells& box, const double c[3], double M, double rho,
                                         double mt, BoxCubeExchange& x) {
  BoxCubeResult result;
  // A box no heavier than the target is itself the answer, and x is not called at all.
  if (M <= mt) {
    result.inner = result.outer = box;
    for (int a = 0; a < 3; ++a) {
      result.cube[2 * a] = globalNodes(a)[box.lo(a)];
      result.cube[2 * a + 1] = globalNodes(a)[box.hi(a)];
    }
    return result;
  }
  Search S;
  std::copy(c, c + 3, S.c);
  S.T = extentOf(x, box);
  // The first side is that of a cube of density rho holding 50 times the target, or the whole box
  // mass if that is less. For mt = 0.001, M = 1 and rho = 1000, q is 0.05 / 1000 = 5e-5 and the
  // side about 0.037. A density near zero is not divided by.
  float q = float(std::min(M, 50.0 * mt));
  if (rho > 1e-10) q = q / float(rho);
  S.s = std::pow(q, 0.33333334f);
  S.place();
  // The shrink stage starts by asking for the extent of B, so B has to be current even if the grow
  // stage ends in its first round.
  S.covering();
  int iterations = 0;
  // Grow.
  for (int count = 0;; ++count) {
    S.boxes();
    double mI = 0.0, mO = 0.0;
    x.wholeMasses(S.I, S.O, mI, mO);
    ++iterations;
    int end = 0;
    // Ends once the whole cells alone outweigh the target, so the wanted cube lies inside. The
    // side stays as tested.
    if (mI > mt) {
      end = 1;
    } else {
      S.s = float(double(S.s) + S.shellStep());
      S.place();
      S.covering();
    }
    // The limit is applied before the flag is sent, so the workers leave the loop in the same
    // round.
    if (count + 1 >= kBoxSearchLimit) end = 1;
    x.flag(end);
    if (end) break;
  }
  // Shrink.
  for (int count = 0;; ++count) {
    for (int refine = 0;; ++refine) {
      const BoxCells T = extentOf(x, S.B);
      int again = 0;
      // Tissue that does not fill B narrows the search. The side is cut to the shortest edge of
      // the new extent, which keeps the cube cubic because place() then has no edge to shorten.
      // Repeated until the extent equals the covering box.
      if (!(T == S.B)) {
        S.T = T;
        S.s = float(std::min({Search::side(T, 0), Search::side(T, 1), Search::side(T, 2)}));
        S.place();
        S.covering();
        again = 1;
      }
      if (refine + 1 >= kBoxSearchLimit) again = 0;
      x.flag(again);
      if (!again) break;
    }
    S.boxes();
    double mI = 0.0, mO = 0.0;
    x.wholeMasses(S.I, S.O, mI, mO);
    ++iterations;
    int end = 0;
    // The inner cells have dropped below the target while the previous round's did not, so the
    // target lies about one step away. The side is left unchanged for the fine search.
    if (mI < mt) {
      end = 1;
    } else {
      const double next = double(S.s) - S.shellStep();
      // Stops instead of letting the side reach zero or turn negative.
      if (next <= 0.0) {
        end = 1;
      } else {
        S.s = float(next);
        S.place();
        S.covering();
      }
    }
    if (count + 1 >= kBoxSearchLimit) end = 1;
    x.flag(end);
    if (end) break;
  }
  // Fine search.
  S.s = float(std::min({Search::side(S.I, 0), Search::side(S.I, 1), Search::side(S.I, 2)}));
  // W is the thickest shell layer on any side and sets the scale of the fine steps.
  double W = 0.0;
  for (int a = 0; a < 3; ++a) {
    W = std::max(W, double(globalNodes(a)[S.I.lo(a)]) - double(globalNodes(a)[S.O.lo(a)]));
    W = std::max(W, double(globalNodes(a)[S.O.hi(a)]) - double(globalNodes(a)[S.I.hi(a)]));
  }
  double h = W / 20.0;
  for (int count = 0;; ++count) {
    S.place();
    S.boxes();
    const double m = x.cubeMass(S.I, S.O, S.cube);
    ++iterations;
    int end = 0;
    // The difference is measured against the sum of both masses, so 0.001 means roughly 0.2 % of
    // the target: about 0.998 g to 1.002 g for 1 g.
    if (std::fabs(m - mt) / (mt + m) < 0.001) {
      end = 1;
    } else if (m < mt) {
      S.s = float(double(S.s) + h);
    } else {
      // An overshoot takes the step back and halves it. From W/20 the steps become W/40, W/80 and
      // W/160; the last is below W/100, so the third overshoot ends the search.
      S.s = float(double(S.s) - h);
      h = h / 2.0;
      if (h < W / 100.0) end = 1;
    }
    // Covers W = 0 as well, where a step of zero could not change the side.
    if (!(h > 0.0) || count + 1 >= kBoxSearchLimit) end = 1;
    x.flag(end);
    x.barrier();
    if (end) break;
  }
  // The boxes and the cube are those last weighed; a change of S.s after that weighing is not
  // placed. iterations counts the mass queries of all three stages.
  result.inner = S.I;
  result.outer = S.O;
  std::copy(S.cube, S.cube + 6, result.cube);
  result.iterations = iterations;
  return result;
}
