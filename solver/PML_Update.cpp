#include "PML_Update.h"

bool CPML_Init(float timeStep) {
  (void)timeStep;
  return true;
}
void CPML_FreeMem() {}
void CPML_ResetMem() {}
void Ex_Field_Update_PML(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Ey_Field_Update_PML(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Ez_Field_Update_PML(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Hx_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Hy_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Hz_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Hx_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Hy_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
void Hz_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
}
