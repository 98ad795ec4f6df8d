// The two PoyntingVectors sections of the output index: per output box its
// cell range, the power file (frequency domain) and one element per
// selected face with its file, its cell counts and, in the time domain, the
// extremes recorded so far.  Attributes are queued in reverse file order.
#include <string>

#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"
#include "poynting.h"

using namespace Poynting;

namespace {

const char* const kElements[kFaces] = {"xMin", "xMax", "yMin", "yMax", "zMin", "zMax"};

std::string filePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void position(XmlWriter& w, const int32_t b[6]) {
  w.queueAttribute("startX", OutputIndex_Int(b[0]));
  w.queueAttribute("startY", OutputIndex_Int(b[1]));
  w.queueAttribute("startZ", OutputIndex_Int(b[2]));
  w.queueAttribute("endX", OutputIndex_Int(b[3]));
  w.queueAttribute("endY", OutputIndex_Int(b[4]));
  w.queueAttribute("endZ", OutputIndex_Int(b[5]));
  w.startElement("Position");
  w.endEmptyElement();
}

// hNum and vNum: plain differences along the face's first and second axis.
void counts(int face, const int32_t b[6], long long& h, long long& v) {
  const int a = firstAxis(face), c = secondAxis(face);
  h = (long long)b[a + 3] - b[a];
  v = (long long)b[c + 3] - b[c];
}

}  // namespace

void OutputIndex_PoyntingVector_Freq(XmlWriter& w) {
  w.queueAttribute("domain", "1");
  w.queueAttribute("directory", Output_FolderName + "/" + "PoyntingVector_Freq");
  w.startElement("PoyntingVectors");
  for (const PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next) {
    if (r->portAttached) continue;
    w.queueAttribute("objectname", r->name);
    w.startElement("PoyntingVector");
    position(w, r->globalBox);
    w.queueAttribute("fileName", filePart(r->resultFileName));
    w.startElement("Power");
    w.endEmptyElement();
    for (int f = 0; f < kFaces; ++f) {
      if (!r->faceRequested[f]) continue;
      long long h = 0, v = 0;
      counts(f, r->globalBox, h, v);
      w.queueAttribute("hNum", OutputIndex_Int(h));
      w.queueAttribute("vNum", OutputIndex_Int(v));
      w.queueAttribute("fileName", filePart(r->apertureFileNames[slotOf(f)]));
      w.startElement(kElements[f]);
      w.endEmptyElement();
    }
    w.endElement();
  }
  w.endElement();
}

void OutputIndex_PoyntingVector_Time(XmlWriter& w) {
  w.queueAttribute("domain", "0");
  w.queueAttribute("directory", Output_FolderName + "/" + "PoyntingVector_Time");
  w.startElement("PoyntingVectors");
  for (const PoyntingOutRecord_Time* r = PoyntingOut_Time_Connector_List; r; r = r->next) {
    w.queueAttribute("objectname", r->name);
    w.startElement("PoyntingVector");
    position(w, r->globalBox);
    for (int f = 0; f < kFaces; ++f) {
      if (!r->faceRequested[f]) continue;
      long long h = 0, v = 0;
      counts(f, r->globalBox, h, v);
      w.queueAttribute("min", OutputIndex_Real(r->faceMin[f]));
      w.queueAttribute("max", OutputIndex_Real(r->faceMax[f]));
      w.queueAttribute("hNum", OutputIndex_Int(h));
      w.queueAttribute("vNum", OutputIndex_Int(v));
      w.queueAttribute("fileName", filePart(r->apertureFileNames[slotOf(f)]));
      w.startElement(kElements[f]);
      w.endEmptyElement();
    }
    w.endElement();
  }
  w.endElement();
}
