// The coupling operators of one sub-grid: the classification of the shell
// mesh against the inner and outer box, the numbering of the E unknowns (one
// per edge) and H unknowns (one per face) of the sub-grid system with the
// fine lattice of the inner box, the coarse positions of the shell
// unknowns, the curl and the material matrices of the whole system.
//
// Classes.  Node: 2 inner (in or on the inner box), 0 outer (on the outer
// boundary), 1 shell.  Edge: 0 on the outer boundary, 1 boundary (one node
// outer), 2 shell, 3 fine (in or on the inner box).  Face: 0 on the outer
// boundary, 1 boundary (standing on it with one edge), 2 shell, 3 fine.
//
// Layouts.  E: boundary edges | shell x | fine x | shell y | fine y |
// shell z | fine z.  H: outer faces | boundary faces x, y, z | shell x |
// fine x | shell y | fine y | shell z | fine z.  Fine unknowns follow the
// lattice numbering of the inner box (x edges i, j, k; y edges j, k, i; z
// edges k, i, j; x faces j, k, i; y faces k, i, j; z faces i, j, k); the
// others ascending mesh number.
//
// The results are globals holding one sub-grid at a time, rebuilt by the
// next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numerics/Dense_Matrix.h"
#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"

struct Subgrid_Record;

// Per shell edge of each axis (i, j, k, E number - EB1), i, j, k the coarse
// edge's lattice position from the outer box's low corner.
extern DenseMatrix<int> Subgrid_ShellEdgesX, Subgrid_ShellEdgesY, Subgrid_ShellEdgesZ;
// Per boundary face of each normal (i, j, k) of the coarse face.
extern DenseMatrix<int> Subgrid_BoundaryFacesX, Subgrid_BoundaryFacesY, Subgrid_BoundaryFacesZ;
// Per shell face of each normal (i, j, k, H number - S), S the count of the
// outer and boundary faces.
extern DenseMatrix<int> Subgrid_ShellFacesX, Subgrid_ShellFacesY, Subgrid_ShellFacesZ;
extern SparseBuilder<float> Subgrid_CurlMatrix;          // nH x nE, face-edge incidence
extern SparseBuilder<float> Subgrid_PermittivityMatrix;  // nE x nE, eps0 included
extern SparseBuilder<float> Subgrid_ConductivityMatrix;  // nE x nE
extern SparseBuilder<float> Subgrid_ReluctivityMatrix;   // nH x nH, 1 / mu0 included
// (EB1 boundary, EB2..EB4 shell x/y/z, EB5..EB7 fine x/y/z edges).
extern DenseVector<int> Subgrid_EBlockSizes;
// (HB1 outer, HB2..HB4 boundary x/y/z, HB5..HB7 shell x/y/z, HB8..HB10
// fine x/y/z faces).
extern DenseVector<int> Subgrid_HBlockSizes;

// The classification and numbering of one sub-grid's unknowns, read from
// the shell-mesh tables.  Per-entity vectors are indexed by the 1-based mesh
// number (element 0 unused).
struct Subgrid_Numbering {
  std::vector<int> nodeClass, edgeClass, faceClass;
  std::vector<int> edgeDirection, faceDirection;  // +-1, +-2, +-3
  std::vector<int> eNumber, hNumber;              // E number per edge, H number per face
  DenseVector<int> fineEMap, fineHMap;            // fine lattice index -> E / H number
  int nE = 0, nH = 0;
  int eBlocks[7] = {0, 0, 0, 0, 0, 0, 0};
  int hBlocks[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// Classifies the mesh of the record's sub-grid, numbers every E and H
// unknown and fills the nine index tables.  A mesh that does not match the
// record (no mesh, a fine edge or face outside the inner box's lattice) is
// reported on standard output: false.
bool Subgrid_NumberUnknowns(const Subgrid_Record& record, Subgrid_Numbering& numbering);

// Numbers the unknowns, sizes the four matrices (curl nH x nE, permittivity
// and conductivity nE x nE, reluctivity nH x nH), enters the fine lattice
// (Subgrid_ElementMatrices), the curl of the shell faces (held edges keep
// empty columns there), the shell's edge and face material operators, and
// the block sizes.  Needs the shell-mesh and geometry tables of this
// sub-grid.  A record whose tables do not match the mesh is reported: false,
// nothing built.
bool Subgrid_BuildOperators(const Subgrid_Record& record);

// Bytes held by the index tables, the block sizes and the four matrices
// (each entry counted at the 48 bytes of a builder node).
std::size_t Subgrid_OperatorBytes();
