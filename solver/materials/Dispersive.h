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
