// The worker run and its two standard time loops.
//
// Every collective call below has its twin on process 0, in the same order
// and under the same conditions; the conditions depend only on the command
// line, on case data that every process holds, or on values that process 0
// broadcast before.
#include "Worker_Loop.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "power/CurrentOnSurface.h"
#include "materials/Dispersive.h"
#include "ports/ExcitationPort.h"
#include "sources/Excitation_Source.h"
#include "farfield/FarField.h"
#include "update/Field_Arrays.h"
#include "monitors/Field_DFT.h"
#include "Output_Dispatch.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "frame/Grid.h"
#include "ports/Lumped_elements.h"
#include "materials/Material.h"
#include "materials/MaterialNode.h"
#include "materials/Material_Dump.h"
#include "frame/Material_Cells.h"
#include "frame/Memory_Report.h"
#include "frame/Module_Table.h"
#include "case/Opt_Parameters.h"
#include "PBC_Loop.h"
#include "ports/PMLTerminator.h"
#include "boundaries/PML_Update.h"
#include "boundaries/PML_Update_SSE.h"
#include "boundaries/PEC.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "sources/Planar_Excitation.h"
#include "sources/Planewave_Source.h"
#include "sources/Case_PlaneWave.h"
#include "Resume.h"
#include "Run_StepControl.h"
#include "Run_Watchdog.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"
#include "Solver_Setup.h"
#include "monitors/SphereOrCylinder.h"
#include "subgrid/Subgrid.h"
#include "power/poynting.h"

namespace {

// Outcome of a group run.
enum class RunOutcome { Done, LeaveAll };

void ReduceMinTime(double t) {
  double unused = 0.0;
  Comm_Reduce(&t, &unused, 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
}

// Restores the materials of the parameter region inside this subdomain.
void RestoreParameterRegion() {
  IndexBox part = IndexBox_Clip({{Opt_Region[0], Opt_Region[1], Opt_Region[2]},
                                 {Opt_Region[3], Opt_Region[4], Opt_Region[5]}},
                                Grid_OwnSubdomainBox());
  for (int a = 0; a < 3; ++a) part.lo[a] = std::max(part.lo[a], 0);
  const IndexBox l = Grid_BoxToLocal(part);
  for (int i = l.lo[0]; i <= l.hi[0]; ++i)
    for (int j = l.lo[1]; j <= l.hi[1]; ++j)
      for (int k = l.lo[2]; k <= l.hi[2]; ++k) MaterialNode_Restore(i, j, k, Opt_ActiveNames);
}

// The set-up of sweep configuration c: the grid arrays in case-file
// units, the configuration's parameter records, the parameter region's
// materials; nothing without a sweep.
}  // namespace

void Worker_LoadConfiguration(int c) {
  if (!Case_SweepFlag) return;
  Opt_LoadConfiguration(c);
  RestoreParameterRegion();
}

namespace {

// The time loop is its ordered list of calls, one per line, each a module's
// entry.  The rule: an entry tests itself whether its feature is on (its
// first line; off, it returns at once) and chooses its own variant, from
// magnetic (the loop of magnetic materials) where the two loops differ; the
// loop tests no feature flag and chooses no variant.

// The H half step; magnetic selects the magnetic-material variant.
void StepH(int n, int groupId, bool magnetic) {
  Dispersive_StoreH();
  UPML_StoreH(n);
  H_Field_Update_SSE(n, magnetic, Field_KernelTable, Update_RangeH, Material_CellMapH);
  Conformal_UpdateH(n, magnetic, Field_Hx, Field_Hy, Field_Hz);
  PMLTerminator_UpdateAll(n, groupId);
  UPML_CorrectH(n, magnetic);
  H_Field_Update_PML_SSE(n, magnetic, Field_KernelTable, Update_RangeH, Material_CellMapH);
  Boundary_ApplyPMC_H(n, Field_Hx, Field_Hy, Field_Hz);
  ExcitationCurrent_Update(n, groupId, Field_Hx, Field_Hy, Field_Hz);
  H_Port_Excitation(n, groupId, Field_Hx, Field_Hy, Field_Hz);
  Planar_Excitation_UpdateH(n, Field_Hx, Field_Hy, Field_Hz);
  PlaneWave_UpdateH(n, magnetic);
  Dispersive_UpdateH();
  Subgrid_UpdateH(n);
  Parallel_ExchangeH(Field_Hx, Field_Hy, Field_Hz);
}

void RecordH(int n, int groupId) {
  ExcitationCurrent_Power(n, groupId, Field_Hx, Field_Hy, Field_Hz);
  H_Port_Excitation_Power(n, groupId, Field_Hx, Field_Hy, Field_Hz);
  Planar_Excitation_RecordH(n, Field_Hx, Field_Hy, Field_Hz);
}

// The sub-grid E step has two places: right after the inductors in the
// magnetic loop, at the end in the other one.
void StepE(int n, int groupId, bool magnetic) {
  Dispersive_StoreE();
  UPML_StoreE(n);
  E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
  Conformal_UpdateE(n);
  Inductor_Update(Field_Ex, Field_Ey, Field_Ez);
  Subgrid_UpdateE(n, magnetic, Subgrid_AfterInductors);
  UPML_CorrectE(n);
  E_Field_Update_PML_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
  Boundary_ApplyMur_E(n, Field_Ex, Field_Ey, Field_Ez);
  Boundary_ApplyPEC_E(n, Field_Ex, Field_Ey, Field_Ez);
  ExcitationVoltage_Update(n, groupId, Field_Ex, Field_Ey, Field_Ez);
  E_Port_Excitation(n, groupId, Field_Ex, Field_Ey, Field_Ez);
  Planar_Excitation_UpdateE(n, Field_Ex, Field_Ey, Field_Ez);
  PlaneWave_UpdateE(n, magnetic);
  Dispersive_UpdateE();
  Subgrid_UpdateE(n, magnetic, Subgrid_EndOfE);
}

void RecordE(int n, int groupId) {
  ExcitationVoltage_Power(n, groupId, Field_Ex, Field_Ey, Field_Ez);
  E_Port_Excitation_Power(n, groupId, Field_Ex, Field_Ey, Field_Ez);
  Planar_Excitation_RecordE(n, Field_Ex, Field_Ey, Field_Ez);
}

}  // namespace

void Worker_ResetRunStart() { Module_Run(Module_Side::Worker, Module_Phase::Reset, Module_Args()); }

namespace {

void SaveRun(int c, int g) { Resume_Checkpoint(c, g, Table_SaveOutputOnly[c][g]); }

// The E kernel's table of material runs, for the steps of one group run:
// the map does not change between them.
struct MaterialRunsOfGroup {
  MaterialRunsOfGroup() { E_Field_CacheMaterialRuns(Material_CellMap, Update_RangeE); }
  ~MaterialRunsOfGroup() { E_Field_DropMaterialRuns(); }
  MaterialRunsOfGroup(const MaterialRunsOfGroup&) = delete;
  MaterialRunsOfGroup& operator=(const MaterialRunsOfGroup&) = delete;
};

// Whether any cell of the list lies in one of the boxes of its component.
template <typename Item, typename ComponentOf>
bool AnyInLayers(const Item* head, ComponentOf componentOf) {
  std::vector<Cpml_CellBox> boxes[6];
  bool filled[6] = {};
  for (const Item* c = head; c; c = c->next) {
    const int component = componentOf(*c);
    if (component < 0 || component > 5) return true;
    if (!filled[component]) {
      boxes[component] = Cpml_CorrectedCells(component);
      filled[component] = true;
    }
    for (const Cpml_CellBox& b : boxes[component])
      if (c->i >= b.lo[0] && c->i <= b.hi[0] && c->j >= b.lo[1] && c->j <= b.hi[1] && c->k >= b.lo[2] &&
          c->k <= b.hi[2])
        return true;
  }
  return false;
}

// The absorbing layers' corrections inside the main kernels' row loops, for
// the steps of one group run, where what runs between a kernel and the
// corrections writes no corrected cell (the corrections then give the same
// values one pass over the layer rows earlier).  H: the conformal H cells
// outside the layers, no port terminator, no uniaxial layer.  E: the
// conformal edges outside the layers, no inductor, no uniaxial layer, no
// sub-grid step before the corrections.
struct LayerCorrectionsInKernels {
  explicit LayerCorrectionsInKernels(bool magnetic) {
    const bool h = !Face_HasSecondPml && !PMLTerminator_List &&
                   (magnetic || !AnyInLayers(Conformal_CellList.head,
                                             [](const Conformal_Cell& c) { return 3 + c.normal; }));
    const bool e = !Face_HasSecondPml && !Inductor_List && !(magnetic && Case_SubgridCount > 0) &&
                   (Cli_Conformal != 1 ||
                    !AnyInLayers(Conformal_EdgeList.head, [](const Conformal_Edge& c) { return c.axis; }));
    Cpml_FollowKernels(h, e, magnetic);
  }
  ~LayerCorrectionsInKernels() { Cpml_StopFollowingKernels(); }
  LayerCorrectionsInKernels(const LayerCorrectionsInKernels&) = delete;
  LayerCorrectionsInKernels& operator=(const LayerCorrectionsInKernels&) = delete;
};

// The z faces of a perfect conductor zeroed inside the E kernel's rows, for
// the steps of one group run, where nothing that runs between the kernel
// and the PEC faces reads or writes a z-face value of Ex or Ey: no Mur face
// (it reads them), no absorbing layer (its corrections write whole rows on
// the x and y faces), no inductor, no sub-grid step before the faces, and
// no conformal Ex or Ey edge on the two planes.
struct PecFacesInKernel {
  explicit PecFacesInKernel(bool magnetic) {
    bool pec[6], mur = false, cpml = false;
    for (int f = 0; f < 6; ++f) {
      pec[f] = Face_Kind[f] == CaseRecord::kFacePec || Face_Kind[f] == CaseRecord::kFacePecMirror;
      mur = mur || Face_Kind[f] == CaseRecord::kFaceMur;
      cpml = cpml || Face_Kind[f] == CaseRecord::kFaceCpml;
    }
    if (!pec[4] && !pec[5]) return;
    if (mur || cpml || Face_HasSecondPml || Inductor_List || (magnetic && Case_SubgridCount > 0)) return;
    if (Cli_Conformal == 1)
      for (const Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next)
        if (e->axis < 2 && (e->k == Update_RangeE[4] || e->k == Update_RangeE[5])) return;
    PEC_FollowKernel(pec, Field_KernelTable, Update_RangeE);
  }
  ~PecFacesInKernel() { PEC_StopFollowingKernel(); }
  PecFacesInKernel(const PecFacesInKernel&) = delete;
  PecFacesInKernel& operator=(const PecFacesInKernel&) = delete;
};

// One (configuration, group) run from its start to its end-of-run writes.
RunOutcome RunGroup(int c, int g, int groupId, bool magnetic) {
  Worker_ResetRunStart();
  Run_ActiveFileIndex = 0;
  Parallel_BcastInt(Table_SaveOutputOnly[0], Table_ConfigCount * Table_GroupCount);
  Resume_RestoreGroup(c, g, groupId, Table_SaveOutputOnly[c][g]);
  PlaneWave_InitGroup(g);
  int n = 0;
  Parallel_BcastInt(&n);
  int& endStep = Group_EndSteps[std::size_t(g)];
  Parallel_BcastInt(&endStep);
  PoyntingOut_Time_Resume(n, endStep);
  const MaterialRunsOfGroup materialRuns;
  const LayerCorrectionsInKernels layerCorrections(magnetic);
  const PecFacesInKernel pecFaces(magnetic);
  for (; n < endStep; ++n) {
    // Preparation.
    Output_Saved_Step[c][g] = n;
    Table_EndStep[c][g] = endStep;
    Run_EndStep = endStep;
    Source_WindowFactor = Source_TaperFactor(n);
    Comm_Barrier(Mpi_ActiveComm);
    const double tH = Cli_WithSleep ? Comm_Wtime() : 0.0;

    StepH(n, groupId, magnetic);
    if (Cli_WithSleep) ReduceMinTime(Comm_Wtime() - tH);
    RecordH(n, groupId);

    const double tE = Cli_WithSleep ? Comm_Wtime() : 0.0;
    StepE(n, groupId, magnetic);
    if (Cli_WithSleep) ReduceMinTime(Comm_Wtime() - tE);
    RecordE(n, groupId);

    // Outputs and control.
    Field_Output_Step_Freq(n, groupId);
    Parallel_BcastInt(Table_SaveOutputOnly[0], Table_ConfigCount * Table_GroupCount);
    CurrentOnSurface_Update(n);
    ExcitationVoltage_UpdateDFT(n, groupId, Field_Ex, Field_Ey, Field_Ez);
    Field_Output_Step_Time(n, groupId);
    if (Watchdog_Due(n)) Worker_WatchdogCheck(n + 1);
    if (!Worker_FollowStepControl(groupId, n, endStep)) return RunOutcome::LeaveAll;
    SphereOrCylinder_Update(n, Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz);
    if (!Worker_SaveIfDue(c, g, groupId, n)) return RunOutcome::LeaveAll;
  }

  // End of the group run; n is the number of steps done.
  Worker_WatchdogCheck(n);
  ExcitationVoltage_InputPower(groupId);
  Field_Output_Write_End(groupId, n);
  if (FarField_WriteEnd(groupId, n) == 2) return RunOutcome::LeaveAll;
  Parallel_BcastInt(&Run_EndFixed[0]);
  Parallel_BcastInt(&Run_SaveRequest[0]);
  if (Run_StoreAtEnd || Run_SaveRequest[1] || Run_SaveRequest[0] || Group_Count > 1) {
    // The last step done, as process 0 records it (also for a run that had
    // no step left).
    Output_Saved_Step[c][g] = n - 1;
    SaveRun(c, g);
  }
  return RunOutcome::Done;
}

void TimeLoop(bool magnetic) {
  int startConfig = 0;
  int startGroup = 0;
  Resume_FindStart(&startConfig, &startGroup);
  const int configCount = int(Opt_ConfigMap.size());
  for (int c = startConfig; c < configCount; ++c) {
    Run_ConfigIndex = c;
    Worker_LoadConfiguration(c);
    Material_Dump_Configuration(c);
    Solver_InitModules(c);
    PMLTerminator_LinkMaterial();
    PlaneWave_InitConfig();
    int g = 0;
    for (auto it = Group_Map.begin(); it != Group_Map.end(); ++it, ++g) {
      if (c == startConfig && g < startGroup) continue;
      Run_GroupIndex = g;
      if (RunGroup(c, g, *it, magnetic) == RunOutcome::LeaveAll) return;
    }
    PlaneWave_FreeConfig();
    Solver_ResetRunState();
  }
  MaterialNode_FreeList();
  SphereOrCylinder_Out();
}

}  // namespace

bool Worker_FarFieldDue() { return FarField_Due(); }

void Worker_TimeLoop_NonMagnetic() { TimeLoop(false); }
void Worker_TimeLoop_Magnetic() { TimeLoop(true); }

int Worker_Run() {
  Memory_Report(0);
  if (ReadProjectFile() == 2) return 2;
  Parallel_FitTeamToBox();
  Memory_Report(2);
  Solver_SetupTimeStepping();
  Resume_SetupDirectories();
  Grid_BuildLocalToGlobalTables();
  if (Case_PlaneWave) tf_sf_init_planewave_TEL();
  std::string dumps = Cli_MaterialDumps;
  std::transform(dumps.begin(), dumps.end(), dumps.begin(),
                 [](unsigned char ch) { return char(std::tolower(ch)); });
  Cli_MaterialDumps = dumps;
  if (dumps.find('e') != std::string::npos) Material_Dump_Eps();
  if (dumps.find('u') != std::string::npos) Material_Dump_MuSigma();
  if (dumps.find('m') != std::string::npos) Material_Dump_Mu();
  SphereOrCylinder_ReadSpec();
  Field_AllocateMem(Boundary_SetUpFaces);
  Field_DFT_Open_Temp_File();
  Source_WindowEnabled = Source_WindowRequested;
  if (Case_PBCMode) {
    if (!Case_PbcReady)
      Solver_Fatal("Periodic boundaries need the periodic plane-wave settings (worker %d).\n",
                   Mpi_WorkerIndex);
    PBC_Time_Loop();
  } else if (Case_MagneticFlag == 1) {
    Worker_TimeLoop_Magnetic();
  } else {
    Worker_TimeLoop_NonMagnetic();
  }
  // The last reductions, then the release.
  Module_Run(Module_Side::Worker, Module_Phase::Finish, Module_Args());
  Solver_FreeAll();
  Module_Run(Module_Side::Worker, Module_Phase::FreeLast, Module_Args());
  Grid_FreeMem();
  if (Case_SweepFlag) {
    Free_Temp_Material_Memory();
    // The segment datatypes stay committed for the per-configuration
    // re-reads; they are released with the rest of the run.
    Comm_TypeFree(EdgeSegmentType);
    Comm_TypeFree(CellSegmentType);
  }
  Comm_Barrier(Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return 0;
}
