// Locally refined sub-grids.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

bool Subgrid_Init();
void Subgrid_H_Field_Update(int step);
void Subgrid_E_Field_Update(int step);
