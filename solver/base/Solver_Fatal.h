// The solver's one fatal path.
//
// Solver_Fatal prints the message on standard output (process 0 also
// appends it to the summary file once the run driver has named one),
// flushes, and ends the whole MPI job with a non-zero status.  It never
// returns.  Before MPI has started, or after it has been finalised, it
// exits the process with status 1 instead.
#pragma once

[[noreturn]] void Solver_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the whole job with a non-zero status without a message (for paths
// where another process prints it).  Never returns.
[[noreturn]] void Solver_Abort();

// The summary file that process 0 appends fatal messages to; empty for none.
void Solver_FatalSetSummaryFile(const char* path);
