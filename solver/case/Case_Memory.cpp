#include "Case_Memory.h"

#include <algorithm>
#include <cmath>

#include "Case_File.h"
#include "Opt_Parameters.h"
#include "base/Solver_Constants.h"
#include "frame/Grid.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "sources/Planewave_Source.h"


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

int64_t Case_MostRunSteps() {
  if (Run_EndFixed[0]) {
    int64_t n = Run_EndStep;
    const double period = double(Source_WaveParams[0]) / double(Case_TimeStep);
    if (Source_Periodic && std::isfinite(period)) n += int64_t(std::min(period, 2.0e9)) + 1;
    return n;
  }
  // As the run set-up and the step control have it (Solver_Setup.cpp,
  // Run_StepControl.cpp).
  const int64_t increment = 10 * int64_t(Case_TransitSteps());
  if (increment <= 0) return 0;
  const int64_t cap = int64_t(Case_TransitSteps()) * Run_MaxTransits;
  return std::max(increment, (cap + increment - 1) / increment * increment);
}

double Case_StepTableBytes(int64_t steps) {
  double bytes = 0.0;
  double waveformEntries = double(Case_WaveformCount > 0 ? Case_WaveformCount : 0);
  if (Source_Analytic == 1 && (Source_WaveType == 4 || Source_WaveType == 5)) {
    waveformEntries = steps > 0 ? double(steps) : 0.0;
    bytes += 4.0 * waveformEntries;
  }
  if (Case_PlaneWave) bytes += 4.0 * double(PlaneWave_Subdivisions) * (waveformEntries + 2.0);
  return bytes;
}

double Case_MemoryEstimate() {
  double bytes = 0.0;
  // The tables sized by the step count.  The search of the waveform's peak
  // and decay keeps none.  The analytic waveform table holds the run's
  // steps, or all transits allowed; the plane wave's incident table holds
  // its subdivisions of every entry of the waveform table.
  bytes += Case_StepTableBytes(Run_EndFixed[0] ? int64_t(Run_EndStep)
                                               : int64_t(Case_TransitSteps()) * Run_MaxTransits);
  // Frequency lists of the run settings and of the field results.
  bytes += 4.0 * (double(Case_FrequencyCount) + 1.0) + 4.0 * double(Case_FieldFreqCount);
  // Six per-run tables of configurations by groups.
  const double configs = Opt_ConfigMap.empty() ? 1.0 : double(Opt_ConfigMap.size());
  const double groups = Group_Map.empty() ? 1.0 : double(Group_Map.size());
  bytes += 6.0 * (configs * 8.0 + configs * groups * 4.0);
  return bytes;
}
