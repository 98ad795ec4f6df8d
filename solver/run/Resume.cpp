#include "Resume.h"

#include "base/Data_Stream.h"
#include "monitors/Field_on_Line.h"
#include "monitors/Field_in_Box.h"
#include "monitors/Field_on_Plane_Freq.h"
#include "power/poynting.h"
#include "sources/Excitation_Source.h"
#include "sources/Planewave_Source.h"
#include "materials/Dispersive.h"
#include "case/Case_File.h"
#include "base/Memory_Alloc.h"
#include "ports/Lumped_elements.h"
#include "case/Opt_Parameters.h"
#include "power/SurfaceJ.h"
#include "frame/Solver_Options.h"
#include "Solver_Setup.h"


int Resume_FromFirstRun = 0;
int Run_ActiveFileIndex = 0;

namespace {

template <typename T>
T** AllocateTable(int type) {
  T** t = reinterpret_cast<T**>(
      Array_Allocate2D(std::size_t(Table_ConfigCount), std::size_t(Table_GroupCount), type));
  if (!t) Memory_AllocationError("Resume_SetupDirectories");
  return t;
}

template <typename T>
void FreeTable(T**& t) {
  Array_Free2D(reinterpret_cast<void**>(t));
  t = nullptr;
}

}  // namespace

void Resume_SetupDirectories() {
  Resume_FreeTables();
  Table_ConfigCount = int(Opt_ConfigMap.size());
  Table_GroupCount = int(Group_Map.size());
  Table_EndStep = AllocateTable<int>(Array_Int32);
  Output_Saved_Step = AllocateTable<int>(Array_Int32);
  Table_Convergence = AllocateTable<float>(Array_Float);
  Table_Saved = AllocateTable<int>(Array_Int32);
  Table_SaveOutputOnly = AllocateTable<int>(Array_Int32);
  Table_ActiveFile = AllocateTable<int>(Array_Int32);
  for (int c = 0; c < Table_ConfigCount; ++c)
    for (int g = 0; g < Table_GroupCount; ++g) Table_Convergence[c][g] = 1.0f;
}

bool Resume_ReadSetting() { return false; }

void Resume_Restore(int, int, int, int) {
}

void Resume_FindStart(int* config, int* group) {
  if (!Run_ResumeRequested) return;
  if (!Resume_ReadSetting()) {
    Run_ResumeRequested = 0;
  } else if (!Resume_FromFirstRun) {
    *config = Run_ConfigIndex;
    *group = Run_GroupIndex;
  }
}

void Resume_RestoreGroup(int config, int group, int groupId, int outputOnly) {
  if (!Run_ResumeRequested) return;
  Resume_Restore(config, group, groupId, outputOnly);
}

void Resume_Save(int, int, int) {
}

void Resume_WriteSetting(int, int) {
}

void Resume_FreeTables() {
  FreeTable(Table_EndStep);
  FreeTable(Output_Saved_Step);
  FreeTable(Table_Convergence);
  FreeTable(Table_Saved);
  FreeTable(Table_SaveOutputOnly);
  FreeTable(Table_ActiveFile);
}

bool Resume_WriteWorkerModules(Data_Stream& out, int outputOnly) {
  if (!Field_on_Plane_Freq_WriteResume(out)) return false;
  if (!Field_on_Line_Freq_WriteResume(out)) return false;
  if (!Field_in_Box_Freq_WriteResume(out)) return false;
  if (!PoyntingOut_Freq_WriteResume(out)) return false;
  SurfaceJ_WriteResume(out);
  if (!outputOnly && !ExcitationVoltage_WriteResume(out)) return false;
  if (!outputOnly && !Inductor_WriteResume(out)) return false;
  if (!outputOnly && !DM_WriteResume(out)) return false;
  if (!outputOnly && Case_PlaneWave && !PlaneWave_WriteResume(out)) return false;
  return out.ok();
}

bool Resume_ReadWorkerModules(Data_Stream& in, int outputOnly, std::string* why) {
  if (!Field_on_Plane_Freq_ReadResume(in, why)) return false;
  if (!Field_on_Line_Freq_ReadResume(in, why)) return false;
  if (!Field_in_Box_Freq_ReadResume(in, why)) return false;
  if (!PoyntingOut_Freq_ReadResume(in, why)) return false;
  if (!SurfaceJ_ReadResume(in, why)) return false;
  if (!outputOnly && !ExcitationVoltage_ReadResume(in, why)) return false;
  if (!outputOnly && !Inductor_ReadResume(in, why)) return false;
  if (!outputOnly && !DM_ReadResume(in, why)) return false;
  if (!outputOnly && Case_PlaneWave && !PlaneWave_ReadResume(in, why)) return false;
  return true;
}
