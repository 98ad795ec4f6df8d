#include "Boundary_Dispatch.h"

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "CPML_Setup.h"
#include "Mur_BC.h"
#include "PEC.h"
#include "PMC_Boundary.h"
#include "PML_Update.h"
#include "Uniaxial_PML.h"

namespace {

// Faces tangential to an x, y or z component, in the order examined.
constexpr int TangentialFaces[3][4] = {{2, 3, 4, 5}, {0, 1, 4, 5}, {0, 1, 2, 3}};

inline bool IsPEC(int kind) { return kind == CaseRecord::kFacePec || kind == CaseRecord::kFacePecMirror; }
inline bool IsPMC(int kind) { return kind == CaseRecord::kFacePmc || kind == CaseRecord::kFacePmcMirror; }

bool AnyFace(int kind) {
  for (int f = 0; f < 6; ++f)
    if (Face_Kind[f] == kind) return true;
  return false;
}

template <typename Test, typename Kernel>
inline void ForFaces(int axis, Test test, Kernel kernel) {
  for (int f : TangentialFaces[axis])
    if (test(Face_Kind[f])) kernel(f);
}

inline bool IsMur(int kind) { return kind == CaseRecord::kFaceMur; }
inline bool IsCPML(int kind) { return kind == CaseRecord::kFaceCpml; }

}  // namespace

void Boundary_ApplyPEC_Ex(int n, float*** ex) {
  ForFaces(0, IsPEC, [&](int f) { PECx_Boundary_Update(n, f, ex); });
}
void Boundary_ApplyPEC_Ey(int n, float*** ey) {
  ForFaces(1, IsPEC, [&](int f) { PECy_Boundary_Update(n, f, ey); });
}
void Boundary_ApplyPEC_Ez(int n, float*** ez) {
  ForFaces(2, IsPEC, [&](int f) { PECz_Boundary_Update(n, f, ez); });
}
void Boundary_ApplyPMC_Hx(int n, float*** hx) {
  ForFaces(0, IsPMC, [&](int f) { PMCx_Boundary_Update(n, f, hx); });
}
void Boundary_ApplyPMC_Hy(int n, float*** hy) {
  ForFaces(1, IsPMC, [&](int f) { PMCy_Boundary_Update(n, f, hy); });
}
void Boundary_ApplyPMC_Hz(int n, float*** hz) {
  ForFaces(2, IsPMC, [&](int f) { PMCz_Boundary_Update(n, f, hz); });
}
void Boundary_ApplyMur_Ex(int n, float*** ex, float*** source, double sx, double sy,
                          double sz) {
  ForFaces(0, IsMur, [&](int f) { Murx_Update(n, f, ex, source, sx, sy, sz); });
}
void Boundary_ApplyMur_Ey(int n, float*** ey, float*** source, double sx, double sy,
                          double sz) {
  ForFaces(1, IsMur, [&](int f) { Mury_Update(n, f, ey, source, sx, sy, sz); });
}
void Boundary_ApplyMur_Ez(int n, float*** ez, float*** source, double sx, double sy,
                          double sz) {
  ForFaces(2, IsMur, [&](int f) { Murz_Update(n, f, ez, source, sx, sy, sz); });
}
void Boundary_ApplyPML_Ex(int n, float*** ex, float*** const* aux) {
  ForFaces(0, IsCPML, [&](int f) { Ex_Field_Update_PML(n, f, ex, aux); });
}
void Boundary_ApplyPML_Ey(int n, float*** ey, float*** const* aux) {
  ForFaces(1, IsCPML, [&](int f) { Ey_Field_Update_PML(n, f, ey, aux); });
}
void Boundary_ApplyPML_Ez(int n, float*** ez, float*** const* aux) {
  ForFaces(2, IsCPML, [&](int f) { Ez_Field_Update_PML(n, f, ez, aux); });
}
void Boundary_ApplyPML_Hx(int n, float*** hx, float*** const* aux) {
  ForFaces(0, IsCPML, [&](int f) {
    if (Case_MagneticFlag)
      Hx_Field_Update_PML_Magnetic(n, f, hx, aux);
    else
      Hx_Field_Update_PML_NonMagnetic(n, f, hx, aux);
  });
}
void Boundary_ApplyPML_Hy(int n, float*** hy, float*** const* aux) {
  ForFaces(1, IsCPML, [&](int f) {
    if (Case_MagneticFlag)
      Hy_Field_Update_PML_Magnetic(n, f, hy, aux);
    else
      Hy_Field_Update_PML_NonMagnetic(n, f, hy, aux);
  });
}
void Boundary_ApplyPML_Hz(int n, float*** hz, float*** const* aux) {
  ForFaces(2, IsCPML, [&](int f) {
    if (Case_MagneticFlag)
      Hz_Field_Update_PML_Magnetic(n, f, hz, aux);
    else
      Hz_Field_Update_PML_NonMagnetic(n, f, hz, aux);
  });
}

void Boundary_ApplyPMC_H(int n, float*** hx, float*** hy, float*** hz) {
  Boundary_ApplyPMC_Hx(n, hx);
  Boundary_ApplyPMC_Hy(n, hy);
  Boundary_ApplyPMC_Hz(n, hz);
}
void Boundary_ApplyMur_E(int n, float*** ex, float*** ey, float*** ez) {
  Boundary_ApplyMur_Ex(n, ex, nullptr, 1.0, 1.0, 1.0);
  Boundary_ApplyMur_Ey(n, ey, nullptr, 1.0, 1.0, 1.0);
  Boundary_ApplyMur_Ez(n, ez, nullptr, 1.0, 1.0, 1.0);
}
void Boundary_ApplyPEC_E(int n, float*** ex, float*** ey, float*** ez) {
  // Same entries as Ex, Ey and Ez one face at a time (all of them zeros,
  // so the order does not matter), in one parallel region instead of one
  // per face.
  bool pec[6];
  for (int f = 0; f < 6; ++f) pec[f] = IsPEC(Face_Kind[f]);
  PEC_Boundary_UpdateAll(n, pec, ex, ey, ez);
}

void Boundary_SetUpFaces() {
  Boundary_InitMur();
  if (Pml_Variant != 0)
    CPML_Init(Case_TimeStepUpdate);
  else
    UPML_Init(Case_TimeStepUpdate);
}

int Boundary_InitMur() {
  if (!AnyFace(CaseRecord::kFaceMur)) return 1;
  return MUR_AllocateMem();
}

void Boundary_MemoryEstimate() {
  if (AnyFace(CaseRecord::kFaceMur)) MUR_MemoryEstimate();
  if (Pml_Variant != 0)
    CPML_MemoryEstimate();
  else
    UPML_MemoryEstimate();
}

void Boundary_FreeMem() {
  if (AnyFace(CaseRecord::kFaceCpml)) CPML_FreeMem();
  UPML_FreeMem();
  if (AnyFace(CaseRecord::kFaceMur)) MUR_FreeMem();
}
