// The workers' side of the case broadcast.
#pragma once

// Every worker, once per job: receives the whole case from process 0, each
// record through its row of the receiver table (Case_Dispatch.h), and
// builds the worker's local case.  Returns 1 when the case is complete, 2
// when record 32 made this process surplus (the caller leaves quietly).
int ReadProjectFile();
