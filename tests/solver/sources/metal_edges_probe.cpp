// The lists that the metal-edge check matches entry by entry, on process 0
// and the workers: with lists of the same lengths ("same") the check ends
// normally on every process; when the last worker holds one voltage source
// fewer than process 0 ("short") the job stops through the fatal path,
// process 0 naming the kind and the lengths.
#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "base/Parallel_Comm.h"
#include "frame/Parallel.h"
#include "sources/Case_Excitation.h"
#include "sources/Excitation_Source.h"
#include "sources/Metal_Edges.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  const std::string scenario = argc > 1 ? argv[1] : "same";
  constexpr int kSources = 2;
  if (Mpi_Rank == 0) {
    for (int n = 0; n < kSources; ++n) {
      VoltageExcitationNode node;
      node.name = "source " + std::to_string(n);
      ExcitationVoltage_Connector_List.push_back(node);
    }
    MetalEdges_ReportMaster();
  } else {
    const bool shorter = scenario == "short" && Mpi_Rank == Mpi_ProcessCount - 1;
    for (int n = 0; n < kSources - (shorter ? 1 : 0); ++n) {
      ExcitationVoltageRecord r;
      r.name = "source " + std::to_string(n);
      ExcitationVoltage_List.push_back(r);  // on no worker: no edges
    }
    MetalEdges_CountWorker();
  }
  Comm_Barrier(Mpi_ActiveComm);
  if (Mpi_Rank == 0) std::printf("metal edge lists on %d workers: the check ended\n", Mpi_ProcessCount - 1);
  Parallel_Finalize();
  return 0;
}
