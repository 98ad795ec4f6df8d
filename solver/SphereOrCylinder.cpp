#include "SphereOrCylinder.h"

void SphereOrCylinder_ReadSpec() {}
void SphereOrCylinder_Update(int step, float*** ex, float*** ey, float*** ez, float*** hx,
                            float*** hy, float*** hz) {
  (void)step;
  (void)ex;
  (void)ey;
  (void)ez;
  (void)hx;
  (void)hy;
  (void)hz;
}
void SphereOrCylinder_Out() {}
void SphereOrCylinder_Free() {}
