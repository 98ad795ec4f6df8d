#include "Terminator.h"

void resetTerminator_Mem() {}
void Terminator_FreeMem() {}
