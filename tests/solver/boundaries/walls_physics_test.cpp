// Physical checks of the walls and absorbers with the real update kernels:
// the lowest modes of a perfect-conductor box against the Yee grid's
// discrete dispersion relation, mirror walls against a domain of twice the
// size, and the reflection of a pulse at Mur and uniaxial-PML faces against
// a domain long enough that nothing comes back in the time window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "walls_world.h"

namespace {

using walls::World;

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- cavity

struct CavityCase {
  int axis;  // axis of the E component of the mode
};

class PecCavity : public ::testing::TestWithParam<CavityCase> {};

TEST_P(PecCavity, LowestModeOscillatesAtTheDiscreteFrequency) {
  const int e = GetParam().axis;
  const int p = (e + 1) % 3, q = (e + 2) % 3;
  const int cells[3] = {12, 16, 20};
  const int kinds[6] = {CaseRecord::kFacePec, CaseRecord::kFacePec, CaseRecord::kFacePecMirror, CaseRecord::kFacePec, CaseRecord::kFacePec, CaseRecord::kFacePecMirror};
  const int layers[6] = {0, 0, 0, 0, 0, 0};
  World w(cells, kinds, layers, 0.5);
  w.InitBoundaries();
  float*** E = World::Field(e);
  // E_e = sin(pi x_p / a_p) sin(pi x_q / a_q), uniform along e; nodes from
  // index 1 (the lower face) to cells + 1 (the upper face).
  for (int i = 1; i <= w.N[0] - 1; ++i)
    for (int j = 1; j <= w.N[1] - 1; ++j)
      for (int k = 1; k <= w.N[2] - 1; ++k) {
        const int x[3] = {i, j, k};
        if (x[e] > w.N[e] - 2) continue;  // cells along e
        walls::At(E, x) = float(std::sin(kPi * (x[p] - 1) / cells[p]) *
                                std::sin(kPi * (x[q] - 1) / cells[q]));
      }
  int probe[3];
  probe[e] = 1 + cells[e] / 2;
  probe[p] = 1 + cells[p] / 3;
  probe[q] = 1 + cells[q] / 3;
  std::vector<double> s;
  const int steps = 1500;
  for (int n = 0; n < steps; ++n) {
    w.Step(n);
    s.push_back(walls::At(E, probe));
  }
  // A single discrete frequency obeys s[n+1] + s[n-1] = 2 cos(w dt) s[n].
  double num = 0.0, den = 0.0;
  for (int n = 1; n + 1 < steps; ++n) {
    num += s[n] * (s[n + 1] + s[n - 1]);
    den += 2.0 * s[n] * s[n];
  }
  const double measured = std::acos(num / den) / w.dt;
  const double c = walls::KernelLightSpeed();
  const double d = w.d;
  const double sp = std::sin(kPi / (2 * cells[p])) / d, sq = std::sin(kPi / (2 * cells[q])) / d;
  const double discrete = 2.0 / w.dt * std::asin(c * w.dt * std::sqrt(sp * sp + sq * sq));
  const double continuous =
      c * kPi * std::sqrt(1.0 / std::pow(cells[p] * d, 2) + 1.0 / std::pow(cells[q] * d, 2));
  EXPECT_LT(std::abs(measured - discrete) / discrete, 1e-4)
      << "measured " << measured << " discrete " << discrete;
  EXPECT_LT(std::abs(measured - continuous) / continuous, 1e-2);
  // The wave stays bounded (no energy comes in through the walls).
  double peak = 0.0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  EXPECT_LT(peak, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Modes, PecCavity,
                         ::testing::Values(CavityCase{0}, CavityCase{1}, CavityCase{2}));

// ---------------------------------------------------------------- mirrors

struct MirrorCase {
  int axis;    // normal of the mirror wall
  bool upper;  // the wall is the half domain's + face
  int kind;    // PEC, PEC mirror, PMC or PMC mirror
};

class MirrorWall : public ::testing::TestWithParam<MirrorCase> {};

// A half domain closed by the wall gives the fields of the full domain,
// started with fields of the wall's symmetry: tangential E odd (PEC) or
// even (PMC) about the wall's plane, normal E the other way round.
TEST_P(MirrorWall, HalfDomainMatchesTheSymmetricFullDomain) {
  const MirrorCase mc = GetParam();
  const int a = mc.axis;
  const int M = 6;
  const bool pec = mc.kind == CaseRecord::kFacePec || mc.kind == CaseRecord::kFacePecMirror;
  int fullCells[3] = {5, 6, 7};
  fullCells[a] = 2 * M;
  int halfCells[3] = {fullCells[0], fullCells[1], fullCells[2]};
  halfCells[a] = M;
  const int layers[6] = {0, 0, 0, 0, 0, 0};
  const int fullKinds[6] = {0, 0, 0, 0, 0, 0};
  int halfKinds[6] = {0, 0, 0, 0, 0, 0};
  halfKinds[2 * a + (mc.upper ? 1 : 0)] = mc.kind;
  const int shift = mc.upper ? 0 : M;  // full index = half index + shift along a
  const int mirrorNode = M + 1;        // full domain's mirror plane
  const int steps = 40;

  // Full domain: random E inside the update ranges, symmetrised.
  std::vector<std::vector<float>> fullE(3), fullOut(6);
  std::vector<float> init[3];
  int fullN[3];
  {
    World w(fullCells, fullKinds, layers, 0.5);
    w.InitBoundaries();
    for (int c = 0; c < 3; ++c) fullN[c] = w.N[c];
    std::mt19937 rng(7 + a);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int c = 0; c < 3; ++c) {
      float*** E = World::Field(c);
      for (int i = 1; i <= w.N[0] - 1; ++i)
        for (int j = 1; j <= w.N[1] - 1; ++j)
          for (int k = 1; k <= w.N[2] - 1; ++k) {
            const int x[3] = {i, j, k};
            if (x[c] > w.N[c] - 2) continue;
            walls::At(E, x) = u(rng);
          }
      const float parityTangential = pec ? -1.0f : 1.0f;
      const float parity = c == a ? -parityTangential : parityTangential;
      for (int i = 1; i <= w.N[0] - 1; ++i)
        for (int j = 1; j <= w.N[1] - 1; ++j)
          for (int k = 1; k <= w.N[2] - 1; ++k) {
            int x[3] = {i, j, k};
            if (x[c] > w.N[c] - 2) continue;
            int y[3] = {i, j, k};
            y[a] = c == a ? 2 * mirrorNode - 1 - x[a] : 2 * mirrorNode - x[a];
            if (y[a] < x[a]) continue;
            const float v = 0.5f * (walls::At(E, x) + parity * walls::At(E, y));
            walls::At(E, x) = v;
            walls::At(E, y) = parity * v;
          }
    }
    // Keep the initial field for the half domain.
    for (int c = 0; c < 3; ++c) {
      float*** E = World::Field(c);
      init[c].assign(E[0][0], E[0][0] + std::size_t(w.N[0] + 1) * (w.N[1] + 1) *
                                             AlignedArray_RowLength(w.N[2] + 1));
    }
    for (int n = 0; n < steps; ++n) w.Step(n);
    for (int c = 0; c < 6; ++c) {
      float*** F = World::Field(c);
      fullOut[c].assign(F[0][0], F[0][0] + std::size_t(w.N[0] + 1) * (w.N[1] + 1) *
                                               AlignedArray_RowLength(w.N[2] + 1));
    }
  }
  auto fullAt = [&](const std::vector<float>& v, const int* x) {
    const std::size_t row = AlignedArray_RowLength(std::size_t(fullN[2]) + 1);
    return v[(std::size_t(x[0]) * (fullN[1] + 1) + std::size_t(x[1])) * row + std::size_t(x[2])];
  };

  World w(halfCells, halfKinds, layers, 0.5);
  w.InitBoundaries();
  for (int c = 0; c < 3; ++c) {
    float*** E = World::Field(c);
    for (int i = 1; i <= w.N[0] - 1; ++i)
      for (int j = 1; j <= w.N[1] - 1; ++j)
        for (int k = 1; k <= w.N[2] - 1; ++k) {
          const int x[3] = {i, j, k};
          if (x[c] > w.N[c] - 2) continue;
          int y[3] = {i, j, k};
          y[a] += shift;
          walls::At(E, x) = fullAt(init[c], y);
        }
  }
  for (int n = 0; n < steps; ++n) w.Step(n);

  double peak = 0.0, worst = 0.0;
  for (int c = 0; c < 6; ++c) {
    float*** F = World::Field(c);
    const int own = c % 3;
    for (int i = 1; i <= w.N[0] - 1; ++i)
      for (int j = 1; j <= w.N[1] - 1; ++j)
        for (int k = 1; k <= w.N[2] - 1; ++k) {
          const int x[3] = {i, j, k};
          bool inside = true;
          for (int b = 0; b < 3; ++b) {
            const bool cell = (c < 3) == (b == own);  // E: cell along own axis
            if (cell && x[b] > w.N[b] - 2) inside = false;
          }
          if (!inside) continue;
          int y[3] = {i, j, k};
          y[a] += shift;
          const double ref = fullAt(fullOut[c], y);
          peak = std::max(peak, std::abs(ref) * (c < 3 ? 1.0 : 376.7));
          worst = std::max(worst, std::abs(ref - walls::At(F, x)) * (c < 3 ? 1.0 : 376.7));
        }
  }
  EXPECT_GT(peak, 0.1);
  EXPECT_LT(worst, 1e-5 * peak) << "largest difference " << worst << " of " << peak;
}

INSTANTIATE_TEST_SUITE_P(
    Walls, MirrorWall,
    ::testing::Values(MirrorCase{0, true, CaseRecord::kFacePmc}, MirrorCase{0, true, CaseRecord::kFacePec},
                      MirrorCase{1, false, CaseRecord::kFacePmcMirror}, MirrorCase{2, false, CaseRecord::kFacePecMirror},
                      MirrorCase{2, true, CaseRecord::kFacePmc}, MirrorCase{1, true, CaseRecord::kFacePec},
                      MirrorCase{0, false, CaseRecord::kFacePmc}, MirrorCase{2, false, CaseRecord::kFacePmcMirror}));

// ---------------------------------------------------------------- absorbers

struct AbsorberCase {
  int axis;        // propagation axis
  int kind;        // Mur or uniaxial PML on both faces of that axis
  int layers;      // layer cells of a PML face
  double minimum;  // required reflection loss (dB)
};

// A plane pulse in a parallel-plate guide: E along e between PEC walls,
// H along h between PMC walls, travelling along the axis under test.
// Returns E_e at a probe node for each step.
std::vector<double> GuidePulse(int axis, int kind, int layers, int cells, int source, int probe,
                               int steps) {
  const int e = (axis + 2) % 3, h = (axis + 1) % 3;
  int c[3];
  c[axis] = cells;
  c[e] = 4;
  c[h] = 4;
  int kinds[6];
  kinds[2 * e] = kinds[2 * e + 1] = CaseRecord::kFacePec;
  kinds[2 * h] = kinds[2 * h + 1] = CaseRecord::kFacePmc;
  kinds[2 * axis] = kinds[2 * axis + 1] = kind;
  int lay[6] = {0, 0, 0, 0, 0, 0};
  lay[2 * axis] = lay[2 * axis + 1] = layers;
  World w(c, kinds, lay, 0.5);
  w.InitBoundaries();
  const int lower = kind == CaseRecord::kFaceUpml ? layers : 0;
  float*** E = World::Field(e);
  std::vector<double> out;
  int at[3];
  at[axis] = 1 + lower + probe;
  at[e] = 1 + c[e] / 2;
  at[h] = 1 + c[h] / 2;
  for (int n = 0; n < steps; ++n) {
    w.Step(n);
    const double g = std::exp(-std::pow((n - 60.0) / 20.0, 2));
    int x[3];
    x[axis] = 1 + lower + source;
    for (x[e] = 1; x[e] <= w.N[e] - 2; ++x[e])
      for (x[h] = 1; x[h] <= w.N[h] - 1; ++x[h]) walls::At(E, x) += float(g);
    out.push_back(walls::At(E, at));
  }
  return out;
}

class Absorber : public ::testing::TestWithParam<AbsorberCase> {};

TEST_P(Absorber, PulseAtNormalIncidenceComesBackFarDown) {
  const AbsorberCase ac = GetParam();
  const int steps = 320;
  const std::vector<double> test =
      GuidePulse(ac.axis, ac.kind, ac.layers, 60, 20, 50, steps);
  // Reference: the same source and probe with 100 cells more on each side.
  const std::vector<double> ref =
      GuidePulse(ac.axis, ac.kind, ac.layers, 260, 120, 150, steps);
  double incident = 0.0, reflected = 0.0;
  for (int n = 0; n < steps; ++n) {
    incident = std::max(incident, std::abs(ref[n]));
    reflected = std::max(reflected, std::abs(test[n] - ref[n]));
  }
  ASSERT_GT(incident, 0.0);
  const double loss = 20.0 * std::log10(incident / std::max(reflected, 1e-30));
  EXPECT_GE(loss, ac.minimum) << "reflection " << loss << " dB down";
}

INSTANTIATE_TEST_SUITE_P(
    Faces, Absorber,
    ::testing::Values(AbsorberCase{0, CaseRecord::kFaceMur, 0, 30.0}, AbsorberCase{1, CaseRecord::kFaceMur, 0, 30.0},
                      AbsorberCase{2, CaseRecord::kFaceMur, 0, 30.0}, AbsorberCase{0, CaseRecord::kFaceUpml, 8, 40.0},
                      AbsorberCase{1, CaseRecord::kFaceUpml, 8, 40.0}, AbsorberCase{2, CaseRecord::kFaceUpml, 8, 40.0}));

}  // namespace

namespace {

// A dipole pulse at the centre of a box closed on all six faces by the
// uniaxial PML; the probe sits next to a face, an edge or a corner of the
// layers, so the waves enter them at oblique incidence too.
struct BoxCase {
  int probe[3];    // offset of the probe from the source (cells)
  double minimum;  // required reflection loss (dB)
};

std::vector<double> BoxPulse(int cells, int layers, const int offset[3], int steps) {
  const int c[3] = {cells, cells, cells};
  const int kinds[6] = {8, 8, 8, 8, 8, 8};
  const int lay[6] = {layers, layers, layers, layers, layers, layers};
  World w(c, kinds, lay, 0.5);
  w.InitBoundaries();
  const int centre = 1 + layers + cells / 2;
  int at[3];
  for (int a = 0; a < 3; ++a) at[a] = centre + offset[a];
  std::vector<double> out;
  for (int n = 0; n < steps; ++n) {
    w.Step(n);
    // A differentiated Gaussian: the source leaves no charge behind.
    const double t = (n - 30.0) / 8.0;
    Field_Ez[centre][centre][centre] += float(-t * std::exp(-t * t));
    out.push_back(Field_Ez[at[0]][at[1]][at[2]]);
  }
  return out;
}

class LayerBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(LayerBox, PulseFromAPointSourceComesBackFarDown) {
  const BoxCase bc = GetParam();
  const int steps = 110;
  const std::vector<double> test = BoxPulse(20, 8, bc.probe, steps);
  // Reference: 30 cells more on every side; nothing comes back from its
  // layers within the window.
  const std::vector<double> ref = BoxPulse(80, 8, bc.probe, steps);
  double incident = 0.0, reflected = 0.0;
  for (int n = 0; n < steps; ++n) {
    incident = std::max(incident, std::abs(ref[std::size_t(n)]));
    reflected = std::max(reflected, std::abs(test[std::size_t(n)] - ref[std::size_t(n)]));
  }
  ASSERT_GT(incident, 0.0);
  const double loss = 20.0 * std::log10(incident / std::max(reflected, 1e-30));
  EXPECT_GE(loss, bc.minimum) << "reflection " << loss << " dB down";
}

// Along the dipole's axis (z) the probe sees a weaker wave, so the same
// reflections stand out more there.
INSTANTIATE_TEST_SUITE_P(Probes, LayerBox,
                         ::testing::Values(BoxCase{{8, 0, 0}, 50.0}, BoxCase{{0, 0, -8}, 45.0}, BoxCase{{7, 7, 0}, 50.0},
                                           BoxCase{{7, -7, 7}, 45.0}));

}  // namespace
