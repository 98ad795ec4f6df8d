// Dispersive media: cell lists, stores and pole updates.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

extern int Case_Dispersive;
bool Dispersive_Init();
void DM_FreeMem();
void DM_HField_Store();
void DM_EField_Store();
void DM_HField_Update();
void DM_EField_Update();

// Entries of the time loops: the store before the field kernel and the pole
// update after it, H with magnetic dispersive media (Case_Dispersive), E
// with electric ones (Case_DispersiveE); each does nothing without them.
void Dispersive_StoreH();
void Dispersive_UpdateH();
void Dispersive_StoreE();
void Dispersive_UpdateE();
