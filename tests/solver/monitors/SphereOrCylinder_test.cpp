// The surface file reader, the frequency list, the running transform of one
// sample and the text table of the sphere and cylinder near-field tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>

#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "monitors/SphereOrCylinder.h"
#include "support/scratch_path.h"

namespace {

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file,
// so a caller can open the returned path at once.
std::string WriteScratch(const char* name, const std::string& text) {
  const std::string path = probe::ScratchPath(name);
  std::ofstream(path) << text;
  return path;
}

// Gives an empty string when the file cannot be opened, so a comparison with expected text then
// fails instead of stopping the test.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One input text with the return code, the exact console text and the number of records left in
// the global list afterwards.
struct ReaderCase {
  const char* name;
  const char* text;
  int rc;
  const char* message;
  int records;
};

// The first row must stay first, because the field test below reads its text through index 0.
// Failing rows expect 0 records even where an earlier record was good: in "second record bad" the
// valid sphere is dropped along with the short cylinder. "huge count, short file" reads one sphere
// and then fails on the absent kind of the second, whatever the count promised.
const ReaderCase kReaderCases[] = {
    {"sphere and cylinder", "2\n0 0.1 0.2 0.3 0.05 30 45\n1e9 3e9 1e9\n"
                            "1  0 0 0.01  0.04 0.08  0.01 90 0.02\n 2e9 1e9 1e9\n",
     1, "", 2},
    {"free layout", "1 0 0 0 0 1 10 10 5e8 5e8 1", 1, "", 1},
    {"count zero", "0\n", -1, "Invalid number ! \n", 0},
    {"count negative", "-4\n0 0 0 0 1 10 10 1 2 1\n", -1, "Invalid number ! \n", 0},
    {"count unreadable", "two\n", -1, "Invalid number ! \n", 0},
    {"empty file", "", -1, "Invalid number ! \n", 0},
    {"kind two", "1\n2 0 0 0 1 10 10 1 2 1\n", -1, "Invalid type ! \n", 0},
    {"kind missing", "1\n", -1, "Invalid type ! \n", 0},
    {"sphere short", "1\n0 0 0 0 1 10\n", -1, "Invalid sphere format ! \n", 0},
    {"sphere angle step zero", "1\n0 0 0 0 1 0 10 1 2 1\n", -1, "Invalid sphere format ! \n", 0},
    {"sphere polar step negative", "1\n0 0 0 0 1 10 -5 1 2 1\n", -1, "Invalid sphere format ! \n", 0},
    {"cylinder short", "1\n1 0 0 0 1 2 0.1 10\n", -1, "Invalid cylinder format ! \n", 0},
    {"cylinder radial step zero", "1\n1 0 0 0 1 2 0 10 0.1 1 2 1\n", -1, "Invalid cylinder format ! \n", 0},
    {"cylinder angle step negative", "1\n1 0 0 0 1 2 0.1 -10 0.1 1 2 1\n", -1,
     "Invalid cylinder format ! \n", 0},
    {"cylinder axial step zero", "1\n1 0 0 0 1 2 0.1 10 0 1 2 1\n", -1, "Invalid cylinder format ! \n", 0},
    {"frequency short", "1\n0 0 0 0 1 10 10\n1e9 2e9\n", -1, "Invalid frequency format ! \n", 0},
    {"frequency step zero", "1\n0 0 0 0 1 10 10\n1e9 2e9 0\n", -1, "Invalid frequency format ! \n", 0},
    {"frequency step negative", "1\n0 0 0 0 1 10 10\n2e9 1e9 -1e9\n", -1,
     "Invalid frequency format ! \n", 0},
    {"second record bad", "2\n0 0 0 0 1 10 10 1 2 1\n1 0 0 0 1 2 0.1 10\n", -1,
     "Invalid cylinder format ! \n", 0},
    {"huge count, short file", "2000000000\n0 0 0 0 1 10 10 1 2 1\n", -1, "Invalid type ! \n", 0},
};

TEST(SphereOrCylinderReader, GoodAndBadFiles) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteScratch("spherOrCylinder.txt", c.text);
    // The capture spans the read call alone and ends before the checks, so failure messages from
    // the checks do not mix with the text under test.
    testing::internal::CaptureStdout();
    const int rc = SphereOrCylinder_ReadFile(path);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(SphereOrCylinder_Count, c.records);
    EXPECT_EQ(int(SphereOrCylinder_Array.size()), c.records);
    // The record list is global; freeing it here keeps the two records of a good row from being
    // counted in the next one.
    SphereOrCylinder_Free();
    std::remove(path.c_str());
  }
}

TEST(SphereOrCylinderReader, FieldsInFileOrder) {
  const std::string path = WriteScratch("spherOrCylinder.txt", kReaderCases[0].text);
  ASSERT_EQ(SphereOrCylinder_ReadFile(path), 1);
  std::remove(path.c_str());
  // A fatal check, since the lines below index elements 0 and 1 and would read past the end of a
  // shorter list.
  ASSERT_EQ(SphereOrCylinder_Count, 2);
  // After the kind come the centre, the radius, the angle step and the polar step. The range 1e9
  // to 3e9 by 1e9 includes its stop value, hence three frequencies.
  const SphereOrCylinder_Record& s = SphereOrCylinder_Array[0];
  EXPECT_EQ(s.kind, 0);
  EXPECT_FLOAT_EQ(s.cx, 0.1f);
  EXPECT_FLOAT_EQ(s.cy, 0.2f);
  EXPECT_FLOAT_EQ(s.cz, 0.3f);
  EXPECT_FLOAT_EQ(s.radius, 0.05f);
  EXPECT_FLOAT_EQ(s.angleStep, 30.0f);
  EXPECT_FLOAT_EQ(s.polarStep, 45.0f);
  EXPECT_EQ(s.frequencies, (std::vector<float>{1e9f, 2e9f, 3e9f}));
  // A cylinder has two numbers more than a sphere: the height follows the radius, and the steps
  // come in the order radial, angular, axial. Its reversed frequency range is no format error; the
  // read still returns 1 and the list is just empty.
  const SphereOrCylinder_Record& c = SphereOrCylinder_Array[1];
  EXPECT_EQ(c.kind, 1);
  EXPECT_FLOAT_EQ(c.cz, 0.01f);
  EXPECT_FLOAT_EQ(c.radius, 0.04f);
  EXPECT_FLOAT_EQ(c.height, 0.08f);
  EXPECT_FLOAT_EQ(c.radialStep, 0.01f);
  EXPECT_FLOAT_EQ(c.angleStep, 90.0f);
  EXPECT_FLOAT_EQ(c.axialStep, 0.02f);
  EXPECT_TRUE(c.frequencies.empty());  // start above stop
  SphereOrCylinder_Free();
}

// An absent file returns 0 with no text, which sets it apart from -1 for a malformed file and 1
// for a good one.
TEST(SphereOrCylinderReader, MissingFileIsSilent) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(SphereOrCylinder_ReadFile(probe::ScratchPath("no_such_surface_file.txt")), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(SphereOrCylinder_Count, 0);
}

// Both ends belong to the list, so equal start and stop give one entry. Near 1e9 neighbouring
// floats lie 64 apart, so adding 1.0f returns the same value; the list has to end there, as
// repeated addition would never reach the stop.
TEST(SphereOrCylinderFrequencies, ListByRepeatedAddition) {
  struct Case {
    float start, stop, step;
    std::vector<float> expected;
  } cases[] = {
      {1e9f, 3e9f, 1e9f, {1e9f, 2e9f, 3e9f}},
      {1e9f, 1e9f, 1e9f, {1e9f}},
      {3e9f, 1e9f, 1e9f, {}},
      // a step below the precision of the start no longer advances the value
      {1e9f, 2e9f, 1.0f, {1e9f}},
  };
  for (const Case& c : cases) {
    SphereOrCylinder_Record r;
    SphereOrCylinder_FrequencyList(r, c.start, c.stop, c.step);
    EXPECT_EQ(r.frequencies, c.expected) << c.start << " " << c.stop << " " << c.step;
  }
  // Ten additions of 0.1f in single precision pass 1.0f: 1.0 itself is not listed.
  SphereOrCylinder_Record r;
  SphereOrCylinder_FrequencyList(r, 0.0f, 1.0f, 0.1f);
  // The entries run from 0 to about 0.9. The size check is fatal because back() on an empty list
  // is undefined.
  ASSERT_EQ(r.frequencies.size(), 10u);
  EXPECT_LT(r.frequencies.back(), 1.0f);
}

// One cell of width 1 m along each axis, the sample inside it; fields
// linear in the local index along x and constant along y and z.
class SphereOrCylinderTransform : public testing::Test {
 protected:
  // Points the global grid tables at arrays inside this fixture and sets up a single worker, so
  // the transform runs without a case file. The previous rank and worker count are kept for
  // TearDown.
  void SetUp() override {
    savedRank = Mpi_Rank;
    savedWorkers = Mpi_WorkerCount;
    Mpi_Rank = 1;
    Mpi_WorkerCount = 1;
    Grid_OriginX = Grid_OriginY = Grid_OriginZ = 0;
    Grid_NodeX = Grid_NodeY = Grid_NodeZ = nodes;
    Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = widths;
    Local_ToGlobalX = Local_ToGlobalY = Local_ToGlobalZ = toGlobal;
    // Builds the pointer levels that let a plain block be read as field[i][j][k]: a row pointer
    // for each i and j, a plane pointer for each i, and one top pointer per component. The links
    // stay valid when Fill changes the numbers, since the storage does not move.
    for (int c = 0; c < 6; ++c) {
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) rows[c][i][j] = values[c][i][j];
        planes[c][i] = rows[c][i];
      }
      arrays[c] = planes[c];
    }
    // With this flag at 0 each step counts with weight 1; the sub-sampling test turns it on. The
    // window factor of 0.5 set below scales all expected sums.
    Dft_Enabled = 0;
    Case_TimeStep = 1e-12f;
    Source_WindowFactor = 0.5f;
  }
  // The grid pointers refer to members of this object, which is destroyed after the test, so they
  // are cleared to keep later code from following them. The output name test further down also
  // relies on finding no grid.
  void TearDown() override {
    Mpi_Rank = savedRank;
    Mpi_WorkerCount = savedWorkers;
    Grid_NodeX = Grid_NodeY = Grid_NodeZ = nullptr;
    Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = nullptr;
    Local_ToGlobalX = Local_ToGlobalY = Local_ToGlobalZ = nullptr;
  }
  // Component c: base[c] + slope[c] * i at local node (i, j, k).
  void Fill(const float base[6], const float slope[6]) {
    // With no change along j and k, linear interpolation gives base + slope * u, where u is the
    // position along x in the cell. Base 1 and slope 4 at u = 0.25 give 2, whatever y and z are.
    for (int c = 0; c < 6; ++c)
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          for (int k = 0; k < 2; ++k) values[c][i][j][k] = base[c] + slope[c] * float(i);
  }
  // Builds by hand a record ready for the transform, with one sample and one frequency. c0, c1, c2
  // are radius, theta, phi for a sphere and radius, angle, height above the base for a cylinder,
  // with angles in degrees.
  static SphereOrCylinder_Record OneSample(int kind, float c0, float c1, float c2, float cx,
                                           float cy, float cz) {
    SphereOrCylinder_Record r;
    r.kind = kind;
    r.cx = cx;
    r.cy = cy;
    r.cz = cz;
    r.radius = c0;
    r.frequencies = {1e9f};
    r.samples.push_back({c0, c1, c2, 0, 0, 0});
    // Has to come after the centre is set, because the cell position is worked out from the record
    // as well as the sample. Fractions and samples run in parallel, one entry each.
    r.fractions.push_back(SphereOrCylinder_CellFractions(r, r.samples[0]));
    // One sample times one frequency makes a single entry in each of the twelve tables, started at
    // 0 because the transform adds to it.
    for (auto& t : r.tables) t.assign(1, 0.0f);
    r.ready = true;
    return r;
  }

  int savedRank = 0, savedWorkers = 1;
  float nodes[3] = {0, 1, 2};
  float widths[3] = {1, 1, 1};
  int toGlobal[2] = {0, 1};
  // Component order is Ex, Ey, Ez, Hx, Hy, Hz, each with two nodes per axis, the corners of the
  // one cell that holds the sample.
  float values[6][2][2][2] = {};
  float* rows[6][2][2];
  float** planes[6][2];
  float*** arrays[6];
};

TEST_F(SphereOrCylinderTransform, ProjectionInterpolationAndPhases) {
  const float base[6] = {1, 2, 3, -1, 0.5f, 4};
  const float slope[6] = {4, 0, 0, 0, 2, 0};
  Fill(base, slope);
  const double omega = 6.283185308 * 1e9;
  const int n = 7;
  // The electric phase uses step 7.5 and the magnetic one step 7, about 0.0471 and 0.0440 rad.
  const float tE = float((n + 0.5) * omega * 1e-12), tH = float(omega * n * 1e-12);
  struct Case {
    const char* name;
    int kind;
    float c0, c1, c2, cx, cy, cz;
    // Expected components before weighting: E (r, theta, third), H likewise.
    float expected[6];
  } cases[] = {
      // sphere point at phi = 90, theta = 90: (0.25, 0.5, 0.75); Ex = 1 + 4 u = 2,
      // Hy = 0.5 + 2 u = 1; r = +y, theta = -z, phi = -x
      {"sphere", 0, 0.2f, 90, 90, 0.25f, 0.3f, 0.75f, {2, -3, -2, 1, -4, 1}},
      // sphere point on the +z axis: r = z, theta = x (phi 0), phi = y
      {"sphere pole", 0, 0.5f, 0, 0, 0.5f, 0.5f, 0.25f, {3, 3, 2, 4, -1, 1.5f}},
      // cylinder side at angle 0: r = x, theta = y, z unchanged; x = 0.75
      {"cylinder", 1, 0.5f, 0, 0.6f, 0.25f, 0.5f, 0.0f, {4, 2, 3, -1, 2, 4}},
      // cylinder side at angle 90: r = y, theta = -x; x = 0.5
      {"cylinder 90", 1, 0.25f, 90, 0.4f, 0.5f, 0.25f, 0.0f, {2, -3, 3, 1.5f, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, so its tables hold the contribution of this one step and nothing
    // from the case before.
    SphereOrCylinder_Record r = OneSample(c.kind, c.c0, c.c1, c.c2, c.cx, c.cy, c.cz);
    SphereOrCylinder_DFT(r, n, arrays[0], arrays[1], arrays[2], arrays[3], arrays[4], arrays[5]);
    // Component q has its real part in table 2q and its imaginary part in 2q + 1. The first three
    // take the electric phase, the rest the magnetic one; q = 4, the magnetic theta part, lands in
    // tables 8 and 9. The minus sign on the sine comes from the factor exp(-j omega t).
    for (int q = 0; q < 6; ++q) {
      const float t = q < 3 ? tE : tH;
      EXPECT_NEAR(r.tables[2 * q][0], c.expected[q] * std::cos(t) * 0.5f, 2e-5) << q;
      EXPECT_NEAR(r.tables[2 * q + 1][0], -c.expected[q] * std::sin(t) * 0.5f, 2e-5) << q;
    }
  }
}

TEST_F(SphereOrCylinderTransform, SumsAccumulateAndSubSample) {
  const float base[6] = {1, 0, 0, 0, 0, 0};
  const float slope[6] = {0, 0, 0, 0, 0, 0};
  Fill(base, slope);
  // At angle 0 the radial direction is x, so the constant Ex = 1 goes unchanged into tables 0 and
  // 1, and the expected sums are weights alone.
  SphereOrCylinder_Record r = OneSample(1, 0.5f, 0, 0.5f, 0.0f, 0.5f, 0.0f);
  // M = trunc(0.2 / 1e9 / 1e-11) in single precision (19 or 20): only
  // multiples of M are taken, each weighted by M.
  Dft_Enabled = 1;
  Source_FreqHigh = 1e9f;
  Case_TimeStep = 1e-11f;
  // One period of 1e-9 s is 100 steps, and a fifth of that is 20. Rounding can leave the quotient
  // just under 20, which truncates to 19, so the test computes the factor with the same
  // single-precision expression and accepts both.
  const int m = int(Dft_SampleFactor * (1.0f / Source_FreqHigh) / Case_TimeStep);
  ASSERT_GE(m, 19);
  ASSERT_LE(m, 20);
  double re = 0, im = 0;
  // In 45 steps three are taken, 0, 20 and 40, or 0, 19 and 38. Calling the transform at the other
  // steps as well shows that it skips them by itself.
  for (int n = 0; n < 45; ++n) {
    SphereOrCylinder_DFT(r, n, arrays[0], arrays[1], arrays[2], arrays[3], arrays[4], arrays[5]);
    if (n % m == 0) {
      // double(1e-11f) keeps the rounding of the single-precision time step; a plain 1e-11 would
      // be a slightly different number.
      const float t = float((n + 0.5) * 6.283185308 * 1e9 * double(1e-11f));
      re += std::cos(t) * float(m) * 0.5f;
      im -= std::sin(t) * float(m) * 0.5f;
    }
  }
  EXPECT_NEAR(r.tables[0][0], re, 1e-4);
  EXPECT_NEAR(r.tables[1][0], im, 1e-4);
  EXPECT_NEAR(r.tables[6][0], 0.0, 1e-12);  // no magnetic field
}

TEST(SphereOrCylinderTable, ExactTextOfBothKinds) {
  SphereOrCylinder_Record s;
  s.kind = 0;
  s.frequencies = {1.5e9f, 2e9f};
  s.samples = {{0.05f, 30, 45, 0, 0, 0}};
  // Table t holds t + 1 for the first frequency, so the printed row must read 1 to 12 and a
  // swapped column shows at once. The second entry, negative and a thousand times smaller, belongs
  // to the second frequency and also covers signs and negative exponents.
  for (int t = 0; t < 12; ++t) s.tables[t] = {float(t + 1), -float(t + 1) * 1e-3f};
  s.outputName = probe::ScratchPath("sphereOrCylinder0.dat");
  SphereOrCylinder_Write(s);
  // Compared byte for byte, including the blank before the first line break, which the cylindrical
  // title lacks. A row has fifteen columns: the first three sample values and the twelve tables;
  // the last three sample values are not printed.
  EXPECT_EQ(ReadAll(s.outputName),
            "Coordinate type: Spherical coordinate \n"
            "  radius         theta        phi         ErReal        ErImag        EthReal        EthImag"
            "        EphiReal        EphiImag        HrReal        HrImag        HthReal        HthImag"
            "        HphiReal        HphiImag\n"
            "freq = 1.500000GHz\n"
            "5.000e-02   3.000e+01   4.500e+01   1.000e+00   2.000e+00   3.000e+00   4.000e+00   "
            "5.000e+00   6.000e+00   7.000e+00   8.000e+00   9.000e+00   1.000e+01   1.100e+01   1.200e+01\n"
            "freq = 2.000000GHz\n"
            "5.000e-02   3.000e+01   4.500e+01   -1.000e-03   -2.000e-03   -3.000e-03   -4.000e-03   "
            "-5.000e-03   -6.000e-03   -7.000e-03   -8.000e-03   -9.000e-03   -1.000e-02   -1.100e-02   "
            "-1.200e-02\n");
  std::remove(s.outputName.c_str());

  SphereOrCylinder_Record c;
  c.kind = 1;  // empty frequency list: the two header lines only
  c.outputName = probe::ScratchPath("sphereOrCylinder1.dat");
  SphereOrCylinder_Write(c);
  EXPECT_EQ(ReadAll(c.outputName),
            "Coordinate type: Cylindrical coordinate\n"
            "   radius        theta          z         ErReal        ErImag        EthReal        EthImag"
            "        EzReal        EzImag        HrReal        HrImag        HthReal        HthImag"
            "        HzReal        HzImag\n");
  std::remove(c.outputName.c_str());
}

// A path in a folder that does not exist makes the open fail; the writer must name the path on the
// console and return normally.
TEST(SphereOrCylinderTable, UnwritableFileIsReported) {
  SphereOrCylinder_Record s;
  s.outputName = "/nonexistent-folder/sphereOrCylinder0.dat";
  testing::internal::CaptureStdout();
  SphereOrCylinder_Write(s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "VEXO Solver cannot open file /nonexistent-folder/sphereOrCylinder0.dat to write ! \n");
}

}  // namespace

namespace {

// ReadSpec in a working folder of its own holding a two-sphere file.
class SphereOrCylinderSetUp : public testing::Test {
 protected:
  // Saves the globals that decide whether tables are built, then sets the values under which they
  // are: one worker, no runs per group, one configuration. Tests change one of these at a time.
  void SetUp() override {
    savedRank = Mpi_Rank;
    savedWorkers = Mpi_WorkerCount;
    savedGroups = Group_Multiple;
    savedConfigs = Opt_ConfigMap;
    std::strncpy(savedDir, Run_WorkDir, sizeof savedDir);
    dir = probe::ScratchPath("sphere_cylinder_dir");
    // The folder has to exist before the stream opens the file, since an output stream creates
    // files but no folders.
    QDir().mkpath(QString::fromStdString(dir));
    std::strncpy(Run_WorkDir, dir.c_str(), sizeof Run_WorkDir - 1);
    file = dir + "/spherOrCylinder.txt";
    std::ofstream(file) << "2\n0 1 1 1 0.1 90 90 1e9 2e9 1e9\n0 1 1 1 0.1 90 90 1e9 2e9 1e9\n";
    Mpi_Rank = 1;
    Mpi_WorkerCount = 1;
    Group_Multiple = 0;
    Opt_ConfigMap = {{0, 0}};
  }
  // Frees the records, deletes the folder with any tables written into it, and then puts back the
  // globals, so later tests see the state from before SetUp.
  void TearDown() override {
    SphereOrCylinder_Free();
    std::remove(file.c_str());
    QDir(QString::fromStdString(dir)).removeRecursively();
    Mpi_Rank = savedRank;
    Mpi_WorkerCount = savedWorkers;
    Group_Multiple = savedGroups;
    Opt_ConfigMap = savedConfigs;
    std::strncpy(Run_WorkDir, savedDir, sizeof Run_WorkDir);
  }
  int savedRank = 0, savedWorkers = 1, savedGroups = 0;
  std::map<int, int> savedConfigs;
  // Sized from the global buffer itself, so the copies in SetUp and TearDown cover its full length
  // and follow any change of its size.
  char savedDir[sizeof Run_WorkDir] = {};
  std::string dir, file;
};

// The first row meets all conditions and gets both records; each other row breaks one condition
// and gets none. Several workers or runs per group are passed over silently, while a second
// configuration is explained to the user.
TEST_F(SphereOrCylinderSetUp, TablesOnlyForOneWorkerOneGroupRunOneConfiguration) {
  struct Case {
    const char* name;
    int workers, groupRuns, configs;
    int records;
    bool message;
  } cases[] = {
      {"one worker", 1, 0, 1, 2, false},
      {"two workers", 2, 0, 1, 0, false},
      {"runs per group", 1, 1, 1, 0, false},
      {"two configurations", 1, 0, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mpi_WorkerCount = c.workers;
    Group_Multiple = c.groupRuns;
    Opt_ConfigMap.clear();
    // The number of map entries stands for the number of configurations: 2 gives {0: 0, 1: 1}.
    for (int k = 0; k < c.configs; ++k) Opt_ConfigMap[k] = k;
    testing::internal::CaptureStdout();
    SphereOrCylinder_ReadSpec();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(SphereOrCylinder_Count, c.records);
    if (c.message) {
      // The message must name the file and the reason, and the single line break shows that it is
      // printed once for the file and not once per sphere.
      EXPECT_NE(out.find(file), std::string::npos) << out;
      EXPECT_NE(out.find("one parameter configuration"), std::string::npos) << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    } else {
      EXPECT_EQ(out, "");
    }
    // Clears the two records of the first row, so that a row expecting 0 does not find them still
    // in the list.
    SphereOrCylinder_Free();
  }
}

TEST_F(SphereOrCylinderSetUp, OutputNamesCountFromZeroInFileOrder) {
  // The grid is absent here: every point is dropped, the tables are empty.
  SphereOrCylinder_ReadSpec();
  // Both records stay in the list although they have no points left, and the number in the name is
  // the position in the file.
  ASSERT_EQ(SphereOrCylinder_Count, 2);
  EXPECT_EQ(SphereOrCylinder_Array[0].outputName, dir + "/sphereOrCylinder0.dat");
  EXPECT_EQ(SphereOrCylinder_Array[1].outputName, dir + "/sphereOrCylinder1.dat");
  SphereOrCylinder_Out();
  // 39 is the length of the spherical title line with its trailing blank and line break.
  EXPECT_EQ(ReadAll(dir + "/sphereOrCylinder1.dat").substr(0, 39), "Coordinate type: Spherical coordinate \n");
  // 2 GHz is the last entry of the range 1e9 to 2e9, so finding its line shows that the writer
  // goes through the whole frequency list even with no rows to print.
  EXPECT_NE(ReadAll(dir + "/sphereOrCylinder1.dat").find("freq = 2.000000GHz\n"), std::string::npos);
}

}  // namespace
