// The module-table rows of the port modules (frame/Module_Table.h): one
// row per module and side.
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row Inductor_WorkerRow, Inductor_MasterRow;
extern const Module_Row PortExcitation_WorkerRow, PortExcitation_MasterRow;
extern const Module_Row Terminator_WorkerRow, Terminator_MasterRow;
extern const Module_Row PmlTerminator_WorkerRow, PmlTerminator_MasterRow;
