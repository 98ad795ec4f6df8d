#include "Dispersive.h"

int Case_Dispersive = 0;
bool Dispersive_Init() {
  return true;
}
void DM_FreeMem() {}
void DM_HField_Store() {}
void DM_EField_Store() {}
void DM_HField_Update() {}
void DM_EField_Update() {}
