// The waveguide-port sections of the output index: "Port_Outputs" (the
// per-step sample files, each port's place in their records and in the
// grid, the TDR time files) and "Port_S_para_Outputs" (the S-parameter
// file, the envelope correlation file and the TDR frequency files), the
// latter only when every group examined drives exactly one port.
#include "Circuit_Output.h"

#include "Case_PortOutput.h"

#include "case/Case_File.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"

namespace {

using Int = long long;

// The four attributes of a port's place, in file order positive,
// direction, crossIndex, vNum, hNum, vStart, hStart.
void WritePosition(XmlWriter& w, const PortOutputRecord& r) {
  w.queueAttribute("hStart", OutputIndex_Int(r.hStart));
  w.queueAttribute("vStart", OutputIndex_Int(r.vStart));
  w.queueAttribute("hNum", OutputIndex_Int(r.hCount));
  w.queueAttribute("vNum", OutputIndex_Int(r.vCount));
  w.queueAttribute("crossIndex", OutputIndex_Int(r.refPlane));
  w.queueAttribute("direction", OutputIndex_Int(r.axis));
  w.queueAttribute("positive", r.positive ? "1" : "0");
  w.startElement("Position");
  w.endEmptyElement();
}

// 16 bytes per recorded mode over every record (32-bit, as the files).
int32_t Distance() {
  int32_t d = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    d += 16 * r->modeCount;
  return d;
}

int ExcitedCount() {
  int n = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    if (r->excited) ++n;
  return n;
}

// Every group examined drives exactly one waveguide port and the case has
// output frequencies; the all-excited group of a job with several groups
// is not examined.  Leaves Port_Excitation_GroupCount as it found it.
bool OnePortPerGroup() {
  const int32_t runCount = Port_Excitation_GroupCount;
  const int G = int(Group_Map.size());
  bool pass = true;
  for (const int k : Group_Map) {
    if (G > 1 && k == Group_AllExcitedId) continue;
    Port_Excitation_CountInGroup(k);
    if (Port_Excitation_GroupCount != 1 || Case_FieldFreqCount <= 0) pass = false;
  }
  Port_Excitation_GroupCount = runCount;
  return pass;
}

// The TDR entry of the j-th excited record, when the writer made its file.
const std::string* TdrName(const std::vector<std::string>& names, int j) {
  return std::size_t(j) < names.size() ? &names[std::size_t(j)] : nullptr;
}

bool TdrInEffect() { return TDR_Active != 0 && Case_TDRRequest != 0; }

}  // namespace

void OutputIndex_Port_Outputs(XmlWriter& w) {
  if (!Port_Output_Connector_List) return;
  w.queueAttribute("distance", OutputIndex_Int(Distance()));
  w.queueAttribute("fileName", "Port_Output");
  w.queueAttribute("domain", "0");
  w.queueAttribute("directory", Output_FolderName + "/" + "Port_Output");
  w.startElement("Port_Outputs");
  int32_t offset = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    w.queueAttribute("vc", Port_Output_PathMode ? "1" : "0");
    w.queueAttribute("objectname", r->name);
    w.queueAttribute("offset", OutputIndex_Int(offset));
    w.queueAttribute("group", OutputIndex_Int(r->key));
    w.startElement("Port_Output");
    WritePosition(w, *r);
    offset += 16 * r->modeCount;
    w.endElement();
  }
  if (TdrInEffect()) {
    int j = 0;
    for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
      if (!r->excited) continue;
      if (const std::string* file = TdrName(TDR_TimeFileNames, j)) {
        w.queueAttribute("fileName", *file);
        w.queueAttribute("objectname", r->name);
        w.startElement("TDR_Time");
        w.endEmptyElement();
      }
      ++j;
    }
  }
  w.endElement();
}

void OutputIndex_Port_S_para_Outputs(XmlWriter& w) {
  if (!Port_Output_Connector_List) return;
  const bool onePort = OnePortPerGroup();
  if (Case_FieldFreqMin < 0.0f || Case_FieldFreqMax < 0.0f || Case_FieldFreqMin > Case_FieldFreqMax ||
      !onePort)
    return;
  const Int nF = Case_FieldFreqCount;
  const Int records = LumpedWavePort_RecordsPerConfig();
  const Int P = Port_Output_Count();
  w.queueAttribute("singleSize", OutputIndex_Int(20 * records * nF * P));
  w.queueAttribute("distance", OutputIndex_Int(Distance()));
  w.queueAttribute("fileName", "Port_S_Para_Output.dat");
  w.queueAttribute("s_parameter", "1");
  w.queueAttribute("domain", "1");
  w.queueAttribute("directory", Output_FolderName + "/" + "Port_Output");
  w.startElement("Port_S_para_Outputs");
  int32_t offset = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    w.queueAttribute("objectname", r->name);
    w.queueAttribute("offset", OutputIndex_Int(offset));
    w.queueAttribute("group", OutputIndex_Int(r->key));
    w.startElement("Port_S_para_Output");
    WritePosition(w, *r);
    offset += 16 * r->modeCount;
    w.endElement();
  }
  if (Group_Map.size() == 3 && ExcitedCount() == 2) {
    w.queueAttribute("singleSize", OutputIndex_Int(int32_t(4 * nF)));
    w.queueAttribute("fileName", "nearfield_ECC.dat");
    w.startElement("NearField_ECC");
    w.endEmptyElement();
  }
  if (TdrInEffect()) {
    int j = 0;
    for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
      if (!r->excited) continue;
      if (const std::string* file = TdrName(TDR_FreqFileNames, j)) {
        w.queueAttribute("singleSize", OutputIndex_Int(int32_t(12 * nF)));
        w.queueAttribute("fileName", *file);
        w.queueAttribute("objectname", r->name);
        w.startElement("TDR_Freq");
        w.endEmptyElement();
      }
      ++j;
    }
  }
  w.endElement();
}
