/*
 * Accumulates running Fourier sums of E, H and the surface currents J and M on a plane while the
 * fields are stepped, then writes magnitude and phase per frequency, plus SAR and absorbed power
 * on request. Workers keep the sums for their part of the plane; process 0 keeps the files,
 * input-power spectra and convergence history in a parallel list. The two sides meet in collective
 * calls, so a worker function and its _Connector partner have to issue them in the same order.
 * Init sizes the arrays that accumulation, resume and output rely on, and Free releases them.
 */
#include "Field_on_Plane_Freq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Field.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"
#include "Field_DFT.h"
#include "Field_at_Point.h"
#include "Field_on_Plane_Time.h"
#include "Monitor_InputPower.h"
#include "Monitor_Sampling.h"
#include "Monitor_Slice.h"

// Workers walk this list and process 0 walks the connector list below. Planes are paired by
// position, not by name, so both lists need the same planes in the same order.
Field_on_Plane_Freq_Node* Field_on_Plane_Freq_List = nullptr;
Field_on_Plane_Freq_Connector_Node* Field_on_Plane_Freq_Connector_List = nullptr;

using namespace PlaneFreq;

// ---------------------------------------------------------------------------
// Group tests and extents

namespace PlaneFreq {

// Decides whether a group gets arrays at all. These bits include those tested by accumulates() for
// the same orientation and group, which matters because the step indexes the arrays without
// checking that they exist.
bool allocates(uint32_t m, int o, int g) {
  switch (g) {
    case kE: return (m & 0x03000003u) != 0;
    case kH: return (m & 0x0C00000Cu) != 0;
    case kJ: return (m & (o == 1 ? 0x30003030u : 0x30000030u)) != 0;
    default: return (m & (o == 1 ? 0x4000C0C0u : 0x400000C0u)) != 0 || (m & 0x80000000u) != 0;
  }
}

// Decides whether a group is summed during the run, from a table indexed by group and then
// orientation. A group that is allocated but not accumulated keeps arrays of zeros.
bool accumulates(uint32_t m, int o, int g) {
  static const uint32_t bits[4][3] = {{0x03000003u, 0x00000003u, 0x03000003u},
                                      {0x0C00000Cu, 0x0000000Cu, 0x0000000Cu},
                                      {0x30000030u, 0x00003030u, 0x00000030u},
                                      {0x000000C0u, 0x0000C0C0u, 0x000000C0u}};
  // Guards the table's second index, as a node with an orientation outside 0 to 2 would read past
  // the row.
  if (o < 0 || o > 2) return false;
  return (m & bits[g][o]) != 0;
}

// The written groups follow the mask's low bits as a time-domain plane's do.
bool writes(uint32_t m, int o, int g) { return PlaneTime::selects(m, o, g); }

// Selects the groups whose peaks process 0 compares for convergence. Unlike the tests above it
// ignores orientation, and it affects neither the sums nor the reductions, which run for all four
// groups.
bool converges(uint32_t m, int g) {
  switch (g) {
    case kE: return (m & 0x03000003u) != 0;
    case kH: return (m & 0x0C00000Cu) != 0;
    case kJ: return (m & 0x30000030u) != 0;
    default: return (m & 0xC0u) != 0;
  }
}

// Gives the staggering of component c in the plane: true means values on cells, false means values
// on nodes. E and J sit on cell edges, so they are on cells along their own axis and on nodes
// across it; H and M are the reverse. Example: component 0 is E along x, so if x is the u axis it
// yields alongU true and alongV false.
void cellsAlong(int c, int o, bool& alongU, bool& alongV) {
  const int axis = c % 3, group = c / 3;
  const int u = uAxis(o), v = vAxis(o);
  const bool electric = group == kE || group == kJ;
  if (axis == u) {
    alongU = electric;
    alongV = !electric;
  } else if (axis == v) {
    alongU = !electric;
    alongV = electric;
  } else {
    // Normal component: E on nodes, H on cells (J and M have none).
    alongU = alongV = group == kH;
  }
}

// Turns the staggering into array sizes for a plane of mu by mv cells. With mu = 4 and mv = 3, E
// along u has 4 rows and 4 columns, E along v has 5 and 3, and normal E has 5 and 4. Normal J and
// M get 0 by 0, so loops over them do nothing.
void extent(int c, int o, int mu, int mv, int& rows, int& cols) {
  const int group = c / 3, axis = c % 3;
  if ((group == kJ || group == kM) && axis == normalAxis(o)) {
    rows = cols = 0;
    return;
  }
  bool cu = false, cv = false;
  cellsAlong(c, o, cu, cv);
  rows = mu + (cu ? 0 : 1);
  cols = mv + (cv ? 0 : 1);
}

// Component numbers are 3 * group + axis, so E is 0 to 2, H 3 to 5, J 6 to 8 and M 9 to 11.
// Accumulation, resume and output all iterate in the order returned here, so changing it changes
// the file layout and the resume layout.
std::vector<int> groupComponents(int g, int o) {
  const int base = 3 * g;
  if (g == kE || g == kH) return {base, base + 1, base + 2};
  std::vector<int> v;
  for (int a = 0; a < 3; ++a)
    if (a != normalAxis(o)) v.push_back(base + a);
  return v;
}

// Takes the circulation of H around one edge, two sides of length Ws and two of length Wp, and
// divides by Ws to get current per unit width. With halfWidth the current is spread over half of
// Ws, which doubles the result: A = 3, B = 1, C = D and Ws = 2 give 4 / 2 = 2, or 4 / 1 = 4 at
// half width.
float surfaceCurrent(float A, float B, float C, float D, float Ws, float Wp, bool halfWidth) {
  const float num = (A - B) * Ws + (D - C) * Wp;
  if (halfWidth) return float(double(num) / (0.5 * double(Ws)));
  return num / Ws;
}

// Sums sigma * |E|^2 over the cell's twelve edges. The factor 0.25 averages the four parallel
// edges of each axis, so the three axis averages add up. With sigma = 1, |E|^2 = 4 and rho = 1000
// on every edge, sar is 12 * 0.25 * 4 / 1000 = 0.012 before normalising.
void sarCell(const SarEdge edges[12], double volume, float normaliser, float& sar, float& power) {
  sar = 0.0f;
  power = 0.0f;
  for (int e = 0; e < 12; ++e) {
    const SarEdge& x = edges[e];
    // Written as a negated comparison so that a NaN conductivity is skipped along with very large
    // ones, which stand for conductors rather than lossy material.
    if (!(x.sigma < 1e15f)) continue;
    const double e2 = double(x.re) * x.re + double(x.im) * x.im;
    // An edge without mass density adds nothing to SAR, which avoids a division by zero, but its
    // loss still counts as absorbed power on the next line.
    if (x.rho > 1e-10f) sar = float(double(sar) + 0.25 * x.sigma * e2 / x.rho);
    power = float(double(power) + 0.25 * x.sigma * e2 * volume);
  }
  // The values are quadratic in the field, so they are divided by power rather than by its square
  // root. The 2 gives the time average for peak amplitudes. A zero, negative or non-finite
  // normaliser yields 0 instead of infinity or NaN.
  const float d = 2.0f * normaliser;
  if (d > 0.0f && std::isfinite(d)) {
    sar /= d;
    power /= d;
  } else {
    sar = power = 0.0f;
  }
}

void complexMagnitudePhase(View re, View im, float* mag, float* phase, int I, int J) {
  for (int i = 0; i <= I; ++i)
    for (int j = 0; j <= J; ++j) {
      const float r = re.at(i, j), m = im.at(i, j);
      const std::size_t k = std::size_t(i) * std::size_t(J + 1) + std::size_t(j);
      mag[k] = std::sqrt(r * r + m * m);
      phase[k] = std::atan2(m, r) * Solver_RadToDegF;
    }
}

// Brings two staggered tangential components to cell centres: A is averaged over neighbouring
// rows, B over neighbouring columns. A therefore needs row I + 1 and B needs column J + 1 in its
// input. Swapping A and B would average along the wrong axis and read past the end.
void tangentialMagnitudePhase(View Are, View Aim, View Bre, View Bim, float* mag, float* phase,
                              int I, int J) {
  for (int i = 0; i <= I; ++i)
    for (int j = 0; j <= J; ++j) {
      const float ar = (Are.at(i, j) + Are.at(i + 1, j)) * 0.5f;
      const float ai = (Aim.at(i, j) + Aim.at(i + 1, j)) * 0.5f;
      const float br = (Bre.at(i, j) + Bre.at(i, j + 1)) * 0.5f;
      const float bi = (Bim.at(i, j) + Bim.at(i, j + 1)) * 0.5f;
      const std::size_t k = std::size_t(i) * std::size_t(J + 1) + std::size_t(j);
      mag[k] = std::sqrt(ar * ar + ai * ai + br * br + bi * bi);
      // Both arguments are root sums of squares and so not negative, which confines this combined
      // phase to 0 to 90 degrees, unlike the signed phase of a single component.
      phase[k] = std::atan2(std::sqrt(ai * ai + bi * bi), std::sqrt(ar * ar + br * br)) * Solver_RadToDegF;
    }
}

// Same centring as the tangential version with the normal component C added. C is on nodes for E,
// so its four corners are averaged; for H it is already on cells and is taken as it is.
void vectorMagnitudePhase(View Are, View Aim, View Bre, View Bim, View Cre, View Cim, float* mag,
                          float* phase, int I, int J, bool centred) {
  for (int i = 0; i <= I; ++i)
    for (int j = 0; j <= J; ++j) {
      const float ar = (Are.at(i, j) + Are.at(i + 1, j)) * 0.5f;
      const float ai = (Aim.at(i, j) + Aim.at(i + 1, j)) * 0.5f;
      const float br = (Bre.at(i, j) + Bre.at(i, j + 1)) * 0.5f;
      const float bi = (Bim.at(i, j) + Bim.at(i, j + 1)) * 0.5f;
      float cr, ci;
      if (centred) {
        cr = Cre.at(i, j);
        ci = Cim.at(i, j);
      } else {
        cr = (Cre.at(i, j) + Cre.at(i, j + 1) + Cre.at(i + 1, j) + Cre.at(i + 1, j + 1)) * 0.25f;
        ci = (Cim.at(i, j) + Cim.at(i, j + 1) + Cim.at(i + 1, j) + Cim.at(i + 1, j + 1)) * 0.25f;
      }
      const std::size_t k = std::size_t(i) * std::size_t(J + 1) + std::size_t(j);
      mag[k] = std::sqrt(ar * ar + ai * ai + br * br + bi * bi + cr * cr + ci * ci);
      phase[k] = std::atan2(std::sqrt(ai * ai + bi * bi + ci * ci),
                            std::sqrt(ar * ar + br * br + cr * cr)) * Solver_RadToDegF;
    }
}

// Returns the size of one frequency's record in the result file; Seek_Connector relies on it
// matching exactly what Out_Connector gathers. Any change to the slices sent must be repeated
// here.
int64_t recordBytes(uint32_t mask, int o, int sar, const int32_t lo[3], const int32_t hi[3]) {
  if (o < 0 || o > 2) return 0;
  const int u = uAxis(o), v = vAxis(o);
  const int64_t na = int64_t(hi[u]) - lo[u], nb = int64_t(hi[v]) - lo[v];
  int64_t values = 0;
  for (int g = 0; g < 4; ++g) {
    if (!writes(mask, o, g)) continue;
    for (int c : groupComponents(g, o)) {
      bool cu = false, cv = false;
      cellsAlong(c, o, cu, cv);
      values += (cu ? na : na + 1) * (cv ? nb : nb + 1);
    }
    values += na * nb;  // the total
  }
  // SAR and absorbed power: two single blocks, as much as one output pair.
  if (sar) values += na * nb;
  // Eight bytes cover a magnitude and a phase float per value. With E only, na = 4 and nb = 3, the
  // components give 16 + 15 + 20 values and the total 12, so 63 values make 504 bytes.
  const int64_t bytes = 8 * values;
  return bytes;
}

}  // namespace PlaneFreq

// ---------------------------------------------------------------------------
// Workers: set-up

namespace {

// Makes a repeated Init return before it issues any collective call. Free clears it so that
// another run can set up again.
bool g_workerInit = false;

// Local cell of plane point (a, b) on normal layer q.
inline void cellOf(const Field_on_Plane_Freq_Node& n, int a, int b, int q, int idx[3]) {
  const int o = n.orientation;
  idx[uAxis(o)] = n.localLo[uAxis(o)] + a;
  idx[vAxis(o)] = n.localLo[vAxis(o)] + b;
  idx[normalAxis(o)] = q;
}

float*** fieldArray(int c) {
  switch (c) {
    case 0: return Field_Ex;
    case 1: return Field_Ey;
    case 2: return Field_Ez;
    case 3: return Field_Hx;
    case 4: return Field_Hy;
    default: return Field_Hz;
  }
}

inline float fieldAt(int c, const int idx[3]) { return fieldArray(c)[idx[0]][idx[1]][idx[2]]; }

inline const E_Material_Record* recordAt(const int idx[3]) {
  // Without a material map, conductivity and density both read as 0 through the helpers below, so
  // edges then count as neither conductor nor tissue.
  return Material_CellMap ? Material_CellMap[idx[0]][idx[1]][idx[2]] : nullptr;
}
inline float sigmaAt(const int idx[3], int axis) {
  const E_Material_Record* r = recordAt(idx);
  return r ? r->sigma[axis] : 0.0f;
}
inline float densityAt(const int idx[3], int axis) {
  const E_Material_Record* r = recordAt(idx);
  return r ? r->density[axis] : 0.0f;
}

const float* dualWidths(int axis) {
  return axis == 0 ? Local_DualWidthX : axis == 1 ? Local_DualWidthY : Local_DualWidthZ;
}
const float* cellWidths(int axis) {
  return axis == 0 ? Local_CellWidthX : axis == 1 ? Local_CellWidthY : Local_CellWidthZ;
}

std::size_t planeSize(const Field_on_Plane_Freq_Node& n) {
  return std::size_t(n.mu() + 1) * std::size_t(n.mv() + 1);
}

// The SAR spectra of one orientation in resume order: (layer, component).
const int kSarOrder[3][5][2] = {
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}},
    {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 2}},
};

// Turns an allocation failure into a return value, so that a worker short of memory still reaches
// the later collective calls instead of leaving the others waiting.
bool assign(std::vector<float>& v, std::size_t n) {
  try {
    v.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Chooses for each plane cell whether SAR uses the mesh cell above the plane (1) or below it (0).
// It needs valid material at layers p - 1 to p + 1 and one node past the last cell in both
// in-plane directions.
void fillSarSide(Field_on_Plane_Freq_Node& n) {
  const int o = n.orientation, nn = normalAxis(o), u = uAxis(o), v = vAxis(o);
  const int p = n.localLo[nn];
  for (int a = 0; a < n.mu(); ++a)
    for (int b = 0; b < n.mv(); ++b) {
      unsigned char side = 1;
      bool stop = false;
      // Compares an upper edge with its lower partner. Density above leaves the choice alone,
      // density only below switches to the lower side, and none on either ends the search with the
      // choice made so far. Once set to 0, the side is not switched back by later edges with
      // density above.
      auto pair = [&](const int hiIdx[3], const int loIdx[3], int axis) {
        if (stop) return;
        if (double(densityAt(hiIdx, axis)) > 1e-10) return;
        if (double(densityAt(loIdx, axis)) > 1e-10) {
          side = 0;
          return;
        }
        stop = true;
      };
      for (int axis = 0; axis < 3 && !stop; ++axis) {
        if (axis == nn) {
          // Normal edges stand at the four corners of the cell; the upper one starts at layer p
          // and the lower one at p - 1.
          const int off[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
          for (auto& d : off) {
            int h[3], l[3];
            cellOf(n, a + d[0], b + d[1], p, h);
            cellOf(n, a + d[0], b + d[1], p - 1, l);
            pair(h, l, axis);
          }
        } else {
          // The two edges of this direction on the outer faces, at offsets
          // 0 and 1 along the other in-plane axis.
          for (int d = 0; d < 2; ++d) {
            // The offset is applied only across the edge's own direction, so d = 0 and d = 1 name
            // the two parallel edges of the face.
            const int da = axis == u ? 0 : d, db = axis == v ? 0 : d;
            int h[3], l[3];
            cellOf(n, a + da, b + db, p + 1, h);
            cellOf(n, a + da, b + db, p - 1, l);
            pair(h, l, axis);
          }
        }
      }
      n.sarSide[a][b] = side;
    }
}

}  // namespace

int Field_on_Plane_Freq_Node::mu() const {
  // A worker that the plane misses reports one cell, so sizes derived from it stay small but
  // valid. Callers that touch fields must test onWorker first.
  return onWorker ? localHi[uAxis(orientation)] - localLo[uAxis(orientation)] : 1;
}
int Field_on_Plane_Freq_Node::mv() const {
  return onWorker ? localHi[vAxis(orientation)] - localLo[vAxis(orientation)] : 1;
}

// Sizes the arrays and takes part in the same exchange as Init_Connector: for each plane a path
// and six bounds, then one reduction at the end. Workers outside the plane go through it too.
int Field_on_Plane_Freq_Init() {
  if (g_workerInit) return 1;
  g_workerInit = true;
  int failed = 0;
  for (Field_on_Plane_Freq_Node* n = Field_on_Plane_Freq_List; n; n = n->next) {
    const std::size_t F = std::size_t(std::max(n->freqCount, 0));
    for (auto& p : n->peak) failed |= !assign(p, F);
    n->fileName = Comm_RecvPath(Mpi_ActiveComm);
    // The received bounds are not used here, but the six broadcasts have to be matched one by one.
    int bounds[6] = {0, 0, 0, 0, 0, 0};
    for (int& b : bounds) Comm_BcastInt(&b, 1, 0, Mpi_ActiveComm);
    const int o = n->orientation, mu = n->mu(), mv = n->mv();
    for (int g = 0; g < 4; ++g) {
      if (!allocates(n->mask, o, g)) continue;
      for (int c : groupComponents(g, o)) {
        extent(c, o, mu, mv, n->rows[c], n->cols[c]);
        // All frequencies share one block, one after the other: frequency f starts at f * rows *
        // cols.
        const std::size_t size = F * std::size_t(n->rows[c]) * std::size_t(n->cols[c]);
        failed |= !assign(n->acc[c][0], size);
        failed |= !assign(n->acc[c][1], size);
      }
    }
    // These spectra exist only where the plane is on this worker; resumeBlocks uses the same
    // condition, and the two must stay in step.
    if (n->sar && n->onWorker) {
      for (int k = 0; k < 5; ++k) {
        const int layer = kSarOrder[o][k][0], comp = kSarOrder[o][k][1];
        for (auto& part : n->sarAcc[layer][comp]) failed |= !assign(part, F * planeSize(*n));
      }
      if (n->sarSide) fillSarSide(*n);
    }
    if (n->onWorker) {
      const int nn = normalAxis(o), p = n->localLo[nn];
      try {
        n->normalIndex.assign(planeSize(*n), p);
        for (int a = 0; a < 3; ++a) {
          if (a == nn) continue;
          std::vector<uint8_t>& keep = n->hKeep[a];
          // Two masks back to back: the first planeSize entries are for layer p, the second for p
          // - 1. A 0 marks a conductor edge, whose H sample is left out of the average in the
          // step.
          keep.assign(2 * planeSize(*n), 0);
          for (int x = 0; x <= mu; ++x)
            for (int y = 0; y <= mv; ++y) {
              int idx[3], low[3];
              cellOf(*n, x, y, p, idx);
              cellOf(*n, x, y, p - 1, low);
              const std::size_t k = std::size_t(x) * std::size_t(mv + 1) + std::size_t(y);
              keep[k] = sigmaAt(idx, a) > Monitor_PECThreshold ? 0 : 1;
              keep[planeSize(*n) + k] = sigmaAt(low, a) > Monitor_PECThreshold ? 0 : 1;
            }
        }
      } catch (const std::bad_alloc&) {
        failed = 1;
      }
    }
  }
  // Summing the flags gives every process the same verdict, so they all take the failure branch
  // together even if just one ran out of memory.
  int sum = 0;
  Comm_Allreduce(&failed, &sum, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (sum != 0) Memory_AllocationError("Field_on_Plane_Freq_Init");
  return 1;
}

// Clears the running sums but leaves the peaks, which carry on as maxima over the whole run.
void Field_on_Plane_Freq_Reset() {
  for (Field_on_Plane_Freq_Node* n = Field_on_Plane_Freq_List; n; n = n->next) {
    for (auto& c : n->acc)
      for (auto& part : c) std::fill(part.begin(), part.end(), 0.0f);
    for (auto& layer : n->sarAcc)
      for (auto& c : layer)
        for (auto& part : c) std::fill(part.begin(), part.end(), 0.0f);
  }
}

void Field_on_Plane_Freq_Free() {
  while (Field_on_Plane_Freq_List) {
    Field_on_Plane_Freq_Node* next = Field_on_Plane_Freq_List->next;
    // The side table was not allocated with the node's own members, so it has to be released
    // explicitly before the node is deleted.
    if (Field_on_Plane_Freq_List->sarSide) NumaArray_Free2D(&Field_on_Plane_Freq_List->sarSide);
    delete Field_on_Plane_Freq_List;
    Field_on_Plane_Freq_List = next;
  }
  g_workerInit = false;
}

// Adds an estimate to the shared total in bytes. Each matching mask counts one array of 4-byte
// floats over the plane and the frequencies, doubled afterwards for the imaginary part: a 10 by 10
// point plane at 2 frequencies gives 800, then 1600 bytes.
void Field_on_Plane_Freq_Memory() {
  for (const Field_on_Plane_Freq_Node* n = Field_on_Plane_Freq_List; n; n = n->next) {
    const double A = n->mu() + 1, B = n->mv() + 1, C = n->freqCount;
    const uint32_t m = n->mask;
    const uint32_t tests[8] = {0x03000003u, 0x03000300u, 0x00030000u, 0x0C00000Cu,
                               0x0C000C00u, 0x000C0000u, 0x30000030u, 0x30003000u};
    double S = 0.0;
    for (uint32_t t : tests)
      if (m & t) S += A * B * C * 4.0;
    if ((m & 0x400000C0u) || (m & 0x80000000u)) S += A * B * C * 4.0;
    if ((m & 0x4000C000u) || (m & 0x80000000u)) S += A * B * C * 4.0;
    S *= 2.0;
    // Five SAR spectra with two parts of 4 bytes account for 40 of the 41 bytes per point and
    // frequency.
    if (n->sar && n->onWorker) S += C * (41.0 * B) * A;
    Memory_OutputBytes += A * B * 4.0 + S;
  }
}

// ---------------------------------------------------------------------------
// Workers: the step

void Field_on_Plane_Freq_AccumulateNode(Field_on_Plane_Freq_Node& n, int step, int M) {
  // A return here is harmless to the other processes, because this function makes no reductions;
  // Accumulate does them for every node afterwards.
  if (!n.onWorker || n.freqCount <= 0) return;
  const int o = n.orientation, nn = normalAxis(o), ua = uAxis(o), va = vAxis(o);
  const int mu = n.mu(), mv = n.mv(), p = n.localLo[nn];
  const float w = Source_WindowFactor;
  const bool doE = accumulates(n.mask, o, kE), doH = accumulates(n.mask, o, kH);
  const bool doJ = accumulates(n.mask, o, kJ), doM = accumulates(n.mask, o, kM);
  const bool doSar = n.sar != 0 && n.sarSide;
  const std::size_t P = planeSize(n);
  // The plane's ends along u and v in local indices, for the half-width
  // rule of the surface current.
  int endLo[3], endHi[3];
  // These ends come from the global limits rather than localLo and localHi, so a cut between two
  // workers is not mistaken for the edge of the plane.
  Grid_GlobalToLocal(n.globalLo[0], n.globalLo[1], n.globalLo[2], endLo[0], endLo[1], endLo[2]);
  Grid_GlobalToLocal(n.globalHi[0], n.globalHi[1], n.globalHi[2], endHi[0], endHi[1], endHi[2]);

  // One sample of the field values of this step, then its weighting per
  // frequency: the values are the same for every frequency.
  std::vector<float> sample[12];
  auto prepare = [&](int c) {
    sample[c].assign(std::size_t(n.rows[c]) * std::size_t(n.cols[c]), 0.0f);
  };
  // H of in-plane axis a at point (x, y), averaged over the kept layers.
  auto hInPlane = [&](int a, int x, int y) {
    const std::size_t k = std::size_t(x) * std::size_t(mv + 1) + std::size_t(y);
    const std::vector<uint8_t>& keep = n.hKeep[a];
    float sum = 0.0f;
    int count = 0;
    int idx[3];
    if (keep[k]) {
      cellOf(n, x, y, p, idx);
      sum += fieldAt(3 + a, idx);
      ++count;
    }
    if (keep[P + k]) {
      cellOf(n, x, y, p - 1, idx);
      sum += fieldAt(3 + a, idx);
      ++count;
    }
    // In-plane H lies half a cell above and below the plane, so the mean of both layers estimates
    // it on the plane: 2 and 4 give 3. If one layer is dropped the other is used alone, and if
    // both are dropped the result is 0.
    return count ? sum / float(count) : 0.0f;
  };
  if (doE)
    for (int c = 0; c < 3; ++c) {
      prepare(c);
      for (int x = 0; x < n.rows[c]; ++x)
        for (int y = 0; y < n.cols[c]; ++y) {
          int idx[3];
          cellOf(n, x, y, p, idx);
          // Normal E takes its layer from a per-point table, which Init fills with p.
          if (c == nn) idx[nn] = n.normalIndex[std::size_t(x) * std::size_t(mv + 1) + std::size_t(y)];
          sample[c][std::size_t(x) * std::size_t(n.cols[c]) + std::size_t(y)] = fieldAt(c, idx);
        }
    }
  if (doH)
    for (int c = 3; c < 6; ++c) {
      prepare(c);
      const int a = c - 3;
      for (int x = 0; x < n.rows[c]; ++x)
        for (int y = 0; y < n.cols[c]; ++y) {
          float value;
          if (a == nn) {
            int idx[3];
            cellOf(n, x, y, p, idx);
            value = fieldAt(c, idx);
          } else {
            value = hInPlane(a, x, y);
          }
          sample[c][std::size_t(x) * std::size_t(n.cols[c]) + std::size_t(y)] = value;
        }
    }
  if (doJ)
    for (int t : {ua, va}) {
      // The current along t comes from H along the other in-plane axis s and from normal H. Its
      // samples are on cells along t and on nodes along s.
      const int c = 6 + t, s = t == ua ? va : ua;
      prepare(c);
      const float* Ws = dualWidths(s);
      const float Wp = dualWidths(nn)[p];
      for (int x = 0; x < n.rows[c]; ++x)
        for (int y = 0; y < n.cols[c]; ++y) {
          int at[3], below[3], shifted[3];
          cellOf(n, x, y, p, at);
          cellOf(n, x, y, p - 1, below);
          std::copy(at, at + 3, shifted);
          shifted[s] -= 1;
          // A and B are H along s on either side of the plane; C and D are normal H on either side
          // of the node along s. This reads one layer below the plane and one cell before the
          // first node, so both must exist in the local arrays.
          const float A = fieldAt(3 + s, at), B = fieldAt(3 + s, below);
          const float C = fieldAt(3 + nn, at), D = fieldAt(3 + nn, shifted);
          const int coord = at[s];
          // The electric edge along s next to the point, outside the plane:
          // below its first node and above its last.
          bool half = false;
          if (coord == endLo[s]) {
            int e[3];
            std::copy(at, at + 3, e);
            e[s] -= 1;
            half = sigmaAt(e, s) > Monitor_PECThreshold;
          } else if (coord == endHi[s]) {
            half = sigmaAt(at, s) > Monitor_PECThreshold;
          }
          sample[c][std::size_t(x) * std::size_t(n.cols[c]) + std::size_t(y)] =
              surfaceCurrent(A, B, C, D, Ws[coord], Wp, half);
        }
    }
  if (doM)
    for (int t : {ua, va}) {
      // M along one in-plane axis stores tangential E along the other with no sign applied. The
      // array shapes agree because M along t has the same staggering as E along e.
      const int c = 9 + t, e = t == ua ? va : ua;
      prepare(c);
      for (int x = 0; x < n.rows[c]; ++x)
        for (int y = 0; y < n.cols[c]; ++y) {
          int idx[3];
          cellOf(n, x, y, p, idx);
          sample[c][std::size_t(x) * std::size_t(n.cols[c]) + std::size_t(y)] = fieldAt(e, idx);
        }
    }
  // SAR samples: [layer][component] at [mu + 1][mv + 1]; a node not
  // sampled stays 0 and adds nothing.
  std::vector<float> sarSample[2][3];
  if (doSar) {
    for (auto& layer : sarSample)
      for (auto& c : layer) c.assign(P, 0.0f);
    for (int x = 0; x < mu; ++x)
      for (int y = 0; y < mv; ++y) {
        const int side = n.sarSide[x][y];
        // q is the far in-plane face of the chosen cell, the near face being the plane itself.
        const int q = side ? p + 1 : p - 1;
        auto put = [&](int layer, int c, int xx, int yy, int normal) {
          int idx[3];
          cellOf(n, xx, yy, normal, idx);
          sarSample[layer][c][std::size_t(xx) * std::size_t(mv + 1) + std::size_t(yy)] = fieldAt(c, idx);
        };
        put(0, ua, x, y, p);
        put(1, ua, x, y, q);
        // Each cell stores its low-index edges, and the last column and last row add the closing
        // ones. Every edge point is thus written exactly once: with mv = 3, u edges fill columns 0
        // to 2 and the last cell adds column 3.
        if (y == mv - 1) {
          put(0, ua, x, y + 1, p);
          put(1, ua, x, y + 1, q);
        }
        put(0, va, x, y, p);
        put(1, va, x, y, q);
        if (x == mu - 1) {
          put(0, va, x + 1, y, p);
          put(1, va, x + 1, y, q);
        }
        // Normal edges belong to the chosen cell, which starts at p when it lies above the plane
        // and at p - 1 when below. They are stored in layer 0, as there is only one set of them.
        const int pn = side ? p : p - 1;
        put(0, nn, x, y, pn);
        if (x == mu - 1) put(0, nn, x + 1, y, pn);
        if (y == mv - 1) put(0, nn, x, y + 1, pn);
        if (x == mu - 1 && y == mv - 1) put(0, nn, x + 1, y + 1, pn);
      }
  }

  const bool groups[4] = {doE, doH, doJ, doM};
  for (int f = 0; f < n.freqCount; ++f) {
    // The weights depend on frequency and step but not on position, so one set serves the whole
    // plane.
    const DftWeights wt = Monitor_DftWeights(double(n.freqs[std::size_t(f)]), step, M, w);
    const float cE = wt.cE, sE = wt.sE, cH = wt.cH, sH = wt.sH;
    for (int g = 0; g < 4; ++g) {
      if (!groups[g]) continue;
      // J is built from H and so uses the H weights; M holds E and uses the E weights. Leapfrog
      // stepping puts E and H half a step apart in time, and mixing the weights would leave a
      // phase error.
      const bool hWeights = g == kH || g == kJ;
      const float cw = hWeights ? cH : cE, sw = hWeights ? sH : sE;
      for (int c : groupComponents(g, o)) {
        const std::size_t size = sample[c].size();
        float* re = n.acc[c][0].data() + std::size_t(f) * size;
        float* im = n.acc[c][1].data() + std::size_t(f) * size;
        const float* s = sample[c].data();
        for (std::size_t k = 0; k < size; ++k) {
          re[k] += s[k] * cw;
          // The minus sign follows the exp(-j w t) convention. The phases written at the end and
          // the incident spectrum added there depend on it.
          im[k] -= s[k] * sw;
        }
      }
    }
    if (doSar)
      for (int k = 0; k < 5; ++k) {
        const int layer = kSarOrder[o][k][0], comp = kSarOrder[o][k][1];
        float* re = n.sarAcc[layer][comp][0].data() + std::size_t(f) * P;
        float* im = n.sarAcc[layer][comp][1].data() + std::size_t(f) * P;
        const float* s = sarSample[layer][comp].data();
        for (std::size_t q = 0; q < P; ++q) {
          re[q] += s[q] * cE;
          im[q] -= s[q] * sE;
        }
      }
    // Peaks over the cells of the plane part.
    for (int g = 0; g < 4; ++g) {
      if (!groups[g]) continue;
      // Starts from the earlier peak, so the value cannot fall as the sums evolve. The components
      // are combined at equal indices without centring, which is enough to watch convergence but
      // is not the written total.
      float best = n.peak[g][std::size_t(f)];
      const std::vector<int> comps = groupComponents(g, o);
      for (int x = 0; x < mu; ++x)
        for (int y = 0; y < mv; ++y) {
          float sum = 0.0f;
          for (int c : comps) {
            const std::size_t size = sample[c].size();
            const std::size_t k = std::size_t(f) * size + std::size_t(x) * std::size_t(n.cols[c]) + std::size_t(y);
            const float r = n.acc[c][0][k], i = n.acc[c][1][k];
            sum += r * r + i * i;
          }
          // With this argument order a NaN sum leaves best unchanged.
          best = std::max(best, std::sqrt(sum));
        }
      n.peak[g][std::size_t(f)] = best;
    }
  }
}

// On a sampled step the nodes accumulate first and then their peaks are reduced to process 0. A
// window restart clears the sums last, after the peaks have been taken from them.
void Field_on_Plane_Freq_Accumulate(int step) {
  const int M = Monitor_DftInterval(Dft_Subsample);
  if (Monitor_DftSampleStep(step, Dft_Subsample))
    for (Field_on_Plane_Freq_Node* n = Field_on_Plane_Freq_List; n; n = n->next) {
      Field_on_Plane_Freq_AccumulateNode(*n, step, M);
      const std::size_t F = std::size_t(std::max(n->freqCount, 0));
      // The extra element gives the reduction a valid pointer when there are no frequencies. All
      // four groups are reduced whatever the mask, since Converge_Connector posts four per plane.
      std::vector<float> scratch(F + 1, 0.0f);
      for (auto& p : n->peak)
        Comm_Reduce(p.data(), scratch.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    }
  if (Monitor_DftWindowRestart(step)) Field_on_Plane_Freq_Reset();
}

// ---------------------------------------------------------------------------
// Workers: end-of-run results

std::vector<PlaneSlice> Field_on_Plane_Freq_Slices(const Field_on_Plane_Freq_Node& n, int f, float h) {
  // Builds the slices of one frequency in file order: for each written group a magnitude and phase
  // per component, then those of the total, and finally SAR and power. Out_Connector gathers by
  // count alone, so a slice added or moved here must be mirrored there, in the send count of Out
  // and in recordBytes.
  std::vector<PlaneSlice> out;
  const int o = n.orientation, nn = normalAxis(o), ua = uAxis(o), va = vAxis(o);
  const int mu = n.mu(), mv = n.mv();
  int g0[3], g1[3];
  Grid_LocalToGlobal(n.localLo[0], n.localLo[1], n.localLo[2], g0[0], g0[1], g0[2]);
  Grid_LocalToGlobal(n.localHi[0], n.localHi[1], n.localHi[2], g1[0], g1[1], g1[2]);
  // Power goes with the square of the field, so magnitudes are divided by the root of the input
  // power: h = 4 halves them. The absolute value lets a negative power normalise too.
  const float v = std::sqrt(std::fabs(h));
  const bool normalised = v > 0.0f && std::isfinite(v);
  // Every phase is referenced to the incident wave in a scattered-field run
  // (0 otherwise).
  const float offset = PlaneWave_IncPhase(n.freqs[std::size_t(f)]) * Solver_RadToDegF;
  auto slice = [&](bool cu, bool cv) {
    PlaneSlice s;
    // Both ends are inclusive global indices. If the part runs from 10 to 14, nodes give 10 to 14
    // and cells 10 to 13.
    s.a0 = g0[ua];
    s.a1 = cu ? g1[ua] - 1 : g1[ua];
    s.b0 = g0[va];
    s.b1 = cv ? g1[va] - 1 : g1[va];
    s.values.assign(std::size_t(s.a1 - s.a0 + 1) * std::size_t(s.b1 - s.b0 + 1), 0.0f);
    return s;
  };
  auto finish = [&](PlaneSlice& mag, PlaneSlice& phase) {
    // Without usable input power the magnitudes become 0 while the phases are kept, as they do not
    // depend on the scale.
    for (float& x : mag.values) x = normalised ? x / v : 0.0f;
    // fmod keeps the sign of its argument, so 370 becomes 10 but -190 stays -190. The result is
    // bounded by 360 either way, not folded into 0 to 360.
    for (float& x : phase.values) x = std::fmod(x + offset, 360.0f);
    out.push_back(std::move(mag));
    out.push_back(std::move(phase));
  };
  // Total fields of a scattered-field run: the E and M outputs come from
  // copies of this frequency's accumulators with the incident spectrum
  // added (the accumulators stay as they are); H and J carry none.
  std::vector<float> total[12][2];
  if (n.onWorker && PlaneWave_IncidentOutputs()) {
    using Adder = void (*)(int, int, int, int, int, int, int, float**, float**, float);
    static const Adder adders[3] = {PlaneWave_IncSpectrum_Ex_Plane, PlaneWave_IncSpectrum_Ey_Plane,
                                    PlaneWave_IncSpectrum_Ez_Plane};
    const float F = n.freqs[std::size_t(f)];
    auto addIncident = [&](int c, int e) {
      const std::size_t size = std::size_t(n.rows[c]) * std::size_t(n.cols[c]);
      if (size == 0) return;
      std::vector<float*> rows[2];
      for (int part = 0; part < 2; ++part) {
        const float* src = n.acc[c][part].data() + std::size_t(f) * size;
        // Adding to a copy means the running sums hold the scattered field throughout, so output
        // may be repeated without adding the incident wave twice.
        total[c][part].assign(src, src + size);
        for (int r = 0; r < n.rows[c]; ++r)
          rows[part].push_back(total[c][part].data() + std::size_t(r) * std::size_t(n.cols[c]));
      }
      int hi[3] = {n.localHi[0], n.localHi[1], n.localHi[2]};
      // The normal component's box reaches one layer past the plane on its
      // own (exclusive) axis.
      if (e == nn) hi[nn] += 1;
      adders[e](nn, n.localLo[0], n.localLo[1], n.localLo[2], hi[0], hi[1], hi[2], rows[0].data(),
                rows[1].data(), F);
    };
    if (writes(n.mask, o, kE))
      for (int c = 0; c < 3; ++c) addIncident(c, c);
    // The magnetic surface current along one in-plane axis holds E along the
    // other.
    if (writes(n.mask, o, kM)) {
      addIncident(9 + ua, va);
      addIncident(9 + va, ua);
    }
  }
  auto view = [&](int c, int part) {
    View w;
    // Uses the total-field copy if there is one, otherwise frequency f's block of the sums. The
    // view does not own its data, so total has to outlive it.
    w.data = total[c][part].empty()
                 ? n.acc[c][part].data() + std::size_t(f) * std::size_t(n.rows[c]) * std::size_t(n.cols[c])
                 : total[c][part].data();
    w.cols = n.cols[c];
    return w;
  };
  for (int g = 0; g < 4; ++g) {
    if (!writes(n.mask, o, g)) continue;
    const std::vector<int> comps = groupComponents(g, o);
    for (int c : comps) {
      bool cu = false, cv = false;
      cellsAlong(c, o, cu, cv);
      PlaneSlice mag = slice(cu, cv), phase = slice(cu, cv);
      complexMagnitudePhase(view(c, 0), view(c, 1), mag.values.data(), phase.values.data(),
                            mag.a1 - mag.a0, mag.b1 - mag.b0);
      finish(mag, phase);
    }
    // Totals are on cells in both directions, whatever the staggering of the components they are
    // made from.
    PlaneSlice mag = slice(true, true), phase = slice(true, true);
    const int I = mu - 1, J = mv - 1;
    if (g == kE || g == kH) {
      // A has nodes along u (the component along v for E, along u for H).
      const int A = g == kE ? va : ua, B = g == kE ? ua : va;
      const int base = 3 * g;
      vectorMagnitudePhase(view(base + A, 0), view(base + A, 1), view(base + B, 0), view(base + B, 1),
                           view(base + nn, 0), view(base + nn, 1), mag.values.data(), phase.values.data(),
                           I, J, g == kH);
    } else {
      // For J the component along v has nodes along u; for M it is the component along u. This
      // order supplies the extra row and column that the averaging reads.
      const int A = g == kJ ? 6 + va : 9 + ua, B = g == kJ ? 6 + ua : 9 + va;
      tangentialMagnitudePhase(view(A, 0), view(A, 1), view(B, 0), view(B, 1), mag.values.data(),
                               phase.values.data(), I, J);
    }
    finish(mag, phase);
  }
  if (n.sar) {
    // Both slices are created even without a side table and then go out as zeros, which keeps the
    // number of sends as process 0 expects.
    PlaneSlice sar = slice(true, true), power = slice(true, true);
    if (n.sarSide) {
      const int p = n.localLo[nn];
      const std::size_t P = planeSize(n);
      auto acc = [&](int layer, int c, int x, int y, int normal, SarEdge& e) {
        const std::size_t k = std::size_t(f) * P + std::size_t(x) * std::size_t(mv + 1) + std::size_t(y);
        e.re = n.sarAcc[layer][c][0][k];
        e.im = n.sarAcc[layer][c][1][k];
        int idx[3];
        cellOf(n, x, y, normal, idx);
        e.sigma = sigmaAt(idx, c);
        e.rho = densityAt(idx, c);
      };
      for (int x = 0; x < mu; ++x)
        for (int y = 0; y < mv; ++y) {
          const int side = n.sarSide[x][y];
          // The same layer rule as in the accumulation; conductivity and density are then read at
          // the layer the field sample came from.
          const int q = side ? p + 1 : p - 1, pc = side ? p : p - 1;
          SarEdge e[12];
          int k = 0;
          for (int layer = 0; layer < 2; ++layer) {
            const int normal = layer ? q : p;
            acc(layer, ua, x, y, normal, e[k++]);
            acc(layer, ua, x, y + 1, normal, e[k++]);
            acc(layer, va, x, y, normal, e[k++]);
            acc(layer, va, x + 1, y, normal, e[k++]);
          }
          // The eight in-plane edges are in place by now, and these four normal edges complete the
          // twelve that sarCell expects.
          for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 2; ++dy) acc(0, nn, x + dx, y + dy, pc, e[k++]);
          int cell[3];
          cellOf(n, x, y, pc, cell);
          const double volume = double(cellWidths(0)[cell[0]]) * cellWidths(1)[cell[1]] * cellWidths(2)[cell[2]];
          float s = 0.0f, pw = 0.0f;
          // v * v is the absolute input power again. Passing 0 when it is unusable makes sarCell
          // return zeros.
          sarCell(e, volume, normalised ? v * v : 0.0f, s, pw);
          sar.values[std::size_t(x) * std::size_t(mv) + std::size_t(y)] = s;
          power.values[std::size_t(x) * std::size_t(mv) + std::size_t(y)] = pw;
        }
    }
    out.push_back(std::move(sar));
    out.push_back(std::move(power));
  }
  return out;
}

// Mirrors Out_Connector plane by plane: six bounds, the input powers, the slices of each
// frequency, then a barrier. The powers have to arrive first because the slices are normalised
// here on the workers.
void Field_on_Plane_Freq_Out() {
  for (Field_on_Plane_Freq_Node* n = Field_on_Plane_Freq_List; n; n = n->next) {
    int bounds[6] = {0, 0, 0, 0, 0, 0};
    for (int& b : bounds) Comm_BcastInt(&b, 1, 0, Mpi_ActiveComm);
    const std::size_t F = std::size_t(std::max(n->freqCount, 0));
    std::vector<float> h(F + 1, 0.0f);
    Comm_BcastFloat(h.data(), int(F), 0, Mpi_ActiveComm);
    const int o = n->orientation;
    // Number of slices per frequency, needed by workers that have none to send. E alone takes 2 *
    // (3 + 1) = 8, J adds 2 * (2 + 1) = 6, and SAR adds 2.
    int sends = 0;
    for (int g = 0; g < 4; ++g)
      if (writes(n->mask, o, g)) sends += 2 * (int(groupComponents(g, o).size()) + 1);
    if (n->sar) sends += 2;
    for (std::size_t f = 0; f < F; ++f) {
      if (n->onWorker) {
        std::vector<PlaneSlice> slices = Field_on_Plane_Freq_Slices(*n, int(f), h[f]);
        for (PlaneSlice& s : slices) {
          const std::size_t rows = std::size_t(s.a1 - s.a0 + 1), cols = std::size_t(s.b1 - s.b0 + 1);
          std::vector<float*> rowPointers(rows);
          for (std::size_t r = 0; r < rows; ++r) rowPointers[r] = s.values.data() + r * cols;
          Output_Send_Plane(rowPointers.data(), s.a0, s.a1, s.b0, s.b1, 1);
        }
      } else {
        // A worker outside the plane still joins every transfer, with a null pointer and a final 0
        // in place of data.
        for (int k = 0; k < sends; ++k) Output_Send_Plane(nullptr, 0, 0, 0, 0, 0);
      }
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// ---------------------------------------------------------------------------
// Workers: resume blocks

namespace {

// One traversal serves both writing and reading, so the block order cannot drift apart. The
// callback receives vectors that are already sized and returns false to stop at the first failure.
template <class Transfer>
bool resumeBlocks(Field_on_Plane_Freq_Node& n, Transfer transfer) {
  for (auto& p : n.peak)
    if (!transfer(p)) return false;
  for (int g = 0; g < 4; ++g) {
    if (!allocates(n.mask, n.orientation, g)) continue;
    for (int c : groupComponents(g, n.orientation))
      for (auto& part : n.acc[c])
        if (!transfer(part)) return false;
  }
  if (n.sar && n.onWorker)
    for (int k = 0; k < 5; ++k)
      for (auto& part : n.sarAcc[kSarOrder[n.orientation][k][0]][kSarOrder[n.orientation][k][1]])
        if (!transfer(part)) return false;
  return true;
}

}  // namespace

bool Field_on_Plane_Freq_WriteResume(Data_Stream& out) {
  for (Field_on_Plane_Freq_Node* n = Field_on_Plane_Freq_List; n; n = n->next)
    if (!resumeBlocks(*n, [&](std::vector<float>& v) {
          return out.writeRawBlock(v.data(), v.size() * sizeof(float));
        }))
      return false;
  return out.ok();
}

// Block sizes come from the current vectors and not from the stream, so Init has to run first with
// the same planes, masks and frequencies. On failure the remaining nodes are left unread.
bool Field_on_Plane_Freq_ReadResume(Data_Stream& in, std::string* why) {
  for (Field_on_Plane_Freq_Node* n = Field_on_Plane_Freq_List; n; n = n->next)
    if (!resumeBlocks(*n, [&](std::vector<float>& v) {
          return in.readRawBlock(v.data(), v.size() * sizeof(float)) && in.ok();
        })) {
      if (why) *why = "the frequency domain plane monitor \"" + n->title + "\" has a short block";
      return false;
    }
  return true;
}

// ---------------------------------------------------------------------------
// Process 0

namespace {

bool g_masterInit = false;

void planeRanges(const Field_on_Plane_Freq_Connector_Node& r, int& a0, int& a1, int& b0, int& b1) {
  const int u = uAxis(r.orientation), v = vAxis(r.orientation);
  a0 = r.bounds[u];
  a1 = r.bounds[u + 3];
  b0 = r.bounds[v];
  b1 = r.bounds[v + 3];
}

void broadcastBounds(const Field_on_Plane_Freq_Connector_Node& r) {
  // Bounds are stored as three lows followed by three highs but sent as low and high pairs for
  // each axis. The workers post six single-integer broadcasts to match.
  int b[6] = {r.bounds[0], r.bounds[3], r.bounds[1], r.bounds[4], r.bounds[2], r.bounds[5]};
  for (int& x : b) Comm_BcastInt(&x, 1, 0, Mpi_ActiveComm);
}

}  // namespace

// k is the plane's position in the connector list, counted from 0, so reordering the list would
// attach a resumed run to the wrong files.
std::string Field_on_Plane_Freq_FileName(int k) {
  const std::string dir = Output_FolderPath + "/" + "Field_on_Plane_Freq";
  return dir + "/" + "Field_on_Plane_Freq" + std::to_string(k) + ".dat";
}

// Process 0's half of the set-up. For each plane it sends the path and bounds, opens the file and
// prepares the spectra, then joins the workers' failure count. The return value is 0 if a worker
// could not allocate, 1 otherwise, including on a repeated call.
int Field_on_Plane_Freq_Init_Connector(int) {
  if (g_masterInit) return 1;
  g_masterInit = true;
  const std::string dir = Output_FolderPath + "/" + "Field_on_Plane_Freq";
  if (!Dir_EnsureExists(dir.c_str()))
    Solver_Fatal("Cannot create the folder %s for the frequency domain field on plane results, program exit!\n",
                 dir.c_str());
  std::vector<SourceSpectrumConsumer> consumers;
  int k = 0;
  for (Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next, ++k) {
    r->filePath = Field_on_Plane_Freq_FileName(k);
    Comm_BcastPath(r->filePath, "frequency domain field on plane result file", Mpi_ActiveComm);
    broadcastBounds(*r);
    r->spectra.allocateForCase(r->freqCount);
    r->file = std::make_unique<QFile>(QString::fromStdString(r->filePath));
    bool open;
    if (Run_ResumeRequested) {
      // ReadWrite keeps the records already in the file, which Seek_Connector can then position
      // past; WriteOnly would truncate it.
      open = r->file->open(QIODevice::ReadWrite);
    } else {
      QFile::remove(QString::fromStdString(r->filePath));
      open = r->file->open(QIODevice::WriteOnly);
    }
    if (!open)
      Solver_Fatal("Cannot open the frequency domain field on plane result file %s, program exit!\n",
                   r->filePath.c_str());
    r->stream = std::make_unique<Data_Stream>(r->file.get());
    const int32_t lo[3] = {r->bounds[0], r->bounds[1], r->bounds[2]};
    const int32_t hi[3] = {r->bounds[3], r->bounds[4], r->bounds[5]};
    r->recordBytes = recordBytes(r->mask, r->orientation, r->sar, lo, hi);
    // Slots 0 to 3 hold the latest peaks of the four groups and slots 4 to 7 the values they are
    // compared with. Vectors already of the right count are kept.
    if (r->convergence.size() != 8)
      r->convergence.assign(8, std::vector<float>(std::size_t(std::max(r->freqCount, 0)), 0.0f));
    // The entry points into the node itself, so the node and its frequency list must stay in place
    // until Free_Connector registers an empty list.
    consumers.push_back({r->freqs.data(), r->freqCount, &r->spectra});
  }
  ExcitationPower_RegisterConsumers(SpectrumKind::Plane, consumers);
  // Process 0 contributes 0 and learns from the sum whether a worker failed.
  int none = 0, sum = 0;
  Comm_Allreduce(&none, &sum, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  return sum == 0 ? 1 : 0;
}

// Receives the workers' peaks on sampled steps and, at the end of a convergence window, hands the
// latest and earlier values of each selected group to the change test.
void Field_on_Plane_Freq_Converge_Connector(int n, int, int) {
  if (Monitor_DftSampleStep(n, Dft_Enabled))
    for (Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next) {
      const std::size_t F = std::size_t(std::max(r->freqCount, 0));
      if (r->convergence.size() != 8) r->convergence.assign(8, std::vector<float>(F, 0.0f));
      const std::vector<float> zeros(F + 1, 0.0f);
      for (int g = 0; g < 4; ++g) {
        std::vector<float>& cur = r->convergence[std::size_t(g)];
        cur.resize(F);
        std::vector<float> result(F + 1, 0.0f);
        // Process 0 offers zeros, which cannot win over peaks that are not negative. There is no
        // mask test because the workers reduce every group.
        Comm_Reduce(zeros.data(), result.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
        std::copy(result.begin(), result.begin() + std::ptrdiff_t(F), cur.begin());
      }
    }
  if (!Monitor_ConvWindowEnd(n)) return;
  for (Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next) {
    if (r->convergence.size() != 8) continue;
    for (int g = 0; g < 4; ++g)
      if (converges(r->mask, g))
        Monitor_ConvChange(r->convergence[std::size_t(g)], r->convergence[std::size_t(g + 4)], 1.0f);
  }
}

// Moves each file to the start of group g of case c. With Group_Count = 3, c = 1, g = 1, two
// frequencies and 504-byte records the offset is 4 * 2 * 504 = 4032. The 64-bit product keeps
// large files from overflowing, and a negative g counts as 0.
void Field_on_Plane_Freq_Seek_Connector(int c, int g) {
  if (g < 0) g = 0;
  for (Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next)
    if (r->stream)
      r->stream->seek((int64_t(c) * Group_Count + g) * int64_t(r->freqCount) * r->recordBytes);
}


// Sends the input powers and then writes the gathered slices at each stream's current position, so
// the file has to be positioned beforehand when several cases or groups share it.
void Field_on_Plane_Freq_Out_Connector(int) {
  for (Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next) {
    broadcastBounds(*r);
    const int F = std::max(r->freqCount, 0);
    std::vector<float> P = Monitor_InputPower(r->spectra, F);
    std::string bad;
    for (int f = 0; f < F; ++f)
      if (!(P[std::size_t(f)] != 0.0f && std::isfinite(P[std::size_t(f)]))) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%g Hz", bad.empty() ? "" : ", ", double(r->freqs[std::size_t(f)]));
        bad += text;
      }
    if (!bad.empty()) {
      std::printf("Warning: the frequency domain field on plane \"%s\" has no input power to normalise with "
                  "at %s; its magnitudes there are written as 0.\n",
                  r->name.c_str(), bad.c_str());
      std::fflush(stdout);
    }
    // Keeps the pointer valid when there are no frequencies; the broadcast still sends F values.
    P.push_back(0.0f);
    Comm_BcastFloat(P.data(), F, 0, Mpi_ActiveComm);
    int a0, a1, b0, b1;
    planeRanges(*r, a0, a1, b0, b1);
    for (int f = 0; f < F; ++f) {
      for (int g = 0; g < 4; ++g) {
        if (!writes(r->mask, r->orientation, g)) continue;
        for (int c : groupComponents(g, r->orientation)) {
          bool cu = false, cv = false;
          cellsAlong(c, r->orientation, cu, cv);
          // Two gathers, magnitude then phase, over the inclusive range; a direction on cells ends
          // one index earlier, just as in the workers' slices.
          for (int k = 0; k < 2; ++k) Output_Gather_Plane(a0, cu ? a1 - 1 : a1, b0, cv ? b1 - 1 : b1, *r->stream);
        }
        for (int k = 0; k < 2; ++k) Output_Gather_Plane(a0, a1 - 1, b0, b1 - 1, *r->stream);
      }
      if (r->sar)
        for (int k = 0; k < 2; ++k) Output_Gather_Plane(a0, a1 - 1, b0, b1 - 1, *r->stream);
    }
    // Pushes the records out before the barrier lets the workers go on to the next plane.
    r->file->flush();
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_on_Plane_Freq_WriteResume_Connector(Data_Stream& out) {
  for (Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next) {
    for (const std::vector<float>& a : r->spectra.arrays) out.writeRawBlock(a.data(), a.size() * sizeof(float));
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    for (std::size_t k = 0; k < 8; ++k) {
      std::vector<float> v(F, 0.0f);
      // Missing or short history is padded with zeros, so eight blocks of F floats are written per
      // plane and the reader can rely on that size.
      if (k < r->convergence.size()) std::copy_n(r->convergence[k].begin(), std::min(F, r->convergence[k].size()), v.begin());
      out.writeRawBlock(v.data(), F * sizeof(float));
    }
  }
  if (!out.ok()) Solver_Fatal("The resume data of the frequency domain field on plane monitors could not be written, program exit!\n");
}

// Reads in the order of the writer: the spectra first, then eight convergence blocks. The spectra
// arrays must already be sized by Init_Connector, as their current sizes decide how much is read.
void Field_on_Plane_Freq_ReadResume_Connector(Data_Stream& in) {
  for (Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next) {
    bool ok = true;
    for (std::vector<float>& a : r->spectra.arrays) ok = ok && in.readRawBlock(a.data(), a.size() * sizeof(float));
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    r->convergence.resize(8);
    for (auto& v : r->convergence) {
      v.assign(F, 0.0f);
      // After the first failure ok skips further reads, and the plane is reported once below.
      ok = ok && in.readRawBlock(v.data(), F * sizeof(float));
    }
    if (!ok || !in.ok())
      Solver_Fatal("Resume data was lost, program exit! (frequency domain field on plane \"%s\")\n",
                   r->name.c_str());
  }
}

void Field_on_Plane_Freq_Free_Connector() {
  while (Field_on_Plane_Freq_Connector_List) {
    Field_on_Plane_Freq_Connector_Node* next = Field_on_Plane_Freq_Connector_List->next;
    if (Field_on_Plane_Freq_Connector_List->file) {
      // The stream works on the file through a raw pointer, so it is destroyed before the file is
      // closed.
      Field_on_Plane_Freq_Connector_List->stream.reset();
      Field_on_Plane_Freq_Connector_List->file->close();
    }
    delete Field_on_Plane_Freq_Connector_List;
    Field_on_Plane_Freq_Connector_List = next;
  }
  // Drops the registered pointers into the nodes just deleted. No spectrum update may run between
  // the deletion and this call.
  ExcitationPower_RegisterConsumers(SpectrumKind::Plane, {});
  g_masterInit = false;
}
