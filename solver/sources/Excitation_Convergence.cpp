// Process 0's window-end convergence test (Excitation_Convergence.h).
#include "Excitation_Convergence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "Case_Excitation.h"
#include "Case_PlaneWave.h"
#include "Excitation_Power.h"
#include "Excitation_Source.h"
#include "circuit/Circuit_Output.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "monitors/Field_at_Point.h"
#include "power/Output_Current.h"

namespace {

// The kinds' tests in DecayKind order.  The ports and the time-domain far
// field take their slots once they record time signals.
constexpr DecayTest kDecayTests[int(DecayKind::Count)] = {
    LumpedWavePort_CheckDecay,  // lumped and wave ports
    Port_Output_CheckDecay,     // waveguide ports
    OutputVoltage_CheckDecay,   // voltage outputs
    OutputCurrent_CheckDecay,   // current probes
    Field_at_Point_CheckDecay,  // point monitors
    nullptr,                    // time-domain far field
};

// The window samples of one kind of excitation against their peaks:
// window [count + 1][rows][W], row 0 tested, peak [count + 1].
struct WindowSet {
  const std::vector<float>* window;
  const std::vector<float>* peak;
  std::size_t count;
  bool planar;  // its largest ratio becomes Conv_TimeSignal
};

// The number of excitations a peak table [count + 1] holds.
std::size_t countOf(const std::vector<float>& peak) { return peak.empty() ? 0 : peak.size() - 1; }

std::vector<WindowSet> windowSets() {
  const ExcitationDecayState& d = ExcitationPower_Decay;
  return {
      {&d.voltageWindow, &d.voltagePeak, countOf(d.voltagePeak), false},
      {&d.currentWindow, &d.currentPeak, countOf(d.currentPeak), false},
      {&d.portWindowA, &d.portPeakA, countOf(d.portPeakA), false},
      {&d.portWindowB, &d.portPeakB, countOf(d.portPeakB), false},
      {&d.planarWindowA, &d.planarPeakA, countOf(d.planarPeakA), true},
  };
}

// Every ratio |sample| / peak of the set below the threshold; a zero
// sample over a zero peak gives no ratio.  largest receives the largest
// ratio met.
bool windowBelow(const WindowSet& s, int W, float& largest) {
  bool below = true;
  const std::size_t columns = std::size_t(W);
  for (std::size_t e = 0; e < s.count; ++e) {
    const std::size_t first = e * std::size_t(ExcitationPower_WindowRows) * columns;
    if (e >= s.peak->size() || first + columns > s.window->size()) break;
    const float p = (*s.peak)[e];
    for (std::size_t t = 0; t < columns; ++t) {
      const float r = std::fabs((*s.window)[first + t]) / p;
      if (std::isnan(r)) continue;
      largest = std::max(largest, r);
      if (!(r < Conv_Threshold)) below = false;
    }
  }
  return below;
}

// The S-parameter check of the active group's ports.  A group with both an
// excited lumped port and an excited waveguide port is not checked here,
// and its last check step stays.
void sParameterCheck(int n, int groupId, int g, int c) {
  const LumpedWavePortRecord* lumped = nullptr;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r && !lumped; r = r->next)
    if (r->excited == 1 && r->groupId == groupId) lumped = r;
  const PortOutputRecord* waveguide = nullptr;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r && !waveguide; r = r->next)
    if (r->excited == 1 && r->key == groupId) waveguide = r;
  if (lumped && waveguide) return;
  int flag = 1;
  if (LumpedWavePort_PairedMode)
    LumpedWavePort_SPara_Paired_Connector(c, groupId, g, &flag, 0);
  else
    LumpedWavePort_SPara_Connector(c, groupId, g, &flag, 0);
  Conv_Reached = Conv_Reached && flag;
  const int last = Table_LastCheckStep ? Table_LastCheckStep[c][g] : 0;
  Port_Output_SPara_Connector(c, groupId, g, &flag, last, 0);
  Conv_Reached = Conv_Reached && flag;
  if (Conv_Reached) Conv_Value = float(double(Conv_Threshold) - 0.01);
  if (Table_LastCheckStep) Table_LastCheckStep[c][g] = n;
}

// The decay tests of every kind, from a cleared Conv_Value; each result
// joins Conv_Reached.
void decayTests(int n) {
  Conv_Value = 0.0f;
  for (DecayTest test : kDecayTests)
    if (test) Conv_Reached = test(n) && Conv_Reached;
}

}  // namespace

DecayTest ExcitationConvergence_DecayTest(DecayKind kind) {
  const int k = int(kind);
  return k >= 0 && k < int(DecayKind::Count) ? kDecayTests[k] : nullptr;
}

bool ExcitationConvergence_WindowEnds(int n, int W) { return W > 0 && (n + 1) % W == 0; }

void ExcitationConvergence_WindowTest() {
  Conv_TimeSignal = 0.0f;
  if (PlaneWave_Enabled()) return;
  const int W = std::min(Conv_WindowSteps, ExcitationPower_Decay.windowSteps);
  int reached = 1;
  float planar = 0.0f;
  for (const WindowSet& s : windowSets()) {
    float largest = 0.0f;
    if (!windowBelow(s, W, largest)) reached = 0;
    if (s.planar) planar = std::max(planar, largest);
  }
  Conv_Reached = reached;
  Conv_ExcitationActive = !reached;
  Conv_TimeSignal = planar;
}

void Excitation_Convergence_Connector(int n, int groupId, int g, int c) {
  const int W = Conv_WindowSteps;
  if (W <= 0) return;
  const bool windowEnd = ExcitationConvergence_WindowEnds(n, W);
  const bool tested = windowEnd && n > Conv_StartStep && Conv_WindowIndex >= Conv_MinPeriods;
  if (Source_Periodic) {
    if (tested) decayTests(n);
    // A new window begins: its measured values start from nothing.
    if (n > Conv_StartStep && n / W == (n - 1) / W + 1 && (n - 1) / W >= Conv_MinPeriods)
      Excitation_Power_Reset_Connector();
    return;
  }
  if (tested) {
    ExcitationConvergence_WindowTest();
    decayTests(n);
  }
  if (windowEnd && n >= 1) sParameterCheck(n, groupId, g, c);
}
