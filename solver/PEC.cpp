#include "PEC.h"

void PECx_Boundary_Update(int step, int face, float*** field) {
  (void)step;
  (void)face;
  (void)field;
}
void PECy_Boundary_Update(int step, int face, float*** field) {
  (void)step;
  (void)face;
  (void)field;
}
void PECz_Boundary_Update(int step, int face, float*** field) {
  (void)step;
  (void)face;
  (void)field;
}
