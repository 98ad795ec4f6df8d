#include "PMC_Boundary.h"

void PMCx_Boundary_Update(int step, int face, float*** field) {
  (void)step;
  (void)face;
  (void)field;
}
void PMCy_Boundary_Update(int step, int face, float*** field) {
  (void)step;
  (void)face;
  (void)field;
}
void PMCz_Boundary_Update(int step, int face, float*** field) {
  (void)step;
  (void)face;
  (void)field;
}
