// Record 138 (field in a box): process 0's reader, which broadcasts the
// record and builds its node, and the workers' receiver.  The order of the
// broadcasts is the protocol.
#include <algorithm>
#include <cmath>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "Case_Monitor.h"
#include "Field_in_Box.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

// Mask bits that ask for a box of their own.
constexpr uint32_t kBoxMaskBits = 0x50505u;

// Reader and receiver both decide with this test, so process 0 and the workers agree on which
// records get a node. Options alone are enough, but valid 0 vetoes everything. With options 0,
// mask 0x2 gives 0x2 & 0x50505 = 0 and no node, while 0x4 passes.
bool buildsNode(uint32_t mask, int options, int valid) {
  return ((mask & kBoxMaskBits) != 0 || options != 0) && valid != 0;
}

}  // namespace

void ReadField_in_Box_Connector(Data_Stream& s) {
  // The code byte is already consumed, so the record begins one byte back; the checks take this
  // position for their messages.
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  const int32_t timeMask = s.readI32();
  const int32_t freqMask = s.readI32();
  const int options = s.readI8();
  Monitor_ScheduleBlock schedule = Monitor_ReadScheduleBlock(s, kFieldInBox, start, "time-step count");
  std::vector<float>& freqs = schedule.freqs;
  // A negative first, last or step does not stop the job: the record is still broadcast, and
  // buildsNode then turns it down on both sides.
  const int valid = (schedule.first < 0.0f || schedule.last < 0.0f || schedule.step < 0.0f) ? 0 : 1;
  int32_t b[6];
  for (int32_t& v : b) v = s.readI16();
  int resolutionFlag = 1;
  float resolution[3] = {1.0f, 1.0f, 1.0f};
  // The resolution fields are in the record only when bit 0 of the options is set. Otherwise the
  // defaults above are broadcast, so the number of messages stays the same.
  if (options & 1) {
    resolutionFlag = s.readI8();
    for (float& r : resolution) r = s.readF32();
  }
  Case_CheckRead(s, kFieldInBox, start);
  // The box indexes the cell maps and the grid arrays: it must lie in the grid.
  for (int e = 0; e < 2; ++e)
    for (int a = 0; a < 3; ++a)
      Case_CheckIndex(kFieldInBox, start, b[a + 3 * e], 0, Case_CellCount[a], "the %c %s of monitor \"%s\"",
                      "xyz"[a], e ? "end" : "start", name);
  // Both ends are in the grid by now, so only their order is left to test. With start 10 and end
  // 4, the end is checked against a range that begins at 10, which is bound to fail and reports
  // the end.
  for (int a = 0; a < 3; ++a)
    if (b[a] > b[a + 3])
      Case_CheckIndex(kFieldInBox, start, b[a + 3], b[a], Case_CellCount[a],
                      "the %c end of monitor \"%s\" (below its start)", "xyz"[a], name);
  // Skipped for valid 0, because a negative range can yield a negative frequency (first -1 with
  // step 0 gives the list {-1}) and no node would use it.
  if (valid)
    for (std::size_t i = 0; i < freqs.size(); ++i)
      Case_CheckNonNegative(kFieldInBox, start, freqs[i], "frequency %d of monitor \"%s\"", int(i), name);

  // This must stay ahead of the first broadcast: ReadField_in_Box returns on the same flag without
  // receiving anything.
  if (Case_SweepFlag) return;

  bcastInt32(timeMask);
  bcastInt32(freqMask);
  Monitor_BcastScheduleBlock(schedule);
  bcastInt(valid);
  for (int32_t v : b) bcastInt(v);
  bcastInt(options);
  // Sent twice on purpose of the protocol: the workers take the first as options and the second as
  // options2, so dropping one would shift every later value.
  bcastInt(options);
  bcastInt(resolutionFlag);
  for (float r : resolution) bcastFloats(&r, 1);
  bcastInt(2);
  bcastName(name);

  // The test comes after the broadcasts because the workers receive the whole record before they
  // apply it themselves.
  if (!buildsNode(uint32_t(freqMask), options, valid)) return;
  auto* r = new Field_in_Box_Freq_Connector_Node;
  r->name = name;
  r->mask = uint32_t(freqMask);
  r->freqCount = int(freqs.size());
  r->freqs = freqs;
  r->x0 = b[0];
  r->y0 = b[1];
  r->z0 = b[2];
  r->x1 = b[3];
  r->y1 = b[4];
  r->z1 = b[5];
  // Keeps the low byte only: an options value of -1 is stored as 0xFF, not 0xFFFFFFFF.
  r->flags = uint32_t(options) & 0xFFu;
  r->direction = 2;
  append(Field_in_Box_Freq_Connector_List, r);
}

// Builds a node even when this worker holds no cell of the box; on_worker carries that answer. The
// node keeps both the local part and the whole box in global indices, and the caller has to link
// it into a list.
Field_in_Box_Freq_Node* FieldInBox_NewFreqNode(const int32_t g[6], uint32_t freqMask,
                                               const std::vector<float>& freqs, int flags,
                                               int options2, const std::string& name) {
  const IndexBox part = IndexBox_Clip({{g[0], g[1], g[2]}, {g[3], g[4], g[5]}}, Grid_OwnSubdomainBox());
  auto* node = new Field_in_Box_Freq_Node;
  // Strict on all three axes, since the upper bound is exclusive: a part running from 4 to 4 on
  // one axis has no cells and leaves on_worker at 0.
  node->on_worker =
      (part.lo[0] < part.hi[0] && part.lo[1] < part.hi[1] && part.lo[2] < part.hi[2]) ? 1 : 0;
  node->components = freqMask;
  node->freq_count = int(freqs.size());
  node->freqs = freqs;
  const IndexBox local = Grid_BoxToLocal(part);
  node->x_lo = local.lo[0];
  node->y_lo = local.lo[1];
  node->z_lo = local.lo[2];
  node->x_hi = local.hi[0];
  node->y_hi = local.hi[1];
  node->z_hi = local.hi[2];
  node->gx0 = g[0];
  node->gy0 = g[1];
  node->gz0 = g[2];
  node->gx1 = g[3];
  node->gy1 = g[4];
  node->gz1 = g[5];
  node->flags = uint32_t(flags) & 0xFFu;
  node->options2 = options2;
  node->name = name;
  return node;
}

void ReadField_in_Box() {
  if (Case_SweepFlag) return;
  recvInt32();  // time-domain mask: no box keeps time-domain output
  const uint32_t freqMask = uint32_t(recvInt32());
  // The schedule: a box samples at the monitors' shared interval.
  std::vector<float> freqs = Monitor_RecvScheduleBlock("time-step count").freqs;
  const int valid = recvInt();
  int32_t g[6];
  for (int32_t& v : g) v = recvInt();
  const int options = recvInt();
  const int options2 = recvInt();
  // The resolution flag, the three resolution floats and the constant after them are received and
  // dropped, so that recvName meets the name.
  recvInt();
  for (int k = 0; k < 3; ++k) recvFloats(1);
  recvInt();
  const std::string name = recvName();
  if (!buildsNode(freqMask, options, valid)) return;

  append(Field_in_Box_Freq_List, FieldInBox_NewFreqNode(g, freqMask, freqs, options, options2, name));
}
