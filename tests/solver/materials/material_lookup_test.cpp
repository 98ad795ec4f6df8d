// The lookup index of the electric locate routine: a sequence of locates,
// copies and releases run once with the index and once with the plain list
// walk must leave, after every step, the same records with the same values
// in the same list order, the same use counts, the same map and the same
// flags.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "materials/Material_Lookup.h"
#include "support/material_test_support.h"

namespace {

// Values the sequences draw from: equal ones, ones within and just outside
// the relative tolerance (0.001: 4.003 is within of 4, 4.01 is not), small
// values that are equal by their small sum, signs,
// the perfect conductor, and weights around the absolute match width and
// around 1000 (where floats lie further apart than it).  Rows with chains
// add runs of values each within the match of the next.
const float kEps[] = {1.0f,    4.0f,   4.003f, 4.0041f, 4.01f, 2.0f, 0.0f, 5e-7f, -5e-7f, 1.5e-6f,
                      2e-6f, 2.1e-6f, -3.0f,  -3.004f, 1e-3f, 80.0f};
const float kSigma[] = {0.0f, 0.05f, 0.0500499f, 0.0501f, -1.0f, 1e30f, 1e-7f, 3e-6f};
const float kDensity[] = {-1.0f, -1.0f, 0.0f, 3.5f, 3.5035f, 1e-7f};
const float kWeight[] = {0.0f,       0.0f,   0.5f,  0.5f + 5e-7f, 0.5f + 2e-6f,
                         1.0f,       1e-6f, 999.99994f, 1000.0f,    1000.0001f};
// Values the index cannot bucket: it must step aside while they are listed.
const float kWild[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       3e38f, -3e38f};

enum class Chain { kNone, kMixed, kEps, kSigma, kWeight };

struct Row {
  const char* name;
  double tolerance;
  int steps;
  unsigned seed;
  int filler;        // records made first in their own cells (a long list)
  double exactShare; // share of exact locates
  double releaseShare;
  double copyShare;
  Chain chain;       // values from runs of near-equal values
  bool wild;         // now and then a value without a bucket
  bool planes;       // exact locates of all three components cell after cell
};

class MaterialLookupTest : public MaterialGridTest {
 protected:
  void SetUp() override {}
  void TearDown() override {
    Material_Index::SetEnabled(true);
    MaterialGridTest::TearDown();
  }

  // A hash over the list (values, valid bits, model, use count in order),
  // the map (as positions in the list) and the flags.
  uint64_t Snapshot() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t w) { h = (h ^ w) * 1099511628211ull; };
    auto mixFloats = [&mix](const float* v) {
      for (int c = 0; c < 3; ++c) {
        uint32_t w;
        std::memcpy(&w, &v[c], sizeof w);
        mix(w);
      }
    };
    // Positions of the records: an open-addressing table of the pointers.
    std::size_t size = 1024;
    while (size < 2 * std::size_t(E_Material_RecordCount + 1)) size *= 2;
    slots_.assign(size, {nullptr, 0});
    auto home = [size](const E_Material_Record* r) {
      return (reinterpret_cast<uintptr_t>(r) / 16 * 0x9E3779B97F4A7C15ull) & (size - 1);
    };
    uint32_t p = 0;
    for (const E_Material_Record* r = E_Material_List.head; r; r = r->next) {
      std::size_t at = home(r);
      while (slots_[at].first) at = (at + 1) & (size - 1);
      slots_[at] = {r, p++};
      mixFloats(r->eps_r);
      mixFloats(r->sigma);
      mixFloats(r->density);
      mixFloats(r->dispersiveWeight);
      mix(r->valid);
      mix(uint32_t(ModelId(r->dispersiveModel)));
      mix(uint32_t(r->useCount));
    }
    mix(uint32_t(E_Material_RecordCount));
    const int row = Material_MapRowLength();
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j) {
        for (int k = 0; k < row; ++k) {
          const E_Material_Record* r = Material_CellMap[i][j][k];
          uint32_t v = r == nullptr ? 0xFFFFFFFFu : r == &Material_PaddingRecordE ? 0xFFFFFFFEu : 0xFFFFFFFDu;
          if (r && r != &Material_PaddingRecordE)
            for (std::size_t at = home(r); slots_[at].first; at = (at + 1) & (size - 1))
              if (slots_[at].first == r) {
                v = slots_[at].second;
                break;
              }
          mix(v);
        }
        for (int k = 0; k < Local_Nz + 3; ++k) mix(Material_CellFlags[i][j][k]);
      }
    return h;
  }

  int32_t ModelId(const Dispersive_Model* m) const {
    return m == nullptr ? 0 : m == &models_[0] ? 1 : m == &models_[1] ? 2 : 99;
  }

  // Runs the row's sequence on a fresh grid; the snapshot after each step.
  std::vector<uint64_t> Run(const Row& row, bool index, long* bucketAnswers) {
    Build(MaterialGridSpec{});
    Cli_Tolerance = row.tolerance;
    Material_Index::SetEnabled(index);
    std::mt19937 rng(row.seed);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    const int nx = Local_Nx + 3, ny = Local_Ny + 3, nz = Local_Nz + 3;
    std::vector<uint64_t> trace;

    // Fillers: complete records of permittivities no step uses, one per
    // cell of the plane i = 0.
    for (int f = 0; f < row.filler && f < ny * nz; ++f)
      for (int c = 0; c < 3; ++c) {
        Set(0, f % ny, f / ny, c, 100.0f + 3.0f * float(f), 0.0f);
        trace.push_back(Snapshot());
      }
    const int i0 = row.filler > 0 ? 1 : 0;
    auto value = [&](const float* pool, int n) { return pool[pick(n)]; };

    for (int step = 0; step < row.steps; ++step) {
      const int i = i0 + pick(nx - i0), j = pick(ny), k = pick(nz), c = pick(3);
      E_Material_Record*& slot = Material_CellMap[i][j][k];
      if (chance(row.releaseShare)) {
        // As a wiped region: the cell lets go of its record.
        if (slot && slot != &Material_PaddingRecordE) E_Material_Release(slot);
        slot = nullptr;
        Material_CellFlags[i][j][k] = 0;
      } else if (chance(row.copyShare)) {
        // As the vacuum fill: a component copied from another cell.
        const E_Material_Record* q =
            Material_CellMap[i0 + pick(nx - i0)][pick(ny)][pick(nz)];
        if (q && q != &Material_PaddingRecordE)
          Set(i, j, k, c, q->eps_r[c], q->sigma[c], 0, q->density[c], q->dispersiveWeight[c],
              q->dispersiveModel);
        else
          Set(i, j, k, c, 1.0f, 0.0f);
      } else if (row.planes && chance(0.3)) {
        // As the exchange of a ghost plane: exact locates of the three
        // components of a row of cells with their own values.
        for (int kk = 0; kk < nz; ++kk)
          for (int cc = 0; cc < 3; ++cc) {
            const E_Material_Record* r = Material_CellMap[i][j][kk];
            const bool own = r && r != &Material_PaddingRecordE && (r->valid & (1u << cc));
            Set(i, j, kk, cc, own ? r->eps_r[cc] : 1.0f, own ? r->sigma[cc] : 0.0f, 1,
                own ? r->density[cc] : -1.0f, 0.0f, nullptr);
          }
      } else {
        float eps = value(kEps, int(std::size(kEps)));
        float sigma = value(kSigma, int(std::size(kSigma)));
        float density = value(kDensity, int(std::size(kDensity)));
        float weight = value(kWeight, int(std::size(kWeight)));
        // Runs of values each within the match of its neighbours, long
        // enough to cross several of the index's buckets.
        auto epsRun = [&] { return 1.0f + 0.0005f * float(pick(81)); };
        auto sigmaRun = [&] { return 0.05f * (1.0f + 0.0005f * float(pick(81))); };
        auto weightRun = [&] { return 4e-7f * float(pick(61)); };
        if (row.chain == Chain::kMixed) {
          if (chance(0.6)) eps = epsRun();
          if (chance(0.3)) sigma = sigmaRun();
          if (chance(0.4)) weight = weightRun();
        } else if (row.chain != Chain::kNone) {
          // One value from its run, the others plain: the value alone
          // decides the match.
          eps = row.chain == Chain::kEps ? epsRun() : 2.0f;
          sigma = row.chain == Chain::kSigma ? sigmaRun() : 0.0f;
          weight = row.chain == Chain::kWeight ? weightRun() : 0.0f;
          density = -1.0f;
        }
        if (row.wild && chance(0.01)) {
          const float w = value(kWild, int(std::size(kWild)));
          switch (pick(4)) {
            case 0: eps = w; break;
            case 1: sigma = w; break;
            case 2: density = w; break;
            default: weight = w; break;
          }
        }
        const int m = pick(4);
        Dispersive_Model* model =
            m < 2 || (row.chain != Chain::kNone && row.chain != Chain::kMixed) ? nullptr
                                                                              : &models_[m - 2];
        Set(i, j, k, c, eps, sigma, chance(row.exactShare) ? 1 : 0, density, weight, model);
      }
      trace.push_back(Snapshot());
    }
    *bucketAnswers = Material_Index::BucketAnswers();
    Material_FreeMem();
    Free_Temp_Material_Memory();
    return trace;
  }

  Dispersive_Model models_[2] = {};
  std::vector<std::pair<const E_Material_Record*, uint32_t>> slots_;
};

TEST_F(MaterialLookupTest, IndexLeavesTheSameStoreAsTheWalk) {
  using C = Chain;
  const Row rows[] = {
      // name                  tol    steps seed filler exact release copy chain      wild   planes
      {"mixed",                0.001, 3000, 1,  0,     0.3,  0.05,   0.2, C::kNone,  false, false},
      {"long list",            0.001, 3000, 2,  80,    0.3,  0.05,   0.2, C::kNone,  false, false},
      {"mostly exact",         0.001, 3000, 3,  70,    0.8,  0.02,   0.1, C::kMixed, false, false},
      {"near-equal values",    0.001, 3000, 4,  70,    0.3,  0.05,   0.2, C::kMixed, false, false},
      {"permittivity runs",    0.001, 3000, 12, 70,    0.3,  0.05,   0.1, C::kEps,   false, false},
      {"conductivity runs",    0.001, 3000, 13, 70,    0.3,  0.05,   0.1, C::kSigma, false, false},
      {"weight runs",          0.001, 3000, 14, 70,    0.3,  0.05,   0.1, C::kWeight, false, false},
      {"ghost planes",         0.001, 2000, 5,  70,    0.2,  0.02,   0.2, C::kMixed, false, true},
      {"many releases",        0.001, 3000, 6,  70,    0.4,  0.30,   0.1, C::kNone,  false, false},
      {"wide tolerance",       0.05,  4000, 7,  70,    0.3,  0.05,   0.2, C::kMixed, false, false},
      {"narrow tolerance",     1e-5,  4000, 8,  70,    0.3,  0.05,   0.2, C::kMixed, false, false},
      {"values without bucket", 0.001, 3000, 9, 70,    0.3,  0.05,   0.2, C::kMixed, true,  false},
      // Tolerances the index does not serve: the walk alone.
      {"zero tolerance",       0.0,   1500, 10, 70,    0.3,  0.05,   0.2, C::kMixed, false, false},
      {"tolerance 0.5",        0.5,   1500, 11, 70,    0.3,  0.05,   0.2, C::kMixed, false, false},
  };
  for (const Row& row : rows) {
    long walkAnswers = 0, indexAnswers = 0;
    const std::vector<uint64_t> walk = Run(row, false, &walkAnswers);
    const std::vector<uint64_t> index = Run(row, true, &indexAnswers);
    ASSERT_EQ(walk.size(), index.size()) << row.name;
    std::size_t first = 0;
    while (first < walk.size() && walk[first] == index[first]) ++first;
    EXPECT_EQ(first, walk.size()) << row.name << ": the stores part at step " << first;
    EXPECT_EQ(walkAnswers, 0) << row.name;
    // The index must have answered where it serves the tolerance.
    const bool served = row.tolerance >= 1e-6 && row.tolerance <= 0.1;
    if (served)
      EXPECT_GT(indexAnswers, 100) << row.name;
    else
      EXPECT_EQ(indexAnswers, 0) << row.name;
  }
}

}  // namespace
