#include "Mur_BC.h"

int MUR_AllocateMem() {
  return 1;
}
void MUR_FreeMem() {}
void MUR_ResetMem() {}
void Murx_Update(int step, int face, float*** field, float*** aux, float f1, float f2, float f3) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
  (void)f1;
  (void)f2;
  (void)f3;
}
void Mury_Update(int step, int face, float*** field, float*** aux, float f1, float f2, float f3) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
  (void)f1;
  (void)f2;
  (void)f3;
}
void Murz_Update(int step, int face, float*** field, float*** aux, float f1, float f2, float f3) {
  (void)step;
  (void)face;
  (void)field;
  (void)aux;
  (void)f1;
  (void)f2;
  (void)f3;
}
