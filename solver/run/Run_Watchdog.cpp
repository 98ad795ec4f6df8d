/*
 * Packs a worker's find into one integer, so that a single minimum reduction tells process 0
 * whether to stop and what to report. A worker prints the value and its place before it joins the
 * reduction, since the code carries neither. Both halves must be called in pairs, or the reduction
 * blocks.
 */
#include "Run_Watchdog.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "subgrid/Subgrid_Step.h"
#include "update/Field_Arrays.h"

namespace {

// The largest int32 loses to any real code in the minimum, so it stands for "nothing found".
constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();

// Falls back to the local index when there is no table or the index lies outside it.
int globalCell(const int* table, int count, int local) {
  return table && local >= 0 && local < count ? table[local] : local;
}

}  // namespace

void Master_WatchdogCheck(int steps, const char* at) {
  const std::int32_t none = kNone;
  std::int32_t found = kNone;
  Comm_Reduce(&none, &found, 1, MPI_INT32_T, MPI_MIN, 0, Mpi_ActiveComm);
  if (found == kNone) return;
  // Undoes the worker's packing: 57 gives worker 3, remainder 9, hence component 4 and the finite
  // bit 1.
  const int worker = int(found / 16);
  const int component = int(found % 16) / 2;
  const bool finite = found % 2 == 1;
  Solver_Fatal("The fields diverged after %d steps (%s): %s of worker %d is %s; the case is "
               "unstable or one of its values is out of range, and the run stops without "
               "results.\nProgram abort!",
               steps, at, Watchdog_ComponentName(component), worker,
               finite ? "above 1e+30" : "not a finite number");
}

void Worker_WatchdogCheck(int steps) {
  float*** const fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  const Watchdog_Find find = Watchdog_Scan(fields, Local_Nx, Local_Ny, Local_Nz);
  std::int32_t code = kNone;
  if (find.component >= 0) {
    const bool finite = std::isfinite(find.value);
    // The minimum favours the lowest worker, then its lowest component; component * 2 + 1 must
    // stay below 16.
    code = std::int32_t(Mpi_WorkerIndex) * 16 + find.component * 2 + (finite ? 1 : 0);
    std::printf("Worker %d: %s is %g at cell (%d, %d, %d) after %d steps.\n", Mpi_WorkerIndex,
                Watchdog_ComponentName(find.component), double(find.value),
                globalCell(Local_ToGlobalX, Local_Nx, find.i),
                globalCell(Local_ToGlobalY, Local_Ny, find.j),
                globalCell(Local_ToGlobalZ, Local_Nz, find.k), steps);
    // Flushed before the reduction, because process 0 may stop the job right after it.
    std::fflush(stdout);
  } else {
    // The sub-grids this worker owns replace the coarse field inside their
    // boxes: their unknowns are scanned too, in the same reduction.
    const Subgrid_Divergence sub = Subgrid_WatchdogScan(Watchdog_FieldBound);
    if (sub.region >= 0) {
      const int component = 6 + sub.field;
      const bool finite = std::isfinite(sub.value);
      code = std::int32_t(Mpi_WorkerIndex) * 16 + component * 2 + (finite ? 1 : 0);
      std::printf("Worker %d: %s is %g at unknown %u of sub-grid %d after %d steps.\n", Mpi_WorkerIndex,
                  Watchdog_ComponentName(component), double(sub.value), unsigned(sub.unknown), sub.region, steps);
      std::fflush(stdout);
    }
  }
  // Reached without a find too; the result arrives on rank 0 alone.
  std::int32_t unused = 0;
  Comm_Reduce(&code, &unused, 1, MPI_INT32_T, MPI_MIN, 0, Mpi_ActiveComm);
}
