// The "Opmitization_Output" section of the output index (the spelling is
// the one readers of the index know): the far-field pattern files and
// S_para_opt.dat of a port-scan job, with the record size of the latter.
#include "index/OutputIndex.h"

#include <cmath>

#include "index/XmlWriter.h"
#include "case/Case_File.h"
#include "Circuit_Output.h"
#include "LumpedWavePort.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planar_Excitation.h"

namespace {

// Every group examined drives one lumped or wave port through exactly one
// of: one voltage excitation, one current excitation; no waveguide port,
// planar excitation or plane wave in the case.  Leaves
// LumpedWavePort_ActiveCount as it found it.
bool LumpedPortTest() {
  const int runCount = LumpedWavePort_ActiveCount;
  const int G = int(Group_Map.size());
  const bool otherSources = Port_Excitation_Count != 0 || ExcitationPlanar_Connector_List || PlaneWave_Enabled();
  bool pass = true;
  for (const int k : Group_Map) {
    if (G > 1 && k == Group_AllExcitedId) continue;
    int v = 0, i = 0;
    Excitation_CountActive(k, v, i);
    if (LumpedWavePort_ActiveCount != 1 || (v == 1) == (i == 1) || otherSources) pass = false;
  }
  LumpedWavePort_ActiveCount = runCount;
  return pass;
}

// Every group, the all-excited one included, drives one waveguide port.
// Leaves Port_Excitation_GroupCount as it found it.
bool WaveguidePortTest() {
  const int32_t runCount = Port_Excitation_GroupCount;
  bool pass = true;
  for (const int k : Group_Map) {
    Port_Excitation_CountInGroup(k);
    if (Port_Excitation_GroupCount != 1 || Case_FieldFreqCount <= 0) pass = false;
  }
  Port_Excitation_GroupCount = runCount;
  return pass;
}

// The ports share the first port's resistance within 1e-6 ohm.
bool CommonResistance(float& resistance) {
  resistance = LumpedWavePort_Connector_List->resistance;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next)
    if (std::fabs(resistance - r->resistance) > 1e-6f) return false;
  return true;
}

}  // namespace

bool OutputIndex_HasOptimization_Output() {
  return Case_PortScan == 1 &&
         (FarField_Settings.enabled || LumpedWavePort_Connector_List || Port_Output_Connector_List);
}

void OutputIndex_Optimization_Output(XmlWriter& w) {
  const long long nF = Case_FieldFreqCount;
  const int32_t singleSize = int32_t(8 * nF * (long long)Group_Map.size());
  w.queueAttribute("directory", Output_FolderName + "/" + "Optimization");
  w.startElement("Opmitization_Output");
  if (FarField_Settings.enabled) {
    if (FarField_Settings.phiCut) {
      w.queueAttribute("fileName", "farfield_2d_phi_Opt.dat");
      w.startElement("FarField_2D_phi_Opt");
      w.endEmptyElement();
    }
    if (FarField_Settings.thetaCut) {
      w.queueAttribute("fileName", "farfield_2d_theta_Opt.dat");
      w.startElement("FarField_2D_theta_Opt");
      w.endEmptyElement();
    }
  }
  if (LumpedWavePort_Connector_List && LumpedPortTest() && nF > 0 && Case_PortScan == 1) {
    float resistance = 0.0f;
    const bool common = CommonResistance(resistance);
    w.queueAttribute("singleSize", OutputIndex_Int(singleSize));
    w.queueAttribute("resistance", common ? OutputIndex_Real(resistance) : std::string("0"));
    w.queueAttribute("fileName", "S_para_opt.dat");
    w.queueAttribute("domain", "1");
    w.queueAttribute("portNo", OutputIndex_Int(LumpedWavePort_Count()));
    w.startElement("S_para_Opt");
    w.endEmptyElement();
  }
  if (Port_Output_Connector_List && WaveguidePortTest() && nF > 0 && Case_PortScan == 1) {
    w.queueAttribute("singleSize", OutputIndex_Int(singleSize));
    w.queueAttribute("fileName", "S_para_opt.dat");
    w.queueAttribute("domain", "1");
    w.queueAttribute("portNo", OutputIndex_Int(Port_Output_Count()));
    w.startElement("S_para_Opt");
    w.endEmptyElement();
  }
  w.endElement();
}
