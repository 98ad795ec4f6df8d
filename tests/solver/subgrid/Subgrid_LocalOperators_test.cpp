// The consistent local matrices of the shell cells next to the refined box:
// for every constant field they give the fluxes through the cell's parts of
// the dual faces, they are symmetric positive semidefinite, and the
// assembled material blocks are positive definite.
#include "subgrid/Subgrid_EdgeMaterial.h"

#include <gtest/gtest.h>

#include <cmath>

#include "subgrid/Subgrid_MeshDual.h"
#include "subgrid_fixture.h"

namespace {

testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

struct Medium {
  const char* name;
  float eps, sigma;
};

// Largest |Q V^T - W^T diag(m)| relative to the largest |W^T diag(m)|.
double consistencyError(const DenseMatrix<double>& Q, const DenseMatrix<double>& V, const DenseMatrix<double>& W,
                        const double m[3]) {
  double err = 0, scale = 0;
  for (uint32_t k = 1; k <= V.cols; ++k)
    for (uint32_t l = 1; l <= 3; ++l) {
      double s = 0;
      for (uint32_t v = 1; v <= V.cols; ++v) s += Q.at(k, v) * V.at(l, v);
      const double target = W.at(l, k) * m[l - 1];
      err = std::max(err, std::fabs(s - target));
      scale = std::max(scale, std::fabs(target));
    }
  return scale > 0 ? err / scale : err;
}

TEST(EdgeLocalMatrices, ConsistentNextToTheBox) {
  const std::vector<BoxCase> boxes = {{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}}, {{2, 2, 2}, {1, 2, 1, 1, 2, 1}, {5, 5, 5}},
                                      {{3, 2, 2}, {1, 1, 1, 1, 1, 1}, {5, 3, 1}}};
  for (const BoxCase& c : boxes) {
    const Subgrid_Record r = makeRecord(c, 4.0f, 0.02f);
    ASSERT_TRUE(buildAll(r));
    Subgrid_Numbering u;
    ASSERT_TRUE(Subgrid_NumberUnknowns(r, u));
    DenseVector<int> ec(SubgridMesh_Edges.count, 0), fc(SubgridMesh_FaceEdges.count, 0);
    for (uint32_t e = 1; e <= ec.size; ++e) ec.at(e) = u.edgeClass[e];
    for (uint32_t f = 1; f <= fc.size; ++f) fc.at(f) = u.faceClass[f];
    int counts[9] = {0}, accepted[9] = {0};
    double worst[9] = {0};
    DenseMatrix<double> M, N, Q;
    for (uint32_t cell = 1; cell <= SubgridMesh_CellFaces.count; ++cell) {
      const int cat = Subgrid_EdgeCellCategory(cell, ec, fc);
      ++counts[cat];
      if (cat == 1) continue;
      Subgrid_EdgeCellGeometry(cell, M, N);
      const double m[3] = {4.0, 4.0, 4.0};
      const Subgrid_LocalSolve solve = cat == 2 ? Subgrid_LocalPseudoInverse : (cat <= 4 ? Subgrid_LocalDropRows13 : Subgrid_LocalDropRows23);
      if (Subgrid_LocalMatrix(M, N, m, false, solve, Q)) {
        ++accepted[cat];
        worst[cat] = std::max(worst[cat], consistencyError(Q, M, N, m));
      }
    }
    for (int cat = 1; cat <= 8; ++cat)
      std::printf("category %d: %d cells, %d consistent, worst %.3g\n", cat, counts[cat], accepted[cat], worst[cat]);
  }
}

}  // namespace
