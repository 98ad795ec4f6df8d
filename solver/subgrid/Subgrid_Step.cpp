#include "Subgrid_Step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include <omp.h>

#include "Subgrid_Records.h"
#include "Subgrid_Setup.h"
#include "Subgrid_System.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "frame/Parallel.h"
#include "sources/Excitation_Waveform.h"
#include "update/Field_Arrays.h"

Subgrid_StepCounts Subgrid_Counts;

void Subgrid_ResetStepCounts() { Subgrid_Counts = Subgrid_StepCounts{}; }

namespace {

constexpr double kAccuracy = 1e-7;
constexpr int kMaxIterations = 200;

// Scratch vectors shared by every sub-grid of the process.
DenseVector<float> g_rhs, g_product, g_eMean, g_curl, g_delta;

void addSource(DenseVector<float>& target, const Subgrid_SourceNode& node, int n) {
  if (node.first.size) {
    DenseVector<float> t = node.first;
    t *= Excitation_Waveform(n, node.firstDelay);
    target += t;
  }
  if (node.second.size) {
    DenseVector<float> t = node.second;
    t *= -Excitation_Waveform(n, node.secondDelay);
    target += t;
  }
}

void addProduct(const SparseMatrix<float>& m, const DenseVector<float>& x) {
  if (m.rows == 0 || x.size == 0) return;
  m.times(g_product, x);
  g_rhs += g_product;
}

// Matrix entries per thread below which the row passes run on one thread.
// A pass runs once per product set and step, so a team's start (and, with
// waiting threads asleep, their wake-up) is paid against a single pass
// over the rows: a small region's right-hand side (some 3e5 entries at 1728
// fine cells) is faster on one thread, most of all on a busy machine.
constexpr uint64_t kEntriesPerThread = 400000;

struct Product {
  const SparseMatrix<float>* m;
  const DenseVector<float>* x;
  const Subgrid_RowSlices* slices;  // m's sliced copy, or none
};

// Rows i .. i+3 (those below n) of target += the products, from the
// sliced copies.
inline void addSlice(float* y, uint32_t i, uint32_t n, const Product* terms, int count) {
  float acc[4];
  const uint32_t rows = std::min<uint32_t>(4, n - i);
  for (uint32_t r = 0; r < rows; ++r) acc[r] = y[i + r];
  for (int t = 0; t < count; ++t) {
    const Subgrid_RowSlices& m = *terms[t].slices;
    const float* x = terms[t].x->data.get();
    const uint32_t g = i / 4, begin = m.start[g], longest = (m.start[g + 1] - begin) / 4;
    const uint32_t* len = &m.length[i];
    const uint32_t* c = &m.column[begin];
    const float* a = &m.value[begin];
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (uint32_t k = 0; k < longest; ++k, c += 4, a += 4) {
      const float t0 = a[0] * x[c[0]], t1 = a[1] * x[c[1]], t2 = a[2] * x[c[2]], t3 = a[3] * x[c[3]];
      s0 = k < len[0] ? s0 + t0 : s0;
      s1 = k < len[1] ? s1 + t1 : s1;
      s2 = k < len[2] ? s2 + t2 : s2;
      s3 = k < len[3] ? s3 + t3 : s3;
    }
    const float sum[4] = {s0, s1, s2, s3};
    for (uint32_t r = 0; r < rows; ++r) acc[r] = acc[r] + sum[r];
  }
  for (uint32_t r = 0; r < rows; ++r) y[i + r] = acc[r];
}

// target += m1 x1 + ... + mk xk in one pass over the rows on the worker's
// threads (from the sliced copies when every product has one that matches): row i becomes ((target_i + (m1 x1)_i) + (m2 x2)_i) + ..., each
// product row summed in entry order, so the values are those of forming
// each product and adding it in turn (a product whose matrix has no rows
// or whose vector is empty is left out, as addProduct does).  Answers false
// and changes nothing when a product is not of rows compressed by rows
// with target's length and a column vector of the matrix's columns; the
// caller then takes the one-at-a-time path and its checks.
bool addRowProducts(DenseVector<float>& target, std::initializer_list<Product> list) {
  Product terms[8];
  int count = 0;
  uint64_t entries = 0;
  for (const Product& t : list) {
    if (t.m->rows == 0 || t.x->size == 0) continue;
    if (count == 8 || t.m->orientation != 0 || t.m->rows != target.size || t.x->size != t.m->cols ||
        t.x->orientation != 1)
      return false;
    terms[count++] = t;
    entries += t.m->nnz;
  }
  if (count == 0) return true;
  float* y = target.data.get();
  const int64_t n = int64_t(target.size);
  const int team = int(std::min<uint64_t>(uint64_t(std::max(omp_get_max_threads(), 1)),
                                          std::max<uint64_t>(1, entries / kEntriesPerThread)));
  bool sliced = true;
  for (int k = 0; k < count; ++k) sliced = sliced && terms[k].slices && terms[k].slices->copies(*terms[k].m);
  if (sliced) {
    const int64_t slices = (n + 3) / 4;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int64_t g = 0; g < slices; ++g) addSlice(y, uint32_t(4 * g), uint32_t(n), terms, count);
    return true;
  }
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int64_t i = 0; i < n; ++i) {
    float acc = y[i];
    for (int k = 0; k < count; ++k) {
      const SparseMatrix<float>& m = *terms[k].m;
      const float* x = terms[k].x->data.get();
      float s = 0.0f;
      if (m.hasStorage())
        for (uint32_t p = m.start[i], e = m.start[i + 1]; p < e; ++p) s = s + m.value[p] * x[m.index[p]];
      acc = acc + s;
    }
    y[i] = acc;
  }
  return true;
}

// target += m x (on the worker's threads when the sliced copy serves).
void addProductTo(DenseVector<float>& target, const SparseMatrix<float>& m, const DenseVector<float>& x,
                  const Subgrid_RowSlices& slices) {
  if (m.rows == 0 || x.size == 0) return;
  if (addRowProducts(target, {{&m, &x, &slices}})) return;
  m.times(g_product, x);
  target += g_product;
}

// target := m x.
void setProduct(DenseVector<float>& target, const SparseMatrix<float>& m, const DenseVector<float>& x,
                const Subgrid_RowSlices& slices) {
  for (uint32_t i = 1; i <= target.size; ++i) target.at(i) = 0.0f;
  addProductTo(target, m, x, slices);
}

// The slot of relative coarse node (x, y, z) of sub-grid r in the
// coupling buffers.
inline std::size_t slot(const Subgrid_Record& r, int x, int y, int z) {
  return (std::size_t(x) * std::size_t(r.cellsY + 1) + std::size_t(y)) * std::size_t(r.cellsZ + 1) + std::size_t(z);
}
inline int usedSlots(const Subgrid_Record& r) { return (r.cellsX + 1) * (r.cellsY + 1) * (r.cellsZ + 1); }

float*** hArray(int c) { return c == 0 ? Field_Hx : c == 1 ? Field_Hy : Field_Hz; }
float*** eArray(int c) { return c == 0 ? Field_Ex : c == 1 ? Field_Ey : Field_Ez; }

const std::vector<std::array<int32_t, 3>>& boundaryRows(const Subgrid_ExchangeRecord& x, int c) {
  return c == 0 ? x.boundaryFacesX : c == 1 ? x.boundaryFacesY : x.boundaryFacesZ;
}
const std::vector<std::array<int32_t, 4>>& shellFaceRows(const Subgrid_ExchangeRecord& x, int c) {
  return c == 0 ? x.shellFacesX : c == 1 ? x.shellFacesY : x.shellFacesZ;
}
const std::vector<std::array<int32_t, 4>>& shellEdgeRows(const Subgrid_ExchangeRecord& x, int c) {
  return c == 0 ? x.shellEdgesX : c == 1 ? x.shellEdgesY : x.shellEdgesZ;
}
DenseVector<float>& boundaryVector(Subgrid_SolverState& st, int c) {
  return c == 0 ? st.hBoundaryX : c == 1 ? st.hBoundaryY : st.hBoundaryZ;
}

struct Axes {
  int ratio[3], half[3], mLo[3], mHi[3], N[3];
  int wFrom[3], wTo[3], rFrom[3], rTo[3];
  int box[3];
  explicit Axes(const Subgrid_Record& r)
      : ratio{r.ratioX, r.ratioY, r.ratioZ},
        half{r.halfRatioX, r.halfRatioY, r.halfRatioZ},
        mLo{r.marginXLo, r.marginYLo, r.marginZLo},
        mHi{r.marginXHi, r.marginYHi, r.marginZHi},
        N{r.cellsX, r.cellsY, r.cellsZ},
        wFrom{r.writeXFrom, r.writeYFrom, r.writeZFrom},
        wTo{r.writeXTo, r.writeYTo, r.writeZTo},
        rFrom{r.readXFrom, r.readYFrom, r.readZFrom},
        rTo{r.readXTo, r.readYTo, r.readZTo},
        box{r.boxXLo, r.boxYLo, r.boxZLo} {}
};

const std::vector<float>& dualWidth(const Subgrid_Record& r, int c) {
  return c == 0 ? r.dualWidthX : c == 1 ? r.dualWidthY : r.dualWidthZ;
}
const std::vector<float>& invDualWidth(const Subgrid_Record& r, int c) {
  return c == 0 ? r.invDualWidthX : c == 1 ? r.invDualWidthY : r.invDualWidthZ;
}
const std::vector<float>& invCellWidth(const Subgrid_Record& r, int c) {
  return c == 0 ? r.invCellWidthX : c == 1 ? r.invCellWidthY : r.invCellWidthZ;
}

void gatherH(int s, int c) {
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  const Axes A(r);
  float* buffer = Subgrid_CouplingBuffer.data();
  const int used = usedSlots(r);
  if (r.shared) std::fill(buffer, buffer + used, 0.0f);
  if (r.touches) {
    float*** H = hArray(c);
    for (int x = A.rFrom[0]; x <= A.rTo[0]; ++x)
      for (int y = A.rFrom[1]; y <= A.rTo[1]; ++y)
        for (int z = A.rFrom[2]; z <= A.rTo[2]; ++z)
          buffer[slot(r, x, y, z)] = H[A.box[0] + x][A.box[1] + y][A.box[2] + z];
  }
  const float* source = buffer;
  if (r.shared) {
    Comm_Reduce(buffer, Subgrid_CouplingSum.data(), used, MPI_FLOAT, MPI_SUM, r.owner, Mpi_WorkerComm);
    source = Subgrid_CouplingSum.data();
  }
  if (!r.isOwner) return;
  const std::vector<std::array<int32_t, 3>>& rows = boundaryRows(Subgrid_ExchangeRecords[std::size_t(s)], c);
  DenseVector<float>& hb = boundaryVector(Subgrid_SolverStates[std::size_t(s)], c);
  const std::vector<float>& dual = dualWidth(r, c);
  for (std::size_t t = 0; t < rows.size(); ++t) {
    const std::array<int32_t, 3>& q = rows[t];
    hb.at(uint32_t(t + 1)) = source[slot(r, q[0], q[1], q[2])] * dual[std::size_t(q[c])];
  }
}

void scatterH(int s, int c) {
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  const Axes A(r);
  float* buffer = Subgrid_CouplingBuffer.data();
  if (r.isOwner) {
    Subgrid_SolverState& st = Subgrid_SolverStates[std::size_t(s)];
    const Subgrid_ExchangeRecord& ex = Subgrid_ExchangeRecords[std::size_t(s)];
    const std::vector<float>& inv = invDualWidth(r, c);
    const DenseVector<float>& hb = boundaryVector(st, c);
    const std::vector<std::array<int32_t, 3>>& brows = boundaryRows(ex, c);
    for (std::size_t t = 0; t < brows.size(); ++t) {
      const std::array<int32_t, 3>& q = brows[t];
      buffer[slot(r, q[0], q[1], q[2])] = hb.at(uint32_t(t + 1)) * inv[std::size_t(q[c])];
    }
    for (const std::array<int32_t, 4>& q : shellFaceRows(ex, c))
      buffer[slot(r, q[0], q[1], q[2])] = st.h.at(uint32_t(q[3])) * inv[std::size_t(q[c])];
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      from[a] = A.mLo[a];
      to[a] = a == c ? A.N[a] - A.mHi[a] : A.N[a] - A.mHi[a] - 1;
    }
    for (int x = from[0]; x <= to[0]; ++x)
      for (int y = from[1]; y <= to[1]; ++y)
        for (int z = from[2]; z <= to[2]; ++z) buffer[slot(r, x, y, z)] = Subgrid_H_CoarseValue(r, st, x, y, z, c);
  }
  if (r.shared) Comm_Bcast(buffer, usedSlots(r), MPI_FLOAT, r.owner, Mpi_WorkerComm);
  if (!r.touches) return;
  float*** H = hArray(c);
  int from[3], to[3];
  for (int a = 0; a < 3; ++a) {
    from[a] = A.wFrom[a];
    to[a] = a == c ? A.wTo[a] : A.wTo[a] - 1;
  }
  for (int x = from[0]; x <= to[0]; ++x)
    for (int y = from[1]; y <= to[1]; ++y)
      for (int z = from[2]; z <= to[2]; ++z)
        H[A.box[0] + x][A.box[1] + y][A.box[2] + z] = buffer[slot(r, x, y, z)];
}

void scatterE(int s, int c) {
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  const Axes A(r);
  float* buffer = Subgrid_CouplingBuffer.data();
  if (r.isOwner) {
    Subgrid_SolverState& st = Subgrid_SolverStates[std::size_t(s)];
    const Subgrid_ExchangeRecord& ex = Subgrid_ExchangeRecords[std::size_t(s)];
    const std::vector<float>& inv = invCellWidth(r, c);
    for (const std::array<int32_t, 4>& q : shellEdgeRows(ex, c))
      buffer[slot(r, q[0], q[1], q[2])] = st.e.at(uint32_t(q[3])) * inv[std::size_t(q[c])];
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      from[a] = A.mLo[a];
      to[a] = a == c ? A.N[a] - A.mHi[a] - 1 : A.N[a] - A.mHi[a];
    }
    for (int x = from[0]; x <= to[0]; ++x)
      for (int y = from[1]; y <= to[1]; ++y)
        for (int z = from[2]; z <= to[2]; ++z) buffer[slot(r, x, y, z)] = Subgrid_E_CoarseValue(r, st, x, y, z, c);
  }
  if (r.shared) Comm_Bcast(buffer, usedSlots(r), MPI_FLOAT, r.owner, Mpi_WorkerComm);
  if (!r.touches) return;
  float*** E = eArray(c);
  int from[3], to[3];
  for (int a = 0; a < 3; ++a) {
    from[a] = A.wFrom[a];
    to[a] = a == c ? A.wTo[a] - 1 : A.wTo[a];
  }
  for (int x = from[0]; x <= to[0]; ++x)
    for (int y = from[1]; y <= to[1]; ++y)
      for (int z = from[2]; z <= to[2]; ++z) E[A.box[0] + x][A.box[1] + y][A.box[2] + z] = buffer[slot(r, x, y, z)];
}

}  // namespace

float Subgrid_H_CoarseValue(const Subgrid_Record& r, const Subgrid_SolverState& st, int x, int y, int z, int c) {
  const Axes A(r);
  const int p[3] = {x, y, z};
  int f[3];
  for (int a = 0; a < 3; ++a) f[a] = (p[a] - A.mLo[a]) * A.ratio[a] + (a == c ? 0 : A.half[a]);
  const float h = st.h.at(uint32_t(Subgrid_H_Position(r, st, f[0], f[1], f[2], c)));
  // The middle fine face stands for the coarse face; its unknown is H times
  // its dual length.  Inside the box that is the coarse dual width over the
  // ratio.  On the box's two faces across c the fine face's dual edge runs
  // half a fine cell into the box and half a coarse cell into the margin
  // (none where the margin is 0), which the coarse dual width over the
  // ratio, halved, matches only at ratio 3 with equal cells.
  const bool low = p[c] == A.mLo[c], high = p[c] == A.N[c] - A.mHi[c];
  if (!low && !high) return h * float(A.ratio[c]) * invDualWidth(r, c)[std::size_t(p[c])];
  const std::vector<float>& fine = c == 0 ? r.fineWidthX : c == 1 ? r.fineWidthY : r.fineWidthZ;
  const std::vector<float>& coarse = c == 0 ? r.cellWidthX : c == 1 ? r.cellWidthY : r.cellWidthZ;
  const int fineCells = c == 0 ? r.fineCellsX : c == 1 ? r.fineCellsY : r.fineCellsZ;
  const int margin = low ? A.mLo[c] : A.mHi[c];
  const std::size_t inside = low ? 0 : std::size_t(fineCells - 1);
  const std::size_t outside = low ? std::size_t(A.mLo[c] - 1) : std::size_t(A.N[c] - A.mHi[c]);
  const double dual = 0.5 * double(fine[inside]) + (margin > 0 ? 0.5 * double(coarse[outside]) : 0.0);
  return dual > 0.0 ? float(double(h) / dual) : 0.0f;
}

float Subgrid_E_CoarseValue(const Subgrid_Record& r, const Subgrid_SolverState& st, int x, int y, int z, int c) {
  const Axes A(r);
  const int p[3] = {x, y, z};
  int f[3];
  for (int a = 0; a < 3; ++a) f[a] = (p[a] - A.mLo[a]) * A.ratio[a];
  // The coarse edge's line integral: the sum over its chain of fine edges.
  // The coarse faces next to the inner box see the same E that the
  // sub-grid's own curl uses there, so the two grids exchange energy both
  // ways alike (the middle fine edge alone, times the ratio, lets the
  // coupled run grow without bound), and a gradient field stays one.
  float v = 0.0f;
  for (int t = 0; t < A.ratio[c]; ++t, ++f[c]) v += st.e.at(uint32_t(Subgrid_E_Position(r, st, f[0], f[1], f[2], c)));
  return v * invCellWidth(r, c)[std::size_t(p[c])];
}

void Subgrid_Implicit_Update(Subgrid_SolverState& st, int n, int s) {
  const double started = omp_get_wtime();
  const uint32_t nE = st.e.size, nH = st.h.size;
  // y = e + (ePrev - e) / 4, and h := w = h - dt R Cr y: the part of the H
  // update that the old fields give.
  g_eMean.resize(nE, 0.0f, 1);
  for (uint32_t i = 1; i <= nE; ++i) g_eMean.at(i) = st.e.at(i) + 0.25f * (st.ePrev.at(i) - st.e.at(i));
  g_curl.resize(nH, 0.0f, 1);
  setProduct(g_curl, st.curl, g_eMean, st.curlSlices);
  addProductTo(st.h, st.hFromCurl, g_curl, st.hFromCurlSlices);
  // The increment's right-hand side: dt Cr^T w - dt S e + dt Cb^T hb.
  g_rhs.resize(nE, 0.0f, 1);
  if (!addRowProducts(g_rhs, {{&st.hBoundaryXToRhs, &st.hBoundaryX, &st.rhsSlices[0]},
                              {&st.hBoundaryYToRhs, &st.hBoundaryY, &st.rhsSlices[1]},
                              {&st.hBoundaryZToRhs, &st.hBoundaryZ, &st.rhsSlices[2]},
                              {&st.hToRhs, &st.h, &st.rhsSlices[3]},
                              {&st.eLossToRhs, &st.e, &st.eLossSlices}})) {
    addProduct(st.hBoundaryXToRhs, st.hBoundaryX);
    addProduct(st.hBoundaryYToRhs, st.hBoundaryY);
    addProduct(st.hBoundaryZToRhs, st.hBoundaryZ);
    addProduct(st.hToRhs, st.h);
    addProduct(st.eLossToRhs, st.e);
  }
  for (const Subgrid_SourceNode& node : st.eSources) addSource(g_rhs, node, n);
  for (std::size_t t = 0; t < st.hSources.size(); ++t) {
    if (t < st.hSourceImages.size()) addSource(g_rhs, st.hSourceImages[t], n);
    addSource(st.h, st.hSources[t], n);
  }
  // The increment (the new e from the current one), to the relative
  // accuracy of its own right-hand side: a solve as accurate as the
  // increment is large, whatever static field e holds.  It starts from the
  // last step's increment as stored, e - ePrev: the field changes little
  // from one step to the next, so the start lies near the answer and the
  // solve takes fewer iterations (zero before the first step).
  g_delta.resize(nE, 0.0f, 1);
  for (uint32_t i = 1; i <= nE; ++i) g_delta.at(i) = st.e.at(i) - st.ePrev.at(i);
  const double solveStarted = omp_get_wtime();
  const ConjGrad_Result res =
      ConjugateGradient_Solve(st.package, g_delta, g_rhs, kAccuracy, kMaxIterations, nullptr, 1.0, false);
  Subgrid_Counts.solveSeconds += omp_get_wtime() - solveStarted;
  if (res.breakdown)
    Solver_Fatal("Worker %d: the implicit solve of sub-grid %d broke down at step %d (after %d iterations, "
                 "relative residual %g).\n",
                 Mpi_WorkerIndex, s, n, res.iterations, res.accuracy);
  ++Subgrid_Counts.steps;
  Subgrid_Counts.iterations += res.iterations;
  Subgrid_Counts.mostIterations = std::max(Subgrid_Counts.mostIterations, res.iterations);
  if (!res.converged) {
    ++Subgrid_Counts.unconverged;
    Subgrid_Counts.worstAccuracy = std::max(Subgrid_Counts.worstAccuracy, res.accuracy);
  }
  // e advances by the increment; h by -dt R Cr of a quarter of the change
  // that e took (as stored).
  st.ePrev = st.e;
  for (uint32_t i = 1; i <= nE; ++i) {
    st.e.at(i) = st.ePrev.at(i) + g_delta.at(i);
    g_delta.at(i) = 0.25f * (st.e.at(i) - st.ePrev.at(i));
  }
  setProduct(g_curl, st.curl, g_delta, st.curlSlices);
  addProductTo(st.h, st.hFromCurl, g_curl, st.hFromCurlSlices);
  Subgrid_Counts.stepSeconds += omp_get_wtime() - started;
}

void Subgrid_H_Field_Update(int n) {
  if (!Subgrid_Active) return;
  const int count = int(Subgrid_Records.size());
  for (int s = 0; s < count; ++s)
    for (int c = 0; c < 3; ++c) gatherH(s, c);
  for (int s = 0; s < count; ++s)
    if (Subgrid_Records[std::size_t(s)].isOwner) Subgrid_Implicit_Update(Subgrid_SolverStates[std::size_t(s)], n, s);
  for (int s = 0; s < count; ++s)
    for (int c = 0; c < 3; ++c) scatterH(s, c);
}

Subgrid_Divergence Subgrid_WatchdogScan(float bound) {
  Subgrid_Divergence find;
  // A value's magnitude as its bits orders the finite values, infinity
  // above them and every NaN above infinity.
  auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b & 0x7fffffffu;
  };
  const uint32_t limit = bits(bound);
  const std::size_t count = std::min(Subgrid_Records.size(), Subgrid_SolverStates.size());
  for (std::size_t s = 0; s < count; ++s) {
    if (!Subgrid_Records[s].isOwner) continue;
    const Subgrid_SolverState& st = Subgrid_SolverStates[s];
    const DenseVector<float>* fields[2] = {&st.e, &st.h};
    for (int f = 0; f < 2; ++f) {
      const DenseVector<float>& v = *fields[f];
      for (uint32_t i = 1; i <= v.size; ++i)
        if (bits(v.at(i)) > limit) {
          find.region = int(s);
          find.field = f;
          find.unknown = i;
          find.value = v.at(i);
          return find;
        }
    }
  }
  return find;
}

void Subgrid_E_Field_Update(int) {
  if (!Subgrid_Active) return;
  const int count = int(Subgrid_Records.size());
  for (int s = 0; s < count; ++s)
    for (int c = 0; c < 3; ++c) scatterE(s, c);
}
