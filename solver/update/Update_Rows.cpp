// The module-table row of the field arrays: the fields back to zero at the
// start of a run (their checkpoint block is the field state, written first
// by the checkpoint itself).
#include "Update_Rows.h"

#include "Field_Arrays.h"
#include "frame/Memory_Report.h"

using P = Module_Phase;
using A = const Module_Args&;

const Module_Row FieldArrays_WorkerRow = Module_Row("field arrays")
                                            .on(P::Reset, [](A) {
                                              Field_Reset();
                                              return true;
                                            })
                                            .on(P::Memory, [](A a) {
                                              if (a.mode == Memory_GridTerms) Solver_MemoryEstimateFields();
                                              return true;
                                            });
const Module_Row FieldArrays_MasterRow = Module_Row("field arrays");
