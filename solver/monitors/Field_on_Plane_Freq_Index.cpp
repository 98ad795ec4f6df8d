// The frequency-domain plane section of the output index: per monitor its
// file, the bytes one run occupies in it and one element per component
// with the rectangle of global indices that its values cover.
#include <string>

#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "Field_on_Plane_Freq.h"

using namespace PlaneFreq;

namespace {

const char* const kNames[12] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz", "Jx", "Jy", "Jz", "Mx", "My", "Mz"};
const char* const kTotals[4] = {"Et", "Ht", "Jt", "Mt"};

// One component element: the record's start values, the end values one
// lower along the in-plane axes on which the values lie on cells.
void component(XmlWriter& w, const char* name, const Field_on_Plane_Freq_Connector_Node& r, bool cu, bool cv) {
  int32_t end[3] = {r.bounds[3], r.bounds[4], r.bounds[5]};
  if (cu) end[uAxis(r.orientation)] -= 1;
  if (cv) end[vAxis(r.orientation)] -= 1;
  w.queueAttribute("disp", "0");
  w.queueAttribute("endZ", std::to_string(end[2]));
  w.queueAttribute("startZ", std::to_string(r.bounds[2]));
  w.queueAttribute("endY", std::to_string(end[1]));
  w.queueAttribute("startY", std::to_string(r.bounds[1]));
  w.queueAttribute("endX", std::to_string(end[0]));
  w.queueAttribute("startX", std::to_string(r.bounds[0]));
  w.startElement(name);
  w.endEmptyElement();
}

}  // namespace

void OutputIndex_Field_on_Plane_Freq(XmlWriter& w) {
  w.queueAttribute("domain", "1");
  w.queueAttribute("directory", Output_FolderName + "/" + "Field_on_Plane_Freq");
  w.startElement("Field_on_Planes");
  for (const Field_on_Plane_Freq_Connector_Node* r = Field_on_Plane_Freq_Connector_List; r; r = r->next) {
    const std::size_t slash = r->filePath.rfind('/');
    const std::string file = slash == std::string::npos ? r->filePath : r->filePath.substr(slash + 1);
    w.queueAttribute("singleSize", std::to_string(r->recordBytes * int64_t(r->freqCount)));
    w.queueAttribute("objectname", r->name);
    w.queueAttribute("fileName", file);
    w.startElement("Field_on_Plane");
    const int o = r->orientation;
    if (o >= 0 && o <= 2) {
      for (int g = 0; g < 4; ++g) {
        if (!writes(r->mask, o, g)) continue;
        for (int c : groupComponents(g, o)) {
          bool cu = false, cv = false;
          cellsAlong(c, o, cu, cv);
          component(w, kNames[c], *r, cu, cv);
        }
        component(w, kTotals[g], *r, true, true);
      }
      if (r->sar) component(w, "Bio", *r, true, true);
    }
    w.endElement();
  }
  w.endElement();
}
