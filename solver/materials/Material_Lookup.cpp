// The lookup index beside the electric record list (see Material_Lookup.h).
//
// Buckets.  Each of a record's values has a bucket number.  Values compared
// relatively (permittivity, conductivity, density) are bucketed by sign and
// logarithm, buckets 16 times the match's reach wide and centred on 1, plus
// one bucket for all values below kTiny (two of those may be equal by their
// small sum).  Weights, compared absolutely, are bucketed linearly, 16
// times the match's reach wide and centred on 0 and 1; a weight of 1000 or
// more can only equal itself (floats that far from 0 lie further apart
// than the match width) and is bucketed by its bits.  A query looks up
// every bucket its values' match ranges (widened a little for rounding)
// touch, usually one per value.  Records whose values cannot be bucketed
// (not finite, or so large that the sum in the match overflows) switch the
// index off while they are in the list.
//
// Sub-indexes.  The components a query constrains depend on the cell (the
// new one when the record has it, and those the cell keeps), so a record
// with valid bits V is filed, in sub-index (V, K), under its model and the
// buckets of the components K, for the subsets K of V that queries asked
// for (see State).
//
// Order.  Every record carries a sequence number in list order (the list
// only grows at its tail); a bucket keeps its records in that order, so the
// first record of a bucket that passes the match is that bucket's first in
// the list, and the answer is the smallest of those.
#include "Material_Lookup.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "Material.h"

namespace Material_Index {
namespace {

// Lists shorter than this are walked (a walk of a few records is cheaper).
constexpr int kBuildLength = 64;
// Records walked before a query goes to the index.
constexpr int kWalkFirst = 8;
// The relative tolerances the index serves.
constexpr double kMinTolerance = 1e-6, kMaxTolerance = 0.1;
// Bounds of the relative buckets.
constexpr double kTiny = 2e-6;
constexpr double kHuge = 1e37;
// The absolute weights.
constexpr double kWeightWidth = 16e-6;   // bucket width
constexpr double kWeightReach = 1.01e-6; // match width and rounding
constexpr double kWeightExact = 1000.0;
// Buckets probed per query at most; more, and the list is walked.
constexpr int kMaxProbes = 64;
constexpr int64_t kLogOffset = int64_t(1) << 40;

struct Key {
  const Dispersive_Model* model;
  int64_t q[12];  // per component c of the sub-index's key: q[4c] .. q[4c + 3]
  bool operator==(const Key& o) const {
    return model == o.model && std::memcmp(q, o.q, sizeof q) == 0;
  }
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    uint64_t h = std::hash<const void*>()(k.model);
    for (int64_t v : k.q) h ^= uint64_t(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return std::size_t(h);
  }
};

using Bucket = std::set<std::pair<uint64_t, E_Material_Record*>>;
using Buckets = std::unordered_map<Key, Bucket, KeyHash>;

struct Entry {
  uint64_t seq;
  const Dispersive_Model* model;  // the model it is filed with
  unsigned char valid;  // the valid bits it is filed with
  bool filed;           // false: a value has no bucket
  int64_t q[12];        // the buckets of its values (valid components)
};

// A sub-index (V, K) holds the records with valid bits V under the buckets
// of the components K (a subset of V); the other components of V are free.
// A query of new component n on a cell keeping the components H (n not in
// H) asks, for every V containing H, the sub-index (V, H + (n in V)).
// Sub-indexes are made when first asked.
struct State {
  bool enabled = true;
  bool built = false;
  double tolerance = -1.0;
  double width = 0.0;    // relative bucket width (logarithm)
  double reach = 0.0;    // relative match width, widened (logarithm)
  uint64_t nextSeq = 0;
  int unfiled = 0;       // records with a value that has no bucket
  long answers = 0;      // queries answered from the buckets
  // The last answers and the list's change count when they were given.
  uint64_t changes = 0;
  struct Answer {
    bool given = false;
    uint64_t changes = 0;
    double tolerance = 0.0;
    E_Material_Query query{};
    E_Material_Record* first = nullptr;
  };
  static constexpr int kAnswers = 4;
  Answer recent[kAnswers];
  int nextAnswer = 0;
  std::unordered_map<const E_Material_Record*, Entry> entries;
  bool active[8][8] = {};
  Buckets subs[8][8];
};

State& S() {
  static State s;
  return s;
}

// Bucket of a relatively compared value; false when it has none.
bool RelativeBucket(float value, int64_t& id) {
  const double v = value;
  if (!std::isfinite(v) || std::fabs(v) > kHuge) return false;
  const double a = std::fabs(v);
  if (a < kTiny) {
    id = 0;
    return true;
  }
  const int64_t s = int64_t(std::floor(std::log(a) / S().width + 0.5)) + kLogOffset;
  id = v < 0 ? -s : s;
  return true;
}

// Buckets that may hold a value matching x; false when the buckets cannot
// tell (the caller then walks).
bool RelativeRange(float value, int64_t ids[3], int& count) {
  count = 0;
  const double v = value;
  if (!std::isfinite(v) || std::fabs(v) > kHuge) return false;
  const double a = std::fabs(v);
  const double lo = a * std::exp(-S().reach), hi = a * std::exp(S().reach);
  if (lo < kTiny) ids[count++] = 0;
  if (hi >= kTiny) {
    const double from = lo < kTiny ? kTiny : lo;
    const int64_t s0 = int64_t(std::floor(std::log(from) / S().width + 0.5));
    const int64_t s1 = int64_t(std::floor(std::log(hi) / S().width + 0.5));
    if (s1 - s0 > 1) return false;
    for (int64_t s = s0; s <= s1; ++s) ids[count++] = v < 0 ? -(s + kLogOffset) : s + kLogOffset;
  }
  return true;
}

int64_t WeightBits(float w) {
  uint32_t bits;
  std::memcpy(&bits, &w, sizeof bits);
  return (int64_t(1) << 40) + int64_t(bits);
}

bool WeightBucket(float value, int64_t& id) {
  const double w = value;
  if (!std::isfinite(w)) return false;
  if (std::fabs(w) >= kWeightExact)
    id = WeightBits(value);
  else
    id = int64_t(std::floor(w / kWeightWidth + 0.5));
  return true;
}

bool WeightRange(float value, int64_t ids[3], int& count) {
  count = 0;
  const double w = value;
  if (!std::isfinite(w)) return false;
  if (std::fabs(w) >= kWeightExact) {
    ids[count++] = WeightBits(value);
    return true;
  }
  const int64_t s0 = int64_t(std::floor((w - kWeightReach) / kWeightWidth + 0.5));
  const int64_t s1 = int64_t(std::floor((w + kWeightReach) / kWeightWidth + 0.5));
  for (int64_t s = s0; s <= s1; ++s) ids[count++] = s;
  return true;
}

// The valid bits and buckets of record r into e; false when one of its
// values has no bucket.
bool Describe(const E_Material_Record* r, Entry& e) {
  e.valid = static_cast<unsigned char>(r->valid & 7);
  std::memset(e.q, 0, sizeof e.q);
  for (int c = 0; c < 3; ++c) {
    if (!(e.valid & (1u << c))) continue;
    if (!RelativeBucket(r->eps_r[c], e.q[4 * c]) || !RelativeBucket(r->sigma[c], e.q[4 * c + 1]) ||
        !RelativeBucket(r->density[c], e.q[4 * c + 2]) ||
        !WeightBucket(r->dispersiveWeight[c], e.q[4 * c + 3]))
      return false;
  }
  return true;
}

Key SubKey(const Dispersive_Model* model, const int64_t q[12], int K) {
  Key k;
  k.model = model;
  for (int f = 0; f < 12; ++f) k.q[f] = (K & (1 << (f / 4))) ? q[f] : 0;
  return k;
}

void FileIn(int V, int K, E_Material_Record* r, const Entry& e) {
  S().subs[V][K][SubKey(e.model, e.q, K)].emplace(e.seq, r);
}

// Files r (described by e) in every made sub-index of its valid bits.
void File(E_Material_Record* r, Entry& e) {
  State& s = S();
  e.model = r->dispersiveModel;
  e.filed = Describe(r, e);
  if (!e.filed) {
    ++s.unfiled;
    return;
  }
  const int V = e.valid;
  for (int K = V;; K = (K - 1) & V) {
    if (s.active[V][K]) FileIn(V, K, r, e);
    if (K == 0) break;
  }
}

// Takes r out of every sub-index it is filed in.
void Unfile(E_Material_Record* r, const Entry& e) {
  State& s = S();
  if (!e.filed) {
    --s.unfiled;
    return;
  }
  const int V = e.valid;
  for (int K = V;; K = (K - 1) & V) {
    if (s.active[V][K]) {
      Buckets& sub = s.subs[V][K];
      auto b = sub.find(SubKey(e.model, e.q, K));
      if (b != sub.end()) {
        b->second.erase({e.seq, r});
        if (b->second.empty()) sub.erase(b);
      }
    }
    if (K == 0) break;
  }
}

void Clear() {
  State& s = S();
  s.entries.clear();
  for (int V = 0; V < 8; ++V)
    for (int K = 0; K < 8; ++K) {
      s.subs[V][K].clear();
      s.active[V][K] = false;
    }
  s.built = false;
  s.unfiled = 0;
  s.nextSeq = 0;
  s.answers = 0;
}

void Build() {
  State& s = S();
  Clear();
  s.tolerance = Cli_Tolerance;
  // Same signs, both above the small-sum bound: |a - b| / (|a| + |b|) < t
  // exactly when |ln a - ln b| < ln((1 + t) / (1 - t)).  The tolerance is
  // widened for the float sum and the rounding of the logarithms.
  const double t = Cli_Tolerance * (1.0 + 1e-5);
  const double L = std::log((1.0 + t) / (1.0 - t));
  s.reach = L * (1.0 + 1e-5) + 1e-12;
  s.width = 16.0 * L;
  s.built = true;
  for (E_Material_Record* r = E_Material_List.head; r; r = r->next) {
    Entry& e = s.entries[r];
    e.seq = s.nextSeq++;
    File(r, e);
  }
}

// Makes sub-index (V, K) from the records filed so far.
void Activate(int V, int K) {
  State& s = S();
  s.active[V][K] = true;
  for (auto& item : s.entries) {
    const Entry& e = item.second;
    if (e.filed && e.valid == V) FileIn(V, K, const_cast<E_Material_Record*>(item.first), e);
  }
}

}  // namespace

void SetEnabled(bool on) {
  S().enabled = on;
  if (!on) Clear();
  ++S().changes;
}

void Reset() {
  Clear();
  ++S().changes;
}

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameQuery(const E_Material_Query& a, const E_Material_Query& b) {
  return a.n == b.n && a.have == b.have && a.model == b.model && a.cell == b.cell &&
         SameBits(a.eps, b.eps) && SameBits(a.sigma, b.sigma) && SameBits(a.density, b.density) &&
         SameBits(a.weight, b.weight);
}

}  // namespace

bool Recall(const E_Material_Query& q, E_Material_Record*& first) {
  const State& s = S();
  if (!s.enabled) return false;
  for (const State::Answer& a : s.recent)
    if (a.given && a.changes == s.changes && a.tolerance == Cli_Tolerance && SameQuery(q, a.query)) {
      first = a.first;
      return true;
    }
  return false;
}

void Remember(const E_Material_Query& q, E_Material_Record* first) {
  State& s = S();
  if (!s.enabled) return;
  State::Answer& a = s.recent[s.nextAnswer];
  s.nextAnswer = (s.nextAnswer + 1) % State::kAnswers;
  a.given = true;
  a.query = q;
  a.first = first;
  a.changes = s.changes;
  a.tolerance = Cli_Tolerance;
}

long BucketAnswers() { return S().answers; }

void Appended(E_Material_Record* r) {
  State& s = S();
  ++s.changes;
  if (!s.built) return;
  Entry& e = s.entries[r];
  e.seq = s.nextSeq++;
  File(r, e);
}

void Changed(E_Material_Record* r) {
  State& s = S();
  ++s.changes;
  if (!s.built) return;
  auto it = s.entries.find(r);
  if (it == s.entries.end()) return;
  Entry& e = it->second;
  Entry now;
  now.seq = e.seq;
  now.filed = Describe(r, now);
  if (now.filed && e.filed && now.valid == e.valid && std::memcmp(now.q, e.q, sizeof e.q) == 0 &&
      r->dispersiveModel == e.model)
    return;
  Unfile(r, e);
  File(r, e);
}

void Removed(E_Material_Record* r) {
  State& s = S();
  ++s.changes;
  if (!s.built) return;
  auto it = s.entries.find(r);
  if (it == s.entries.end()) return;
  Unfile(r, it->second);
  s.entries.erase(it);
}

bool Find(const E_Material_Query& q, E_Material_Record*& first) {
  State& s = S();
  if (!s.enabled) return false;

  // A short walk first: records early in the list answer most locates.
  int walked = 0;
  E_Material_Record* r = E_Material_List.head;
  for (; r && walked < kWalkFirst; r = r->next, ++walked)
    if (E_Material_Matches(r, q)) {
      first = r;
      return true;
    }
  if (!r) {
    first = nullptr;
    return true;
  }

  if (!(Cli_Tolerance >= kMinTolerance && Cli_Tolerance <= kMaxTolerance)) {
    if (s.built) Clear();
    return false;
  }
  if (!s.built) {
    if (E_Material_RecordCount < kBuildLength) return false;
    Build();
  } else if (s.tolerance != Cli_Tolerance) {
    Build();
  }
  if (s.unfiled > 0) return false;

  const int bit = 1 << q.n;
  // The components the cell keeps (the new one aside).
  const int H = q.cell ? (q.have & 7 & ~bit) : 0;

  // Match ranges of the query's values: the new component's and the kept
  // ones'.
  int64_t ids[12][3];
  int counts[12] = {};
  for (int c = 0; c < 3; ++c) {
    if (c != q.n && !(H & (1 << c))) continue;
    float v[4];
    if (c == q.n) {
      v[0] = q.eps, v[1] = q.sigma, v[2] = q.density, v[3] = q.weight;
    } else {
      v[0] = q.cell->eps_r[c], v[1] = q.cell->sigma[c], v[2] = q.cell->density[c];
      v[3] = q.cell->dispersiveWeight[c];
    }
    for (int f = 0; f < 3; ++f)
      if (!RelativeRange(v[f], ids[4 * c + f], counts[4 * c + f])) return false;
    if (!WeightRange(v[3], ids[4 * c + 3], counts[4 * c + 3])) return false;
  }

  E_Material_Record* best = nullptr;
  uint64_t bestSeq = std::numeric_limits<uint64_t>::max();
  // Every valid-bit set a matching record can have: all of H, any others.
  for (int V = 1; V < 8; ++V) {
    if ((V & H) != H) continue;
    const int K = H | (V & bit);
    int probes = 1;
    for (int f = 0; f < 12; ++f)
      if (K & (1 << (f / 4))) probes *= counts[f];
    if (probes > kMaxProbes) return false;
  }
  for (int V = 1; V < 8; ++V) {
    if ((V & H) != H) continue;
    const int K = H | (V & bit);
    if (!s.active[V][K]) Activate(V, K);
    const Buckets& sub = s.subs[V][K];
    if (sub.empty()) continue;
    int probes = 1;
    for (int f = 0; f < 12; ++f)
      if (K & (1 << (f / 4))) probes *= counts[f];
    Key k;
    k.model = q.model;
    for (int p = 0; p < probes; ++p) {
      int rest = p;
      for (int f = 0; f < 12; ++f) {
        if (!(K & (1 << (f / 4)))) {
          k.q[f] = 0;
          continue;
        }
        k.q[f] = ids[f][rest % counts[f]];
        rest /= counts[f];
      }
      auto b = sub.find(k);
      if (b == sub.end()) continue;
      for (const auto& item : b->second) {
        if (item.first >= bestSeq) break;
        if (E_Material_Matches(item.second, q)) {
          best = item.second;
          bestSeq = item.first;
          break;
        }
      }
    }
  }
  first = best;
  ++s.answers;
  return true;
}

}  // namespace Material_Index
