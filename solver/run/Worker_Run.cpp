#include "Worker_Run.h"

#include "Worker_Loop.h"

int Worker_Run() { return Worker_RunCase(); }
