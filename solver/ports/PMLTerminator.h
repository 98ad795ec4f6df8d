// PML-terminated port boxes.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void PMLTerminator_LinkMaterial();
void PMLTerminator_ResetAll();
void PMLTerminator_UpdateAll(int step);
