// The module-table rows of the monitors (frame/Module_Table.h): one row
// per kind and side.
#pragma once

#include "frame/Module_Table.h"

// Declares the monitors' constant table rows in pairs, a worker row and a process 0 row for each
// kind, without defining them. A const object at namespace scope is local to its file by default,
// so the defining file needs these extern declarations in view.
extern const Module_Row PointMonitor_WorkerRow, PointMonitor_MasterRow;
extern const Module_Row SarAtPoint_WorkerRow, SarAtPoint_MasterRow;
extern const Module_Row LineTimeMonitor_WorkerRow, LineTimeMonitor_MasterRow;
extern const Module_Row LineFreqMonitor_WorkerRow, LineFreqMonitor_MasterRow;
extern const Module_Row PlaneTimeMonitor_WorkerRow, PlaneTimeMonitor_MasterRow;
extern const Module_Row PlaneFreqMonitor_WorkerRow, PlaneFreqMonitor_MasterRow;
extern const Module_Row BoxTimeMonitor_WorkerRow, BoxTimeMonitor_MasterRow;
extern const Module_Row BoxFreqMonitor_WorkerRow, BoxFreqMonitor_MasterRow;
extern const Module_Row FieldDft_WorkerRow, FieldDft_MasterRow;
extern const Module_Row SphereOrCylinder_WorkerRow, SphereOrCylinder_MasterRow;
