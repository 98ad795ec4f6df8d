// The module-table rows of the materials (frame/Module_Table.h).
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row Dispersive_WorkerRow, Dispersive_MasterRow;
extern const Module_Row Material_WorkerRow, Material_MasterRow;
