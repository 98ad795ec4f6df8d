// The module-table rows of the far field (frame/Module_Table.h): the
// Huygens box and its near-to-far results, the time-domain far field, the
// aperture and the periodic reflection and transmission.
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row FarField_WorkerRow, FarField_MasterRow;
extern const Module_Row FarTime_WorkerRow, FarTime_MasterRow;
extern const Module_Row FarAperture_WorkerRow, FarAperture_MasterRow;
extern const Module_Row PeriodicResults_WorkerRow, PeriodicResults_MasterRow;

// Process 0: the far field is requested (enabled, and a pattern, cut or
// monostatic RCS), and it has frequencies.
bool FarField_IsRequested();
bool FarField_HasFrequencies();
