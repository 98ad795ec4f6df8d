#include "case/Case_Division.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"

using namespace CaseRecord;

namespace {

using Kinds = std::array<int, 6>;

void facesOf(const std::vector<SubdomainRow>& table, int w, const int cells[3], const Kinds& K,
             const Kinds& l, Kinds& kinds, Kinds& layers) {
  Case_FaceKindsOfBox(table, w, cells, K.data(), l.data(), kinds.data(), layers.data());
}

}  // namespace

// Face kinds and PML layers of every box of a table, against hand-made
// predictions.
TEST(CaseFaces, KindsAndLayersOfEachBox) {
  struct Row {
    const char* what;
    std::array<int, 3> cells;
    std::vector<SubdomainRow> table;
    Kinds K, l;
    std::vector<Kinds> kinds, layers;
  };
  const Row rows[] = {
      {"two boxes split along x at 50 of 100",
       {100, 20, 10},
       {{0, 50, 0, 20, 0, 10}, {50, 100, 0, 20, 0, 10}},
       {4, 4, 0, 2, 5, 1},
       {8, 8, 0, 0, 0, 0},
       {{4, 7, 0, 2, 5, 1}, {7, 4, 0, 2, 5, 1}},
       {{8, 0, 0, 0, 0, 0}, {0, 8, 0, 0, 0, 0}}},
      {"periodic faces stay periodic on every box that touches them",
       {8, 8, 4},
       {{0, 4, 0, 4, 0, 4}, {4, 8, 0, 4, 0, 4}, {0, 4, 4, 8, 0, 4}, {4, 8, 4, 8, 0, 4}},
       {6, 6, 6, 6, 8, 8},
       {0, 0, 0, 0, 3, 3},
       {{6, 7, 6, 7, 8, 8}, {7, 6, 6, 7, 8, 8}, {6, 7, 7, 6, 8, 8}, {7, 6, 7, 6, 8, 8}},
       {{0, 0, 0, 0, 3, 3}, {0, 0, 0, 0, 3, 3}, {0, 0, 0, 0, 3, 3}, {0, 0, 0, 0, 3, 3}}},
      {"a two-dimensional case keeps kind 9 on its flat axis",
       {8, 6, 0},
       {{0, 8, 0, 3, 0, 0}, {0, 8, 3, 6, 0, 0}},
       {4, 4, 0, 0, 9, 9},
       {5, 5, 0, 0, 0, 0},
       {{4, 4, 0, 7, 9, 9}, {4, 4, 7, 0, 9, 9}},
       {{5, 5, 0, 0, 0, 0}, {5, 5, 0, 0, 0, 0}}},
      {"three boxes in a row along z",
       {4, 4, 9},
       {{0, 4, 0, 4, 6, 9}, {0, 4, 0, 4, 0, 3}, {0, 4, 0, 4, 3, 6}},
       {0, 0, 0, 0, 4, 4},
       {0, 0, 0, 0, 2, 2},
       {{0, 0, 0, 0, 7, 4}, {0, 0, 0, 0, 4, 7}, {0, 0, 0, 0, 7, 7}},
       {{0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 2, 0}, {0, 0, 0, 0, 0, 0}}},
      // A gap leaves an interior face without a neighbour: kind 0, no layers
      // (the record reader refuses such tables before they get here).
      {"a box table with a gap",
       {10, 4, 4},
       {{0, 4, 0, 4, 0, 4}, {6, 10, 0, 4, 0, 4}},
       {4, 4, 4, 4, 4, 4},
       {2, 2, 2, 2, 2, 2},
       {{4, 0, 4, 4, 4, 4}, {0, 4, 4, 4, 4, 4}},
       {{2, 0, 2, 2, 2, 2}, {0, 2, 2, 2, 2, 2}}},
  };
  for (const Row& r : rows) {
    for (std::size_t w = 0; w < r.table.size(); ++w) {
      Kinds kinds{}, layers{};
      facesOf(r.table, int(w), r.cells.data(), r.K, r.l, kinds, layers);
      EXPECT_EQ(kinds, r.kinds[w]) << r.what << ", box " << w;
      EXPECT_EQ(layers, r.layers[w]) << r.what << ", box " << w;
    }
  }
}

TEST(CaseDivision, BoxesMustTileTheGridExactly) {
  const int cells[3] = {10, 6, 4};
  const int flat[3] = {8, 6, 0};
  struct Row {
    const char* what;
    const int* cells;
    std::vector<SubdomainRow> boxes;
    bool tiles;
  };
  const Row rows[] = {
      {"one box", cells, {{0, 10, 0, 6, 0, 4}}, true},
      {"two halves", cells, {{0, 5, 0, 6, 0, 4}, {5, 10, 0, 6, 0, 4}}, true},
      {"no box", cells, {}, false},
      {"gap", cells, {{0, 4, 0, 6, 0, 4}, {5, 10, 0, 6, 0, 4}}, false},
      {"overlap", cells, {{0, 6, 0, 6, 0, 4}, {4, 10, 0, 6, 0, 4}}, false},
      // The volumes add up, but the overlap hides the gap at x 8 .. 10.
      {"overlap as large as a gap", cells, {{0, 5, 0, 6, 0, 4}, {3, 8, 0, 6, 0, 4}}, false},
      {"beyond the grid", cells, {{0, 5, 0, 6, 0, 4}, {5, 11, 0, 6, 0, 4}}, false},
      {"empty box", cells, {{0, 10, 0, 6, 0, 4}, {3, 3, 0, 6, 0, 4}}, false},
      {"negative bound", cells, {{-1, 10, 0, 6, 0, 4}}, false},
      {"two-dimensional", flat, {{0, 8, 0, 3, 0, 0}, {0, 8, 3, 6, 0, 0}}, true},
      {"flat axis with a bound", flat, {{0, 8, 0, 6, 0, 1}}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(Case_BoxesTileGrid(r.boxes, r.cells), r.tiles) << r.what;
}

TEST(CaseDivision, PowerOfTwoSplitOnOneHost) {
  // 100 x 50 x 20 on 8 workers: x, x again (tie goes to x), then y.
  const int cells[3] = {100, 50, 20};
  std::vector<SubdomainRow> boxes;
  int counts[3] = {0, 0, 0};
  ASSERT_TRUE(Case_PowerOfTwoSplit(8, cells, boxes, counts));
  EXPECT_EQ(counts[0], 4);
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(counts[2], 1);
  ASSERT_EQ(boxes.size(), 8u);
  // x fastest: box m = i + 4 j.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) {
      const SubdomainRow& b = boxes[std::size_t(i + 4 * j)];
      EXPECT_EQ(b.x0, 25 * i);
      EXPECT_EQ(b.x1, 25 * (i + 1));
      EXPECT_EQ(b.y0, 25 * j);
      EXPECT_EQ(b.y1, 25 * (j + 1));
      EXPECT_EQ(b.z0, 0);
      EXPECT_EQ(b.z1, 20);
    }
  EXPECT_TRUE(Case_BoxesTileGrid(boxes, cells));

  // The last part takes the remainder.
  const int odd[3] = {11, 3, 3};
  ASSERT_TRUE(Case_PowerOfTwoSplit(2, odd, boxes, counts));
  EXPECT_EQ(boxes[0].x1, 5);
  EXPECT_EQ(boxes[1].x0, 5);
  EXPECT_EQ(boxes[1].x1, 11);

  // Halving small axes down to empty parts is refused, so that the general
  // decomposition can take over.
  const int small[3] = {4, 4, 0};
  EXPECT_FALSE(Case_PowerOfTwoSplit(32, small, boxes, counts));
  const int thin[3] = {3, 1, 1};
  EXPECT_FALSE(Case_PowerOfTwoSplit(4, thin, boxes, counts));
}

TEST(CaseDivision, TwoDimensionalPowerOfTwoSplitLeavesTheFlatAxis) {
  const int cells[3] = {8, 6, 0};
  std::vector<SubdomainRow> boxes;
  int counts[3];
  ASSERT_TRUE(Case_PowerOfTwoSplit(4, cells, boxes, counts));
  EXPECT_EQ(counts[2], 1);
  for (const SubdomainRow& b : boxes) {
    EXPECT_EQ(b.z0, 0);
    EXPECT_EQ(b.z1, 0);
  }
  EXPECT_TRUE(Case_BoxesTileGrid(boxes, cells));
}

TEST(CaseDivision, LinesOfTheParallelSettingsFile) {
  struct Row {
    std::string line;
    bool valid;
    std::string name;
    std::array<int, 6> values;
  };
  const Row rows[] = {
      {"\"domain\" 0 0 0 100 50 20", true, "domain", {0, 0, 0, 100, 50, 20}},
      {"  \" my box \"   1 2 3   4 5 6  ", true, "my box", {1, 2, 3, 4, 5, 6}},
      {"box 1 2 3 4 5 6", true, "box", {1, 2, 3, 4, 5, 6}},
      {"\"a\" 1 x 3 4 5 6", true, "a", {1, 0, 3, 4, 5, 6}},  // not a number: 0
      {"\"a\" \"b\" \"c\" 1 2 3 4 5 6", false, "", {}},
      {"\"a\" 1 2 3 4 5", false, "", {}},
      {"\"a\" 1 2 3 4 5 6 7", false, "", {}},
      {"box 1 2 3 4 5", false, "", {}},
      {"", false, "", {}},
  };
  for (const Row& r : rows) {
    std::string name;
    int values[6] = {-9, -9, -9, -9, -9, -9};
    EXPECT_EQ(SplitQuotedList(r.line, name, values), r.valid) << r.line;
    if (!r.valid) continue;
    EXPECT_EQ(name, r.name) << r.line;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], r.values[std::size_t(i)]) << r.line;
  }
}

TEST(CaseDivision, ParallelSettingsFileBoxes) {
  const std::string path = "case_division_test.pal";
  {
    std::ofstream out(path);
    out << "\"Domain\" 0 0 0 100 50 20\n"
        << "\"box 1\" 0 0 0 51 50 20\n"
        << "\n"
        << "\"x\" \"y\" \"z\" 1 2 3 4 5 6\n"  // skipped
        << "\"box 2\" 49 0 0 100 50 20\n";
  }
  std::vector<SubdomainRow> boxes;
  ASSERT_TRUE(Case_ReadParallelSettings(path, boxes));
  ASSERT_EQ(boxes.size(), 2u);
  // Upper bound 51 shrinks to 50; bounds on the domain's faces stay.
  EXPECT_EQ(boxes[0].x0, 0);
  EXPECT_EQ(boxes[0].x1, 50);
  EXPECT_EQ(boxes[0].y0, 0);
  EXPECT_EQ(boxes[0].y1, 50);
  EXPECT_EQ(boxes[0].z0, 0);
  EXPECT_EQ(boxes[0].z1, 20);
  // Lower bound 49 grows to 50.
  EXPECT_EQ(boxes[1].x0, 50);
  EXPECT_EQ(boxes[1].x1, 100);
  const int cells[3] = {100, 50, 20};
  EXPECT_TRUE(Case_BoxesTileGrid(boxes, cells));

  // An invalid first line gives no boxes; a missing file is reported.
  {
    std::ofstream out(path);
    out << "not a domain line\n\"box\" 0 0 0 10 10 10\n";
  }
  ASSERT_TRUE(Case_ReadParallelSettings(path, boxes));
  EXPECT_TRUE(boxes.empty());
  std::remove(path.c_str());
  EXPECT_FALSE(Case_ReadParallelSettings("no_such_folder/x.pal", boxes));
}

namespace {

std::string printed(void (*print)(std::FILE*)) {
  std::FILE* f = std::tmpfile();
  print(f);
  std::rewind(f);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
  std::fclose(f);
  return text;
}

// Saves and restores the division state that the reports read.
struct DivisionState {
  std::vector<SubdomainRow> table = Case_SubdomainTable;
  int automatic = Parallel_AutoDivision;
  int counts[3] = {Parallel_DivisionCounts[0], Parallel_DivisionCounts[1], Parallel_DivisionCounts[2]};
  int cells[3] = {Case_CellCount[0], Case_CellCount[1], Case_CellCount[2]};
  ~DivisionState() {
    Case_SubdomainTable = table;
    Parallel_AutoDivision = automatic;
    for (int a = 0; a < 3; ++a) {
      Parallel_DivisionCounts[a] = counts[a];
      Case_CellCount[a] = cells[a];
    }
  }
};

}  // namespace

TEST(CaseDivision, DomainReportCountsTheDivisionFromTheTable) {
  DivisionState keep;
  Case_CellCount[0] = 100;
  Case_CellCount[1] = 50;
  Case_CellCount[2] = 20;
  struct Row {
    std::vector<SubdomainRow> table;
    int counts[3];
  };
  const Row rows[] = {
      // x fastest: 2 x 2 x 1
      {{{0, 50, 0, 25, 0, 20}, {50, 100, 0, 25, 0, 20}, {0, 50, 25, 50, 0, 20}, {50, 100, 25, 50, 0, 20}},
       {2, 2, 1}},
      // the chain only follows later rows: y first, then x is not found
      {{{50, 100, 0, 25, 0, 20}, {0, 50, 0, 25, 0, 20}, {50, 100, 25, 50, 0, 20}, {0, 50, 25, 50, 0, 20}},
       {1, 2, 1}},
  };
  for (const Row& r : rows) {
    Case_SubdomainTable = r.table;
    Parallel_AutoDivision = 0;
    for (int& c : Parallel_DivisionCounts) c = 1;
    const std::string text = printed(PrintDomainInfo);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(Parallel_DivisionCounts[a], r.counts[a]) << a;
    char line[128];
    std::snprintf(line, sizeof line,
                  "\tParallel division: X direction = %d, Y direction = %d, Z direction = %d\n",
                  r.counts[0], r.counts[1], r.counts[2]);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("\tParallel setting : Auto parallel setting = false\n"), std::string::npos);
    EXPECT_NE(text.find("\tDomain size:       X direction = 100, Y direction = 50, Z direction = 20\n"),
              std::string::npos);
    EXPECT_EQ(text.rfind("\n" + std::string(74, '-') + "\n\nVEXO Domain information :\n\n", 0), 0u);
  }
  // An automatic division keeps the counts it was made with.
  Parallel_AutoDivision = 1;
  Parallel_DivisionCounts[0] = 4;
  const std::string text = printed(PrintDomainInfo);
  EXPECT_NE(text.find("Auto parallel setting = true\n"), std::string::npos);
  EXPECT_EQ(Parallel_DivisionCounts[0], 4);
}

TEST(CaseDivision, DisabledOutputReport) {
  std::multimap<std::string, std::string> keep = Output_DisabledList;
  Output_DisabledList.clear();
  Output_DisabledList.emplace("plane b", "Time Domain Field on plane");
  Output_DisabledList.emplace("Far field aperture", "Farfield");
  const std::string text = printed(PrintDisabledOutputs);
  Output_DisabledList = keep;
  char first[160], second[160];
  std::snprintf(first, sizeof first, "\t Output type: %-32s\t , name: %s\n", "Farfield",
                "Far field aperture");
  std::snprintf(second, sizeof second, "\t Output type: %-32s\t , name: %s\n",
                "Time Domain Field on plane", "plane b");
  EXPECT_EQ(text, "\n" + std::string(74, '-') + "\n\nDisabled output list :\n\n" + first + second);
}
