// subgrid_probe CASE: process 0 reads the case file CASE (written by the
// case builder) and broadcasts it; the workers receive it.  Every worker
// then prints, per sub-grid, the received input record and its solver
// record, and the owner the fine material it built: the count of fine
// edges per direction whose permittivity differs from 1 or whose
// conductivity is metal, and the material at the inner box's centre node.
// The check script compares the lines with the scene.  With --dump the
// owner also prints every fine edge whose material is not vacuum.
//
// subgrid_probe CASE --watchdog: then builds the sub-grids, plants a value
// that is not a number in the first H unknown of every sub-grid on its
// owner, and every process runs its half of the divergence watchdog once
// (after 200 steps), which must stop the job naming the sub-grid H.
#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "run/Run_Watchdog.h"
#include "subgrid/Subgrid.h"
#include "subgrid/Subgrid_Records.h"
#include "subgrid/Subgrid_System.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::printf("usage: subgrid_probe <case file>\n");
    return 2;
  }
  Options_ResetDefaults();
  const int init = Parallel_Init(argc, argv);
  if (init != 1) {
    Parallel_Finalize();
    return init == 2 ? 0 : 1;
  }
  int result = 0;
  if (Mpi_Rank == 0) {
    Case_FilePath = argv[1];
    Run_ProjectPath = "subgrid_probe";
    result = ReadProjectFile_Connector(Case_Stream);
  } else {
    result = ReadProjectFile();
    if (result == 2) {  // a surplus process of the case's division
      Parallel_Finalize();
      return 0;
    }
  }
  Comm_Barrier(Mpi_ActiveComm);
  for (int w = 1; w < Mpi_ProcessCount; ++w) {
    if (Mpi_Rank == w) {
      std::printf("worker %d: result %d, %d sub-grids\n", Mpi_WorkerIndex, result, Case_SubgridCount);
      for (int s = 0; s < Case_SubgridCount; ++s) {
        const Subgrid_InputRecord& in = Subgrid_InputRecords[std::size_t(s)];
        std::printf("worker %d sub-grid %d input owner %d ratios %d %d %d inner %d %d %d %d %d %d margins %d %d %d %d %d %d\n",
                    Mpi_WorkerIndex, s, in.owner, in.rx, in.ry, in.rz, in.fx0, in.fx1, in.fy0, in.fy1, in.fz0,
                    in.fz1, in.overlap[0], in.overlap[1], in.overlap[2], in.overlap[3], in.overlap[4],
                    in.overlap[5]);
        const Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
        std::printf("worker %d sub-grid %d record owner %d isOwner %d shared %d touches %d cells %d %d %d fine %d %d %d\n",
                    Mpi_WorkerIndex, s, r.owner, r.isOwner, r.shared, r.touches, r.cellsX, r.cellsY, r.cellsZ,
                    r.fineCellsX, r.fineCellsY, r.fineCellsZ);
        if (r.touches)
          std::printf("worker %d sub-grid %d ranges write %d %d %d %d %d %d read %d %d %d %d %d %d\n",
                      Mpi_WorkerIndex, s, r.writeXFrom, r.writeXTo, r.writeYFrom, r.writeYTo, r.writeZFrom,
                      r.writeZTo, r.readXFrom, r.readXTo, r.readYFrom, r.readYTo, r.readZFrom, r.readZTo);
        if (!r.isOwner) continue;
        const Subgrid_FloatTable3D* eps[3] = {&r.fineEpsX, &r.fineEpsY, &r.fineEpsZ};
        const Subgrid_FloatTable3D* sig[3] = {&r.fineSigmaX, &r.fineSigmaY, &r.fineSigmaZ};
        const int n[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
        // Every fine edge of the inner box: direction, start node, eps, sigma.
        auto eachEdge = [&](auto&& f) {
          for (int d = 0; d < 3; ++d)
            for (int i = 0; i <= n[0]; ++i)
              for (int j = 0; j <= n[1]; ++j)
                for (int k = 0; k <= n[2]; ++k) {
                  const int p[3] = {i, j, k};
                  if (p[d] != n[d]) f(d, i, j, k, (*eps[d])(i, j, k), (*sig[d])(i, j, k));
                }
        };
        int dielectric[3] = {0, 0, 0}, metal[3] = {0, 0, 0};
        double epsSum[3] = {0, 0, 0};
        eachEdge([&](int d, int, int, int, float e, float g) {
          if (g > 1e10f)
            ++metal[d];
          else if (e != 1.0f)
            ++dielectric[d];
          epsSum[d] += double(e);
        });
        std::printf("worker %d sub-grid %d fine dielectric %d %d %d metal %d %d %d eps-sum %.4f %.4f %.4f\n",
                    Mpi_WorkerIndex, s, dielectric[0], dielectric[1], dielectric[2], metal[0], metal[1],
                    metal[2], epsSum[0], epsSum[1], epsSum[2]);
        if (argc > 2 && std::strcmp(argv[2], "--dump") == 0)
          eachEdge([&](int d, int i, int j, int k, float e, float g) {
            if (e != 1.0f || g != 0.0f)
              std::printf("worker %d sub-grid %d edge %c %d %d %d eps %.4f sigma %g\n", Mpi_WorkerIndex, s,
                          "xyz"[d], i, j, k, e, g);
          });
        const int c[3] = {n[0] / 2, n[1] / 2, n[2] / 2};
        std::printf("worker %d sub-grid %d centre eps %.4f %.4f %.4f sigma %g %g %g coarse-eps %.4f\n",
                    Mpi_WorkerIndex, s, r.fineEpsX(c[0], c[1], c[2]), r.fineEpsY(c[0], c[1], c[2]),
                    r.fineEpsZ(c[0], c[1], c[2]), r.fineSigmaX(c[0], c[1], c[2]), r.fineSigmaY(c[0], c[1], c[2]),
                    r.fineSigmaZ(c[0], c[1], c[2]), r.epsX(r.cellsX / 2, r.cellsY / 2, r.cellsZ / 2));
        std::printf("worker %d sub-grid %d widths %.6g %.6g %.6g fine %.6g %.6g %.6g\n", Mpi_WorkerIndex, s,
                    r.cellWidthX[0], r.cellWidthY[0], r.cellWidthZ[0], r.fineWidthX[0], r.fineWidthY[0],
                    r.fineWidthZ[0]);
      }
      std::fflush(stdout);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
  if (result == 1 && argc > 2 && std::strcmp(argv[2], "--watchdog") == 0) {
    if (Mpi_Rank == 0) {
      Master_WatchdogCheck(200, "in the time loop");
      std::printf("subgrid_probe: the watchdog let the run go on\n");
      result = 0;
    } else {
      if (!Subgrid_Init()) std::printf("worker %d: the sub-grid set-up failed\n", Mpi_WorkerIndex);
      for (std::size_t s = 0; s < Subgrid_Records.size(); ++s)
        if (Subgrid_Records[s].isOwner && Subgrid_SolverStates[s].h.size > 0)
          Subgrid_SolverStates[s].h.at(1) = std::nanf("");
      Worker_WatchdogCheck(200);
    }
  }
  Parallel_Finalize();
  return result == 1 ? 0 : 1;
}
