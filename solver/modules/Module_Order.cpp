// The order of the module table (frame/Module_Table.h): for every phase the
// modules in the order in which the phase calls them.
//
// A module is one Module_Id with a row per side (its folder defines both).
// A collective phase has one list: both sides walk it, a worker entry and
// its process-0 twin at the same place, so their collective calls meet
// (Sync is a barrier of every process).  A local phase has a list per side.
// These lists are the run's protocol: a new module is added to the lists of
// the phases its rows have, at the place where it is to run.
#include "frame/Module_Table.h"

#include <iterator>

#include "boundaries/Boundary_Rows.h"
#include "case/Case_Rows.h"
#include "circuit/Circuit_Rows.h"
#include "farfield/FarField_Rows.h"
#include "materials/Material_Rows.h"
#include "monitors/Monitor_Rows.h"
#include "ports/Port_Rows.h"
#include "power/Power_Rows.h"
#include "sources/Source_Rows.h"
#include "subgrid/Subgrid_Rows.h"
#include "update/Update_Rows.h"

namespace {

// The enumerators double as indices into kRows, whose initializer has no names to check against. A
// module must therefore stand at the same place in both: Dispersive is 3, so the fourth pair in
// kRows has to be its pair. Inserting an id in the middle without its pair there shifts every
// later module onto another module's rows, and the compiler accepts it.
enum Module_Id {
  // Kept outside the table's range so that FieldArrays starts at 0. It has no pair in kRows and
  // may only stand in a phase list, where resolve turns it into a step without a row.
  Sync = -1,
  FieldArrays,
  AbsorbingLayers,
  Periodic,
  Dispersive,
  Material,
  PlanarSource,
  VoltageSource,
  CurrentSource,
  PlaneWave,
  ExcitationPower,
  Inductor,
  PortExcitation,
  Terminator,
  PmlTerminator,
  Subgrid,
  PointMonitor,
  SarAtPoint,
  LineTimeMonitor,
  LineFreqMonitor,
  PlaneTimeMonitor,
  PlaneFreqMonitor,
  BoxTimeMonitor,
  BoxFreqMonitor,
  FieldDft,
  VoltageOutput,
  CurrentOutput,
  PortOutput,
  LumpedPort,
  Tdr,
  PoyntingFreq,
  PoyntingTime,
  SurfaceCurrent,
  CurrentOnSurface,
  FarField,
  FarTime,
  FarAperture,
  PeriodicResults,
  Optimization,
  CaseTables,
  SphereOrCylinder,
  MetalEdges,
  // Stays last, because its value (41 here) is the number of modules and sizes kRows. A new id
  // without a pair of its own would leave the last entry of kRows with two null pointers, as
  // missing initializers are zeroed without an error.
  ModuleCount
};

// The two rows of one module. The pointers own nothing: they refer to the global row objects which
// the module folders define. As only addresses are stored, kRows does not depend on the order in
// which those globals are constructed.
struct Sides {
  const Module_Row* worker;
  const Module_Row* master;
};

// The rows of every module, by Module_Id.
const Sides kRows[ModuleCount] = {
    {&FieldArrays_WorkerRow, &FieldArrays_MasterRow},
    {&AbsorbingLayers_WorkerRow, &AbsorbingLayers_MasterRow},
    {&Periodic_WorkerRow, &Periodic_MasterRow},
    {&Dispersive_WorkerRow, &Dispersive_MasterRow},
    {&Material_WorkerRow, &Material_MasterRow},
    {&PlanarSource_WorkerRow, &PlanarSource_MasterRow},
    {&VoltageSource_WorkerRow, &VoltageSource_MasterRow},
    {&CurrentSource_WorkerRow, &CurrentSource_MasterRow},
    {&PlaneWave_WorkerRow, &PlaneWave_MasterRow},
    {&ExcitationPower_WorkerRow, &ExcitationPower_MasterRow},
    {&Inductor_WorkerRow, &Inductor_MasterRow},
    {&PortExcitation_WorkerRow, &PortExcitation_MasterRow},
    {&Terminator_WorkerRow, &Terminator_MasterRow},
    {&PmlTerminator_WorkerRow, &PmlTerminator_MasterRow},
    {&Subgrid_WorkerRow, &Subgrid_MasterRow},
    {&PointMonitor_WorkerRow, &PointMonitor_MasterRow},
    {&SarAtPoint_WorkerRow, &SarAtPoint_MasterRow},
    {&LineTimeMonitor_WorkerRow, &LineTimeMonitor_MasterRow},
    {&LineFreqMonitor_WorkerRow, &LineFreqMonitor_MasterRow},
    {&PlaneTimeMonitor_WorkerRow, &PlaneTimeMonitor_MasterRow},
    {&PlaneFreqMonitor_WorkerRow, &PlaneFreqMonitor_MasterRow},
    {&BoxTimeMonitor_WorkerRow, &BoxTimeMonitor_MasterRow},
    {&BoxFreqMonitor_WorkerRow, &BoxFreqMonitor_MasterRow},
    {&FieldDft_WorkerRow, &FieldDft_MasterRow},
    {&VoltageOutput_WorkerRow, &VoltageOutput_MasterRow},
    {&CurrentOutput_WorkerRow, &CurrentOutput_MasterRow},
    {&PortOutput_WorkerRow, &PortOutput_MasterRow},
    {&LumpedPort_WorkerRow, &LumpedPort_MasterRow},
    {&Tdr_WorkerRow, &Tdr_MasterRow},
    {&PoyntingFreq_WorkerRow, &PoyntingFreq_MasterRow},
    {&PoyntingTime_WorkerRow, &PoyntingTime_MasterRow},
    {&SurfaceCurrent_WorkerRow, &SurfaceCurrent_MasterRow},
    {&CurrentOnSurface_WorkerRow, &CurrentOnSurface_MasterRow},
    {&FarField_WorkerRow, &FarField_MasterRow},
    {&FarTime_WorkerRow, &FarTime_MasterRow},
    {&FarAperture_WorkerRow, &FarAperture_MasterRow},
    {&PeriodicResults_WorkerRow, &PeriodicResults_MasterRow},
    {&Optimization_WorkerRow, &Optimization_MasterRow},
    {&CaseTables_WorkerRow, &CaseTables_MasterRow},
    {&SphereOrCylinder_WorkerRow, &SphereOrCylinder_MasterRow},
    {&MetalEdges_WorkerRow, &MetalEdges_MasterRow},
};

// ---- collective phases: one list for both sides ----

// The physics modules of a configuration, a barrier after each group.
const Module_Id kPrepare[] = {Dispersive,    Sync, PlanarSource, Sync,     VoltageSource, LumpedPort, Sync,
                              Periodic,      Sync, FarField,     Sync,     FarTime,       Sync,       Inductor,
                              Subgrid,       FarAperture,        Sync};
// The outputs of a configuration.
const Module_Id kSetUp[] = {MetalEdges, PeriodicResults, PointMonitor,     VoltageOutput,  CurrentOutput, LineTimeMonitor,
                            PlaneTimeMonitor, PlaneFreqMonitor, BoxTimeMonitor, BoxFreqMonitor, PortOutput,
                            LumpedPort,      LineFreqMonitor,  PoyntingFreq,   PoyntingTime,  FarField,
                            SurfaceCurrent,  SarAtPoint,       Tdr};
// Walked by both sides, like the other collective lists, so an entry cannot be moved or dropped
// for one side alone. Without Sync entries there is no barrier step between these modules.
const Module_Id kStepFreq[] = {FarField,        PlaneFreqMonitor, BoxFreqMonitor, PortOutput,
                               LineFreqMonitor, PoyntingFreq,     SurfaceCurrent};
// The voltage outputs come first.
const Module_Id kStepTime[] = {VoltageOutput,    PointMonitor, CurrentOutput, LineTimeMonitor,
                               PlaneTimeMonitor, PoyntingTime, LumpedPort};
// Has every module of kStepFreq except FarField, and adds some that are not stepped there, such as
// SarAtPoint and Tdr. The two lists are kept separately, so a new frequency output that needs both
// phases must be entered in both.
const Module_Id kWriteEnd[] = {LineFreqMonitor, PlaneFreqMonitor, BoxFreqMonitor, PoyntingFreq,
                               PortOutput,      SurfaceCurrent,   SarAtPoint,     CurrentOnSurface,
                               LumpedPort,      PeriodicResults,  Tdr};
const Module_Id kFinish[] = {PlaneTimeMonitor, FieldDft, Subgrid};
// After a checkpoint is accepted, before the run goes on.
const Module_Id kShare[] = {PlaneTimeMonitor};

// ---- local phases: a list per side ----

const Module_Id kResetWorker[] = {FarField,        FieldArrays,   Dispersive,       PlaneWave,
                                  AbsorbingLayers, Terminator,    PmlTerminator,    VoltageSource,
                                  Inductor,        SurfaceCurrent, CurrentOnSurface, BoxFreqMonitor,
                                  PlaneFreqMonitor, LineFreqMonitor, PoyntingFreq,  FieldDft,
                                  Subgrid};
// FarField comes last here but first in kResetWorker. That is allowed because Reset is a local
// phase: the positions of the two sides need not match, and a module may be on one side only, as
// Dispersive is on the worker's.
const Module_Id kResetMaster[] = {ExcitationPower, LumpedPort,   PortOutput, VoltageOutput,
                                  CurrentOutput,   PointMonitor, FarField};

// The periodic loop's start of a run on process 0: before the start step is
// found (the records it restores come after), and the time-domain records
// after it.
const Module_Id kResetPeriodicMaster[] = {FarField, PointMonitor, PeriodicResults};
// Both modules are also in kResetMaster; this list is the one the periodic phase uses, and it has
// no worker counterpart.
const Module_Id kResetPeriodicRecordsMaster[] = {VoltageOutput, CurrentOutput};

const Module_Id kOpenMaster[] = {ExcitationPower, CurrentOnSurface};
const Module_Id kCloseMaster[] = {LumpedPort, VoltageOutput, CurrentOutput, PointMonitor, PortOutput};
const Module_Id kWindowMaster[] = {LumpedPort, PortOutput};
// The same two modules as in kWindowMaster in the opposite order, so one list cannot stand in for
// the other.
const Module_Id kConfigEndMaster[] = {PortOutput, LumpedPort};

const Module_Id kAllocateMaster[] = {FarField,        LumpedPort,     PortOutput,  PlaneFreqMonitor,
                                     LineFreqMonitor, BoxFreqMonitor, PoyntingFreq};

// The seven modules of kAllocateMaster in another order, with PeriodicResults added at the end.
const Module_Id kSeekMaster[] = {LumpedPort,      PortOutput,     PoyntingFreq, PlaneFreqMonitor,
                                 LineFreqMonitor, BoxFreqMonitor, FarField,     PeriodicResults};

// After the field state block, which the checkpoint writes first.
const Module_Id kResumeWorker[] = {AbsorbingLayers, Periodic,       PlaneFreqMonitor, LineFreqMonitor,
                                   BoxFreqMonitor,  SurfaceCurrent, PoyntingFreq,     FarField,
                                   VoltageSource,   Inductor,       Dispersive,       PlaneWave,
                                   PmlTerminator,   Subgrid,        CurrentOnSurface};
// One list serves both writing and reading, so each module finds its data at the point of the
// stream where it wrote them. Changing the order, or adding or removing a module that writes
// something, changes the layout, and a checkpoint written before the change no longer lines up.
// The same holds for kResumeWorker.
const Module_Id kResumeMaster[] = {ExcitationPower, SurfaceCurrent, PlaneTimeMonitor, PlaneFreqMonitor,
                                   LineFreqMonitor, BoxFreqMonitor, PoyntingFreq,     LumpedPort,
                                   PortOutput,      FarField,       Tdr,              CurrentOnSurface};

const Module_Id kRestoreMaster[] = {VoltageOutput, CurrentOutput,  LumpedPort,      PortOutput,
                                    PointMonitor,  Tdr,            ExcitationPower, PeriodicResults};
// Contains every module of kRestoreMaster and further ones, such as the plane and line monitors,
// which take part in repositioning only.
const Module_Id kRepositionMaster[] = {VoltageOutput,    CurrentOutput,   LumpedPort,      PortOutput,
                                       ExcitationPower,  PoyntingTime,    PoyntingFreq,    PlaneTimeMonitor,
                                       PlaneFreqMonitor, LineTimeMonitor, LineFreqMonitor, BoxFreqMonitor,
                                       PointMonitor,     FarField,        Tdr,             PeriodicResults};

// Dispersive is in neither kFreeWorker nor kFreeLastWorker, so this phase is the one that reaches
// its DM_FreeMem call. Inductor is in kFreeWorker as well and is called in both phases.
const Module_Id kReleaseWorker[] = {Dispersive, Inductor};

const Module_Id kFreeWorker[] = {VoltageSource,    CurrentSource,  PortExcitation,  PlanarSource,
                                 VoltageOutput,    CurrentOutput,  LineTimeMonitor, PlaneFreqMonitor,
                                 BoxTimeMonitor,   BoxFreqMonitor, LineFreqMonitor, PoyntingFreq,
                                 PoyntingTime,     SurfaceCurrent, PortOutput,      Terminator,
                                 Subgrid,          Inductor,       FieldDft,        SphereOrCylinder};
const Module_Id kFreeMaster[] = {FarField,         ExcitationPower, PeriodicResults,  VoltageOutput,
                                 PointMonitor,     CurrentOutput,   LineTimeMonitor,  LineFreqMonitor,
                                 PlaneTimeMonitor, PlaneFreqMonitor, BoxTimeMonitor,  BoxFreqMonitor,
                                 PortOutput,       SurfaceCurrent,  CurrentOnSurface, LumpedPort,
                                 PoyntingFreq,     Tdr};
// Modules whose release has to wait until the Free lists are done. On a worker FarField is freed
// only here, at the very end; on process 0 it stands in kFreeMaster and again in kFreeLastMaster.
const Module_Id kFreeLastWorker[] = {CurrentOnSurface, PlaneTimeMonitor, FarTime, Material, PlaneWave, FarField};
const Module_Id kFreeLastMaster[] = {FarField};

// The memory report (frame/Memory_Report.h): the grid's terms once (the
// materials last), mode 1 the far-field terms, mode 2 the case tables and
// the outputs.
const Module_Id kMemoryWorker[] = {FieldArrays,  AbsorbingLayers,  Material,         CaseTables,
                                   FarTime,      FarField,         PoyntingFreq,     SarAtPoint,
                                   PlaneFreqMonitor, PlaneTimeMonitor, BoxFreqMonitor, LineFreqMonitor,
                                   Subgrid};
// Process 0's own tables and the summary's sections.
const Module_Id kMemoryMaster[] = {CaseTables, FarField, BoxFreqMonitor};

// The sections of the output index, in the order in which they stand.
const Module_Id kIndexMaster[] = {ExcitationPower,  PointMonitor,     VoltageOutput,   CurrentOutput,
                                  LineTimeMonitor,  LineFreqMonitor,  PlaneTimeMonitor, PlaneFreqMonitor,
                                  BoxFreqMonitor,   PortOutput,       PoyntingFreq,    PoyntingTime,
                                  SurfaceCurrent,   CurrentOnSurface, LumpedPort,      FarField,
                                  Optimization,     PeriodicResults};

// A phase's list of one side, resolved to rows once.
struct Resolved {
  // Stored inside the struct, so a resolved list needs no allocation. Only the first count entries
  // are meaningful.
  Module_Step steps[64];
  int count = 0;
};

// N is deduced from the array, so a list can grow without a length being kept anywhere. Every id
// gives exactly one step, Sync included, so a collective list has the same length and the same
// barrier places on both sides. For kPrepare this is 17 steps: step 0 is the Dispersive row of the
// given side, step 1 has a null row and stands for the first barrier.
template <std::size_t N>
Resolved resolve(const Module_Id (&ids)[N], Module_Side side) {
  // Checked while compiling, so the loop below needs no bounds test and a list that is too long
  // stops the build.
  static_assert(N <= 64, "a phase holds at most 64 steps");
  Resolved r;
  for (std::size_t i = 0; i < N; ++i) {
    const Module_Id id = ids[i];
    // Sync has to be tested before kRows is indexed, since its value -1 would read in front of the
    // table.
    r.steps[r.count++].row =
        id == Sync ? nullptr : side == Module_Side::Worker ? kRows[id].worker : kRows[id].master;
  }
  return r;
}

// Picks the list of a phase. Collective phases pass the same list for either side and only the
// rows differ; local phases choose by side, and a side with no part gets an empty list. There is
// no default label, so a compiler that warns about unhandled enumerators can point to a new phase;
// until it has a case here, it resolves to no steps at all.
Resolved resolvePhase(Module_Side side, Module_Phase p) {
  const bool w = side == Module_Side::Worker;
  switch (p) {
    case Module_Phase::Prepare: return resolve(kPrepare, side);
    case Module_Phase::SetUp: return resolve(kSetUp, side);
    case Module_Phase::StepFreq: return resolve(kStepFreq, side);
    case Module_Phase::StepTime: return resolve(kStepTime, side);
    case Module_Phase::WriteEnd: return resolve(kWriteEnd, side);
    case Module_Phase::Finish: return resolve(kFinish, side);
    case Module_Phase::Share: return resolve(kShare, side);
    case Module_Phase::Reset: return w ? resolve(kResetWorker, side) : resolve(kResetMaster, side);
    case Module_Phase::ResetPeriodic: return w ? Resolved{} : resolve(kResetPeriodicMaster, side);
    case Module_Phase::ResetPeriodicRecords: return w ? Resolved{} : resolve(kResetPeriodicRecordsMaster, side);
    case Module_Phase::Open: return w ? Resolved{} : resolve(kOpenMaster, side);
    case Module_Phase::Close: return w ? Resolved{} : resolve(kCloseMaster, side);
    case Module_Phase::Window: return w ? Resolved{} : resolve(kWindowMaster, side);
    case Module_Phase::ConfigEnd: return w ? Resolved{} : resolve(kConfigEndMaster, side);
    case Module_Phase::Allocate: return w ? Resolved{} : resolve(kAllocateMaster, side);
    case Module_Phase::Seek: return w ? Resolved{} : resolve(kSeekMaster, side);
    case Module_Phase::ResumeWrite:
    case Module_Phase::ResumeRead: return w ? resolve(kResumeWorker, side) : resolve(kResumeMaster, side);
    case Module_Phase::Restore: return w ? Resolved{} : resolve(kRestoreMaster, side);
    case Module_Phase::Reposition: return w ? Resolved{} : resolve(kRepositionMaster, side);
    // The one phase that has a list for the workers and none for process 0.
    case Module_Phase::Release: return w ? resolve(kReleaseWorker, side) : Resolved{};
    case Module_Phase::Free: return w ? resolve(kFreeWorker, side) : resolve(kFreeMaster, side);
    case Module_Phase::FreeLast: return w ? resolve(kFreeLastWorker, side) : resolve(kFreeLastMaster, side);
    case Module_Phase::Memory: return w ? resolve(kMemoryWorker, side) : resolve(kMemoryMaster, side);
    case Module_Phase::Index: return w ? Resolved{} : resolve(kIndexMaster, side);
    case Module_Phase::Count: break;
  }
  return Resolved{};
}

}  // namespace

// Returns the steps of one phase for one side, in calling order; a step with a null row is a
// barrier. The pointer leads into a table that lives until the program ends, so the caller may
// keep it and must not free it. The phase is used directly as an index, so Module_Phase::Count is
// not a valid argument.
Module_List Module_Order(Module_Side side, Module_Phase p) {
  // Built on the first call and kept; the language guarantees that this initialization runs once,
  // even if several threads arrive together. Later calls are a plain lookup.
  static const auto tables = [] {
    struct Both {
      Resolved sides[2][int(Module_Phase::Count)];
    } t;
    // Side 0 is the worker and side 1 the master, and the lookup below must use the same
    // numbering. The inner loop relies on the phases being numbered from 0 up to Count without
    // gaps.
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < int(Module_Phase::Count); ++k)
        t.sides[s][k] = resolvePhase(s == 0 ? Module_Side::Worker : Module_Side::Master, Module_Phase(k));
    return t;
  }();
  // Must stay a reference: with a local copy, the returned pointer to steps would dangle as soon
  // as the function ends.
  const Resolved& r = tables.sides[side == Module_Side::Worker ? 0 : 1][int(p)];
  return {r.steps, r.count};
}

// Valid module numbers run from 0 to this value minus 1. Sync is not counted.
int Module_RowCount() { return ModuleCount; }

// Gives access by module instead of by phase. The number is not checked, so it must lie below
// Module_RowCount() and must not be Sync.
const Module_Row& Module_RowOf(Module_Side side, int module) {
  return side == Module_Side::Worker ? *kRows[module].worker : *kRows[module].master;
}
