// The modules whose values the worker run, the time loops and the run
// set-up read: grid, materials, processes, options and the case as
// received.
#pragma once

#include "Case_Division.h"
#include "Case_File.h"
#include "Case_Receive.h"
#include "Grid.h"
#include "Material.h"
#include "PBC_Loop.h"
#include "Parallel.h"
#include "Planewave_Source.h"
#include "Solver_Options.h"
#include "Solver_Setup.h"
