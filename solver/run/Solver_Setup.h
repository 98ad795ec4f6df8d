// Run set-up of every process: run length, convergence window, excitation
// groups and the analytic waveform table; and the per-configuration module
// set-up and tear-down of the workers.
#pragma once

#include <cstdint>

#include <set>
#include <vector>

#include "frame/Run_Values.h"
#include "frame/Time_Signal.h"

extern int Run_EndStepIncrement;   // steps added when a run is extended (1000)
extern int Run_TransitSteps;       // steps a wave needs to cross the domain (1000)
extern int Source_PeriodicSteps;   // steps per period of the analytic sine

extern int Run_ConfigIndex;        // position of the current configuration
extern int Run_GroupIndex;         // position of the current group

// The source amplitude factor of step n: the falling half of a Hamming
// window over the run once its end step is fixed and the taper is on,
// else 1.  Process 0 and the workers set Source_WindowFactor from it.
float Source_TaperFactor(int n);
// The smallest multiple of the period p (steps, at least 1) that is at
// least v, p itself when v <= p; where that multiple exceeds the largest
// step count (it wrapped to a negative end step), the largest multiple
// within it.
int Run_RaiseToWholePeriods(std::int64_t v, int p);

// Collective over Mpi_ActiveComm; every process calls it once after the
// case is read.  Returns 1.
int Solver_SetupTimeStepping();
// Rebuilds Case_WaveformTable for an analytic trapezoid or sine source.
void Source_RebuildAnalyticTable();
// The analytic waveform (type 4 trapezoid pulse train, type 5 sine) at a
// step.  The trapezoid rises, holds, falls and rests at 0 until the end of
// its period; a zero rise time starts at 1.
float Source_AnalyticSample(int step);

// Workers: initialise the physics modules of a configuration.
void Solver_InitModules(int config);
// Workers: release what Solver_InitModules rebuilds, after the last group.
void Solver_ResetRunState();
// Workers: release everything at the end of the worker run.
void Solver_FreeAll();
