// tile_volume FILE...: for every STEP tile file, one line "FILE VOLUME
// XLOW YLOW ZLOW XHIGH YHIGH ZHIGH" (drawing units), or "FILE unreadable
// MESSAGE".  Used by the mutation run of the tiler.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Modeller_Import.h"
#include "Modeller_Query.h"
#include "Modeller_Session.h"

int main(int argc, char** argv) {
  Modeller::startSession();
  int bad = 0;
  for (int k = 1; k < argc; ++k) {
    std::ifstream in(argv[k]);
    std::stringstream text;
    text << in.rdbuf();
    Modeller::Body body;
    double mm = 0.0, volume = 0.0;
    Modeller::Box3 box;
    Modeller::Outcome o = Modeller::readBody(text.str(), body, mm);
    if (o.ok()) o = Modeller::volumeOf(body, volume);
    if (o.ok()) o = Modeller::tightBox(body, box);
    if (!o.ok()) {
      std::printf("%s unreadable %s\n", argv[k], o.message().c_str());
      ++bad;
      continue;
    }
    std::printf("%s %.12g %.9g %.9g %.9g %.9g %.9g %.9g\n", argv[k], volume, box.low.x, box.low.y, box.low.z,
                box.high.x, box.high.y, box.high.z);
  }
  Modeller::stopSession();
  return bad ? 1 : 0;
}
