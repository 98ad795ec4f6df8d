#include "Lumped_elements.h"

int Inductor_Count = 0;
void Inductor_AllocateMem() {}
void Inductor_Free() {}
void Update_inductor_xdir(float*** ex) {
  (void)ex;
}
void Update_inductor_ydir(float*** ey) {
  (void)ey;
}
void Update_inductor_zdir(float*** ez) {
  (void)ez;
}

LumpedPortRecord* LumpedPort_List = nullptr;
int LumpedPort_SendMedium() { return 1; }
