// The parameter region's conformal entries: the removal before a
// configuration's replay, and the placement of renewed list entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case/Opt_Parameters.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "frame/Material_Cells.h"
#include "frame/Parallel.h"

namespace {

// One worker owning cells 0 .. 9 on every axis, with 2 PML cells below on
// x: local index = global + 3 on x, + 1 on y and z.
class OptRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = Case_SubdomainTable;
    Case_SubdomainTable = {SubdomainRow{0, 10, 0, 10, 0, 10}};
    Mpi_WorkerIndex = 0;
    for (int& p : Face_PmlCells) p = 0;
    Face_PmlCells[0] = 2;
    std::copy(std::begin(kRegion), std::end(kRegion), Opt_Region);
    Conformal_EdgeList = {nullptr, nullptr};
    Conformal_CellList = {nullptr, nullptr};
  }
  void TearDown() override {
    Case_SubdomainTable = saved;
    for (int& p : Face_PmlCells) p = 0;
    for (int& v : Opt_Region) v = 0;
    while (Conformal_EdgeList.head) {
      Conformal_Edge* n = Conformal_EdgeList.head->next;
      delete Conformal_EdgeList.head;
      Conformal_EdgeList.head = n;
    }
    while (Conformal_CellList.head) {
      Conformal_Cell* n = Conformal_CellList.head->next;
      delete Conformal_CellList.head;
      Conformal_CellList.head = n;
    }
  }
  // Appends an edge at global cell (i, j, k).
  void edge(int i, int j, int k) {
    auto* e = new Conformal_Edge{i + 3, j + 1, k + 1, 0, 0.5f, nullptr};
    (Conformal_EdgeList.tail ? Conformal_EdgeList.tail->next : Conformal_EdgeList.head) = e;
    Conformal_EdgeList.tail = e;
  }
  void cell(int i, int j, int k) {
    auto* c = new Conformal_Cell{i + 3, j + 1, k + 1, 0, {1, 1, 1, 1}, 1, 1, 0, nullptr};
    (Conformal_CellList.tail ? Conformal_CellList.tail->next : Conformal_CellList.head) = c;
    Conformal_CellList.tail = c;
  }
  std::vector<std::string> edges() const {
    std::vector<std::string> v;
    for (const Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next)
      v.push_back(std::to_string(e->i - 3) + " " + std::to_string(e->j - 1) + " " + std::to_string(e->k - 1));
    return v;
  }
  static constexpr int kRegion[6] = {2, 3, 4, 5, 6, 7};
  std::vector<SubdomainRow> saved;
};

TEST_F(OptRegion, RemovesTheEdgesInsideTheRegionBoundsIncluded) {
  edge(1, 4, 5);  // below on x
  edge(2, 3, 4);  // the lower corner
  edge(5, 6, 7);  // the upper corner
  edge(6, 6, 7);  // just beyond on x
  edge(3, 2, 5);  // i inside, j below
  edge(4, 5, 8);  // k beyond
  edge(3, 5, 6);  // inside
  Conformal_RemoveEdgesInOptRegion();
  EXPECT_EQ(edges(), (std::vector<std::string>{"1 4 5", "6 6 7", "3 2 5", "4 5 8"}));
  ASSERT_NE(Conformal_EdgeList.tail, nullptr);
  EXPECT_EQ(Conformal_EdgeList.tail->i - 3, 4);
  EXPECT_EQ(Conformal_EdgeList.tail->next, nullptr);
}

TEST_F(OptRegion, EveryCellInsideEmptiesTheList) {
  cell(2, 3, 4);
  cell(5, 6, 7);
  Conformal_RemoveCellsInOptRegion();
  EXPECT_EQ(Conformal_CellList.head, nullptr);
  EXPECT_EQ(Conformal_CellList.tail, nullptr);
  Conformal_RemoveCellsInOptRegion();  // an empty list stays empty
  EXPECT_EQ(Conformal_CellList.tail, nullptr);
}

TEST_F(OptRegion, ARegionOutsideTheSubdomainRemovesNothing) {
  Case_SubdomainTable = {SubdomainRow{10, 20, 0, 10, 0, 10}};
  edge(12, 4, 5);
  Conformal_RemoveEdgesInOptRegion();
  EXPECT_EQ(edges().size(), 1u);
}

TEST_F(OptRegion, ANegativeLowerBoundIsClippedAtZero) {
  Opt_Region[0] = -5;
  edge(0, 4, 5);
  edge(-1, 4, 5);  // a ghost cell below the grid stays
  Conformal_RemoveEdgesInOptRegion();
  EXPECT_EQ(edges(), (std::vector<std::string>{"-1 4 5"}));
}

struct Named {
  std::string name;
  int value;
  Named* next = nullptr;
};

TEST(OptReplaceByName, TakesThePlaceOfTheFirstEntryOfTheName) {
  Named c{"c", 3}, b{"b", 2, &c}, a{"a", 1, &b};
  Named* head = &a;
  Named fresh{"b", 20};
  EXPECT_EQ(Opt_ReplaceByName(head, &fresh), &b);
  EXPECT_EQ(a.next, &fresh);
  EXPECT_EQ(fresh.next, &c);
  EXPECT_EQ(b.next, nullptr);
  Named first{"a", 10};
  EXPECT_EQ(Opt_ReplaceByName(head, &first), &a);
  EXPECT_EQ(head, &first);
  Named none{"x", 0};
  EXPECT_EQ(Opt_ReplaceByName(head, &none), nullptr);  // the list keeps its entries
  EXPECT_EQ(head->next->next, &c);
  EXPECT_EQ(c.next, nullptr);
}

TEST(OptRegionIndices, TheCornerIsAddedAndKeptTo16Bits) {
  const int saved[6] = {Opt_Region[0], Opt_Region[1], Opt_Region[2], Opt_Region[3], Opt_Region[4], Opt_Region[5]};
  Opt_Region[0] = 4, Opt_Region[1] = 32760, Opt_Region[2] = 0;
  EXPECT_EQ(Opt_AddCorner(0, 3), 7);
  EXPECT_EQ(Opt_AddCorner(1, 10), int(int16_t(32770)));
  EXPECT_EQ(Opt_AddCorner(2, -1), -1);
  std::copy(saved, saved + 6, Opt_Region);
}

}  // namespace
