/*
 * Derives the dual of the shell mesh in grid units and, as a separate step, its geometry in
 * metres. Subgrid_BuildMesh fills the shared SubgridMesh_ tables and goes on to
 * Subgrid_BuildDualTopology, which turns the cells' face lists into one oriented cell pair per
 * face and those pairs into the cells round each edge. Subgrid_MeshPositions reads the same node,
 * edge, cell and face tables, so it has to run after a build that filled them. Mesh numbers count
 * from 1, which leaves 0 free to mean no cell.
 */
#include "Subgrid_MeshDual.h"

#include <vector>

#include "Subgrid_Records.h"
#include "Subgrid_ShellMesh.h"
#include "numerics/Dense_Matrix.h"

MeshPointTable SubgridMesh_FaceCentresGrid;
MeshPairTable SubgridMesh_DualEdges;
MeshRaggedTable SubgridMesh_EdgeCells;
MeshPointTable SubgridMesh_NodePositions;
MeshPointTable SubgridMesh_CellCentres;
MeshPointTable SubgridMesh_FaceCentres;
MeshPointTable SubgridMesh_EdgeMidpoints;

namespace {

// Per row of a ragged node list, the middle of the bounding box of its
// nodes' coordinates.
void boxCentres(const MeshPointTable& coords, const MeshRaggedTable& nodeLists, MeshPointTable& out) {
  out.resize(nodeLists.count, 3);
  for (uint32_t r = 1; r <= nodeLists.count; ++r) {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t p = 1; p <= nodeLists.length(r); ++p) {
      const uint32_t n = uint32_t(nodeLists.value(r, p));
      for (int a = 0; a < 3; ++a) {
        const double v = coords.value(n, uint32_t(a + 1));
        // The first node seeds both bounds; starting from the zeros would stretch the box to the
        // origin. Nodes at 2, 2 and 3 on an axis give 2.5 where their mean would be 2.33, so extra
        // nodes on one side do not shift the centre. A row without nodes gives (0, 0, 0).
        if (p == 1 || v < lo[a]) lo[a] = v;
        if (p == 1 || v > hi[a]) hi[a] = v;
      }
    }
    const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    out.setRow(r, c);
  }
}

}  // namespace

bool Subgrid_BuildMesh(const int cells[3], const int fineCells[3], const int margins[6], const int ratios[3]) {
  if (!Subgrid_CheckShellBox(cells, fineCells, margins, ratios)) {
    // Nothing of an earlier sub-grid's mesh stays behind.
    for (MeshPointTable* t : {&SubgridMesh_Nodes, &SubgridMesh_FaceCentresGrid, &SubgridMesh_NodePositions,
                              &SubgridMesh_CellCentres, &SubgridMesh_FaceCentres, &SubgridMesh_EdgeMidpoints})
      t->clear();
    for (MeshRaggedTable* t :
         {&SubgridMesh_FaceEdges, &SubgridMesh_FaceNodes, &SubgridMesh_CellFaces, &SubgridMesh_CellNodes,
          &SubgridMesh_CellEdges, &SubgridMesh_EdgeFaces, &SubgridMesh_EdgeCells})
      t->clear();
    SubgridMesh_Edges.clear();
    SubgridMesh_DualEdges.clear();
    SubgridMesh_FixedEdges.clear();
    return false;
  }
  // With these values one coarse cell is one unit long, which Subgrid_MeshPositions relies on when
  // it takes the whole part of a shifted coordinate as a coarse cell index.
  const double origin[3] = {0.0, 0.0, 0.0};
  const double spacing[3] = {1.0, 1.0, 1.0};
  Subgrid_BuildShellMesh(origin, spacing, cells, fineCells, margins, ratios);
  return Subgrid_BuildDualTopology();
}

bool Subgrid_BuildMesh(const Subgrid_Record& r) {
  const int cells[3] = {r.cellsX, r.cellsY, r.cellsZ};
  const int fine[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
  const int margins[6] = {r.marginXLo, r.marginXHi, r.marginYLo, r.marginYHi, r.marginZLo, r.marginZHi};
  const int ratios[3] = {r.ratioX, r.ratioY, r.ratioZ};
  return Subgrid_BuildMesh(cells, fine, margins, ratios);
}

void SubgridMesh_OrientDualEdges(const MeshPointTable& nodes, const MeshRaggedTable& faceNodes,
                                 const MeshRaggedTable& cellFaces, const MeshPointTable& cellCentres,
                                 const MeshPointTable& faceCentres, MeshPairTable& dualEdges) {
  const uint32_t F = faceNodes.count;
  DenseMatrix<int> slots(F, 2, 0);
  for (uint32_t c = 1; c <= cellFaces.count; ++c)
    for (uint32_t p = 1; p <= cellFaces.length(c); ++p) {
      const int32_t f = cellFaces.value(c, p);
      const uint32_t k = uint32_t(f < 0 ? -f : f);
      // The lowest-numbered cell that lists the face takes column 1 and a later one column 2. A
      // face listed by a single cell keeps 0 in column 2.
      if (slots.at(k, 1) == 0)
        slots.at(k, 1) = int(c);
      else
        slots.at(k, 2) = int(c);
    }
  dualEdges.resize(F);
  for (uint32_t k = 1; k <= F; ++k) {
    int first = slots.at(k, 1), second = slots.at(k, 2);
    double C[3], G[3], P0[3], P1[3];
    const uint32_t n0 = uint32_t(faceNodes.value(k, 1)), n1 = uint32_t(faceNodes.value(k, 2));
    for (int a = 0; a < 3; ++a) {
      // Column 1 is used as a cell number without a test, so each face must be listed by at least
      // one cell.
      C[a] = cellCentres.value(uint32_t(first), uint32_t(a + 1));
      G[a] = faceCentres.value(k, uint32_t(a + 1));
      P0[a] = nodes.value(n0, uint32_t(a + 1));
      P1[a] = nodes.value(n1, uint32_t(a + 1));
    }
    // The normal is (P0 - G) x (P1 - P0). For G = (1, 0.5, 0.5), P0 = (1, 0, 0) and P1 = (1, 1, 0)
    // it is (0.5, 0, 0); a first cell centred at (0.5, 0.5, 0.5) then gives d = 0.25 and stays
    // first.
    const double u[3] = {P0[0] - G[0], P0[1] - G[1], P0[2] - G[2]};
    const double v[3] = {P1[0] - P0[0], P1[1] - P0[1], P1[2] - P0[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double d = n[0] * (G[0] - C[0]) + n[1] * (G[1] - C[1]) + n[2] * (G[2] - C[2]);
    // The swap also applies to a face with one cell, so the 0 can end up in either column.
    if (d < 0.0) std::swap(first, second);
    dualEdges.setRow(k, first, second);
  }
}

bool Subgrid_BuildDualTopology() {
  MeshPointTable cellCentres;
  boxCentres(SubgridMesh_Nodes, SubgridMesh_CellNodes, cellCentres);
  boxCentres(SubgridMesh_Nodes, SubgridMesh_FaceNodes, SubgridMesh_FaceCentresGrid);
  SubgridMesh_OrientDualEdges(SubgridMesh_Nodes, SubgridMesh_FaceNodes, SubgridMesh_CellFaces, cellCentres,
                              SubgridMesh_FaceCentresGrid, SubgridMesh_DualEdges);
  // The face rings are built from the dual edges, so the pairs must be oriented before this call.
  // The edge cells below are filled even when a ring is reported as broken.
  const bool whole = Subgrid_BuildEdgeFaces(SubgridMesh_Edges.count, SubgridMesh_FaceEdges, SubgridMesh_DualEdges,
                                            SubgridMesh_EdgeFaces);
  SubgridMesh_EdgeCells.resize(SubgridMesh_EdgeFaces.count);
  std::vector<int32_t> row;
  for (uint32_t e = 1; e <= SubgridMesh_EdgeFaces.count; ++e) {
    row.clear();
    for (uint32_t p = 1; p <= SubgridMesh_EdgeFaces.length(e); ++p) {
      const int32_t f = SubgridMesh_EdgeFaces.value(e, p);
      // The sign of the face in the ring picks the end of its dual edge: +7 takes the first cell
      // of face 7, -7 its second. The value is 0 where that side has no cell.
      row.push_back(f > 0 ? SubgridMesh_DualEdges.value(uint32_t(f), 1) : SubgridMesh_DualEdges.value(uint32_t(-f), 2));
    }
    SubgridMesh_EdgeCells.setRow(e, uint32_t(row.size()), row.data());
  }
  return whole;
}

int Subgrid_MeshPositions(const Subgrid_Record& r) {
  const int margin[3] = {r.marginXLo, r.marginYLo, r.marginZLo};
  const int ratio[3] = {r.ratioX, r.ratioY, r.ratioZ};
  const std::vector<float>* widths[3] = {&r.cellWidthX, &r.cellWidthY, &r.cellWidthZ};
  // Per axis the low face of every coarse cell of the outer box, summed in
  // double.
  std::vector<double> lowFace[3];
  for (int a = 0; a < 3; ++a) {
    const std::vector<float>& W = *widths[a];
    lowFace[a].assign(W.size() + 1, 0.0);
    for (std::size_t t = 0; t < W.size(); ++t) lowFace[a][t + 1] = lowFace[a][t] + double(W[t]);
  }
  const uint32_t N = SubgridMesh_Nodes.count;
  SubgridMesh_NodePositions.resize(N, 3);
  for (uint32_t node = 1; node <= N; ++node) {
    double p[3];
    for (int a = 0; a < 3; ++a) {
      const double g = SubgridMesh_Nodes.value(node, uint32_t(a + 1));
      const double m = double(margin[a]);
      // Adding the low margin moves the origin from the inner box to the outer one. With margin 2,
      // ratio 3 and g = 1.3333 the sum is 3.3333, so n = 3 and k = 1: the node lies a third of
      // cell 3's width above that cell's low face.
      const int n = Subgrid_FloorTolerant(m + g);
      const int k = Mesh_Round(double(ratio[a]) * (m + g - n));
      const std::vector<float>& W = *widths[a];
      const bool inside = n >= 0 && std::size_t(n) < W.size();
      // A node on the top face of the last listed cell has n equal to the number of widths: the
      // step is then 0 and lowFace, which is one entry longer, supplies the whole position.
      const float step = inside ? W[std::size_t(n)] / float(ratio[a]) : 0.0f;
      const double below = n >= 0 && std::size_t(n) < lowFace[a].size() ? lowFace[a][std::size_t(n)] : 0.0;
      p[a] = below + double(k) * double(step);
    }
    SubgridMesh_NodePositions.setRow(node, p);
  }
  // The centres are taken anew from the metre positions, since coarse widths may differ from cell
  // to cell and scaling the grid-unit centres by one factor would not do.
  boxCentres(SubgridMesh_NodePositions, SubgridMesh_CellNodes, SubgridMesh_CellCentres);
  boxCentres(SubgridMesh_NodePositions, SubgridMesh_FaceNodes, SubgridMesh_FaceCentres);
  const uint32_t E = SubgridMesh_Edges.count;
  SubgridMesh_EdgeMidpoints.resize(E, 3);
  for (uint32_t e = 1; e <= E; ++e) {
    const uint32_t a = uint32_t(SubgridMesh_Edges.value(e, 1)), b = uint32_t(SubgridMesh_Edges.value(e, 2));
    double m[3];
    for (uint32_t c = 1; c <= 3; ++c)
      m[c - 1] = (SubgridMesh_NodePositions.value(a, c) + SubgridMesh_NodePositions.value(b, c)) / 2;
    SubgridMesh_EdgeMidpoints.setRow(e, m);
  }
  return 1;
}

// Counts the seven tables defined at the top of this module; SubgridMesh_EdgeFaces, though filled
// by the dual topology, is not among them.
std::size_t Subgrid_MeshDualBytes() {
  return SubgridMesh_FaceCentresGrid.bytes() + SubgridMesh_DualEdges.bytes() + SubgridMesh_EdgeCells.bytes() +
         SubgridMesh_NodePositions.bytes() + SubgridMesh_CellCentres.bytes() + SubgridMesh_FaceCentres.bytes() +
         SubgridMesh_EdgeMidpoints.bytes();
}
