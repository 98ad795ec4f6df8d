// Record 140 (surface currents in a box): process 0's reader, which
// validates the record and broadcasts it, and the workers' receiver.  The
// order of the broadcasts is the protocol.
#include <algorithm>

#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "monitors/Case_Monitor.h"
#include "SurfaceJ.h"

using namespace CaseRecord;
using namespace CaseValue;

void ReadSurfaceJ_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  const float first = s.readF32(), last = s.readF32(), step = s.readF32();
  const int count = s.readI16();
  Case_CheckRead(s, kSurfaceCurrent, start);
  Case_CheckCount(s, kSurfaceCurrent, start, count < 0 ? 0 : count, 4, 32767, "frequency count");
  std::vector<float> list(static_cast<std::size_t>(count > 0 ? count : 0));
  for (float& f : list) f = s.readF32();
  std::vector<float> freqs = Monitor_PointFrequencies(first, last, step, list);
  if (Source_Periodic) freqs = {1.0f / Source_WaveParams[0]};
  int32_t b[6];  // x0, y0, z0, x1, y1, z1
  for (int32_t& v : b) v = s.readI16();
  const int sar = s.readI8();
  const int current = s.readI8();
  const float threshold = s.readF32();
  Case_CheckRead(s, kSurfaceCurrent, start);
  for (std::size_t i = 0; i < freqs.size(); ++i)
    Case_CheckNonNegative(kSurfaceCurrent, start, freqs[i], "frequency %d of surface current \"%s\"", int(i),
                          name);
  Case_CheckFinite(kSurfaceCurrent, start, threshold, "the conductivity threshold of surface current \"%s\"",
                   name);
  for (int e = 0; e < 2; ++e)
    for (int a = 0; a < 3; ++a)
      if (!(Case_Is2D && a == Case_FlatAxis))
        Case_CheckIndex(kSurfaceCurrent, start, b[a + 3 * e], 0, Case_CellCount[a],
                        "the %c %s of surface current \"%s\"", "xyz"[a], e ? "end" : "start", name);
  for (int a = 0; a < 3; ++a)
    if (b[a] > b[a + 3])
      Case_CheckIndex(kSurfaceCurrent, start, b[a + 3], b[a], Case_CellCount[a],
                      "the %c end of surface current \"%s\" (below its start)", "xyz"[a], name);

  // Swept cases have no surface-current outputs.
  if (Case_SweepFlag) return;

  // The frequency count is the derived list's; a record with none (only a
  // list of an explicit count of 0 or less and no frequencies derived)
  // builds nothing on either side.
  const int n = int(freqs.size());
  bcastInt(n);
  if (n > 0) bcastFloats(freqs);
  for (int32_t v : b) bcastInt(v);
  bcastInt(current);
  bcastInt(sar);
  bcastFloat(threshold);
  bcastName(name);

  if (n <= 0) return;
  auto* r = new SurfaceJRecord;
  SurfaceJRecord_Init(*r);
  const int32_t box[6] = {b[0], b[3], b[1], b[4], b[2], b[5]};
  std::copy(box, box + 6, r->box);
  r->freqCount = n;
  r->freqs = freqs;
  r->sigmaThreshold = threshold;
  r->name = name;
  append(SurfaceJ_List, r);
}

void ReadSurfaceJ() {
  if (Case_SweepFlag) return;
  const int n = recvCount("surface current frequency count");
  std::vector<float> freqs;
  if (n > 0) freqs = recvFloats(n);
  int32_t g[6];  // x0, y0, z0, x1, y1, z1
  for (int32_t& v : g) v = recvInt();
  recvInt();  // the current flag
  recvInt();  // the SAR flag
  const float threshold = recvFloat();
  const std::string name = recvName();
  if (n <= 0) return;

  const IndexBox own = Grid_OwnSubdomainBox();
  const IndexBox part = Grid_BoxToLocal(IndexBox_Clip({{g[0], g[1], g[2]}, {g[3], g[4], g[5]}}, own));
  const int* l = part.lo;
  const int* h = part.hi;

  auto* r = new SurfaceJRecord;
  SurfaceJRecord_Init(*r);
  const int32_t box[6] = {l[0], h[0], l[1], h[1], l[2], h[2]};
  std::copy(box, box + 6, r->box);
  const int32_t global[6] = {g[0], g[3], g[1], g[4], g[2], g[5]};
  std::copy(global, global + 6, r->globalBox);
  // The cells of this subdomain, whose patches this worker writes.
  const IndexBox ownLocal = Grid_BoxToLocal(own);
  for (int a = 0; a < 3; ++a) {
    r->ownLo[a] = ownLocal.lo[a];
    r->ownHi[a] = ownLocal.hi[a];
  }
  r->freqCount = n;
  r->freqs = freqs;
  r->sigmaThreshold = threshold;
  r->name = name;
  append(SurfaceJ_List, r);
}
