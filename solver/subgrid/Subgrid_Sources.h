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
// without one) after the coarse sources, ports, lumped elements, plane wave,
// dispersive media and face conditions have acted on the step, so a coarse
// sample one of them drives there is lost, unless the region drives its own
// copy: the refined box's copies of voltage and current sources.  Nothing
// else has a copy in a region.

// One coarse sample a source or port drives, in global coarse indices: E
// (magnetic 0) of component c on the edge from p along c, or H (magnetic
// 1) of component c at index p of the H array (p[c] a node, the two other
// indices cells).
struct Subgrid_DriveSample {
  int magnetic = 0, component = 0;
  int p[3] = {0, 0, 0};
};
// The samples of one kind between lo and hi (inclusive, indices as in
// Subgrid_DriveSample); empty along an axis where hi < lo.
struct Subgrid_DriveBox {
  int magnetic = 0, component = 0;
  int lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
};
// A source, port or other thing that acts on coarse samples: how a refusal
// names it, whether the regions drive their own copy of it inside the
// refined box, its samples (single ones and boxes), and, where the default
// wording does not fit, the verb before "the coarse edge" / "the coarse H"
// (default "runs along" and "drives") and the advice (default: where a
// source or port belongs).
struct Subgrid_Drive {
  std::string what;
  bool fineCopy = false;
  std::vector<Subgrid_DriveSample> samples;
  std::vector<Subgrid_DriveBox> boxes;
  std::string verb, advice;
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
// A lumped resistor, capacitor or inductor: its material (or inductor
// current) on the edges along axis of its global node box ends (x0, y0,
// z0, x1, y1, z1); a region's fine material has no such element.
Subgrid_Drive Subgrid_LumpedElementDrive(const std::string& what, int axis, const int ends[6]);
// The domain faces (x-, x+, y-, y+, z-, z+ kinds, cells per axis) whose
// kernels set the tangential E on the face itself: electric walls, Mur
// faces and uniaxial absorbing layers (whose correction takes in the face's
// nodes; the convolutional layers' corrections and a magnetic wall's mirror
// lie beyond the face).  A region writes that E back only on a side without an overlap
// layer that lies on the face.
std::vector<Subgrid_Drive> Subgrid_FaceDrives(const int kinds[6], const int cells[3]);
// The plane wave of a worker: with a box flat along no axis the
// scattered-field form, whose source terms act on every cell (the whole
// domain); a box flat along one axis injects on that plane (its E and the
// H on both sides of it, one node wider across than the box) where faces
// (x-, .. z+) has that axis' face on
// (on a two-dimensional case every face on).  box: x0, x1, y0, y1, z0, z1
// in global cells; empty without a plane wave.
std::vector<Subgrid_Drive> Subgrid_PlaneWaveDrives(bool on, bool scattered, const int box[6],
                                                   const unsigned char faces[6], const int cells[3],
                                                   int collapsedAxis);
// The refusal of the first sample of drives that one of the first count
// regions writes back without driving it, naming the drive, the sample and
// the region; empty when there is none.
std::string Subgrid_OverlapRefusal(const std::vector<Subgrid_InputRecord>& regions, int count,
                                   const std::vector<Subgrid_Drive>& drives);
// The drives this process knows: every voltage source, port path and
// current source of the case (Excitation_SubgridSources), every lumped
// element and the domain faces (the same on every process), and on a worker
// the parts it holds of the current loops of wave ports, of the waveguide
// ports' planes and terminators, of the planar sources, of the plane wave
// and of the dispersive edges.
std::vector<Subgrid_Drive> Subgrid_CollectDrives();
// Whether no drive of this process is lost to a region (process 0 with
// its own copy of the regions, a worker with its received one); the first
// loss is reported on standard output.  Makes no MPI call.
bool Subgrid_SourcesClearOfOverlaps();
