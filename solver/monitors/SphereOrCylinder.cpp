#include "SphereOrCylinder.h"

void SphereOrCylinder_ReadSpec() {}
void SphereOrCylinder_Update(int, float***, float***, float***, float***,
                            float***, float***) {
}
void SphereOrCylinder_Out() {}
void SphereOrCylinder_Free() {}
