// The reader of the per-worker material files: the segments it makes from
// a worker's .smd lines, the lines it keeps, and the files it refuses.
#include <gtest/gtest.h>

#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Parallel.h"
#include "materials/Distributed_Material.h"
#include "smd_writer.h"
#include "support/scratch_path.h"

#include <unistd.h>

namespace {

using Writer = Case_Writer;
// The two boxes of the fixture split this 9 x 6 x 5 grid at x = 4, and the same counts go to every
// writer call, so the boxes have to be changed with them.
const std::array<int, 3> kCells{9, 6, 5};

// An index of -1 marks a change without dispersive material; kind keeps the default of the entry
// type.
Writer::EMaterialEntry Change(int n, float position, float eps, float sigma, int disp = -1, float weight = 0.0f,
                              float density = 0.0f) {
  Writer::EMaterialEntry e;
  e.n = n;
  e.position = position;
  e.eps = eps;
  e.sigma = sigma;
  e.dispersiveIndex = disp;
  e.weight = weight;
  e.density = density;
  return e;
}

// The fatal path prints on standard output; death tests read the error
// stream.
void ToStderr() {
  // Text still buffered has to leave before the descriptor is redirected, or it would come out on
  // the error stream among the text being matched.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// The loader takes its input from global variables, so the fixture saves those it changes, points
// them at a scratch case and puts them back after each test.
class DistributedMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = probe::ScratchPath("distributed_material");
    QDir().mkpath(QString::fromStdString(folder_));
    saveProject_ = Run_ProjectPath;
    saveTable_ = Case_SubdomainTable;
    saveMagnetic_ = Case_MagneticFlag;
    saveAuto_ = Parallel_AutoDivision;
    Run_ProjectPath = folder_ + "/case";
    // The boxes share the plane x = 4. Worker 1 starts its lines one node lower, at 3, which is
    // why a line at i = 3 can reach it and has to be dropped.
    boxes_ = {{0, 4, 0, 6, 0, 5}, {4, 9, 0, 6, 0, 5}};
    Case_SubdomainTable.clear();
    for (const smd::Box& b : boxes_) Case_SubdomainTable.push_back({b.x0, b.x1, b.y0, b.y1, b.z0, b.z1});
    Case_MagneticFlag = 1;
    Parallel_AutoDivision = 0;
    // Only the x axis gets a pole. The byte offsets in the corruption test count on this: x takes
    // 3 + 6 * 4 = 27 bytes, the empty y and z blocks 3 each.
    Writer::DispersivePoles poles;
    poles[0].push_back({0.1f, 0.0f, 0.2f, 0.0f, 0.9f, 0.0f});
    contents_.dispersive = {poles};
    Writer::EMaterialEntry marker;
    marker.kind = 4;
    marker.n = 6;
    marker.position = 0.25f;
    // x line (j 2, k 3): eps 3 from node 2, the marker in cell 6, vacuum
    // from node 7.
    contents_.electric.push_back(
        {0, 2, 3, {Change(2, 0.5f, 3.0f, 0.1f, 0, 0.5f, 2.0f), marker, Change(7, 0.0f, 1.0f, 0.0f)}});
    // y line at i = 3: the ghost position of the second worker.
    contents_.electric.push_back({1, 1, 3, {Change(1, 0.0f, 2.0f, 0.0f)}});
    // A z line at i = 5, j = 2, inside the second box only: mu 2 from node 1, back to 1 from node
    // 3.
    contents_.magnetic.push_back({2, 5, 2, {{1, 0.0f, 2.0f, 1.0f}, {3, 0.0f, 1.0f, 0.0f}}});
    contents_.hasMagnetic = true;
  }
  void TearDown() override {
    QDir(QString::fromStdString(folder_)).removeRecursively();
    Run_ProjectPath = saveProject_;
    Case_SubdomainTable = saveTable_;
    Case_MagneticFlag = saveMagnetic_;
    Parallel_AutoDivision = saveAuto_;
  }
  // A failed ASSERT leaves only this helper; the calling test carries on.
  void WriteFiles() { ASSERT_TRUE(smd::WriteAll(Run_ProjectPath, contents_, boxes_, kCells)); }
  std::string Smd(int w) const { return Run_ProjectPath + "-" + std::to_string(w) + ".smd"; }

  std::string folder_, saveProject_;
  std::vector<SubdomainRow> saveTable_;
  int saveMagnetic_ = 0, saveAuto_ = 0;
  std::vector<smd::Box> boxes_;
  smd::Contents contents_;
};

TEST_F(DistributedMaterialTest, WorkerLinesBecomeSegmentsOfTheReceivedForm) {
  WriteFiles();
  // The old contents show that loading replaces rather than appends: appending would leave 3 + 4 =
  // 7 segments.
  std::vector<EdgeSegment> segments(3);  // received lines: replaced
  std::vector<int32_t> counts{3};
  LoadDistributedMaterial(1, segments, counts);
  // The second worker: origin x 3 (one below its box), the y line at i = 3
  // dropped.
  EXPECT_EQ(Smd_Origin[0], 3);
  ASSERT_EQ(counts.size(), 1u);
  ASSERT_EQ(counts[0], 4);
  ASSERT_EQ(segments.size(), 4u);
  // Each line opens with a plain vacuum segment at the origin, even when a material is already in
  // force there. The reference is not to be used after the second load into segments below.
  const EdgeSegment& start = segments[0];
  EXPECT_EQ(start.axis, 0);
  EXPECT_EQ(start.i, 3);
  EXPECT_EQ(start.j, 2);
  EXPECT_EQ(start.k, 3);
  EXPECT_EQ(start.eps, 1.0f);
  EXPECT_EQ(start.dispersiveIndex, -1);
  // The material in force at the origin, then the marker, then vacuum.
  EXPECT_EQ(segments[1].i, 3);
  // The change was written at node 2, offset 0.5. That lies before the origin 3, so it is moved to
  // the origin and its offset becomes 0.
  EXPECT_EQ(segments[1].position, 0.0f);
  EXPECT_EQ(segments[1].eps, 3.0f);
  EXPECT_EQ(segments[1].dispersiveIndex, 0);
  EXPECT_EQ(segments[1].dispersiveWeight, 0.5f);
  // The written density 2.0 comes back multiplied by 1000.
  EXPECT_EQ(segments[1].density, 2000.0f);
  EXPECT_EQ(segments[2].i, 6);
  EXPECT_EQ(segments[2].pecCrossing, 1);
  EXPECT_EQ(segments[2].secondCrossing, 1);
  EXPECT_EQ(segments[2].dispersiveWeight, 1.0f);
  EXPECT_EQ(segments[2].position, 0.25f);
  EXPECT_EQ(segments[3].i, 7);
  EXPECT_EQ(segments[3].eps, 1.0f);

  std::vector<CellSegment> magnetic(2);
  std::vector<int32_t> magneticCounts{2};
  LoadDistributedMMaterial(1, magnetic, magneticCounts);
  ASSERT_EQ(magneticCounts.size(), 1u);
  EXPECT_EQ(magneticCounts[0], 3);
  ASSERT_EQ(magnetic.size(), 3u);
  // Indices stay those of the whole grid, not counted from the worker's box or origin.
  EXPECT_EQ(magnetic[0].i, 5);
  EXPECT_EQ(magnetic[0].mu, 1.0f);
  EXPECT_EQ(magnetic[1].k, 1);
  EXPECT_EQ(magnetic[1].mu, 2.0f);
  EXPECT_EQ(magnetic[2].k, 3);

  // The first worker keeps both electric lines (the y line lies in its box).
  LoadDistributedMaterial(0, segments, counts);
  // A box that starts at 0 has no node below it, so the origin stays at 0.
  EXPECT_EQ(Smd_Origin[0], 0);
  EXPECT_EQ(counts.size(), 2u);
  // Its magnetic line lies outside it (x 5): dropped.
  LoadDistributedMMaterial(0, magnetic, magneticCounts);
  EXPECT_TRUE(magneticCounts.empty());
}

TEST_F(DistributedMaterialTest, MissingFilesAndAComputedDivisionKeepTheReceivedLines) {
  // The counts add up to the three segments set up in each row: two for the first line, one for
  // the second.
  const std::vector<int32_t> received{2, 1};
  struct Row {
    const char* name;
    bool pal, smd, computed;
    const char* says;
  };
  const Row rows[] = {{"no .pal", false, true, false, "no parallel-settings file"},
                      {"no .smd", true, false, false, "no material data file"},
                      {"computed division", true, true, true, "The division was computed"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both files are written anew for each row, since the row before may have removed one.
    WriteFiles();
    if (!row.pal) std::remove((Run_ProjectPath + ".pal").c_str());
    if (!row.smd) std::remove(Smd(0).c_str());
    Parallel_AutoDivision = row.computed ? 1 : 0;
    std::vector<EdgeSegment> segments(3);
    std::vector<int32_t> counts = received;
    testing::internal::CaptureStdout();
    LoadDistributedMaterial(0, segments, counts);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(counts, received);
    EXPECT_EQ(segments.size(), 3u);
    EXPECT_NE(out.find(row.says), std::string::npos) << out;
    if (!row.computed) {
      // A row that has its .pal file lacks the .smd, so the message must name whichever file is
      // absent. The computed division has both files and ignores them, hence no path is expected.
      EXPECT_NE(out.find(row.pal ? Smd(0) : Run_ProjectPath + ".pal"), std::string::npos) << out;
    }
    // Nothing for the magnetic lines either.
    std::vector<CellSegment> magnetic(1);
    std::vector<int32_t> magneticCounts{1};
    LoadDistributedMMaterial(0, magnetic, magneticCounts);
    EXPECT_EQ(magneticCounts.size(), 1u);
  }
}

// Every refusal names the file, the worker and the byte offset; the run
// ends with status 1.
TEST_F(DistributedMaterialTest, CorruptFilesAreRefusedWithFileWorkerAndOffset) {
  // Worker 0's bytes include the magnetic line at x = 5, although loading drops it for this
  // worker; the last row needs that line to be there.
  const std::vector<uint8_t> good = smd::SmdBytes(contents_, boxes_[0], kCells);
  // Layout: 80, count, the pole blocks of x (one pole), y and z (none),
  // FF FF, 94 FF FF.
  const std::size_t electric = 3 + 27 + 3 + 3 + 2;
  // The electric section starts at byte 38, and its three-byte header puts the first line at 41.
  const std::size_t firstLine = electric + 3;
  std::size_t magneticSection = 0;
  // The electric end mark 95 FF FF followed directly by 110 locates the magnetic section, so its
  // offset need not be worked out from the length of the electric lines.
  for (std::size_t at = firstLine; at + 2 < good.size(); ++at)
    if (good[at] == 95 && good[at + 1] == 0xFF && good[at + 2] == 0xFF && good[at + 3] == 110) {
      magneticSection = at + 3;
      break;
    }
  // Zero means the mark was not found; the magnetic rows would then damage the wrong bytes.
  ASSERT_GT(magneticSection, 0u);
  struct Row {
    const char* name;
    std::size_t at;
    int value;        // the byte written there; -1 cuts the file at `at`
    std::size_t offset;
    const char* why;
  };
  // The reported offset is that of the damaged byte, or the end of the data for the cut: 41 + 9 =
  // 50 bytes remain and the offset is 50. The magnetic rows are refused by the electric load as
  // well, so that call already checks the magnetic section.
  const Row rows[] = {
      {"wrong first section code", 0, 81, 0, "does not start with the dispersive section"},
      {"wrong electric section code", electric, 93, electric, "does not start with 94"},
      {"unknown line byte", firstLine, 'X', firstLine, "unknown line byte in the electric lines"},
      {"cut inside a line", firstLine + 9, -1, firstLine + 9, "the data ends inside an electric line"},
      {"wrong magnetic section code", magneticSection, 109, magneticSection, "does not start with 110"},
      {"code 2 inside a magnetic line", magneticSection + 3 + 6, 2, magneticSection + 3 + 6,
       "a code other than 1 or 3 inside a magnetic line"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFiles();
    // Starting from the good bytes keeps each row to a single fault.
    std::vector<uint8_t> bytes = good;
    if (row.value < 0)
      bytes.resize(row.at);
    else
      bytes[row.at] = uint8_t(row.value);
    ASSERT_TRUE(smd::SaveBytes(Smd(0), bytes));
    // The pattern is a regular expression, so the literal parentheses of the message are escaped.
    const std::string pattern = "corrupt material data file " + Smd(0) + " \\(worker 0, byte offset " +
                                std::to_string(row.offset) + "\\): .*" + row.why;
    // The statement runs in a child process, so neither the exit nor the redirected output touches
    // the test itself.
    EXPECT_EXIT(
        {
          ToStderr();
          std::vector<EdgeSegment> segments;
          std::vector<int32_t> counts;
          LoadDistributedMaterial(0, segments, counts);
        },
        testing::ExitedWithCode(1), pattern);
  }
}

// A .pal file that exists but lacks the worker ends the run, whereas a missing .pal only keeps the
// received lines.
TEST_F(DistributedMaterialTest, ParallelSettingsWithoutTheWorkersLineIsRefused) {
  WriteFiles();
  const std::vector<smd::Box> one(boxes_.begin(), boxes_.begin() + 1);
  {
    // Only the settings file is replaced, now listing worker 0 alone; worker 1's .smd stays in
    // place, so the refusal can come only from the absent line. Closing the file flushes it before
    // the loader reads it.
    std::FILE* f = std::fopen((Run_ProjectPath + ".pal").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(smd::PalText(one, kCells).c_str(), f);
    std::fclose(f);
  }
  EXPECT_EXIT(
      {
        ToStderr();
        std::vector<EdgeSegment> segments;
        std::vector<int32_t> counts;
        LoadDistributedMaterial(1, segments, counts);
      },
      testing::ExitedWithCode(1), "parallel-settings file .*case.pal holds no line for worker 1");
}

}  // namespace
