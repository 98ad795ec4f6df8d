// The module blocks of the checkpoint files in their fixed order, the
// process-0 repositioning after a restore and the trackers shared when a
// checkpoint is accepted.
//
// Slots kept empty on both sides until their modules write resume data:
//   worker 8    far field
//   process 0   10 far field
#include "Resume.h"

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "boundaries/Uniaxial_PML.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "circuit/TDR.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Resume.h"
#include "farfield/PBC_RT.h"
#include "frame/Parallel.h"
#include "materials/Dispersive.h"
#include "monitors/Field_at_Point.h"
#include "monitors/Field_in_Box.h"
#include "monitors/Field_on_Line.h"
#include "monitors/Field_on_Plane_Freq.h"
#include "monitors/Field_on_Plane_Time.h"
#include "boundaries/PBC_Fields.h"
#include "ports/Lumped_elements.h"
#include "ports/PMLTerminator.h"
#include "power/Output_Current.h"
#include "power/SurfaceJ.h"
#include "power/poynting.h"
#include "Resume_Field.h"
#include "sources/Excitation_Power.h"
#include "sources/Excitation_Source.h"
#include "sources/Planewave_Source.h"

namespace {

bool Refuse(std::string* why, const char* text) {
  if (why && why->empty()) *why = text;
  return false;
}

// The time-domain plane monitors' ranges (nothing without such a monitor).
bool PlaneTime_MasterBlock_Write(Data_Stream& out) {
  if (Field_on_Plane_Time_Connector_List) Field_on_Plane_Time_WriteResume_Connector(out);
  return out.ok();
}
bool PlaneTime_MasterBlock_Read(Data_Stream& in) {
  if (!Field_on_Plane_Time_Connector_List) return in.ok();
  return Field_on_Plane_Time_ReadResume_Connector(in);
}

// A port result that cannot be put back ends the job with the reason.
void RestoreOrStop(bool ok, const std::string& why) {
  if (!ok) Solver_Fatal("Resume data was lost, program exit! %s\n", why.c_str());
}

}  // namespace

bool Resume_WriteWorkerModules(Data_Stream& out, int outputOnly) {
  if (!outputOnly) {
    if (!Field_WriteResume(out)) return false;
    // The uniaxial layers go with the field state (nothing without a face
    // of that kind).
    if (!UPML_WriteResume(out)) return false;
    if (Case_PBCMode && !PBC_WriteResume(out)) return false;
  }
  if (!Field_on_Plane_Freq_WriteResume(out)) return false;
  if (!Field_on_Line_Freq_WriteResume(out)) return false;
  if (!Field_in_Box_Freq_WriteResume(out)) return false;
  SurfaceJ_WriteResume(out);
  if (!PoyntingOut_Freq_WriteResume(out)) return false;
  if (!FarField_WriteResume(out)) return false;
  if (!outputOnly) {
    if (!ExcitationVoltage_WriteResume(out)) return false;
    if (!Inductor_WriteResume(out)) return false;
    if (!DM_WriteResume(out)) return false;
    if (Case_PlaneWave && !PlaneWave_WriteResume(out)) return false;
    if (!PMLTerminator_WriteResume(out)) return false;
  }
  return out.ok();
}

bool Resume_ReadWorkerModules(Data_Stream& in, int outputOnly, std::string* why) {
  if (!outputOnly) {
    if (!Field_ReadResume(in, why)) return Refuse(why, "the field state does not match");
    if (!UPML_ReadResume(in)) return Refuse(why, "the uniaxial PML block does not match");
    if (Case_PBCMode && !PBC_ReadResume(in)) return Refuse(why, "the periodic block does not match");
  }
  if (!Field_on_Plane_Freq_ReadResume(in, why)) return Refuse(why, "the plane monitor block does not match");
  if (!Field_on_Line_Freq_ReadResume(in, why)) return Refuse(why, "the line monitor block does not match");
  if (!Field_in_Box_Freq_ReadResume(in, why)) return Refuse(why, "the box monitor block does not match");
  if (!SurfaceJ_ReadResume(in, why)) return Refuse(why, "the surface current block does not match");
  if (!PoyntingOut_Freq_ReadResume(in, why)) return Refuse(why, "the Poynting block does not match");
  if (!FarField_ReadResume(in, why)) return Refuse(why, "the far-field block does not match");
  if (!outputOnly) {
    if (!ExcitationVoltage_ReadResume(in, why)) return Refuse(why, "the voltage source block does not match");
    if (!Inductor_ReadResume(in, why)) return Refuse(why, "the inductor block does not match");
    if (!DM_ReadResume(in, why)) return Refuse(why, "the dispersive block does not match");
    if (Case_PlaneWave && !PlaneWave_ReadResume(in, why))
      return Refuse(why, "the plane-wave block does not match");
    if (!PMLTerminator_ReadResume(in, why)) return Refuse(why, "the port terminator block does not match");
  }
  if (!in.ok()) return Refuse(why, "the stream failed");
  // A file of this worker ends with its last block.
  if (in.remaining() != 0) return Refuse(why, "the file holds more data than this worker's modules");
  return true;
}

bool Resume_WriteMasterModules(Data_Stream& out, int c, int g) {
  Excitation_Power_WriteResume_Connector(out);
  SurfaceJ_WriteResume(out);
  if (!PlaneTime_MasterBlock_Write(out)) return false;
  Field_on_Plane_Freq_WriteResume_Connector(out);
  Field_on_Line_Freq_WriteResume_Connector(out);
  Field_in_Box_Freq_WriteResume_Connector(out);
  PoyntingOut_Freq_WriteResume_Connector(out);
  if (!LumpedWavePort_WriteResume_Connector(c, g, out)) return false;
  if (!Port_Output_WriteResume_Connector(c, g, out)) return false;
  if (!FarField_WriteResume_Connector(c, g, out)) return false;
  if (!TDR_WriteResume(c, g, out)) return false;
  return out.ok();
}

bool Resume_ReadMasterModules(Data_Stream& in, int c, int g, std::string* why) {
  Excitation_Power_ReadResume_Connector(in);
  if (!in.ok()) return Refuse(why, "the excitation power block does not match");
  if (!SurfaceJ_ReadResume(in, why)) return Refuse(why, "the surface current block does not match");
  if (!PlaneTime_MasterBlock_Read(in)) return Refuse(why, "the plane time monitor block does not match");
  Field_on_Plane_Freq_ReadResume_Connector(in);
  if (!in.ok()) return Refuse(why, "the plane monitor block does not match");
  if (!Field_on_Line_Freq_ReadResume_Connector(in)) return Refuse(why, "the line monitor block does not match");
  Field_in_Box_Freq_ReadResume_Connector(in);
  if (!in.ok()) return Refuse(why, "the box monitor block does not match");
  if (!PoyntingOut_Freq_ReadResume_Connector(in)) return Refuse(why, "the Poynting block does not match");
  if (!LumpedWavePort_ReadResume_Connector(c, g, in, why)) return Refuse(why, "the port block does not match");
  if (!Port_Output_ReadResume_Connector(c, g, in, why)) return Refuse(why, "the port output block does not match");
  if (!FarField_ReadResume_Connector(c, g, in, why)) return Refuse(why, "the far-field record does not match");
  if (!TDR_ReadResume(c, g, in, why)) return Refuse(why, "the TDR block does not match");
  if (!in.ok()) return Refuse(why, "the stream failed");
  if (in.remaining() != 0) return Refuse(why, "the file holds more data than process 0's modules");
  return true;
}

void Resume_RepositionMaster(int c, int g, int groupId) {
  if (Case_PBCMode) {
    // The periodic loop writes the point, voltage and current files too:
    // they are placed behind the saved step like in the other loops.
    OutputVoltage_Restore_Connector(c, g);
    OutputCurrent_Restore_Connector(c, g);
    Field_at_Point_Restore_Connector(c, g);
    Near_To_Far_PBC_Restore_Connector(c, 0);
    OutputVoltage_Seek_Connector(c, g);
    OutputCurrent_Seek_Connector(c, g);
    Field_at_Point_Seek_Connector(c, g);
    Near_To_Far_PBC_Seek_Connector(c, 0);
    return;
  }
  OutputVoltage_Restore_Connector(c, g);
  OutputCurrent_Restore_Connector(c, g);
  std::string why;
  RestoreOrStop(LumpedWavePort_Restore_Connector(c, g, &why), why);
  RestoreOrStop(Port_Output_Restore_Connector(c, g, &why), why);
  Field_at_Point_Restore_Connector(c, g);
  TDR_Restore(c, g);
  Excitation_Power_Restore_Connector(c, g, groupId);
  OutputVoltage_Seek_Connector(c, g);
  OutputCurrent_Seek_Connector(c, g);
  LumpedWavePort_SeekSamples_Connector(c, g);
  LumpedWavePort_Seek_Connector(c, g);
  Port_Output_SeekSamples_Connector(c, g);
  Port_Output_Seek_Connector(c, g);
  Excitation_Power_Seek_Connector(c, g);
  PoyntingOut_Time_Seek_Connector(c, g);
  PoyntingOut_Freq_Seek_Connector(c, g);
  Field_on_Plane_Time_Seek_Connector(c, g);
  Field_on_Plane_Freq_Seek_Connector(c, g);
  Field_on_Line_Time_Seek_Connector(c, g);
  Field_on_Line_Freq_Seek_Connector(c, g);
  Field_in_Box_Freq_Seek_Connector(c, g);
  Field_at_Point_Seek_Connector(c, g);
  FarField_Seek_Connector(c, g);
  TDR_Seek(c, g);
  Near_To_Far_PBC_Seek_Connector(c, 0);
}

void Resume_ShareTrackers() {
  // Process 0 walks its monitors, the workers theirs; both lists hold the
  // monitors in case order.
  if (Mpi_Rank == 0) {
    for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next)
      for (int b = 0; b < 4; ++b)
        for (int side = 0; side < 2; ++side)
          for (int k = 0; k < 4; ++k) Comm_BcastFloat(&r->ranges[4 * b + k][side], 1, 0, Mpi_ActiveComm);
  } else {
    for (auto* r = Field_on_Plane_Time_List; r; r = r->next)
      for (int b = 0; b < 4; ++b)
        for (int side = 0; side < 2; ++side)
          for (int k = 0; k < 4; ++k) Comm_BcastFloat(&r->extremes[4 * b + k][side], 1, 0, Mpi_ActiveComm);
  }
}
