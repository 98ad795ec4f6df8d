// The uniaxial PML: its profiles, the slabs each face corrects, the
// two-stage recursion against a plain reference, and its memory (reset,
// checkpoint blocks, release).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "base/Data_Stream.h"
#include "walls_world.h"

namespace {

using walls::World;

const int kEightAll[6] = {8, 8, 8, 8, 8, 8};

// w of the layer's samples from the closed forms of the layer grading.
struct ProfileCase {
  int kind;  // Upml_Node or Upml_Cell
  int index;
  float w;
  bool upper;
};

TEST(UpmlProfile, TenCellAxisWithTwoLayersEachSide) {
  // x: 4 cells + 2 + 2 layers + 2 ghosts = 10 (g = 1, T = 8).
  const int cells[3] = {4, 3, 3};
  const int kinds[6] = {8, 8, 0, 0, 0, 0};
  const int layers[6] = {2, 2, 0, 0, 0, 0};
  World w(cells, kinds, layers);
  ASSERT_EQ(w.N[0], 10);
  Pml_KappaMax = 3.0f;
  Local_CellWidthX[1] = 1e-3f;
  Local_CellWidthX[w.N[0] - 1] = 2e-3f;
  w.InitBoundaries();
  const double dt = double(Case_TimeStepUpdate);
  const ProfileCase table[] = {
      {Upml_Node, 1, 1.0f, false},   {Upml_Node, 2, 0.5f, false},  {Upml_Node, 3, 0.0f, false},
      {Upml_Node, 7, 0.0f, true},    {Upml_Node, 8, 0.5f, true},   {Upml_Node, 9, 1.0f, true},
      {Upml_Cell, 1, 0.75f, false},  {Upml_Cell, 2, 0.25f, false}, {Upml_Cell, 7, 0.25f, true},
      {Upml_Cell, 8, 0.75f, true},
  };
  std::map<std::pair<int, int>, bool> listed;
  for (const ProfileCase& pc : table) {
    listed[{pc.kind, pc.index}] = true;
    const double d = pc.upper ? double(2e-3f) : double(1e-3f);
    const float sigmaMax = float(3.75 / (471.2388981 * d));
    const float w4 = (pc.w * pc.w) * (pc.w * pc.w);
    const float kappa = float(1.0 + 2.0 * double(w4));
    const double s = double(w4 * sigmaMax) * dt * 0.5 * 112932879232.0;
    const float kms = float(double(kappa) - s), kps = float(double(kappa) + s);
    const Upml_AxisProfile& p = Upml_Coefficients[0][pc.kind];
    EXPECT_EQ(p.KappaMinusS[pc.index], kms) << pc.kind << " " << pc.index;
    EXPECT_EQ(p.KappaPlusS[pc.index], kps) << pc.kind << " " << pc.index;
    EXPECT_EQ(p.InvKappaPlusS[pc.index], 1.0f / kps);
    EXPECT_EQ(p.DecayRatio[pc.index], kms * (1.0f / kps));
  }
  // Everything else is 1, on every axis.
  for (int axis = 0; axis < 3; ++axis)
    for (int kind = 0; kind < 2; ++kind)
      for (int i = 0; i <= w.N[axis]; ++i) {
        if (axis == 0 && listed.count({kind, i})) continue;
        const Upml_AxisProfile& p = Upml_Coefficients[axis][kind];
        EXPECT_EQ(p.KappaMinusS[i], 1.0f) << axis << " " << kind << " " << i;
        EXPECT_EQ(p.KappaPlusS[i], 1.0f);
        EXPECT_EQ(p.InvKappaPlusS[i], 1.0f);
        EXPECT_EQ(p.DecayRatio[i], 1.0f);
      }
  // The interface node carries no loss; the outer node the full one.
  EXPECT_EQ(Upml_Coefficients[0][Upml_Node].KappaPlusS[3], 1.0f);
  EXPECT_GT(Upml_Coefficients[0][Upml_Node].KappaPlusS[1], 3.0f);
}

TEST(UpmlProfile, EqualLayersAndWidthsGiveMirrorImages) {
  const int cells[3] = {7, 5, 6};
  const int layers[6] = {4, 4, 3, 3, 5, 5};
  World w(cells, kEightAll, layers);
  Pml_KappaMax = 2.0f;
  w.InitBoundaries();
  for (int axis = 0; axis < 3; ++axis) {
    const int N = w.N[axis];
    for (int i = 1; i <= N - 1; ++i) {
      // Node i mirrors node N - i; cell i mirrors cell N - 1 - i.
      EXPECT_EQ(Upml_Coefficients[axis][Upml_Node].KappaPlusS[i],
                Upml_Coefficients[axis][Upml_Node].KappaPlusS[N - i]);
      if (i <= N - 2) {
        EXPECT_EQ(Upml_Coefficients[axis][Upml_Cell].DecayRatio[i],
                  Upml_Coefficients[axis][Upml_Cell].DecayRatio[N - 1 - i]);
      }
    }
  }
}

TEST(UpmlSlab, XFacesOfTheTenCellAxis) {
  const int cells[3] = {4, 3, 3};
  const int kinds[6] = {8, 8, 0, 0, 0, 0};
  const int layers[6] = {2, 2, 0, 0, 0, 0};
  World w(cells, kinds, layers);
  struct Row {
    int face, component, first, last;
  };
  // Hx, Ey, Ez: nodes; Ex, Hy, Hz: cells.
  const Row rows[] = {{0, 3, 2, 3}, {0, 1, 2, 3}, {0, 2, 2, 3}, {0, 0, 1, 2}, {0, 4, 1, 2},
                      {0, 5, 1, 2}, {1, 3, 7, 8}, {1, 1, 7, 8}, {1, 2, 7, 8}, {1, 0, 7, 8},
                      {1, 4, 7, 8}, {1, 5, 7, 8}};
  for (const Row& r : rows) {
    int first, last;
    UPML_SlabRange(r.face, r.component, 0, &first, &last);
    EXPECT_EQ(first, r.first) << r.face << " " << r.component;
    EXPECT_EQ(last, r.last) << r.face << " " << r.component;
  }
}

// Every sample of a component's layer region lies in exactly one slab of
// that component; no interior sample and no outer node of a layer face
// does.  Along an axis without layer faces the face nodes are ordinary
// samples and belong to the slabs crossing them.
TEST(UpmlSlab, SlabsPartitionTheLayerRegion) {
  struct Case {
    int kinds[6];
    int layers[6];
  };
  const Case cases[] = {
      {{8, 8, 8, 8, 8, 8}, {2, 3, 2, 2, 3, 2}},
      {{8, 8, 2, 2, 0, 8}, {2, 3, 0, 0, 0, 2}},
      {{7, 8, 8, 5, 8, 7}, {0, 2, 3, 0, 2, 0}},
  };
  for (const Case& cs : cases) {
    const int cells[3] = {5, 4, 6};
    World w(cells, cs.kinds, cs.layers);
    for (int c = 0; c < 6; ++c) {
      const bool electric = c < 3;
      std::vector<int> lo(3), hi(3), inLo(3), inHi(3);
      int lower[3], upper[3];
      for (int a = 0; a < 3; ++a) {
        const bool cell = electric == (a == c % 3);
        const int T = electric ? Update_RangeE[2 * a + 1] - 1 : Update_RangeH[2 * a + 1];
        lower[a] = Face_Kind[2 * a] == 8 ? Face_PmlCells[2 * a] : 0;
        upper[a] = Face_Kind[2 * a + 1] == 8 ? Face_PmlCells[2 * a + 1] : 0;
        if (cell) {
          lo[a] = 1;
          hi[a] = T;
          inLo[a] = 1 + lower[a];
        } else {
          lo[a] = lower[a] > 0 ? 2 : 1;
          hi[a] = upper[a] > 0 ? T : T + 1;
          inLo[a] = 1 + lower[a] + 1;
        }
        inHi[a] = T - upper[a];
        if (!cell && lower[a] == 0) inLo[a] = 1;
        if (!cell && upper[a] == 0) inHi[a] = T + 1;
      }
      std::vector<int> count(std::size_t(w.N[0] + 1) * (w.N[1] + 1) * (w.N[2] + 1), 0);
      auto at = [&](int i, int j, int k) -> int& {
        return count[(std::size_t(i) * (w.N[1] + 1) + std::size_t(j)) * (w.N[2] + 1) +
                     std::size_t(k)];
      };
      for (int f = 0; f < 6; ++f) {
        if (Face_Kind[f] != 8) continue;
        int s[3][2];
        for (int a = 0; a < 3; ++a) UPML_SlabRange(f, c, a, &s[a][0], &s[a][1]);
        for (int i = s[0][0]; i <= s[0][1]; ++i)
          for (int j = s[1][0]; j <= s[1][1]; ++j)
            for (int k = s[2][0]; k <= s[2][1]; ++k) ++at(i, j, k);
      }
      for (int i = 0; i <= w.N[0]; ++i)
        for (int j = 0; j <= w.N[1]; ++j)
          for (int k = 0; k <= w.N[2]; ++k) {
            const int x[3] = {i, j, k};
            bool sample = true, interior = true;
            for (int a = 0; a < 3; ++a) {
              if (x[a] < lo[a] || x[a] > hi[a]) sample = false;
              if (x[a] < inLo[a] || x[a] > inHi[a]) interior = false;
            }
            const int expect = sample && !interior ? 1 : 0;
            EXPECT_EQ(at(i, j, k), expect) << "component " << c << " at " << i << " " << j
                                           << " " << k;
          }
    }
  }
}

// A plain per-sample reference of save, update and correction.
struct Reference {
  std::map<std::tuple<int, int, int, int>, float> aux, prev, saved;
};

int StageA(int c) { return (int[]){2, 0, 1, 1, 2, 0}[c]; }
int StageB(int c) { return (int[]){1, 2, 0, 2, 0, 1}[c]; }

const float* Profile(int axis, int c, int which) {
  const bool own = axis == c % 3;
  const int kind = (c < 3) == own ? Upml_Cell : Upml_Node;
  const Upml_AxisProfile& p = Upml_Coefficients[axis][kind];
  const float* arrays[4] = {p.KappaMinusS, p.KappaPlusS, p.InvKappaPlusS, p.DecayRatio};
  return arrays[which];
}

TEST(UpmlCorrection, MatchesThePlainRecursionSampleBySample) {
  const int cells[3] = {5, 4, 6};
  const int layers[6] = {2, 3, 2, 2, 3, 2};
  World w(cells, kEightAll, layers);
  Pml_KappaMax = 4.0f;
  w.InitBoundaries();
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Reference ref;
  for (int step = 0; step < 4; ++step) {
    for (int half = 0; half < 2; ++half) {
      const int c0 = half == 0 ? 3 : 0;
      // Random fields, saved, then changed as an update would.
      for (int c = c0; c < c0 + 3; ++c) {
        float*** f = World::Field(c);
        for (int i = 0; i <= w.N[0]; ++i)
          for (int j = 0; j <= w.N[1]; ++j)
            for (int k = 0; k <= w.N[2]; ++k) f[i][j][k] = u(rng);
      }
      if (half == 0)
        UPML_Save_H(step);
      else
        UPML_Save_E(step);
      std::vector<std::vector<float>> before(6);
      for (int c = c0; c < c0 + 3; ++c) {
        float*** f = World::Field(c);
        for (int f6 = 0; f6 < 6; ++f6) {
          int s[3][2];
          for (int a = 0; a < 3; ++a) UPML_SlabRange(f6, c, a, &s[a][0], &s[a][1]);
          for (int i = s[0][0]; i <= s[0][1]; ++i)
            for (int j = s[1][0]; j <= s[1][1]; ++j)
              for (int k = s[2][0]; k <= s[2][1]; ++k)
                ref.saved[{c, i, j, k}] = f[i][j][k];
        }
        for (int i = 0; i <= w.N[0]; ++i)
          for (int j = 0; j <= w.N[1]; ++j)
            for (int k = 0; k <= w.N[2]; ++k) {
              f[i][j][k] += 0.25f * u(rng);
              before[std::size_t(c)].push_back(f[i][j][k]);
            }
      }
      if (half == 0)
        UPML_Update_H_NonMagnetic(step);
      else
        UPML_Update_E(step);
      for (int c = c0; c < c0 + 3; ++c) {
        float*** f = World::Field(c);
        const int a = StageA(c), b = StageB(c), uu = c % 3;
        std::size_t n = 0;
        for (int i = 0; i <= w.N[0]; ++i)
          for (int j = 0; j <= w.N[1]; ++j)
            for (int k = 0; k <= w.N[2]; ++k, ++n) {
              const int x[3] = {i, j, k};
              const auto key = std::make_tuple(c, i, j, k);
              const float F = before[std::size_t(c)][n];
              if (!ref.saved.count(key)) {
                EXPECT_EQ(f[i][j][k], F) << "outside the layer, component " << c;
                continue;
              }
              const float old = ref.aux[key];
              const float auxNew = Profile(a, c, 3)[x[a]] * old +
                                   Profile(a, c, 2)[x[a]] * (F - ref.saved[key]);
              const float v = Profile(b, c, 3)[x[b]] * ref.prev[key] +
                              (Profile(uu, c, 1)[x[uu]] * auxNew -
                               Profile(uu, c, 0)[x[uu]] * old) *
                                  Profile(b, c, 2)[x[b]];
              ref.aux[key] = auxNew;
              ref.prev[key] = v;
              EXPECT_EQ(f[i][j][k], v) << "component " << c << " at " << i << " " << j << " "
                                       << k;
            }
      }
    }
  }
}

TEST(UpmlCorrection, MagneticAndNonMagneticLoopsAgree) {
  const int cells[3] = {4, 4, 4};
  const int layers[6] = {2, 2, 2, 2, 2, 2};
  std::vector<float> results[2];
  for (int variant = 0; variant < 2; ++variant) {
    World w(cells, kEightAll, layers);
    Pml_KappaMax = 2.0f;
    w.InitBoundaries();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int step = 0; step < 3; ++step) {
      for (int c = 3; c < 6; ++c) {
        float*** f = World::Field(c);
        for (int i = 0; i <= w.N[0]; ++i)
          for (int j = 0; j <= w.N[1]; ++j)
            for (int k = 0; k <= w.N[2]; ++k) f[i][j][k] = u(rng);
      }
      UPML_Save_H(step);
      for (int c = 3; c < 6; ++c) World::Field(c)[3][3][3] += 1.0f;
      if (variant == 0)
        UPML_Update_H_NonMagnetic(step);
      else
        UPML_Update_H_Magnetic(step);
    }
    for (int c = 3; c < 6; ++c) {
      float*** f = World::Field(c);
      for (int i = 0; i <= w.N[0]; ++i)
        for (int j = 0; j <= w.N[1]; ++j)
          for (int k = 0; k <= w.N[2]; ++k) results[variant].push_back(f[i][j][k]);
    }
  }
  EXPECT_EQ(results[0], results[1]);
}

// The time loops' entries: with the layer flag the store and correction of
// their half step, as the direct calls; without it nothing at all.
TEST(UpmlEntries, FollowTheLayerFlag) {
  const int cells[3] = {4, 4, 4};
  const int layers[6] = {2, 2, 2, 2, 2, 2};
  enum { Direct, EntriesOn, EntriesOff, NoCalls };
  std::vector<float> results[4];
  for (int variant = Direct; variant <= NoCalls; ++variant) {
    World w(cells, kEightAll, layers);
    Pml_KappaMax = 2.0f;
    w.InitBoundaries();
    Face_HasSecondPml = variant == EntriesOff ? 0 : 1;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int step = 0; step < 2; ++step) {
      const bool magnetic = step == 1;
      for (int c = 0; c < 6; ++c) {
        float*** f = World::Field(c);
        for (int i = 0; i <= w.N[0]; ++i)
          for (int j = 0; j <= w.N[1]; ++j)
            for (int k = 0; k <= w.N[2]; ++k) f[i][j][k] = u(rng);
      }
      if (variant == Direct) UPML_Save_H(step);
      if (variant == EntriesOn || variant == EntriesOff) UPML_StoreH(step);
      for (int c = 3; c < 6; ++c) World::Field(c)[1][1][1] += 1.0f;
      if (variant == Direct) {
        if (magnetic)
          UPML_Update_H_Magnetic(step);
        else
          UPML_Update_H_NonMagnetic(step);
      }
      if (variant == EntriesOn || variant == EntriesOff) UPML_CorrectH(step, magnetic);
      if (variant == Direct) UPML_Save_E(step);
      if (variant == EntriesOn || variant == EntriesOff) UPML_StoreE(step);
      for (int c = 0; c < 3; ++c) World::Field(c)[1][1][1] += 1.0f;
      if (variant == Direct) UPML_Update_E(step);
      if (variant == EntriesOn || variant == EntriesOff) UPML_CorrectE(step);
    }
    for (int c = 0; c < 6; ++c) {
      float*** f = World::Field(c);
      for (int i = 0; i <= w.N[0]; ++i)
        for (int j = 0; j <= w.N[1]; ++j)
          for (int k = 0; k <= w.N[2]; ++k) results[variant].push_back(f[i][j][k]);
    }
  }
  EXPECT_EQ(results[EntriesOn], results[Direct]);
  EXPECT_EQ(results[EntriesOff], results[NoCalls]);
  EXPECT_NE(results[Direct], results[NoCalls]);
}

// Sum of |Aux| + |Previous| over every kind-8 face and component.
double StateSum() {
  double s = 0.0;
  for (int f = 0; f < 6; ++f) {
    if (Face_Kind[f] != 8) continue;
    for (int c = 0; c < 6; ++c) {
      int lo[3], hi[3];
      for (int a = 0; a < 3; ++a) UPML_SlabRange(f, c, a, &lo[a], &hi[a]);
      const int off = UPML_Offset(f, c);
      const int normal = f / 2;
      for (int i = lo[0]; i <= hi[0]; ++i)
        for (int j = lo[1]; j <= hi[1]; ++j)
          for (int k = lo[2]; k <= hi[2]; ++k) {
            int x[3] = {i, j, k};
            x[normal] -= off;
            s += std::abs(Upml_FaceArrays[f][c].Aux[x[0]][x[1]][x[2]]) +
                 std::abs(Upml_FaceArrays[f][c].Previous[x[0]][x[1]][x[2]]);
          }
    }
  }
  return s;
}

void Drive(World& w, int steps, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int n = 0; n < steps; ++n) {
    for (int c = 0; c < 6; ++c) {
      float*** f = World::Field(c);
      for (int i = 0; i <= w.N[0]; ++i)
        for (int j = 0; j <= w.N[1]; ++j)
          for (int k = 0; k <= w.N[2]; ++k) f[i][j][k] = u(rng);
    }
    w.Step(n);
  }
}

TEST(UpmlMemory, ResetClearsTheRecursionState) {
  const int cells[3] = {4, 5, 4};
  const int kinds[6] = {8, 0, 2, 8, 8, 8};
  const int layers[6] = {2, 0, 0, 3, 2, 2};
  World w(cells, kinds, layers);
  w.InitBoundaries();
  Drive(w, 3, 1);
  EXPECT_GT(StateSum(), 0.0);
  UPML_ResetMem();
  EXPECT_EQ(StateSum(), 0.0);
}

TEST(UpmlMemory, CheckpointBlocksRestoreTheState) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("upml.bin");
  const int cells[3] = {4, 5, 4};
  const int kinds[6] = {8, 8, 7, 8, 0, 8};
  const int layers[6] = {2, 3, 0, 2, 0, 2};
  World w(cells, kinds, layers);
  w.InitBoundaries();
  Drive(w, 3, 2);
  const double saved = StateSum();
  {
    Data_Stream out;
    ASSERT_TRUE(out.openWrite(path));
    EXPECT_TRUE(UPML_WriteResume(out));
    out.close();
  }
  // Continue, then reset and restore: the state is the saved one again, and
  // the layer continues as it would have.
  Drive(w, 2, 3);
  EXPECT_NE(StateSum(), saved);
  UPML_ResetMem();
  {
    Data_Stream in;
    ASSERT_TRUE(in.openRead(path));
    EXPECT_TRUE(UPML_ReadResume(in));
    in.close();
  }
  EXPECT_EQ(StateSum(), saved);
  // A short file fails.
  {
    Data_Stream out;
    ASSERT_TRUE(out.openWrite(path));
    out.writeI32(1);
    out.close();
    Data_Stream in;
    ASSERT_TRUE(in.openRead(path));
    EXPECT_FALSE(UPML_ReadResume(in));
  }
}

TEST(UpmlMemory, ProfilesWithoutLayerFacesAndRelease) {
  const int cells[3] = {3, 3, 3};
  const int kinds[6] = {7, 7, 7, 7, 7, 7};
  World w(cells, kinds, (const int[6]){0, 0, 0, 0, 0, 0});
  UPML_FreeMem();  // nothing allocated yet: no effect
  w.InitBoundaries();
  for (int axis = 0; axis < 3; ++axis)
    for (int kind = 0; kind < 2; ++kind) {
      ASSERT_NE(Upml_Coefficients[axis][kind].DecayRatio, nullptr);
      for (int i = 0; i <= w.N[axis]; ++i)
        EXPECT_EQ(Upml_Coefficients[axis][kind].DecayRatio[i], 1.0f);
    }
  for (int f = 0; f < 6; ++f) EXPECT_EQ(Upml_FaceArrays[f][0].Saved, nullptr);
  // The release is due here too, without any kind-8 face.
  Boundary_FreeMem();
  for (int axis = 0; axis < 3; ++axis)
    for (int kind = 0; kind < 2; ++kind) EXPECT_EQ(Upml_Coefficients[axis][kind].KappaPlusS, nullptr);
}

}  // namespace
