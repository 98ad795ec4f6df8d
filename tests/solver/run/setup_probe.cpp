// The run set-up of every process (run length, convergence window,
// excitation groups) over a table of cases; two processes, both check.
//
//   setup_probe            (2 processes)
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Memory.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "case/Opt_Parameters.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "sources/Planewave_Source.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"
#include "sources/Excitation_Waveform.h"

namespace {

struct SetupCase {
  const char* name;
  // inputs
  std::vector<float> widthsX;  // cells along x (y and z: one cell of 1 mm)
  float timeStep = 1e-12f;
  int endFixed = 0, endStep = 1000;
  int minPeriods = 1;
  int sine = 0;
  float period = 0.0f;
  int constantTable = 0;
  std::vector<float> samples;  // a sampled waveform table, when not empty
  int waveType = -1;           // an analytic shape other than the sine (4: trapezoid train)
  float rise = 0.0f, flat = 0.0f, fall = 0.0f;
  std::set<int> groups;
  int farField = 0;
  int periodic = 0;
  int planeWaveAngles = 0;  // > 0: a plane-wave case with that many incidences
  // expectations (-1: not checked)
  int transit = -1, runEnd = -1, increment = -1, window = -1, start = -1, periodicSteps = -1;
  std::set<int> groupsAfter;
  int multiple = -1, allExcited = -100, aperture = -1, windowEnabled = -1;
};

std::vector<float> Cells(int n, float w) { return std::vector<float>(std::size_t(n), w); }

std::vector<SetupCase> Cases() {
  std::vector<SetupCase> t;
  {
    // 0.3 m / (1e-12 s x 2.997956e8 m/s) = 1000.68: 1000 transit steps,
    // without a step count the run is 10 transits.  No waveform table: the
    // waveform is 0, so it "decays" at step 1.
    SetupCase c;
    c.name = "transit_and_default_length";
    c.widthsX = Cells(3, 0.1f);
    c.groups = {0};
    c.transit = 1000, c.runEnd = 10000, c.increment = 10000, c.windowEnabled = 0;
    c.window = 1 + 1000, c.start = 1 + 1000;
    c.groupsAfter = {0}, c.multiple = 0, c.allExcited = 0;
    t.push_back(c);
  }
  {
    // A waveform that never falls to 1 % of its peak: window 200 + transit,
    // start (100 + transit) x minimum periods.
    SetupCase c;
    c.name = "never_decays";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1, c.endStep = 3000, c.minPeriods = 2, c.constantTable = 1;
    c.groups = {0};
    c.transit = 1000, c.runEnd = 3000, c.window = 1200, c.start = 2200;
    t.push_back(c);
  }
  {
    // Sine of 37 steps per period, 100 transit steps: start 222, window 37;
    // a fixed end step of 1000 becomes 1036.
    SetupCase c;
    c.name = "sine_end_1000";
    c.widthsX = {0.030129f};
    c.endFixed = 1, c.endStep = 1000, c.sine = 1, c.period = 37.5e-12f;
    c.groups = {0};
    c.transit = 100, c.periodicSteps = 37, c.start = 222, c.window = 37, c.runEnd = 1036;
    c.windowEnabled = 0;
    t.push_back(c);
  }
  {
    SetupCase c;
    c.name = "sine_end_20";
    c.widthsX = {0.030129f};
    c.endFixed = 1, c.endStep = 20, c.sine = 1, c.period = 37.5e-12f;
    c.groups = {0};
    c.runEnd = 37;
    t.push_back(c);
  }
  {
    // Groups {1, 4} with the far field: the all-excited group 5 is added.
    SetupCase c;
    c.name = "groups_with_far_field";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1;
    c.groups = {1, 4};
    c.farField = 1;
    c.groupsAfter = {1, 4, 5}, c.multiple = 1, c.allExcited = 5, c.aperture = 0;
    t.push_back(c);
  }
  {
    SetupCase c;
    c.name = "groups_without_far_field";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1;
    c.groups = {1, 4};
    c.groupsAfter = {1, 4}, c.multiple = 0, c.allExcited = -100;
    t.push_back(c);
  }
  {
    SetupCase c;
    c.name = "single_group";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1;
    c.groups = {3};
    c.groupsAfter = {3}, c.multiple = 0, c.allExcited = 3;
    t.push_back(c);
  }
  {
    SetupCase c;
    c.name = "periodic_case";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1;
    c.groups = {2, 7};
    c.periodic = 1;
    c.groupsAfter = {0}, c.multiple = 0, c.allExcited = 0;
    t.push_back(c);
  }
  {
    // A plane wave with three incidences and the far field: one group per
    // incidence (ids 0, 1, 2), whatever groups the sources named, and no
    // all-excited group.
    SetupCase c;
    c.name = "plane_wave_incidences";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1;
    c.groups = {4};
    c.farField = 1;
    c.planeWaveAngles = 3;
    c.groupsAfter = {0, 1, 2}, c.multiple = 1, c.allExcited = -100;
    t.push_back(c);
  }
  {
    SetupCase c;
    c.name = "plane_wave_one_incidence";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1;
    c.groups = {0};
    c.farField = 1;
    c.planeWaveAngles = 1;
    c.groupsAfter = {0}, c.multiple = 0, c.allExcited = 0;
    t.push_back(c);
  }
  {
    // A pulse of eight samples, peak 1 at step 2, 0.005 at step 5: window
    // and start 5 + transit.  The same over the largest step count: the
    // search needs no table of the run's steps and ends two steps after the
    // samples (every later value is 0).
    for (int huge = 0; huge < 2; ++huge) {
      SetupCase c;
      c.name = huge ? "pulse_largest_step_count" : "pulse_table";
      c.widthsX = Cells(3, 0.1f);
      c.endFixed = 1, c.endStep = huge ? 2147483647 : 3000;
      c.samples = {0.0f, 0.5f, 1.0f, 0.5f, 0.2f, 0.005f, 0.0f, 0.0f};
      c.groups = {0};
      c.transit = 1000, c.runEnd = c.endStep, c.window = 1005, c.start = 1005;
      t.push_back(c);
    }
  }
  {
    // Samples all -1: the first 0 past the table (step 49) is the peak and
    // the next step its decay.
    SetupCase c;
    c.name = "negative_table_largest_step_count";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1, c.endStep = 2147483647;
    c.samples.assign(50, -1.0f);
    c.groups = {0};
    c.transit = 1000, c.window = 1050, c.start = 1050;
    t.push_back(c);
  }
  {
    // The same table ending at step 49: the peak stays at step 0 and step 1
    // (-1 is below 1 % of -1) is its decay.
    SetupCase c;
    c.name = "negative_table_short";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1, c.endStep = 49, c.minPeriods = 2;
    c.samples.assign(50, -1.0f);
    c.groups = {0};
    c.window = 1001, c.start = 2002;
    t.push_back(c);
  }
  {
    // A trapezoid train (period 100 steps, rise 20 %, flat 10 %, fall
    // 30 %): checked against the search over the whole run.
    SetupCase c;
    c.name = "trapezoid_train";
    c.widthsX = Cells(3, 0.1f);
    c.endFixed = 1, c.endStep = 5000;
    c.sine = 0, c.waveType = 4, c.period = 100e-12f, c.rise = 0.2f, c.flat = 0.1f, c.fall = 0.3f;
    c.groups = {0};
    c.transit = 1000;
    t.push_back(c);
  }
  return t;
}

// The convergence window and start as the search over a table of every
// step of the run gives them, from the inputs Prepare set.
void ReferenceWindow(int* window, int* start) {
  std::vector<float> values(Run_EndStep > 0 ? std::size_t(Run_EndStep) : 0);
  int peak = 0;
  double peakValue = 0.0;
  for (int n = 0; n < Run_EndStep; ++n) {
    values[std::size_t(n)] = Excitation_Waveform(n, 0.0f);
    if (n == 0 || values[std::size_t(n)] > peakValue) {
      peakValue = values[std::size_t(n)];
      peak = n;
    }
  }
  int decay = -1;
  for (int n = peak + 1; n < Run_EndStep && decay < 0; ++n)
    if (double(values[std::size_t(n)]) <= 0.01 * peakValue) decay = n;
  const int transit = Case_TransitSteps();
  if (decay >= 0) {
    *window = decay + transit;
    *start = (decay + transit) * Conv_MinPeriods;
  } else {
    *window = Conv_WindowSteps + transit;
    *start = (Conv_StartStep + transit) * Conv_MinPeriods;
  }
}

std::vector<float> gx, gy, gz, table;

void Source_ReleaseTable() {
  Array_Free1D(Case_WaveformTable);
  Case_WaveformTable = nullptr;
}

void Prepare(const SetupCase& c) {
  Options_ResetDefaults();
  Run_EndStep = c.endStep;
  Run_EndStepIncrement = 1000;
  Run_TransitSteps = 1000;
  Conv_WindowSteps = 200;
  Conv_StartStep = 100;
  Conv_MinPeriods = c.minPeriods;
  Source_Periodic = 0;
  Source_PeriodicSteps = 1;
  Group_Map = c.groups;
  Group_Count = 1;
  Group_Multiple = 0;
  Group_AllExcitedId = -100;
  Group_EndSteps.clear();
  Run_EndFixed[0] = c.endFixed;
  Run_StepOptionGiven = 0;
  Source_WindowEnabled = 1;
  Source_Analytic = c.sine || c.waveType >= 0 ? 1 : 0;
  Source_WaveType = c.waveType >= 0 ? c.waveType : c.sine ? 5 : 0;
  Source_WaveParams[0] = c.period;
  Source_WaveParams[1] = c.rise;
  Source_WaveParams[2] = c.flat;
  Source_WaveParams[3] = c.fall;
  Case_TimeStep = c.timeStep;
  PlaneWave_MultiAngle = 0;
  Case_PlaneWave = c.planeWaveAngles > 0 ? 1 : 0;
  PlaneWave_AngleCount = c.planeWaveAngles > 0 ? c.planeWaveAngles : 1;
  Case_PBCMode = c.periodic;
  Opt_ConfigMap.clear();
  for (FarField_RequestRecord* f : {&FarField_Request, &FarField_Settings}) {
    *f = FarField_RequestRecord();
    f->enabled = static_cast<unsigned char>(c.farField);
    f->freqCount = c.farField;
    f->aperture = 1;
  }
  gx = c.widthsX;
  gy = Cells(1, 1e-3f);
  gz = Cells(1, 1e-3f);
  Case_CellCount[0] = int(gx.size());
  Case_CellCount[1] = 1;
  Case_CellCount[2] = 1;
  Grid_CellWidthX = gx.data();
  Grid_CellWidthY = gy.data();
  Grid_CellWidthZ = gz.data();
  if (!c.samples.empty()) {
    table = c.samples;
    Case_WaveformTable = table.data();
    Case_WaveformCount = int(table.size());
  } else if (c.constantTable) {
    table.assign(5000, 1.0f);
    Case_WaveformTable = table.data();
    Case_WaveformCount = int(table.size());
  } else {
    Case_WaveformTable = nullptr;
    Case_WaveformCount = 0;
  }
}

int Check(const char* name, const char* what, long long got, long long expect) {
  if (expect == -1 || got == expect) return 0;
  std::printf("process %d, %s: %s = %lld, expected %lld\n", Mpi_Rank, name, what, got, expect);
  return 1;
}

int Verify(const SetupCase& c) {
  int f = 0;
  f += Check(c.name, "transit steps", Run_TransitSteps, c.transit);
  f += Check(c.name, "end step", Run_EndStep, c.runEnd);
  f += Check(c.name, "end step increment", Run_EndStepIncrement, c.increment);
  f += Check(c.name, "window", Conv_WindowSteps, c.window);
  f += Check(c.name, "start", Conv_StartStep, c.start);
  f += Check(c.name, "steps per period", Source_PeriodicSteps, c.periodicSteps);
  f += Check(c.name, "window enabled", Source_WindowEnabled, c.windowEnabled);
  f += Check(c.name, "multiple", Group_Multiple, c.multiple);
  if (!c.groupsAfter.empty()) {
    if (Group_Map != c.groupsAfter) {
      std::printf("process %d, %s: group map differs\n", Mpi_Rank, c.name);
      ++f;
    }
    f += Check(c.name, "all-excited id", Group_AllExcitedId, c.allExcited);
    f += Check(c.name, "group count", Group_Count, (long long)c.groupsAfter.size());
    f += Check(c.name, "end steps", (long long)Group_EndSteps.size(), (long long)c.groupsAfter.size());
  }
  const FarField_RequestRecord& ff = Mpi_Rank == 0 ? FarField_Settings : FarField_Request;
  f += Check(c.name, "aperture", ff.aperture, c.aperture);
  f += Check(c.name, "configurations", (long long)Opt_ConfigMap.size(), 1);
  for (int e : Group_EndSteps) f += Check(c.name, "group end step", e, Run_EndStep);
  if (c.sine) f += Check(c.name, "table length", Case_WaveformCount, Run_EndStep);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  int failures = 0;
  for (const SetupCase& c : Cases()) {
    Prepare(c);
    // A run short enough for a table of its steps is also checked against
    // the search over that table.
    int window = -1, start = -1;
    const bool reference = !c.sine && c.endFixed && c.endStep <= 1000000;
    if (reference) ReferenceWindow(&window, &start);
    Solver_SetupTimeStepping();
    failures += Verify(c);
    if (reference) {
      failures += Check(c.name, "window as the whole-run search", Conv_WindowSteps, window);
      failures += Check(c.name, "start as the whole-run search", Conv_StartStep, start);
    }
    if (c.planeWaveAngles > 0 && PlaneWave_MultiAngle != 1) {
      std::printf("process %d, %s: the plane wave's groups are not per incidence\n", Mpi_Rank, c.name);
      ++failures;
    }
    // A table the set-up built is released; the test's own is not.
    if (Case_WaveformTable && Case_WaveformTable != table.data()) Source_ReleaseTable();
    Case_WaveformTable = nullptr;
    Case_WaveformCount = 0;
  }
  int total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total ? "setup_probe: FAILED (%d)\n" : "setup_probe: set-up as expected (%d)\n",
                total);
  Comm_BcastInt(&total, 1, 0, Mpi_ActiveComm);
  Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = nullptr;
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return total ? 1 : 0;
}
