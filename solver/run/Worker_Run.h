// A worker's run: from the project path to MPI tear-down.
#pragma once

// Returns 0 after a complete run and MPI tear-down, 2 when the case needs
// fewer processes and this worker is surplus (the caller then finalises MPI).
int Worker_Run();
