// Lumped inductors along x, y and z, and the lumped ports of the workers.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

extern int Inductor_Count;
void Inductor_AllocateMem();
void Inductor_Free();
// The inductors of the E half step, x, y, z; nothing without inductors.
void Inductor_Update(float*** ex, float*** ey, float*** ez);
void Update_inductor_xdir(float*** ex);
void Update_inductor_ydir(float*** ey);
void Update_inductor_zdir(float*** ez);

// Lumped and wave ports: the medium report of the output set-up.
struct LumpedPortRecord;
extern LumpedPortRecord* LumpedPort_List;
int LumpedPort_SendMedium();
