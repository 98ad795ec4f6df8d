// Process 0's run driver.
#pragma once

#include <string>

// The whole life of process 0 after start-up: case path, status and summary
// files, the case, the output kinds, the runs of every configuration and
// group in lock-step with the workers, and the final phase ending with
// "finish.win".  Returns after the orderly end (MPI has then been
// finalised): 0, or 1 when a result file could not be written in full (the
// process's exit status); the fatal paths end the job instead.
int Master_Run(int argc, char** argv);

// Finds the case-file argument: the last argument after the program name
// that contains ".pcf" and has at least five characters.  casePath gets the
// argument, projectPath the argument without its last four characters.
// Returns false when there is none.
bool Master_FindCaseArgument(int argc, char** argv, std::string& casePath,
                             std::string& projectPath);

// The progress points of a run of N steps: at most 99 lines during the run.
// table[p] is the step of progress point p; u the percentage per point.
struct Master_Progress {
  int table[101] = {};
  int p = 0;
  float u = 1.0f;
  int N = 0;
  // Builds the table for the end step N.
  void build(int endStep);
  // Places p after step n (as at the start of a resumed run, or after the
  // table was rebuilt within a run).
  void place(int n);
  // A progress line is due after step n.
  bool due(int n) const;
};

