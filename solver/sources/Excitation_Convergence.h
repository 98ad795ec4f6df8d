// Process 0's convergence test at the end of every convergence window, the
// tail of the per-step excitation power routine: the excitation window test
// (every excitation's measured values of the finished window against its
// peak), the decay tests of the other outputs' time signals, the
// S-parameter check of the active group's ports and, for periodic sources,
// the reset of the excitation power state when a new window begins.  The
// results are the run's Conv_Reached, Conv_Value and Conv_TimeSignal, which
// the run driver reads after the step, and Table_LastCheckStep.
#pragma once

// The output kinds whose time signals are tested for decay, in the order
// of the tests.
enum class DecayKind {
  LumpedWavePort,
  WaveguidePort,
  VoltageOutput,
  CurrentProbe,
  PointMonitor,
  FarFieldTime,
  Count
};
// One kind's decay test at step n: each of its signals in list order,
// skipping those its own gate leaves out; 1 when every tested signal has
// decayed.  Each test raises Conv_Value and Conv_TimeSignal.
using DecayTest = int (*)(int n);
// The kind's test, or none while the kind records no time signal.
DecayTest ExcitationConvergence_DecayTest(DecayKind kind);

// Step n is the last of its convergence window of W steps.
bool ExcitationConvergence_WindowEnds(int n, int W);

// The excitation window test alone: Conv_TimeSignal cleared, then (without
// a plane wave) Conv_Reached 1 when every sample of the finished window of
// every excitation lies below Conv_Threshold times the excitation's peak.
void ExcitationConvergence_WindowTest();

// The whole window-end work of step n of run (c, g) of group groupId;
// called at every step after the excitation records of that step.
void Excitation_Convergence_Connector(int n, int groupId, int g, int c);
