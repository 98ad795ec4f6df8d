#include "Terminator.h"

#include "PMLTerminator.h"

// The boxes keep no interface copies between runs: their fields and
// auxiliary arrays are zeroed by PMLTerminator_ResetAll.
void resetTerminator_Mem() {}
void Terminator_FreeMem() { PMLTerminator_FreeAll(); }
