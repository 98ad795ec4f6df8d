/*
 * Assembles four sparse operators on the fine lattice of one sub-grid: a curl made of pure signs,
 * and three diagonals that carry the lengths, areas and materials. The held edges are flagged
 * first, because both the curl and the edge diagonals ask for that flag. Lattice loops then visit
 * the faces and edges, and fineHMap and fineEMap turn their lattice numbers into matrix positions.
 * Zero-padded width tables let one dual-size formula serve both inside the box and on its surface.
 */
#include "Subgrid_ElementMatrices.h"

#include <vector>

#include "Box_Lattice.h"
#include "Subgrid_Constants.h"
#include "Subgrid_Records.h"

namespace {

// Widths of the fine cells with a zero on either side: h(t) for t = -1..n.
struct Widths {
  // Shifted by one: w[0] is h(-1) and w[n + 1] is h(n), and both stay zero. With fine widths 2 and
  // 4, h(-1 .. 2) reads 0, 2, 4, 0, so the half sums at the three nodes are 1, 3 and 2, the dual
  // lengths clipped to the box.
  std::vector<double> w;
  Widths(const std::vector<float>& fine, int n) : w(std::size_t(n) + 2u, 0.0) {
    for (int t = 0; t < n && std::size_t(t) < fine.size(); ++t) w[std::size_t(t) + 1u] = double(fine[std::size_t(t)]);
  }
  double operator()(int t) const { return w[std::size_t(t + 1)]; }
};

}  // namespace

void Subgrid_ElementMatrices(SparseBuilder<float>& curl, SparseBuilder<float>& permittivity,
                             SparseBuilder<float>& reluctivity, SparseBuilder<float>& conductivity,
                             DenseVector<int> fineEMap, DenseVector<int> fineHMap, const Subgrid_Record& r) {
  const int nx = r.fineCellsX, ny = r.fineCellsY, nz = r.fineCellsZ;
  const Widths hx(r.fineWidthX, nx), hy(r.fineWidthY, ny), hz(r.fineWidthZ, nz);
  const int edgeCount =
      BoxLattice_EdgeCountX(nx, ny, nz) + BoxLattice_EdgeCountY(nx, ny, nz) + BoxLattice_EdgeCountZ(nx, ny, nz);

  // 1. Held edges.
  std::vector<uint8_t> held(std::size_t(edgeCount) + 1u, 0);
  for (int a = 0; a < 3; ++a)
    for (const auto& e : Subgrid_FineMetalEdges.rows[a]) {
      const int n = a == 0 ? BoxLattice_EdgeX(e[0], e[1], e[2], nx, ny, nz)
                           : (a == 1 ? BoxLattice_EdgeY(e[0], e[1], e[2], nx, ny, nz)
                                     : BoxLattice_EdgeZ(e[0], e[1], e[2], nx, ny, nz));
      // Lattice edge numbers start at 1, hence the spare slot 0 in held. A number outside 1 ..
      // edgeCount is passed over instead of being written past the array.
      if (n >= 1 && n <= edgeCount) held[std::size_t(n)] = 1;
    }

  auto EX = [&](int i, int j, int k) { return BoxLattice_EdgeX(i, j, k, nx, ny, nz); };
  auto EY = [&](int i, int j, int k) { return BoxLattice_EdgeY(i, j, k, nx, ny, nz); };
  auto EZ = [&](int i, int j, int k) { return BoxLattice_EdgeZ(i, j, k, nx, ny, nz); };
  auto loopEntry = [&](uint32_t R, int edge, float sign) {
    // The held test comes before the map lookup, so a held edge leaves no entry in any face's row.
    if (!held[std::size_t(edge)]) curl.set(R, uint32_t(fineEMap.at(uint32_t(edge))), sign);
  };

  // 2. Curl.
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const uint32_t R = uint32_t(fineHMap.at(uint32_t(BoxLattice_FaceX(i, j, k, nx, ny, nz))));
        // Right-hand circulation about +x: along y at k, along z at j + 1, back along y at k + 1,
        // back along z at j. The y and z faces below follow by cyclic exchange of the axes.
        loopEntry(R, EY(i, j, k), 1.0f);
        loopEntry(R, EZ(i, j + 1, k), 1.0f);
        loopEntry(R, EY(i, j, k + 1), -1.0f);
        loopEntry(R, EZ(i, j, k), -1.0f);
      }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const uint32_t R = uint32_t(fineHMap.at(uint32_t(BoxLattice_FaceY(i, j, k, nx, ny, nz))));
        loopEntry(R, EZ(i, j, k), 1.0f);
        loopEntry(R, EX(i, j, k + 1), 1.0f);
        loopEntry(R, EZ(i + 1, j, k), -1.0f);
        loopEntry(R, EX(i, j, k), -1.0f);
      }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k <= nz; ++k) {
        const uint32_t R = uint32_t(fineHMap.at(uint32_t(BoxLattice_FaceZ(i, j, k, nx, ny, nz))));
        loopEntry(R, EX(i, j, k), 1.0f);
        loopEntry(R, EY(i + 1, j, k), 1.0f);
        loopEntry(R, EX(i, j + 1, k), -1.0f);
        loopEntry(R, EY(i, j, k), -1.0f);
      }

  // 3. Permittivity and conductivity.
  auto edgeEntries = [&](int edge, double A, double L, float eps, float sigma) {
    const uint32_t C = uint32_t(fineEMap.at(uint32_t(edge)));
    // A held edge keeps a non-zero diagonal with no geometry or material in it. The early return
    // also keeps its sigma, however large, out of the conductivity matrix.
    if (held[std::size_t(edge)]) {
      permittivity.set(C, C, float(Subgrid_Eps0));
      return;
    }
    permittivity.set(C, C, float(Subgrid_Eps0 * double(eps) * A / L));
    conductivity.set(C, C, float(double(sigma) * A / L));
  };
  // The transverse indices include ny and nz, so the zero ends of the width tables are read here.
  // For equal widths h the dual area is h * h inside the box, half of that on a box face and a
  // quarter along a box edge.
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k <= nz; ++k)
        edgeEntries(EX(i, j, k), (hy(j - 1) + hy(j)) * (hz(k - 1) + hz(k)) / 4, hx(i), r.fineEpsX(i, j, k),
                    r.fineSigmaX(i, j, k));
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k <= nz; ++k)
        edgeEntries(EY(i, j, k), (hz(k - 1) + hz(k)) * (hx(i - 1) + hx(i)) / 4, hy(j), r.fineEpsY(i, j, k),
                    r.fineSigmaY(i, j, k));
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k < nz; ++k)
        edgeEntries(EZ(i, j, k), (hx(i - 1) + hx(i)) * (hy(j - 1) + hy(j)) / 4, hz(k), r.fineEpsZ(i, j, k),
                    r.fineSigmaZ(i, j, k));

  // 4. Reluctivity.
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const uint32_t R = uint32_t(fineHMap.at(uint32_t(BoxLattice_FaceX(i, j, k, nx, ny, nz))));
        // At i = 0 and i = nx only half a dual cell lies in the box. For equal widths h and a
        // relative permeability of 1, the entry there is 1 / (2 mu0 h), against 1 / (mu0 h)
        // inside.
        reluctivity.set(
            R, R,
            float(((hx(i - 1) + hx(i)) / 2) / (Subgrid_Mu0Operators * double(r.fineMuX(i, j, k)) * hy(j) * hz(k))));
      }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const uint32_t R = uint32_t(fineHMap.at(uint32_t(BoxLattice_FaceY(i, j, k, nx, ny, nz))));
        reluctivity.set(
            R, R,
            float(((hy(j - 1) + hy(j)) / 2) / (Subgrid_Mu0Operators * double(r.fineMuY(i, j, k)) * hx(i) * hz(k))));
      }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k <= nz; ++k) {
        const uint32_t R = uint32_t(fineHMap.at(uint32_t(BoxLattice_FaceZ(i, j, k, nx, ny, nz))));
        reluctivity.set(
            R, R,
            float(((hz(k - 1) + hz(k)) / 2) / (Subgrid_Mu0Operators * double(r.fineMuZ(i, j, k)) * hx(i) * hy(j))));
      }
}
