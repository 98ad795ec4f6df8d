// Port terminators of the main grid.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void resetTerminator_Mem();
void Terminator_FreeMem();
