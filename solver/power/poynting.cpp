/*
 * Computes on the workers the power flow through the faces of boxes, either as running transforms
 * at chosen frequencies or as instantaneous products at chosen steps. Setup clips a box to the
 * worker's subdomain and fixes its interpolation weights; sampling then brings E and H to the
 * centre of a face cell. Frequency boxes accumulate the surface currents J and M and form the flux
 * at output. Time boxes average E over two steps, so the E of step n - 1 must be kept before step
 * n is written. Broadcasts and reductions pair up by order, so workers holding no part of a box
 * still take part.
 */
#include "poynting.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "monitors/Monitor_Sampling.h"
#include "monitors/Monitor_Slice.h"
#include "sources/PlaneWave_Incident.h"
#include "update/Field_Arrays.h"

PoyntingFreqBox* PoyntingOut_Freq_List = nullptr;
PoyntingTimeBox* PoyntingOut_Time_List = nullptr;

// ---------------------------------------------------------------------------
// Box geometry, shared by both kinds and both sides

namespace Poynting {

// The index is 2 * axis, plus 1 for the upper face. Code that writes present[2 * a] or
// facePresent[2 * a + 1] relies on this order.
const char* const kFaceNames[kFaces] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};

// The bit of a face is found through slotOf, so the bit order of the word need not be the face
// order used here.
void facesFromWord(uint32_t word, uint8_t requested[kFaces]) {
  for (int f = 0; f < kFaces; ++f) requested[f] = (word >> slotOf(f)) & 1u ? 1 : 0;
}

// Turns the global box g (three lower bounds, then three upper) into local indices. On one axis,
// with g from 10 to 30, a subdomain from 20 to 40 and 8 PML cells, off is 9, the local range is 9
// to 19 and 10 cells remain. The lower face at 10 lies outside and is dropped; the upper one at 30
// is held.
Clip clip(const int32_t g[6], const uint8_t requested[kFaces], const SubdomainRow& row, const int pmlLow[3],
          const int localN[3]) {
  Clip c;
  const int32_t s0[3] = {row.x0, row.y0, row.z0}, s1[3] = {row.x1, row.y1, row.z1};
  for (int a = 0; a < 3; ++a) {
    const int off = pmlLow[a] + 1;
    int lo = std::max(g[a] - s0[a], 0) + off;
    int hi = std::min(g[a + 3], s1[a]) - s0[a] + off;
    c.local[a] = std::clamp(lo, 0, localN[a]);
    c.local[a + 3] = std::clamp(hi, 0, localN[a]);
  }
  for (int f = 0; f < kFaces; ++f) c.present[f] = requested[f];
  bool misses = false;
  // The comparisons are strict, so a box that merely touches the subdomain is not a miss. Its cell
  // count on that axis comes out as 0 instead, and the sampling loops skip such faces.
  for (int a = 0; a < 3; ++a) misses = misses || s1[a] < g[a] || g[a + 3] < s0[a];
  for (int a = 0; a < 3; ++a) {
    // A plane is held when s0 < plane <= s1. One lying where a row ends and the next begins
    // therefore goes to the lower row alone and is not counted twice.
    if (misses || g[a] <= s0[a]) c.present[2 * a] = 0;
    if (misses || s1[a] < g[a + 3] || g[a + 3] == s0[a]) c.present[2 * a + 1] = 0;
  }
  // A flat axis gives 0 cells here. The two faces normal to it still have an area, since that
  // comes from the other two axes.
  for (int a = 0; a < 3; ++a) c.cells[a] = std::max(0, c.local[a + 3] - c.local[a]);
  return c;
}

void faceCells(int face, const int32_t cells[3], int& t1, int& t2) {
  t1 = cells[firstAxis(face)];
  t2 = cells[secondAxis(face)];
}

void faceExtent(int face, const int32_t g[6], int& na, int& nb) {
  const int a = firstAxis(face), b = secondAxis(face);
  na = g[a + 3] - g[a];
  nb = g[b + 3] - g[b];
}

// The two weights add up to 0.5 because each multiplies a sum of two samples; with equal cell
// widths both are 0.25 and four samples are averaged. The plane needs a cell on either side, as
// d[g - 1] and d[g] are both read.
void planeWeights(const float* d, int g, float& below, float& above) {
  const double lo = double(d[g - 1]), hi = double(d[g]);
  below = float(0.5 * lo / (lo + hi));
  above = float(0.5 * hi / (lo + hi));
}

// An estimate made from the clip alone, so it can run before the arrays exist. It is not the exact
// size that PoyntingOut_Freq_SetUpBox assigns. Working in double keeps large products from
// overflowing an int.
double memoryBytes(const Clip& c, int F) {
  if (F <= 0) return 0.0;
  double bytes = 0.0;
  for (int f = 0; f < kFaces; ++f) {
    if (!c.present[f]) continue;
    int t1 = 0, t2 = 0;
    faceCells(f, c.cells, t1, t2);
    const double n = f == 4 ? F + 1 : F + 2;
    bytes += 64.0 * n * (t1 + 1.0) * (t2 + 1.0);
  }
  return bytes;
}

bool due(int32_t start, int32_t stop, int32_t interval, const std::vector<int32_t>& steps, int n, int runEnd) {
  return Monitor_ScheduleStep(start, stop, interval, steps, n, runEnd);
}

// With an explicit list, its entries in 0..last are counted, repeated ones included: {5, 5, 20}
// with last = 10 gives 2. Without a list, the steps are tested one by one through the same rule
// that triggers the output.
int64_t dueCount(int32_t start, int32_t stop, int32_t interval, const std::vector<int32_t>& steps, int last,
                 int runEnd) {
  int64_t count = 0;
  if (!steps.empty()) {
    for (int32_t s : steps) count += s >= 0 && s <= last ? 1 : 0;
    return count;
  }
  for (int n = 0; n <= last; ++n) count += due(start, stop, interval, steps, n, runEnd) ? 1 : 0;
  return count;
}

// The face sign carried by J and by M cancels in their products, so it has to be put back here. An
// upper face gives half of e1 h2* - e2 h1* and a lower face the negative of that, the same
// convention as the time slices.
FloatComplex flux(int face, const FloatComplex& J1, const FloatComplex& J2, const FloatComplex& M1,
                  const FloatComplex& M2) {
  const FloatComplex a = M1.times(J2.conjugate()), b = M2.times(J1.conjugate());
  return (isMaxFace(face) ? b.minus(a) : a.minus(b)).timesFloat(0.5f);
}

}  // namespace Poynting

using namespace Poynting;

namespace {

// These make a repeated init return at once. A second pass would wait in broadcasts that nobody
// answers.
bool g_freqInit = false, g_timeInit = false;

float*** eField(int axis) { return axis == 0 ? Field_Ex : axis == 1 ? Field_Ey : Field_Ez; }
float*** hField(int axis) { return axis == 0 ? Field_Hx : axis == 1 ? Field_Hy : Field_Hz; }
const float* globalWidths(int axis) {
  return axis == 0 ? Grid_CellWidthX : axis == 1 ? Grid_CellWidthY : Grid_CellWidthZ;
}
const float* localWidths(int axis) {
  return axis == 0 ? Local_CellWidthX : axis == 1 ? Local_CellWidthY : Local_CellWidthZ;
}

Clip clipHere(const int32_t g[6], const uint8_t requested[kFaces]) {
  const int pml[3] = {Face_PmlCells[0], Face_PmlCells[2], Face_PmlCells[4]};
  const int n[3] = {Local_Nx, Local_Ny, Local_Nz};
  return clip(g, requested, Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)], pml, n);
}

// The weights of the six planes of a box (x0, x1, y0, y1, z0, z1).
void boxWeights(const int32_t g[6], float w[6][2]) {
  // Uses global widths and global plane numbers, so the result does not depend on how the grid is
  // divided among workers.
  for (int f = 0; f < kFaces; ++f) {
    const int a = normalAxis(f);
    planeWeights(globalWidths(a), g[a + (isMaxFace(f) ? 3 : 0)], w[f][0], w[f][1]);
  }
}

// The flat axis of a box, or -1.
int flatAxis(const int32_t g[6]) {
  // The lowest axis wins if a box is flat along more than one.
  for (int a = 0; a < 3; ++a)
    if (g[a] == g[a + 3]) return a;
  return -1;
}

// The 0/1 mask of the faces of the flat axis from the aperture bytes, for
// the cells this worker holds.
void buildFaceMask(const std::vector<uint8_t>& aperture, const int32_t g[6], const int32_t local[6],
                   const int32_t cells[3], std::vector<float>& mask, int& maskAxis) {
  // An empty mask together with axis -1 means that no masking applies, so both are reset before
  // the early return.
  mask.clear();
  maskAxis = -1;
  const int a = flatAxis(g);
  if (a < 0 || aperture.empty()) return;
  const int face = 2 * a, e1 = firstAxis(face), e2 = secondAxis(face);
  const int t1 = cells[e1], t2 = cells[e2];
  const int C = g[e2 + 3] - g[e2];
  const int32_t s0[3] = {Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)].x0,
                         Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)].y0,
                         Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)].z0};
  const int pml[3] = {Face_PmlCells[0], Face_PmlCells[2], Face_PmlCells[4]};
  // Undoes the offset added in clip: local index 9 with 8 PML cells and a subdomain starting at 20
  // is global cell 20 again.
  const int first = local[e1] - pml[e1] - 1 + s0[e1], second = local[e2] - pml[e2] - 1 + s0[e2];
  // The spare row and column give the mask the same stride as the frequency accumulators, so one
  // index serves both there. The time slices have a stride of t2 and need a separate index.
  mask.assign(std::size_t(t1 + 1) * std::size_t(t2 + 1), 0.0f);
  for (int r = 0; r < t1; ++r)
    for (int c = 0; c < t2; ++c) {
      // The aperture covers the whole box face row by row, C cells to a row. For a face starting
      // at (10, 5) with C = 4, global cell (12, 6) is byte 2 * 4 + 1 = 9. Cells beyond the end of
      // the bytes stay 0 and are blocked.
      const int64_t at = int64_t(first + r - g[e1]) * C + (second + c - g[e2]);
      if (at >= 0 && at < int64_t(aperture.size()) && aperture[std::size_t(at)] != 0)
        mask[std::size_t(r) * std::size_t(t2 + 1) + std::size_t(c)] = 1.0f;
    }
  maskAxis = a;
}

// The four samples of one face cell (E1, E2, H1, H2) at local row index a
// and column index t of the face on plane p.
struct Samples {
  float e1, e2, h1, h2;
};

// Total fields of a scattered-field run (incident true): each sample takes
// the incident wave of the step at the same positions with the same weights.
inline Samples sampleCell(int face, int p, int a, int t, float wB, float wA, bool incident, int step) {
  const int n = normalAxis(face), d1 = firstAxis(face), d2 = secondAxis(face);
  float*** E1 = eField(d1);
  float*** E2 = eField(d2);
  float*** H1 = hField(d1);
  float*** H2 = hField(d2);
  // Puts plane, row and column back into x, y, z order, so one body serves all three face
  // orientations.
  auto at = [&](float*** A, int pn, int pa, int pt) {
    int idx[3];
    idx[n] = pn;
    idx[d1] = pa;
    idx[d2] = pt;
    return A[idx[0]][idx[1]][idx[2]];
  };
  // E lies in the face plane on the cell edges, so two opposite edges are averaged. H lies half a
  // cell off the plane, so pairs from p - 1 and p are mixed by wB and wA. The reads at p - 1, a +
  // 1 and t + 1 need valid neighbours around the held cells.
  Samples s;
  s.e1 = 0.5f * (at(E1, p, a, t) + at(E1, p, a, t + 1));
  s.e2 = 0.5f * (at(E2, p, a, t) + at(E2, p, a + 1, t));
  s.h1 = wB * (at(H1, p - 1, a, t) + at(H1, p - 1, a + 1, t)) + wA * (at(H1, p, a, t) + at(H1, p, a + 1, t));
  s.h2 = wB * (at(H2, p - 1, a, t) + at(H2, p - 1, a, t + 1)) + wA * (at(H2, p, a, t) + at(H2, p, a, t + 1));
  if (incident) {
    auto inc = [&](bool electric, int c, int pn, int pa, int pt) {
      int idx[3];
      idx[n] = pn;
      idx[d1] = pa;
      idx[d2] = pt;
      return electric ? PlaneWave_IncField_E(c, idx[0], idx[1], idx[2], step)
                      : PlaneWave_IncField_H(c, idx[0], idx[1], idx[2], step);
    };
    s.e1 += 0.5f * (inc(true, d1, p, a, t) + inc(true, d1, p, a, t + 1));
    s.e2 += 0.5f * (inc(true, d2, p, a, t) + inc(true, d2, p, a + 1, t));
    s.h1 += wB * (inc(false, d1, p - 1, a, t) + inc(false, d1, p - 1, a + 1, t)) +
            wA * (inc(false, d1, p, a, t) + inc(false, d1, p, a + 1, t));
    s.h2 += wB * (inc(false, d2, p - 1, a, t) + inc(false, d2, p - 1, a, t + 1)) +
            wA * (inc(false, d2, p, a, t) + inc(false, d2, p, a, t + 1));
  }
  return s;
}

inline int facePlane(const int32_t local[6], int face) {
  return local[normalAxis(face) + (isMaxFace(face) ? 3 : 0)];
}

template <class Box>
void nameBroadcasts(Box& box) {
  // Names arrive as lower and upper per axis and are stored as three lower, then three upper: the
  // second to arrive goes to slot 3, the third to slot 1.
  static const int kSlots[kFaces] = {0, 3, 1, 4, 2, 5};
  for (int f = 0; f < kFaces; ++f) {
    char name[kNameBuffer] = {};
    Comm_BcastChar(name, kNameBuffer, 0, Mpi_ActiveComm);
    // Ends the text even if the received name fills the whole buffer.
    name[kNameBuffer - 1] = 0;
    box.apertureFileNames[kSlots[f]] = name;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Workers: frequency-domain boxes

void PoyntingOut_Freq_SetUpBox(PoyntingFreqBox& b) {
  const Clip c = clipHere(b.globalBox, b.faceRequested);
  std::copy(c.local, c.local + 6, b.localBox);
  std::copy(c.present, c.present + 6, b.facePresent);
  // A box without frequencies keeps its clip but gets no arrays or cell counts; the loops over
  // frequency then have nothing to do.
  if (b.freqCount <= 0) return;
  std::copy(c.cells, c.cells + 3, b.cellCount);
  const std::size_t F = std::size_t(b.freqCount);
  try {
    for (int f = 0; f < kFaces; ++f) {
      for (auto& a : b.faceAcc[f]) a.clear();
      if (!b.facePresent[f]) continue;
      int t1 = 0, t2 = 0;
      faceCells(f, b.cellCount, t1, t2);
      // Laid out as frequency, row, column with one spare of each. For T1 = 2 and T2 = 3 a row has
      // 4 entries and a plane 12, so f = 1, r = 1, c = 2 is entry 18. The accumulation and the
      // output compute the same strides and must change with this line.
      for (auto& a : b.faceAcc[f]) a.assign((F + 1) * std::size_t(t1 + 1) * std::size_t(t2 + 1), FloatComplex());
    }
    const int a = flatAxis(b.globalBox);
    if (!b.apertureMask.empty() && a >= 0 && (b.facePresent[2 * a] || b.facePresent[2 * a + 1]))
      buildFaceMask(b.apertureMask, b.globalBox, b.localBox, b.cellCount, b.faceMask, b.faceMaskAxis);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("PoyntingOut_Freq_Init");
  }
  boxWeights(b.globalBox, b.faceWeights);
}

int PoyntingOut_Freq_Init() {
  if (g_freqInit) return 1;
  g_freqInit = true;
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
    const std::size_t F = std::size_t(std::max(b->freqCount, 0));
    b->maxJ.assign(F, 0.0f);
    b->maxM.assign(F, 0.0f);
    // Boxes attached to a port take no part in the name broadcasts, so the sending side has to
    // skip them as well.
    if (!b->portAttached) nameBroadcasts(*b);
    PoyntingOut_Freq_SetUpBox(*b);
  }
  return 1;
}

void PoyntingOut_Freq_AccumulateBox(PoyntingFreqBox& b, int n, int interval) {
  const bool incident = PlaneWave_IncidentOutputs();
  const int F = b.freqCount;
  // A sample stands for all steps of its interval: when every fourth step is taken, it counts four
  // times.
  const float bf = float(interval);
  const double dt = double(Case_TimeStep);
  for (int f = 0; f < F; ++f) {
    const double freq = double(b.freqs[std::size_t(f)]);
    // E of step n belongs to time (n + 0.5) dt and H to n dt. M, made from E, therefore uses
    // theta, and J, made from H, uses phi; one common phase would skew the flux.
    const float theta = float(freq * 6.283185308 * (n + 0.5) * dt);
    const float phi = float(freq * 6.283185308 * double(n) * dt);
    // The factor is exp(-j theta) scaled by the interval, with Kn the same for phi.
    const FloatComplex Kh(bf * std::cos(theta), -(bf * std::sin(theta)));
    const FloatComplex Kn(bf * std::cos(phi), -(bf * std::sin(phi)));
    for (int face = 0; face < kFaces; ++face) {
      if (!b.facePresent[face]) continue;
      int T1 = 0, T2 = 0;
      faceCells(face, b.cellCount, T1, T2);
      if (T1 <= 0 || T2 <= 0) continue;
      const int d1 = firstAxis(face), d2 = secondAxis(face);
      const int p = facePlane(b.localBox, face), a0 = b.localBox[d1], c0 = b.localBox[d2];
      const float wB = b.faceWeights[face][0], wA = b.faceWeights[face][1];
      const float s = isMaxFace(face) ? 1.0f : -1.0f;
      const std::size_t cols = std::size_t(T2 + 1), plane = std::size_t(T1 + 1) * cols;
      FloatComplex* J1 = b.faceAcc[face][0].data() + std::size_t(f) * plane;
      FloatComplex* J2 = b.faceAcc[face][1].data() + std::size_t(f) * plane;
      FloatComplex* M1 = b.faceAcc[face][2].data() + std::size_t(f) * plane;
      FloatComplex* M2 = b.faceAcc[face][3].data() + std::size_t(f) * plane;
      const bool port = b.portAttached != 0;
      const bool portMasks = !b.portMasks[0].empty() && !b.portMasks[1].empty();
      const bool masked = !b.faceMask.empty() && b.faceMaskAxis == normalAxis(face);
      const uint8_t* pm0 = portMasks ? b.portMasks[0].data() : nullptr;
      const uint8_t* pm1 = portMasks ? b.portMasks[1].data() : nullptr;
      const float* fm = masked ? b.faceMask.data() : nullptr;
#pragma omp parallel for schedule(static)
      for (int r = 0; r < T1; ++r)
        for (int c = 0; c < T2; ++c) {
          const std::size_t k = std::size_t(r) * cols + std::size_t(c);
          Samples v{0.0f, 0.0f, 0.0f, 0.0f};
          // A box attached to a port is sampled when both port masks exist; otherwise its cells
          // add zero. A nonzero mask byte drops the E and H component of that direction in the
          // cell.
          if (!port) {
            v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
          } else if (portMasks) {
            v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
            if (pm0[k]) v.e1 = v.h1 = 0.0f;
            if (pm1[k]) v.e2 = v.h2 = 0.0f;
          }
          if (fm) {
            const float m = fm[k];
            v.e1 *= m;
            v.e2 *= m;
            v.h1 *= m;
            v.h2 *= m;
          }
          // These are J = n x H and M = -n x E with s as the sign of the outward normal. Each
          // thread writes its own cells k, so the additions need no lock.
          J1[k].addAssign(Kn.timesFloat(-s * v.h2));
          J2[k].addAssign(Kn.timesFloat(s * v.h1));
          M1[k].addAssign(Kh.timesFloat(s * v.e2));
          M2[k].addAssign(Kh.timesFloat(-s * v.e1));
        }
    }
  }
  // The running maxima over the held cells.
  for (int f = 0; f < F; ++f) {
    // The maxima follow the partial sums after each sample, not just the final transform, and
    // start from the values reached before.
    float mj = b.maxJ[std::size_t(f)], mm = b.maxM[std::size_t(f)];
    for (int face = 0; face < kFaces; ++face) {
      if (!b.facePresent[face]) continue;
      int T1 = 0, T2 = 0;
      faceCells(face, b.cellCount, T1, T2);
      const std::size_t cols = std::size_t(T2 + 1), plane = std::size_t(T1 + 1) * cols;
      for (int r = 0; r < T1; ++r)
        for (int c = 0; c < T2; ++c) {
          const std::size_t k = std::size_t(f) * plane + std::size_t(r) * cols + std::size_t(c);
          const FloatComplex &j1 = b.faceAcc[face][0][k], &j2 = b.faceAcc[face][1][k];
          const FloatComplex &m1 = b.faceAcc[face][2][k], &m2 = b.faceAcc[face][3][k];
          const float a1 = j1.magnitude(), a2 = j2.magnitude(), b1 = m1.magnitude(), b2 = m2.magnitude();
          mj = std::max(mj, std::sqrt(a1 * a1 + a2 * a2));
          mm = std::max(mm, std::sqrt(b1 * b1 + b2 * b2));
        }
    }
    b.maxJ[std::size_t(f)] = mj;
    b.maxM[std::size_t(f)] = mm;
  }
}

void PoyntingOut_DFT(int step) {
  if (Monitor_DftSampleStep(step, Dft_Subsample)) {
    const int interval = Monitor_DftInterval(Dft_Subsample);
    for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
      PoyntingOut_Freq_AccumulateBox(*b, step, interval);
      const std::size_t F = std::size_t(std::max(b->freqCount, 0));
      std::vector<float> scratch(F + 1, 0.0f);
      b->maxJ.resize(F, 0.0f);
      b->maxM.resize(F, 0.0f);
      // Process 0 receives the maximum over the workers. The scratch buffer fills the receive
      // argument, which MPI ignores elsewhere, so the local maxima stay local.
      Comm_Reduce(b->maxJ.data(), scratch.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      Comm_Reduce(b->maxM.data(), scratch.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    }
  }
  const int W = Conv_WindowSteps;
  // True on the first step of a new window: with W = 100, step 200 gives 2 == 1 + 1 and step 201
  // gives 2 == 2 + 1, which fails. The reset comes after the accumulation, so the sample of step
  // 200 is discarded with the old window.
  if (Source_Periodic && W > 0 && step > Conv_StartStep && step / W == (step - 1) / W + 1 &&
      (step - 1) / W >= Conv_MinPeriods)
    PoyntingOut_Reset();
}

void PoyntingOut_Reset() {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next)
    for (auto& face : b->faceAcc)
      for (auto& a : face) std::fill(a.begin(), a.end(), FloatComplex());
}

void PoyntingOut_Freq_FaceSlices(const PoyntingFreqBox& b, int face, int f, float q, std::vector<float>& re,
                                 std::vector<float>& im, double& totalRe, double& totalIm) {
  int T1 = 0, T2 = 0;
  faceCells(face, b.cellCount, T1, T2);
  re.assign(std::size_t(T1) * std::size_t(T2), 0.0f);
  im.assign(re.size(), 0.0f);
  totalRe = totalIm = 0.0;
  // A face not held here leaves zero slices and totals, so the caller can add the totals without a
  // test.
  if (!b.facePresent[face] || b.faceAcc[face][0].empty()) return;
  // The slices are divided by q but the totals are not; the caller divides those once all faces
  // are summed. An unusable q writes zeros.
  const bool usable = q != 0.0f && std::isfinite(q);
  const int d1 = firstAxis(face), d2 = secondAxis(face);
  const float* w1 = localWidths(d1);
  const float* w2 = localWidths(d2);
  const std::size_t cols = std::size_t(T2 + 1), plane = std::size_t(T1 + 1) * cols;
  for (int r = 0; r < T1; ++r) {
    double rowRe = 0.0, rowIm = 0.0;
    for (int c = 0; c < T2; ++c) {
      const std::size_t k = std::size_t(f) * plane + std::size_t(r) * cols + std::size_t(c);
      const FloatComplex S = flux(face, b.faceAcc[face][0][k], b.faceAcc[face][1][k], b.faceAcc[face][2][k],
                                  b.faceAcc[face][3][k]);
      // The indices are offset by localBox because the local widths include the cells below the
      // box.
      const double dA = double(w1[b.localBox[d1] + r] * w2[b.localBox[d2] + c]);
      const std::size_t at = std::size_t(r) * std::size_t(T2) + std::size_t(c);
      re[at] = usable ? S.re / q : 0.0f;
      im[at] = usable ? S.im / q : 0.0f;
      rowRe += double(S.re) * dA;
      rowIm += double(S.im) * dA;
    }
    totalRe += rowRe;
    totalIm += rowIm;
  }
}

void PoyntingOutFreq_Out() {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
    int g0[3], g1[3];
    Grid_LocalToGlobal(b->localBox[0], b->localBox[1], b->localBox[2], g0[0], g0[1], g0[2]);
    Grid_LocalToGlobal(b->localBox[3], b->localBox[4], b->localBox[5], g1[0], g1[1], g1[2]);
    const int F = std::max(b->freqCount, 0);
    std::vector<float> P(std::size_t(F) + 1, 0.0f);
    // P is a receive buffer here; the powers come from process 0, and the call runs even with F =
    // 0 to keep the sequence.
    Comm_BcastFloat(P.data(), F, 0, Mpi_ActiveComm);
    std::vector<float> totRe(std::size_t(F) + 1, 0.0f), totIm(std::size_t(F) + 1, 0.0f);
    for (int f = 0; f < F; ++f) {
      const float q = std::fabs(P[std::size_t(f)]);
      const bool usable = q != 0.0f && std::isfinite(q);
      double sumRe = 0.0, sumIm = 0.0;
      for (int face = 0; face < kFaces; ++face) {
        if (!b->faceRequested[face]) continue;
        std::vector<float> re, im;
        double tr = 0.0, ti = 0.0;
        PoyntingOut_Freq_FaceSlices(*b, face, f, q, re, im, tr, ti);
        sumRe += tr;
        sumIm += ti;
        // A port box adds to the totals but sends no face planes.
        if (b->portAttached) continue;
        int T1 = 0, T2 = 0;
        faceCells(face, b->cellCount, T1, T2);
        const int d1 = firstAxis(face), d2 = secondAxis(face);
        // A worker without cells on the face still makes both calls, with a null pointer and has =
        // 0.
        const int has = b->facePresent[face] && T1 > 0 && T2 > 0 ? 1 : 0;
        float* rowsRe[1] = {re.data()};
        float* rowsIm[1] = {im.data()};
        Output_Send_Plane(has ? rowsRe : nullptr, g0[d1], g1[d1] - 1, g0[d2], g1[d2] - 1, has);
        Output_Send_Plane(has ? rowsIm : nullptr, g0[d1], g1[d1] - 1, g0[d2], g1[d2] - 1, has);
      }
      totRe[std::size_t(f)] = usable ? float(sumRe / q) : 0.0f;
      totIm[std::size_t(f)] = usable ? float(sumIm / q) : 0.0f;
    }
    std::vector<float> unused(std::size_t(F) + 1, 0.0f);
    // Workers hold separate cells of a face, so their partial sums add up to the flux of the whole
    // box.
    Comm_Reduce(totRe.data(), unused.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(totIm.data(), unused.data(), F, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void PoyntingOut_Memory() {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next) {
    const Clip c = clipHere(b->globalBox, b->faceRequested);
    std::copy(c.local, c.local + 6, b->localBox);
    std::copy(c.present, c.present + 6, b->facePresent);
    // Adds to a shared total, so a second call would count the same boxes twice.
    Memory_OutputBytes += memoryBytes(c, b->freqCount);
  }
}

void PoyntingOut_Free() {
  while (PoyntingOut_Freq_List) {
    PoyntingFreqBox* next = PoyntingOut_Freq_List->next;
    delete PoyntingOut_Freq_List;
    PoyntingOut_Freq_List = next;
  }
  // Lets a later list be initialised again.
  g_freqInit = false;
}

namespace {

// Writing and reading share this walk, so the block order cannot drift apart. No sizes are stored:
// before reading, the arrays must already be set up with the same frequencies and the same clip,
// or the blocks would not line up.
template <class Move>
bool resumeBlock(PoyntingFreqBox& b, Move move) {
  if (b.freqCount <= 0) return true;
  for (int f = 0; f < kFaces; ++f) {
    if (!b.facePresent[f]) continue;
    for (auto& a : b.faceAcc[f])
      if (!move(a.data(), a.size() * sizeof(FloatComplex))) return false;
  }
  b.maxJ.resize(std::size_t(b.freqCount), 0.0f);
  b.maxM.resize(std::size_t(b.freqCount), 0.0f);
  return move(b.maxJ.data(), b.maxJ.size() * sizeof(float)) && move(b.maxM.data(), b.maxM.size() * sizeof(float));
}

}  // namespace

bool PoyntingOut_Freq_WriteResume(Data_Stream& out) {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next)
    if (!resumeBlock(*b, [&](void* p, std::size_t n) { return out.writeRawBlock(p, n); })) return false;
  return out.ok();
}

// Stops at the first short block; boxes read before it already hold the restored values.
bool PoyntingOut_Freq_ReadResume(Data_Stream& in, std::string* why) {
  for (PoyntingFreqBox* b = PoyntingOut_Freq_List; b; b = b->next)
    if (!resumeBlock(*b, [&](void* p, std::size_t n) { return in.readRawBlock(p, n) && in.ok(); })) {
      if (why) *why = "the Poynting output \"" + b->name + "\" has a short block";
      return false;
    }
  return true;
}

// ---------------------------------------------------------------------------
// Workers: time-domain boxes

void PoyntingOut_Time_SetUpBox(PoyntingTimeBox& b) {
  // No result arrays are made here. The slices and the kept E are sized when a step needs them.
  const Clip c = clipHere(b.globalBox, b.faceRequested);
  std::copy(c.local, c.local + 6, b.localBox);
  std::copy(c.present, c.present + 6, b.facePresent);
  std::copy(c.cells, c.cells + 3, b.cellCount);
  try {
    const int a = flatAxis(b.globalBox);
    if (!b.apertureMask.empty() && a >= 0 && (b.facePresent[2 * a] || b.facePresent[2 * a + 1]))
      buildFaceMask(b.apertureMask, b.globalBox, b.localBox, b.cellCount, b.faceMask, b.faceMaskAxis);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("PoyntingOut_Time_Init");
  }
  boxWeights(b.globalBox, b.faceWeights);
}

int PoyntingOut_Time_Init() {
  // Periodic runs skip the time boxes altogether, name broadcasts included, and
  // PoyntingOutTime_Out returns on the same condition.
  if (Source_Periodic || g_timeInit) return 1;
  g_timeInit = true;
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next) {
    nameBroadcasts(*b);
    PoyntingOut_Time_SetUpBox(*b);
  }
  return 1;
}

void PoyntingOut_Time_KeepElectric(PoyntingTimeBox& b, int n) {
  const bool incident = PlaneWave_IncidentOutputs();
  for (int face = 0; face < kFaces; ++face) {
    // Cleared before the tests, so a face that is skipped cannot offer samples of an older step.
    for (auto& v : b.previousE[face]) v.clear();
    if (!b.faceRequested[face] || !b.facePresent[face]) continue;
    int T1 = 0, T2 = 0;
    faceCells(face, b.cellCount, T1, T2);
    if (T1 <= 0 || T2 <= 0) continue;
    const int d1 = firstAxis(face), d2 = secondAxis(face);
    const int p = facePlane(b.localBox, face), a0 = b.localBox[d1], c0 = b.localBox[d2];
    const float wB = b.faceWeights[face][0], wA = b.faceWeights[face][1];
    std::vector<float>& e1 = b.previousE[face][0];
    std::vector<float>& e2 = b.previousE[face][1];
    e1.assign(std::size_t(T1) * std::size_t(T2), 0.0f);
    e2.assign(e1.size(), 0.0f);
#pragma omp parallel for schedule(static)
    for (int r = 0; r < T1; ++r)
      for (int c = 0; c < T2; ++c) {
        const Samples v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
        // Stored without the aperture mask, which PoyntingOut_Time_FaceSlice applies after
        // averaging.
        e1[std::size_t(r) * std::size_t(T2) + std::size_t(c)] = v.e1;
        e2[std::size_t(r) * std::size_t(T2) + std::size_t(c)] = v.e2;
      }
  }
  b.previousStep = n;
}

std::vector<float> PoyntingOut_Time_FaceSlice(PoyntingTimeBox& b, int face, int n) {
  const bool incident = PlaneWave_IncidentOutputs();
  int T1 = 0, T2 = 0;
  faceCells(face, b.cellCount, T1, T2);
  std::vector<float> slice;
  try {
    slice.assign(std::size_t(std::max(T1, 0)) * std::size_t(std::max(T2, 0)), 0.0f);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("PoyntingOutTime_Out");
  }
  if (!b.facePresent[face] || T1 <= 0 || T2 <= 0) return slice;
  const int d1 = firstAxis(face), d2 = secondAxis(face);
  const int p = facePlane(b.localBox, face), a0 = b.localBox[d1], c0 = b.localBox[d2];
  const float wB = b.faceWeights[face][0], wA = b.faceWeights[face][1];
  const bool maxFace = isMaxFace(face);
  const float* fm = !b.faceMask.empty() && b.faceMaskAxis == normalAxis(face) ? b.faceMask.data() : nullptr;
  // The kept E counts if it is from exactly the step before and has the size of this slice.
  // Without it, E is taken unaveraged, except at step 0.
  const bool before = b.previousStep == n - 1 && b.previousE[face][0].size() == slice.size();
  const float* pe1 = before ? b.previousE[face][0].data() : nullptr;
  const float* pe2 = before ? b.previousE[face][1].data() : nullptr;
  float hi = b.faceMax[face], lo = b.faceMin[face];
#pragma omp parallel
  {
    // Threads start from the extremes of earlier steps and merge under the critical section, so
    // the box holds the range over all steps written so far.
    float myHi = hi, myLo = lo;
#pragma omp for schedule(static)
    for (int r = 0; r < T1; ++r)
      for (int c = 0; c < T2; ++c) {
        Samples v = sampleCell(face, p, a0 + r, c0 + c, wB, wA, incident, n);
        if (pe1) {
          const std::size_t k = std::size_t(r) * std::size_t(T2) + std::size_t(c);
          // E of steps n - 1 and n lies at (n - 0.5) dt and (n + 0.5) dt; the mean falls on n dt,
          // where H is.
          v.e1 = 0.5f * (pe1[k] + v.e1);
          v.e2 = 0.5f * (pe2[k] + v.e2);
        } else if (n == 0) {
          // A run starts from zero fields.
          v.e1 = 0.5f * v.e1;
          v.e2 = 0.5f * v.e2;
        }
        if (fm) {
          const float m = fm[std::size_t(r) * std::size_t(T2 + 1) + std::size_t(c)];
          v.e1 *= m;
          v.e2 *= m;
          v.h1 *= m;
          v.h2 *= m;
        }
        // The normal part of E x H, negated on a lower face so that both faces count the outward
        // direction alike.
        const float x = v.e1 * v.h2 - v.e2 * v.h1;
        const float value = maxFace ? x : -x;
        slice[std::size_t(r) * std::size_t(T2) + std::size_t(c)] = value;
        myHi = std::max(myHi, value);
        myLo = std::min(myLo, value);
      }
#pragma omp critical(poynting_time_extremes)
    {
      hi = std::max(hi, myHi);
      lo = std::min(lo, myLo);
    }
  }
  b.faceMax[face] = hi;
  b.faceMin[face] = lo;
  return slice;
}

void PoyntingOutTime_Out(int step) {
  if (Source_Periodic || !g_timeInit) return;
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next) {
    const bool now = due(b->startStep, b->stopStep, b->stepInterval, b->stepList, step, Run_EndStep);
    // Looks one step ahead, because the present E will have been overwritten by the time the next
    // step is written.
    const bool next = due(b->startStep, b->stopStep, b->stepInterval, b->stepList, step + 1, Run_EndStep);
    if (!now) {
      if (next) PoyntingOut_Time_KeepElectric(*b, step);
      continue;
    }
    int g0[3], g1[3];
    Grid_LocalToGlobal(b->localBox[0], b->localBox[1], b->localBox[2], g0[0], g0[1], g0[2]);
    Grid_LocalToGlobal(b->localBox[3], b->localBox[4], b->localBox[5], g1[0], g1[1], g1[2]);
    for (int face = 0; face < kFaces; ++face) {
      if (!b->faceRequested[face]) continue;
      std::vector<float> slice = PoyntingOut_Time_FaceSlice(*b, face, step);
      const int d1 = firstAxis(face), d2 = secondAxis(face);
      const int has = b->facePresent[face] && !slice.empty() ? 1 : 0;
      float* rows[1] = {slice.data()};
      Output_Send_Plane(has ? rows : nullptr, g0[d1], g1[d1] - 1, g0[d2], g1[d2] - 1, has);
    }
    float unused = 0.0f;
    // Covers all six faces, requested or not, so the number of reductions is the same on each
    // process.
    for (int f = 0; f < kFaces; ++f)
      Comm_Reduce(&b->faceMax[f], &unused, 1, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    for (int f = 0; f < kFaces; ++f)
      Comm_Reduce(&b->faceMin[f], &unused, 1, MPI_FLOAT, MPI_MIN, 0, Mpi_ActiveComm);
    // Must follow the slices above: it overwrites previousE, which they still needed from step -
    // 1. With output on steps 5 and 6, the E of 4 serves step 5 before that of 5 replaces it.
    if (next) PoyntingOut_Time_KeepElectric(*b, step);
  }
}

// Call this while the fields still hold step n - 1, since they are stored under that number. It
// replaces the look-ahead that a restarted run did not make, so a first output at n is averaged as
// usual.
void PoyntingOut_Time_Resume(int n, int runEnd) {
  if (Source_Periodic || !g_timeInit || n <= 0) return;
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next)
    if (due(b->startStep, b->stopStep, b->stepInterval, b->stepList, n, runEnd)) PoyntingOut_Time_KeepElectric(*b, n - 1);
}

// Belongs after the last output: with the list gone, dueCount would fall back to testing the
// start, stop and interval.
void PoyntingOut_Time_FreeBuffers() {
  if (Source_Periodic) return;
  for (PoyntingTimeBox* b = PoyntingOut_Time_List; b; b = b->next) b->stepList.clear();
}
