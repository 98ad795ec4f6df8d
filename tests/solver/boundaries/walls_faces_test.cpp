// The face routines of the PEC, PMC and Mur walls one call at a time: the
// entries each call touches, the kinds the dispatchers pick, the Mur
// coefficient and its buffers.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "boundaries/PEC.h"
#include "boundaries/PMC_Boundary.h"
#include "walls_world.h"

namespace {

using walls::World;
using Index = std::tuple<int, int, int>;

const int kNoLayers[6] = {0, 0, 0, 0, 0, 0};
const int kAllPec[6] = {0, 0, 0, 0, 0, 0};

// Fills every entry of the six field arrays (ghosts included) with random
// non-zero values and returns copies.
std::vector<std::vector<float>> Randomise(const World& w, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.5f, 1.5f);
  std::vector<std::vector<float>> copies(6);
  for (int c = 0; c < 6; ++c) {
    float*** f = World::Field(c);
    for (int i = 0; i <= w.N[0]; ++i)
      for (int j = 0; j <= w.N[1]; ++j)
        for (int k = 0; k <= w.N[2]; ++k) {
          f[i][j][k] = u(rng);
          copies[c].push_back(f[i][j][k]);
        }
  }
  return copies;
}

// Calls fn for every entry of field c with its index and its old value.
template <typename Fn>
void ForEntries(const World& w, const std::vector<float>& old, int c, Fn fn) {
  float*** f = World::Field(c);
  std::size_t n = 0;
  for (int i = 0; i <= w.N[0]; ++i)
    for (int j = 0; j <= w.N[1]; ++j)
      for (int k = 0; k <= w.N[2]; ++k) fn(i, j, k, f[i][j][k], old[n++]);
}

// ------------------------------------------------------------------- PEC

using PecRoutine = void (*)(int, int, float***);
const PecRoutine kPec[3] = {PECx_Boundary_Update, PECy_Boundary_Update, PECz_Boundary_Update};

// The entries a PEC call on face f must zero for E component c: on the
// face's node plane, along c's own axis the cells (one more on a collapsed
// axis), along the other tangential axis every node.
std::set<Index> PecEntries(int c, int f) {
  std::set<Index> s;
  const int normal = f / 2;
  if (normal == c) return s;
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = Update_RangeE[2 * a];
    hi[a] = Update_RangeE[2 * a + 1];
  }
  hi[c] += Grid_AxisExtendFlags[c] - 1;
  lo[normal] = hi[normal] = Update_RangeE[f];
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k) s.insert({i, j, k});
  return s;
}

struct GridCase {
  const char* name;
  int cells[3];
  int collapsed;  // axis of a two-dimensional run, or 3
};

const GridCase kGrids[] = {{"3d", {5, 6, 7}, 3}, {"2d-x", {1, 6, 7}, 0}, {"2d-z", {5, 6, 1}, 2}};

void Collapse(int axis) {
  if (axis > 2) return;
  Grid_AxisExtendFlags[axis] = 1;
  Grid_AxisOffsets[axis] = -1;
  Update_RangeH[2 * axis + 1] = Update_RangeE[2 * axis + 1];
}

void ResetCollapse() {
  for (int a = 0; a < 3; ++a) Grid_AxisExtendFlags[a] = Grid_AxisOffsets[a] = 0;
}

TEST(PecFace, ZeroesExactlyTheTangentialEntriesOfTheFacePlane) {
  for (const GridCase& g : kGrids) {
    World w(g.cells, kAllPec, kNoLayers);
    Collapse(g.collapsed);
    for (int c = 0; c < 3; ++c)
      for (int f = -1; f <= 6; ++f) {
        const auto old = Randomise(w, unsigned(10 * c + f + 1));
        kPec[c](0, f, World::Field(c));
        const std::set<Index> zero = (f >= 0 && f < 6) ? PecEntries(c, f) : std::set<Index>{};
        int changed = 0;
        ForEntries(w, old[std::size_t(c)], c, [&](int i, int j, int k, float now, float was) {
          const bool expect = zero.count({i, j, k}) > 0;
          if (expect) {
            EXPECT_EQ(now, 0.0f) << g.name << " E" << c << " face " << f;
          } else if (now != was) {
            ++changed;
          }
        });
        EXPECT_EQ(changed, 0) << g.name << " E" << c << " face " << f;
      }
    ResetCollapse();
  }
}

TEST(PecFace, EmptyRangeLeavesTheArrayUnchanged) {
  const int cells[3] = {4, 4, 4};
  World w(cells, kAllPec, kNoLayers);
  Update_RangeE[0] = 3;
  Update_RangeE[1] = 2;  // no x cells
  const auto old = Randomise(w, 3);
  PECx_Boundary_Update(0, 2, Field_Ex);
  int changed = 0;
  ForEntries(w, old[0], 0, [&](int, int, int, float now, float was) { changed += now != was; });
  EXPECT_EQ(changed, 0);
}

// The dispatchers take kinds 0 and 1 alike and nothing else.
TEST(PecFace, DispatcherTreatsBothPecKindsAlikeAndSkipsOthers) {
  const int cells[3] = {4, 5, 6};
  for (int kind = 0; kind <= 9; ++kind) {
    int kinds[6] = {5, 5, 5, 5, 5, 5};
    kinds[2] = kind;  // y-
    World w(cells, kinds, kNoLayers);
    const auto old = Randomise(w, 11);
    Boundary_ApplyPEC_Ez(0, Field_Ez);
    const bool pec = kind == 0 || kind == 1;
    const std::set<Index> zero = pec ? PecEntries(2, 2) : std::set<Index>{};
    int wrong = 0;
    ForEntries(w, old[2], 2, [&](int i, int j, int k, float now, float was) {
      wrong += zero.count({i, j, k}) ? now != 0.0f : now != was;
    });
    EXPECT_EQ(wrong, 0) << "kind " << kind;
  }
}

// A z face reaches its values by the row pitch of the field arrays; rows of
// a plane placed another way (in reverse order: a negative pitch; in
// buffers of their own) get the same zeros, from the face routines and
// from the dispatcher.
TEST(PecFace, ZFacesOfRowsPlacedOtherwise) {
  const GridCase& g = kGrids[0];
  for (bool reversed : {true, false})
    for (bool dispatcher : {false, true}) {
      World w(g.cells, kAllPec, kNoLayers);
      const int rows = w.N[1] + 1, length = w.N[2] + 1;
      std::vector<std::vector<float>> own;
      std::vector<float*> saved;  // Ex's and Ey's row tables, to be put back
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i <= w.N[0]; ++i) {
          float** r = World::Field(c)[i];
          saved.insert(saved.end(), r, r + rows);
          for (int j = 0; j < rows; ++j)
            if (reversed) {
              r[j] = saved[saved.size() - 1 - std::size_t(j)];
            } else {
              own.emplace_back(std::size_t(length + 7 * j), 0.0f);
              r[j] = own.back().data();
            }
        }
      const auto old = Randomise(w, 77u);
      if (dispatcher) {
        Boundary_ApplyPEC_E(0, Field_Ex, Field_Ey, Field_Ez);
      } else {
        for (int c = 0; c < 2; ++c)
          for (int f = 4; f <= 5; ++f) kPec[c](0, f, World::Field(c));
      }
      for (int c = 0; c < 2; ++c) {
        std::set<Index> zero;
        for (int f = dispatcher ? 0 : 4; f < 6; ++f)
          for (const Index& x : PecEntries(c, f)) zero.insert(x);
        int wrong = 0;
        ForEntries(w, old[std::size_t(c)], c, [&](int i, int j, int k, float now, float was) {
          wrong += zero.count({i, j, k}) ? now != 0.0f : now != was;
        });
        EXPECT_EQ(wrong, 0) << (reversed ? "reversed" : "own buffers") << (dispatcher ? ", dispatcher" : "")
                            << ", E" << c;
      }
      std::size_t n = 0;
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i <= w.N[0]; ++i)
          for (int j = 0; j < rows; ++j) World::Field(c)[i][j] = saved[n++];
    }
}

// The step's dispatcher zeroes all PEC faces in one parallel region; it
// must leave every array exactly as the per-face routines called one face
// at a time do, for every set of PEC faces, grid shape and thread count.
TEST(PecFace, AllFacesAtOnceMatchTheFaceByFaceCalls) {
  const int saved = omp_get_max_threads();
  int checked = 0;
  for (const GridCase& g : kGrids)
    for (int threads : {1, 2, 3, 5, 8})
      for (int mask = 1; mask < 64; ++mask) {
        omp_set_num_threads(threads);
        int kinds[6];
        for (int f = 0; f < 6; ++f) kinds[f] = (mask >> f) & 1 ? (f % 2) : 5;  // kinds 0 and 1 both
        World w(g.cells, kinds, kNoLayers);
        Collapse(g.collapsed);
        Randomise(w, 900u + unsigned(mask));
        for (int c = 0; c < 3; ++c)
          for (int f = 0; f < 6; ++f)
            if ((mask >> f) & 1) kPec[c](0, f, World::Field(c));
        std::vector<std::vector<float>> faceByFace(3);
        for (int c = 0; c < 3; ++c)
          ForEntries(w, std::vector<float>(std::size_t(w.N[0] + 1) * (w.N[1] + 1) * (w.N[2] + 1)), c,
                     [&](int, int, int, float v, float) { faceByFace[std::size_t(c)].push_back(v); });
        Randomise(w, 900u + unsigned(mask));
        Boundary_ApplyPEC_E(0, Field_Ex, Field_Ey, Field_Ez);
        for (int c = 0; c < 3; ++c) {
          int wrong = 0;
          ForEntries(w, faceByFace[std::size_t(c)], c,
                     [&](int, int, int, float now, float want) { wrong += now != want; });
          EXPECT_EQ(wrong, 0) << g.name << " threads " << threads << " faces " << mask
                              << " component " << c;
        }
        ResetCollapse();
        ++checked;
      }
  omp_set_num_threads(saved);
  EXPECT_EQ(checked, 3 * 5 * 63);
}

// ------------------------------------------------------------------- PMC

using PmcRoutine = void (*)(int, int, float***);
const PmcRoutine kPmc[3] = {PMCx_Boundary_Update, PMCy_Boundary_Update, PMCz_Boundary_Update};

// (outside, inside) pairs of a PMC call on face f for H component c.
std::set<Index> PmcOutside(int c, int f, std::vector<std::pair<Index, Index>>* pairs) {
  std::set<Index> s;
  const int normal = f / 2;
  if (normal == c) return s;
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = Update_RangeH[2 * a];
    hi[a] = Update_RangeH[2 * a + 1];
  }
  hi[c] = Update_RangeE[2 * c + 1];  // nodes along the own axis
  const bool upper = f % 2 == 1;
  const int in = upper ? Update_RangeH[2 * normal + 1] : Update_RangeH[2 * normal];
  lo[normal] = hi[normal] = upper ? in + 1 : in - 1;
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k) {
        int x[3] = {i, j, k};
        s.insert({i, j, k});
        x[normal] = in;
        pairs->push_back({{i, j, k}, {x[0], x[1], x[2]}});
      }
  return s;
}

TEST(PmcFace, MirrorsTheFirstInsideLayerIntoTheOutsideLayerOnly) {
  for (const GridCase& g : kGrids) {
    const int kinds[6] = {2, 2, 2, 2, 2, 2};
    World w(g.cells, kinds, kNoLayers);
    Collapse(g.collapsed);
    for (int c = 0; c < 3; ++c)
      for (int f = -1; f <= 6; ++f) {
        const auto old = Randomise(w, unsigned(100 + 10 * c + f));
        float*** h = World::Field(3 + c);
        kPmc[c](0, f, h);
        std::vector<std::pair<Index, Index>> pairs;
        const std::set<Index> out =
            (f >= 0 && f < 6) ? PmcOutside(c, f, &pairs) : std::set<Index>{};
        for (const auto& p : pairs) {
          const auto [i, j, k] = p.first;
          const auto [a, b, e] = p.second;
          EXPECT_EQ(h[i][j][k] + h[a][b][e], 0.0f) << g.name << " H" << c << " face " << f;
        }
        int changed = 0;
        ForEntries(w, old[std::size_t(3 + c)], 3 + c, [&](int i, int j, int k, float now, float was) {
          if (!out.count({i, j, k}) && now != was) ++changed;
        });
        EXPECT_EQ(changed, 0) << g.name << " H" << c << " face " << f;
        // The other five arrays are untouched.
        for (int o = 0; o < 6; ++o) {
          if (o == 3 + c) continue;
          int other = 0;
          ForEntries(w, old[std::size_t(o)], o, [&](int, int, int, float now, float was) {
            other += now != was;
          });
          EXPECT_EQ(other, 0);
        }
      }
    ResetCollapse();
  }
}

TEST(PmcFace, HzOnAnXFaceRunsOverEveryZNodeOfAThreeDimensionalRun) {
  const int cells[3] = {4, 5, 6};
  const int kinds[6] = {2, 7, 7, 7, 7, 7};
  World w(cells, kinds, kNoLayers);
  Randomise(w, 5);
  Boundary_ApplyPMC_Hz(0, Field_Hz);
  // y over the cells 1 .. 5, z over the nodes 1 .. 7.
  for (int j = 0; j <= w.N[1]; ++j)
    for (int k = 0; k <= w.N[2]; ++k) {
      const bool inRange = j >= 1 && j <= 5 && k >= 1 && k <= 7;
      EXPECT_EQ(Field_Hz[0][j][k] == -Field_Hz[1][j][k], inRange) << j << " " << k;
    }
}

TEST(PmcFace, DispatcherTreatsBothPmcKindsAlikeAndSkipsOthers) {
  const int cells[3] = {4, 5, 6};
  for (int kind = 0; kind <= 9; ++kind) {
    int kinds[6] = {0, 0, 0, 0, 0, 0};
    kinds[5] = kind;  // z+
    World w(cells, kinds, kNoLayers);
    const auto old = Randomise(w, 17);
    Boundary_ApplyPMC_Hx(0, Field_Hx);
    std::vector<std::pair<Index, Index>> pairs;
    const bool pmc = kind == 2 || kind == 3;
    const std::set<Index> out = pmc ? PmcOutside(0, 5, &pairs) : std::set<Index>{};
    int wrong = 0;
    ForEntries(w, old[3], 3, [&](int i, int j, int k, float now, float was) {
      if (!out.count({i, j, k})) wrong += now != was;
    });
    for (const auto& p : pairs) {
      const auto [i, j, k] = p.first;
      const auto [a, b, e] = p.second;
      wrong += Field_Hx[i][j][k] != -Field_Hx[a][b][e];
    }
    EXPECT_EQ(wrong, 0) << "kind " << kind;
    EXPECT_EQ(pairs.empty(), !pmc);
  }
}

// ------------------------------------------------------------------- Mur

TEST(MurFace, CoefficientClosedForms) {
  // w = d: one cell per step, k = 0.
  EXPECT_NEAR(Mur_Coefficient(1.0f, 1.0, 1e-3 / 2.997956e8, 1e-3f), 0.0, 1e-7);
  // Vacuum, dt = 1 ps, d = 1 mm.
  const double w = 2.997956e-4;
  const double d = double(1e-3f);
  EXPECT_NEAR(Mur_Coefficient(1.0f, 1.0, 1e-12, 1e-3f), (w - d) / (w + d), 1e-12);
  EXPECT_NEAR(Mur_Coefficient(1.0f, 1.0, 1e-12, 1e-3f), -0.5387, 1e-4);
  // eps_r 4 halves the speed; the scale multiplies it.
  EXPECT_NEAR(Mur_Coefficient(4.0f, 2.0, 1e-12, 1e-3f), (w - d) / (w + d), 1e-12);
}

// Mur faces write exactly the entries a PEC face zeroes (the tangential
// component on the face plane, the same ranges), in 3-D and 2-D runs.
TEST(MurFace, WritesTheSameEntriesAsAPecFace) {
  using MurRoutine = void (*)(int, int, float***, float***, double, double, double);
  const MurRoutine mur[3] = {Murx_Update, Mury_Update, Murz_Update};
  for (const GridCase& g : kGrids) {
    const int kinds[6] = {5, 5, 5, 5, 5, 5};
    World w(g.cells, kinds, kNoLayers);
    w.InitBoundaries();
    Collapse(g.collapsed);
    for (int c = 0; c < 3; ++c)
      for (int f = -1; f <= 6; ++f) {
        const auto old = Randomise(w, unsigned(200 + 10 * c + f));
        mur[c](0, f, World::Field(c), nullptr, 1.0, 1.0, 1.0);
        const std::set<Index> expect = (f >= 0 && f < 6) ? PecEntries(c, f) : std::set<Index>{};
        int wrong = 0;
        ForEntries(w, old[std::size_t(c)], c, [&](int i, int j, int k, float now, float was) {
          wrong += (now != was) != (expect.count({i, j, k}) > 0);
        });
        EXPECT_EQ(wrong, 0) << g.name << " E" << c << " face " << f;
      }
    ResetCollapse();
  }
}

// The face loops give the same arrays whatever the thread count.
TEST(FaceThreads, ResultsDoNotDependOnTheThreadCount) {
  const int cells[3] = {7, 9, 11};
  const int kinds[6] = {5, 2, 0, 5, 3, 5};
  std::vector<std::vector<float>> reference;
  const int saved = omp_get_max_threads();
  for (int threads : {1, 2, 3, 5, 8}) {
    omp_set_num_threads(threads);
    World w(cells, kinds, kNoLayers);
    w.InitBoundaries();
    Randomise(w, 77);
    for (int n = 0; n < 3; ++n) {
      Boundary_ApplyPMC_Hx(n, Field_Hx);
      Boundary_ApplyPMC_Hy(n, Field_Hy);
      Boundary_ApplyPMC_Hz(n, Field_Hz);
      Boundary_ApplyMur_Ex(n, Field_Ex, nullptr, 1.0, 1.0, 1.0);
      Boundary_ApplyMur_Ey(n, Field_Ey, nullptr, 1.0, 1.0, 1.0);
      Boundary_ApplyMur_Ez(n, Field_Ez, nullptr, 1.0, 1.0, 1.0);
      Boundary_ApplyPEC_Ex(n, Field_Ex);
      Boundary_ApplyPEC_Ey(n, Field_Ey);
      Boundary_ApplyPEC_Ez(n, Field_Ez);
    }
    std::vector<std::vector<float>> now(6);
    for (int c = 0; c < 6; ++c)
      ForEntries(w, std::vector<float>(std::size_t(w.N[0] + 1) * (w.N[1] + 1) * (w.N[2] + 1)), c,
                 [&](int, int, int, float v, float) { now[std::size_t(c)].push_back(v); });
    if (reference.empty())
      reference = now;
    else
      EXPECT_EQ(now, reference) << threads << " threads";
  }
  omp_set_num_threads(saved);
}

class MurWorld : public ::testing::Test {
 protected:
  // y faces (for Ex) of different kinds; cell widths differ at the two ends.
  const int cells[3] = {4, 5, 6};
};

// F[b] = B[inner] + k (F[i] - B[boundary]) and the buffers take the new
// boundary and the current inner value; - faces read the cell at b, + faces
// the cell at b - 1.
TEST_F(MurWorld, OneFaceFollowsTheExtrapolationAndKeepsItsValues) {
  struct Case {
    int face;
    bool magnetic;
  };
  for (const Case cs : {Case{2, false}, Case{3, false}, Case{2, true}, Case{3, true}}) {
    int kinds[6] = {0, 0, 5, 5, 0, 0};
    World w(cells, kinds, kNoLayers);
    w.InitBoundaries();
    // Distinct widths and materials on the cells next to both y faces.
    const int y0 = Update_RangeE[2], y1 = Update_RangeE[3];
    Local_CellWidthY[y0] = 2e-3f;
    Local_CellWidthY[y1 - 1] = 0.5e-3f;
    E_Material_Record slow = w.vacuumE;
    slow.eps_r[1] = cs.magnetic ? 2.0f : 4.0f;
    slow.eps_r[0] = 9.0f;  // never read: only the normal component counts
    M_Material_Record heavy = w.vacuumH;
    heavy.mu_r[1] = 2.0f;
    heavy.mu_r[0] = 7.0f;
    if (cs.magnetic) w.EnableMagneticMap();
    const bool upper = cs.face == 3;
    const int b = upper ? y1 : y0, i = upper ? b - 1 : b + 1, m = upper ? b - 1 : b;
    for (int x = 0; x <= w.N[0] + 2; ++x)
      for (int z = 0; z <= w.N[2] + 2; ++z) {
        Material_CellMap[x][m][z] = &slow;
        if (cs.magnetic) Material_CellMapH[x][m][z] = &heavy;
      }
    Randomise(w, 23);
    float*** B = Mur_BufferY[0];
    const int Pb = upper ? 3 : 0, Pi = upper ? 2 : 1;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int x = 0; x <= w.N[0]; ++x)
      for (int z = 0; z <= w.N[2]; ++z) B[x][Pb][z] = u(rng), B[x][Pi][z] = u(rng);
    std::vector<float> before;
    for (int x = 0; x <= w.N[0]; ++x)
      for (int z = 0; z <= w.N[2]; ++z) {
        before.push_back(B[x][Pb][z]);
        before.push_back(B[x][Pi][z]);
        before.push_back(Field_Ex[x][b][z]);
      }
    Murx_Update(0, cs.face, Field_Ex, nullptr, 1.0, 1.0, 1.0);
    const double k = Mur_Coefficient(4.0f, 1.0, double(Case_TimeStepUpdate),
                                     upper ? 0.5e-3f : 2e-3f);
    std::size_t n = 0;
    for (int x = 0; x <= w.N[0]; ++x)
      for (int z = 0; z <= w.N[2]; ++z, n += 3) {
        const bool in = x >= Update_RangeE[0] && x <= Update_RangeE[1] - 1 &&
                        z >= Update_RangeE[4] && z <= Update_RangeE[5];
        if (!in) {
          EXPECT_EQ(Field_Ex[x][b][z], before[n + 2]);
          EXPECT_EQ(B[x][Pb][z], before[n]);
          continue;
        }
        const float diff = Field_Ex[x][i][z] - before[n];
        const float expect = float(double(before[n + 1]) + k * double(diff));
        EXPECT_EQ(Field_Ex[x][b][z], expect) << x << " " << z;
        EXPECT_EQ(B[x][Pb][z], Field_Ex[x][b][z]);
        EXPECT_EQ(B[x][Pi][z], Field_Ex[x][i][z]);
      }
  }
}

// With a source array the buffers take the source's values; the speed
// scale of the face's axis enters the coefficient.
TEST_F(MurWorld, SourceArrayAndSpeedScale) {
  int kinds[6] = {5, 0, 0, 0, 0, 0};
  World w(cells, kinds, kNoLayers);
  w.InitBoundaries();
  Randomise(w, 31);
  // Ez on x-: source taken from Hz's array as a stand-in for the previous
  // level.
  float*** S = Field_Hz;
  const int b = Update_RangeE[0], i = b + 1;
  Murz_Update(0, 0, Field_Ez, S, 2.0, 5.0, 7.0);
  float*** B = Mur_BufferX[1];
  const double k = Mur_Coefficient(1.0f, 2.0, double(Case_TimeStepUpdate), float(w.d));
  for (int y = Update_RangeE[2]; y <= Update_RangeE[3]; ++y)
    for (int z = Update_RangeE[4]; z <= Update_RangeE[5] - 1; ++z) {
      EXPECT_EQ(B[0][y][z], S[b][y][z]);
      EXPECT_EQ(B[1][y][z], S[i][y][z]);
      // Buffers were zero: F[b] = k F[i].
      EXPECT_EQ(Field_Ez[b][y][z], float(k * double(Field_Ez[i][y][z])));
    }
  // The + face's planes of this pair stay zero.
  for (int y = 0; y <= w.N[1]; ++y)
    for (int z = 0; z <= w.N[2]; ++z) {
      EXPECT_EQ(B[2][y][z], 0.0f);
      EXPECT_EQ(B[3][y][z], 0.0f);
    }
}

TEST_F(MurWorld, BuffersExistOnlyForAxesWithAMurFaceAndReset) {
  int kinds[6] = {0, 5, 7, 7, 0, 0};
  World w(cells, kinds, kNoLayers);
  w.InitBoundaries();
  ASSERT_NE(Mur_BufferX[0], nullptr);
  ASSERT_NE(Mur_BufferX[1], nullptr);
  EXPECT_EQ(Mur_BufferY[0], nullptr);
  EXPECT_EQ(Mur_BufferZ[1], nullptr);
  Randomise(w, 41);
  for (int n = 0; n < 3; ++n) {
    Boundary_ApplyMur_Ey(n, Field_Ey, nullptr, 1.0, 1.0, 1.0);
    Boundary_ApplyMur_Ez(n, Field_Ez, nullptr, 1.0, 1.0, 1.0);
  }
  // Only x+ is Mur: planes 0 and 1 are never written.
  double lower = 0.0, upperSum = 0.0;
  for (int s = 0; s < 2; ++s)
    for (int y = 0; y <= w.N[1]; ++y)
      for (int z = 0; z <= w.N[2]; ++z) {
        lower += std::abs(Mur_BufferX[s][0][y][z]) + std::abs(Mur_BufferX[s][1][y][z]);
        upperSum += std::abs(Mur_BufferX[s][2][y][z]) + std::abs(Mur_BufferX[s][3][y][z]);
      }
  EXPECT_EQ(lower, 0.0);
  EXPECT_GT(upperSum, 0.0);
  MUR_ResetMem();
  upperSum = 0.0;
  for (int s = 0; s < 2; ++s)
    for (int p = 0; p < 4; ++p)
      for (int y = 0; y <= w.N[1]; ++y)
        for (int z = 0; z <= w.N[2]; ++z) upperSum += std::abs(Mur_BufferX[s][p][y][z]);
  EXPECT_EQ(upperSum, 0.0);
  MUR_FreeMem();
  EXPECT_EQ(Mur_BufferX[0], nullptr);
  EXPECT_EQ(Mur_BufferX[1], nullptr);
}

// Where Mur faces x- and y- meet, Ez on the edge line ends with the y-
// face's value; a PEC face after it zeroes the line.
TEST_F(MurWorld, EdgeLineTakesTheLaterFaceAndPecWins) {
  int kinds[6] = {5, 0, 5, 0, 0, 0};
  World w(cells, kinds, kNoLayers);
  w.InitBoundaries();
  Randomise(w, 53);
  const int x0 = Update_RangeE[0], y0 = Update_RangeE[2];
  const float inner = Field_Ez[x0][y0 + 1][2];
  Boundary_ApplyMur_Ez(0, Field_Ez, nullptr, 1.0, 1.0, 1.0);
  const double k = Mur_Coefficient(1.0f, 1.0, double(Case_TimeStepUpdate), float(w.d));
  // y- last: the first step reduces to k times its inner value, which x-
  // wrote just before (x0, y0 + 1 lies on the x- plane).
  const float innerNow = Field_Ez[x0][y0 + 1][2];
  EXPECT_NE(innerNow, inner);
  EXPECT_EQ(Field_Ez[x0][y0][2], float(k * double(innerNow)));
  Face_Kind[0] = CaseRecord::kFacePec;
  Boundary_ApplyPEC_Ez(0, Field_Ez);
  EXPECT_EQ(Field_Ez[x0][y0][2], 0.0f);
}

}  // namespace
