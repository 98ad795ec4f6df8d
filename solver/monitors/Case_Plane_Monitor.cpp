// Record 137 (field on a plane): process 0's reader, which validates the
// record and broadcasts it, and the workers' receiver.  The order of the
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
#include "Field_on_Plane_Freq.h"
#include "Field_on_Plane_Time.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

// Mask bits that ask for nothing on their own.
constexpr uint32_t kInertBits = 0x000A0A0Au;

// Used by both the reader and the receiver, so they must keep sharing it. Mask 0x0A has only inert
// bits and builds nothing; 0x0B leaves 0x01 and does.
bool buildsNode(uint32_t mask) { return (mask & ~kInertBits) != 0; }

// Returns 1 for a plane flat in x, 2 for one flat in y and 0 for the rest. The 0 case is not
// tested here: it means flat in z only because the reader refuses a box with extent on all three
// axes. When two axes are flat, x is preferred over y and y over z.
int planeOrientation(const int32_t b[6]) {
  if (b[0] == b[3]) return 1;
  if (b[1] == b[4]) return 2;
  return 0;
}

}  // namespace

void ReadField_on_Plane_Connector(Data_Stream& s) {
  // One byte back from the current position lies the code byte, where the record begins.
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  int32_t timeMask = s.readI32();
  const int32_t freqMask = s.readI32();
  const int sarOptions = s.readI8();
  Monitor_ScheduleBlock schedule = Monitor_ReadScheduleBlock(s, kFieldOnPlane, start, "time-step count");
  const int32_t firstStep = schedule.firstStep, lastStep = schedule.lastStep, interval = schedule.interval;
  const std::vector<int32_t>& steps = schedule.steps;
  std::vector<float>& freqs = schedule.freqs;
  int32_t b[6];
  for (int32_t& v : b) v = s.readI16();
  // Covers the frequency list of the schedule block as well as the bounds, neither of which has
  // been checked for a short read until here.
  Case_CheckRead(s, kFieldOnPlane, start);
  Case_CheckFlag(kFieldOnPlane, start, sarOptions, 3, "the SAR and heat option byte of monitor \"%s\"", name);
  for (std::size_t i = 0; i < freqs.size(); ++i)
    Case_CheckNonNegative(kFieldOnPlane, start, freqs[i], "frequency %d of monitor \"%s\"", int(i), name);
  for (int e = 0; e < 2; ++e)
    for (int a = 0; a < 3; ++a) {
      // The collapsed axis has no nodes to choose from, so its bounds are not held against the
      // cell count.
      if (Case_Is2D && a == Case_FlatAxis) continue;
      Case_CheckIndex(kFieldOnPlane, start, b[a + 3 * e], 0, Case_CellCount[a], "the %c %s of monitor \"%s\"",
                      "xyz"[a], e ? "end" : "start", name);
    }
  // Reached with end below start, the index check has to fail: start 8 and end 3 tests 3 against a
  // range that begins at 8. Later code takes the first three bounds as the lower corner without
  // sorting them.
  for (int a = 0; a < 3; ++a)
    if (b[a] > b[a + 3])
      Case_CheckIndex(kFieldOnPlane, start, b[a + 3], b[a], Case_CellCount[a],
                      "the %c end of monitor \"%s\" (below its start)", "xyz"[a], name);
  // From here on at least one axis is flat, which planeOrientation relies on for its last case.
  if (b[0] != b[3] && b[1] != b[4] && b[2] != b[5])
    Case_RefuseValue(kFieldOnPlane, start, "a box", "not flat on any axis", "the extent of monitor \"%s\"", name);

  if (Case_SweepFlag) {
    // Adds the name and type pair only if it is not there yet; a name may carry both the
    // time-domain and the frequency-domain entry.
    auto enter = [&](const char* type) {
      const auto range = Output_DisabledList.equal_range(name);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == type) return;
      Output_DisabledList.emplace(name, type);
    };
    if (timeMask) enter("Time Domain Field on plane");
    if (freqMask) enter("Frequency Domain Field on plane");
    // Leaves before any broadcast, matched by the early return at the top of ReadField_on_Plane.
    return;
  }
  // Changed ahead of the broadcast, so the workers see the cleared mask too and both sides skip
  // the time-domain node.
  if (Case_PortScan == 1) timeMask = 0;

  bcastInt32(timeMask);
  bcastInt32(freqMask);
  bcastInt(sarOptions);
  Monitor_BcastScheduleBlock(schedule);
  for (int32_t v : b) bcastInt(v);
  bcastName(name);

  if (buildsNode(uint32_t(timeMask))) {
    auto* r = new Field_on_Plane_Time_Connector_Node;
    r->name = name;
    r->mask = uint32_t(timeMask);
    r->schedule = {firstStep, lastStep, interval, steps};
    std::copy(b, b + 6, r->bounds);
    r->orientation = planeOrientation(b);
    append(Field_on_Plane_Time_Connector_List, r);
  }
  // A non-zero SAR option byte is enough for a frequency node even when the mask asks for nothing.
  // The receiver repeats this condition, and the two must stay alike.
  if (buildsNode(uint32_t(freqMask)) || sarOptions != 0) {
    auto* r = new Field_on_Plane_Freq_Connector_Node;
    r->name = name;
    r->mask = uint32_t(freqMask);
    r->freqCount = int(freqs.size());
    r->freqs = freqs;
    std::copy(b, b + 6, r->bounds);
    r->orientation = planeOrientation(b);
    r->sar = sarOptions;
    append(Field_on_Plane_Freq_Connector_List, r);
  }
}

void ReadField_on_Plane() {
  if (Case_SweepFlag) return;
  const uint32_t timeMask = uint32_t(recvInt32());
  const uint32_t freqMask = uint32_t(recvInt32());
  const int sarOptions = recvInt();
  Monitor_ScheduleBlock schedule = Monitor_RecvScheduleBlock("time-step count");
  const int32_t firstStep = schedule.firstStep, lastStep = schedule.lastStep, interval = schedule.interval;
  const std::vector<int32_t>& steps = schedule.steps;
  std::vector<float>& freqs = schedule.freqs;
  int32_t g[6];
  for (int32_t& v : g) v = recvInt();
  const std::string name = recvName();

  const IndexBox own = Grid_OwnSubdomainBox();
  const IndexBox part = IndexBox_Clip({{g[0], g[1], g[2]}, {g[3], g[4], g[5]}}, own);
  const int* lo = part.lo;
  const int* hi = part.hi;
  const int* top = own.hi;
  const IndexBox local = Grid_BoxToLocal(part);
  const int o = planeOrientation(g);
  // n is the axis across the plane, u and v the two axes in it; the ownership tests and the size
  // of sarSide are expressed in these.
  const int n = PlaneFreq::normalAxis(o), u = PlaneFreq::uAxis(o), v = PlaneFreq::vAxis(o);
  // In the plane the part must have cells, so both tests are strict. Across it the lower and upper
  // bounds are equal, and a strict test would disable the plane on every worker.
  bool enabled = lo[u] < hi[u] && lo[v] < hi[v] && lo[n] <= hi[n];
  // A plane in a face shared by two subdomains belongs to the upper one.
  if (!Case_Is2D && hi[n] == top[n] && hi[n] != Case_CellCount[n]) enabled = false;

  if (buildsNode(timeMask)) {
    auto* node = new Field_on_Plane_Time_Node;
    // The node is appended even where the plane is absent, with onWorker 0, so all workers hold
    // the same list of plane monitors.
    node->onWorker = enabled ? 1 : 0;
    node->mask = timeMask;
    node->schedule = {firstStep, lastStep, interval, steps};
    for (int a = 0; a < 3; ++a) {
      node->localLo[a] = local.lo[a];
      node->localHi[a] = local.hi[a];
    }
    for (int a = 0; a < 3; ++a) {
      node->globalLo[a] = g[a];
      node->globalHi[a] = g[a + 3];
    }
    node->orientation = o;
    node->name = name;
    append(Field_on_Plane_Time_List, node);
  }
  if (!(buildsNode(freqMask) || sarOptions != 0)) return;
  auto* node = new Field_on_Plane_Freq_Node;
  node->onWorker = enabled ? 1 : 0;
  node->mask = freqMask;
  node->sar = sarOptions;
  node->freqCount = int(freqs.size());
  node->freqs = freqs;
  for (int a = 0; a < 3; ++a) {
    node->localLo[a] = local.lo[a];
    node->localHi[a] = local.hi[a];
  }
  // These are the bounds of the whole plane as received, while localLo and localHi describe just
  // this worker's clipped part.
  for (int a = 0; a < 3; ++a) {
    node->globalLo[a] = g[a];
    node->globalHi[a] = g[a + 3];
  }
  node->orientation = o;
  node->title = name;
  // Only a worker that holds part of the plane needs the array, and enabled also guarantees that
  // both differences below are positive before they are converted to an unsigned size.
  if (sarOptions != 0 && enabled) {
    const std::size_t rows = std::size_t(hi[u] - lo[u]), cols = std::size_t(hi[v] - lo[v]);
    // One byte per cell, rows along u and columns along v. The column count is rounded up to a
    // multiple of 16: 33 becomes 48, and 32 stays 32, so a row can be longer than the plane's
    // extent along v.
    NumaArray_Allocate2D_Byte(&node->sarSide, rows, (cols + 15) & ~std::size_t(15), -1);
    if (!node->sarSide)
      Memory_AllocationError(Field_on_Plane_Freq_List ? "ReadField_on_Plane" : "ReadField_on_Plane sar");
  }
  append(Field_on_Plane_Freq_List, node);
}
