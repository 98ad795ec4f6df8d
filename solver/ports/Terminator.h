// Port terminators of the main grid: run reset and release of the boxes.
#pragma once

void resetTerminator_Mem();
void Terminator_FreeMem();
