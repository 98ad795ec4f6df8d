// The module-table row of the sub-grids.
#include "Subgrid_Rows.h"

#include <cstdio>

#include "Subgrid_Records.h"
#include "Subgrid_Setup.h"
#include "Subgrid_Sources.h"
#include "Subgrid_Step.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "frame/Case_Settings.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"

using P = Module_Phase;
using A = const Module_Args&;

namespace {

// A refusal that every process knows: each prints it, then process 0 ends
// the job (the workers wait for that in a barrier it never joins).
[[noreturn]] void refuseEverywhere(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
  Comm_Barrier(Mpi_ActiveComm);
  if (Mpi_Rank == 0) Solver_Fatal("%s\n", text);
  Comm_Barrier(Mpi_ActiveComm);
  Solver_Abort();
}

// The refusals both sides make before the build, naming the case.
void refusals() {
  if (Case_SubgridCount <= 0) return;
  char text[1400];
  if (Case_MagneticFlag) {
    std::snprintf(text, sizeof text,
                  "Code not completed! Fill in magnetic material before that!!! (sub-grids take electric materials "
                  "only: the case %s.pcf has magnetic materials and %d sub-grids)",
                  Run_ProjectPath.c_str(), Case_SubgridCount);
    refuseEverywhere(text);
  }
  if (Case_SweepFlag) {
    std::snprintf(text, sizeof text,
                  "A parameter sweep cannot run a case with sub-grids: the sub-grids are built once for the case "
                  "(the case %s.pcf sweeps its parameters and has %d sub-grids).",
                  Run_ProjectPath.c_str(), Case_SubgridCount);
    refuseEverywhere(text);
  }
}

// Whether every worker built its sub-grids; process 0 takes part with 1.
bool agreed(int ok) {
  int all = 0;
  Comm_Allreduce(&ok, &all, 1, MPI_INT, MPI_MIN, Mpi_ActiveComm);
  return all != 0;
}

// The solves' counts of every worker, summed (the worst residual and the
// most iterations as maxima) on process 0.
void reduceCounts(double out[4]) {
  const double mine[4] = {double(Subgrid_Counts.steps), double(Subgrid_Counts.unconverged),
                          Subgrid_Counts.worstAccuracy, double(Subgrid_Counts.iterations)};
  double sums[4] = {0, 0, 0, 0}, maxima[4] = {0, 0, 0, 0};
  Comm_Reduce(mine, sums, 4, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Reduce(mine, maxima, 4, MPI_DOUBLE, MPI_MAX, 0, Mpi_ActiveComm);
  out[0] = sums[0];
  out[1] = sums[1];
  out[2] = maxima[2];
  out[3] = sums[3];
}

}  // namespace

const Module_Row Subgrid_WorkerRow =
    Module_Row("sub-grid")
        .on(P::Prepare, [](A) {
          if (Case_SubgridCount <= 0) return true;
          refusals();
          // Every worker builds (the set-up's collectives), then all agree.
          const bool clear = Subgrid_SourcesClearOfOverlaps();
          const int ok = Subgrid_Init() && clear ? 1 : 0;
          if (!agreed(ok)) {
            if (!ok) {
              std::printf("Worker %d: the sub-grid set-up failed; the run stops.\n", Mpi_WorkerIndex);
              std::fflush(stdout);
            }
            Comm_Barrier(Mpi_ActiveComm);
            Comm_Barrier(Mpi_ActiveComm);
            Solver_Abort();
          }
          return true;
        })
        .on(P::Finish, [](A) {
          if (Case_SubgridCount <= 0) return true;
          double c[4];
          reduceCounts(c);
          return true;
        })
        .block("the sub-grid block", true)
        .on(P::Reset, [](A) {
          if (Case_SubgridCount > 0) Subgrid_ResetFields();
          return true;
        })
        .on(P::ResumeWrite, [](A a) { return Case_SubgridCount <= 0 || Subgrid_WriteResume(*a.stream); })
        .on(P::ResumeRead, [](A a) { return Case_SubgridCount <= 0 || Subgrid_ReadResume(*a.stream, a.why); })
        .on(P::Free, [](A) {
          if (Case_SubgridCount > 0) Subgrid_FreeAll();
          return true;
        })
        .on(P::Memory, [](A a) {
          if (a.mode != 2 || Case_SubgridCount <= 0) return true;
          // The run: about 300 bytes of operators per fine unknown and six
          // unknowns per fine cell.  The set-up's peak, while the shell's
          // coupling operators are built: about 10 KB per fine cell of the
          // outer box's faces, ratio^3 per coarse face (measured 8.6 to 9.8
          // KB with ratios 3 and 5).  Without it the memory check let a
          // region through whose build then ran out of memory.
          for (const Subgrid_Record& r : Subgrid_Records)
            if (r.isOwner) {
              const double cx = r.cellsX, cy = r.cellsY, cz = r.cellsZ;
              const double faces = 2.0 * (cx * cy + cy * cz + cx * cz);
              Memory_EstimateBytes += 1800.0 * double(r.fineCellsX + 1) * double(r.fineCellsY + 1) *
                                          double(r.fineCellsZ + 1) +
                                      10240.0 * faces * double(r.ratioX) * double(r.ratioY) * double(r.ratioZ);
            }
          return true;
        });

const Module_Row Subgrid_MasterRow =
    Module_Row("sub-grid")
        .on(P::Prepare, [](A) {
          if (Case_SubgridCount <= 0) return true;
          refusals();
          // Process 0 names a source the regions would lose, as the
          // workers do; the agreement carries its vote.
          const bool clear = Subgrid_SourcesClearOfOverlaps();
          if (!agreed(clear ? 1 : 0)) {
            Comm_Barrier(Mpi_ActiveComm);
            Solver_Fatal("The sub-grid set-up failed on a worker (its message is above); the run stops.\n");
          }
          return true;
        })
        .on(P::Finish, [](A) {
          if (Case_SubgridCount <= 0) return true;
          double c[4];
          reduceCounts(c);
          std::printf("Sub-grids: %.0f implicit steps, %.1f conjugate-gradient iterations per step",
                      c[0], c[0] > 0 ? c[3] / c[0] : 0.0);
          if (c[1] > 0)
            std::printf("; %.0f steps ended without the accuracy 1e-7 (worst relative residual %.3g)", c[1], c[2]);
          std::printf(".\n");
          std::fflush(stdout);
          return true;
        });
