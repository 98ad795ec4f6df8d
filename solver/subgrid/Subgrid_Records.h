// The solver record of one sub-grid and the metal-edge lists of the one
// being set up.
//
// A sub-grid refines an inner box of the coarse grid by odd ratios; a margin
// of coarse cells surrounds it, and inner box plus margins form the outer
// box.  Relative coarse indices count from the low corner of the outer box,
// fine indices from the low corner of the inner box.  The arrays exist on
// the sub-grid's owner only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A 3-D table indexed [i][j][k] (k innermost) over one block.
template <typename T>
struct Subgrid_Table3D {
  int n1 = 0, n2 = 0, n3 = 0;
  std::vector<T> data;

  // n1 x n2 x n3 elements, all equal to fill.
  void assign(int d1, int d2, int d3, T fill) {
    n1 = d1;
    n2 = d2;
    n3 = d3;
    data.assign(std::size_t(d1) * std::size_t(d2) * std::size_t(d3), fill);
  }
  void release() {
    data.clear();
    data.shrink_to_fit();
    n1 = n2 = n3 = 0;
  }
  bool empty() const { return data.empty(); }
  bool inside(int i, int j, int k) const { return i >= 0 && j >= 0 && k >= 0 && i < n1 && j < n2 && k < n3; }
  T& operator()(int i, int j, int k) { return data[(std::size_t(i) * n2 + std::size_t(j)) * n3 + std::size_t(k)]; }
  const T& operator()(int i, int j, int k) const {
    return data[(std::size_t(i) * n2 + std::size_t(j)) * n3 + std::size_t(k)];
  }
};

using Subgrid_FloatTable3D = Subgrid_Table3D<float>;

struct Subgrid_Record {
  int32_t owner = 0;
  uint8_t isOwner = 0;
  int32_t shared = 0;
  uint8_t touches = 0;
  int32_t ratioX = 1, ratioY = 1, ratioZ = 1;
  int32_t halfRatioX = 0, halfRatioY = 0, halfRatioZ = 0;
  int32_t marginXLo = 0, marginXHi = 0, marginYLo = 0, marginYHi = 0, marginZLo = 0, marginZHi = 0;
  int32_t noMarginXLo = 0, noMarginXHi = 0, noMarginYLo = 0, noMarginYHi = 0, noMarginZLo = 0, noMarginZHi = 0;
  int32_t writeXFrom = 0, writeXTo = 0, writeYFrom = 0, writeYTo = 0, writeZFrom = 0, writeZTo = 0;
  int32_t clipXLo = 0, clipXHi = 0, clipYLo = 0, clipYHi = 0, clipZLo = 0, clipZHi = 0;
  int32_t readXFrom = 0, readXTo = 0, readYFrom = 0, readYTo = 0, readZFrom = 0, readZTo = 0;
  int32_t boxXLo = 0, boxXHi = 0, boxYLo = 0, boxYHi = 0, boxZLo = 0, boxZHi = 0;
  double timeStep = 0.0;
  int32_t cellsX = 0, cellsY = 0, cellsZ = 0;
  // Coarse widths over the outer box (cells + 1 entries per axis), metres.
  std::vector<float> dualWidthX, dualWidthY, dualWidthZ;
  std::vector<float> invDualWidthX, invDualWidthY, invDualWidthZ;
  std::vector<float> invCellWidthX, invCellWidthY, invCellWidthZ;
  std::vector<float> cellWidthX, cellWidthY, cellWidthZ;
  // Coarse materials per edge direction at every coarse node of the outer
  // box, (cellsX + 1) x (cellsY + 1) x (cellsZ + 1).
  Subgrid_FloatTable3D epsX, epsY, epsZ;
  Subgrid_FloatTable3D sigmaX, sigmaY, sigmaZ;
  Subgrid_FloatTable3D muX, muY, muZ;
  int32_t fineOffsetX = 0, fineOffsetY = 0, fineOffsetZ = 0;
  int32_t fineCellsX = 0, fineCellsY = 0, fineCellsZ = 0;
  // Fine widths (fine cells + 2 entries per axis), metres.
  std::vector<float> fineWidthX, fineWidthY, fineWidthZ;
  // Fine materials per edge direction at every fine node,
  // (fineCellsX + 2) x (fineCellsY + 2) x (fineCellsZ + 2).
  Subgrid_FloatTable3D fineEpsX, fineEpsY, fineEpsZ;
  Subgrid_FloatTable3D fineMuX, fineMuY, fineMuZ;
  Subgrid_FloatTable3D fineSigmaX, fineSigmaY, fineSigmaZ;
};

// The coarse samples that couple a sub-grid to the coarse fields: relative
// coarse indices (i, j, k) of the H samples read on the boundary faces, and
// (i, j, k, 1-based position among the sub-grid's unknowns) of the E and H
// samples written back at the shell edges and faces.
struct Subgrid_ExchangeRecord {
  int32_t boundaryFaceCountX = 0, boundaryFaceCountY = 0, boundaryFaceCountZ = 0;
  int32_t shellEdgeCountX = 0, shellEdgeCountY = 0, shellEdgeCountZ = 0;
  int32_t shellFaceCountX = 0, shellFaceCountY = 0, shellFaceCountZ = 0;
  std::vector<std::array<int32_t, 3>> boundaryFacesX, boundaryFacesY, boundaryFacesZ;
  std::vector<std::array<int32_t, 4>> shellEdgesX, shellEdgesY, shellEdgesZ;
  std::vector<std::array<int32_t, 4>> shellFacesX, shellFacesY, shellFacesZ;
};

// One element per sub-grid, in case order.
extern std::vector<Subgrid_Record> Subgrid_Records;
extern std::vector<Subgrid_ExchangeRecord> Subgrid_ExchangeRecords;

// Edges (by the lattice position (i, j, k) of their low node) of the three
// directions; count[a] equals rows[a].size().
struct Subgrid_MetalEdgeList {
  int32_t count[3] = {0, 0, 0};
  std::vector<std::array<int32_t, 3>> rows[3];
  void clear() {
    for (int a = 0; a < 3; ++a) {
      count[a] = 0;
      rows[a].clear();
      rows[a].shrink_to_fit();
    }
  }
};

// The coarse edges of the outer box and the fine edges of the inner box
// whose conductivity exceeds 1e10 (metal), of the sub-grid being set up.
extern Subgrid_MetalEdgeList Subgrid_CoarseMetalEdges;
extern Subgrid_MetalEdgeList Subgrid_FineMetalEdges;
