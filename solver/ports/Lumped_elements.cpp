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

LumpedPortRecord* LumpedPort_List = nullptr;
int LumpedPort_SendMedium() { return 1; }
