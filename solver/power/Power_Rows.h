// The module-table rows of the current, Poynting and surface-current
// outputs (frame/Module_Table.h): one row per kind and side.
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row CurrentOutput_WorkerRow, CurrentOutput_MasterRow;
extern const Module_Row PoyntingFreq_WorkerRow, PoyntingFreq_MasterRow;
extern const Module_Row PoyntingTime_WorkerRow, PoyntingTime_MasterRow;
extern const Module_Row SurfaceCurrent_WorkerRow, SurfaceCurrent_MasterRow;
extern const Module_Row CurrentOnSurface_WorkerRow, CurrentOnSurface_MasterRow;
