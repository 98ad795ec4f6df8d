// What the source probes share: a field array in the solver's float***
// form, the field pattern they fill it with and a current loop.
#pragma once

#include <cstddef>
#include <vector>

#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "materials/Material.h"

namespace probe {

// The field pattern: a value per global edge of component c.
inline float Pattern(int c, int i, int j, int k) {
  return 1.0f + 0.5f * float(c) + 0.01f * float(i) + 0.02f * float(j) + 0.03f * float(k);
}

// 3-D arrays over local indices 0 .. n - 1 on each axis.
struct Field {
  std::vector<float> data;
  std::vector<float*> rows;
  std::vector<float**> planes;
  int n[3] = {0, 0, 0};
  float*** p() { return planes.data(); }
  void allocate(int nx, int ny, int nz) {
    n[0] = nx, n[1] = ny, n[2] = nz;
    data.assign(std::size_t(nx) * ny * nz, 0.0f);
    rows.resize(std::size_t(nx) * ny);
    planes.resize(std::size_t(nx));
    for (int i = 0; i < nx; ++i) {
      for (int j = 0; j < ny; ++j) rows[std::size_t(i) * ny + j] = &data[(std::size_t(i) * ny + j) * nz];
      planes[std::size_t(i)] = &rows[std::size_t(i) * ny];
    }
  }
};

// Fills the local cells of the E fields with cb times the pattern (0 where
// a cell has no record) and the H fields with the pattern, all times scale.
inline void FillPatternFields(Field* e, Field* h, float scale) {
  for (int i = 0; i < Local_Nx + 3; ++i)
    for (int j = 0; j < Local_Ny + 3; ++j)
      for (int k = 0; k < Local_Nz + 3; ++k) {
        int gi, gj, gk;
        Grid_LocalToGlobal(i, j, k, gi, gj, gk);
        const E_Material_Record* m = Material_CellMap[i][j][k];
        for (int c = 0; c < 3; ++c) {
          e[c].p()[i][j][k] = m ? m->cb[c] * Pattern(c, gi, gj, gk) * scale : 0.0f;
          h[c].p()[i][j][k] = Pattern(c + 3, gi, gj, gk) * scale;
        }
      }
}

// A current loop of 4 x 4 interior cells in the plane z = 4.
inline Case_Writer::CurrentSource SquareLoop() {
  Case_Writer::CurrentSource c;
  c.name = "loop";
  c.kind = 5;
  c.plane = 4;
  c.points = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  c.current = 3.0f;
  return c;
}

}  // namespace probe
