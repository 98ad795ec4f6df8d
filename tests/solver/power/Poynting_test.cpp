// Poynting boxes without MPI: the face word, the clipping and face
// ownership over a row of subdomains, the plane weights and the memory
// term, the schedule and its record counts, the flux of each face, the
// normalising power and the mirror factor, the face values of one worker
// on a small grid (time and frequency domain, a masked aperture, a port's
// box), the checkpoint blocks of both sides, the file layout and the seeks
// of process 0 and the two index sections.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "power/poynting.h"
#include "update/Field_Arrays.h"
#include "support/scratch_path.h"

using namespace Poynting;

namespace {

// The bits of the word run in slot order and the flags in face order, so bit b raises the face
// whose slotOf is b. Word 8 is bit 3, slot 3, which is xmax and so flag 1. 0x12 is bits 1 and 4,
// ymin and ymax, so flags 2 and 3. Words 63 and 1 read the same in both orders; the other three
// tell the orders apart.
TEST(PoyntingFaces, FaceWordBitsInFaceOrder) {
  const struct {
    uint32_t word;
    std::array<int, 6> flags;
  } cases[] = {{5, {1, 0, 0, 0, 1, 0}}, {63, {1, 1, 1, 1, 1, 1}}, {8, {0, 1, 0, 0, 0, 0}}, {1, {1, 0, 0, 0, 0, 0}},
               {0x12, {0, 0, 1, 1, 0, 0}}};
  for (const auto& c : cases) {
    uint8_t f[6];
    facesFromWord(c.word, f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], c.flags[std::size_t(i)]) << "word " << c.word << " face " << i;
  }
  // Slots: xmin 0, ymin 1, zmin 2, xmax 3, ymax 4, zmax 5.
  const int order[6] = {0, 3, 1, 4, 2, 5};
  // An even face f (a min face) goes to slot f / 2 and an odd one to f / 2 + 3. The checkpoint and
  // file tests below index file names and streams by slot, but flags and accumulators by face.
  for (int f = 0; f < 6; ++f) EXPECT_EQ(slotOf(f), order[f]) << "face " << f;
}

// One worker's clip with no PML: local = global - start + 1.
Clip ClipOn(const std::array<int32_t, 6>& box, const SubdomainRow& row, uint32_t word = 63) {
  uint8_t req[6];
  facesFromWord(word, req);
  const int pml[3] = {0, 0, 0};
  // Local size is the cell count plus 2 on each axis. A part from 10 to 20 gives 12, with its
  // bounding planes 10 and 20 at local 1 and 11.
  const int n[3] = {row.x1 - row.x0 + 2, row.y1 - row.y0 + 2, row.z1 - row.z0 + 2};
  return clip(box.data(), req, row, pml, n);
}

TEST(PoyntingClip, FaceOwnershipAtSubdomainBounds) {
  const SubdomainRow low{0, 10, 0, 20, 0, 20}, high{10, 20, 0, 20, 0, 20};
  // The arrays low and high hold the expected presence flags in face order, and niLow and niHigh
  // the expected cell counts along x.
  struct Case {
    const char* what;
    std::array<int32_t, 6> box;
    std::array<int, 6> low, high;
    int niLow, niHigh;
  };
  // A plane normal to x belongs to the worker with start < plane <= end, for xmin and xmax alike,
  // so plane 10 goes to the part 0..10 and not to 10..20. The y and z faces follow a looser rule:
  // a worker the box merely touches in x still has them flagged, as in the first and last case,
  // but with 0 cells along x. Once there is a gap, as with a box ending at 8, all flags of the
  // upper worker are 0.
  const Case cases[] = {
            // The worker below, whose part ends on the plane, holds xmin.
      {"xmin on the upper worker's start", {10, 2, 2, 15, 8, 8}, {1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}, 0, 5},
      {"inside the lower worker", {2, 2, 2, 8, 8, 8}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, 6, 0},
      {"across the shared plane", {5, 2, 2, 15, 8, 8}, {1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}, 5, 5},
      {"xmax on the shared plane", {5, 2, 2, 10, 8, 8}, {1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}, 5, 0},
  };
  for (const Case& c : cases) {
    const Clip a = ClipOn(c.box, low), b = ClipOn(c.box, high);
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(a.present[f], c.low[std::size_t(f)]) << c.what << ", lower worker, face " << kFaceNames[f];
      EXPECT_EQ(b.present[f], c.high[std::size_t(f)]) << c.what << ", upper worker, face " << kFaceNames[f];
    }
    // The x cells of the two workers add up to the box's extent: 5..15 splits into 5 and 5 at
    // plane 10, with no cell counted twice.
    EXPECT_EQ(a.cells[0], c.niLow) << c.what;
    EXPECT_EQ(b.cells[0], c.niHigh) << c.what;
  }
}

// Counts, for each cell of a whole face, how many workers claim it. A count of 0 would mean a hole
// in the result, and 2 a cell whose flux is summed twice.
TEST(PoyntingClip, EveryFaceCellHasExactlyOneHolderOverARowOfSubdomains) {
  // Four workers along z (0..7, 7..14, 14..21, 21..28) and two along y.
  std::vector<SubdomainRow> rows;
  for (int y = 0; y < 2; ++y)
    for (int z = 0; z < 4; ++z) rows.push_back({0, 20, 12 * y, 12 * y + 12, 7 * z, 7 * z + 7});
  // The first box starts and ends on shared z planes (7 and 14) and ends on the shared y plane 12.
  // The second spans three workers along z and the third reaches all eight. The last is flat in x,
  // so its y and z faces have no cells and only its two x faces, both on plane 6, are really
  // counted.
  const std::array<int32_t, 6> boxes[] = {{5, 6, 7, 10, 12, 14}, {3, 4, 10, 17, 20, 25}, {1, 1, 1, 19, 23, 27},
                                          {6, 5, 3, 6, 8, 7}};
  for (const auto& box : boxes)
    for (int f = 0; f < 6; ++f) {
      const int a = firstAxis(f), b = secondAxis(f);
      // Count the holders of every whole-face cell.
      std::vector<int> held(std::size_t(box[a + 3] - box[a]) * std::size_t(box[b + 3] - box[b]), 0);
      for (const SubdomainRow& r : rows) {
        const Clip c = ClipOn(box, r);
        // The cell counts alone do not say whether the face lies in this part, so a worker without
        // the face has to be left out before its cells are counted.
        if (!c.present[f]) continue;
        const int32_t s0[3] = {r.x0, r.y0, r.z0};
        for (int i = 0; i < c.cells[a]; ++i)
          for (int j = 0; j < c.cells[b]; ++j) {
            // Turns a local index back into an offset within the whole face. For a box starting at
            // z = 10 in the part 7..14 the local start is 4, so 4 - 1 + 7 + 0 - 10 = 0, the first
            // cell.
            const int gi = c.local[a] - 1 + s0[a] + i - box[a], gj = c.local[b] - 1 + s0[b] + j - box[b];
            ++held[std::size_t(gi) * std::size_t(box[b + 3] - box[b]) + std::size_t(gj)];
          }
      }
      for (std::size_t k = 0; k < held.size(); ++k)
        ASSERT_EQ(held[k], 1) << "box " << box[0] << "," << box[1] << "," << box[2] << " face " << kFaceNames[f]
                              << " cell " << k;
    }
}

// The box ends on the plane where this worker starts. Its xmax belongs to the neighbour below,
// while ymin stays flagged with an empty x range, so code that loops over a flagged face must
// accept a count of 0.
TEST(PoyntingClip, ABoxTouchingFromBelowHoldsNoXFaceAndNoXCells) {
  const Clip c = ClipOn({2, 2, 2, 10, 8, 8}, {10, 20, 0, 20, 0, 20});
  EXPECT_EQ(c.present[0], 0);
  EXPECT_EQ(c.present[1], 0);
  EXPECT_EQ(c.present[2], 1);
  EXPECT_EQ(c.cells[0], 0);
}

TEST(PoyntingWeights, HalfWidthsOnBothSidesAndMemoryTerm) {
  // Unequal widths are needed to tell the two weights apart; at plane 1 both neighbours are 1 wide
  // and the weights are equal.
  const float d[4] = {1.0f, 1.0f, 3.0f, 1.0f};
  float lo = 0, hi = 0;
  planeWeights(d, 1, lo, hi);
  EXPECT_FLOAT_EQ(lo, 0.25f);
  EXPECT_FLOAT_EQ(hi, 0.25f);
  // The expected weights are half of each neighbour's share of the two widths: 0.5 * 1 / (1 + 3) =
  // 0.125 and 0.5 * 3 / (1 + 3) = 0.375. They add up to 0.5 and not to 1, so the caller's scaling
  // depends on that half.
  planeWeights(d, 2, lo, hi);
  EXPECT_FLOAT_EQ(lo, 0.125f);
  EXPECT_FLOAT_EQ(hi, 0.375f);
  // A held face: 64 (F + 2)(t1 + 1)(t2 + 1) bytes, zmin with F + 1.
  Clip c;
  c.cells[0] = 2;
  c.cells[1] = 3;
  c.cells[2] = 4;
  c.present[0] = 1;  // x face: (3 + 1)(4 + 1)
  c.present[4] = 1;  // zmin: (2 + 1)(3 + 1)
  // With F = 5 the x face takes 64 * 7 * 20 = 8960 bytes and zmin 64 * 6 * 12 = 4608, together
  // 13568.
  EXPECT_DOUBLE_EQ(memoryBytes(c, 5), 64.0 * 7 * 20 + 64.0 * 6 * 12);
  // No frequency means no memory at all, although the formula with F = 0 would still give 64 * 2 *
  // 20 + 64 * 1 * 12 = 3328.
  EXPECT_DOUBLE_EQ(memoryBytes(c, 0), 0.0);
}

TEST(PoyntingSchedule, DueStepsAndRecordCounts) {
  // The arguments are start, stop, interval, step list, the step asked about and the last step of
  // the run. A start or stop of -1 sets no bound.
  EXPECT_TRUE(due(-1, -1, 1, {}, 0, 100));
  EXPECT_TRUE(due(10, -1, 5, {}, 15, 100));
  // Steps count from the start and not from 0: 12 - 10 = 2 is no multiple of 5, while 15 - 10 = 5
  // above is.
  EXPECT_FALSE(due(10, -1, 5, {}, 12, 100));
  EXPECT_FALSE(due(10, 20, 5, {}, 25, 100));
  // The last step limits the schedule even when no stop is given.
  EXPECT_FALSE(due(-1, -1, 1, {}, 101, 100));
  EXPECT_TRUE(due(0, -1, 0, {}, 7, 100));  // an interval of 0 counts as 1
  // A step list replaces start, stop and interval: 50 is due although it lies past the stop of 20,
  // and 15 is not due although the interval would hit it.
  EXPECT_TRUE(due(10, 20, 5, {3, 50, 200}, 50, 100));
  EXPECT_FALSE(due(10, 20, 5, {3, 50, 200}, 15, 100));
  // Every 10 steps from 0, saved at 95: steps 0 .. 90.
  EXPECT_EQ(dueCount(0, -1, 10, {}, 95, 1000), 10);
  // Only 3 and 50 of the list lie within the saved step 100, which makes two records.
  EXPECT_EQ(dueCount(0, -1, 10, {3, 50, 200}, 100, 1000), 2);
}

// Tangential E and H of the outward flux of face f with the sign table of
// the accumulators: J = u x H, M = -u x E.
TEST(PoyntingFlux, EveryFaceGivesHalfTheOutwardNormalOfExConjH) {
  // Arbitrary complex values with no zero part, so that a swapped axis, a lost sign or a missing
  // conjugate changes the result.
  const FloatComplex E[3] = {{0.3f, -0.2f}, {1.0f, 0.5f}, {-0.7f, 0.1f}};
  const FloatComplex H[3] = {{0.2f, 0.4f}, {-0.6f, 0.3f}, {0.9f, -0.8f}};
  for (int f = 0; f < 6; ++f) {
    const int n = normalAxis(f), a = firstAxis(f), b = secondAxis(f);
    // The outward normal u is +1 or -1 along the normal axis. With normal, first and second axis
    // in cyclic order, u x H has the components -s H[b] and s H[a], and -u x E has s E[b] and -s
    // E[a]. For the y faces the first axis is therefore z and the second x.
    const float s = isMaxFace(f) ? 1.0f : -1.0f;
    const FloatComplex J1 = H[b].timesFloat(-s), J2 = H[a].timesFloat(s);
    const FloatComplex M1 = E[b].timesFloat(s), M2 = E[a].timesFloat(-s);
    const FloatComplex S = flux(f, J1, J2, M1, M2);
    // (E x conj H) along the normal, times the normal's sign.
    const FloatComplex c = E[a].times(H[b].conjugate()).minus(E[b].times(H[a].conjugate()));
    // For xmax, c = (0.5 - 0.45, 1.25 - 0.15) = (0.05, 1.1), so the flux is (0.025, 0.55); xmin
    // gives the same numbers with both signs turned.
    EXPECT_NEAR(S.re, 0.5f * s * c.re, 1e-6f) << kFaceNames[f] << " normal " << n;
    EXPECT_NEAR(S.im, 0.5f * s * c.im, 1e-6f) << kFaceNames[f];
  }
}

// Sets the global face kinds for one scope. The old values are copied before they are overwritten,
// and two such objects may only nest, since each one puts back what it found.
struct FaceKinds {
  int saved[6];
  FaceKinds(std::array<int, 6> k) {
    std::memcpy(saved, Face_KindGlobal, sizeof saved);
    for (int i = 0; i < 6; ++i) Face_KindGlobal[i] = k[std::size_t(i)];
  }
  // Restoring in the destructor also covers an early return, so later tests do not run with these
  // mirrors.
  ~FaceKinds() { std::memcpy(Face_KindGlobal, saved, sizeof saved); }
};

TEST(PoyntingPower, VoltageTermsAndMirrorAxes) {
  SourceSpectrumTable t;
  // Two frequencies and two sources. In at(array, frequency, source), arrays 0 to 3 stand for Re
  // M, Im M, Re S and Im S.
  t.allocate(2, 2, 0, 0, 0);
  // Source 0: M = (2, 1), S = (3, -1): Re(M conj S) = 6 - 1 = 5.
  t.at(0, 0, 0) = 2.0f;
  t.at(1, 0, 0) = 1.0f;
  t.at(2, 0, 0) = 3.0f;
  t.at(3, 0, 0) = -1.0f;
  // Source 1 at frequency 0: M = (1, 0), S = (-4, 0): |Re| = 4.
  t.at(0, 0, 1) = 1.0f;
  t.at(2, 0, 1) = -4.0f;
  {
    const FaceKinds k({4, 4, 4, 4, 4, 4});
    const std::vector<float> P = PoyntingOut_InputPower(t, 2);
    // The magnitude is taken for each source before the sum: 0.5 * (5 + 4) = 4.5. With the signs
    // kept, the second source would cancel most of the first and leave 0.5.
    EXPECT_FLOAT_EQ(P[0], 4.5f);
    // Nothing was entered at the second frequency, so its power is 0, the value for which the face
    // slices below write zeros.
    EXPECT_FLOAT_EQ(P[1], 0.0f);
    EXPECT_FLOAT_EQ(PoyntingOut_MirrorFactor(), 1.0f);
  }
  // Each axis with kind 1 or 3 on at least one of its two sides doubles the factor. {1, 1, ...}
  // has both on the x axis and gives 2, {1, 4, 4, 3, ...} has them on x and y and gives 4, and
  // kinds 0, 2 and 4 add nothing.
  const struct {
    std::array<int, 6> kinds;
    float factor;
  } mirrors[] = {{{1, 4, 4, 4, 4, 4}, 2.0f}, {{1, 4, 4, 3, 4, 4}, 4.0f}, {{1, 1, 4, 4, 4, 4}, 2.0f},
                 {{0, 2, 4, 4, 4, 4}, 1.0f}, {{3, 1, 1, 1, 3, 4}, 8.0f}};
  for (const auto& m : mirrors) {
    const FaceKinds k(m.kinds);
    EXPECT_FLOAT_EQ(PoyntingOut_MirrorFactor(), m.factor);
    // The input power carries the same factor as the mirrors, so for three mirrored axes 4.5
    // becomes 36.
    EXPECT_FLOAT_EQ(PoyntingOut_InputPower(t, 1)[0], 4.5f * m.factor);
  }
}

// ---- one worker on a small grid -------------------------------------------------

constexpr int kN = 10;  // cells per axis; local index = global + 1

// Owns the six field arrays and the cell widths and points the solver's globals at them. Those
// globals are plain pointers into the vectors here, so a World must outlive each call that reads
// the fields, and two must not exist at once.
struct World {
  std::vector<float> data[6];
  std::vector<float**> rows[6];
  std::vector<float*> cols[6];
  std::vector<float> widths;

  World() {
    const int n = kN + 4;
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      data[c].assign(std::size_t(n * n * n), 0.0f);
      cols[c].resize(std::size_t(n * n));
      rows[c].resize(std::size_t(n));
      // Builds the field[i][j][k] access over one block: entry i * n + j of cols points at row j
      // of plane i, so element (i, j, k) is data[(i * n + j) * n + k]. The vectors have their
      // final size by now; a later resize would leave these pointers dangling.
      for (int i = 0; i < n * n; ++i) cols[c][std::size_t(i)] = data[c].data() + i * n;
      for (int i = 0; i < n; ++i) rows[c][std::size_t(i)] = cols[c].data() + i * n;
      *fields[c] = rows[c].data();
    }
    widths.assign(std::size_t(n), 1e-3f);
    // All axes, local and global, share one array of 1 mm widths, which makes each face cell 1e-6
    // square metres.
    Local_CellWidthX = Local_CellWidthY = Local_CellWidthZ = widths.data();
    Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = widths.data();
    // A single part covers the whole grid, so this worker holds every requested face of the boxes
    // used here.
    Case_SubdomainTable = {SubdomainRow{0, kN, 0, kN, 0, kN}};
    Mpi_WorkerIndex = 0;
    for (int& p : Face_PmlCells) p = 0;
    // Matches the size ClipOn works with, cells plus 2; the arrays themselves are 2 longer on each
    // axis.
    Local_Nx = Local_Ny = Local_Nz = kN + 2;
    Case_TimeStep = 1e-12f;
  }
  ~World() {
    // The globals are cleared before the vectors are freed, so no pointer to released memory stays
    // behind.
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    Local_CellWidthX = Local_CellWidthY = Local_CellWidthZ = nullptr;
    Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = nullptr;
    Case_SubdomainTable.clear();
  }
  // Component c (0..5 = Ex..Hz) everywhere.
  void fill(int c, float v) { std::fill(data[c].begin(), data[c].end(), v); }
};

TEST(PoyntingSlices, TimeDomainFluxIsOutwardOnEveryFace) {
  World w;
  w.fill(1, 2.0f);  // Ey
  w.fill(5, 3.0f);  // Hz: S = E x H = (6, 0, 0)
  PoyntingTimeBox b;
  const int32_t g[6] = {2, 3, 4, 6, 8, 7};
  std::copy(g, g + 6, b.globalBox);
  facesFromWord(63, b.faceRequested);
  PoyntingOut_Time_SetUpBox(b);
  // The flux 2 * 3 = 6 points along +x: it enters through xmin (-6), leaves through xmax (+6) and
  // has no part normal to the other four faces. There is no factor 0.5 here, unlike in the
  // frequency domain.
  const float want[6] = {-6.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int f = 0; f < 6; ++f) {
    // No call in this test has kept electric samples before step 5, yet the full product 6 is
    // expected; only step 0 below counts the earlier samples as 0.
    const std::vector<float> s = PoyntingOut_Time_FaceSlice(b, f, 5);
    int na = 0, nb = 0;
    faceExtent(f, g, na, nb);
    ASSERT_EQ(s.size(), std::size_t(na * nb)) << kFaceNames[f];
    for (float v : s) EXPECT_FLOAT_EQ(v, want[f]) << kFaceNames[f];
    // After one sample both extremes equal that sample. For xmin the maximum is -6, so the first
    // sample has to replace the starting value and not be compared with 0.
    EXPECT_FLOAT_EQ(b.faceMax[f], want[f]) << kFaceNames[f];
    EXPECT_FLOAT_EQ(b.faceMin[f], want[f]) << kFaceNames[f];
  }
  // The electric samples of the step before are averaged in.
  PoyntingOut_Time_KeepElectric(b, 6);
  w.fill(1, 4.0f);
  const std::vector<float> s = PoyntingOut_Time_FaceSlice(b, 1, 7);
  EXPECT_FLOAT_EQ(s[0], 3.0f * 3.0f);
  // A run's first step: the samples before it are 0.
  EXPECT_FLOAT_EQ(PoyntingOut_Time_FaceSlice(b, 1, 0)[0], 0.5f * 4.0f * 3.0f);
}

TEST(PoyntingSlices, AnApertureMaskKeepsOnlyItsCells) {
  World w;
  w.fill(1, 1.0f);
  w.fill(5, 1.0f);
  PoyntingTimeBox b;
  // A flat box has xmin and xmax on the same plane; only xmax is requested below.
  const int32_t g[6] = {5, 2, 3, 5, 4, 6};  // flat x: 2 rows (y) x 3 columns (z)
  std::copy(g, g + 6, b.globalBox);
  facesFromWord(8, b.faceRequested);  // xmax
  // Row by row with z running fastest: {1, 0, 1} for the first y and {0, 0, 1} for the second.
  // Every unmasked flux is 1, so the slice must equal the mask.
  b.apertureMask = {1, 0, 1, 0, 0, 1};
  PoyntingOut_Time_SetUpBox(b);
  const std::vector<float> s = PoyntingOut_Time_FaceSlice(b, 1, 3);
  EXPECT_EQ(s, (std::vector<float>{1, 0, 1, 0, 0, 1}));
}

TEST(PoyntingSlices, FrequencyDomainSliceAndTotalOfOneSample) {
  World w;
  w.fill(2, 1.5f);  // Ez
  w.fill(4, 2.0f);  // Hy: S = E x H = (-3, 0, 0)
  PoyntingFreqBox b;
  const int32_t g[6] = {3, 3, 3, 7, 6, 5};
  std::copy(g, g + 6, b.globalBox);
  facesFromWord(63, b.faceRequested);
  b.freqCount = 1;
  // The box's frequency array has one entry more than freqCount.
  b.freqs = {1e10f, 0.0f};
  b.maxJ.assign(1, 0.0f);
  b.maxM.assign(1, 0.0f);
  PoyntingOut_Freq_SetUpBox(b);
  PoyntingOut_Freq_AccumulateBox(b, 4, 1);
  // The two phases lie half a time step apart, 4.5 and 4.0 steps: 0.28274 - 0.25133 = 0.03142 rad.
  // That shift leaves a small imaginary part, about 0.047 next to a real part of -1.499.
  const float theta = float(1e10 * 6.283185308 * 4.5 * 1e-12);
  const float phi = float(1e10 * 6.283185308 * 4.0 * 1e-12);
  // 0.5 E H* Khalf conj(Kn) along x.
  const double re = 0.5 * -3.0 * std::cos(double(theta) - phi), im = 0.5 * -3.0 * -std::sin(double(theta) - phi);
  for (int f : {0, 1}) {
    std::vector<float> sr, si;
    double tr = 0.0, ti = 0.0;
    // The power of 2 divides the slices but not the totals. The face has 3 * 2 = 6 cells of 1e-6
    // square metres, hence the 6e-6 in the expected total.
    PoyntingOut_Freq_FaceSlices(b, f, 0, 2.0f, sr, si, tr, ti);
    const double sign = f == 1 ? 1.0 : -1.0;
    ASSERT_EQ(sr.size(), 6u);
    for (std::size_t k = 0; k < sr.size(); ++k) {
      EXPECT_NEAR(sr[k], sign * re / 2.0, 1e-5) << kFaceNames[f];
      EXPECT_NEAR(si[k], sign * im / 2.0, 1e-5) << kFaceNames[f];
    }
    EXPECT_NEAR(tr, sign * re * 6e-6, 1e-10) << kFaceNames[f];
    // A zero or infinite power writes zeros.
    PoyntingOut_Freq_FaceSlices(b, f, 0, 0.0f, sr, si, tr, ti);
    // The slice keeps its six entries, so a record in the file has the same length whatever the
    // power is.
    EXPECT_EQ(sr, std::vector<float>(6, 0.0f));
  }
  EXPECT_GT(b.maxJ[0], 0.0f);
  EXPECT_GT(b.maxM[0], 0.0f);
  // A port's box without masks accumulates zeros.
  PoyntingFreqBox port;
  std::copy(g, g + 6, port.globalBox);
  facesFromWord(8, port.faceRequested);
  // With the port flag set and no mask given, the same non-zero fields must add nothing, and the
  // maximum of J stays 0 as well.
  port.portAttached = 1;
  port.freqCount = 1;
  port.freqs = {1e10f, 0.0f};
  port.maxJ.assign(1, 0.0f);
  port.maxM.assign(1, 0.0f);
  PoyntingOut_Freq_SetUpBox(port);
  PoyntingOut_Freq_AccumulateBox(port, 4, 1);
  for (const auto& a : port.faceAcc[1])
    for (const FloatComplex& v : a) EXPECT_EQ(v.re == 0.0f && v.im == 0.0f, true);
  EXPECT_EQ(port.maxJ[0], 0.0f);
}

// ---- checkpoint blocks ------------------------------------------------------------

TEST(PoyntingResume, WorkerBlockRoundTripsBitForBit) {
  World w;
  auto make = [] {
    auto* b = new PoyntingFreqBox;
    // The x faces have 5 cells in y and 6 in z, so their rows hold 7 samples.
    const int32_t g[6] = {2, 2, 2, 5, 7, 8};  // t2 + 1 odd on x faces (nk = 6)
    std::copy(g, g + 6, b->globalBox);
    // Bits 0, 1, 3 and 5: xmin, ymin, xmax and zmax. The faces that were not requested must not
    // add bytes to the block.
    facesFromWord(0x2B, b->faceRequested);
    b->freqCount = 3;
    b->freqs = {1e9f, 2e9f, 3e9f, 0.0f};
    b->maxJ.assign(3, 0.0f);
    b->maxM.assign(3, 0.0f);
    PoyntingOut_Freq_SetUpBox(*b);
    auto* empty = new PoyntingFreqBox;  // no frequency: nothing in the block
    std::copy(g, g + 6, empty->globalBox);
    facesFromWord(63, empty->faceRequested);
    PoyntingOut_Freq_SetUpBox(*empty);
    b->next = empty;
    return b;
  };
  PoyntingFreqBox* a = make();
  float x = 0.25f;
  for (auto& face : a->faceAcc)
    for (auto& acc : face)
      for (FloatComplex& v : acc) {
        // Steps of 0.5 give each accumulator entry its own value, so exchanged entries or faces
        // show up in the comparison.
        x += 0.5f;
        v = FloatComplex(x, -x);
      }
  a->maxJ = {1.5f, 2.5f, 3.5f};
  a->maxM = {-1.0f, 7.0f, 1e-30f};
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  Data_Stream s(&buffer);
  PoyntingOut_Freq_List = a;
  ASSERT_TRUE(PoyntingOut_Freq_WriteResume(s));
  // Both maxima arrays take 2 * 3 * 4 = 24 bytes and each complex sample takes 8. The total leaves
  // no room for a header or for the box without frequencies, so the reader depends on a list that
  // was set up with the same boxes.
  std::size_t expected = 2 * 3 * sizeof(float);
  for (int f = 0; f < 6; ++f)
    if (a->facePresent[f])
      for (const auto& acc : a->faceAcc[f]) expected += acc.size() * 8;
  EXPECT_EQ(std::size_t(buffer.size()), expected);
  PoyntingFreqBox* b = make();
  // Reader and writer work on the global list head, so the second list has to be installed before
  // the read.
  PoyntingOut_Freq_List = b;
  s.seek(0);
  std::string why;
  ASSERT_TRUE(PoyntingOut_Freq_ReadResume(s, &why)) << why;
  // Compares the bytes and not the values, so even the sign of a zero has to survive.
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(std::memcmp(a->faceAcc[f][k].data(), b->faceAcc[f][k].data(), a->faceAcc[f][k].size() * 8), 0);
  EXPECT_EQ(a->maxJ, b->maxJ);
  EXPECT_EQ(a->maxM, b->maxM);
  // A short stream is refused.
  QBuffer shorter;
  // 40 bytes end inside the first box's data; the read must fail and say why.
  shorter.setData(buffer.data().left(40));
  shorter.open(QIODevice::ReadOnly);
  Data_Stream t(&shorter);
  EXPECT_FALSE(PoyntingOut_Freq_ReadResume(t, &why));
  EXPECT_NE(why.find("short block"), std::string::npos);
  // The call takes no argument and frees what the list head points to, so each list is installed
  // in turn.
  PoyntingOut_Freq_List = a;
  PoyntingOut_Free();
  PoyntingOut_Freq_List = b;
  PoyntingOut_Free();
}

// Returns a record owned by the caller. The counts 2, 1, 1 and 3 differ where they can, so most
// mixed-up array sizes change the block length.
PoyntingOutRecord_Freq* Record(int F) {
  auto* r = new PoyntingOutRecord_Freq;
  const int32_t g[6] = {4, 2, 3, 6, 5, 7};
  std::copy(g, g + 6, r->globalBox);
  facesFromWord(1, r->faceRequested);
  r->freqCount = F;
  r->freqs.assign(std::size_t(F), 1e9f);
  r->sourceSpectrum.allocate(F, 2, 1, 1, 3);
  r->convergence.assign(4, std::vector<float>(std::size_t(F), 0.0f));
  return r;
}

TEST(PoyntingResume, ProcessZeroBlockRoundTripsBitForBit) {
  PoyntingOutRecord_Freq* a = Record(2);
  a->next = Record(3);
  float x = 1.0f;
  for (auto* r = a; r; r = r->next) {
    for (auto& arr : r->sourceSpectrum.arrays)
      for (float& v : arr) v = (x *= -1.25f);
    for (auto& c : r->convergence)
      for (float& v : c) v = (x += 3.0f);
  }
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  Data_Stream s(&buffer);
  PoyntingOut_Freq_Connector_List = a;
  PoyntingOut_Freq_WriteResume_Connector(s);
  // (F + 1) x (count + 1) per array: 4 x 3, 4 x 2, 8 x 2, 8 x 4 rows of F + 1,
  // then four arrays of F, for each record.
  auto bytes = [](int F) { return 4 * ((F + 1) * (4 * 3 + 4 * 2 + 8 * 2 + 8 * 4) + 4 * F); };
  // For F = 2 a record takes 4 * (3 * 68 + 8) = 848 bytes and for F = 3 it takes 4 * (4 * 68 + 12)
  // = 1136, together 1984.
  EXPECT_EQ(buffer.size(), bytes(2) + bytes(3));
  // The port arrays stand E-side M, E-side S, H-side M, H-side S.
  const float* raw = reinterpret_cast<const float*>(buffer.data().constData());
  // The first eight arrays take 36 + 24 = 60 floats at F = 2. Two port arrays of 3 * 2 floats
  // follow, so float 72 starts the third, which is array 12 of the table and not array 10: the
  // block order is not the table order.
  const int afterCurrent = 3 * 4 * 3 + 3 * 4 * 2;
  EXPECT_EQ(raw[afterCurrent + 2 * 3 * 2], a->sourceSpectrum.arrays[12][0]);
  PoyntingOutRecord_Freq* b = Record(2);
  b->next = Record(3);
  PoyntingOut_Freq_Connector_List = b;
  s.seek(0);
  ASSERT_TRUE(PoyntingOut_Freq_ReadResume_Connector(s));
  for (auto *p = a, *q = b; p; p = p->next, q = q->next) {
    for (std::size_t k = 0; k < 24; ++k) EXPECT_EQ(p->sourceSpectrum.arrays[k], q->sourceSpectrum.arrays[k]) << k;
    EXPECT_EQ(p->convergence, q->convergence);
  }
  // A short stream leaves the record it stopped at unchanged.
  QBuffer shorter;
  // Cuts the stream 8 bytes into the second record: the first can be read in full, the second has
  // just two floats left.
  shorter.setData(buffer.data().left(bytes(2) + 8));
  shorter.open(QIODevice::ReadOnly);
  Data_Stream t(&shorter);
  PoyntingOutRecord_Freq* c = Record(2);
  c->next = Record(3);
  PoyntingOut_Freq_Connector_List = c;
  EXPECT_FALSE(PoyntingOut_Freq_ReadResume_Connector(t));
  EXPECT_EQ(c->sourceSpectrum.arrays[0], a->sourceSpectrum.arrays[0]);
  // Even the two floats that were there must not reach the record, so its data may be taken over
  // only after the whole record has been read.
  EXPECT_EQ(c->next->sourceSpectrum.arrays[0], std::vector<float>(c->next->sourceSpectrum.arrays[0].size(), 0.0f));
  for (auto* head : {a, b, c}) {
    PoyntingOut_Freq_Connector_List = head;
    PoyntingOut_Free_Connector();
  }
}

// ---- result files of process 0 ----------------------------------------------------

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the i-th big-endian float; i counts floats, not bytes. Bytes 40 20 00 00 give 0x40200000,
// which is 2.5. The cast to uint8_t keeps a negative char from filling the upper bits with ones.
float BigAt(const std::vector<char>& b, std::size_t i) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u = (u << 8) | uint8_t(b[4 * i + std::size_t(k)]);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// Copies the bytes as they stand, so it reads little-endian data on a little-endian host.
float LittleAt(const std::vector<char>& b, std::size_t i) {
  float v;
  std::memcpy(&v, &b[4 * i], 4);
  return v;
}

TEST(PoyntingFiles, TwoGroupsOfTwoFrequenciesOnAThreeByFourXminFace) {
  const std::string dir = probe::ScratchPath("poynting_files");
  QDir().mkpath(QString::fromStdString(dir));
  const int oldGroups = Group_Count;
  // The record number of a run is the first index times Group_Count plus the group, so the count
  // must be set before a file is opened or sought.
  Group_Count = 2;
  PoyntingOutRecord_Freq r;
  const int32_t g[6] = {4, 2, 3, 6, 5, 7};  // xmin: 3 (y) x 4 (z)
  std::copy(g, g + 6, r.globalBox);
  facesFromWord(1, r.faceRequested);
  r.freqCount = 2;
  for (int a = 0; a < 3; ++a) r.cellCount[a] = g[a + 3] - g[a];
  for (int a = 0; a < 3; ++a) {
    // One entry more than there are cells, with the last left at 0; the file header must hold the
    // cell centres alone.
    r.centres[a].assign(std::size_t(r.cellCount[a]) + 1, 0.0f);
    for (int i = 0; i < r.cellCount[a]; ++i) r.centres[a][std::size_t(i)] = float(g[a] + i) + 0.5f;
  }
  r.resultFileName = dir + "/PoyntingOut_Freq0.dat";
  for (int f = 0; f < 6; ++f)
    r.apertureFileNames[slotOf(f)] = dir + "/PoyntingOut_Freq_Aper_" + kFaceNames[f] + "0.dat";
  // Run (0, 1) first, then run (0, 0): each lands in its own record.
  for (int group : {1, 0}) {
    // Opening for the earlier run must neither truncate the file nor overwrite the later run's
    // record that is already there.
    PoyntingOut_Freq_OpenForRun(r, 0, group);
    Data_Stream& aper = *r.apertureStreams[0];
    // The header is 3 + 4 centres, 28 bytes. A record is 2 frequencies * 12 cells * 2 parts = 48
    // floats, 192 bytes, so group 1 starts at 220. The result file has no header and 16 bytes per
    // run.
    EXPECT_EQ(aper.pos(), 28 + group * 192);
    EXPECT_EQ(r.resultStream->pos(), group * 16);
    for (int k = 0; k < 48; ++k) {
      const float v = float(100 * group + k);
      aper.writeRawBlock(&v, 4);
    }
    for (int k = 0; k < 4; ++k) r.resultStream->writeF32(float(10 * group + k));
    PoyntingOut_Freq_CloseAfterRun(r);
  }
  const std::vector<char> aper = Bytes(r.apertureFileNames[0]), main = Bytes(r.resultFileName);
  ASSERT_EQ(aper.size(), std::size_t(28 + 2 * 192));
  ASSERT_EQ(main.size(), 32u);
  const float header[7] = {2.5f, 3.5f, 4.5f, 3.5f, 4.5f, 5.5f, 6.5f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(LittleAt(aper, std::size_t(i)), header[i]);
  for (int group = 0; group < 2; ++group) {
    // The aperture file is read as little-endian and the result file as big-endian; a reader has
    // to treat the two differently.
    for (int k = 0; k < 48; ++k) EXPECT_EQ(LittleAt(aper, std::size_t(7 + 48 * group + k)), float(100 * group + k));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(BigAt(main, std::size_t(4 * group + k)), float(10 * group + k));
  }
  for (int f = 1; f < 6; ++f) EXPECT_FALSE(QFile::exists(QString::fromStdString(r.apertureFileNames[slotOf(f)])));
  // The seek places open files at the run's records and skips closed ones.
  PoyntingOut_Freq_OpenForRun(r, 0, 0);
  PoyntingOutRecord_Freq* saved = PoyntingOut_Freq_Connector_List;
  PoyntingOut_Freq_Connector_List = &r;
  // Run (1, 1) with two groups is record 1 * 2 + 1 = 3, at 28 + 576 = 604 and at 48. Both places
  // lie beyond the present end of the files.
  PoyntingOut_Freq_Seek_Connector(1, 1);
  EXPECT_EQ(r.apertureStreams[0]->pos(), 28 + 3 * 192);
  EXPECT_EQ(r.resultStream->pos(), 3 * 16);
  // The record lives on the stack, so the list head must stop pointing at it before the test
  // returns.
  PoyntingOut_Freq_Connector_List = saved;
  PoyntingOut_Freq_CloseAfterRun(r);
  Group_Count = oldGroups;
  QDir(QString::fromStdString(dir)).removeRecursively();
}

TEST(PoyntingFiles, AFileThatCannotBeOpenedIsReportedAndLeftClosed) {
  // A path below a regular file cannot be created, not even by root.
  const std::string blocker = probe::ScratchPath("poynting_blocker");
  { std::ofstream(blocker) << "x"; }
  PoyntingOutRecord_Freq r;
  const int32_t g[6] = {4, 2, 3, 6, 5, 7};
  std::copy(g, g + 6, r.globalBox);
  facesFromWord(1, r.faceRequested);
  r.freqCount = 1;
  r.resultFileName = blocker + "/PoyntingOut_Freq0.dat";
  r.apertureFileNames[0] = blocker + "/PoyntingOut_Freq_Aper_xmin0.dat";
  // The failure is reported on standard output and the call returns normally, so the text has to
  // be captured to be checked.
  testing::internal::CaptureStdout();
  PoyntingOut_Freq_OpenForRun(r, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Cannot open the frequency domain Poynting result file " + r.resultFileName), std::string::npos)
      << out;
  EXPECT_NE(out.find(r.apertureFileNames[0]), std::string::npos) << out;
  // Either no file object or a closed one will do; callers have to test both.
  EXPECT_FALSE(r.resultFile && r.resultFile->isOpen());
  EXPECT_FALSE(r.apertureFiles[0] && r.apertureFiles[0]->isOpen());
  PoyntingOut_Freq_CloseAfterRun(r);
  std::remove(blocker.c_str());
}

TEST(PoyntingFiles, TimeSeekPassesEveryEarlierRunAndTheSavedSteps) {
  const std::string path = probe::ScratchPath("poynting_time_seek.dat");
  PoyntingOutRecord_Time r;
  const int32_t g[6] = {2, 2, 2, 5, 4, 8};  // ymin: 6 (z) x 3 (x)
  std::copy(g, g + 6, r.globalBox);
  facesFromWord(2, r.faceRequested);
  r.startStep = 0;
  r.stepInterval = 10;
  // Face 2 is ymin, which sits in slot 1 and matches bit 1 of the word 2 above.
  const int s = slotOf(2);
  r.apertureFiles[s] = std::make_unique<QFile>(QString::fromStdString(path));
  ASSERT_TRUE(r.apertureFiles[s]->open(QIODevice::ReadWrite));
  r.apertureStreams[s] = std::make_unique<Data_Stream>(r.apertureFiles[s].get());
  // One row of the tables holds the end step and the last saved step of both groups.
  int endRow[2] = {200, 150}, savedRow[2] = {199, 95};
  int* ends[1] = {endRow};
  int* saves[1] = {savedRow};
  int** oldEnd = Table_EndStep;
  int** oldSaved = Output_Saved_Step;
  const int oldGroups = Table_GroupCount;
  Table_EndStep = ends;
  Output_Saved_Step = saves;
  Table_GroupCount = 2;
  PoyntingOutRecord_Time* saved = PoyntingOut_Time_Connector_List;
  PoyntingOut_Time_Connector_List = &r;
  // Run 0 recorded steps 0 .. 190 (20 records), run 1 up to step 95 (10).
  PoyntingOut_Time_Seek_Connector(0, 1);
  // The header is 9 floats (36 bytes) and a record 18 floats (72 bytes), so 30 records end at
  // 2196. Run 0 must count 20 records; counting step 200 too would make 21 and shift all later
  // data.
  EXPECT_EQ(r.apertureStreams[s]->pos(), 4 * (6 + 3) + 30 * 4 * 18);
  PoyntingOut_Time_Seek_Connector(0, 0);
  EXPECT_EQ(r.apertureStreams[s]->pos(), 4 * (6 + 3) + 20 * 4 * 18);
  // The next record lands there; the records before it stay as they were.
  const int64_t at = 4 * (6 + 3) + 20 * 4 * 18;
  const std::vector<char> pattern(std::size_t(at + 3 * 4 * 18), 'p');
  r.apertureFiles[s]->seek(0);
  r.apertureFiles[s]->write(pattern.data(), qint64(pattern.size()));
  r.apertureFiles[s]->flush();
  PoyntingOut_Time_Seek_Connector(0, 0);
  const std::vector<float> record(18, 2.5f);
  r.apertureStreams[s]->writeRawBlock(record.data(), 18 * 4);
  // Bytes opens the file a second time, so buffered data has to be written out first.
  r.apertureFiles[s]->flush();
  const std::vector<char> bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), pattern.size());
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + at, [](char c) { return c == 'p'; }));
  EXPECT_EQ(LittleAt(bytes, std::size_t(at / 4)), 2.5f);
  // The three records after the position must survive as well except for the one overwritten, 72
  // bytes long.
  EXPECT_TRUE(std::all_of(bytes.begin() + at + 72, bytes.end(), [](char c) { return c == 'p'; }));
  // Step 200 lies past both saved steps, 199 and 95, so each run counts 3 and 50: 36 + 4 * 72 =
  // 324.
  r.stepList = {3, 50, 200};
  PoyntingOut_Time_Seek_Connector(0, 1);
  EXPECT_EQ(r.apertureStreams[s]->pos(), 4 * (6 + 3) + (2 + 2) * 4 * 18);
  PoyntingOut_Time_Connector_List = saved;
  Table_EndStep = oldEnd;
  Output_Saved_Step = oldSaved;
  Table_GroupCount = oldGroups;
  // The stream was built on a raw pointer to the file, so it goes before the file is closed.
  r.apertureStreams[s].reset();
  r.apertureFiles[s]->close();
  QFile::remove(QString::fromStdString(path));
}

// ---- index sections -------------------------------------------------------------

std::string Section(bool freq) {
  const std::string path = probe::ScratchPath("poynting_index_test.xml");
  {
    // The inner scope ends the writer before the file is read back.
    XmlWriter w(path, "1.0", "ISO-8859-1");
    if (freq)
      OutputIndex_PoyntingVector_Freq(w);
    else
      OutputIndex_PoyntingVector_Time(w);
    w.flush();
  }
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(path.c_str());
  return s.str();
}

TEST(PoyntingIndex, FrequencySectionSkipsPortBoxesAndTheirNumbers) {
  // The port box comes first in the list, so skipping it must not end the walk before the second
  // record.
  auto* port = new PoyntingOutRecord_Freq;
  port->portAttached = 1;
  port->name = "port box";
  auto* r = new PoyntingOutRecord_Freq;
  const int32_t g[6] = {1, 2, 3, 11, 12, 3};  // flat in z
  std::copy(g, g + 6, r->globalBox);
  facesFromWord(0x19, r->faceRequested);  // xmin, xmax, ymax
  r->name = "box";
  r->resultFileName = "/w/Output/PoyntingVector_Freq/PoyntingOut_Freq0.dat";
  for (int f = 0; f < 6; ++f)
    r->apertureFileNames[slotOf(f)] = std::string("/w/Output/PoyntingVector_Freq/PoyntingOut_Freq_Aper_") +
                                      kFaceNames[f] + "0.dat";
  port->next = r;
  auto* saved = PoyntingOut_Freq_Connector_List;
  PoyntingOut_Freq_Connector_List = port;
  // hNum counts cells along the first axis of the face and vNum along the second. The x faces have
  // 10 in y and 0 in z; ymax has z first, so the same 10 appears as vNum. Faces without a request
  // get no element.
  const std::string xml = Section(true);
  const char* golden =
      "\n<PoyntingVectors directory=\"Output/PoyntingVector_Freq\" domain=\"1\">"
      "\n\t<PoyntingVector objectname=\"box\">"
      "\n\t\t<Position endZ=\"3\" endY=\"12\" endX=\"11\" startZ=\"3\" startY=\"2\" startX=\"1\" />\t\t"
      "\n\t\t<Power fileName=\"PoyntingOut_Freq0.dat\" />\t\t"
      "\n\t\t<xMin fileName=\"PoyntingOut_Freq_Aper_xmin0.dat\" vNum=\"0\" hNum=\"10\" />\t\t"
      "\n\t\t<xMax fileName=\"PoyntingOut_Freq_Aper_xmax0.dat\" vNum=\"0\" hNum=\"10\" />\t\t"
      "\n\t\t<yMax fileName=\"PoyntingOut_Freq_Aper_ymax0.dat\" vNum=\"10\" hNum=\"0\" />\t\t"
      "\n\t</PoyntingVector>"
      "\n</PoyntingVectors>";
  EXPECT_NE(xml.find(golden), std::string::npos) << xml;
  EXPECT_EQ(xml.find("port box"), std::string::npos);
  PoyntingOut_Freq_Connector_List = saved;
  delete r;
  delete port;
}

TEST(PoyntingIndex, TimeSectionWritesTheExtremesAsG) {
  auto* r = new PoyntingOutRecord_Time;
  const int32_t g[6] = {2, 3, 4, 6, 8, 7};
  std::copy(g, g + 6, r->globalBox);
  facesFromWord(0x24, r->faceRequested);  // zmin, zmax
  r->name = "t";
  // Only the part up to the last slash is cut off; the backslash stays in the name.
  r->apertureFileNames[slotOf(4)] = "a/b\\PoyntingOut_Time_Aper_zmin0.dat";
  r->apertureFileNames[slotOf(5)] = "PoyntingOut_Time_Aper_zmax0.dat";
  r->faceMax[4] = 1.5f;
  // Six significant digits, enough for this value to come out unchanged, while 1e10 is written as
  // 1e+10.
  r->faceMin[4] = -2.34568e-05f;
  r->faceMax[5] = 1e10f;
  r->faceMin[5] = 0.0f;
  // Unlike a port box, a record without faces still gets its element, with zero positions and no
  // face entries.
  auto* empty = new PoyntingOutRecord_Time;  // not sampled yet, no face
  empty->name = "e";
  r->next = empty;
  auto* saved = PoyntingOut_Time_Connector_List;
  PoyntingOut_Time_Connector_List = r;
  const std::string xml = Section(false);
  const char* golden =
      "\n<PoyntingVectors directory=\"Output/PoyntingVector_Time\" domain=\"0\">"
      "\n\t<PoyntingVector objectname=\"t\">"
      "\n\t\t<Position endZ=\"7\" endY=\"8\" endX=\"6\" startZ=\"4\" startY=\"3\" startX=\"2\" />\t\t"
      "\n\t\t<zMin fileName=\"b\\PoyntingOut_Time_Aper_zmin0.dat\" vNum=\"5\" hNum=\"4\" max=\"1.5\" "
      "min=\"-2.34568e-05\" />\t\t"
      "\n\t\t<zMax fileName=\"PoyntingOut_Time_Aper_zmax0.dat\" vNum=\"5\" hNum=\"4\" max=\"1e+10\" min=\"0\" />\t\t"
      "\n\t</PoyntingVector>"
      "\n\t<PoyntingVector objectname=\"e\">"
      "\n\t\t<Position endZ=\"0\" endY=\"0\" endX=\"0\" startZ=\"0\" startY=\"0\" startX=\"0\" />\t\t"
      "\n\t</PoyntingVector>"
      "\n</PoyntingVectors>";
  EXPECT_NE(xml.find(golden), std::string::npos) << xml;
  // The list head is put back before the records are deleted, so it does not point at freed
  // memory.
  PoyntingOut_Time_Connector_List = saved;
  delete empty;
  delete r;
}

}  // namespace
