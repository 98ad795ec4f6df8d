// The "LumpedWavePorts" section of the output index: S_para.dat and its
// record size, the per-step sample files and each port's offset in them,
// the ports' end points, the envelope correlation file and the TDR files of
// the excited ports.
#include "LumpedWavePort.h"

#include "Circuit_Output.h"
#include "case/Case_File.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"

namespace {

void WriteEnd(XmlWriter& w, const char* element, int32_t x, int32_t y, int32_t z) {
  w.queueAttribute("x", OutputIndex_Int(x));
  w.queueAttribute("y", OutputIndex_Int(y));
  w.queueAttribute("z", OutputIndex_Int(z));
  w.startElement(element);
  w.endEmptyElement();
}

}  // namespace

void OutputIndex_LumpedWavePorts(XmlWriter& w) {
  if (!LumpedWavePort_Connector_List) return;
  const long long nF = Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0;
  const int nP = LumpedWavePort_Count();
  int nE = 0;
  bool fourProbe = false;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next) {
    if (r->excited) ++nE;
    if (r->fourProbe) fourProbe = true;
  }
  const bool sMatrix = LumpedWavePort_OnePortPerGroupTest();
  const bool paired = LumpedWavePort_PairedMode != 0;

  w.queueAttribute("directory", Output_FolderName + "/" + "LumpedWavePort");
  w.startElement("LumpedWavePorts");
  if (Case_FieldFreqMin >= 0.0f && Case_FieldFreqMax >= 0.0f && Case_FieldFreqMin <= Case_FieldFreqMax) {
    const bool fiveValues = (paired || sMatrix) && nF > 0;
    const long long size = fiveValues
                               ? 4LL * 5 * LumpedWavePort_RecordsPerConfig() * nF * nP
                               : 4LL * int32_t(2 * int32_t(nF) * nP);
    w.queueAttribute("singleSize", OutputIndex_Int(size));
    w.queueAttribute("fileName", "S_para.dat");
    w.queueAttribute("s_parameter", (sMatrix && nF > 0) || paired ? "1" : "0");
    w.queueAttribute("domain", "1");
    w.startElement("S_para");
    w.endEmptyElement();
  }
  // A four-probe wave port writes no samples of its own: the sample files'
  // records are then not 8 bytes per port.
  if (!fourProbe) {
    w.queueAttribute("fileName", "Voltage_Current");
    w.queueAttribute("domain", "0");
    w.startElement("Voltate_Current");
    w.endEmptyElement();
  }
  int32_t position = 0;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next, ++position) {
    w.queueAttribute("offset", OutputIndex_Int(8 * position));
    w.queueAttribute("group", OutputIndex_Int(r->excited ? r->groupId : 0));
    w.queueAttribute("objectname", r->name);
    w.startElement("LumpedWavePort");
    w.startElement("Position");
    WriteEnd(w, "Startpoint", r->xStart, r->yStart, r->zStart);
    WriteEnd(w, "Endpoint", r->xEnd, r->yEnd, r->zEnd);
    w.endElement();
    w.endElement();
  }
  if (Group_Map.size() == 3 && sMatrix && nF > 0 && nE == 2) {
    w.queueAttribute("singleSize", OutputIndex_Int(int32_t(4 * nF)));
    w.queueAttribute("fileName", "nearfield_ECC.dat");
    w.startElement("NearField_ECC");
    w.endEmptyElement();
  }
  if (TDR_Active != 0 && Case_TDRRequest != 0) {
    // Entry k names the files the TDR writer made for the k-th excited
    // port; a port without them gets no element.
    int k = 0;
    for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next) {
      if (!r->excited) continue;
      if (std::size_t(k) < TDR_TimeFileNames.size()) {
        w.queueAttribute("fileName", TDR_TimeFileNames[std::size_t(k)]);
        w.queueAttribute("objectname", r->name);
        w.startElement("TDR_Time");
        w.endEmptyElement();
      }
      ++k;
    }
    k = 0;
    for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next) {
      if (!r->excited) continue;
      if (std::size_t(k) < TDR_FreqFileNames.size()) {
        w.queueAttribute("singleSize", OutputIndex_Int(int32_t(12 * nF)));
        w.queueAttribute("fileName", TDR_FreqFileNames[std::size_t(k)]);
        w.queueAttribute("objectname", r->name);
        w.startElement("TDR_Freq");
        w.endEmptyElement();
      }
      ++k;
    }
  }
  w.endElement();
}
