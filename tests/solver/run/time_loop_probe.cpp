// A scripted process 0 drives two workers through the non-magnetic time
// loop and its control codes.
//
//   time_loop_probe            (3 processes: process 0 and two workers)
//
// The workers run the real set-up and loop on a small vacuum case divided
// along x; process 0 makes, by hand, the twin of every collective call of
// the loop and sends these control codes (end step 8 for every group):
//
//   group 0: code 1 after step 2      -> steps 0 .. 2, then the end-of-run writes
//   group 1: code 4 after step 1 (5)  -> steps 0 .. 4
//   group 2: code 3 after step 1      -> the intermediate writes (a far-field
//                                        evaluation is due: two barriers), steps 0 .. 7
//   group 3: code 2 after step 3      -> leaves all loops at once, no end-of-run writes
//   group 4 (the all-excited group that the far-field request adds) never runs.
//
// A worker that does not follow a code makes a different sequence of
// collective calls: the job hangs (and is killed) or the trace check fails.
// At the end each worker sends its step and end-step tables, which process
// 0 compares with the expected ones.
#include <omp.h>

#include <cstdio>
#include <vector>

#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "boundaries/Boundary_Dispatch.h"
#include "update/Field_Arrays.h"
#include "run/Output_Dispatch.h"
#include "run/Resume.h"
#include "run/Run_Watchdog.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"
#include "run/Worker_Loop.h"
#include "sources/Metal_Edges.h"
#include "support/worker_probe_support.h"

namespace {

constexpr int kEndStep = 8;
constexpr int kGroups = 4;  // 0 .. 3 in the case; the set-up adds group 4

struct ScriptedCode {
  int group, step, code, newEnd;
};
const ScriptedCode kScript[] = {{0, 2, 1, 0}, {1, 1, 4, 5}, {2, 1, 3, 0}, {3, 3, 2, 0}};

void Bcast(int* v, int n = 1) { Comm_BcastInt(v, n, 0, Mpi_ActiveComm); }
void Barrier() { Comm_Barrier(Mpi_ActiveComm); }
void ReduceTime() {
  double mine = 1e9, out = 0.0;
  Comm_Reduce(&mine, &out, 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
}

// Settings that every process holds alike (command line and case).
void CommonSettings() {
  Options_ResetDefaults();
  Run_StepOptionGiven = 1;
  Run_EndFixed[0] = 1;
  Run_EndFixed[1] = kEndStep;
  Run_EndStep = kEndStep;
  Cli_WithSleep = 1;
  Group_Map.clear();
  for (int g = 0; g < kGroups; ++g) Group_Map.insert(g);
  for (FarField_RequestRecord* f : {&FarField_Request, &FarField_Settings}) {
    f->enabled = 1;
    f->freqCount = 1;
    f->freqList.assign(1, 1e9f);
    f->threeD = 1;
  }
}

// Process 0's side, call for call.
int Script() {
  Solver_SetupTimeStepping();
  Resume_SetupDirectories();
  if (Group_Count != kGroups + 1 || Group_Multiple != 1) {
    std::printf("set-up: %d groups, multiple %d (expected %d, 1)\n", Group_Count, Group_Multiple,
                kGroups + 1);
    return 1;
  }
  // Field_AllocateMem.
  Barrier();
  Barrier();
  Barrier();
  // Solver_InitModules (configuration 0).
  for (int b = 0; b < 7; ++b) Barrier();
  Output_BroadcastRunSettings();
  // The first output set-up: sources and probes lying in metal.
  MetalEdges_ReportMaster();
  Barrier();
  const int tableSize = Table_ConfigCount * Table_GroupCount;
  bool leave = false;
  for (int g = 0; g < Group_Count && !leave; ++g) {
    Bcast(Table_SaveOutputOnly[0], tableSize);
    int n = 0;
    Bcast(&n);
    int end = kEndStep;
    Bcast(&end);
    for (; n < end; ++n) {
      int code = 0, newEnd = 0;
      for (const ScriptedCode& s : kScript)
        if (s.group == g && s.step == n) code = s.code, newEnd = s.newEnd;
      Barrier();
      ReduceTime();  // H half step
      ReduceTime();  // E half step
      Bcast(Table_SaveOutputOnly[0], tableSize);
      Bcast(&code);
      if (code == 1) end = n;
      if (code == 2) {
        leave = true;
        break;
      }
      if (code == 3) {
        Master_WatchdogCheck(n + 1, "before an intermediate write");
        Barrier();  // far-field evaluation of the intermediate writes
        Barrier();
      }
      if (code == 4) {
        Bcast(&newEnd);
        end = newEnd;
      }
      int saveRequest = 0, saveNow = 0;
      Bcast(&saveRequest);
      Bcast(&saveNow);
    }
    if (leave) break;
    Master_WatchdogCheck(n, "before the end-of-run writes");
    Barrier();  // end-of-run far-field evaluation
    Barrier();
    int fixed = 1;
    Bcast(&fixed);
    // The end-of-run save of a job of several groups, process 0's half.
    int storeRequest = 0;
    Bcast(&storeRequest);
    Resume_Checkpoint(0, g, Table_SaveOutputOnly[0][g]);
  }
  // Expected tables: last step reached and end step seen, per group.
  const int saved[kGroups + 1] = {2, 4, 7, 3, 0};
  const int ends[kGroups + 1] = {kEndStep, 5, kEndStep, kEndStep, 0};
  int failures = 0;
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    std::vector<int> got(2 * (kGroups + 1) + 2, -1);
    Comm_Recv(got.data(), int(got.size()), MPI_INT, w + 1, 40, Mpi_ActiveComm);
    for (int g = 0; g <= kGroups; ++g) {
      if (got[std::size_t(2 * g)] != saved[g] || got[std::size_t(2 * g + 1)] != ends[g]) {
        std::printf("worker %d group %d: last step %d, end step %d (expected %d, %d)\n", w, g,
                    got[std::size_t(2 * g)], got[std::size_t(2 * g + 1)], saved[g], ends[g]);
        ++failures;
      }
    }
    const int fixed = got[std::size_t(2 * (kGroups + 1))];
    const int runEnd = got[std::size_t(2 * (kGroups + 1) + 1)];
    if (fixed != 1 || runEnd != kEndStep) {
      std::printf("worker %d: end fixed %d, run end step %d (expected 1, %d)\n", w, fixed, runEnd,
                  kEndStep);
      ++failures;
    }
  }
  return failures;
}

void Work() {
  probe::GridSpec spec;
  const std::vector<SubdomainRow> boxes = probe::Division(spec.cells, {4}, {}, {});
  probe::SetUpGrid(spec, boxes);
  probe::BuildMaterials(
      [](int, int, int, int, const SubdomainRow&, probe::EdgeMaterial&) { return false; });
  CommonSettings();
  Solver_SetupTimeStepping();
  Resume_SetupDirectories();
  Field_AllocateMem(Boundary_SetUpFaces);
  Source_WindowEnabled = Source_WindowRequested;
  Worker_TimeLoop_NonMagnetic();
  std::vector<int> report;
  for (int g = 0; g < Table_GroupCount; ++g) {
    report.push_back(Output_Saved_Step[0][g]);
    report.push_back(Table_EndStep[0][g]);
  }
  report.push_back(Run_EndFixed[0]);
  report.push_back(Run_EndStep);
  Comm_Send(report.data(), int(report.size()), MPI_INT, 0, 40, Mpi_ActiveComm);
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  Parallel_CreateWorkerComm();
  omp_set_num_threads(2);
  int failures = 0;
  if (Mpi_Rank == 0) {
    CommonSettings();
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = 8;
    failures = Script();
    std::printf(failures ? "time_loop_probe: FAILED\n" : "time_loop_probe: codes followed\n");
  } else {
    Work();
  }
  Comm_BcastInt(&failures, 1, 0, Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return failures ? 1 : 0;
}
