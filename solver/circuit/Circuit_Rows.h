// The module-table rows of the circuit outputs (frame/Module_Table.h): one
// row per kind and side.
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row VoltageOutput_WorkerRow, VoltageOutput_MasterRow;
extern const Module_Row PortOutput_WorkerRow, PortOutput_MasterRow;
extern const Module_Row LumpedPort_WorkerRow, LumpedPort_MasterRow;
extern const Module_Row Tdr_WorkerRow, Tdr_MasterRow;
extern const Module_Row Optimization_WorkerRow, Optimization_MasterRow;
