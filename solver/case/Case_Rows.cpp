// The module-table row of the tables a case value sizes (Case_Memory.h):
// the step and frequency tables and the sweep's per-run tables, which every
// process holds alike; the memory report counts them in mode 2.
#include "Case_Rows.h"

#include "Case_Memory.h"
#include "frame/Memory_Report.h"

using P = Module_Phase;
using A = const Module_Args&;

const Module_Row CaseTables_WorkerRow = Module_Row("case tables").on(P::Memory, [](A a) {
  if (a.mode == 2) Memory_EstimateBytes += Case_MemoryEstimate();
  return true;
});
const Module_Row CaseTables_MasterRow = Module_Row("case tables").on(P::Memory, [](A a) {
  if (a.mode == 2) Memory_MasterTableBytes = Case_MemoryEstimate();
  return true;
});
