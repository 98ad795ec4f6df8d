#include "Case_Memory.h"

#include "Case_File.h"
#include "Opt_Parameters.h"
#include "base/Solver_Constants.h"
#include "frame/Grid.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"

namespace {

// The end step the set-up of the time stepping works with.
int64_t plannedEndStep() {
  if (!Run_EndFixed[0] && !Run_StepOptionGiven) return 10 * int64_t(Case_TransitSteps());
  return Run_EndStep;
}

}  // namespace

int Case_TransitSteps() {
  float longest = 0.0f;
  const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
  for (int a = 0; a < 3; ++a) {
    float sum = 0.0f;
    for (int i = 0; widths[a] && i < Case_CellCount[a]; ++i) sum += widths[a][i];
    if (sum > longest) longest = sum;
  }
  return int(double(longest) / (double(Case_TimeStep) * Solver_LightSpeed));
}

double Case_MemoryEstimate() {
  double bytes = 0.0;
  const int64_t endStep = plannedEndStep();
  // The waveform over every step of the run, searched for its peak and decay.
  if (!Source_Periodic && endStep > 0) bytes += 4.0 * double(endStep);
  // The analytic waveform table: the run's steps, or all transits allowed.
  if (Source_Analytic == 1 && (Source_WaveType == 4 || Source_WaveType == 5)) {
    const int64_t n = Run_EndFixed[0] ? int64_t(Run_EndStep)
                                      : int64_t(Case_TransitSteps()) * Run_MaxTransits;
    if (n > 0) bytes += 4.0 * double(n);
  }
  // Frequency lists of the run settings and of the field results.
  bytes += 4.0 * (double(Case_FrequencyCount) + 1.0) + 4.0 * double(Case_FieldFreqCount);
  // Six per-run tables of configurations by groups.
  const double configs = Opt_ConfigMap.empty() ? 1.0 : double(Opt_ConfigMap.size());
  const double groups = Group_Map.empty() ? 1.0 : double(Group_Map.size());
  bytes += 6.0 * (configs * 8.0 + configs * groups * 4.0);
  return bytes;
}
