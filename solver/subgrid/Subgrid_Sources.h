// The source vectors of the voltage and current excitations inside a
// sub-grid: weighted vectors over its E unknowns (voltage paths) and H
// unknowns (current loops), one pair per group of sources whose first
// delays agree within half a time step.
#pragma once

#include <string>
#include <vector>

#include "sources/Excitation_Source.h"

struct Subgrid_InputRecord;
struct Subgrid_Record;
struct Subgrid_SolverState;

// Builds state.eSources from Subgrid_VoltageLists[s] and state.hSources
// from Subgrid_CurrentLists[s] (lists that do not exist count as empty).
void Subgrid_BuildSources(Subgrid_SolverState& state, const Subgrid_Record& record, int nE, int nH, int s);

// The two builders on explicit lists.  A step whose fine position lies
// outside the refined box's lattice is refused with a message naming the
// sub-grid and the position, and contributes nothing.
void Subgrid_BuildVoltageSources(const std::vector<ExcitationVoltageRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& record, int nE, int s);
void Subgrid_BuildCurrentSources(const std::vector<ExcitationCurrentRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& record, int nH, int s);

// ---- sources where a region's fields replace them ----
// A region writes its E and H back over its outer box but the outermost
// coarse layer of each side with a margin (the whole outer box on a side
// without one) after the coarse sources and ports have driven the step,
// so a coarse sample driven there is lost, unless the region drives its
// own copy: the refined box's copies of voltage and current sources.
// Ports have no copy in a region.

// One coarse sample a source or port drives, in global coarse indices: E
// (magnetic 0) of component c on the edge from p along c, or H (magnetic
// 1) of component c at index p of the H array (p[c] a node, the two other
// indices cells).
struct Subgrid_DriveSample {
  int magnetic = 0, component = 0;
  int p[3] = {0, 0, 0};
};
// A source or port: how a refusal names it, whether the regions drive
// their own copy of it inside the refined box, and its samples.
struct Subgrid_Drive {
  std::string what;
  bool fineCopy = false;
  std::vector<Subgrid_DriveSample> samples;
};
// 0: region `in` does not write sample q back; 1: it writes it back from
// its own copy (q inside the refined box and the drive has one); 2: it
// writes it back without driving it (lost).
int Subgrid_WriteBackPlace(const Subgrid_InputRecord& in, const Subgrid_DriveSample& q, bool fineCopy);
// The samples of a voltage path between two global nodes (the solver's
// staircase walk) and of a current loop (record 114's type, plane and (u, v)
// points).
Subgrid_Drive Subgrid_PathDrive(const std::string& what, bool fineCopy, const int ends[6]);
Subgrid_Drive Subgrid_LoopDrive(const std::string& what, bool fineCopy, int type, int plane,
                                const std::vector<int32_t>& points);
// The refusal of the first sample of drives that one of the first count
// regions writes back without driving it, naming the drive, the sample and
// the region; empty when there is none.
std::string Subgrid_OverlapRefusal(const std::vector<Subgrid_InputRecord>& regions, int count,
                                   const std::vector<Subgrid_Drive>& drives);
// The drives this process knows: every voltage source, port path and
// current source of the case (Excitation_SubgridSources, the same on every
// process), and on a worker the parts it holds of the current loops of
// wave ports and of the waveguide ports' planes.
std::vector<Subgrid_Drive> Subgrid_CollectDrives();
// Whether no drive of this process is lost to a region (process 0 with
// its own copy of the regions, a worker with its received one); the first
// loss is reported on standard output.  Makes no MPI call.
bool Subgrid_SourcesClearOfOverlaps();
