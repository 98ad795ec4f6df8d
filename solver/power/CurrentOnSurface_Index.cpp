// The CurrentOnSurfaceOutputs section of the output index: the folder of
// the result files and one element per output whose selected mesh has
// nodes and triangles.
#include "index/OutputIndex.h"

#include "index/XmlWriter.h"
#include "frame/Run_Values.h"
#include "CurrentOnSurface.h"

void OutputIndex_CurrentOnSurfaceOutputs(XmlWriter& w) {
  if (CurrentOnSurface_Connector_Vector.empty()) return;
  w.queueAttribute("domain", "1");
  w.queueAttribute("directory", Output_FolderName + "/" + "CurrentOnSurface");
  w.startElement("CurrentOnSurfaceOutputs");
  for (const CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector) {
    if (o->nodeCount <= 0 || o->triangleCount <= 0) continue;
    w.queueAttribute("objectname", o->name);
    w.startElement("CurrentOnSurfaceOutput");
    w.endElement();
  }
  w.endElement();
}
