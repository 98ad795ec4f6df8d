// The periodic reflection and transmission sections of the output index:
// the time records ("Near_To_Far_PBC", domain 0) and the spectra file
// ("Near_To_Far_PBC_S_Para.dat", domain 1), each with the z position of
// the reflection and the transmission plane.
#include <string>

#include "case/Case_File.h"
#include "Case_FarField.h"
#include "PBC_RT.h"
#include "frame/Grid.h"
#include "frame/Run_Values.h"
#include "sources/Case_PlaneWave.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"

namespace {

// The absolute z of a plane, summed in single precision.
std::string planeRef(int plane) {
  const float z = Grid_NodeZ ? Grid_OriginZ + Grid_NodeZ[plane] : Grid_OriginZ;
  return OutputIndex_Real(z);
}

void planeChildren(XmlWriter& w) {
  if (PBC_RT_Settings.reflection) {
    w.queueAttribute("ref", planeRef(Near_To_Far_PBC_ReflectionPlane));
    w.startElement("Reflection");
    w.endEmptyElement();
  }
  if (PBC_RT_Settings.transmission) {
    w.queueAttribute("ref", planeRef(Near_To_Far_PBC_TransmissionPlane));
    w.startElement("Transmission");
    w.endEmptyElement();
  }
}

}  // namespace

void OutputIndex_Near_To_Far_PBC(XmlWriter& w) {
  w.queueAttribute("fileName", "Near_To_Far_PBC");
  w.queueAttribute("domain", "0");
  w.queueAttribute("directory", Output_FolderName + "/PBC");
  w.startElement("PBC");
  planeChildren(w);
  w.endElement();
}

void OutputIndex_PBC_S_Para(XmlWriter& w) {
  const int sides = int(PBC_RT_Settings.reflection != 0) + int(PBC_RT_Settings.transmission != 0);
  if (Case_FieldFreqCount < 1 || sides == 0 || !(PBC_IncidentExUsed || PBC_IncidentEyUsed)) return;
  const int64_t size = PBC_RT_BlockBytes(Case_FieldFreqCount, PBC_RT_Settings.modeCount, sides);
  w.queueAttribute("singleSize", OutputIndex_Int(size));
  w.queueAttribute("fileName", "Near_To_Far_PBC_S_Para.dat");
  w.queueAttribute("domain", "1");
  w.queueAttribute("directory", Output_FolderName + "/PBC");
  w.startElement("PBC");
  planeChildren(w);
  w.endElement();
}
