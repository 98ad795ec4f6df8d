// The far-field writers' arithmetic: the quantities of one direction, the
// monostatic record, the power step with hand-filled S-parameter tables
// and the TARC solve.
#include "farfield/FarField_Writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>

#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "farfield/FarField_MonoRCS.h"
#include "farfield/FarField_Results.h"
#include "frame/Run_Values.h"

namespace {

using cf = std::complex<float>;

// Checks the numbers the far-field writers compute, against values worked out by hand or by a
// separate solve. A field of four floats and a set of power figures go in, and the polarisation,
// directivity, gain and cross-section come out; the monostatic record must agree with those same
// figures. The later tests feed a small two-port S table to the TARC solve and then to the power
// step, which needs the global settings that the fixture fills and clears.
FarField_PowerFigures unitPower() {
  FarField_PowerFigures p;
  p.Pin = 1.0f;
  p.Prad = 1.0;
  p.Pacc = 1.0f;
  p.Pfwd = 1.0f;
  p.a = 1.0f;
  return p;
}

TEST(FarFieldQuantities, PolarisationFiguresByHand) {
  const FarField_WriterMode mode;
  const FarField_PowerFigures p = unitPower();
  const struct {
    const char* name;
    // Real and imaginary part of Et, then of Ep. For {1, 0, 0, 1} the phase of Et less that of Ep
    // is 0 - 90 = -90 degrees. E1 is |Et - j Ep| / sqrt(2) = 1.414 and E2 is |Et + j Ep| / sqrt(2)
    // = 0; a linear field splits evenly into 0.707 and 0.707.
    float v[4];
    int section;
    float delta, E1, E2, AR, tilt, sense;
  } rows[] = {
      // Et = 1, Ep = j: circular.
      {"circular, phi cut", {1, 0, 0, 1}, 0, -90.0f, 1.414f, 0.0f, 1.0f, 0.0f, -1.0f},
      {"circular, theta cut", {1, 0, 0, 1}, 1, -90.0f, 1.414f, 0.0f, 1.0f, 0.0f, -1.0f},
      // Et = 1, Ep = 0: linear; the axial ratio is written 0 (undefined).
      {"linear, phi cut", {1, 0, 0, 0}, 0, 0.0f, 0.707f, 0.707f, 0.0f, 90.0f, 1.0f},
      {"linear, theta cut", {1, 0, 0, 0}, 1, 0.0f, 0.707f, 0.707f, 0.0f, 90.0f, -1.0f},
      // A zero field: nothing undefined is left behind either.
      {"zero field", {0, 0, 0, 0}, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (const auto& r : rows) {
    const FarField_DirectionValues q = FarField_Quantities(r.v, mode, p, 1.0f, 1.0f, r.section);
    // delta is held in radians and converted here, while tilt is already in degrees.
    EXPECT_NEAR(q.delta * 180.0 / M_PI, r.delta, 1e-4) << r.name;
    EXPECT_NEAR(q.E1, r.E1, 1e-3) << r.name;
    EXPECT_NEAR(q.E2, r.E2, 1e-3) << r.name;
    EXPECT_NEAR(q.AR, r.AR, 1e-5) << r.name;
    EXPECT_NEAR(q.tilt, r.tilt, 1e-4) << r.name;
    // For the linear field the sense depends on the section: 1 in the phi cut, -1 in the theta
    // cut.
    EXPECT_EQ(q.sense, r.sense) << r.name;
  }
}

TEST(FarFieldQuantities, DirectivityGainAndCrossSection) {
  FarField_WriterMode mode;
  FarField_PowerFigures p = unitPower();
  p.Prad = 2.0;
  p.Pin = 4.0f;
  const float v[4] = {3.0f, 0.0f, 0.0f, 4.0f};  // |E| = 5
  FarField_DirectionValues q = FarField_Quantities(v, mode, p, 1.0f, 1.0f, 2);
  // U is about 0.417, so the directivity over Prad = 2 is 0.208 and the gain over Pin = 4 is
  // 0.104. The two powers differ so that a mix-up of the divisors would show.
  const double U = 0.016678068231999278 * 25.0;
  EXPECT_NEAR(q.D[2], U / 2.0, 1e-6);
  EXPECT_NEAR(q.G[2], U / 4.0, 1e-6);
  EXPECT_NEAR(q.Dl[2], 10.0 * std::log10(U / 2.0), 1e-4);
  EXPECT_NEAR(q.N[2], 5.0 / 2.0, 1e-6);
  // A gain of 1e-7 is floored at -50 dB.
  EXPECT_EQ(FarField_Level(1e-7), -50.0f);
  // Plane wave: RCS = 4 pi |E|^2 / |E_inc|^2 (2 pi in two dimensions),
  // over the squared wavelength (the wavelength in two dimensions).
  mode.planeWave = true;
  p.Einc = 2.0f;
  const float kf = 0.5f, kf2 = 0.25f;
  for (bool twoD : {false, true}) {
    mode.is2D = twoD;
    q = FarField_Quantities(v, mode, p, kf, kf2, 0);
    // 78.5 (18.95 dB) in three dimensions and 39.3 (15.94 dB) in two. Normalised by 0.25 and 0.5
    // respectively, both come to 19.6, or 12.93 dB.
    const double sigma = (twoD ? 2.0 : 4.0) * M_PI * 25.0 / 4.0;
    EXPECT_NEAR(q.RCS[2], 10.0 * std::log10(sigma), 1e-4) << twoD;
    EXPECT_NEAR(q.RCSn[2], 10.0 * std::log10(sigma * (twoD ? kf : kf2)), 1e-4) << twoD;
  }
}

TEST(FarFieldQuantities, ZeroPowerGivesZerosNotInfinities) {
  FarField_WriterMode mode;
  mode.sMatrix = true;
  FarField_PowerFigures p;  // every power 0
  // The field is not zero, so the zeros expected below come from the handling of zero power and
  // not from the input.
  const float v[4] = {1.0f, 0.5f, -0.25f, 2.0f};
  for (int section = 0; section < 3; ++section) {
    const FarField_DirectionValues q = FarField_Quantities(v, mode, p, 1.0f, 1.0f, section);
    for (float x : {q.N[0], q.N[1], q.N[2], q.D1, q.D2, q.G1, q.G2, q.Gs1, q.Gf2, q.AR, q.tilt}) {
      EXPECT_TRUE(std::isfinite(x));
    }
    EXPECT_EQ(q.N[2], 0.0f);
    EXPECT_EQ(q.G1, 0.0f);
  }
}

TEST(FarFieldQuantities, MonostaticRecordMatchesTheCut) {
  FarField_WriterMode mode;
  FarField_PowerFigures p = unitPower();
  p.Pin = 2.0f;
  p.Prad = 1.5;
  const float v[4] = {0.3f, -0.1f, 0.02f, 0.05f};
  const FarField_DirectionValues q = FarField_Quantities(v, mode, p, 1.0f, 1.0f, 0);
  FarField_MonoInputs in;
  in.K = 2.0f;
  in.Prad = 1.5;
  in.g = in.h = 2.0f;
  // Room for the longest record. The plain one has 6 values for each of 3 components plus sense,
  // axial ratio and tilt, 21 in all; with S-matrix mode and the forward limit a component takes
  // 10, which makes 33.
  float r[33];
  ASSERT_EQ(FarField_MonoRecord(v, mode, in, r), 21);
  for (int c = 0; c < 3; ++c) {
    // The tolerances scale with the expected value, so small components are held to the same
    // relative accuracy as large ones.
    EXPECT_NEAR(r[6 * c + 0], q.N[c], 1e-6 * q.N[c]);
    EXPECT_NEAR(r[6 * c + 2], q.D[c], 1e-6 * q.D[c]);
    EXPECT_NEAR(r[6 * c + 4], q.G[c], 1e-6 * q.G[c]);
  }
  EXPECT_EQ(r[18], q.sense);
  EXPECT_NEAR(r[19], q.AR, 1e-5 * q.AR);
  EXPECT_NEAR(r[20], q.tilt, 1e-4);
  // Exactly linear: the axial ratio written as 0; zero source power: the
  // gains 0 with level 0.
  const float lin[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  in.K = 0.0f;
  mode.sMatrix = true;
  in.forwardLimited = true;
  ASSERT_EQ(FarField_MonoRecord(lin, mode, in, r), 33);
  // With 10 values per component the closing three sit at 30 to 32, so 31 is the axial ratio.
  // Entries 4 to 9 are the first component's gains and levels.
  EXPECT_EQ(r[31], 0.0f);
  for (int i : {4, 5, 6, 7, 8, 9}) EXPECT_EQ(r[i], 0.0f) << i;
  for (int i = 0; i < 33; ++i) EXPECT_TRUE(std::isfinite(r[i])) << i;
}

// Two ports, S = [[0.2, 0.1j], [0.1j, 0.3]] (S(q, r): the wave at port r
// when group q is excited), incident waves 1 and 0.5 + 0.2j.
struct TwoPorts {
  // Indexed by group, port and frequency. Sized 3 x 3 x 2 although only two groups and two ports
  // are filled; the rest stays zero.
  std::vector<std::vector<std::vector<cf>>> S;
  std::vector<int32_t> driven{0, 1, 0};
  std::vector<std::vector<cf>> incident;
  TwoPorts() {
    S.assign(3, std::vector<std::vector<cf>>(3, std::vector<cf>(2)));
    S[0][0][0] = cf(0.2f, 0.0f);
    S[0][1][0] = cf(0.0f, 0.1f);
    S[1][0][0] = cf(0.0f, 0.1f);
    S[1][1][0] = cf(0.3f, 0.0f);
    incident = {{cf(1.0f, 0.0f), cf()}, {cf(0.5f, 0.2f), cf()}};
  }
  // The returned tables only point into this object, so it must outlive them.
  FarField_PortTables tables() const {
    FarField_PortTables t;
    t.S = &S;
    t.drivenPort = &driven;
    t.incident = &incident;
    t.portCount = 2;
    return t;
  }
};

// An independent 2 x 2 complex solve by Cramer's rule.
double independentTarc2(const TwoPorts& P) {
  using cd = std::complex<double>;
  auto S = [&](int q, int r) { return cd(P.S[q][r][0]); };
  // The matrix is the transpose of S plus the identity, because S is stored group first. Here it
  // is [[1.2, 0.1j], [0.1j, 1.3]] with determinant 1.57.
  const cd M00 = S(0, 0) + 1.0, M01 = S(1, 0), M10 = S(0, 1), M11 = S(1, 1) + 1.0;
  const cd b0 = cd(P.incident[0][0]), b1 = cd(P.incident[1][0]);
  const cd det = M00 * M11 - M01 * M10;
  const cd x0 = (b0 * M11 - M01 * b1) / det, x1 = (M00 * b1 - M10 * b0) / det;
  // The outgoing waves, the transpose of S times x. The ratio of summed powers is about 0.061,
  // giving a TARC of about 0.247; the cap at 1 is applied here and by the caller to the solver's
  // T2 alike.
  const cd y0 = S(0, 0) * x0 + S(1, 0) * x1, y1 = S(0, 1) * x0 + S(1, 1) * x1;
  const double T2 = (std::norm(y0) + std::norm(y1)) / (std::norm(x0) + std::norm(x1));
  return std::min(1.0, std::sqrt(T2));
}

TEST(FarFieldTarc, SolveAgreesWithAnIndependentSolve) {
  const TwoPorts P;
  float T2 = 0.0f;
  // Starts at -1 so that the 0 expected below must have been written by the solve.
  int info = -1;
  ASSERT_TRUE(FarField_TarcSolve(P.tables(), 2, 0, &T2, &info));
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(std::min(1.0, std::sqrt(double(T2))), independentTarc2(P), 1e-5);
  std::printf("TARC %.8f, independent solve %.8f\n", std::min(1.0, std::sqrt(double(T2))), independentTarc2(P));
  // A singular system is refused with its info.
  TwoPorts Z;
  // Adding the identity turns this entry into 0, and the next line clears the other entry of that
  // matrix row. A row of zeros has no solution.
  Z.S[0][0][0] = cf(-1.0f, 0.0f);
  Z.S[1][0][0] = cf(0.0f, 0.0f);
  EXPECT_FALSE(FarField_TarcSolve(Z.tables(), 2, 0, &T2, &info));
  EXPECT_GT(info, 0);
}

struct PowerFixture : ::testing::Test {
  TwoPorts P;
  void SetUp() override {
    FarField_Settings = FarField_RequestRecord{};
    FarField_Settings.enabled = 1;
    FarField_Settings.freqCount = 1;
    FarField_Settings.freqList = {1e9f};
    FarField_Settings.lumpedS = P.S;
    FarField_Settings.excitedPort = P.driven;
    FarField_Settings.voltageSpectra = P.incident;
    FarField_Settings.inputPower = {2.0f};  // the net (forward) power of the ports
    FarField_Settings.lumpedPortFlag = 1;
    FarField_Power.assign(2, 1.0);
    Group_Map = {0, 1, 2};
    Group_AllExcitedId = 2;
  }
  void TearDown() override {
    FarField_Settings = FarField_RequestRecord{};
    Group_Map.clear();
    FarField_Power.clear();
  }
};

TEST_F(PowerFixture, SingleGroupCallsAndTheAllExcitedGroup) {
  FarField_WriterMode mode;
  mode.sMatrix = true;
  mode.hasLumped = true;
  const FarField_PortTables t = P.tables();
  const double Pnet = 2.0;
  for (int g = 0; g < 2; ++g) {
    const FarField_PowerFigures p = FarField_PowerStep(mode, t, 0, 1.0f, 0.0f, g, g, 3, 2);
    // Group 0 has Sdd = 0.04 and at = 1 - 0.04 - 0.01 = 0.95, so Pfwd = 2 / 0.96 = 2.0833 and Pacc
    // = 1.9792. Group 1 has 0.09 and 0.90, giving 2.1978 and 1.9780.
    const double Sdd = std::norm(P.S[g][g][0]);
    const double at = 1.0 - std::norm(P.S[g][0][0]) - std::norm(P.S[g][1][0]);
    EXPECT_NEAR(p.Pfwd, Pnet / (1.0 - Sdd), 1e-5) << g;
    EXPECT_NEAR(p.Pacc, at * Pnet / (1.0 - Sdd), 1e-5) << g;
    std::printf("group %d: P_fwd %.7g (hand %.7g), P_acc %.7g (hand %.7g)\n", g, double(p.Pfwd), Pnet / (1.0 - Sdd),
                double(p.Pacc), at * Pnet / (1.0 - Sdd));
    EXPECT_FALSE(p.tarcWritten);
  }
  // The all-excited group (index 2 = two single groups, two ports).
  const FarField_PowerFigures all = FarField_PowerStep(mode, t, 0, 1.0f, 0.0f, 2, 2, 3, 2);
  ASSERT_TRUE(all.tarcWritten);
  const double tarc = independentTarc2(P);
  EXPECT_NEAR(all.tarc, tarc, 1e-5);
  std::printf("all-excited group: TARC %.8f (independent %.8f), P_fwd %.7g (hand %.7g)\n", double(all.tarc), tarc,
              double(all.Pfwd), Pnet / (1.0 - tarc * tarc));
  EXPECT_NEAR(all.tarcDb, 20.0 * std::log10(tarc), 1e-3);
  EXPECT_NEAR(all.Pacc, Pnet, 1e-6);
  // TARC takes the place of the single reflection term: 2 / (1 - 0.061) is about 2.13, while the
  // accepted power stays at the net 2.
  EXPECT_NEAR(all.Pfwd, Pnet / (1.0 - tarc * tarc), 1e-4);
  // Three ports for two single groups (m != n): TARC 0, P_fwd = P_net.
  FarField_PortTables three = t;
  three.portCount = 3;
  testing::internal::CaptureStdout();
  // Clears what earlier calls left in the warning state, before the call whose printed text is
  // examined.
  FarField_TarcWarningsReset();
  const FarField_PowerFigures bad = FarField_PowerStep(mode, three, 0, 1.0f, 0.0f, 2, 2, 3, 2);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bad.tarc, 0.0f);
  // The logarithm of a zero TARC would be minus infinity, so the level needs a finite value of its
  // own.
  EXPECT_TRUE(std::isfinite(bad.tarcDb));
  EXPECT_NEAR(bad.Pfwd, Pnet, 1e-6);
  EXPECT_NE(said.find("3 ports and 2 groups"), std::string::npos) << said;
}

}  // namespace
