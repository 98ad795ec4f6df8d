// The module-table rows of the boundaries (frame/Module_Table.h).
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row AbsorbingLayers_WorkerRow, AbsorbingLayers_MasterRow;
extern const Module_Row Periodic_WorkerRow, Periodic_MasterRow;
