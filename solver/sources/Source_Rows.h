// The module-table rows of the sources (frame/Module_Table.h): one row per
// module and side.
#pragma once

#include "frame/Module_Table.h"

extern const Module_Row PlanarSource_WorkerRow, PlanarSource_MasterRow;
extern const Module_Row VoltageSource_WorkerRow, VoltageSource_MasterRow;
extern const Module_Row CurrentSource_WorkerRow, CurrentSource_MasterRow;
extern const Module_Row PlaneWave_WorkerRow, PlaneWave_MasterRow;
extern const Module_Row ExcitationPower_WorkerRow, ExcitationPower_MasterRow;
extern const Module_Row MetalEdges_WorkerRow, MetalEdges_MasterRow;
