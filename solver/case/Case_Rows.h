// The module-table row of the case's own tables (frame/Module_Table.h).
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row CaseTables_WorkerRow, CaseTables_MasterRow;
