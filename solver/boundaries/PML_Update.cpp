// Scalar convolutional-PML corrections of one field component on one face.
#include "PML_Update.h"

#include <algorithm>

#include "case/Case_Division.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "materials/Material.h"

namespace {

enum class Kind { HNonMagnetic, HMagnetic, E };

// The component's four tangential faces in ascending order.
constexpr int kFaces[3][4] = {{2, 3, 4, 5}, {0, 1, 4, 5}, {0, 1, 2, 3}};

// Differenced component and sign of the correction of component c on a
// face normal to 'axis' (the same table as the four-wide kernels).
void DriveOf(Kind kind, int c, int axis, int& drive, int& sign) {
  drive = 3 - c - axis;
  // H: Hy on x +, Hz on x -, Hx on y -, Hz on y +, Hx on z +, Hy on z -.
  // E: the opposite signs.
  const bool cyclic = (axis + 1) % 3 == c;  // (x, y), (y, z), (z, x)
  int s = cyclic ? +1 : -1;
  if (kind == Kind::E) s = -s;
  sign = s;
}

void Apply(Kind kind, int c, unsigned step, unsigned face, float*** field, float*** const* aux) {
  if (face > 5) return;
  const int axis = int(face) / 2;
  if (axis == c) return;
  int slotIndex = 0;
  while (kFaces[c][slotIndex] != int(face)) ++slotIndex;
  const int family = kind == Kind::E ? 0 : 1;
  float*** psi = nullptr;
  if (aux && aux[slotIndex]) psi = (step & 1u) ? aux[4 + slotIndex] : aux[slotIndex];
  if (!psi) psi = Cpml_Psi(int(face), family, c, 0);
  const int P = Face_PmlCells[face];
  if (P <= 0 || !psi) return;

  const int* R = kind == Kind::E ? Update_RangeE : Update_RangeH;
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = R[2 * a];
    hi[a] = R[2 * a + 1];
  }
  // Along the component's own axis the range ends at the other family's
  // last index.
  hi[c] = kind == Kind::E ? R[2 * c + 1] + Grid_AxisExtendFlags[c] - 1
                          : R[2 * c + 1] + Grid_AxisOffsets[c] + 1;
  const bool low = face % 2 == 0;
  const int last = R[2 * axis + 1];
  const int shift = low ? 0 : last - P;  // plane = n - shift
  if (low) {
    hi[axis] = lo[axis] + P - 1;
  } else {
    lo[axis] = last - P + 1;
    hi[axis] = last;
  }

  int drive, sign;
  DriveOf(kind, c, axis, drive, sign);
  float*** G = kind == Kind::E ? Field_KernelTable[3 + drive] : Field_KernelTable[drive];
  const float* b;
  const float* coef;
  if (kind == Kind::E) {
    b = axis == 0 ? Pml_ProfileX_E[1] : axis == 1 ? Pml_ProfileY_E[1] : Pml_ProfileZ_E[1];
    coef = axis == 0 ? Pml_PsiCoefX_E : axis == 1 ? Pml_PsiCoefY_E : Pml_PsiCoefZ_E;
  } else {
    b = axis == 0 ? Pml_ProfileX_H[1] : axis == 1 ? Pml_ProfileY_H[1] : Pml_ProfileZ_H[1];
    if (kind == Kind::HMagnetic)
      coef = axis == 0 ? Pml_PsiCoefMagX_H : axis == 1 ? Pml_PsiCoefMagY_H : Pml_PsiCoefMagZ_H;
    else
      coef = axis == 0 ? Pml_PsiCoefX_H : axis == 1 ? Pml_PsiCoefY_H : Pml_PsiCoefZ_H;
  }
  const int d = kind == Kind::E ? -1 : +1;  // backward or forward difference

  // A thin slab is done by the calling thread alone: waking the team costs
  // more than the slab's work, and on a busy host a team waits for its
  // slowest thread.
  const long long points = (long long)std::max(hi[0] - lo[0] + 1, 0) *
                           std::max(hi[1] - lo[1] + 1, 0) * std::max(hi[2] - lo[2] + 1, 0);
  constexpr long long kTeamPoints = 32768;
#pragma omp parallel for schedule(static) if (points >= kTeamPoints)
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k) {
        const int idx[3] = {i, j, k};
        const int n = idx[axis];
        int o[3] = {i, j, k};
        o[axis] += d;
        const float diff = d > 0 ? G[o[0]][o[1]][o[2]] - G[i][j][k] : G[i][j][k] - G[o[0]][o[1]][o[2]];
        int p[3] = {i, j, k};
        p[axis] = n - shift;
        float& s = psi[p[0]][p[1]][p[2]];
        s = s * b[n] + diff * coef[n];
        if (kind == Kind::HNonMagnetic) {
          field[i][j][k] = sign > 0 ? field[i][j][k] + s : field[i][j][k] - s;
        } else {
          const double factor = kind == Kind::E ? double(Material_CellMap[i][j][k]->cb[c])
                                                : double(Material_CellMapH[i][j][k]->db[c]);
          const double term = factor * double(s);
          field[i][j][k] = float(sign > 0 ? double(field[i][j][k]) + term : double(field[i][j][k]) - term);
        }
      }
}

}  // namespace

void Ex_Field_Update_PML(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::E, 0, unsigned(step), unsigned(face), field, aux);
}
void Ey_Field_Update_PML(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::E, 1, unsigned(step), unsigned(face), field, aux);
}
void Ez_Field_Update_PML(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::E, 2, unsigned(step), unsigned(face), field, aux);
}
void Hx_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::HMagnetic, 0, unsigned(step), unsigned(face), field, aux);
}
void Hy_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::HMagnetic, 1, unsigned(step), unsigned(face), field, aux);
}
void Hz_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::HMagnetic, 2, unsigned(step), unsigned(face), field, aux);
}
void Hx_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::HNonMagnetic, 0, unsigned(step), unsigned(face), field, aux);
}
void Hy_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::HNonMagnetic, 1, unsigned(step), unsigned(face), field, aux);
}
void Hz_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux) {
  Apply(Kind::HNonMagnetic, 2, unsigned(step), unsigned(face), field, aux);
}
