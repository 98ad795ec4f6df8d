// The Field_in_Boxs section of the output index: per box monitor its name,
// its extent, the slicing axis of its distribution files and the names of
// the result files that hold its results.
#include <string>

#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "Field_in_Box.h"

namespace {

// Keeps what follows the last slash, so "out/a.dat" gives "a.dat"; a path with no slash comes back
// unchanged. The folder itself goes once into the section's directory attribute.
std::string fileOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Attributes are queued ahead of the startElement they belong to, so a queueAttribute group must
// stay directly before its element; moved past it, the values would land on the next one.
void OutputIndex_Field_in_Box_Freq(XmlWriter& w) {
  w.queueAttribute("domain", "1");
  w.queueAttribute("directory", Output_FolderName + "/" + "Field_in_Box_Freq");
  w.startElement("Field_in_Boxs");
  for (const Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
    w.queueAttribute("objectname", r->name);
    w.startElement("Field_in_Box");
    w.queueAttribute("startX", std::to_string(r->x0));
    w.queueAttribute("startY", std::to_string(r->y0));
    w.queueAttribute("startZ", std::to_string(r->z0));
    w.queueAttribute("endX", std::to_string(r->x1));
    w.queueAttribute("endY", std::to_string(r->y1));
    w.queueAttribute("endZ", std::to_string(r->z1));
    w.queueAttribute("direction", std::to_string(r->direction));
    w.startElement("Position");
    w.endEmptyElement();
    if (r->flags & kBoxSar) {
      w.queueAttribute("fileName", fileOf(r->paths[Field_in_Box_Freq_Connector_Node::kSarFile]));
      w.queueAttribute("Enabled", "true");
      w.startElement("SAR");
      w.endEmptyElement();
    }
    if (r->flags & kBoxHeat) {
      w.queueAttribute("fileName", fileOf(r->paths[Field_in_Box_Freq_Connector_Node::kHeatFile]));
      w.queueAttribute("Enabled", "true");
      w.startElement("Heat");
      w.endEmptyElement();
    }
    // The Distribution element is written for every box, whatever its flags, and the two tests
    // below decide only its children. With flags 5 (SAR without distribution files) the box gets
    // its SAR entry above but an empty Distribution; with flags 3 it gets both entries in both
    // places.
    w.startElement("Distribution");
    if ((r->flags & kBoxSar) && !(r->flags & kBoxNoDistribution)) {
      w.queueAttribute("sarDistributionFile", fileOf(r->paths[Field_in_Box_Freq_Connector_Node::kDistSarFile]));
      w.queueAttribute("enabled", "true");
      w.startElement("SAR");
      w.endEmptyElement();
    }
    if ((r->flags & kBoxHeat) && !(r->flags & kBoxNoDistribution)) {
      w.queueAttribute("heatDistributionFile", fileOf(r->paths[Field_in_Box_Freq_Connector_Node::kDistHeatFile]));
      w.queueAttribute("enabled", "true");
      w.startElement("Heat");
      w.endEmptyElement();
    }
    // Closes Distribution, then the Field_in_Box opened at the top of the loop.
    w.endElement();
    w.endElement();
  }
  // Reached for an empty list too, which leaves a section without boxes.
  w.endElement();
}
