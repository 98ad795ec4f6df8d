// A sub-grid record for the mesh and operator tests: a refined box with
// margins and ratios, coarse widths that vary from cell to cell, vacuum
// everywhere, and the set-up calls that build its mesh and operators.
#pragma once

#include <array>
#include <cstdio>
#include <vector>

#include "subgrid/Subgrid_MeshDual.h"
#include "subgrid/Subgrid_Operators.h"
#include "subgrid/Subgrid_Records.h"
#include "subgrid/Subgrid_ShellMesh.h"

struct BoxCase {
  std::array<int, 3> inner;    // refined box, coarse cells
  std::array<int, 6> margins;  // x lo, x hi, y lo, y hi, z lo, z hi
  std::array<int, 3> ratios;
};

inline void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << "inner " << c.inner[0] << "x" << c.inner[1] << "x" << c.inner[2] << " margins " << c.margins[0] << ","
      << c.margins[1] << "," << c.margins[2] << "," << c.margins[3] << "," << c.margins[4] << "," << c.margins[5]
      << " ratios " << c.ratios[0] << "," << c.ratios[1] << "," << c.ratios[2];
}

// Boxes of ratios 1, 3 and 5 per axis, cubic and flat, margins 0 to 2.
inline std::vector<BoxCase> tableOfBoxes() {
  return {
      {{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {1, 1, 1}}, {{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}},
      {{3, 2, 2}, {0, 1, 2, 0, 1, 1}, {5, 3, 1}}, {{4, 4, 2}, {2, 2, 2, 2, 2, 2}, {3, 3, 5}},
      {{2, 3, 2}, {0, 0, 0, 0, 0, 0}, {1, 5, 3}}, {{2, 2, 3}, {1, 0, 0, 2, 2, 1}, {5, 5, 5}},
      {{5, 2, 4}, {2, 2, 1, 1, 0, 0}, {3, 1, 3}}, {{4, 3, 2}, {2, 0, 1, 2, 0, 1}, {1, 1, 1}},
      {{6, 6, 2}, {1, 1, 1, 1, 1, 1}, {1, 3, 1}}, {{3, 3, 3}, {2, 2, 2, 2, 2, 2}, {5, 5, 5}},
  };
}

// Coarse width of cell t along axis a, metres.
inline float testCellWidth(int a, int t) { return float(1e-3 * (1.0 + 0.25 * a + 0.1 * t)); }

inline Subgrid_Record makeRecord(const BoxCase& c, float eps = 1.0f, float sigma = 0.0f) {
  Subgrid_Record r;
  r.ratioX = c.ratios[0];
  r.ratioY = c.ratios[1];
  r.ratioZ = c.ratios[2];
  r.marginXLo = c.margins[0];
  r.marginXHi = c.margins[1];
  r.marginYLo = c.margins[2];
  r.marginYHi = c.margins[3];
  r.marginZLo = c.margins[4];
  r.marginZHi = c.margins[5];
  r.cellsX = c.inner[0] + c.margins[0] + c.margins[1];
  r.cellsY = c.inner[1] + c.margins[2] + c.margins[3];
  r.cellsZ = c.inner[2] + c.margins[4] + c.margins[5];
  r.fineOffsetX = r.marginXLo;
  r.fineOffsetY = r.marginYLo;
  r.fineOffsetZ = r.marginZLo;
  r.fineCellsX = c.inner[0] * c.ratios[0];
  r.fineCellsY = c.inner[1] * c.ratios[1];
  r.fineCellsZ = c.inner[2] * c.ratios[2];
  const int cells[3] = {r.cellsX, r.cellsY, r.cellsZ};
  const int fine[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
  const int lo[3] = {r.marginXLo, r.marginYLo, r.marginZLo};
  std::vector<float>* W[3] = {&r.cellWidthX, &r.cellWidthY, &r.cellWidthZ};
  std::vector<float>* F[3] = {&r.fineWidthX, &r.fineWidthY, &r.fineWidthZ};
  for (int a = 0; a < 3; ++a) {
    W[a]->resize(std::size_t(cells[a]) + 1);
    for (int t = 0; t <= cells[a]; ++t) (*W[a])[std::size_t(t)] = testCellWidth(a, t);
    F[a]->resize(std::size_t(fine[a]) + 2);
    for (int t = 0; t < fine[a]; ++t)
      (*F[a])[std::size_t(t)] = (*W[a])[std::size_t(lo[a] + t / c.ratios[a])] / float(c.ratios[a]);
    (*F[a])[std::size_t(fine[a])] = (*F[a])[std::size_t(fine[a]) + 1] = (*F[a])[std::size_t(fine[a]) - 1];
  }
  Subgrid_FloatTable3D* coarse[9] = {&r.epsX,   &r.epsY, &r.epsZ, &r.sigmaX, &r.sigmaY,
                                     &r.sigmaZ, &r.muX,  &r.muY,  &r.muZ};
  for (int t = 0; t < 9; ++t)
    coarse[t]->assign(cells[0] + 1, cells[1] + 1, cells[2] + 1, t < 3 ? eps : (t < 6 ? sigma : 1.0f));
  Subgrid_FloatTable3D* fineT[9] = {&r.fineEpsX,   &r.fineEpsY, &r.fineEpsZ, &r.fineSigmaX, &r.fineSigmaY,
                                    &r.fineSigmaZ, &r.fineMuX,  &r.fineMuY,  &r.fineMuZ};
  for (int t = 0; t < 9; ++t)
    fineT[t]->assign(fine[0] + 2, fine[1] + 2, fine[2] + 2, t < 3 ? eps : (t < 6 ? sigma : 1.0f));
  return r;
}

// Mesh, positions and operators of the record; the metal lists are emptied
// first.
inline bool buildAll(const Subgrid_Record& r) {
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_FineMetalEdges.clear();
  if (!Subgrid_BuildMesh(r)) return false;
  Subgrid_MeshPositions(r);
  return Subgrid_BuildOperators(r);
}

// The local operators call LAPACK on small dense matrices; OpenBLAS's own
// threads only cost time there (and spin on a shared machine).
#include <cblas.h>
#include <gtest/gtest.h>

struct SingleThreadBlas : testing::Environment {
  void SetUp() override { openblas_set_num_threads(1); }
};
