// Sources and probes that lie wholly in metal.  Once the material maps are
// final, a voltage source (and the source of a lumped or wave port), a
// voltage probe (and a port's voltage path) or a point probe whose every
// edge is perfect conductor (PEC material, or a conformal edge that the
// update closes) drives nothing and reads 0: process 0 says so
// at the set-up of every configuration (once per name and kind), on the
// console and in the summary.
//
// One exchange on Mpi_ActiveComm, made by every process: process 0
// broadcasts its three list lengths (voltage sources, voltage outputs,
// point monitors), then every worker counts, per entry, the edges it holds
// and those of them that are not perfect conductor, and the counts are
// summed to process 0 (no reduction when the lists are empty).  A worker
// whose list of a kind has another length than process 0's adds nothing
// for that kind.
#pragma once

// Workers.
bool MetalEdges_CountWorker();
// Process 0.
bool MetalEdges_ReportMaster();
