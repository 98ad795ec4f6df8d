#include "Lumped_elements.h"

int Inductor_Count = 0;
void Inductor_AllocateMem() {}
void Inductor_Free() {}
void Update_inductor_xdir(float***) {
}
void Update_inductor_ydir(float***) {
}
void Update_inductor_zdir(float***) {
}
void Inductor_Update(float*** ex, float*** ey, float*** ez) {
  if (Inductor_Count <= 0) return;
  Update_inductor_xdir(ex);
  Update_inductor_ydir(ey);
  Update_inductor_zdir(ez);
}

LumpedPortRecord* LumpedPort_List = nullptr;
int LumpedPort_SendMedium() { return 1; }
