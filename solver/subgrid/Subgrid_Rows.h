// The module-table row of the sub-grids (frame/Module_Table.h).
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row Subgrid_WorkerRow, Subgrid_MasterRow;
