// Process 0's run driver.
#pragma once

#include <string>

// The whole life of process 0 after start-up.  Returns 0 after the orderly
// end (MPI has then been finalised); the fatal paths end the job instead.
int Master_Run(int argc, char** argv);

// Finds the case-file argument: the last argument after the program name
// that contains ".pcf" and has at least five characters.  casePath gets the
// argument, projectPath the argument without its last four characters.
// Returns false when there is none.
bool Master_FindCaseArgument(int argc, char** argv, std::string& casePath,
                             std::string& projectPath);
