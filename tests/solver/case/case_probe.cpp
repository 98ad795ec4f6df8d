// case_probe <scenario>: process 0 writes a small case with the test case
// writer and reads it; the workers receive it.  Every process then compares
// what it holds with a table of predicted values (subdomain boxes, face
// kinds, PML layers, local sizes, grid arrays, inline record values) and
// exits with status 1 on any difference.  Failure scenarios write a broken
// case; the job is expected to stop with a message.
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "farfield/Case_FarField.h"
#include "case/Case_File.h"
#include "sources/Case_PlaneWave.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "run/PBC_Loop.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "sources/Planewave_Source.h"
#include "frame/Solver_Options.h"

namespace {

using Box = std::array<int, 6>;  // x0, x1, y0, y1, z0, z1
using Six = std::array<int, 6>;

// ---- what a scenario writes and what it predicts ----

struct Prediction {
  // One entry per worker, indexed by the zero-based worker index, so position w must match row w
  // of Case_SubdomainTable. The limits are interleaved (low, high per axis), unlike the Huygens
  // and plane-wave boxes of the writer, which list three lows and then three highs.
  std::vector<Box> boxes;  // the table every process must hold
  // Per worker, in face order x-, x+, y-, y+, z-, z+. The value 7 marks a face between two workers
  // and carries zero layers.
  std::vector<Six> kinds, layers;
  // When set, the three vectors above stay empty; checkTable returns before indexing them, and
  // checkWorker takes kinds and layers from deriveFaces.
  bool tableOnly = false;  // decomposition: check tiling and neighbours only
};

// Input and expectation in one object: writeCase turns it into a file on process 0, and the check
// functions read the same fields on all processes that stay in the run. Each process builds it
// from the scenario name, so the expected values never depend on the communication under test.
struct Scenario {
  // Zero cells mark the flat axis of a two-dimensional case; its width list must then be empty.
  std::array<int, 3> cells{4, 4, 4};
  // Metres per file unit. Origins and widths below are in file units, while the reference and beam
  // points of the far-field records are in metres.
  float unit = 1e-3f;
  std::array<float, 3> origin{0.0f, 0.0f, 0.0f};
  std::array<std::vector<float>, 3> widths;
  // Kinds as written to the file. They can differ from K below: a 4 becomes 8 for the uniaxial
  // variant, and the faces of a flat axis become 9.
  Six fileKinds{0, 0, 0, 0, 0, 0};
  int variant = 1, layers = 0;
  float kappa = 1.0f, alpha = 0.0f, slab = 1.0f;
  bool divisionFirst = false;
  int hostCount = 1;
  std::map<int, std::vector<Box>> fileBoxes;  // by worker count; missing: one whole box
  Six K{}, l{};                               // distribution kinds and layers
  // The key is the worker count after reading. A count without an entry is reported as a failure
  // in main, so a scenario must list each count it is run with.
  std::map<int, Prediction> predicted;        // by worker count
  // Inline records.
  float dt = 1e-12f;  // within the stability limit of every scenario's grid
  std::vector<float> waveform{0.0f, 0.25f, 1.0f};
  bool analyticSine = false;
  float sinePeriod = 1e-9f;
  float freqLow = 1e8f, freqHigh = 2e9f;  // the waveform record's two frequencies
  // Changes the expectations for the workers' grid and nothing else. The material records
  // themselves have to come from the extra hook or from the file given on the command line.
  bool inMetres = false;  // the case's material records turn the workers' grid into metres
  Case_Writer::RunSettings run;
  std::vector<float> resultList;  // record 186 (explicit list) when not empty
  int tdr = -1;                   // record 187 when >= 0
  int portRuns = 0;               // record 112 when > 0
  // Records 50 .. 53, written after the time-step record, and the checks
  // of what they leave on every process.
  std::function<void(Case_Writer&)> farRecords;
  // Runs last, on all processes; the lambda has to branch on Mpi_Rank itself. Setting it also
  // turns off the general check of Case_PortScanCount.
  std::function<void(const struct Scenario&)> farChecks;
  // Broken files: a hook that changes the writer's bytes.
  std::function<void(Case_Writer&)> extra;   // records appended before 240
  // Works on the finished bytes, end-of-case record included, so it can cut, overwrite or append
  // anywhere.
  std::function<void(std::vector<uint8_t>&)> mangle;
  // Reading is expected to end the job. If control returns to main after the read, the process
  // reports the case as accepted and exits with 1.
  bool failing = false;
  bool noFile = false;
};

std::vector<float> uniform(int n, float w) { return std::vector<float>(std::size_t(n), w); }
// Cell i has the width w0 + step * i: graded(10, 1.0, 0.1) runs from 1.0 to 1.9. A step of zero
// would equal uniform().
std::vector<float> graded(int n, float w0, float step) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(w0 + step * float(i));
  return v;
}

// Mixes several face kinds on one grid and splits it along x alone, so y and z faces look the same
// on all workers. Only the two x ends carry absorbing layers; where two workers meet, the kind is
// 7 with no layers.
Scenario uniformCase() {
  Scenario s;
  s.cells = {12, 6, 4};
  s.unit = 1e-3f;
  s.origin = {-3.0f, 0.0f, 1.5f};
  s.widths = {uniform(12, 0.5f), uniform(6, 1.0f), uniform(4, 2.0f)};
  s.fileKinds = {4, 4, 0, 2, 5, 6};
  s.variant = 1;
  s.layers = 4;
  s.kappa = 0.5f;  // raised to 1
  s.alpha = 0.2f;
  s.slab = 1.0f;
  // Variant 1 leaves the file's 4 as it is. The 6 on z+ makes the case periodic, so
  // checkInlineRecords expects a doubled update step, 2e-12 s for a time step of 1e-12 s.
  s.K = {4, 4, 0, 2, 5, 6};
  s.l = {4, 4, 0, 0, 0, 0};
  s.fileBoxes[2] = {{0, 6, 0, 6, 0, 4}, {6, 12, 0, 6, 0, 4}};
  // Slabs of three cells are thinner than the four absorbing layers, which lie outside the box:
  // worker 0 still has d = 3 and N = 3 + 4 + 0 + 2 = 9 along x.
  s.fileBoxes[4] = {{0, 3, 0, 6, 0, 4}, {3, 6, 0, 6, 0, 4}, {6, 9, 0, 6, 0, 4}, {9, 12, 0, 6, 0, 4}};
  s.predicted[2] = {s.fileBoxes[2],
                    {{4, 7, 0, 2, 5, 6}, {7, 4, 0, 2, 5, 6}},
                    {{4, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}}};
  s.predicted[4] = {s.fileBoxes[4],
                    {{4, 7, 0, 2, 5, 6}, {7, 7, 0, 2, 5, 6}, {7, 7, 0, 2, 5, 6}, {7, 4, 0, 2, 5, 6}},
                    {{4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}}};
  // These go to Case_FrequencyList. The resultList below comes from another record and ends in
  // Case_FieldFrequencies, so different values show a mix-up.
  s.run.frequencies = {1e9f, 2e9f, 3e9f};
  s.run.stepFixed = 1;
  s.run.steps = 777;
  // Zero is a real value here, not "absent": a negative one would make the checks expect the
  // defaults 1 for the window and 50 for the transit cap.
  s.run.windowRequested = 0;
  s.run.transitCap = 20;
  s.run.majorCheck = 1;
  s.resultList = {1.5e9f, 2.5e9f};
  s.tdr = 1;
  return s;
}

// Absorbing layers on all six faces, uneven widths and an origin off zero. The grid is cut at cell
// 5 in x for two workers, and in x and y for four.
Scenario gradedCase() {
  Scenario s;
  s.cells = {10, 10, 10};
  s.unit = 0.01f;
  s.origin = {0.5f, -1.0f, 2.0f};
  s.widths = {graded(10, 1.0f, 0.1f), uniform(10, 2.0f), graded(10, 0.5f, 0.05f)};
  s.fileKinds = {4, 4, 4, 4, 4, 4};
  s.variant = 0;  // uniaxial kind: 4 becomes 8
  s.layers = 3;
  s.kappa = 5.0f;
  s.K = {8, 8, 8, 8, 8, 8};
  s.l = {3, 3, 3, 3, 3, 3};
  // One box in the file: the power-of-two split of one host takes over.
  s.predicted[2] = {{{0, 5, 0, 10, 0, 10}, {5, 10, 0, 10, 0, 10}},
                    {{8, 7, 8, 8, 8, 8}, {7, 8, 8, 8, 8, 8}},
                    {{3, 0, 3, 3, 3, 3}, {0, 3, 3, 3, 3, 3}}};
  // Rows run through x first, then y: worker 1 is the high-x, low-y quarter, worker 2 the low-x,
  // high-y one. Swapping the order would exchange the 7 faces of these two.
  s.predicted[4] = {{{0, 5, 0, 5, 0, 10}, {5, 10, 0, 5, 0, 10}, {0, 5, 5, 10, 0, 10},
                     {5, 10, 5, 10, 0, 10}},
                    {{8, 7, 8, 7, 8, 8}, {7, 8, 8, 7, 8, 8}, {8, 7, 7, 8, 8, 8}, {7, 8, 7, 8, 8, 8}},
                    {{3, 0, 3, 0, 3, 3}, {0, 3, 3, 0, 3, 3}, {3, 0, 0, 3, 3, 3}, {0, 3, 0, 3, 3, 3}}};
  s.analyticSine = true;  // the result frequencies become 1 / T
  s.resultList = {1e9f, 2e9f, 4e9f};
  s.portRuns = 3;
  return s;
}

// Flat in z. The file writes z faces of kind 0, zero cells and no widths; the workers are expected
// to hold kind 9, three stored cells and the slab thickness 0.25.
Scenario flatCase() {
  Scenario s;
  s.cells = {8, 6, 0};
  s.unit = 0.01f;
  s.origin = {1.0f, 2.0f, 3.0f};
  s.widths = {graded(8, 1.0f, 0.25f), uniform(6, 1.0f), {}};
  s.fileKinds = {4, 4, 0, 0, 0, 0};
  s.variant = 1;
  s.layers = 5;
  s.slab = 0.25f;
  s.K = {4, 4, 0, 0, 9, 9};
  s.l = {5, 5, 0, 0, 0, 0};
  // Split in y, so both workers touch both x ends and each keeps five layers on x- and x+. Boxes
  // of a flat axis run from 0 to 0.
  s.fileBoxes[2] = {{0, 8, 0, 3, 0, 0}, {0, 8, 3, 6, 0, 0}};
  s.fileBoxes[4] = {{0, 4, 0, 3, 0, 0}, {4, 8, 0, 3, 0, 0}, {0, 4, 3, 6, 0, 0}, {4, 8, 3, 6, 0, 0}};
  s.predicted[2] = {s.fileBoxes[2],
                    {{4, 4, 0, 7, 9, 9}, {4, 4, 7, 0, 9, 9}},
                    {{5, 5, 0, 0, 0, 0}, {5, 5, 0, 0, 0, 0}}};
  s.predicted[4] = {s.fileBoxes[4],
                    {{4, 7, 0, 7, 9, 9}, {7, 4, 0, 7, 9, 9}, {4, 7, 7, 0, 9, 9}, {7, 4, 7, 0, 9, 9}},
                    {{5, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0}}};
  // Writes the division record before the face record, whose order is the reverse in the other
  // scenarios unless they set this flag too.
  s.divisionFirst = true;
  return s;
}

Scenario decomposeCase() {
  Scenario s;
  // Axes of 20 cells or more, so that the decomposition splits them.
  s.cells = {48, 40, 8};
  s.widths = {uniform(48, 1.0f), uniform(40, 0.5f), uniform(8, 1.0f)};
  s.hostCount = 2;  // several hosts: the general decomposition
  s.K = s.l = {0, 0, 0, 0, 0, 0};
  // The exact boxes are left to the decomposition. The probe asks that they tile the grid and
  // derives the face kinds from the table the process holds.
  for (int w : {2, 4}) s.predicted[w].tableOnly = true;
  return s;
}

// Axes below 20 cells are not split: the decomposition keeps one box, and
// the processes beyond the first worker leave the run quietly.
Scenario surplusCase() {
  // Starts from the decomposition case to keep its two hosts and plain faces; only the axes shrink
  // below the splitting limit.
  Scenario s = decomposeCase();
  s.cells = {16, 8, 8};
  s.widths = {uniform(16, 1.0f), uniform(8, 1.0f), uniform(8, 1.0f)};
  // One entry for one worker, whatever number was started: the others leave during the read, and
  // main looks the prediction up with the reduced count.
  s.predicted.clear();
  s.predicted[1].tableOnly = true;
  return s;
}

// The boxes in the file do not tile the grid, so the reader is expected to set them aside and
// divide the x axis evenly: 8 cells give 4 + 4 for two workers, 2 + 2 + 2 + 2 for four.
Scenario badTilingCase() {
  Scenario s;
  s.cells = {8, 4, 4};
  s.widths = {uniform(8, 1.0f), uniform(4, 1.0f), uniform(4, 1.0f)};
  s.K = s.l = {0, 0, 0, 0, 0, 0};
  s.fileBoxes[2] = {{0, 3, 0, 4, 0, 4}, {4, 8, 0, 4, 0, 4}};  // gap at x = 3
  // Here the boxes overlap instead: cell x = 5 belongs to both the third (4 to 6) and the fourth
  // (5 to 8).
  s.fileBoxes[4] = {{0, 2, 0, 4, 0, 4}, {2, 4, 0, 4, 0, 4}, {4, 6, 0, 4, 0, 4}, {5, 8, 0, 4, 0, 4}};
  s.predicted[2] = {{{0, 4, 0, 4, 0, 4}, {4, 8, 0, 4, 0, 4}},
                    {{0, 7, 0, 0, 0, 0}, {7, 0, 0, 0, 0, 0}},
                    {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}};
  s.predicted[4] = {{{0, 2, 0, 4, 0, 4}, {2, 4, 0, 4, 0, 4}, {4, 6, 0, 4, 0, 4}, {6, 8, 0, 4, 0, 4}},
                    {{0, 7, 0, 0, 0, 0}, {7, 7, 0, 0, 0, 0}, {7, 7, 0, 0, 0, 0}, {7, 0, 0, 0, 0, 0}},
                    {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}};
  return s;
}

// A failing case: a small valid case that the hook breaks.
Scenario failing(std::function<void(Case_Writer&)> extra,
                 std::function<void(std::vector<uint8_t>&)> mangle = nullptr) {
  // No prediction is filled in, because main returns for a failing scenario before it looks one
  // up. The defaults give a 4 x 4 x 4 grid with all faces 0 and variant 1, the layout
  // boundaryRecordAt searches for.
  Scenario s;
  s.widths = {uniform(4, 1.0f), uniform(4, 1.0f), uniform(4, 1.0f)};
  // A null argument gives an empty function object, which writeCase and main test before calling.
  s.extra = std::move(extra);
  s.mangle = std::move(mangle);
  s.failing = true;
  return s;
}

// ---- far-field and plane-wave records ----

void expectInt(const char* what, int got, int want);
// Declared ahead of the definitions because the check lambdas below call them. The default
// tolerance of zero means exact equality and may be given here only, not repeated at the
// definition.
void expectFloat(const char* what, float got, float want, float relTol = 0.0f);
void expectList(const char* what, const std::vector<float>& got, const std::vector<float>& want,
                float relTol = 0.0f);

// Single precision on purpose for the checks: the radian lists are compared exactly, so 60.0f *
// kDeg has to round to the same float the solver holds.
constexpr float kDeg = 0.017453292f;

// Multiplies instead of adding up, so rounding does not accumulate over the list. To include the
// end angle the count is range / step + 1: 360 / 5 + 1 = 73.
std::vector<float> rangeList(float from, float step, int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(float(i) * step + from);
  return v;
}

// Expected incident fields of a wave arriving from (theta, phi), in double
// precision: E0 = E_theta theta^ + E_phi phi^, H0 = (k x E0) / eta0 with k
// pointing from the direction towards the origin.
void incidentFields(double phi, double theta, double ePhi, double eTheta, double e[3], double h[3]) {
  const double p = phi * 3.14159265358979 / 180.0, t = theta * 3.14159265358979 / 180.0;
  // For phi 30, theta 60, ePhi 0.5 and eTheta 1 this gives 0.433 - 0.25 = 0.183, 0.25 + 0.433 =
  // 0.683 and -0.866; the squares sum to 1.25 = 0.5^2 + 1^2, as they must for two perpendicular
  // parts.
  e[0] = eTheta * std::cos(t) * std::cos(p) - ePhi * std::sin(p);
  e[1] = eTheta * std::cos(t) * std::sin(p) + ePhi * std::cos(p);
  e[2] = -eTheta * std::sin(t);
  const double k[3] = {-std::sin(t) * std::cos(p), -std::sin(t) * std::sin(p), -std::cos(t)};
  // Inverse wave impedance of free space in siemens, rounded. Callers pass the same size as the
  // scale for H, so the tolerance is relative to a field that belongs to E = 1 V/m.
  const double inv = 0.002654397;
  h[0] = (k[1] * e[2] - k[2] * e[1]) * inv;
  h[1] = (k[2] * e[0] - k[0] * e[2]) * inv;
  h[2] = (k[0] * e[1] - k[1] * e[0]) * inv;
}

// The tolerance is absolute, 1e-5 of the given scale. A relative one would fail on components that
// should be zero, where cos(90 degrees) leaves about 6e-17 in the prediction. A NaN fails the
// comparison and is reported.
void expectVector(const char* what, const float* got, const double* want, double scale) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(double(got[i]) - want[i]) <= 1e-5 * scale) continue;
    std::printf("rank %d: %s[%d] is %.9g, expected %.9g\n", Mpi_Rank, what, i, double(got[i]), want[i]);
    // Raises the failure count through expectInt, since g_failures is declared further down; the 0
    // and 1 are a forced mismatch and add a second output line.
    expectInt("vector component", 0, 1);
  }
}

// The plane-wave face flags each worker applies, by worker count (box x 2
// .. 10 on the uniform x division of a 12-cell axis).
const std::map<int, std::vector<Six>> kFarFieldPlaneWaveFaces = {
    {2, {{1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}}},
    {4, {{1, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}}},
};

// The two flags reach the Huygens record and its checks; grid, faces and the other records are the
// same for all three far-field variants that use this function.
Scenario farFieldCase(bool cross, bool each) {
  Scenario s;
  s.cells = {12, 6, 4};
  s.unit = 1e-3f;
  s.origin = {-3.0f, 1.0f, 2.0f};
  s.widths = {uniform(12, 0.5f), uniform(6, 1.0f), uniform(4, 2.0f)};
  // A PEC mirror on x- and a PMC mirror on z+ give the far field its
  // symmetry.
  s.fileKinds = {1, 4, 0, 0, 0, 3};
  s.layers = 2;
  s.K = {1, 4, 0, 0, 0, 3};
  // Two layers apply to x+ alone, the one face of kind 4.
  s.l = {0, 2, 0, 0, 0, 0};
  s.fileBoxes[2] = {{0, 6, 0, 6, 0, 4}, {6, 12, 0, 6, 0, 4}};
  s.fileBoxes[4] = {{0, 3, 0, 6, 0, 4}, {3, 6, 0, 6, 0, 4}, {6, 9, 0, 6, 0, 4}, {9, 12, 0, 6, 0, 4}};
  s.predicted[2] = {s.fileBoxes[2],
                    {{1, 7, 0, 0, 0, 3}, {7, 4, 0, 0, 0, 3}},
                    {{0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}}};
  s.predicted[4] = {s.fileBoxes[4],
                    {{1, 7, 0, 0, 0, 3}, {7, 7, 0, 0, 0, 3}, {7, 7, 0, 0, 0, 3}, {7, 4, 0, 0, 0, 3}},
                    {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}}};
  Case_Writer::HuygensBox h;
  h.enabled = 1;
  h.mcOnly = 2;  // the workers keep only 0 or 1
  h.pattern = 1;
  h.timeDomain = 1;
  h.faceMask = 0x3F;
  h.aperture = 1;
  // Low corner first, then high corner: x 1 to 11, y 1 to 5, z 1 to 3, which gives the extents 10,
  // 4 and 2 checked on the workers.
  h.box = {1, 1, 1, 11, 5, 3};
  h.refPoint = {0.004f, -0.002f, 0.001f};
  h.threeD = 1;  // 0 .. 360 step 5 and 0 .. 180 step 5: 73 and 37 angles
  h.phiCut = 1;
  h.phiCutList = {0.0f, 90.0f};
  h.phiCutThetaRange = {0.0f, 180.0f, 2.0f};
  h.thetaCut = 1;  // without angles: switched off
  // Pairs of phi and theta. They are expected in the Mono_RCS records, three of them, while the
  // Far_Time records stay disabled.
  h.timeDirections = {{0.0f, 0.0f}, {30.0f, 60.0f}, {90.0f, 90.0f}};
  h.downSampling = 1;
  h.downSamplingRates = {0.5f, 0.25f, 1.0f};
  h.frequencies = {1e9f, 2e9f};
  h.crossPolarization = cross ? 1 : 0;
  h.eachExcitation = each ? 1 : 0;
  h.builderSeparator = true;  // the reader also takes a separator after the point
  Case_Writer::PlaneWave p;
  p.enabled = 1;
  p.box = {2, 1, 1, 10, 5, 3};
  p.phi = 30.0f;
  p.theta = 60.0f;
  p.ePhi = 0.5f;
  p.eTheta = 1.0f;
  p.delay = 1e-10f;
  p.beam = true;
  p.beamPoint = {0.002f, 0.003f, 0.004f};
  p.beamRadius = 0.01f;
  p.beamSeparator = true;  // and one after the beam radius
  p.scattered = true;
  // Pairs of phi and theta again, the first equal to the wave's own angles above. Three directions
  // make three port runs.
  p.directions = {{30.0f, 60.0f}, {0.0f, 10.0f}, {90.0f, 45.0f}};
  Case_Writer::PlaneWave q;
  q.enabled = 1;
  // Zero thickness in z: the periodic source is a plane at z = 2 across the whole x-y section,
  // read back as {0, 12, 0, 6, 2, 2}.
  q.box = {0, 0, 2, 12, 6, 2};
  q.phi = 0.0f;
  q.theta = 0.0f;
  q.ePhi = 0.0f;
  q.eTheta = 1.0f;
  q.delay = 2e-10f;
  // Captured by copy, because h, p and q are locals and the function object is called after this
  // function has returned. The same holds for the checks below.
  s.farRecords = [h, p, q](Case_Writer& w) {
    w.huygensBox(h);
    w.pbcRtBox(1, {0, 0, 1, 12, 6, 3}, 2, 1, 2, 1, 0);
    w.planeWave(p);
    w.pbcPlaneWave(q);
  };
  s.farChecks = [h, p, cross, each](const Scenario& sc) {
    const std::vector<float> phis = rangeList(0.0f, 5.0f, 73), thetas = rangeList(0.0f, 5.0f, 37);
    expectInt("Case_PlaneWave", Case_PlaneWave, 1);
    // Process 0 is checked against the settings objects and returns; the workers are checked
    // against the request objects they received. Both sides share the angle lists above.
    if (Mpi_Rank == 0) {
      const FarField_RequestRecord& f = FarField_Settings;
      expectInt("settings enabled", f.enabled, 1);
      expectInt("settings phiCount", f.phiCount, 73);
      expectInt("settings thetaCount", f.thetaCount, 37);
      expectList("settings phiList", f.phiList, phis);
      expectList("settings thetaList", f.thetaList, thetas);
      expectInt("settings phiCut", f.phiCut, 1);
      expectList("settings phiCutList", f.phiCutList, h.phiCutList);
      expectInt("settings thetaCut", f.thetaCut, 0);
      expectInt("settings freqCount", f.freqCount, 2);
      expectList("settings freqList", f.freqList, h.frequencies);
      expectInt("settings aperture", f.aperture, 1);
      expectInt("settings crossPolarization", f.crossPolarization, cross ? 1 : 0);
      expectInt("settings eachExcitation", f.eachExcitation, each ? 1 : 0);
      // The mirrors show up by sign: the electric one on x- as 1, the magnetic one on z+ as -1,
      // the remaining faces as 0.
      const int symmetry[6] = {1, 0, 0, 0, 0, -1};
      for (int i = 0; i < 6; ++i) expectInt("settings symmetry", f.symmetry[i], symmetry[i]);
      expectInt("Mono_RCS_Settings enabled", Mono_RCS_Settings.enabled, 1);
      expectInt("Mono_RCS_Settings count", Mono_RCS_Settings.count, 3);
      expectInt("Far_Time_Settings enabled", Far_Time_Settings.enabled, 0);
      expectInt("PBC_RT enabled", PBC_RT_Settings.enabled, 1);
      // The orders 2 and 1 written in the record count from -2 to 2 and from -1 to 1: (2 * 2 + 1)
      // * (2 * 1 + 1) = 15. The plain case has 2 and 3, hence 5 * 7 = 35.
      expectInt("PBC_RT modeCount", PBC_RT_Settings.modeCount, 15);
      expectInt("PBC_RT reflection", PBC_RT_Settings.reflection, 1);
      expectInt("PBC_RT transmission", PBC_RT_Settings.transmission, 0);
      // Plane wave: directions in radians, beam point relative to the
      // grid origin in metres, one port run per direction.
      const PlaneWave_ConnectorRecord* r = PlaneWave_Excitation_Connector;
      expectInt("plane-wave record", r != nullptr, 1);
      // A null record has already been counted as a failure; the guard lets the remaining checks
      // run instead of crashing.
      if (r) {
        expectInt("plane-wave enabled", r->enabled, 1);
        expectList("plane-wave theta (rad)", r->thetaList, {60.0f * kDeg, 10.0f * kDeg, 45.0f * kDeg});
        expectList("plane-wave phi (rad)", r->phiList, {30.0f * kDeg, 0.0f, 90.0f * kDeg});
        expectFloat("plane-wave E theta", r->eTheta, 1.0f);
      }
      expectInt("PlaneWave_BeamEnabled", PlaneWave_BeamEnabled, 1);
      // The point in the file is absolute, in metres; the origin is in file units. In x this is
      // 0.002 - (-3 * 0.001) = 0.005. The tolerance covers the rounding of that difference.
      for (int a = 0; a < 3; ++a)
        expectFloat("PlaneWave_BeamPoint", PlaneWave_BeamPoint[a],
                    p.beamPoint[std::size_t(a)] - sc.origin[std::size_t(a)] * sc.unit, 1e-5f);
      expectFloat("PlaneWave_BeamRadius", PlaneWave_BeamRadius, 0.01f);
      expectInt("Case_PortScanCount", Case_PortScanCount, 3);
      // With phi and theta zero, E theta = 1 points along x, so Ex is 1 and used, Ey is 0 and
      // unused.
      expectFloat("PBC_IncidentEx", PBC_IncidentEx, 1.0f);
      expectFloat("PBC_IncidentEy", PBC_IncidentEy, 0.0f);
      expectInt("PBC_IncidentExUsed", PBC_IncidentExUsed, 1);
      expectInt("PBC_IncidentEyUsed", PBC_IncidentEyUsed, 0);
      return;
    }
    const int w = Mpi_WorkerIndex;
    const FarField_RequestRecord& f = FarField_Request;
    expectInt("request enabled", f.enabled, 1);
    expectInt("request faceBits", f.faceBits, 0x3F);
    for (int k = 0; k < 6; ++k) expectInt("request faceFlags", f.faceFlags[k], 1);
    for (int i = 0; i < 6; ++i) expectInt("request box", f.box[i], h.box[std::size_t(i)]);
    const int extent[3] = {10, 4, 2};
    for (int a = 0; a < 3; ++a) expectInt("request extent", f.extent[a], extent[a]);
    // Shifted to the grid origin like the beam point: 0.004 + 0.003 = 0.007 in x.
    for (int a = 0; a < 3; ++a)
      expectFloat("request refPoint", f.refPoint[a],
                  h.refPoint[std::size_t(a)] - sc.origin[std::size_t(a)] * sc.unit, 1e-5f);
    expectInt("request threeD", f.threeD, 1);
    expectList("request phiList", f.phiList, phis);
    expectList("request thetaList", f.thetaList, thetas);
    expectInt("request phiCutCount", f.phiCutCount, 2);
    expectList("request phiCutList", f.phiCutList, h.phiCutList);
    for (int i = 0; i < 3; ++i) expectFloat("request phiCutThetaRange", f.phiCutThetaRange[i], h.phiCutThetaRange[std::size_t(i)]);
    expectInt("request thetaCut", f.thetaCut, 0);
    expectList("request freqList", f.freqList, h.frequencies);
    expectInt("request mcOnly (2 read as 0)", f.mcOnly, 0);
    expectInt("request aperture", f.aperture, 1);
    const int symmetry[6] = {1, 0, 0, 0, 0, -1};
    for (int i = 0; i < 6; ++i) expectInt("request symmetry", f.symmetry[i], symmetry[i]);
    for (int i = 0; i < 4; ++i) expectInt("request downSamplingFlags", f.downSamplingFlags[i], 1);
    for (int i = 0; i < 3; ++i)
      expectFloat("request downSamplingRates", f.downSamplingRates[i], h.downSamplingRates[std::size_t(i)]);
    expectInt("request crossPolarization", f.crossPolarization, cross ? 1 : 0);
    expectInt("request eachExcitation", f.eachExcitation, each ? 1 : 0);
    expectInt("Mono_RCS_Request enabled", Mono_RCS_Request.enabled, 1);
    expectInt("Mono_RCS_Request count", Mono_RCS_Request.count, 3);
    expectList("Mono_RCS_Request phi", Mono_RCS_Request.phiList, {0.0f, 30.0f, 90.0f});
    expectList("Mono_RCS_Request theta", Mono_RCS_Request.thetaList, {0.0f, 60.0f, 90.0f});
    expectInt("Far_Time_Request enabled", Far_Time_Request.enabled, 0);
    expectInt("PbcRT_Enabled", PbcRT_Enabled, 1);
    expectInt("PbcRT_PlaneLow", PbcRT_PlaneLow, 1);
    expectInt("PbcRT_PlaneHigh", PbcRT_PlaneHigh, 3);
    expectInt("PbcRT_ModeCount", PbcRT_ModeCount, 15);
    expectInt("PbcRT_PlaneChoice", PbcRT_PlaneChoice, 2);
    expectInt("PbcRT_Reflection", PbcRT_Reflection, 1);
    expectInt("PbcRT_Transmission", PbcRT_Transmission, 0);
    // Plane wave on this worker.
    const int box[6] = {2, 10, 1, 5, 1, 3};
    for (int i = 0; i < 6; ++i) expectInt("PlaneWave_Box", PlaneWave_Box[i], box[i]);
    // The wave box has its x faces at 2 and 10. With four workers of three cells, worker 0 holds x
    // = 2, worker 3 holds x = 10 and the two in the middle hold neither. A worker count outside
    // the table throws from at().
    const Six& faces = kFarFieldPlaneWaveFaces.at(Mpi_WorkerCount)[std::size_t(w)];
    for (int i = 0; i < 6; ++i) expectInt("PlaneWave_FaceActive", PlaneWave_FaceActive[i], faces[std::size_t(i)]);
    const SubdomainRow& row = Case_SubdomainTable[std::size_t(w)];
    const int rlo[3] = {row.x0, row.y0, row.z0}, rhi[3] = {row.x1, row.y1, row.z1};
    for (int a = 0; a < 3; ++a) {
      // Layers on the low side shift local indices. The box is clipped to the worker's own cells
      // and then numbered from Pl + 1: worker 3 of four starts at cell 9 without low layers, so
      // the x limits 9 and 10 become 1 and 2.
      const int Pl = Face_PmlCells[2 * a];
      const int lo = std::max(box[2 * a], rlo[a]), hi = std::min(box[2 * a + 1], rhi[a]);
      expectInt("PlaneWave_LocalBox lo", PlaneWave_LocalBox[2 * a], lo - rlo[a] + Pl + 1);
      expectInt("PlaneWave_LocalBox hi", PlaneWave_LocalBox[2 * a + 1], hi - rlo[a] + Pl + 1);
    }
    expectFloat("PlaneWave_Angles phi", PlaneWave_Angles[0], 30.0f);
    expectFloat("PlaneWave_Angles cos theta", PlaneWave_Angles[2], 0.5f, 1e-6f);
    double e[3], hh[3];
    incidentFields(30.0, 60.0, 0.5, 1.0, e, hh);
    expectVector("PlaneWave_E0", PlaneWave_E0, e, 1.0);
    expectVector("PlaneWave_H0", PlaneWave_H0, hh, 0.002654397);
    expectFloat("PlaneWave_Delay", PlaneWave_Delay, 1e-10f);
    expectFloat("PlaneWave_SourceParams[0]", PlaneWave_SourceParams[0], 0.5f);
    // The beam of the file is the window on the workers: its point becomes the centre and its
    // radius the width. Without a beam the plain case expects both flag and width to be zero.
    expectInt("Case_PlaneWaveWindow", Case_PlaneWaveWindow, 1);
    for (int a = 0; a < 3; ++a)
      expectFloat("PlaneWave_WindowCentre", PlaneWave_WindowCentre[a],
                  p.beamPoint[std::size_t(a)] - sc.origin[std::size_t(a)] * sc.unit, 1e-5f);
    expectFloat("PlaneWave_WindowWidth", PlaneWave_WindowWidth, 0.01f);
    // The flag is the inverse of "scattered" in the record; the plain case leaves that unset and
    // expects 1.
    expectInt("PlaneWave_AddIncident", PlaneWave_AddIncident, 0);
    expectInt("PlaneWave_AngleCount", PlaneWave_AngleCount, 3);
    expectList("PlaneWave_ThetaList", PlaneWave_ThetaList, {60.0f, 10.0f, 45.0f});
    expectList("PlaneWave_PhiList", PlaneWave_PhiList, {30.0f, 0.0f, 90.0f});
    // Periodic plane wave.
    const int pbcBox[6] = {0, 12, 0, 6, 2, 2};
    for (int i = 0; i < 6; ++i) expectInt("PBC_PlaneWaveBox", PBC_PlaneWaveBox[i], pbcBox[i]);
    expectFloat("Case_PbcAngle", Case_PbcAngle, 0.0f);
    expectFloat("PBC_PlaneWaveDelay", PBC_PlaneWaveDelay, 2e-10f);
    // Arrival from straight above: E is along x, k along -z, and H = k x E / eta0 points along -y.
    incidentFields(0.0, 0.0, 0.0, 1.0, e, hh);
    expectVector("PBC_E0", PBC_E0, e, 1.0);
    expectVector("PBC_H0", PBC_H0, hh, 0.002654397);
    // All workers span z 0 to 4 in both divisions, so the source plane at z = 2 lies in each of
    // them.
    expectInt("PBC_SourcePlaneE", PBC_SourcePlaneE, 1);
    expectInt("PBC_SourcePlaneH", PBC_SourcePlaneH, 1);
  };
  return s;
}

// A two-dimensional case flat in y, records 50 and 52 without any optional
// part, and record 50 written without the separator after its reference
// point.
Scenario farFieldPlainCase() {
  Scenario s;
  s.cells = {8, 0, 6};
  s.unit = 1e-2f;
  s.widths = {uniform(8, 1.0f), {}, uniform(6, 1.0f)};
  s.K = {0, 0, 9, 9, 0, 0};
  s.l = {0, 0, 0, 0, 0, 0};
  s.fileBoxes[2] = {{0, 4, 0, 0, 0, 6}, {4, 8, 0, 0, 0, 6}};
  s.fileBoxes[4] = {{0, 2, 0, 0, 0, 6}, {2, 4, 0, 0, 0, 6}, {4, 6, 0, 0, 0, 6}, {6, 8, 0, 0, 0, 6}};
  s.predicted[2] = {s.fileBoxes[2], {{0, 7, 9, 9, 0, 0}, {7, 0, 9, 9, 0, 0}}, {Six{}, Six{}}};
  s.predicted[4] = {s.fileBoxes[4],
                    {{0, 7, 9, 9, 0, 0}, {7, 7, 9, 9, 0, 0}, {7, 7, 9, 9, 0, 0}, {7, 0, 9, 9, 0, 0}},
                    {Six{}, Six{}, Six{}, Six{}}};
  Case_Writer::HuygensBox h;
  h.enabled = 1;
  // Mask bits 0 to 2 are the low faces of x, y, z and bits 3 to 5 the high ones. Clearing bits 1
  // and 4 turns 0x3F into 0x2D.
  h.faceMask = 0x3F;  // the flat axis' bits 1 and 4 are cleared
  h.box = {1, 0, 1, 7, 0, 5};
  h.builderSeparator = false;
  h.frequencies = {1e9f};  // no pattern, cut, aperture or direction: dropped
  Case_Writer::PlaneWave p;
  p.enabled = 1;
  p.box = {1, 0, 1, 7, 0, 5};
  p.phi = 0.0f;
  p.theta = 90.0f;
  p.ePhi = 1.0f;
  p.eTheta = 0.0f;
  Case_Writer::PlaneWave q;  // periodic plane wave disabled
  s.farRecords = [h, p, q](Case_Writer& w) {
    w.huygensBox(h);
    w.pbcRtBox(1, {0, 0, 0, 8, 0, 6}, 2, 3, 1, 0, 0);  // no output: disabled
    w.planeWave(p);
    w.pbcPlaneWave(q);
  };
  s.farChecks = [](const Scenario&) {
    if (Mpi_Rank == 0) {
      const FarField_RequestRecord& f = FarField_Settings;
      expectInt("settings faceBits", f.faceBits, 0x2D);
      expectInt("settings threeD", f.threeD, 0);
      expectInt("settings phiCount", f.phiCount, 0);
      expectInt("settings freqCount", f.freqCount, 0);
      expectInt("settings crossPolarization", f.crossPolarization, 0);
      expectInt("Mono_RCS_Settings enabled", Mono_RCS_Settings.enabled, 0);
      expectInt("PBC_RT enabled", PBC_RT_Settings.enabled, 0);
      // The mode count is still worked out, although the record ends up disabled for want of an
      // output.
      expectInt("PBC_RT modeCount", PBC_RT_Settings.modeCount, 35);
      expectInt("PlaneWave_BeamEnabled", PlaneWave_BeamEnabled, 0);
      expectInt("Case_PortScanCount", Case_PortScanCount, 1);
      const PlaneWave_ConnectorRecord* r = PlaneWave_Excitation_Connector;
      if (r) expectList("plane-wave theta (rad)", r->thetaList, {90.0f * kDeg});
      expectInt("PBC plane-wave record", PBC_PlaneWave_Connector != nullptr, 1);
      if (PBC_PlaneWave_Connector) expectInt("PBC plane-wave enabled", PBC_PlaneWave_Connector->enabled, 0);
      return;
    }
    const FarField_RequestRecord& f = FarField_Request;
    expectInt("request faceBits", f.faceBits, 0x2D);
    // Face flags are interleaved per axis, unlike the mask bits, so the cleared y faces are
    // entries 2 and 3.
    const int flags[6] = {1, 1, 0, 0, 1, 1};
    for (int k = 0; k < 6; ++k) expectInt("request faceFlags", f.faceFlags[k], flags[k]);
    expectInt("request freqCount", f.freqCount, 0);
    expectInt("request phiCount", f.phiCount, 0);
    expectInt("request phiList empty", int(f.phiList.size()), 0);
    expectInt("FarField_FaceActive y-", FarField_FaceActive[2], 0);
    expectInt("FarField_FaceActive y+", FarField_FaceActive[3], 0);
    expectInt("Mono_RCS_Request enabled", Mono_RCS_Request.enabled, 0);
    expectInt("PbcRT_Enabled", PbcRT_Enabled, 0);
    expectInt("PbcRT_ModeCount", PbcRT_ModeCount, 35);
    expectInt("PlaneWave_FaceActive y-", PlaneWave_FaceActive[2], 0);
    expectInt("PlaneWave_FaceActive y+", PlaneWave_FaceActive[3], 0);
    expectInt("Case_PlaneWaveWindow", Case_PlaneWaveWindow, 0);
    expectFloat("PlaneWave_WindowWidth", PlaneWave_WindowWidth, 0.0f);
    expectInt("PlaneWave_AddIncident", PlaneWave_AddIncident, 1);
    // Without a list of directions the wave's own angles form a list of one, which also explains
    // the single port run on process 0.
    expectInt("PlaneWave_AngleCount", PlaneWave_AngleCount, 1);
    expectList("PlaneWave_ThetaList", PlaneWave_ThetaList, {90.0f});
    expectList("PlaneWave_PhiList", PlaneWave_PhiList, {0.0f});
    // From theta 90, phi 0 with E along phi: E0 = y, H0 = -z / eta0.
    double e[3], hh[3];
    incidentFields(0.0, 90.0, 1.0, 0.0, e, hh);
    expectVector("PlaneWave_E0", PlaneWave_E0, e, 1.0);
    expectVector("PlaneWave_H0", PlaneWave_H0, hh, 0.002654397);
    expectFloat("PlaneWave_H0 z", PlaneWave_H0[2], -0.002654397f, 1e-5f);
  };
  return s;
}

// A grid far larger than any host's memory: the report at the Huygens-box
// record stops the job before anything large is allocated.
Scenario memoryShortCase() {
  Scenario s;
  // About 8.6e12 cells; a single float array over them would take some 34 TB. The probe itself
  // stores only the axis widths, around 133,000 floats.
  s.cells = {65534, 65534, 2000};
  s.widths = {uniform(65534, 1.0f), uniform(65534, 1.0f), uniform(2000, 1.0f)};
  s.fileBoxes[2] = {{0, 32767, 0, 65534, 0, 2000}, {32767, 65534, 0, 65534, 0, 2000}};
  s.fileBoxes[4] = {{0, 32767, 0, 32767, 0, 2000}, {32767, 65534, 0, 32767, 0, 2000},
                    {0, 32767, 32767, 65534, 0, 2000}, {32767, 65534, 32767, 65534, 0, 2000}};
  // The default box is enough, as the presence of the record is what triggers the report.
  Case_Writer::HuygensBox h;
  s.farRecords = [h](Case_Writer& w) { w.huygensBox(h); };
  s.failing = true;
  return s;
}

// Offset of record 48 in a failing case (PEC faces, variant 1), 0 when
// absent.
std::size_t boundaryRecordAt(const std::vector<uint8_t>& b) {
  // Record code, six faces of kind 0 and variant 1, one byte each. The search starts at byte 8, so
  // a return of 0 cannot be a real position.
  const uint8_t pattern[8] = {CaseRecord::kBoundaryFaces, 0, 0, 0, 0, 0, 0, 1};
  for (std::size_t i = 8; i + 8 < b.size(); ++i)
    if (std::memcmp(&b[i], pattern, 8) == 0) return i;
  return 0;
}

// The bare projects of the case builder's thread (tests/designer/mesh/
// bare_case.cpp), read from the file it wrote (case_probe builder_KIND
// FILE): a 10 mm box of 1 mm cells, an endless 1 ns sine with the window
// function, 200 fixed steps, the convergence check off (100 steps, -30 dB).
Scenario builderCase(const std::string& kind) {
  // The common part describes the plain box, which any kind other than "pml" or "collapsed" keeps.
  // The file is not written here, so these values must be changed together with the builder's test
  // project.
  Scenario s;
  s.cells = {10, 10, 10};
  s.unit = 1e-3f;
  s.widths = {uniform(10, 1.0f), uniform(10, 1.0f), uniform(10, 1.0f)};
  s.layers = 4;
  s.slab = 0.0f;  // the domain's k value
  s.analyticSine = true;
  s.sinePeriod = 1e-9f;
  s.freqLow = s.freqHigh = 1e9f;  // band maximum and highest frequency: 1 / period
  s.run.stepFixed = 1;
  s.run.steps = 200;
  s.run.convergence = 0;
  s.run.checkInterval = 100;
  // -30 dB as an amplitude ratio: 10^(-30 / 20) = 0.0316.
  s.run.threshold = float(std::pow(10.0, -1.5));
  s.run.windowRequested = 1;
  s.run.transitCap = 250;
  const double c = 299792458.0147872;
  // Sum of 1 / width^2 over the three axes for 1 mm cells, in 1 / mm^2; it enters the time-step
  // limit below.
  double sum = 3.0;
  if (kind == "pml") {
    // Six padding cells per face: x grows by 1.2 up to 2 mm, y and z stay
    // at their 1 mm edge cells.
    const std::vector<float> low = {2.0f, 2.0f, 2.0f, 1.728f, 1.44f, 1.2f};
    std::vector<float> x = low;
    for (int i = 0; i < 10; ++i) x.push_back(1.0f);
    // Mirrored, so the widest cells lie outermost on both ends: 6 + 10 + 6 = 22 widths, matching
    // the cell count.
    for (auto it = low.rbegin(); it != low.rend(); ++it) x.push_back(*it);
    s.cells = {22, 22, 22};
    s.widths = {x, uniform(22, 1.0f), uniform(22, 1.0f)};
    // The low padding summed up from the box outwards, -10.368 in x, in double precision and
    // rounded to float once.
    s.origin = {float(0.0 - 1.2 - 1.44 - 1.728 - 2.0 - 2.0 - 2.0), -6.0f, -6.0f};
    s.fileKinds = s.K = {4, 4, 4, 4, 4, 4};
    s.l = {4, 4, 4, 4, 4, 4};
  } else if (kind == "collapsed") {
    // One z line at 5 mm, the k value 1: the time step takes k^2 / 4.
    s.cells = {10, 10, 0};
    s.widths[2].clear();
    s.origin = {0.0f, 0.0f, 5.0f};
    s.slab = 1.0f;
    s.K = {0, 0, 0, 0, 9, 9};
    // The flat axis adds k^2 / 4 = 0.25 in place of 1: 1 + 1 + 0.25 = 2.25.
    sum = 2.25;
  }
  // 0.995 of the stability limit, about 1.916e-12 s for a sum of 3 and 2.213e-12 s for 2.25. The
  // check is exact, so the order of these operations matters; the last factor turns millimetres
  // into metres.
  s.dt = float(0.995 / std::sqrt(sum) / c * 1e-3);
  s.inMetres = true;  // the empty material records 80 and 94
  for (int w : {2, 4}) s.predicted[w].tableOnly = true;
  return s;
}

// Pure lookup by name, called by all processes with the same argument, which is how they agree on
// the scenario without exchanging it. An unknown name clears the flag and returns an unused
// default.
Scenario scenarioNamed(const std::string& name, bool& known) {
  known = true;
  // A find from the end limited to position 0 is a prefix test; 8 is the length of "builder_".
  if (name.rfind("builder_", 0) == 0) return builderCase(name.substr(8));
  if (name == "uniform") return uniformCase();
  // The predictions of the uniform case must hold unchanged with the division record first.
  if (name == "uniform_32first") {
    Scenario s = uniformCase();
    s.divisionFirst = true;
    return s;
  }
  if (name == "graded") return gradedCase();
  if (name == "flat2d") return flatCase();
  // The same two-dimensional case with the (empty) material records, after
  // which the workers hold their grid in metres too.
  if (name == "flat2d_metres") {
    Scenario s = flatCase();
    s.inMetres = true;
    // The hook appends them after the grid axes and the waveform, so the grid already read in file
    // units has to be converted.
    s.extra = [](Case_Writer& w) { w.dispersiveEMaterials({}).eMaterials({}); };
    return s;
  }
  if (name == "decompose") return decomposeCase();
  if (name == "badtiling") return badTilingCase();
  if (name == "surplus") return surplusCase();
  if (name == "farfield") return farFieldCase(true, true);
  if (name == "farfield_cross") return farFieldCase(true, false);
  if (name == "farfield_each") return farFieldCase(false, true);
  if (name == "farfield_plain") return farFieldPlainCase();
  if (name == "memory_short") return memoryShortCase();
  // ---- broken files ----
  if (name == "unknown_code") return failing([](Case_Writer& w) { w.code(99).ff(2); });
  // A sub-grid record before the material records it is placed in.
  if (name == "subgrid_early")
    return failing([](Case_Writer& w) { w.code(CaseRecord::kSubgrid).i32(0).ff(2); });
  // A stand-alone terminator before the material records: its box would
  // take its coefficients from the grid in the file's units.
  if (name == "terminator_early")
    return failing([](Case_Writer& w) {
      Case_Writer::PortTerminator t;
      t.name = "early";
      t.countU = 2, t.countV = 2;
      w.portTerminator(t);
    });
  // Removes the last three bytes, so the end-of-case record that writeCase puts last is no longer
  // whole.
  if (name == "truncated_end") return failing(nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); });
  // A record written after the end of the case would be lost.
  if (name == "after_end")
    return failing(nullptr, [](std::vector<uint8_t>& b) {
      for (uint8_t x : {uint8_t(99), uint8_t(0xFF), uint8_t(0xFF)}) b.push_back(x);
    });
  if (name == "truncated_record")
    return failing(nullptr, [](std::vector<uint8_t>& b) {
      // The position 0 means "not found" and leaves the bytes as they are. The first 8 bytes of
      // the record are code, kinds and variant; 11 keeps three more.
      const std::size_t i = boundaryRecordAt(b);
      if (i) b.resize(i + 11);  // ends inside the kappa maximum
    });
  // The version stands in bytes 3 to 5 of the file; this lowers its last part.
  if (name == "old_version") return failing(nullptr, [](std::vector<uint8_t>& b) { b[5] = 0; });
  // Versions above the solver's own: the release after it, and 9.9.9.
  if (name == "next_version") return failing(nullptr, [](std::vector<uint8_t>& b) { b[5] = 2; });
  if (name == "future_version")
    return failing(nullptr, [](std::vector<uint8_t>& b) { b[3] = b[4] = b[5] = 9; });
  if (name == "face_kind") {
    Scenario s = failing(nullptr);
    // The value 7 is the mark for a face between two workers, set during distribution, and is not
    // accepted from a file.
    s.fileKinds = {0, 7, 0, 0, 0, 0};
    return s;
  }
  if (name == "pml_no_layers") {
    Scenario s = failing(nullptr);
    // One absorbing face with a layer count of zero.
    s.fileKinds = {0, 0, 4, 0, 0, 0};
    s.layers = 0;
    return s;
  }
  if (name == "pml_variant") {
    Scenario s = failing(nullptr);
    s.fileKinds = {4, 0, 0, 0, 0, 0};
    s.layers = 4;
    s.variant = 7;
    return s;
  }
  if (name == "zero_width") {
    Scenario s = failing(nullptr);
    // The second y cell has no width, so its inverse would not exist.
    s.widths[1] = {1.0f, 0.0f, 1.0f, 1.0f};
    return s;
  }
  if (name == "huge_count") {
    // A waveform record whose sample count runs far past the file.
    return failing([](Case_Writer& w) {
      w.code(CaseRecord::kSampledWaveform).f32(1e-12f).ff().f32(1e9f).f32(2e9f).i32(100000000).ff();
      w.f32(0.0f).ff(2);
    });
  }
  if (name == "cut_step_zero") {
    // A constant-phi cut that would never reach its end.
    return failing([](Case_Writer& w) {
      Case_Writer::HuygensBox h;
      h.enabled = 1;
      h.box = {1, 1, 1, 3, 3, 3};
      h.phiCut = 1;
      h.phiCutList = {0.0f};
      h.phiCutThetaRange = {0.0f, 180.0f, 0.0f};
      h.frequencies = {1e9f};
      w.huygensBox(h);
    });
  }
  if (name == "negative_count") {
    return failing([](Case_Writer& w) {
      w.code(CaseRecord::kResultFrequencies).f32(1e9f).f32(2e9f).f32(1e8f).ff().i16(-5).ff(3);
    });
  }
  if (name == "box_count") {
    // Record 32 with 1000 boxes in a few bytes.
    return failing(nullptr, [](std::vector<uint8_t>& b) {
      // Finds the division record by its code and the two-byte count 1, high byte first; the
      // failing case writes one whole-grid box, so that count is present. 0x03E8 is 1000, and the
      // cut leaves 17 bytes after the count.
      for (std::size_t i = 8; i + 2 < b.size(); ++i)
        if (b[i] == CaseRecord::kParallelDivision && b[i + 1] == 0 && b[i + 2] == 1) {
          b[i + 1] = 0x03;
          b[i + 2] = 0xE8;
          b.resize(i + 20);
          return;
        }
    });
  }
  if (name == "grid_before_division") {
    return failing(nullptr, [](std::vector<uint8_t>& b) {
      // Turn the cell-count record's successor (record 48) into an axis
      // record, which then comes before records 32 and 48.
      const std::size_t i = boundaryRecordAt(b);
      // Changes the record code alone. The bytes that follow still belong to the face record, but
      // the order of records is already wrong at this point.
      if (i) b[i] = CaseRecord::kGridAxisX;
    });
  }
  if (name == "missing_file") {
    Scenario s = failing(nullptr);
    s.noFile = true;
    return s;
  }
  known = false;
  return Scenario{};
}

// Builds the bytes in the order the reader depends on: sizes and unit before the axes, the time
// step before the far-field records, the end record last. The worker count selects the boxes and
// must be the number started, since the file is written before any worker can leave.
Case_Writer writeCase(const Scenario& s, int workers) {
  Case_Writer w;
  w.header().warnings("checked").stamp("probe stamp");
  w.runSettings(s.run).lengthUnit(s.unit);
  w.cellCounts(s.cells[0], s.cells[1], s.cells[2]);
  std::vector<std::array<int, 6>> boxes;
  auto it = s.fileBoxes.find(workers);
  if (it != s.fileBoxes.end()) boxes = it->second;
  else boxes.push_back({0, s.cells[0], 0, s.cells[1], 0, s.cells[2]});
  if (s.divisionFirst) w.parallelDivision(boxes);
  w.boundaryFaces(s.fileKinds, s.variant, s.layers, s.kappa, s.alpha, s.slab);
  if (!s.divisionFirst) w.parallelDivision(boxes);
  for (int a = 0; a < 3; ++a) w.gridAxis(a, s.origin[std::size_t(a)], s.widths[std::size_t(a)]);
  // The analytic form is a sine with a cycle count of -1 and the window on, the values
  // checkInlineRecords looks for.
  if (s.analyticSine)
    w.analyticWaveform(s.dt, s.freqLow, s.freqHigh, CaseRecord::kWaveSine, {s.sinePeriod, 0.0f, 0.0f, 0.0f}, -1, 1);
  else
    w.sampledWaveform(s.dt, s.freqLow, s.freqHigh, s.waveform);
  if (s.farRecords) s.farRecords(w);
  if (s.portRuns > 0) w.portScan(s.portRuns);
  if (s.extra) s.extra(w);
  // The three range values are zero because the explicit list supplies the frequencies.
  if (!s.resultList.empty()) w.resultFrequencies(0.0f, 0.0f, 0.0f, s.resultList);
  if (s.tdr >= 0) w.tdrRequest(s.tdr);
  w.endOfCase();
  return w;
}

// ---- checks ----

int g_failures = 0;

void expectInt(const char* what, int got, int want) {
  if (got == want) return;
  ++g_failures;
  std::printf("rank %d: %s is %d, expected %d\n", Mpi_Rank, what, got, want);
}

// Zero tolerance asks for equal values. Otherwise the limit is relative to the expected value,
// with a tiny floor so that an expected zero can still match. A NaN fails either way.
void expectFloat(const char* what, float got, float want, float relTol) {
  const bool same = relTol == 0.0f ? got == want
                                   : std::fabs(got - want) <= relTol * std::fabs(want) + 1e-30f;
  if (same) return;
  ++g_failures;
  std::printf("rank %d: %s is %.9g, expected %.9g\n", Mpi_Rank, what, double(got), double(want));
}

void expectList(const char* what, const std::vector<float>& got, const std::vector<float>& want,
                float relTol) {
  // A length difference is one failure of its own; the loop then stays within the shorter list.
  expectInt(what, int(got.size()), int(want.size()));
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) expectFloat(what, got[i], want[i], relTol);
}

void expectSix(const char* what, const int* got, const Six& want) {
  for (int f = 0; f < 6; ++f) {
    char text[96];
    std::snprintf(text, sizeof text, "%s[%d]", what, f);
    expectInt(text, got[f], want[std::size_t(f)]);
  }
}

bool tiles(const std::vector<SubdomainRow>& table, const std::array<int, 3>& cells) {
  const int c[3] = {cells[0], cells[1], cells[2]};
  return Case_BoxesTileGrid(table, c);
}

int lowerOf(const SubdomainRow& r, int a) { return a == 0 ? r.x0 : a == 1 ? r.y0 : r.z0; }
int upperOf(const SubdomainRow& r, int a) { return a == 0 ? r.x1 : a == 1 ? r.y1 : r.z1; }

// Kinds and layers of a decomposed table, derived face by face: a face on
// the domain keeps the domain's kind, an interior face that another box
// shares entirely is 7.
void deriveFaces(const std::vector<SubdomainRow>& table, int w, const Scenario& s, Six& kinds,
                 Six& layers) {
  // The table must have a row for w. Both faces of a flat axis pass the first test, since low,
  // high and cell count are all 0 there, and get the domain's kind, 9.
  const SubdomainRow& B = table[std::size_t(w)];
  for (int f = 0; f < 6; ++f) {
    const int a = f / 2;
    const bool low = f % 2 == 0;
    const int at = low ? lowerOf(B, a) : upperOf(B, a);
    if (at == (low ? 0 : s.cells[std::size_t(a)])) {
      kinds[std::size_t(f)] = s.K[std::size_t(f)];
      layers[std::size_t(f)] = s.l[std::size_t(f)];
      continue;
    }
    bool shared = false;
    for (const SubdomainRow& r : table) {
      bool same = true;
      for (int b = 0; b < 3; ++b)
        if (b != a && (lowerOf(r, b) != lowerOf(B, b) || upperOf(r, b) != upperOf(B, b))) same = false;
      // The other box must end where this one begins, or the reverse, with identical limits on the
      // two other axes. If a face borders two smaller boxes, neither matches entirely and the kind
      // is 0 instead of 7.
      if (same && (low ? upperOf(r, a) == at : lowerOf(r, a) == at)) shared = true;
    }
    kinds[std::size_t(f)] = shared ? 7 : 0;
    layers[std::size_t(f)] = 0;
  }
}

std::vector<float> nodesOf(const std::vector<float>& widths) {
  // One node more than cells, starting at 0 relative to the origin: widths 1.0 and 1.25 give 0, 1
  // and 2.25. The sum runs in float because the workers' nodes are compared exactly in file units.
  std::vector<float> node(widths.size() + 1, 0.0f);
  for (std::size_t i = 1; i < node.size(); ++i) node[i] = node[i - 1] + widths[i - 1];
  return node;
}

// Widths of an axis as the solver holds them: the flat axis of a
// two-dimensional case has three cells of one metre in file units.
std::vector<float> axisWidths(const Scenario& s, int a) {
  // For a unit of 0.01 m this is 100 file units, which is one metre again after scaling. The slab
  // thickness is kept apart from these widths.
  if (s.cells[std::size_t(a)] == 0) return std::vector<float>(3, 1.0f / s.unit);
  return s.widths[std::size_t(a)];
}

// Called on process 0 and on the workers alike, so a value that is read but not passed on shows up
// on the workers.
void checkInlineRecords(const Scenario& s) {
  expectFloat("Case_UnitScale", Case_UnitScale, s.unit);
  expectFloat("Case_TimeStep", Case_TimeStep, s.dt);
  const bool periodic = std::find(s.K.begin(), s.K.end(), 6) != s.K.end();
  expectInt("Case_PBCMode", Case_PBCMode, periodic ? 1 : 0);
  expectFloat("Case_TimeStepUpdate", Case_TimeStepUpdate, periodic ? 2.0f * s.dt : s.dt);
  expectFloat("Source_FreqLow", Source_FreqLow, s.freqLow);
  expectFloat("Source_FreqHigh", Source_FreqHigh, s.freqHigh);
  if (s.analyticSine) {
    expectInt("Source_Analytic", Source_Analytic, 1);
    expectInt("Source_WaveType", Source_WaveType, CaseRecord::kWaveSine);
    expectFloat("Source_WaveParams[0]", Source_WaveParams[0], s.sinePeriod);
    expectInt("Source_CycleCount", Source_CycleCount, -1);
    expectInt("Source_WindowEnabled", Source_WindowEnabled, 1);
  } else {
    expectInt("Case_WaveformCount", Case_WaveformCount, int(s.waveform.size()));
    // The pointer test avoids reading a null table.
    for (std::size_t i = 0; i < s.waveform.size() && Case_WaveformTable; ++i)
      expectFloat("Case_WaveformTable", Case_WaveformTable[i], s.waveform[i]);
  }
  expectInt("Case_MagneticFlag", Case_MagneticFlag, s.run.magnetic);
  // Without a fixed step count the end is the largest int, so another criterion has to stop the
  // run.
  expectInt("Run_EndStep", Run_EndStep, s.run.stepFixed ? s.run.steps : 2147483647);
  expectInt("Run_EndFixed[0]", Run_EndFixed[0], s.run.stepFixed);
  expectInt("Conv_Mode", Conv_Mode, s.run.convergence);
  expectInt("Conv_WindowSteps", Conv_WindowSteps, s.run.checkInterval);
  expectFloat("Conv_Threshold", Conv_Threshold, s.run.threshold);
  expectInt("Case_FrequencyCount", Case_FrequencyCount, int(s.run.frequencies.size()));
  for (std::size_t i = 0; i < s.run.frequencies.size() && Case_FrequencyList; ++i)
    expectFloat("Case_FrequencyList", Case_FrequencyList[i], s.run.frequencies[i]);
  // A negative value in the run settings means the optional part is not written; the reader is
  // then expected to leave 1, and 50 and 0 for the two settings after the next.
  expectInt("Source_WindowRequested", Source_WindowRequested,
            s.run.windowRequested >= 0 ? s.run.windowRequested : 1);
  expectInt("Run_MaxTransits", Run_MaxTransits, s.run.windowRequested >= 0 ? s.run.transitCap : 50);
  expectInt("Conv_MajorCheck", Conv_MajorCheck, s.run.majorCheck >= 0 ? s.run.majorCheck : 0);
  std::vector<float> list = s.resultList;
  // An analytic sine replaces any requested list by its own frequency: three requests with a
  // period of 1e-9 s become the single value 1e9 Hz. An empty list stays empty.
  if (s.analyticSine && !list.empty()) list = {1.0f / s.sinePeriod};
  expectInt("Case_FieldFreqCount", Case_FieldFreqCount, int(list.size()));
  for (std::size_t i = 0; i < list.size() && Case_FieldFrequencies; ++i)
    expectFloat("Case_FieldFrequencies", Case_FieldFrequencies[i], list[i]);
  expectInt("Case_TDRRequest", Case_TDRRequest, s.tdr > 0 ? s.tdr : 0);
  expectInt("Case_PortScan", Case_PortScan, s.portRuns > 0 ? 1 : 0);
  // A plane wave sets the port-run count of process 0 (its own checks).
  if (!s.farChecks) expectInt("Case_PortScanCount", Case_PortScanCount, s.portRuns);
  expectFloat("Pml_KappaMax", Pml_KappaMax, std::max(1.0f, s.kappa));
  expectFloat("Pml_AlphaScale", Pml_AlphaScale, s.alpha);
  expectInt("Pml_Variant", Pml_Variant, s.variant);
  expectFloat("Grid_SlabThickness2D", Grid_SlabThickness2D, s.slab);
}

void checkTable(const Scenario& s, const Prediction& p) {
  expectInt("table rows", int(Case_SubdomainTable.size()), Mpi_WorkerCount);
  // The rows are indexed by worker below, so a table of another length ends the check here.
  if (int(Case_SubdomainTable.size()) != Mpi_WorkerCount) return;
  if (p.tableOnly) {
    if (!tiles(Case_SubdomainTable, s.cells)) {
      ++g_failures;
      std::printf("rank %d: the subdomain table does not tile the grid\n", Mpi_Rank);
    }
    return;
  }
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    const SubdomainRow& r = Case_SubdomainTable[std::size_t(w)];
    const int got[6] = {r.x0, r.x1, r.y0, r.y1, r.z0, r.z1};
    char what[48];
    std::snprintf(what, sizeof what, "row %d", w);
    expectSix(what, got, p.boxes[std::size_t(w)]);
  }
}

// Process 0 holds its grid in metres in all scenarios, while the workers' units depend on
// inMetres. Nodes are summed in file units and then scaled; the relative tolerance absorbs a
// different order of these two steps.
void checkMaster(const Scenario& s) {
  expectSix("Face_KindGlobal", Face_KindGlobal, s.K);
  expectSix("Face_PmlCellsGlobal", Face_PmlCellsGlobal, s.l);
  // The grid in metres: every entry of every axis (the three cells of a
  // flat axis included), and the origins.
  for (int a = 0; a < 3; ++a) {
    const std::vector<float> widths = axisWidths(s, a);
    const std::vector<float> nodes = nodesOf(widths);
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    const int n = int(widths.size());
    for (int i = 0; i < n; ++i)
      expectFloat("process 0 width (m)", (*g.width)[i], widths[std::size_t(i)] * s.unit, 1e-6f);
    for (int i = 0; i <= n; ++i)
      expectFloat("process 0 node (m)", (*g.node)[i], nodes[std::size_t(i)] * s.unit, 1e-6f);
    expectFloat("process 0 origin (m)", *Grid_OriginOf(a), s.origin[std::size_t(a)] * s.unit, 1e-6f);
  }
  const bool uniaxial = std::find(s.K.begin(), s.K.end(), 8) != s.K.end();
  expectInt("Face_HasSecondPml", Face_HasSecondPml, uniaxial ? 1 : 0);
}

// Uses the worker's own row of the table, so the caller has to make sure that the table has one
// row per worker.
void checkWorker(const Scenario& s, const Prediction& p) {
  const int w = Mpi_WorkerIndex;
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(w)];
  Six kinds{}, layers{};
  if (p.tableOnly) {
    deriveFaces(Case_SubdomainTable, w, s, kinds, layers);
  } else {
    kinds = p.kinds[std::size_t(w)];
    layers = p.layers[std::size_t(w)];
  }
  expectSix("Face_Kind", Face_Kind, kinds);
  expectSix("Face_PmlCells", Face_PmlCells, layers);
  expectSix("Face_KindGlobal", Face_KindGlobal, s.K);
  expectSix("Face_PmlCellsGlobal", Face_PmlCellsGlobal, s.l);
  // The number of the flat axis, or 3 if the grid is three-dimensional.
  const int flat = s.cells[0] == 0 ? 0 : s.cells[1] == 0 ? 1 : s.cells[2] == 0 ? 2 : 3;
  expectInt("Case_Is2D", Case_Is2D, flat < 3 ? 1 : 0);
  expectInt("Case_FlatAxis", Case_FlatAxis, flat);
  const bool uniaxial = std::find(s.K.begin(), s.K.end(), 8) != s.K.end();
  expectInt("Face_HasSecondPml", Face_HasSecondPml, uniaxial ? 1 : 0);

  const int lo[3] = {r.x0, r.y0, r.z0}, hi[3] = {r.x1, r.y1, r.z1};
  for (int a = 0; a < 3; ++a) {
    const int Pl = layers[std::size_t(2 * a)], Ph = layers[std::size_t(2 * a + 1)];
    const int d = hi[a] - lo[a];
    // Own cells, layers on both sides and one extra cell at each end. The first of two workers in
    // the uniform case has 6 + 4 + 0 + 2 = 12 along x; a flat axis has 2.
    const int N = d + Pl + Ph + 2;
    expectInt("Local_N", Grid_LocalCount(a), N);
    expectInt("Update_RangeE first", Update_RangeE[2 * a], 1);
    expectInt("Update_RangeE last", Update_RangeE[2 * a + 1], N - 1);
    // H stops one cell before E, except on the flat axis: there N is 2, and N - 2 = 0 would leave
    // an empty range starting at 1.
    expectInt("Update_RangeH last", Update_RangeH[2 * a + 1], a == flat ? N - 1 : N - 2);
    const bool isFlat = a == flat;
    expectFloat("Grid_AxisThickness", Grid_AxisThickness[a], isFlat ? s.slab : 1.0f);
    expectInt("Grid_AxisSigns", Grid_AxisSigns[a], isFlat ? -1 : 1);
    expectInt("Grid_AxisOffsets", Grid_AxisOffsets[a], isFlat ? -1 : 0);
    expectInt("Grid_AxisExtendFlags", Grid_AxisExtendFlags[a], isFlat ? 1 : 0);

    // Global arrays in file units (no material record converts them), or
    // in metres after the material records.
    const std::vector<float> fileWidths = axisWidths(s, a);
    // In file units the values must be identical to the predictions; after conversion the scaling
    // may round differently.
    const float k = s.inMetres ? s.unit : 1.0f, tol = s.inMetres ? 1e-6f : 0.0f;
    std::vector<float> widths = fileWidths;
    for (float& x : widths) x *= k;
    std::vector<float> nodes = nodesOf(fileWidths);
    for (float& x : nodes) x *= k;
    const int n = int(widths.size());
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    // Every entry, the three cells of the flat axis included.
    for (int i = 0; i < n; ++i) {
      expectFloat("global width", (*g.width)[i], widths[std::size_t(i)], tol);
      expectFloat("global inverse width", (*g.invWidth)[i], 1.0f / widths[std::size_t(i)], tol);
    }
    for (int i = 0; i <= n; ++i) expectFloat("global node", (*g.node)[i], nodes[std::size_t(i)], tol);
    for (int i = 0; i < n; ++i) {
      // Added in double and rounded to float once, since the result is compared exactly when the
      // grid is in file units.
      const float centre = float(double(nodes[std::size_t(i)]) + 0.5 * double(widths[std::size_t(i)]));
      expectFloat("global centre", (*g.centre)[i], centre, tol);
    }
    expectFloat("origin", *Grid_OriginOf(a), s.origin[std::size_t(a)] * k, tol);

    // Local widths: global cell j + s - Pl - 1, clamped to the axis on the
    // domain faces; the flat axis repeats its one width.
    Grid_AxisArrays l = Grid_LocalAxis(a);
    int* toGlobal = a == 0 ? Local_ToGlobalX : a == 1 ? Local_ToGlobalY : Local_ToGlobalZ;
    for (int j = 0; j < N + (isFlat ? 1 : 0); ++j) {
      // Local cell Pl + 1 is the first own cell. For worker 1 of two in the uniform case, lo is 6
      // and Pl is 0, so j = 0 is the neighbour's cell 5. For worker 0 with four layers j = 0 gives
      // -5, clamped to 0, so layers repeat the edge width.
      int gi = j + lo[a] - Pl - 1;
      if (gi < 0) gi = 0;
      if (gi > n - 1) gi = n - 1;
      expectFloat("local width", (*l.width)[j], widths[std::size_t(gi)], tol);
    }
    // The index map is not clamped: layer cells keep numbers outside the grid, such as -5 in the
    // example above.
    for (int j = 0; j < N; ++j) expectInt("Local_ToGlobal", toGlobal[j], j + lo[a] - Pl - 1);
  }
}

}  // namespace

// Exit status 2 is a wrong call, 1 a mismatch or an accepted broken case, 0 a match or a process
// that left the run as intended. Scenario lookup comes before the parallel start, so a mistyped
// name ends without it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::printf("usage: case_probe <scenario> [case file]\n");
    return 2;
  }
  const std::string name = argv[1];
  bool known = false;
  const Scenario s = scenarioNamed(name, known);
  if (!known) {
    std::printf("case_probe: unknown scenario %s\n", name.c_str());
    return 2;
  }
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    // A result of 2 ends this process without counting as an error; other values than 1 do count.
    return init == 2 ? 0 : 1;
  }
  // Set before reading, since it selects how the grid is divided; it lets a single machine go
  // through the path for several hosts.
  Host_Count = s.hostCount;
  // Kept from before the read, for the boxes and the file name. Mpi_WorkerCount can be smaller
  // afterwards.
  const int workers = Mpi_WorkerCount;

  int result = 1;
  // The memory reports of the run drivers: before and after the case (the
  // Huygens-box record makes the third).
  Memory_Report(0);
  if (Mpi_Rank == 0) {
    // Scenario and worker count are both in the name, so runs with other counts do not overwrite
    // this file.
    Case_FilePath = "case_probe_" + name + "_" + std::to_string(workers) + ".pcf";
    Run_ProjectPath = "case_probe_" + name;
    if (s.noFile) {
      Case_FilePath = "no_such_folder/" + Case_FilePath;
    } else if (argc > 2) {
      Case_FilePath = argv[2];  // a case written elsewhere, the scenario predicts it
    } else {
      Case_Writer w = writeCase(s, workers);
      std::vector<uint8_t> bytes = w.bytes();
      if (s.mangle) s.mangle(bytes);
      // The changed bytes go through a fresh writer just to use its save function; no record is
      // built again.
      Case_Writer out;
      for (uint8_t b : bytes) out.u8(b);
      if (!out.save(Case_FilePath)) {
        std::printf("case_probe: cannot write %s\n", Case_FilePath.c_str());
        return 1;
      }
    }
    // Process 0 reads and distributes while the workers are in ReadProjectFile below. Both sides
    // have to be entered, and in step, or one waits for the other.
    result = ReadProjectFile_Connector(Case_Stream);
  } else {
    result = ReadProjectFile();
    // A worker without a box leaves here with success and skips the checks.
    if (result == 2) {
      Parallel_Finalize();
      return 0;
    }
  }
  Memory_Report(2);
  if (s.failing) {
    std::printf("rank %d: the broken case %s was accepted\n", Mpi_Rank, name.c_str());
    Parallel_Finalize();
    return 1;
  }

  expectInt("result", result, 1);
  // Looked up with the present worker count, not the saved one, because surplus workers may have
  // left: this is how the surplus case reaches its entry for one worker.
  auto pit = s.predicted.find(Mpi_WorkerCount);
  if (pit == s.predicted.end()) {
    std::printf("case_probe: scenario %s has no prediction for %d workers\n", name.c_str(),
                Mpi_WorkerCount);
    ++g_failures;
  } else {
    checkTable(s, pit->second);
    checkInlineRecords(s);
    if (Mpi_Rank == 0) {
      checkMaster(s);
      PrintDomainInfo(stdout);
    } else if (int(Case_SubdomainTable.size()) == Mpi_WorkerCount) {
      checkWorker(s, pit->second);
    }
    if (s.farChecks) s.farChecks(s);
  }
  std::printf("rank %d: %s, %d workers: %s\n", Mpi_Rank, name.c_str(), Mpi_WorkerCount,
              g_failures ? "MISMATCH" : "all values as predicted");
  // Written out before the parallel shutdown, so the verdict of each process is not left in its
  // buffer.
  std::fflush(stdout);
  Parallel_Finalize();
  return g_failures ? 1 : 0;
}
