// Material-grid (voxel) files: which sample an edge midpoint falls into and
// which block of the file a subdomain box needs.
#include <gtest/gtest.h>

#include "materials/Case_Material.h"

namespace {

// Sample s covers origin + s * spacing up to origin + (s + 1) * spacing.
TEST(MaterialGrid, VoxelIndexIsTheSampleHoldingThePoint) {
  struct Row {
    double coordinate;
    float origin, spacing;
    int index;
  };
  const Row rows[] = {
      {0.5, 0.0f, 1.0f, 0},      // midpoint of the first sample's edge
      {19.5, 0.0f, 1.0f, 19},    // midpoint of the last of 20 samples
      {0.3, 0.0f, 1.0f, 0},
      {0.7, 0.0f, 1.0f, 0},
      {3.0, 0.0f, 1.0f, 3},      // a node plane: the sample above it
      {20.0, 0.0f, 1.0f, 20},    // the far end of 20 samples: outside
      {-0.5, 0.0f, 1.0f, -1},    // before the grid: outside, not sample 0
      {12.5, 10.0f, 1.0f, 2},    // shifted origin
      {1.05, 0.0f, 0.1f, 10},    // 10.5 spacings
      {0.3, 0.0f, 0.1f, 3},      // 2.9999999 spacings in float: the node plane
      {0.7, 0.0f, 0.1f, 7},
      {5.25, 0.5f, 0.5f, 9},
  };
  for (const Row& r : rows)
    EXPECT_EQ(BioMaterial_VoxelIndex(r.coordinate, r.origin, r.spacing), r.index)
        << "coordinate " << r.coordinate << ", origin " << r.origin << ", spacing " << r.spacing;
}

TEST(MaterialGrid, BlockOfABoxIsClippedToTheFile) {
  BioMaterialFile file = {};
  for (int a = 0; a < 3; ++a) {
    file.spacing[a] = 1.0f;
    file.origin[a] = 0.0f;
  }
  file.dims[0] = 20;
  file.dims[1] = 24;
  file.dims[2] = 28;
  BioMaterial_Block block;
  const float lower[3] = {0.0f, 0.0f, 13.0f}, upper[3] = {20.0f, 24.0f, 28.0f};
  ASSERT_TRUE(BioMaterial_BlockOf(file, lower, upper, block));
  EXPECT_EQ(block.lo[2], 13);
  EXPECT_EQ(block.hi[0], 19);
  EXPECT_EQ(block.hi[1], 23);
  EXPECT_EQ(block.hi[2], 27);
  EXPECT_EQ(block.bytes(), 20 * 24 * 15);
  const float farLower[3] = {30.0f, 0.0f, 0.0f}, farUpper[3] = {40.0f, 24.0f, 28.0f};
  EXPECT_FALSE(BioMaterial_BlockOf(file, farLower, farUpper, block));
}

}  // namespace
