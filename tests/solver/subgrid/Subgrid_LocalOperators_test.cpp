// The consistent local matrices of the shell cells next to the refined box:
// for every constant field they give the fluxes through the cell's parts of
// the dual faces, they are symmetric positive semidefinite, and the
// assembled material blocks are positive definite.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <map>

#include "subgrid/Subgrid_EdgeMaterial.h"
#include "subgrid/Subgrid_FaceReluctivity.h"
#include "subgrid/Subgrid_MeshDual.h"
#include "subgrid_fixture.h"

namespace {

testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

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

struct Medium {
  const char* name;
  float eps[3], sigma[3];
};

const std::vector<Medium> kMedia = {
    {"vacuum", {1, 1, 1}, {0, 0, 0}},
    {"dielectric", {4, 3, 2.5f}, {0, 0, 0}},
    {"lossy", {2.5f, 2.5f, 2.5f}, {0.05f, 0.02f, 0.08f}},
};

const std::vector<BoxCase> kLocalBoxes = {{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}},
                                          {{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {5, 5, 5}},
                                          {{3, 2, 2}, {1, 1, 2, 0, 1, 1}, {5, 3, 1}}};

Subgrid_Record mediumRecord(const BoxCase& c, const Medium& m) {
  Subgrid_Record r = makeRecord(c);
  Subgrid_FloatTable3D* eps[3] = {&r.epsX, &r.epsY, &r.epsZ};
  Subgrid_FloatTable3D* sig[3] = {&r.sigmaX, &r.sigmaY, &r.sigmaZ};
  Subgrid_FloatTable3D* feps[3] = {&r.fineEpsX, &r.fineEpsY, &r.fineEpsZ};
  Subgrid_FloatTable3D* fsig[3] = {&r.fineSigmaX, &r.fineSigmaY, &r.fineSigmaZ};
  for (int a = 0; a < 3; ++a) {
    for (float& v : eps[a]->data) v = m.eps[a];
    for (float& v : sig[a]->data) v = m.sigma[a];
    for (float& v : feps[a]->data) v = m.eps[a];
    for (float& v : fsig[a]->data) v = m.sigma[a];
  }
  return r;
}

void classVectors(const Subgrid_Numbering& u, DenseVector<int>& ec, DenseVector<int>& fc) {
  ec = DenseVector<int>(SubgridMesh_Edges.count, 0);
  fc = DenseVector<int>(SubgridMesh_FaceEdges.count, 0);
  for (uint32_t e = 1; e <= ec.size; ++e) ec.at(e) = u.edgeClass[e];
  for (uint32_t f = 1; f <= fc.size; ++f) fc.at(f) = u.faceClass[f];
}

// Whether the block first..last of a builder (1-based, inclusive) is
// symmetric, and whether it stays positive definite after its diagonal is
// lowered by 1e-6 of its largest diagonal entry (a Cholesky factorisation),
// so that its smallest eigenvalue lies above that.  Indices without an
// off-diagonal entry in the block form a diagonal part of their own; only
// the coupled ones go into the factorisation.
struct BlockCheck {
  bool symmetric = true, positive = false;
  std::size_t coupled = 0;
};

BlockCheck checkBlock(const SparseBuilder<float>& b, uint32_t first, uint32_t last) {
  std::vector<uint32_t> rows, cols;
  std::vector<float> values;
  b.toArrays(rows, cols, values);
  std::map<std::pair<uint32_t, uint32_t>, double> a;
  std::vector<uint8_t> coupled(last + 1, 0);
  std::vector<double> diag(last + 1, 0.0);
  for (std::size_t t = 0; t < values.size(); ++t) {
    const uint32_t i = rows[t] + 1, j = cols[t] + 1;
    if (i < first || i > last || j < first || j > last) continue;
    a[{i, j}] = values[t];
    if (i == j)
      diag[i] = values[t];
    else
      coupled[i] = coupled[j] = 1;
  }
  BlockCheck s;
  for (const auto& e : a) {
    const auto t = a.find({e.first.second, e.first.first});
    if (t == a.end() || t->second != e.second) s.symmetric = false;
  }
  double largest = 0;
  for (uint32_t i = first; i <= last; ++i) largest = std::max(largest, diag[i]);
  const double shift = 1e-6 * largest;
  std::vector<uint32_t> index(last + 1, 0);
  int n = 0;
  s.positive = largest > 0;
  for (uint32_t i = first; i <= last; ++i) {
    if (coupled[i])
      index[i] = uint32_t(++n);
    else if (!(diag[i] > shift))
      s.positive = false;
  }
  s.coupled = std::size_t(n);
  if (n > 0) {
    std::vector<double> D(std::size_t(n) * std::size_t(n), 0.0);
    for (const auto& e : a)
      if (index[e.first.first] && index[e.first.second])
        D[std::size_t(index[e.first.first] - 1) * std::size_t(n) + (index[e.first.second] - 1)] = e.second;
    for (int i = 0; i < n; ++i) D[std::size_t(i) * std::size_t(n) + std::size_t(i)] -= shift;
    if (LAPACKE_dpotrf(LAPACK_ROW_MAJOR, 'U', n, D.data(), n) != 0) s.positive = false;
  }
  return s;
}

TEST(LocalOperators, ConsistentPositiveAndSymmetricInEveryMedium) {
  // The blocks are built once per box in an anisotropic lossy dielectric;
  // the local matrices are checked for each medium on the same cells.
  const Medium built{"anisotropic lossy dielectric", {4, 3, 2.5f}, {0.05f, 0.02f, 0.08f}};
  for (const BoxCase& c : kLocalBoxes) {
    SCOPED_TRACE(testing::PrintToString(c));
    const Subgrid_Record r = mediumRecord(c, built);
    testing::internal::CaptureStdout();
    const bool built = buildAll(r);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(built);
    Subgrid_Numbering u;
    ASSERT_TRUE(Subgrid_NumberUnknowns(r, u));
    DenseVector<int> ec, fc;
    classVectors(u, ec, fc);
    DenseMatrix<double> M, N, Q;
    int local = 0, faceLocal = 0;
    for (uint32_t cell = 1; cell <= SubgridMesh_CellFaces.count; ++cell) {
      const int cat = Subgrid_EdgeCellCategory(cell, ec, fc);
      if (cat >= 2) {
        Subgrid_EdgeCellGeometry(cell, M, N);
        const Subgrid_LocalSolve solve =
            cat == 2 ? Subgrid_LocalPseudoInverse : (cat <= 4 ? Subgrid_LocalDropRows13 : Subgrid_LocalDropRows23);
        // Uniform media: the cell averages are the medium's values.
        for (const Medium& medium : kMedia)
          for (int pass = 0; pass < 2; ++pass) {
            const float* v = pass == 0 ? medium.eps : medium.sigma;
            const double m[3] = {v[0], v[1], v[2]};
            ASSERT_TRUE(Subgrid_LocalMatrix(M, N, m, false, solve, Q))
                << medium.name << " cell " << cell << " category " << cat;
            EXPECT_LT(consistencyError(Q, M, N, m), 1e-10) << medium.name << " cell " << cell << " category " << cat;
          }
        ++local;
      }
      const int fcat = Subgrid_FaceCellCategory(cell, fc);
      if (fcat >= 2) {
        Subgrid_FaceCellGeometry(cell, N, M);  // N = O, M = P
        const double m[3] = {1.0, 1.0, 1.0};
        ASSERT_TRUE(Subgrid_LocalMatrix(M, N, m, true, Subgrid_LocalDropRows23, Q)) << "cell " << cell;
        EXPECT_LT(consistencyError(Q, M, N, m), 1e-10) << "cell " << cell << " category " << fcat;
        ++faceLocal;
      }
    }
    EXPECT_GT(local, 0);
    EXPECT_GT(faceLocal, 0);
    // The system blocks: permittivity over the E unknowns behind the
    // boundary edges, reluctivity over the H unknowns behind the outer and
    // boundary faces.
    const BlockCheck P = checkBlock(Subgrid_PermittivityMatrix, uint32_t(u.eBlocks[0] + 1), uint32_t(u.nE));
    const int hs = u.hBlocks[0] + u.hBlocks[1] + u.hBlocks[2] + u.hBlocks[3];
    const BlockCheck R = checkBlock(Subgrid_ReluctivityMatrix, uint32_t(hs + 1), uint32_t(u.nH));
    EXPECT_TRUE(P.symmetric);
    EXPECT_TRUE(R.symmetric);
    EXPECT_GT(P.coupled, 0u);
    EXPECT_GT(R.coupled, 0u);
    EXPECT_TRUE(P.positive);
    EXPECT_TRUE(R.positive);
  }
}

// A plain box cell's reluctivity part is (centre to face centre) / area on
// each face; a face between two plain cells gets both halves.
TEST(FaceReluctivity, PlainCellsInVacuum) {
  const BoxCase c{{2, 2, 2}, {2, 2, 2, 2, 2, 2}, {3, 3, 3}};
  const Subgrid_Record r = makeRecord(c);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(buildAll(r));
  testing::internal::GetCapturedStdout();
  Subgrid_Numbering u;
  ASSERT_TRUE(Subgrid_NumberUnknowns(r, u));
  DenseVector<int> ec, fc;
  classVectors(u, ec, fc);
  SparseBuilder<double> nu;
  testing::internal::CaptureStdout();
  Subgrid_CouplingOperatorB(nu, r, fc);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
  std::vector<uint32_t> rows, cols;
  std::vector<double> values;
  nu.toArrays(rows, cols, values);
  std::map<std::pair<uint32_t, uint32_t>, double> a;
  for (std::size_t t = 0; t < values.size(); ++t) a[{rows[t] + 1, cols[t] + 1}] = values[t];
  int checked = 0;
  for (uint32_t f = 1; f <= SubgridMesh_FaceEdges.count; ++f) {
    const int c1 = SubgridMesh_DualEdges.value(f, 1), c2 = SubgridMesh_DualEdges.value(f, 2);
    if (c1 == 0 || c2 == 0 || Subgrid_FaceCellCategory(uint32_t(c1), fc) != 1 ||
        Subgrid_FaceCellCategory(uint32_t(c2), fc) != 1)
      continue;
    double d = 0, area = 0;
    DenseMatrix<double> O, P;
    for (int cell : {c1, c2}) {
      Subgrid_FaceCellGeometry(uint32_t(cell), O, P);
      for (uint32_t j = 1; j <= O.cols; ++j)
        if (uint32_t(std::abs(SubgridMesh_CellFaces.value(uint32_t(cell), j))) == f) {
          d += std::sqrt(O.at(1, j) * O.at(1, j) + O.at(2, j) * O.at(2, j) + O.at(3, j) * O.at(3, j));
          area = std::sqrt(P.at(1, j) * P.at(1, j) + P.at(2, j) * P.at(2, j) + P.at(3, j) * P.at(3, j));
        }
    }
    EXPECT_NEAR(a.at({f, f}), d / area, 1e-12 * d / area) << "face " << f;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// A zero W.V (a degenerate cell) gives the diagonal reference, with zero
// where the product vanishes, instead of dividing by zero.
TEST(LocalOperators, ZeroProductFallsBackToTheDiagonal) {
  DenseMatrix<double> V(3, 2, 0.0), W(3, 2, 0.0), Q;
  V.at(1, 1) = 1;
  W.at(1, 1) = 2;
  V.at(2, 2) = 1;
  W.at(3, 2) = 1;  // W_2 . V_2 = 0
  const double m[3] = {1, 1, 1};
  EXPECT_FALSE(Subgrid_LocalMatrix(V, W, m, false, Subgrid_LocalPseudoInverse, Q));
  EXPECT_EQ(Q.at(1, 1), 2.0);  // m |W|^2 / (W . V) = 4 / 2
  EXPECT_EQ(Q.at(2, 2), 0.0);
  EXPECT_EQ(Q.at(1, 2), 0.0);
  EXPECT_TRUE(std::isfinite(Q.at(2, 2)));
}

TEST(LocalOperators, DominantAxis) {
  EXPECT_EQ(Subgrid_DominantAxis(1, 1, 0), 2);
  EXPECT_EQ(Subgrid_DominantAxis(-2, 1, 1), 0);
  EXPECT_EQ(Subgrid_DominantAxis(0, -3, 1), 1);
}

}  // namespace
