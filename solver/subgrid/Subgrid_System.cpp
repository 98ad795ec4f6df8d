/*
 * Turns the builders and index tables left by the sub-grid operator stage into the matrices,
 * source images and zeroed vectors that one implicit time step reads. Assembly runs strictly in
 * order: curl, material blocks, system matrix, sources, scaling by the system diagonal, then the
 * copies used for fast products. It empties the shared builders and block-size tables as it goes,
 * so they must be filled again before another sub-grid is assembled. The position functions
 * translate fine-grid coordinates into 1-based unknown numbers using the offsets that assembly
 * stores in the state.
 */
#include "Subgrid_System.h"

#include <algorithm>
#include <cstdint>

#include "Subgrid_Operators.h"
#include "Subgrid_Records.h"
#include "Subgrid_Sources.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"

// Runs parallel to Subgrid_Records: the same index selects a sub-grid's record and its state.
std::vector<Subgrid_SolverState> Subgrid_SolverStates;

Subgrid_SolverState::~Subgrid_SolverState() { releasePackage(); }

void Subgrid_SolverState::releasePackage() {
  // A size of zero means that no package objects exist. Together with the reset at the end, this
  // makes a repeated call, or the destructor of a state that was never assembled, do nothing.
  if (package.size == 0) return;
  package.compact.clear();
  Q_Destroy(&package.matrix);
  V_Destroy(&package.b);
  V_Destroy(&package.x);
  package.size = 0;
}

void Subgrid_AllocSolverState(int count) {
  // Replacing the vector destroys the old states, whose destructors release their packages. A
  // negative count gives an empty vector.
  Subgrid_SolverStates = std::vector<Subgrid_SolverState>(std::size_t(count > 0 ? count : 0));
}

void Subgrid_AllocSolverState() { Subgrid_AllocSolverState(Case_SubgridCount); }

// The component's own direction varies fastest, then the other two in cyclic order; the two
// transverse directions have one more node than cells. With N1 = 4, N2 = 3 and an offset of 10,
// the x edge at (2, 1, 0) is 10 + 1 + 2 + 4 * 1 = 17.
int Subgrid_E_Position(const Subgrid_Record& r, const Subgrid_SolverState& st, int i, int j, int k, int component) {
  const int N1 = r.fineCellsX, N2 = r.fineCellsY, N3 = r.fineCellsZ;
  if (component == 0) return st.eOffsetX + 1 + i + N1 * (j + (N2 + 1) * k);
  if (component == 1) return st.eOffsetY + 1 + j + N2 * (k + (N3 + 1) * i);
  return st.eOffsetZ + 1 + k + N3 * (i + (N1 + 1) * j);
}

// Faces lie across the component's direction, so both in-plane directions count cells and the
// normal direction varies slowest. With N2 = 3 and N3 = 2, moving one step in i advances an x face
// by 6 unknowns.
int Subgrid_H_Position(const Subgrid_Record& r, const Subgrid_SolverState& st, int i, int j, int k, int component) {
  const int N1 = r.fineCellsX, N2 = r.fineCellsY, N3 = r.fineCellsZ;
  if (component == 0) return st.hOffsetX + 1 + j + N2 * (k + N3 * i);
  if (component == 1) return st.hOffsetY + 1 + k + N3 * (i + N1 * j);
  return st.hOffsetZ + 1 + i + N1 * (j + N2 * k);
}

// Both vectors are read at the same index, and the offsets hold meaningful values only once that
// sub-grid has been assembled.
int Subgrid_E_UnknownIndex(int index, int i, int j, int k, int component) {
  return Subgrid_E_Position(Subgrid_Records[std::size_t(index)], Subgrid_SolverStates[std::size_t(index)], i, j, k,
                            component);
}

int Subgrid_H_UnknownIndex(int index, int i, int j, int k, int component) {
  return Subgrid_H_Position(Subgrid_Records[std::size_t(index)], Subgrid_SolverStates[std::size_t(index)], i, j, k,
                            component);
}

// Stores rows in groups of four, padded to the longest row of the group and interleaved, so that
// entry k of four neighbouring rows lies side by side. Row lengths 3, 1, 2, 0 take 4 * 3 = 12
// cells, and entry k of the second row is at start + 1 + 4k.
void Subgrid_RowSlices::build(const SparseMatrix<float>& m) {
  *this = Subgrid_RowSlices{};
  // A matrix stored by columns, without rows or without storage leaves the slices empty.
  if (m.orientation != 0 || m.rows == 0 || !m.hasStorage()) return;
  const uint32_t slices = (m.rows + 3) / 4;
  start.assign(std::size_t(slices) + 1, 0);
  // Rounded up to whole groups, so the absent rows of a last partial group have length 0.
  length.assign(std::size_t(slices) * 4, 0);
  uint64_t cells = 0;
  for (uint32_t g = 0; g < slices; ++g) {
    uint32_t longest = 0;
    for (uint32_t i = 4 * g; i < std::min(m.rows, 4 * g + 4); ++i) {
      length[i] = m.start[i + 1] - m.start[i];
      longest = std::max(longest, length[i]);
    }
    cells += 4 * uint64_t(longest);
    // The total is kept in 64 bits and tested before it is narrowed into the 32-bit start array; a
    // matrix too large for that gets no slices at all.
    if (cells >= UINT32_MAX) {
      *this = Subgrid_RowSlices{};
      return;
    }
    start[g + 1] = uint32_t(cells);
  }
  // Padding cells keep column 0 and value 0.
  column.assign(cells, 0);
  value.assign(cells, 0.0f);
  for (uint32_t i = 0; i < m.rows; ++i) {
    const uint32_t base = start[i / 4] + i % 4;
    for (uint32_t k = 0; k < length[i]; ++k) {
      column[base + 4 * k] = m.index[m.start[i] + k];
      value[base + 4 * k] = m.value[m.start[i] + k];
    }
  }
  rows = m.rows;
  cols = m.cols;
  nnz = m.nnz;
}

namespace {

// Moves a 1-based table into 0-based fixed-width rows and empties the table, so its contents
// survive only in the exchange record.
template <std::size_t W>
void copyRows(DenseMatrix<int>& table, std::vector<std::array<int32_t, W>>& rows, int32_t& count) {
  rows.assign(table.rows, {});
  for (uint32_t r = 1; r <= table.rows; ++r)
    for (uint32_t c = 1; c <= W; ++c) rows[r - 1][c - 1] = table.at(r, c);
  count = int32_t(table.rows);
  table.clear();
}

// The block (first, first, n, n) of a builder, compressed; the builder is
// freed.
SparseMatrix<float> squareBlock(SparseBuilder<float>& b, uint32_t first, uint32_t n) {
  // The builder is released before the block is cut out, so the two are not held in memory
  // together. The first index is 1-based.
  SparseMatrix<float> full;
  full.fromBuilder(b);
  b.clear();
  return full.subMatrix(first, first, n, n);
}

}  // namespace

void Subgrid_AssembleSystem(const Subgrid_Record& rec, Subgrid_ExchangeRecord& ex, Subgrid_SolverState& st, int index) {
  // 1. Block sizes and offsets.
  int EB[7], HB[10];
  // EB and HB are 0-based copies, so EB[0] is the block with table index 1. EB[0] and HB[0] are
  // left out of nE and nH: they only shift where the kept unknowns begin.
  for (uint32_t t = 1; t <= 7; ++t) EB[t - 1] = Subgrid_EBlockSizes.at(t);
  for (uint32_t t = 1; t <= 10; ++t) HB[t - 1] = Subgrid_HBlockSizes.at(t);
  const uint32_t nE = uint32_t(EB[1] + EB[2] + EB[3] + EB[4] + EB[5] + EB[6]);
  const uint32_t nH = uint32_t(HB[4] + HB[5] + HB[6] + HB[7] + HB[8] + HB[9]);
  // Each component takes two consecutive blocks, in the order 1, 4, 2, 5, 3, 6 for E. The offset
  // skips to the second of the pair, which is the one the position functions number.
  st.eOffsetX = EB[1];
  st.eOffsetY = EB[1] + EB[4] + EB[2];
  st.eOffsetZ = EB[1] + EB[4] + EB[2] + EB[5] + EB[3];
  st.hOffsetX = HB[4];
  st.hOffsetY = HB[4] + HB[7] + HB[5];
  st.hOffsetZ = HB[4] + HB[7] + HB[5] + HB[8] + HB[6];
  Subgrid_EBlockSizes.clear();
  Subgrid_HBlockSizes.clear();

  // 2. The coarse index tables.
  copyRows(Subgrid_BoundaryFacesX, ex.boundaryFacesX, ex.boundaryFaceCountX);
  copyRows(Subgrid_BoundaryFacesY, ex.boundaryFacesY, ex.boundaryFaceCountY);
  copyRows(Subgrid_BoundaryFacesZ, ex.boundaryFacesZ, ex.boundaryFaceCountZ);
  copyRows(Subgrid_ShellEdgesX, ex.shellEdgesX, ex.shellEdgeCountX);
  copyRows(Subgrid_ShellEdgesY, ex.shellEdgesY, ex.shellEdgeCountY);
  copyRows(Subgrid_ShellEdgesZ, ex.shellEdgesZ, ex.shellEdgeCountZ);
  copyRows(Subgrid_ShellFacesX, ex.shellFacesX, ex.shellFaceCountX);
  copyRows(Subgrid_ShellFacesY, ex.shellFacesY, ex.shellFaceCountY);
  copyRows(Subgrid_ShellFacesZ, ex.shellFacesZ, ex.shellFaceCountZ);

  const double dt = rec.timeStep;
  // 3. Curl blocks.
  const uint32_t r0 = uint32_t(HB[0]) + 1, c0 = uint32_t(EB[0]) + 1;
  // The curl rows after HB[0] are the three boundary blocks followed by the sub-grid's own H. With
  // HB[0..3] = 10, 4, 5, 6 the blocks start at rows 11, 15 and 20, and Cr starts at row 26.
  SparseMatrix<float> Cr;
  {
    SparseMatrix<float> C;
    C.fromBuilder(Subgrid_CurlMatrix);
    Subgrid_CurlMatrix.clear();
    st.hBoundaryXToRhs = C.subMatrix(r0, c0, uint32_t(HB[1]), nE).transpose().scaled(float(dt));
    st.hBoundaryYToRhs = C.subMatrix(r0 + uint32_t(HB[1]), c0, uint32_t(HB[2]), nE).transpose().scaled(float(dt));
    st.hBoundaryZToRhs =
        C.subMatrix(r0 + uint32_t(HB[1] + HB[2]), c0, uint32_t(HB[3]), nE).transpose().scaled(float(dt));
    Cr = C.subMatrix(r0 + uint32_t(HB[1] + HB[2] + HB[3]), c0, nH, nE);
  }
  SparseMatrix<float> CrT = Cr.transpose();
  st.hToRhs = CrT.scaled(float(dt));
  // 4, 5. Reluctivity and permittivity blocks, thinned.
  const uint32_t rs = r0 + uint32_t(HB[1] + HB[2] + HB[3]);
  SparseMatrix<float> R = squareBlock(Subgrid_ReluctivityMatrix, rs, nH);
  R.dropSmallEntries(1e-6, 1, false);
  SparseMatrix<float> P = squareBlock(Subgrid_PermittivityMatrix, c0, nE);
  P.dropSmallEntries(1e-6, 1, false);
  // 6. The H update.
  st.eMeanToH = (R * Cr).scaled(float(-dt));
  // 7. Conductivity block.
  SparseMatrix<float> S = squareBlock(Subgrid_ConductivityMatrix, c0, nE);
  S.dropSmallEntries(1e-6, 1, false);
  // 8. K and the three E blocks.
  SparseMatrix<float> K0 = (CrT * R) * Cr;
  // Averaging with the transpose makes K symmetric even where rounding or the thinning of R left a
  // difference: a pair 2 and 4 becomes 3 and 3.
  SparseMatrix<float> K = (K0 + K0.transpose()).scaled(0.5f);
  SparseMatrix<float> halfS = S.scaled(float(dt / 2));
  SparseMatrix<float> sum = P + halfS;
  // The curl term uses E averaged over three time levels with weights 1/4, 1/2, 1/4. The new
  // level's quarter goes into the system matrix, while the current half and the previous quarter
  // move to the right-hand side with negative sign.
  st.systemMatrix = sum + K.scaled(float(dt * dt / 4));
  SparseMatrix<float> diff = P - halfS;
  st.eToRhs = diff - K.scaled(float(dt * dt / 2));
  st.ePrevToRhs = K.scaled(float(-dt * dt / 4));
  // The curl and hFromCurl are the two factors of eMeanToH, kept separately: applying one after
  // the other gives the same H change, up to rounding.
  st.curl = Cr;
  st.hFromCurl = R.scaled(float(-dt));
  // This is the conductivity part of eToRhs minus the system matrix, as needed when solving for
  // the increment: -dt/2 - dt/2 = -dt. Without conductivity it stays empty, which the scaling
  // below checks for.
  st.eLossToRhs = S.nnz != 0 ? S.scaled(float(-dt)) : SparseMatrix<float>{};

  // 9. Sources; the E-space vectors go through the unscaled system matrix.
  st.eSources.clear();
  st.hSources.clear();
  st.hSourceImages.clear();
  Subgrid_BuildSources(st, rec, int(nE), int(nH), index);
  // Must come before the row scaling. These vectors are divided by the diagonal later, so
  // multiplying by an already scaled matrix would apply the division twice.
  for (Subgrid_SourceNode& n : st.eSources) {
    n.first = st.systemMatrix.timesColumn(n.first);
    n.second = st.systemMatrix.timesColumn(n.second);
  }
  // 10. E-space images of the current sources.
  for (const Subgrid_SourceNode& n : st.hSources) {
    // The image is dt times the transposed curl of the source, the same factor as hToRhs, so it
    // can be added directly to the E right-hand side. The delays carry over unchanged.
    Subgrid_SourceNode image;
    Cr.transposeTimes(image.first, n.first);
    Cr.transposeTimes(image.second, n.second);
    image.first *= float(dt);
    image.second *= float(dt);
    image.firstDelay = n.firstDelay;
    image.secondDelay = n.secondDelay;
    st.hSourceImages.push_back(std::move(image));
  }

  // 11. Row scaling by the system diagonal.
  DenseVector<float> d;
  // The diagonal is copied before the matrix is scaled, since everything that enters the E
  // equation must be divided by the same original values to leave the solution unchanged. The
  // matrices that produce H are not scaled.
  st.systemMatrix.diagonal(d);
  Precond_JacobiRows(st.systemMatrix, d);
  Precond_JacobiRows(st.eToRhs, d);
  Precond_JacobiRows(st.ePrevToRhs, d);
  Precond_JacobiRows(st.hBoundaryXToRhs, d);
  Precond_JacobiRows(st.hBoundaryYToRhs, d);
  Precond_JacobiRows(st.hBoundaryZToRhs, d);
  Precond_JacobiRows(st.hToRhs, d);
  if (st.eLossToRhs.rows != 0) Precond_JacobiRows(st.eLossToRhs, d);
  for (Subgrid_SourceNode& n : st.eSources) {
    Precond_JacobiVector(n.first, d);
    Precond_JacobiVector(n.second, d);
  }
  for (Subgrid_SourceNode& n : st.hSourceImages) {
    Precond_JacobiVector(n.first, d);
    Precond_JacobiVector(n.second, d);
  }

  // 12. The package matrix.
  st.releasePackage();
  const SparseMatrix<float>& A = st.systemMatrix;
  if (A.rows != A.cols)
    Solver_Fatal("Sub-grid %d: its system matrix has %u rows and %u columns; it must be square.\n", index, A.rows,
                 A.cols);
  st.package.size = A.rows;
  V_Constr(&st.package.x, "x", st.package.size, 0, 1);
  V_Constr(&st.package.b, "b", st.package.size, 0, 1);
  Q_Constr(&st.package.matrix, "A", st.package.size, 0, A.orientation != 0 ? 1 : 0, 0, 1);
  for (uint32_t L = 1; L <= A.lines(); ++L) {
    const uint32_t begin = A.start[L - 1], end = A.start[L];
    if (begin == end) continue;
    // The line's length is set before its entries are stored. Lines and columns are 1-based in the
    // package, but the position within a line is 0-based, so column index 0 of A is stored as 1.
    Q_SetLen(&st.package.matrix, L, end - begin);
    for (uint32_t p = begin; p < end; ++p)
      Q_SetEntry(&st.package.matrix, L, p - begin, uint64_t(A.index[p]) + 1, double(A.value[p]));
  }

  // The compact copy that every step's solve reads (a matrix it cannot
  // copy is solved in the package).
  ConjGrad_BuildCompact(&st.package.matrix, st.package.compact);
  // One check here covers the construction, the loading and the compact copy above.
  if (LinAlgError_Get() != LinAlg_NoError)
    Solver_Fatal("Sub-grid %d: the sparse package failed while loading its system: %s\n", index,
                 LinAlgError_Describe());

  // The sliced copies of the per-step products.
  const SparseMatrix<float>* rhs[6] = {&st.hBoundaryXToRhs, &st.hBoundaryYToRhs, &st.hBoundaryZToRhs,
                                       &st.hToRhs,          &st.ePrevToRhs,      &st.eToRhs};
  // The slices are copies, so they are built only after scaling; a later change to a source matrix
  // would not reach them.
  for (int t = 0; t < 6; ++t) st.rhsSlices[t].build(*rhs[t]);
  st.eMeanToHSlices.build(st.eMeanToH);
  st.curlSlices.build(st.curl);
  st.hFromCurlSlices.build(st.hFromCurl);
  st.eLossSlices.build(st.eLossToRhs);

  // 13. The state vectors, zero.
  st.h.resize(nH, 0.0f, 1);
  // Two E levels are kept because the averaged curl term reads the previous one as well; both
  // start at zero.
  st.e.resize(nE, 0.0f, 1);
  st.ePrev.resize(nE, 0.0f, 1);
  st.hBoundaryX.resize(uint32_t(HB[1]), 0.0f, 1);
  st.hBoundaryY.resize(uint32_t(HB[2]), 0.0f, 1);
  st.hBoundaryZ.resize(uint32_t(HB[3]), 0.0f, 1);
}
