#include "ConjGrad_Compact.h"

#include "ConjGrad_Iterate.h"

#include <emmintrin.h>
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

constexpr double kNegligible = 10 * DBL_MIN;
constexpr double kOneTolerance = 10 * DBL_EPSILON;
constexpr uint32_t kBlock = ConjGrad_CompactMatrix::kRowBlock;
constexpr uint32_t kSlice = ConjGrad_CompactMatrix::kSliceRows;
static_assert(kBlock % kSlice == 0, "a row block holds whole slices");
// Below this many matrix entries per thread the barriers of an iteration
// cost more than the thread's share of the work saves.
constexpr uint64_t kEntriesPerThread = 50000;

bool isOne(double m) { return std::fabs(m - 1.0) < kOneTolerance; }

// The sum of f(i) over slots lo .. hi-1, in four interleaved partial sums
// (slot lo + 4k + j goes to sum j) added as (s0 + s1) + (s2 + s3).  Slot
// lo is always a block's first slot, so the grouping depends on the block
// alone.
template <typename F>
double blockSum(uint32_t lo, uint32_t hi, F f) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  uint32_t i = lo;
  for (; i + 4 <= hi; i += 4) {
    s0 += f(i);
    s1 += f(i + 1);
    s2 += f(i + 2);
    s3 += f(i + 3);
  }
  if (i < hi) s0 += f(i);
  if (i + 1 < hi) s1 += f(i + 1);
  if (i + 2 < hi) s2 += f(i + 2);
  return (s0 + s1) + (s2 + s3);
}

// The blocks' partial sums, added in block order.
double total(const double* part, uint32_t blocks) {
  double s = 0;
  for (uint32_t k = 0; k < blocks; ++k) s += part[k];
  return s;
}

// The loop on one value type.  Every thread runs the whole loop on its own
// contiguous range of blocks, computes each reduction from the shared
// per-block sums itself, and so takes the same decisions as the others;
// three barriers per iteration.
template <typename V>
struct Loop {
  const uint32_t n;
  const uint32_t* start;   // per slice
  const uint32_t* row;     // per slice row
  const uint32_t* column;
  const V* value;
  double* x;
  const double* b;
  double* r;
  double* p;
  double* q;
  double* partA;  // per block: |x|, then p . q
  double* partB;  // per block: b . b
  double* partC;  // per block: r . r
  uint32_t blocks;
  int maxIter;
  int breakdown = 0;  // written by thread 0

  // The sums of one slice of float values, each row's in entry order as a
  // double multiply then add.  The loads limit it: the eight values of an
  // entry come in two loads, the column slots two to a load (the first of
  // the two in the low half: x86 is little-endian).
  static void floatSlice(const double* v, const uint32_t* c, const float* a, uint32_t length, double* s) {
    static_assert(kSlice == 8, "one entry's slots are two groups of four");
    __m128d s01 = _mm_setzero_pd(), s23 = s01, s45 = s01, s67 = s01;
    auto pair = [v](uint64_t cc) { return _mm_loadh_pd(_mm_load_sd(v + uint32_t(cc)), v + (cc >> 32)); };
    for (uint32_t k = 0; k < length; ++k, c += kSlice, a += kSlice) {
      uint64_t c01, c23, c45, c67;
      std::memcpy(&c01, c, 8);
      std::memcpy(&c23, c + 2, 8);
      std::memcpy(&c45, c + 4, 8);
      std::memcpy(&c67, c + 6, 8);
      const __m128 a03 = _mm_loadu_ps(a), a47 = _mm_loadu_ps(a + 4);
      s01 = _mm_add_pd(s01, _mm_mul_pd(_mm_cvtps_pd(a03), pair(c01)));
      s23 = _mm_add_pd(s23, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a03, a03)), pair(c23)));
      s45 = _mm_add_pd(s45, _mm_mul_pd(_mm_cvtps_pd(a47), pair(c45)));
      s67 = _mm_add_pd(s67, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a47, a47)), pair(c67)));
    }
    _mm_storeu_pd(s, s01);
    _mm_storeu_pd(s + 2, s23);
    _mm_storeu_pd(s + 4, s45);
    _mm_storeu_pd(s + 6, s67);
  }

  // out = A v over the rows of blocks b0 .. b1-1; with part, part[k] =
  // block k's v . out, summed over its rows in order.  Within a block the
  // rows go by slices, entry k of the slice's rows side by side, so that
  // their chains of additions overlap without a branch on the row lengths;
  // each row is summed in entry order (the padding adds zeros).  A block's
  // rows are held longest first, so that a slice's rows need little
  // padding, and the block's sum advances by a slice's worth of rows in
  // each slice of the next block, where its chain of additions overlaps
  // that block's products.
  void products(const double* v, double* out, uint32_t b0, uint32_t b1, double* part) const {
    for (uint32_t k = b0; k < b1; ++k) {
      const uint32_t lo = 1 + k * kBlock, hi = 1 + std::min(n, (k + 1) * kBlock);
      const bool carry = part && k > b0;  // block k-1's sum is pending (a whole block)
      uint32_t next = lo - kBlock;
      double pq = 0;
      for (uint32_t i = lo; i < hi; i += kSlice) {
        const uint32_t g = (i - 1) / kSlice;
        const uint32_t begin = start[g], length = (start[g + 1] - begin) / kSlice;
        const uint32_t* c = column + begin;
        const V* a = value + begin;
        double s[kSlice] = {};
        if constexpr (std::is_same_v<V, float>)
          floatSlice(v, c, a, length, s);
        else
          for (uint32_t e = 0; e < length; ++e, c += kSlice, a += kSlice)
            for (uint32_t r = 0; r < kSlice; ++r) s[r] += double(a[r]) * v[c[r]];
        const uint32_t rows = std::min<uint32_t>(kSlice, hi - i);
        const uint32_t* held = row + (i - 1);
        for (uint32_t r = 0; r < rows; ++r) out[held[r]] = s[r];
        if (carry)
          for (uint32_t r = 0; r < kSlice; ++r, ++next) pq += v[next] * out[next];
      }
      if (carry) {
        for (; next < lo; ++next) pq += v[next] * out[next];
        part[k - 1] = pq;
      }
    }
    if (part && b1 > b0) {
      const uint32_t lo = 1 + (b1 - 1) * kBlock, hi = 1 + std::min(n, b1 * kBlock);
      double pq = 0;
      for (uint32_t j = lo; j < hi; ++j) pq += v[j] * out[j];
      part[b1 - 1] = pq;
    }
  }

  void run() {
    const int t = omp_get_thread_num(), T = omp_get_num_threads();
    const uint32_t b0 = uint32_t(uint64_t(blocks) * uint64_t(t) / uint64_t(T));
    const uint32_t b1 = uint32_t(uint64_t(blocks) * uint64_t(t + 1) / uint64_t(T));
    auto lo = [](uint32_t k) { return 1 + k * kBlock; };
    auto hi = [this](uint32_t k) { return 1 + std::min(n, (k + 1) * kBlock); };
    const uint32_t first = lo(b0), last = b1 > b0 ? hi(b1 - 1) : first;

    // The start: bn, the test whether x is zero, then r.
    for (uint32_t k = b0; k < b1; ++k) {
      partA[k] = blockSum(lo(k), hi(k), [this](uint32_t i) { return std::fabs(x[i]); });
      partB[k] = blockSum(lo(k), hi(k), [this](uint32_t i) { return b[i] * b[i]; });
    }
#pragma omp barrier
    const double bn = std::sqrt(total(partB, blocks));
    const bool zeroStart = std::fabs(total(partA, blocks) / double(n)) < kNegligible;
    for (uint32_t k = b0; k < b1; ++k) {
      if (zeroStart) {
        for (uint32_t i = lo(k); i < hi(k); ++i) r[i] = b[i];
      } else {
        products(x, q, k, k + 1, nullptr);
        for (uint32_t i = lo(k); i < hi(k); ++i) r[i] = b[i] - q[i];
      }
      partC[k] = blockSum(lo(k), hi(k), [this](uint32_t i) { return r[i] * r[i]; });
    }
#pragma omp barrier
    double rn = std::sqrt(total(partC, blocks));
    bool stop = Iter_ResidualSmall(rn, bn) != 0;
    if (t == 0) Iter_CheckResidual(0, rn, bn);
    if (!stop && !std::isfinite(rn)) {
      if (t == 0) breakdown = 1;
      stop = true;
    }
    int i = 0;
    double previousRho = 0, alpha = 0;
    bool pendingStep = false;  // x += alpha p is still to be done
    while (!stop && i < maxIter) {
      ++i;
      const double rho = rn * rn;
      if (i == 1) {
        for (uint32_t j = first; j < last; ++j) p[j] = r[j];
      } else {
        const double beta = rho / previousRho;
        const bool oneA = isOne(alpha), oneB = isOne(beta);
        if (oneA || oneB) {
          for (uint32_t j = first; j < last; ++j) {
            x[j] = oneA ? x[j] + p[j] : x[j] + alpha * p[j];
            p[j] = oneB ? r[j] + p[j] : r[j] + beta * p[j];
          }
        } else {
          for (uint32_t j = first; j < last; ++j) {
            x[j] = x[j] + alpha * p[j];
            p[j] = r[j] + beta * p[j];
          }
        }
        pendingStep = false;
      }
#pragma omp barrier
      products(p, q, b0, b1, partA);
#pragma omp barrier
      const double pq = total(partA, blocks);
      if (pq == 0 || !std::isfinite(pq) || !std::isfinite(rho)) {
        if (t == 0) breakdown = 1;
        break;
      }
      alpha = rho / pq;
      pendingStep = true;
      const bool oneA = isOne(alpha);
      for (uint32_t k = b0; k < b1; ++k) {
        const uint32_t l = lo(k), h = hi(k);
        if (oneA)
          for (uint32_t j = l; j < h; ++j) r[j] = r[j] - q[j];
        else
          for (uint32_t j = l; j < h; ++j) r[j] = r[j] - alpha * q[j];
        partC[k] = blockSum(l, h, [this](uint32_t j) { return r[j] * r[j]; });
      }
#pragma omp barrier
      rn = std::sqrt(total(partC, blocks));
      previousRho = rho;
      stop = Iter_ResidualSmall(rn, bn) != 0;
      if (t == 0) Iter_CheckResidual(i, rn, bn);
      if (!stop && !std::isfinite(rn)) {
        if (t == 0) breakdown = 1;
        stop = true;
      }
    }
    if (pendingStep) {
      const bool oneA = isOne(alpha);
      for (uint32_t j = first; j < last; ++j) x[j] = oneA ? x[j] + p[j] : x[j] + alpha * p[j];
    }
  }
};

}  // namespace

void ConjGrad_CompactMatrix::clear() {
  dim = 0;
  entries = 0;
  std::vector<uint32_t>().swap(start);
  std::vector<uint32_t>().swap(row);
  std::vector<uint32_t>().swap(column);
  std::vector<float>().swap(value);
  std::vector<double>().swap(wideValue);
}

std::size_t ConjGrad_CompactMatrix::bytes() const {
  return start.capacity() * sizeof(uint32_t) + row.capacity() * sizeof(uint32_t) +
         column.capacity() * sizeof(uint32_t) +
         value.capacity() * sizeof(float) + wideValue.capacity() * sizeof(double);
}

bool ConjGrad_BuildCompact(SparseQMatrix* A, ConjGrad_CompactMatrix& c) {
  c.clear();
  if (LinAlgError_Get() != 0 || !A || A->symmetric || A->lineOrder != 0 || !A->lineLength ||
      !isOne(A->diagMultiplier) || !isOne(A->upperMultiplier) || !isOne(A->lowerMultiplier) ||
      Q_HasKernel(A) != 0 || A->dim == 0 || A->dim >= std::numeric_limits<uint32_t>::max())
    return false;
  Q_SortEl(A);
  if (LinAlgError_Get() != 0) return false;
  const uint64_t n = A->dim;
  uint64_t entries = 0;
  bool floats = true;
  for (uint64_t i = 1; i <= n; ++i) {
    const QEntry* e = A->lineEntries[i];
    const uint64_t len = e ? A->lineLength[i] : 0;
    entries += len;
    for (uint64_t k = 0; k < len && floats; ++k) floats = double(float(e[k].value)) == e[k].value;
  }
  auto lengthOf = [A](uint64_t i) -> uint64_t { return A->lineEntries[i] ? A->lineLength[i] : 0; };
  // Each block's rows, longest first (rows of one length in order), cut
  // into slices of kSlice rows, each slice as long as its longest row; the
  // rows past the last are padded too.  Padding entries hold 0 at the
  // row's own slot (row n's for the rows past it).
  const uint64_t slices = (n + kSlice - 1) / kSlice;
  std::vector<uint32_t> row(slices * kSlice, uint32_t(n));
  for (uint64_t lo = 1; lo <= n; lo += kBlock) {
    const uint64_t hi = std::min<uint64_t>(n + 1, lo + kBlock);
    uint32_t* held = row.data() + (lo - 1);
    for (uint64_t i = lo; i < hi; ++i) held[i - lo] = uint32_t(i);
    std::stable_sort(held, held + (hi - lo), [&](uint32_t p, uint32_t q) { return lengthOf(p) > lengthOf(q); });
  }
  std::vector<uint32_t> start(slices + 1, 0);
  uint64_t places = 0;
  for (uint64_t g = 0; g < slices; ++g) {
    uint64_t longest = 0;
    for (uint64_t j = kSlice * g; j < std::min<uint64_t>(n, kSlice * (g + 1)); ++j)
      longest = std::max(longest, lengthOf(row[j]));
    places += kSlice * longest;
    if (places >= std::numeric_limits<uint32_t>::max()) return false;
    start[g + 1] = uint32_t(places);
  }
  c.start = std::move(start);
  c.column.assign(places, 0);
  if (floats)
    c.value.assign(places, 0.0f);
  else
    c.wideValue.assign(places, 0.0);
  for (uint64_t g = 0; g < slices; ++g) {
    const uint32_t begin = c.start[g], length = (c.start[g + 1] - begin) / kSlice;
    for (uint32_t r = 0; r < kSlice; ++r) {
      const uint64_t j = kSlice * g + r;
      const uint64_t i = row[j];
      const QEntry* e = j < n ? A->lineEntries[i] : nullptr;
      const uint32_t len = e ? uint32_t(A->lineLength[i]) : 0;
      for (uint32_t k = 0; k < length; ++k) {
        const std::size_t at = std::size_t(begin) + kSlice * std::size_t(k) + r;
        c.column[at] = k < len ? uint32_t(e[k].index) : uint32_t(i);
        if (k < len) {
          if (floats)
            c.value[at] = float(e[k].value);
          else
            c.wideValue[at] = e[k].value;
        }
      }
    }
  }
  c.row = std::move(row);
  c.entries = entries;
  c.dim = uint32_t(n);
  return true;
}

void ConjGrad_CompactProduct(const ConjGrad_CompactMatrix& A, const double* v, double* out) {
  const uint32_t n = A.dim, blocks = (n + kBlock - 1) / kBlock;
  auto run = [&](const auto* values) {
    using V = std::remove_const_t<std::remove_pointer_t<decltype(values)>>;
    Loop<V> loop{n,       A.start.data(), A.row.data(), A.column.data(), values, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr,      blocks,          0};
    loop.products(v, out, 0, blocks, nullptr);
  };
  if (!A.value.empty() || A.wideValue.empty())
    run(A.value.data());
  else
    run(A.wideValue.data());
}

SolverVector* ConjGrad_IterateCompact(const ConjGrad_CompactMatrix& A, SolverVector* x, SolverVector* b, int maxIter,
                                      int threads) {
  Iter_SetBreakdown(0);
  const uint32_t n = A.dim;
  if (LinAlgError_Get() != 0 || n == 0 || V_GetDim(x) != n || V_GetDim(b) != n || x->multiplier != 1.0 ||
      b->multiplier != 1.0 || !x->values || !b->values) {
    if (LinAlgError_Get() == 0)
      LinAlgError_Set(LinAlg_DimensionsDiffer, "ConjGrad_IterateCompact", "compact matrix", V_GetName(x),
                      V_GetName(b));
    return x;
  }
  const uint32_t blocks = (n + kBlock - 1) / kBlock;
  // The work vectors r, p, q and the block sums, kept from solve to solve
  // (one solve at a time); every slot is written before it is read.
  static std::vector<double> work;
  work.resize(3 * (std::size_t(n) + 1) + 3 * std::size_t(blocks));
  double* w = work.data();
  const bool floats = !A.value.empty() || A.wideValue.empty();
  const uint64_t entries = A.entries;
  const uint64_t limit = threads > 0 ? uint64_t(threads) : std::max<uint64_t>(1, entries / kEntriesPerThread);
  const int team = int(std::min<uint64_t>({uint64_t(std::max(threads > 0 ? threads : omp_get_max_threads(), 1)),
                                           uint64_t(blocks), limit}));
  auto solve = [&](auto* values) {
    using V = std::remove_const_t<std::remove_pointer_t<decltype(values)>>;
    Loop<V> loop{n,
                 A.start.data(),
                 A.row.data(),
                 A.column.data(),
                 values,
                 x->values,
                 b->values,
                 w,
                 w + (n + 1),
                 w + 2 * (std::size_t(n) + 1),
                 w + 3 * (std::size_t(n) + 1),
                 w + 3 * (std::size_t(n) + 1) + blocks,
                 w + 3 * (std::size_t(n) + 1) + 2 * std::size_t(blocks),
                 blocks,
                 maxIter};
    if (team > 1) {
#pragma omp parallel num_threads(team)
      loop.run();
    } else {
      loop.run();
    }
    if (loop.breakdown) Iter_SetBreakdown(1);
  };
  if (floats)
    solve(A.value.data());
  else
    solve(A.wideValue.data());
  return x;
}
