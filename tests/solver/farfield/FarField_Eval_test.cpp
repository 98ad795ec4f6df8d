// The radiation integral of a worker against a brute-force double-precision
// sum over explicit image sources, the face preparation and the backup
// of the accumulators, on a Huygens box set up in memory.
#include "farfield/FarField_Eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Current.h"
#include "frame/Grid.h"

namespace {

using cd = std::complex<double>;

// A box of nodes 2..2+n on each axis of a graded grid, every face held
// unless it lies on a symmetry plane; random currents on every sample.
struct Box {
  int cells[3] = {13, 11, 12};
  int n[3] = {8, 7, 9};  // samples per axis (cells of the box)
  std::vector<float> nodes[3], centres[3];
  float* savedNodes[3] = {nullptr, nullptr, nullptr};

  Box(const int mirror[6], int mcOnly, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> width(0.004f, 0.009f), value(-1.0f, 1.0f);
    FarField_Request = FarField_RequestRecord{};
    FarField_RequestRecord& q = FarField_Request;
    q.enabled = 1;
    q.freqCount = 2;
    q.freqList = {1.2e9f, 2.9e9f};
    q.mcOnly = mcOnly;
    q.refPoint[0] = 0.031f;
    q.refPoint[1] = 0.027f;
    q.refPoint[2] = 0.036f;
    for (int a = 0; a < 3; ++a) {
      nodes[a].assign(std::size_t(cells[a]) + 1, 0.0f);
      for (int i = 1; i <= cells[a]; ++i) nodes[a][std::size_t(i)] = nodes[a][std::size_t(i - 1)] + width(rng);
      q.box[a] = 2;
      q.box[a + 3] = 2 + n[a];
      centres[a].assign(std::size_t(cells[a]) + 2, 0.0f);
      for (int m = 0; m < n[a]; ++m)
        centres[a][std::size_t(m)] = 0.5f * (nodes[a][std::size_t(2 + m)] + nodes[a][std::size_t(3 + m)]);
      centres[a][std::size_t(n[a])] = nodes[a][std::size_t(2 + n[a])] + 0.003f;
      FarField_Face_Samples[a] = n[a];
      FarField_Face_Extent[a] = n[a];
      FarField_Face_Centre[a] = centres[a].data();
    }
    savedNodes[0] = Grid_NodeX;
    savedNodes[1] = Grid_NodeY;
    savedNodes[2] = Grid_NodeZ;
    Grid_NodeX = nodes[0].data();
    Grid_NodeY = nodes[1].data();
    Grid_NodeZ = nodes[2].data();
    Case_Is2D = 0;
    Case_FlatAxis = 3;
    FarField_Freq_Count = 2;
    for (int f = 0; f < 6; ++f) {
      q.symmetry[f] = mirror[f];
      FarField_Face_Flag[f] = mirror[f] == 0 ? 1 : 0;
      const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
      for (int c = 0; c < 4; ++c) {
        NumaArray_Free3D_Complex(&FarField_Face_Current[f][c]);
        if (!FarField_Face_Flag[f]) continue;
        NumaArray_Allocate3D_Complex(&FarField_Face_Current[f][c], 2, std::size_t(n[u]) + 1, std::size_t(n[v]) + 1,
                                     -1);
        for (int fi = 0; fi < 2; ++fi)
          for (int j = 0; j < n[u]; ++j)
            for (int k = 0; k < n[v]; ++k)
              FarField_Face_Current[f][c][fi][j][k] = FloatComplex(value(rng), value(rng));
      }
    }
  }
  ~Box() {
    for (int f = 0; f < 6; ++f)
      for (int c = 0; c < 4; ++c) NumaArray_Free3D_Complex(&FarField_Face_Current[f][c]);
    for (int a = 0; a < 3; ++a) FarField_Face_Centre[a] = nullptr;
    Grid_NodeX = savedNodes[0];
    Grid_NodeY = savedNodes[1];
    Grid_NodeZ = savedNodes[2];
    FarField_ScratchRelease();
  }
  void keepOnly(int face, int component) {
    for (int f = 0; f < 6; ++f)
      for (int c = 0; c < 4; ++c)
        if ((f != face || c != component) && FarField_Face_Current[f][c]) NumaArray_Zero3D_Complex(&FarField_Face_Current[f][c]);
  }
};

// Far field of the held samples and their images, summed in double: every
// current as a vector at its position, each image with the PEC/PMC sign
// rule, the textbook projection onto theta and phi.
void bruteForce(float thetaDeg, float phiDeg, int fi, cd& eTheta, cd& ePhi) {
  const FarField_RequestRecord& q = FarField_Request;
  const double th = double(thetaDeg) * M_PI / 180.0, ph = double(phiDeg) * M_PI / 180.0;
  const double f = q.freqList[std::size_t(fi)];
  const double k = 2.0 * M_PI * f / 299792458.0 * (299792458.0 * 3.335605e-9);
  const double rhat[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
  const float* planes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  cd N[3], L[3];
  for (int face = 0; face < 6; ++face) {
    if (FarField_Face_Flag[face] != 1) continue;
    const int a = face / 2, u = (a + 1) % 3, v = (a + 2) % 3;
    const double plane = planes[a][face % 2 == 0 ? q.box[a] : q.box[a + 3]];
    for (int j = 0; j < FarField_Face_Samples[u]; ++j)
      for (int kk = 0; kk < FarField_Face_Samples[v]; ++kk) {
        double pos[3];
        pos[a] = plane;
        pos[u] = FarField_Face_Centre[u][j];
        pos[v] = FarField_Face_Centre[v][kk];
        cd J[3] = {0.0, 0.0, 0.0}, M[3] = {0.0, 0.0, 0.0};
        auto get = [&](int c) {
          const FloatComplex& w = FarField_Face_Current[face][c][fi][j][kk];
          return cd(w.re, w.im);
        };
        J[u] = get(0);
        J[v] = get(1);
        M[u] = get(2);
        M[v] = get(3);
        if (q.mcOnly)
          for (int b = 0; b < 3; ++b) {
            J[b] = 0.0;
            M[b] *= 2.0;
          }
        // Images: per axis the original, the image in the low plane and
        // the image in the high plane (on the face's own axis only the
        // image in the opposite plane).
        for (int ix = 0; ix < 3; ++ix)
          for (int iy = 0; iy < 3; ++iy)
            for (int iz = 0; iz < 3; ++iz) {
              const int choice[3] = {ix, iy, iz};
              double p[3];
              cd Ji[3] = {J[0], J[1], J[2]}, Mi[3] = {M[0], M[1], M[2]};
              bool skip = false;
              for (int b = 0; b < 3 && !skip; ++b) {
                p[b] = pos[b];
                if (choice[b] == 0) continue;
                const bool lowPlane = choice[b] == 1;
                if (b == a && lowPlane == (face % 2 == 0)) {
                  skip = true;
                  break;
                }
                const int m = q.symmetry[2 * b + (lowPlane ? 0 : 1)];
                if (m == 0) {
                  skip = true;
                  break;
                }
                const double mp = planes[b][lowPlane ? q.box[b] : q.box[b + 3]];
                p[b] = 2.0 * mp - pos[b];
                for (int c = 0; c < 3; ++c) {
                  Ji[c] *= c == b ? double(m) : -double(m);
                  Mi[c] *= c == b ? -double(m) : double(m);
                }
              }
              if (skip) continue;
              double dot = 0.0;
              for (int b = 0; b < 3; ++b) dot += rhat[b] * (p[b] - double(q.refPoint[b]));
              const cd phase = std::exp(cd(0.0, k * dot));
              for (int b = 0; b < 3; ++b) {
                N[b] += Ji[b] * phase;
                L[b] += Mi[b] * phase;
              }
            }
      }
  }
  const double ct = std::cos(th), st = std::sin(th), cp = std::cos(ph), sp = std::sin(ph);
  const cd Nt = N[0] * ct * cp + N[1] * ct * sp - N[2] * st, Np = -N[0] * sp + N[1] * cp;
  const cd Lt = L[0] * ct * cp + L[1] * ct * sp - L[2] * st, Lp = -L[0] * sp + L[1] * cp;
  const double pre = k / (4.0 * M_PI);
  eTheta = cd(0.0, -pre) * (Lp + Nt);
  ePhi = cd(0.0, pre) * (Lt - Np);
}

// The kernel over T threads, their shares added as the driver adds them.
void kernel(float thetaDeg, float phiDeg, int fi, int T, cd& eTheta, cd& ePhi) {
  FarField_ScratchPrepare(T);
  eTheta = ePhi = 0.0;
  for (int t = 0; t < T; ++t) {
    FloatComplex a, b;
    FarField_RadiationIntegral(thetaDeg * 0.0174532924f, phiDeg * 0.0174532924f, fi, t, T, a, b);
    eTheta += cd(a.re, a.im);
    ePhi += cd(b.re, b.im);
  }
}

struct MirrorCase {
  const char* name;
  int mirror[6];
  int mcOnly;
};

const MirrorCase kMirrorCases[] = {
    {"free space", {0, 0, 0, 0, 0, 0}, 0},
    {"magnetic currents only", {0, 0, 0, 0, 0, 0}, 1},
    {"PEC at x-", {1, 0, 0, 0, 0, 0}, 0},
    {"PMC at x+", {0, -1, 0, 0, 0, 0}, 0},
    {"PEC at y-, PMC at y+", {0, 0, 1, -1, 0, 0}, 0},
    {"PMC at z-", {0, 0, 0, 0, -1, 0}, 0},
    {"PEC at z+, magnetic only", {0, 0, 0, 0, 0, 1}, 1},
    {"one plane per axis", {1, 0, 0, -1, 1, 0}, 0},
    {"one plane per axis, magnetic only", {0, -1, 1, 0, 0, -1}, 1},
};

TEST(FarFieldRadiationIntegral, MatchesTheBruteForceSumOfImageSources) {
  const float directions[][2] = {{0.0f, 0.0f}, {37.0f, 21.0f}, {90.0f, 0.0f}, {90.0f, 135.0f},
                                 {121.0f, 250.0f}, {180.0f, 0.0f}, {66.0f, 300.0f}};
  double worst = 0.0;
  unsigned seed = 1;
  for (const MirrorCase& mc : kMirrorCases) {
    Box box(mc.mirror, mc.mcOnly, seed++);
    for (const auto& d : directions)
      for (int fi = 0; fi < 2; ++fi)
        for (int T : {1, 3}) {
          cd et, ep, rt, rp;
          kernel(d[0], d[1], fi, T, et, ep);
          bruteForce(d[0], d[1], fi, rt, rp);
          const double scale = std::sqrt(std::norm(rt) + std::norm(rp));
          ASSERT_GT(scale, 0.0);
          const double err = std::max(std::abs(et - rt), std::abs(ep - rp)) / scale;
          worst = std::max(worst, err);
          EXPECT_LT(err, 1e-5) << mc.name << " theta " << d[0] << " phi " << d[1] << " f " << fi << " T " << T;
        }
  }
  std::printf("largest relative difference to the double-precision sum: %.3g\n", worst);
}

// A direction's sum is the same bit for bit on any team: each row is
// summed alone and the rows are added in one order.  (Adding the threads'
// shares made the far field of a run depend in its last bits on the CPUs
// its workers got.)  The shares of a team add up to it within rounding.
TEST(FarFieldRadiationIntegral, DirectionSumIsTheSameForEveryTeamSize) {
  const float directions[][2] = {{0.0f, 0.0f}, {37.0f, 21.0f}, {90.0f, 135.0f}, {121.0f, 250.0f}};
  unsigned seed = 40;
  for (const MirrorCase& mc : kMirrorCases) {
    Box box(mc.mirror, mc.mcOnly, seed++);
    FarField_ScratchPrepare(16);
    for (const auto& d : directions)
      for (int fi = 0; fi < 2; ++fi) {
        const float th = d[0] * 0.0174532924f, ph = d[1] * 0.0174532924f;
        FloatComplex t1, p1;
        FarField_DirectionSum(th, ph, fi, 1, t1, p1);
        const float one[4] = {t1.re, t1.im, p1.re, p1.im};
        for (int T : {2, 3, 4, 5, 7, 16}) {
          FloatComplex tT, pT;
          FarField_DirectionSum(th, ph, fi, T, tT, pT);
          const float team[4] = {tT.re, tT.im, pT.re, pT.im};
          EXPECT_EQ(std::memcmp(one, team, sizeof one), 0)
              << mc.name << " theta " << d[0] << " phi " << d[1] << " f " << fi << " team " << T << ": "
              << t1.re << " " << t1.im << " " << p1.re << " " << p1.im << " against " << tT.re << " " << tT.im
              << " " << pT.re << " " << pT.im;
          cd st, sp;
          for (int t = 0; t < T; ++t) {
            FloatComplex a, b;
            FarField_RadiationIntegral(th, ph, fi, t, T, a, b);
            st += cd(a.re, a.im);
            sp += cd(b.re, b.im);
          }
          const double scale = std::abs(cd(t1.re, t1.im)) + std::abs(cd(p1.re, p1.im));
          EXPECT_LT(std::abs(st - cd(t1.re, t1.im)) + std::abs(sp - cd(p1.re, p1.im)), 1e-6 * scale)
              << mc.name << " team " << T;
        }
      }
  }
}

TEST(FarFieldRadiationIntegral, MagneticOnlyIgnoresTheElectricCurrents) {
  const int none[6] = {0, 0, 0, 0, 0, 0};
  Box box(none, 1, 7);
  cd a0, b0;
  kernel(50.0f, 70.0f, 1, 2, a0, b0);
  for (int f = 0; f < 6; ++f)
    for (int c = 0; c < 2; ++c) NumaArray_Zero3D_Complex(&FarField_Face_Current[f][c]);
  cd a1, b1;
  kernel(50.0f, 70.0f, 1, 2, a1, b1);
  EXPECT_EQ(a0, a1);
  EXPECT_EQ(b0, b1);
}

// The image example: a PEC plane at z- and theta = 90 degrees give S_z = 2
// and D_z = 0 for the samples of the x faces.
TEST(FarFieldRadiationIntegral, PecPlaneAtZMinusDoublesOrCancels) {
  const struct {
    int component;  // on the x- face: 0 J_y, 1 J_z, 2 M_y, 3 M_z
    double factor;  // against the same current without the plane
  } rows[] = {{0, 0.0}, {1, 2.0}, {2, 2.0}, {3, 0.0}};
  const int none[6] = {0, 0, 0, 0, 0, 0};
  const int pec[6] = {0, 0, 0, 0, 1, 0};
  for (const auto& r : rows) {
    cd freeT, freeP, mirT, mirP;
    {
      Box box(none, 0, 11);
      box.keepOnly(0, r.component);
      kernel(90.0f, 30.0f, 0, 1, freeT, freeP);
    }
    {
      Box box(pec, 0, 11);
      box.keepOnly(0, r.component);
      kernel(90.0f, 30.0f, 0, 1, mirT, mirP);
    }
    const double scale = std::abs(freeT) + std::abs(freeP);
    ASSERT_GT(scale, 0.0) << r.component;
    EXPECT_LT(std::abs(mirT - r.factor * freeT) + std::abs(mirP - r.factor * freeP), 1e-5 * scale)
        << "component " << r.component;
  }
}

// 31 rows over 7 threads: the rows of thread t are the t-th block of the
// integer partition, so a current on row r shows up in its thread only.
TEST(FarFieldRadiationIntegral, RowsAreSharedInContiguousBlocks) {
  const int none[6] = {0, 0, 0, 0, 0, 0};
  Box box(none, 0, 5);
  // Make the x faces 31 rows tall: rebuild them with 31 y samples.
  const int owner[31] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3,
                         4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6};
  std::vector<float> yCentres(40, 0.0f);
  for (int m = 0; m < 40; ++m) yCentres[std::size_t(m)] = 0.001f * float(m);
  FarField_Face_Centre[1] = yCentres.data();
  FarField_Face_Samples[1] = 31;
  for (int f = 0; f < 6; ++f) FarField_Face_Flag[f] = f == 0 ? 1 : 0;
  for (int c = 0; c < 4; ++c) {
    NumaArray_Free3D_Complex(&FarField_Face_Current[0][c]);
    NumaArray_Allocate3D_Complex(&FarField_Face_Current[0][c], 2, 32, std::size_t(box.n[2]) + 1, -1);
  }
  FarField_ScratchPrepare(7);
  for (int row : {0, 3, 4, 12, 13, 21, 22, 26, 30}) {
    for (int c = 0; c < 4; ++c) NumaArray_Zero3D_Complex(&FarField_Face_Current[0][c]);
    FarField_Face_Current[0][3][0][row][2] = FloatComplex(1.0f, 0.5f);
    for (int t = 0; t < 7; ++t) {
      FloatComplex a, b;
      FarField_RadiationIntegral(0.7f, 0.3f, 0, t, 7, a, b);
      const bool nonzero = a.re != 0.0f || a.im != 0.0f || b.re != 0.0f || b.im != 0.0f;
      EXPECT_EQ(nonzero, t == owner[row]) << "row " << row << " thread " << t;
    }
  }
  FarField_Face_Samples[1] = box.n[1];
  FarField_Face_Centre[1] = box.centres[1].data();
}

TEST(FarFieldRadiationIntegral, NoFaceOrZeroFrequencyGivesZero) {
  const int none[6] = {0, 0, 0, 0, 0, 0};
  Box box(none, 0, 3);
  FarField_Request.freqList[0] = 0.0f;
  cd a, b;
  kernel(40.0f, 10.0f, 0, 2, a, b);
  EXPECT_EQ(a, cd(0.0, 0.0));
  EXPECT_EQ(b, cd(0.0, 0.0));
  for (int f = 0; f < 6; ++f) FarField_Face_Flag[f] = 0;
  kernel(40.0f, 10.0f, 1, 2, a, b);
  EXPECT_EQ(a, cd(0.0, 0.0));
  EXPECT_EQ(b, cd(0.0, 0.0));
}

// An odd column count: the element past the last column is cleared before
// the integral and would otherwise count.
TEST(FarFieldRadiationIntegral, RowPaddingIsClearedForOddColumnCounts) {
  const int none[6] = {0, 0, 0, 0, 0, 0};
  Box box(none, 0, 9);  // z faces have 7 y columns: odd
  cd a0, b0;
  kernel(30.0f, 40.0f, 0, 1, a0, b0);
  const int pad = FarField_Face_Samples[1];
  for (int j = 0; j < FarField_Face_Samples[0]; ++j)
    for (int c = 0; c < 4; ++c) FarField_Face_Current[4][c][0][j][pad] = FloatComplex(5.0f, 5.0f);
  FarField_ClearRowPadding();
  for (int j = 0; j < FarField_Face_Samples[0]; ++j)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(FarField_Face_Current[4][c][0][j][pad].re, 0.0f);
      EXPECT_EQ(FarField_Face_Current[4][c][0][j][pad].im, 0.0f);
    }
  cd a1, b1;
  kernel(30.0f, 40.0f, 0, 1, a1, b1);
  EXPECT_EQ(a0, a1);
  EXPECT_EQ(b0, b1);
}

}  // namespace
