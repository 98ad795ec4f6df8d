// Sphere and cylinder near-field tables (single-group runs).
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void SphereOrCylinder_ReadSpec();
void SphereOrCylinder_Update(int step, float*** ex, float*** ey, float*** ez, float*** hx,
                            float*** hy, float*** hz);
void SphereOrCylinder_Out();
void SphereOrCylinder_Free();
