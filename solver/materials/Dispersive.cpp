#include "Dispersive.h"

#include "Material.h"

int Case_Dispersive = 0;
bool Dispersive_Init() {
  return true;
}
void DM_FreeMem() {}
void DM_HField_Store() {}
void DM_EField_Store() {}
void DM_HField_Update() {}
void DM_EField_Update() {}

void Dispersive_StoreH() {
  if (!Case_Dispersive) return;
  DM_HField_Store();
}

void Dispersive_UpdateH() {
  if (!Case_Dispersive) return;
  DM_HField_Update();
}

void Dispersive_StoreE() {
  if (!Case_DispersiveE) return;
  DM_EField_Store();
}

void Dispersive_UpdateE() {
  if (!Case_DispersiveE) return;
  DM_EField_Update();
}
