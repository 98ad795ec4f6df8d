// Periodic mode: the workers' time loop of a case whose x and y faces are
// periodic, lit by the periodic plane wave.  The field steps and arrays are
// in PBC_Fields.h.
#pragma once

#include "boundaries/PBC_Fields.h"

// Runs every configuration with one run of group 0 each, following process
// 0's periodic run driver call for call, then releases the periodic-mode
// memory.
void PBC_Time_Loop();
