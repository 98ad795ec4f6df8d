// monitor_cavity: point monitors in a closed perfect-conducting cavity.
//
// The cavity of 12 x 10 x 8 cells of 1 mm is split over the workers (one
// box; two boxes cut at x = 6; four boxes cut at x = 6 and y = 5).  Two
// ways of ringing it, chosen by the first argument:
//   field   the workers start from an Ez field that does not depend on z
//           and is zero on the walls;
//   source  the fields start at zero and a soft voltage source along the
//           full height at node (4, 7), off the modes' symmetry planes,
//           injects a short zero-mean pulse (a differentiated Gaussian of
//           the case's sampled waveform table) through the source
//           injection routine of the time loop.
// Either way only the TM(m, n, 0) modes ring; the workers step the fields
// with the per-step H exchange and the point monitors, and process 0
// writes the monitors' result file.  Process 0 then takes the spectrum of Ez at
// the first point and finds its three lowest resonances, which must lie
// within 0.2 % of the discrete-dispersion frequencies of the Yee grid:
//   sin^2(pi f dt) / (c dt)^2 = sin^2(m pi / (2 Nx)) / dx^2 + sin^2(n pi / (2 Ny)) / dy^2.
// The result file is left in monitor_cavity_out_<way>_<workers>/ for the
// comparison of the runs on 1, 2 and 4 workers.
#include <QCoreApplication>
#include <QDir>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Solver_Constants.h"
#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_File.h"
#include "monitors/Case_Monitor.h"
#include "sources/Case_Excitation.h"
#include "sources/Excitation_Source.h"
#include "sources/Metal_Edges.h"
#include "update/Field_Arrays.h"
#include "run/Output_Dispatch.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "monitors/Field_at_Point.h"
#include "materials/Material.h"
#include "run/Output_Dispatch.h"
#include "frame/Grid.h"
#include "frame/Parallel_Exchange.h"
#include "run/Solver_Setup.h"
#include "support/worker_probe_support.h"

namespace {

constexpr int kNx = 12, kNy = 10, kNz = 8;
constexpr double kDx = 1e-3;
constexpr int kSteps = 1500;
// Free space of the solver's update coefficients.
const double kC0 = 1.0 / std::sqrt(Solver_Eps0 / Solver_InvMu0);

struct Point {
  const char* name;
  int x, y, z;
};
// Off the symmetry lines of the modes; the second one on the corner line
// that the four boxes share.
const Point kPoints[] = {{"probe", 3, 3, 4}, {"corner", 6, 5, 4}};

// The voltage source: a z path over the whole height at node (kSourceX,
// kSourceY), where TM110, TM210 and TM120 all have more than half their
// peak Ez; the pulse is the derivative of a Gaussian of kPulseWidth steps
// centred at step kPulseCentre, so it leaves no static charge behind.
constexpr int kSourceX = 4, kSourceY = 7;
constexpr int kPulseWidth = 3, kPulseCentre = 18, kPulseLength = 2 * kPulseCentre + 1;

std::vector<float> PulseTable() {
  std::vector<float> t(kPulseLength);
  for (int n = 0; n < kPulseLength; ++n) {
    const double u = double(n - kPulseCentre) / kPulseWidth;
    t[std::size_t(n)] = float(-u * std::exp(0.5 - 0.5 * u * u));
  }
  return t;
}

double TimeStep() { return 0.99 / (kC0 * std::sqrt(3.0) / kDx); }

double ModeFrequency(int m, int n, double dt) {
  const double sx = std::sin(m * M_PI / (2.0 * kNx)) / kDx, sy = std::sin(n * M_PI / (2.0 * kNy)) / kDx;
  return std::asin(kC0 * dt * std::sqrt(sx * sx + sy * sy)) / (M_PI * dt);
}

// Magnitude of the Hann-windowed spectrum of x at frequency f.
double Spectrum(const std::vector<float>& x, double f, double dt) {
  double re = 0.0, im = 0.0;
  const std::size_t N = x.size();
  for (std::size_t i = 0; i < N; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(N - 1));
    const double ph = 2.0 * M_PI * f * double(i) * dt;
    re += w * x[i] * std::cos(ph);
    im -= w * x[i] * std::sin(ph);
  }
  return std::hypot(re, im);
}

// The frequency of the largest spectrum value within [lo, hi]: a coarse
// scan, then golden-section refinement.
double PeakIn(const std::vector<float>& x, double lo, double hi, double dt) {
  const int scan = 200;
  double best = lo, bestValue = -1.0;
  for (int i = 0; i <= scan; ++i) {
    const double f = lo + (hi - lo) * i / scan;
    const double v = Spectrum(x, f, dt);
    if (v > bestValue) {
      bestValue = v;
      best = f;
    }
  }
  double a = best - (hi - lo) / scan, b = best + (hi - lo) / scan;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int it = 0; it < 60; ++it) {
    const double c = b - g * (b - a), d = a + g * (b - a);
    if (Spectrum(x, c, dt) > Spectrum(x, d, dt))
      b = d;
    else
      a = c;
  }
  return 0.5 * (a + b);
}

// Process 0's side of the workers' array allocation and output set-up.
void MasterSideOfInitModules() {
  Master_PrintInitBanners();
  Comm_Barrier(Mpi_ActiveComm);
  Output_BroadcastRunSettings();
  // The first output set-up: sources and probes lying in metal.
  MetalEdges_ReportMaster();
  Comm_Barrier(Mpi_ActiveComm);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    return init == 2 ? 0 : 1;
  }
  Parallel_CreateWorkerComm();
  omp_set_num_threads(1);
  const std::string way = argc > 1 ? argv[1] : "field";
  if (way != "field" && way != "source") {
    if (Mpi_Rank == 0) std::printf("monitor_cavity: unknown excitation \"%s\" (field or source)\n", way.c_str());
    Parallel_Finalize();
    return 1;
  }
  const bool bySource = way == "source";
  const int W = Mpi_WorkerCount;
  std::vector<int> cx, cy;
  if (W >= 2) cx = {6};
  if (W == 4) cy = {5};
  if (W != 1 && W != 2 && W != 4) {
    if (Mpi_Rank == 0) std::printf("monitor_cavity runs on 1, 2 or 4 workers\n");
    Parallel_Finalize();
    return 1;
  }
  probe::GridSpec spec;
  spec.cells[0] = kNx;
  spec.cells[1] = kNy;
  spec.cells[2] = kNz;
  spec.width = float(kDx);
  spec.timeStep = float(TimeStep());
  const double dt = double(spec.timeStep);
  const std::vector<SubdomainRow> boxes = probe::Division(spec.cells, cx, cy, {});
  Case_TimeStep = spec.timeStep;
  Case_FrequencyCount = 0;

  int failures = 0;
  int held = 0;  // source edges held by a worker
  if (Mpi_Rank == 0) {
    for (const Point& p : kPoints) {
      auto* n = new Field_at_Point_Connector_Node;
      n->name = p.name;
      n->components = 15;
      n->x = p.x;
      n->y = p.y;
      n->z = p.z;
      Field_at_Point_Connector_Node** tail = &Field_at_Point_Connector_List;
      while (*tail) tail = &(*tail)->next;
      *tail = n;
    }
    // Process 0 knows the source the workers drive, as the case file would
    // tell it: the set-up's checks match the two sides' lists.
    if (bySource) {
      VoltageExcitationNode s;
      s.name = "pulse";
      const int32_t box[6] = {kSourceX, kSourceX, kSourceY, kSourceY, 0, kNz};
      std::copy(box, box + 6, s.box);
      ExcitationVoltage_Connector_List.push_back(s);
    }
    Output_FolderPath = QDir::currentPath().toStdString() + "/monitor_cavity_out_" + way + "_" + std::to_string(W);
    QDir().mkpath(QString::fromStdString(Output_FolderPath));
    MasterSideOfInitModules();
    if (!Field_at_Point_Init_Connector(0)) ++failures;
    Field_at_Point_Reset_Connector();
    for (int n = 0; n < kSteps; ++n) Field_at_Point_Record_Connector(n, 0, 0);
    Field_at_Point_Close_Connector(0, 0);

    const std::vector<float>& ez = Field_at_Point_Connector_List->history[2];
    const int modes[3][2] = {{1, 1}, {2, 1}, {1, 2}};
    for (const auto& mode : modes) {
      const double f = ModeFrequency(mode[0], mode[1], dt);
      const double found = PeakIn(ez, 0.97 * f, 1.03 * f, dt);
      const double error = std::fabs(found - f) / f;
      std::printf("TM%d%d0: discrete %.6g Hz, monitor %.6g Hz, error %.3g %%\n", mode[0], mode[1],
                  f, found, 100.0 * error);
      if (!(error < 0.002)) ++failures;
    }
    double peak = 0.0;
    for (float v : ez) peak = std::max(peak, double(std::fabs(v)));
    if (!(peak > 1e-3)) {
      std::printf("the point monitor saw no field (peak %g)\n", peak);
      ++failures;
    }
    Field_at_Point_Free_Connector();
  } else {
    probe::SetUpGrid(spec, boxes);
    probe::BuildMaterials([](int, int, int, int, const SubdomainRow&, probe::EdgeMaterial&) { return false; });
    for (const Point& p : kPoints) {
      auto* n = new Field_at_Point_Node;
      n->name = p.name;
      n->components = 15;
      const int32_t cell[3] = {p.x, p.y, p.z};
      n->onWorker =
          Monitor_PointOwned(IndexBox_OfRow(probe::OwnBox()), cell, 0, 3, spec.cells) ? 1 : 0;
      Grid_GlobalToLocal(p.x, p.y, p.z, n->i, n->j, n->k);
      Field_at_Point_Node** tail = &Field_at_Point_List;
      while (*tail) tail = &(*tail)->next;
      *tail = n;
    }
    std::vector<float> pulse;
    if (bySource) {
      pulse = PulseTable();
      Source_Analytic = 0;
      Case_WaveformTable = pulse.data();
      Case_WaveformCount = int(pulse.size());
      ExcitationVoltageRecord r;
      r.name = "pulse";
      r.i0 = r.i1 = kSourceX;
      r.j0 = r.j1 = kSourceY;
      r.k0 = 0;
      r.k1 = kNz;
      r.ampA = 1.0f;
      ExcitationVoltage_BuildPath(r);
      r.onWorker = r.segments.empty() ? 0 : 1;
      ExcitationVoltage_SegmentCount += int(r.segments.size());
      ExcitationVoltage_List.push_back(std::move(r));
      ExcitationVoltage_Count = 1;
    }
    Field_AllocateMem(Boundary_SetUpFaces);
    // The module set-up of a vacuum case without sources: exchange tables,
    // update coefficients, then the outputs.
    Parallel_Exchange_Index();
    E_Material_Coefficient_Init();
    Comm_Barrier(Mpi_ActiveComm);
    Field_Output_Init(0);
    Comm_Barrier(Mpi_ActiveComm);
    Field_Reset();
    // Ez of the edges inside the cavity (not on the x and y walls).
    if (!bySource)
      probe::ForOwned(2, [&](int i, int j, int k) {
        const int I = probe::GlobalOf(0, i), J = probe::GlobalOf(1, j);
        if (I <= 0 || I >= kNx || J <= 0 || J >= kNy) return;
        const double r2 = (I - 3.6) * (I - 3.6) + (J - 2.8) * (J - 2.8);
        Field_Ez[i][j][k] = float(std::exp(-r2 / 3.0));
      });
    for (int n = 0; n < kSteps; ++n) {
      H_Field_Update_NonMagnetic_SSE(n, Field_KernelTable, Update_RangeH);
      if (W != 1) Parallel_Exchange_Fields(Field_Hx, Field_Hy, Field_Hz);
      E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
      Boundary_ApplyPEC_Ex(n, Field_Ex);
      Boundary_ApplyPEC_Ey(n, Field_Ey);
      Boundary_ApplyPEC_Ez(n, Field_Ez);
      ExcitationVoltage_Update(n, Group_AllExcitedId, Field_Ex, Field_Ey, Field_Ez);
      Field_Output_Step_Time(n, 0);
    }
    for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) held += int(r.segments.size());
    ExcitationVoltage_Free();
    ExcitationVoltage_Count = 0;
    Case_WaveformTable = nullptr;
    Case_WaveformCount = 0;
  }
  // The whole source path lies in one subdomain: its edges once over all workers.
  int holders = 0;
  Comm_Reduce(&held, &holders, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && holders != (bySource ? kNz : 0)) {
    std::printf("the workers hold %d source edges, not %d\n", holders, bySource ? kNz : 0);
    ++failures;
  }
  int total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0)
    std::printf("monitor_cavity (%s) with %d workers: resonances as predicted\n", way.c_str(), W);
  std::fflush(stdout);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
