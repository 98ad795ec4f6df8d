// The SurfaceCurrents section of the output index: per output its box and
// one entry per frequency.
#include "SurfaceJ.h"

#include "base/Path_Component.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"

void OutputIndex_SurfaceCurrents(XmlWriter& writer) {
  writer.queueAttribute("domain", "1");
  writer.queueAttribute("directory", Output_FolderName + "/" + "SurfaceCurrent");
  writer.startElement("SurfaceCurrents");
  for (const SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) {
    // The folder as made; the object keeps the name as the case has it.
    writer.queueAttribute("objectname", r->name);
    writer.queueAttribute("subDirectory", Path_Component(r->name));
    writer.startElement("SurfaceCurrent");
    writer.queueAttribute("endZ", OutputIndex_Int(r->box[5]));
    writer.queueAttribute("endY", OutputIndex_Int(r->box[3]));
    writer.queueAttribute("endX", OutputIndex_Int(r->box[1]));
    writer.queueAttribute("startZ", OutputIndex_Int(r->box[4]));
    writer.queueAttribute("startY", OutputIndex_Int(r->box[2]));
    writer.queueAttribute("startX", OutputIndex_Int(r->box[0]));
    writer.startElement("Position");
    writer.endEmptyElement();
    for (int i = 0; i < r->freqCount; ++i) {
      writer.queueAttribute("subDirectory", "Freq" + std::to_string(i));
      writer.queueAttribute("frequencyIndex", std::to_string(i));
      writer.startElement("J");
      writer.endEmptyElement();
    }
    writer.endElement();
  }
  writer.endElement();
}
