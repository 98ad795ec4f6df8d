// The module table: one row per module and side (worker, process 0), each
// row holding the module's entries for the phases of a run.  The run and
// the frame never call a module for these phases: they run a phase, and
// the phase calls the rows in its fixed order (modules/Module_Order.cpp).
//
// Each area folder defines the rows of its modules next to their code; a
// module absent on one side has an empty row there.  An entry tests its own
// feature flag (its first line; off, it returns true at once) and takes the
// values it needs from Module_Args.  Every entry returns false only when
// it failed; what a failure means is the phase's (below).
//
// The collective phases have one order that both sides walk: a worker entry
// and its process-0 twin sit in the same place of the same list, so their
// collective calls meet.  The local phases (no collective call) keep one
// order per side.
#pragma once

#include <string>
#include <vector>

class Data_Stream;
class XmlWriter;

enum class Module_Side { Worker, Master };

enum class Module_Phase {
  // Collective: one order for both sides.
  Prepare,   // per configuration: the physics modules (with barriers between)
  SetUp,     // per configuration: the outputs; false stops the set-up
  StepFreq,  // every step: the frequency-domain accumulators and measures
  StepTime,  // every step: the time-domain records
  WriteEnd,  // end of a run: the frequency-domain results
  Finish,    // end of the job: the last reductions and transfers before the release
  Share,     // a checkpoint accepted: what both sides hold and it does not
  // Local: one order per side.
  Reset,        // start of a run: accumulators and memories back to zero
  ResetPeriodic,         // process 0, periodic loop: start of a run, before its first step is found
  ResetPeriodicRecords,  // process 0, periodic loop: the time-domain records, after it
  Open,         // process 0, before the outputs' set-up: the files the groups fix
  Close,        // process 0, end of a run's steps: the run's time-domain files
  Window,       // process 0, end of a run under the major check: the port spectra's window
  ConfigEnd,    // process 0, end of a configuration: the sweep's step records
  Allocate,     // process 0, before the first run: the sweep result tables
  Seek,         // process 0, end of a run: result files placed for the run
  ResumeWrite,  // the module blocks of a checkpoint file
  ResumeRead,   // the same blocks read back; false refuses the file
  Restore,      // process 0 after a restore: saved records put back
  Reposition,   // process 0 after a restore: files placed behind the step
  Release,      // end of a configuration: what Prepare rebuilds
  Free,         // end of the job: everything
  FreeLast,     // end of the job, after Finish and Free
  Memory,       // memory estimate of a report mode (Module_Args::mode)
  Index,        // process 0: the module's sections of the output index
  Count
};

// The values a phase passes to its entries; each phase fills what it has.
struct Module_Args {
  int config = 0;     // configuration index c
  int group = 0;      // group index g
  int groupId = 0;    // group id d
  int step = 0;       // step n; steps done at the end of a run
  int mode = 0;       // memory report mode
  Data_Stream* stream = nullptr;  // resume phases
  std::string* why = nullptr;     // ResumeRead, Restore: the reason of a failure
  XmlWriter* writer = nullptr;    // Index
  bool periodicLoop = false;      // Restore, Reposition: the periodic loop's files only
  // Open: the first run whose files are not complete yet (a resumed job
  // keeps the files of the runs before it).
  int firstConfig = 0;
  int firstGroup = 0;
};

using Module_Entry = bool (*)(const Module_Args&);

// A row is built from its name and then its entries:
//   const Module_Row X = Module_Row("time domain field on line")
//                            .on(Module_Phase::SetUp, [](const Module_Args&) { ... })
//                            .on(...);
// (constant-initialised: no start-up order).
struct Module_Row {
  constexpr explicit Module_Row(const char* rowName) : name(rowName) {}

  const char* name;  // the module in messages ("time domain field on line")
  // The resume block in a refusal ("the line monitor block"), or nullptr.
  const char* resumeBlock = nullptr;
  // The resume block belongs to the field state: an output-only checkpoint
  // leaves it out.
  bool fieldState = false;
  // The module's files are written by the periodic loop too (Restore and
  // Reposition for the periodic loop call only such rows).
  bool periodic = false;
  Module_Entry entry[int(Module_Phase::Count)] = {};

  constexpr Module_Row on(Module_Phase p, Module_Entry e) const {
    Module_Row r = *this;
    r.entry[int(p)] = e;
    return r;
  }
  constexpr Module_Row block(const char* text, bool ofFieldState = false) const {
    Module_Row r = *this;
    r.resumeBlock = text;
    r.fieldState = ofFieldState;
    return r;
  }
  constexpr Module_Row periodicToo() const {
    Module_Row r = *this;
    r.periodic = true;
    return r;
  }
};

// Sizes a record's convergence arrays for the sweep: count arrays of the
// record's frequency count (none when it has no frequencies).
inline void Module_SizeConvergence(std::vector<std::vector<float>>& arrays, int count, int freqCount) {
  arrays.assign(std::size_t(count), std::vector<float>(std::size_t(freqCount > 0 ? freqCount : 0), 0.0f));
}

// The empty row of a module that has nothing to do on a side.
extern const Module_Row Module_NoRow;

// Runs phase p of one side over the rows in the phase's order.  The
// collective phases and SetUp stop at the first entry that fails and
// return false; the resume phases return false at the first failing block
// (ResumeRead with "<block> does not match" in *why when it holds no reason
// yet).  outputOnly leaves the field-state rows out of the resume phases.
bool Module_Run(Module_Side side, Module_Phase p, const Module_Args& args, bool outputOnly = false);

// The side of this process.
Module_Side Module_OwnSide();

// Process 0's set-up lines on the console (printed and flushed).
void Module_Console(const char* text);

// ---- the order (modules/Module_Order.cpp) ----
// A step of a phase's order: a row, or a barrier of every process.
struct Module_Step {
  const Module_Row* row;  // nullptr: a barrier
};
struct Module_List {
  const Module_Step* steps;
  int count;
};
Module_List Module_Order(Module_Side side, Module_Phase p);
// Every module's row of one side, in Module_Id order (for the checks of the
// table: an entry that no list calls is a slip).
int Module_RowCount();
const Module_Row& Module_RowOf(Module_Side side, int module);
