// The module-table row of the sub-grids.
#include "Subgrid_Rows.h"

#include "Subgrid.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "frame/Parallel.h"

using P = Module_Phase;
using A = const Module_Args&;

const Module_Row Subgrid_WorkerRow = Module_Row("sub-grid").on(P::Prepare, [](A) {
  if (Case_SubgridCount > 0 && !Subgrid_Init())
    Solver_Fatal("The sub-grid set-up failed on worker %d.\n", Mpi_WorkerIndex);
  return true;
});
const Module_Row Subgrid_MasterRow = Module_Row("sub-grid");
