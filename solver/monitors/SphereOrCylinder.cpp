#include "SphereOrCylinder.h"

#include "frame/Run_Values.h"

// The tables are kept for single-group runs only: each entry returns at once
// when the runs are made per excitation group.
void SphereOrCylinder_ReadSpec() {
  if (Group_Multiple != 0) return;
}
void SphereOrCylinder_Update(int, float***, float***, float***, float***,
                            float***, float***) {
  if (Group_Multiple != 0) return;
}
void SphereOrCylinder_Out() {
  if (Group_Multiple != 0) return;
}
void SphereOrCylinder_Free() {
  if (Group_Multiple != 0) return;
}
