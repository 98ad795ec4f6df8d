// The "Field_at_Points" section of the output index.
#include "Field_at_Point.h"

#include <cstdint>
#include <string>

#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"

// ---- point monitors ----

namespace {

bool PointHasElectric(int32_t flags) { return (flags & 3) != 0; }
bool PointHasMagnetic(int32_t flags) { return (flags & 12) != 0; }

// Bytes of one monitor in a time-step record of the point file: a monitor
// with neither group still takes all six values.
int32_t PointRecordBytes(int32_t flags) {
  // Must agree with Field_at_Point_RecordBytes, which fixes the real layout of the file; otherwise
  // the offsets in the index point at wrong values.
  return PointHasElectric(flags) != PointHasMagnetic(flags) ? 12 : 24;
}

void EnabledComponent(XmlWriter& writer, const char* name) {
  // The attribute is queued first because it belongs to the element started next.
  writer.queueAttribute("enabled", "true");
  writer.startElement(name);
  writer.endEmptyElement();
}

}  // namespace

// Takes two passes over the list, since the total record length is an attribute of the outer
// element and must be known before the points are written. Masks 1, 5 and 4 give a distance of 48
// and offsets 0, 12 and 36. List order must be the order in which the records are written.
void OutputIndex_Field_at_Points(XmlWriter& writer) {
  int32_t distance = 0;
  for (const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List; p; p = p->next)
    distance += PointRecordBytes(p->components);

  writer.queueAttribute("fileName", "field_at_point");
  writer.queueAttribute("distance", OutputIndex_Int(distance));
  writer.queueAttribute("domain", "0");
  writer.queueAttribute("directory", Output_FolderName + "/" + "Field_at_Point");
  writer.startElement("Field_at_Points");

  int32_t offset = 0;
  for (const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List; p; p = p->next) {
    writer.queueAttribute("objectname", p->name);
    writer.queueAttribute("offset", OutputIndex_Int(offset));
    writer.startElement("Field_at_Point");

    writer.queueAttribute("xIndex", OutputIndex_Int(p->x));
    writer.queueAttribute("yIndex", OutputIndex_Int(p->y));
    writer.queueAttribute("zIndex", OutputIndex_Int(p->z));
    writer.startElement("Position");
    writer.endEmptyElement();

    // A point with neither field gets an empty Flag element, yet still advances the offset by 24
    // bytes.
    writer.startElement("Flag");
    if (PointHasElectric(p->components)) {
      EnabledComponent(writer, "Ex");
      EnabledComponent(writer, "Ey");
      EnabledComponent(writer, "Ez");
    }
    if (PointHasMagnetic(p->components)) {
      EnabledComponent(writer, "Hx");
      EnabledComponent(writer, "Hy");
      EnabledComponent(writer, "Hz");
    }
    writer.endElement();  // Flag
    writer.endElement();  // Field_at_Point
    offset += PointRecordBytes(p->components);
  }
  writer.endElement();  // Field_at_Points
}
