// The aperture mask of a circular port window: a direct evaluation of
// "both ends farther than R" from the node coordinates, with the mask's two
// rules (an x-normal plane counts the lower end of a second-axis edge as
// outside at exactly R; the last node of an axis never serves as the upper
// end of an edge along it), and the edge cases of small windows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "frame/Grid.h"
#include "ports/CircularAperture.h"

namespace {

constexpr int kUntouched = -7;

// Caller-owned masks with their row pointers, filled with a sentinel.
struct Masks {
  std::vector<std::vector<int>> first, second;
  std::vector<int*> firstRows, secondRows;
  Masks(int count, int n) {
    first.assign(std::size_t(count > 1 ? count - 1 : 0), std::vector<int>(std::size_t(n) + 1, kUntouched));
    second.assign(std::size_t(count), std::vector<int>(std::size_t(n > 1 ? n - 1 : 0) + 1, kUntouched));
    for (auto& r : first) firstRows.push_back(r.data());
    for (auto& r : second) secondRows.push_back(r.data());
    // Never null, so a stray write into an empty mask is caught by the
    // sentinel of the extra entry.
    static int spare[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    if (firstRows.empty()) firstRows.push_back(spare);
    if (secondRows.empty()) secondRows.push_back(spare);
  }
};

class CircularApertureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int a = 0; a < 3; ++a) saveCells_[a] = Case_CellCount[a];
    saveNodes_ = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  }
  void TearDown() override {
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = saveCells_[a];
    Grid_NodeX = saveNodes_[0];
    Grid_NodeY = saveNodes_[1];
    Grid_NodeZ = saveNodes_[2];
  }
  // Node coordinates from the cell widths of each axis.
  void Grid(const std::array<std::vector<float>, 3>& widths) {
    for (int a = 0; a < 3; ++a) {
      nodes_[a].assign(1, 0.0f);
      for (float w : widths[a]) nodes_[a].push_back(nodes_[a].back() + w);
      Case_CellCount[a] = int(widths[a].size());
    }
    Grid_NodeX = nodes_[0].data();
    Grid_NodeY = nodes_[1].data();
    Grid_NodeZ = nodes_[2].data();
  }
  void Uniform(int cells) {
    std::array<std::vector<float>, 3> w;
    for (auto& v : w) v.assign(std::size_t(cells), 1.0f);
    Grid(w);
  }

  // Direct evaluation of one edge from node (p0, q0) to (p1, q1) of the
  // plane's (row, column) axes.
  static int Expected(int axis, int p0, int q0, int p1, int q1, const float centre[3], float R) {
    static const int rowAxis[3] = {1, 2, 0}, columnAxis[3] = {2, 0, 1};
    const int ra = rowAxis[axis], ca = columnAxis[axis];
    const float* nodes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
    const bool alongRow = p1 != p0;
    // The last node of the edge's own axis stands in for nothing: the
    // edge is judged by its lower end.
    if (alongRow && p1 >= Case_CellCount[ra]) p1 = p0;
    if (!alongRow && q1 >= Case_CellCount[ca]) q1 = q0;
    auto dist = [&](int p, int q) {
      const double a = double(nodes[ra][p] - centre[ra]), b = double(nodes[ca][q] - centre[ca]);
      return std::sqrt(a * a + b * b);
    };
    const double d0 = dist(p0, q0), d1 = dist(p1, q1);
    const bool lowerOutside = (axis == 0 && !alongRow) ? d0 >= double(R) : d0 > double(R);
    return lowerOutside && d1 > double(R) ? 1 : 0;
  }

  static void ExpectAgainstDirect(int axis, int i0, int count, int j0, int n, const float centre[3], float R,
                                  const Masks& m) {
    for (int r = 0; r + 1 < count; ++r)
      for (int k = 0; k < n; ++k)
        EXPECT_EQ(m.first[std::size_t(r)][std::size_t(k)],
                  Expected(axis, i0 + r, j0 + k, i0 + r + 1, j0 + k, centre, R))
            << "axis " << axis << " first-axis edge " << r << "," << k;
    for (int r = 0; r < count; ++r)
      for (int k = 0; k + 1 < n; ++k)
        EXPECT_EQ(m.second[std::size_t(r)][std::size_t(k)],
                  Expected(axis, i0 + r, j0 + k, i0 + r, j0 + k + 1, centre, R))
            << "axis " << axis << " second-axis edge " << r << "," << k;
  }

  static void Call(int axis, int i0, int count, int j0, int n, const float c[3], float R, Masks& m) {
    CircularApertureMask(i0, i0 + count, j0, j0 + n, axis, c[0], c[1], c[2], R, m.firstRows.data(),
                         m.secondRows.data());
  }

  int saveCells_[3] = {0, 0, 0};
  std::array<float*, 3> saveNodes_{};
  std::array<std::vector<float>, 3> nodes_;
};

// A 20 x 20 window on a non-uniform grid whose window reaches the last
// node of both in-plane axes, for each plane normal: every entry.
TEST_F(CircularApertureTest, EveryEntryMatchesTheDirectEvaluation) {
  std::array<std::vector<float>, 3> w;
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 21; ++c) w[std::size_t(a)].push_back(0.5f + 0.05f * float((c * (a + 3)) % 7));
  Grid(w);
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    const float centre[3] = {nodes_[0][11] + 0.13f, nodes_[1][10] - 0.21f, nodes_[2][12] + 0.07f};
    Masks m(20, 20);
    Call(axis, 2, 20, 2, 20, centre, 3.3f, m);
    ExpectAgainstDirect(axis, 2, 20, 2, 20, centre, 3.3f, m);
    int ones = 0, zeros = 0;
    for (const auto& row : m.first)
      for (std::size_t k = 0; k < 20; ++k) (row[k] == 1 ? ones : zeros) += 1;
    EXPECT_GT(ones, 0);
    EXPECT_GT(zeros, 0);
    // Nothing beyond the masks' columns.
    for (const auto& row : m.first) EXPECT_EQ(row[20], kUntouched);
    for (const auto& row : m.second) EXPECT_EQ(row[19], kUntouched);
  }
}

TEST_F(CircularApertureTest, SmallWindowsAndOtherAxesWriteOnlyTheirEntries) {
  Uniform(12);
  const float centre[3] = {5.0f, 5.0f, 5.0f};
  {
    SCOPED_TRACE("count 1");
    Masks m(1, 4);
    Call(2, 3, 1, 3, 4, centre, 2.0f, m);
    for (int k = 0; k < 3; ++k) EXPECT_NE(m.second[0][std::size_t(k)], kUntouched);
    EXPECT_EQ(m.second[0][3], kUntouched);
    ExpectAgainstDirect(2, 3, 1, 3, 4, centre, 2.0f, m);
  }
  {
    SCOPED_TRACE("n 1");
    Masks m(4, 1);
    Call(2, 3, 4, 3, 1, centre, 2.0f, m);
    for (const auto& row : m.first) {
      EXPECT_NE(row[0], kUntouched);
      EXPECT_EQ(row[1], kUntouched);
    }
    for (const auto& row : m.second) EXPECT_EQ(row[0], kUntouched);
    ExpectAgainstDirect(2, 3, 4, 3, 1, centre, 2.0f, m);
  }
  for (int axis : {3, -1}) {
    SCOPED_TRACE(axis);
    Masks m(4, 4);
    Call(axis, 3, 4, 3, 4, centre, 2.0f, m);
    for (const auto& row : m.first)
      for (int v : row) EXPECT_EQ(v, kUntouched);
    for (const auto& row : m.second)
      for (int v : row) EXPECT_EQ(v, kUntouched);
  }
}

// Nodes exactly on the circle count as inside, but for the lower end of a
// second-axis edge on an x-normal plane.
TEST_F(CircularApertureTest, NodeOnTheCircleAndZeroRadius) {
  Uniform(12);
  const float centre[3] = {5.0f, 5.0f, 5.0f};
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    Masks m(11, 11);
    Call(axis, 0, 11, 0, 11, centre, 3.0f, m);
    ExpectAgainstDirect(axis, 0, 11, 0, 11, centre, 3.0f, m);
    // Node (8, 5) lies on the circle: the first-axis edge from it outwards
    // is inside.
    EXPECT_EQ(m.first[8][5], 0);
    // Node (5, 8) on the circle, (5, 9) outside: the second-axis edge is
    // outside only on the x-normal plane.
    EXPECT_EQ(m.second[5][8], axis == 0 ? 1 : 0);
    // Its mirror (5, 1)-(5, 2) ends on the circle at its upper end: inside.
    EXPECT_EQ(m.second[5][1], 0);

    Masks z(11, 11);
    Call(axis, 0, 11, 0, 11, centre, 0.0f, z);
    ExpectAgainstDirect(axis, 0, 11, 0, 11, centre, 0.0f, z);
    EXPECT_EQ(z.first[4][5], 0);  // ends at the centre node
    EXPECT_EQ(z.first[5][5], 0);  // starts there
    EXPECT_EQ(z.first[0][0], 1);
    EXPECT_EQ(z.second[5][4], 0);
    EXPECT_EQ(z.second[5][5], axis == 0 ? 1 : 0);  // lower end at the centre
  }
}

// The last row (column) of a window that reaches the grid's last node is
// judged by the edge's lower node alone.
TEST_F(CircularApertureTest, LastNodeNeverServesAsTheUpperEnd) {
  Uniform(10);
  // Row axis of a z-normal plane is x: node 10 lies 0.4 from the centre
  // (inside), node 9 1.4 (outside).
  const float centre[3] = {10.4f, 5.0f, 5.0f};
  Masks m(11, 11);
  Call(2, 0, 11, 0, 11, centre, 0.5f, m);
  ExpectAgainstDirect(2, 0, 11, 0, 11, centre, 0.5f, m);
  EXPECT_EQ(m.first[9][5], 1);
  // The same along the column axis (y) with the centre beyond y node 10.
  const float beyondY[3] = {5.0f, 10.4f, 5.0f};
  Masks c(11, 11);
  Call(2, 0, 11, 0, 11, beyondY, 0.5f, c);
  EXPECT_EQ(c.second[5][9], 1);
  // A window that stops short of the last node uses node 9 as usual.
  Masks s(10, 10);
  const float nearNine[3] = {9.3f, 5.0f, 5.0f};
  Call(2, 0, 10, 0, 10, nearNine, 0.5f, s);
  EXPECT_EQ(s.first[8][5], 0);
}

}  // namespace
