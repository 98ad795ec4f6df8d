// The two Field_on_Lines sections of the output index: time-domain and
// frequency-domain line monitors.
#include "index/OutputIndex.h"

#include <string>

#include "index/XmlWriter.h"
#include "frame/Run_Values.h"
#include "Field_on_Line.h"

namespace {

// Keeps the text after the last '/', so "out/lines/a.dat" gives "a.dat"; a path without '/' comes
// back whole, and one ending in '/' gives an empty string.
std::string filePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flag and its component elements; the end index along the line is written
// one less for the components with one value fewer.
template <class Node>
void flagElement(XmlWriter& writer, const Node& r) {
  // Must come before end[r.axis] is indexed below; a node with another axis gets no Flag element
  // at all.
  if (r.axis < 0 || r.axis > 2) return;
  writer.startElement("Flag");
  static const char* const names[6] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz"};
  for (int c = 0; c < 6; ++c) {
    if (c < 3 ? !Line_WantsE(uint32_t(r.components)) : !Line_WantsH(uint32_t(r.components))) continue;
    // Asking for a line of 0 cells returns 0 for a component with m values and 1 for one with m +
    // 1. Along axis 0, Ex, Hy and Hz are therefore shortened.
    const bool shortened = Line_ComponentCount(r.axis, c, 0) == 0;
    // A fresh copy for each component, so the decrement never carries over: with x bounds 2 to 10
    // on axis 0, Ex ends at 9 and Ey still at 10.
    int32_t end[3] = {r.bounds[3], r.bounds[4], r.bounds[5]};
    if (shortened) end[r.axis] -= 1;
    // Attributes are queued ahead of the startElement call that opens their element.
    writer.queueAttribute("startX", OutputIndex_Int(r.bounds[0]));
    writer.queueAttribute("startY", OutputIndex_Int(r.bounds[1]));
    writer.queueAttribute("startZ", OutputIndex_Int(r.bounds[2]));
    writer.queueAttribute("endX", OutputIndex_Int(end[0]));
    writer.queueAttribute("endY", OutputIndex_Int(end[1]));
    writer.queueAttribute("endZ", OutputIndex_Int(end[2]));
    writer.queueAttribute("enabled", "true");
    writer.startElement(names[c]);
    writer.endEmptyElement();
  }
  writer.endElement();
}

}  // namespace

// An empty list still writes the section, without children.
void OutputIndex_Field_on_Line_Time(XmlWriter& writer) {
  writer.queueAttribute("domain", "0");
  writer.queueAttribute("directory", Output_FolderName + "/" + "Field_on_Line_Time");
  writer.startElement("Field_on_Lines");
  for (const Field_on_Line_Time_Connector_Node* r = Field_on_Line_Time_Connector_List; r; r = r->next) {
    writer.queueAttribute("objectname", r->name);
    writer.queueAttribute("fileName", filePart(r->fileName));
    writer.startElement("Field_on_Line");
    flagElement(writer, *r);
    writer.endElement();
  }
  writer.endElement();
}

void OutputIndex_Field_on_Line_Freq(XmlWriter& writer) {
  writer.queueAttribute("domain", "1");
  writer.queueAttribute("directory", Output_FolderName + "/" + "Field_on_Line_Freq");
  writer.startElement("Field_on_Lines");
  for (const Field_on_Line_Freq_Connector_Node* r = Field_on_Line_Freq_Connector_List; r; r = r->next) {
    // Bytes of one run's block, widened before multiplying: 4824-byte records at 10 frequencies
    // give 48240.
    writer.queueAttribute("singleSize", OutputIndex_Int(int64_t(r->recordSize) * r->freqCount));
    writer.queueAttribute("objectname", r->name);
    writer.queueAttribute("fileName", filePart(r->fileName));
    writer.startElement("Field_on_Line");
    flagElement(writer, *r);
    writer.endElement();
  }
  writer.endElement();
}
