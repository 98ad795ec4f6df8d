// A short current filament along z in vacuum: hard current sources on the
// one-cell loop around the Ez edges of the column (3, 3), planes 3 to 5,
// stepped with the field kernels and the source injection in the time
// loop's order, and a current probe around the same column on plane 4.
// The probe averages the H loops just below and just above its plane, so it
// needs the filament on both sides of it.  It reads H at the magnetic half
// step: its sample n must be the current the source applied at step n,
// I0 times the waveform sampled half a step late, to 1 % of the peak.  On two workers the loop's edge on
// x = 4 lies on the subdomain bound.
//
// The probe reports minus the loop integral of H along its points, the
// source drives plus its current along its points: the probe's loop runs
// the other way round.
#include <QCoreApplication>
#include <QDir>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "sources/Excitation_Source.h"
#include "sources/Excitation_Waveform.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "power/Output_Current.h"
#include "run/Output_Dispatch.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"

namespace {

constexpr int kN = 8;
constexpr int kSteps = 90;
constexpr double kCentre = 40.0, kWidth = 8.0;  // pulse centre and width in steps
constexpr float kCurrent = 2.5f;

double Pulse(double t) { return std::exp(-0.5 * (t - kCentre) * (t - kCentre) / (kWidth * kWidth)); }

const std::vector<std::array<int, 2>> kLoop = {{3, 3}, {4, 3}, {4, 4}, {3, 4}};
const std::vector<std::array<int, 2>> kProbeLoop = {{3, 3}, {3, 4}, {4, 4}, {4, 3}};

std::string WriteCase(int workers) {
  Case_Spec spec;
  spec.cells = {kN, kN, kN};
  spec.unit = 0.001f;
  spec.dt = 1e-12f;
  spec.waveform.clear();
  for (int i = 0; i < 2 * kSteps; ++i) spec.waveform.push_back(float(Pulse(i)));
  if (workers == 2) spec.boxes = {{0, 4, 0, kN, 0, kN}, {4, kN, 0, kN, 0, kN}};
  Case_Writer extra;
  extra.eMaterials({});
  for (int plane = 3; plane <= 5; ++plane) {
    Case_Writer::CurrentSource c;
    c.name = "drive_" + std::to_string(plane);
    c.hard = 1;
    c.kind = 5;
    c.plane = plane;
    c.points = kLoop;
    c.current = kCurrent;
    extra.currentSource(c);
  }
  extra.outputCurrent("I_drive", 5, 4, kProbeLoop);
  spec.beforeEnd = extra.bytes();
  const std::string path = "circuit_source_probe_" + std::to_string(workers) + ".pcf";
  Case_WriteSpec(spec).save(path);
  return path;
}

int CheckSamples(const std::vector<float>& s) {
  if (s.size() != std::size_t(kSteps)) {
    std::printf("MISMATCH: %zu probe samples, expected %d\n", s.size(), kSteps);
    return 1;
  }
  int failures = 0;
  double worst = 0.0, worstWhole = 0.0, peak = 0.0;
  const float late = float(-0.5 * double(Case_TimeStepUpdate));
  for (int n = 0; n < kSteps; ++n) {
    const double want = double(kCurrent) * double(Excitation_Waveform(n, late));
    const double error = std::fabs(double(s[std::size_t(n)]) - want);
    peak = std::max(peak, std::fabs(double(s[std::size_t(n)])));
    worst = std::max(worst, error);
    worstWhole = std::max(worstWhole, std::fabs(double(s[std::size_t(n)]) - kCurrent * Pulse(n)));
    if (!(error <= 0.01 * kCurrent)) {
      if (failures < 5)
        std::printf("MISMATCH step %d: probe %.7g A, source %.7g A\n", n, double(s[std::size_t(n)]), want);
      ++failures;
    }
  }
  std::printf("largest difference %.3g %% of the peak (%.3g %% against the source at the whole step)\n",
              100.0 * worst / kCurrent, 100.0 * worstWhole / kCurrent);
  if (!(peak > 0.9 * kCurrent)) {
    std::printf("MISMATCH: probe peak %.7g A, the pulse peaks at %.7g A\n", peak, double(kCurrent));
    ++failures;
  }
  return failures;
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
  omp_set_num_threads(1);
  const int W = Mpi_WorkerCount;
  int failures = 0;
  if (W != 1 && W != 2) {
    if (Mpi_Rank == 0) std::printf("circuit_source_probe runs on 1 or 2 workers\n");
    failures = 1;
  } else if (Mpi_Rank == 0) {
    Case_FilePath = WriteCase(W);
    ReadProjectFile_Connector(Case_Stream);
    for (int b = 0; b < 3; ++b) Comm_Barrier(Mpi_ActiveComm);  // the workers' field allocation
    Output_FolderPath =
        QDir::currentPath().toStdString() + "/circuit_source_probe_out_" + std::to_string(W);
    QDir().mkpath(QString::fromStdString(Output_FolderPath));
    if (OutputCurrent_Init_Connector(0) != 1) ++failures;
    OutputCurrent_Reset_Connector();
    for (int n = 0; n < kSteps; ++n) OutputCurrent_Update_Connector(n, 0, 0, 0);
    OutputCurrent_Close_Connector(0, 0);
    if (!OutputCurrent_Connector_List) {
      std::printf("MISMATCH: no current probe on process 0\n");
      ++failures;
    } else {
      failures += CheckSamples(OutputCurrent_Connector_List->samples);
    }
    OutputCurrent_Free_Connector();
  } else {
    ReadProjectFile();
    Field_AllocateMem(Boundary_SetUpFaces);
    if (W != 1) Parallel_Exchange_Index();
    E_Material_Coefficient_Init();
    Field_Reset();
    Source_WindowFactor = 1.0f;
    const int all = Group_AllExcitedId;
    if (ExcitationCurrent_Count != 3) {
      std::printf("MISMATCH: worker %d holds %d current sources\n", Mpi_WorkerIndex, ExcitationCurrent_Count);
      ++failures;
    }
    for (int n = 0; n < kSteps; ++n) {
      H_Field_Update_NonMagnetic_SSE(n, Field_KernelTable, Update_RangeH);
      ExcitationCurrent_Update(n, all, Field_Hx, Field_Hy, Field_Hz);
      if (W != 1) Parallel_Exchange_Fields(Field_Hx, Field_Hy, Field_Hz);
      E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
      Boundary_ApplyPEC_Ex(n, Field_Ex);
      Boundary_ApplyPEC_Ey(n, Field_Ey);
      Boundary_ApplyPEC_Ez(n, Field_Ez);
      OutputCurrent_Update(n, all);
    }
  }
  int total = 0;
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0 && total == 0)
    std::printf("circuit_source_probe on %d workers: probe current as the source's\n", W);
  std::fflush(stdout);
  if (Mpi_Rank != 0) {
    ExcitationCurrent_Free();
    OutputCurrent_Free();
  }
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
