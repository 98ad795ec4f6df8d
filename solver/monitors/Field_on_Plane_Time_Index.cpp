// The time-domain Field_on_Planes section of the output index: per monitor
// its file and one empty element per recorded block with the rectangle of
// global indices that the block covers and the block's current range.
#include "index/OutputIndex.h"

#include <string>

#include "index/XmlWriter.h"
#include "frame/Run_Values.h"
#include "Field_on_Plane_Time.h"

using namespace PlaneTime;

namespace {

// Indexed by component number, so the order must stay group times 4 plus axis; the entry becomes
// the element name.
const char* const kNames[16] = {"Ex", "Ey", "Ez", "Et", "Hx", "Hy", "Hz", "Ht",
                                "Jx", "Jy", "Jz", "Jt", "Mx", "My", "Mz", "Mt"};

void component(XmlWriter& w, int c, const Field_on_Plane_Time_Connector_Node& r) {
  bool ep = false, eq = false;
  edgesAlong(c, r.orientation, ep, eq);
  int32_t end[3] = {r.bounds[3], r.bounds[4], r.bounds[5]};
  // A component on edges has one value fewer than there are nodes, so its last index drops by one.
  // With orientation 0, P is x, so x bounds 2 to 10 give endX 9 when the values lie on edges along
  // P and 10 otherwise.
  if (ep) end[pAxis(r.orientation)] -= 1;
  if (eq) end[qAxis(r.orientation)] -= 1;
  w.queueAttribute("min", OutputIndex_Real(r.ranges[c][0]));
  w.queueAttribute("max", OutputIndex_Real(r.ranges[c][1]));
  w.queueAttribute("disp", "0");
  w.queueAttribute("endZ", OutputIndex_Int(end[2]));
  w.queueAttribute("startZ", OutputIndex_Int(r.bounds[2]));
  w.queueAttribute("endY", OutputIndex_Int(end[1]));
  w.queueAttribute("startY", OutputIndex_Int(r.bounds[1]));
  w.queueAttribute("endX", OutputIndex_Int(end[0]));
  w.queueAttribute("startX", OutputIndex_Int(r.bounds[0]));
  w.startElement(kNames[c]);
  w.endEmptyElement();
}

}  // namespace

void OutputIndex_Field_on_Plane_Time(XmlWriter& w) {
  w.queueAttribute("domain", "0");
  w.queueAttribute("directory", Output_FolderName + "/" + "Field_on_Plane_Time");
  w.startElement("Field_on_Planes");
  for (const Field_on_Plane_Time_Connector_Node* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    // The part after the last slash is enough, since the directory is already an attribute of the
    // parent element; a path without a slash is taken whole.
    const std::size_t slash = r->filePath.rfind('/');
    w.queueAttribute("objectname", r->name);
    w.queueAttribute("fileName", slash == std::string::npos ? r->filePath : r->filePath.substr(slash + 1));
    w.startElement("Field_on_Plane");
    for (int g = 0; g < 4; ++g) {
      if (!selects(r->mask, r->orientation, g)) continue;
      // blocks gives the sending order, so the elements come in the order of the recorded blocks.
      for (int c : blocks(g, r->orientation)) component(w, c, *r);
    }
    w.endElement();
  }
  w.endElement();
}
