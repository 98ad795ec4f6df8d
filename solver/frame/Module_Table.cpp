/*
 * Walks the ordered list for one side and phase and calls the function that each row stores for
 * that phase. Rows without one are passed over, as are field-state rows in an output-only
 * checkpoint and non-periodic rows while the periodic loop repositions its files. The first entry
 * to return false ends the walk.
 */
#include "Module_Table.h"

#include <cstdio>

#include "Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"

const Module_Row Module_NoRow = Module_Row("none");

Module_Side Module_OwnSide() { return Mpi_Rank == 0 ? Module_Side::Master : Module_Side::Worker; }

void Module_Console(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool Module_Run(Module_Side side, Module_Phase p, const Module_Args& args, bool outputOnly) {
  const bool resume = p == Module_Phase::ResumeWrite || p == Module_Phase::ResumeRead;
  const bool repositioning = p == Module_Phase::Restore || p == Module_Phase::Reposition;
  const Module_List list = Module_Order(side, p);
  for (int i = 0; i < list.count; ++i) {
    const Module_Row* row = list.steps[i].row;
    if (!row) {
      Comm_Barrier(Mpi_ActiveComm);
      continue;
    }
    const Module_Entry entry = row->entry[int(p)];
    if (!entry) continue;
    if (resume && outputOnly && row->fieldState) continue;
    if (repositioning && args.periodicLoop && !row->periodic) continue;
    if (entry(args)) continue;
    // The entry failed.
    if (p == Module_Phase::SetUp && side == Module_Side::Master)
      Solver_Fatal("The %s output could not be initialised; the job stops.\n", row->name);
    if (p == Module_Phase::Restore)
      Solver_Fatal("Resume data was lost, program exit! %s\n", args.why ? args.why->c_str() : "");
    // Keeps a reason the entry has already written: the block name fills in only while the string
    // is still empty.
    if (p == Module_Phase::ResumeRead && args.why && args.why->empty() && row->resumeBlock)
      *args.why = std::string(row->resumeBlock) + " does not match";
    return false;
  }
  return true;
}
