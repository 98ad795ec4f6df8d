// The module-table row of the field arrays (frame/Module_Table.h).
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row FieldArrays_WorkerRow, FieldArrays_MasterRow;
