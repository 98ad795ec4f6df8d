// Line monitors: the sample schedule shared by the workers and process 0,
// the value counts and record sizes, the records a resumed time file
// skips, and the input power that normalises the frequency results.
#include <gtest/gtest.h>

#include <vector>

#include "case/Case_Division.h"
#include "monitors/Field_on_Line.h"
#include "monitors/Monitor_InputPower.h"
#include "sources/Case_PlaneWave.h"

namespace {

struct ScheduleCase {
  const char* what;
  int32_t first, last, interval;
  std::vector<int32_t> steps;
  int runEnd;
  std::vector<int> recorded;  // steps 0 .. 200 that are recorded
};

std::vector<int> Recorded(const ScheduleCase& c) {
  std::vector<int> r;
  for (int n = 0; n <= 200; ++n)
    if (Line_SampleStep(c.first, c.last, c.interval, c.steps, n, c.runEnd)) r.push_back(n);
  return r;
}

std::vector<int> Range(int from, int to, int step) {
  std::vector<int> r;
  for (int n = from; n <= to; n += step) r.push_back(n);
  return r;
}

TEST(LineSchedule, StepsOfEveryScheduleKind) {
  const ScheduleCase cases[] = {
      {"start 100, interval 10: nothing before 100", 100, -1, 10, {}, 1000, Range(100, 200, 10)},
      {"start 100, interval 10, run end 150", 100, -1, 10, {}, 150, Range(100, 150, 10)},
      {"start -1 is step 0", -1, 50, 25, {}, 1000, {0, 25, 50}},
      {"explicit last step closes the window", 3, 9, 3, {}, 1000, {3, 6, 9}},
      {"explicit list, any order, steps only", 100, -1, 10, {150, 5, 77, 5000}, 1000, {5, 77, 150}},
      {"interval 0 records every step", 190, -1, 0, {}, 1000, Range(190, 200, 1)},
      {"negative interval records every step", 195, 198, -7, {}, 1000, Range(195, 198, 1)},
      {"a window after the run records nothing", 300, -1, 1, {}, 1000, {}},
  };
  for (const ScheduleCase& c : cases) EXPECT_EQ(Recorded(c), c.recorded) << c.what;
}

TEST(LineSchedule, RecordsOfARunCountTheSameSteps) {
  Field_on_Line_Time_Connector_Node r;
  r.firstStep = 100;
  r.lastStep = -1;
  r.interval = 10;
  EXPECT_EQ(Field_on_Line_Time_RecordCount(r, 999, 1000), 90);
  EXPECT_EQ(Field_on_Line_Time_RecordCount(r, 99, 1000), 0);
  EXPECT_EQ(Field_on_Line_Time_RecordCount(r, 100, 1000), 1);
  r.interval = 0;
  EXPECT_EQ(Field_on_Line_Time_RecordCount(r, 109, 1000), 10);
  r.steps = {7, 3, 500};
  EXPECT_EQ(Field_on_Line_Time_RecordCount(r, 10, 1000), 2);
}

TEST(LineLayout, CountsAndRecordSizes) {
  // Line L1 along y with 4 cells: Ex, Ez and Hy hold 5 values, Ey, Hx and Hz 4.
  const int counts[3][6] = {{4, 5, 5, 5, 4, 4}, {5, 4, 5, 4, 5, 4}, {5, 5, 4, 4, 4, 5}};
  for (int axis = 0; axis < 3; ++axis)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Line_ComponentCount(axis, c, 4), counts[axis][c]) << axis << " " << c;
  struct Case {
    int32_t mask;
    int axis, m;
    int32_t time, freq;
  } cases[] = {
      {5, 1, 4, 108, 216}, {15, 0, 4, 108, 216}, {1, 2, 4, 56, 112}, {8, 1, 4, 52, 104},
      {0, 1, 4, 0, 0},     {3, 1, 1, 20, 40},    {12, 2, 0, 4, 8},     {15, 3, 4, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line_TimeRecordBytes(c.mask, c.axis, c.m), c.time) << c.mask << " " << c.axis << " " << c.m;
    EXPECT_EQ(Line_FreqRecordBytes(c.mask, c.axis, c.m), c.freq) << c.mask << " " << c.axis << " " << c.m;
  }
  EXPECT_EQ(Line_FreqRecordBytes(5, 1, 4) * 3, 648);
}

TEST(MonitorInputPower, SourcesMirrorsAndAmplitudes) {
  Field_on_Line_Freq_Connector_Node r;
  r.freqCount = 2;
  r.spectra.allocate(2, 1, 1, 0, 0);
  // Voltage source 0 at frequency 0: first quantity 2 + 1j, second 3 - 1j:
  // Re((2 + 1j) conj(3 - 1j)) = 6 - 1 = 5, half 2.5.  Current source 0 at
  // frequency 1: (1 + 0j)(4 + 0j), half 2.
  r.spectra.at(SourceSpectrumTable::kVoltageM, 0, 0) = 2.0f;
  r.spectra.at(SourceSpectrumTable::kVoltageM + 1, 0, 0) = 1.0f;
  r.spectra.at(SourceSpectrumTable::kVoltageS, 0, 0) = 3.0f;
  r.spectra.at(SourceSpectrumTable::kVoltageS + 1, 0, 0) = -1.0f;
  r.spectra.at(SourceSpectrumTable::kCurrentM, 1, 0) = 1.0f;
  r.spectra.at(SourceSpectrumTable::kCurrentS, 1, 0) = 4.0f;
  for (int& k : Face_KindGlobal) k = 0;
  EXPECT_EQ(Monitor_InputPower(r.spectra, r.freqCount), (std::vector<float>{2.5f, 2.0f}));
  // A PEC mirror on x and a PMC mirror on z: four times.
  Face_KindGlobal[1] = 1;
  Face_KindGlobal[4] = 3;
  EXPECT_EQ(Monitor_InputPower(r.spectra, r.freqCount), (std::vector<float>{10.0f, 8.0f}));
  // A plane wave: its incident quadruple at column 0 counts as |a^2 + b^2 +
  // c^2 + d^2| (4 + 1 + 9 + 1 = 15 at frequency 0) besides the sources'
  // terms, the mirrors no longer double, and the sum is divided by the
  // squared amplitudes 1 + 4.
  PlaneWave_ConnectorRecord wave;
  wave.enabled = 1;
  wave.ePhi = 1.0f;
  wave.eTheta = 2.0f;
  PlaneWave_ConnectorRecord* kept = PlaneWave_Excitation_Connector;
  PlaneWave_Excitation_Connector = &wave;
  EXPECT_EQ(Monitor_InputPower(r.spectra, r.freqCount), (std::vector<float>{17.5f / 5.0f, 2.0f / 5.0f}));
  PlaneWave_Excitation_Connector = kept;
  for (int& k : Face_KindGlobal) k = 0;
  // No sources: 0.
  Field_on_Line_Freq_Connector_Node empty;
  empty.freqCount = 1;
  empty.spectra.allocate(1, 0, 0, 0, 0);
  EXPECT_EQ(Monitor_InputPower(empty.spectra, empty.freqCount), std::vector<float>{0.0f});
}

// Ports and planar sheets: each side pairs its measured value with its own
// source value.  A port that measures on its H side only (E-side measured
// value 0) still puts power in; pairing its E-side with its H-side measured
// value would give none.
TEST(MonitorInputPower, PortsAndSheetsPairEachSidesMeasuredWithItsSourceValue) {
  using T = SourceSpectrumTable;
  for (int& k : Face_KindGlobal) k = 0;
  struct Case {
    const char* what;
    int ports, planars;
    int column;
    int m, s;   // positions of the side's M and S
    float power;
  } cases[] = {
      {"port 1, H side only", 2, 0, 1, T::kPortHM, T::kPortHS, 2.5f},
      {"port 0, E side only", 1, 0, 0, T::kPortEM, T::kPortES, 2.5f},
      {"sheet 2, H side only", 0, 3, 2, T::kPlanarHM, T::kPlanarHS, 2.5f},
      {"sheet 0, E side only", 0, 1, 0, T::kPlanarEM, T::kPlanarES, 2.5f},
  };
  for (const Case& c : cases) {
    SourceSpectrumTable t;
    t.allocate(1, 0, 0, c.ports, c.planars);
    // Both sides carry a source value, only one side a measured value:
    // M = 2 + 1j, S = 3 - 1j on the measured side, S = 7 + 5j on the other.
    const int otherS = c.s == T::kPortES ? T::kPortHS : c.s == T::kPortHS ? T::kPortES
                     : c.s == T::kPlanarES ? T::kPlanarHS : T::kPlanarES;
    t.at(c.m, 0, c.column) = 2.0f;
    t.at(c.m + 1, 0, c.column) = 1.0f;
    t.at(c.s, 0, c.column) = 3.0f;
    t.at(c.s + 1, 0, c.column) = -1.0f;
    t.at(otherS, 0, c.column) = 7.0f;
    t.at(otherS + 1, 0, c.column) = 5.0f;
    EXPECT_EQ(Monitor_InputPower(t, 1), std::vector<float>{c.power}) << c.what;
  }
  // Both sides of a port measured: the two sides' terms add, each by its
  // magnitude: 0.5 |Re((2 + 1j) conj(3 - 1j))| + 0.5 |Re((1 - 2j) conj(-4 + 0j))|.
  SourceSpectrumTable t;
  t.allocate(1, 0, 0, 1, 0);
  t.at(T::kPortEM, 0, 0) = 2.0f;
  t.at(T::kPortEM + 1, 0, 0) = 1.0f;
  t.at(T::kPortES, 0, 0) = 3.0f;
  t.at(T::kPortES + 1, 0, 0) = -1.0f;
  t.at(T::kPortHM, 0, 0) = 1.0f;
  t.at(T::kPortHM + 1, 0, 0) = -2.0f;
  t.at(T::kPortHS, 0, 0) = -4.0f;
  EXPECT_EQ(Monitor_InputPower(t, 1), std::vector<float>{4.5f});
}

}  // namespace
