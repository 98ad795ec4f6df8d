/*
 * Process 0 reads point and line monitor records, checks them against the grid, broadcasts them
 * and keeps its own node for the output side. The workers receive the same values in the same
 * order and append nodes that say whether their subdomain holds a part. The schedule block
 * functions do the same job for the records that share that layout, and the frequency functions
 * turn a range or an explicit list into the final list before it is sent. A line record in a sweep
 * run is not broadcast at all; it is only noted in Output_DisabledList, and both sides test the
 * same flag. A change to a broadcast has to be made in the reader and the receiver together.
 */
#include "Case_Monitor.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "base/Data_Stream.h"
#include "Field_DFT.h"
#include "Field_at_Point.h"
#include "frame/Grid.h"
#include "Monitor_Slice.h"
#include "frame/Parallel.h"
#include "case/Case_Values.h"

using namespace CaseRecord;

// Heads of the workers' line lists, filled by ReadField_on_Line. A record that asks for both
// domains gets one node in each list.
Field_on_Line_Time_Node* Field_on_Line_Time_List = nullptr;
Field_on_Line_Freq_Node* Field_on_Line_Freq_List = nullptr;

namespace {

using namespace CaseValue;

// SAR sub-record of record 132.
constexpr uint8_t kPointSarTag = 0x8D;
// Largest explicit step or frequency list of these records.
constexpr int64_t kMaxListEntries = 1 << 24;

// The count must have been checked by the caller: a negative n would convert to a huge size here.
std::vector<float> readFloats(Data_Stream& s, int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (float& f : v) f = s.readF32();
  return v;
}

// The axis of a line: the last axis whose two bounds differ (0 when none).
int lineAxis(const int32_t b[6]) {
  // Bounds 2,5,0 to 2,5,9 give axis 2. If more than one axis differs the last one wins, which is
  // also how placeLine sets the direction.
  int axis = 0;
  for (int a = 0; a < 3; ++a)
    if (b[a] != b[a + 3]) axis = a;
  return axis;
}

}  // namespace

Monitor_ScheduleBlock Monitor_ReadScheduleBlock(Data_Stream& s, int code, int64_t start, const char* stepCountWhat) {
  // Largest explicit step list of a record.
  constexpr int64_t kMaxSteps = 1 << 24;
  Monitor_ScheduleBlock b;
  b.firstStep = s.readI32();
  b.lastStep = s.readI32();
  b.interval = s.readI32();
  const int32_t stepCount = s.readI32();
  // Both checks come before the resize, so a short record or a bad count cannot decide how much
  // memory is requested.
  Case_CheckRead(s, code, start);
  Case_CheckCount(s, code, start, stepCount, 4, kMaxSteps, stepCountWhat);
  b.steps.resize(static_cast<std::size_t>(stepCount));
  for (int32_t& v : b.steps) v = s.readI32();
  b.first = s.readF32();
  b.last = s.readF32();
  b.step = s.readF32();
  const int count = s.readI16();
  Case_CheckRead(s, code, start);
  Case_CheckCount(s, code, start, count, 4, 32767, "frequency count");
  std::vector<float> list(static_cast<std::size_t>(count));
  // No read check follows this list. The callers make it after reading their own remaining fields,
  // before they use the bounds.
  for (float& f : list) f = s.readF32();
  b.freqs = Monitor_PointFrequencies(b.first, b.last, b.step, list);
  // With a periodic source the requested frequencies are replaced by one value, the reciprocal of
  // the first wave parameter: 0.5 gives the single frequency 2. Done here, ahead of the broadcast,
  // it reaches the workers as well.
  if (Source_Periodic) b.freqs = {1.0f / Source_WaveParams[0]};
  return b;
}

// Each list is preceded by its length, and an empty list is not sent at all;
// Monitor_RecvScheduleBlock skips it on the same zero count. The range values first, last and step
// are not sent, because freqs already holds their result.
void Monitor_BcastScheduleBlock(const Monitor_ScheduleBlock& b) {
  using namespace CaseValue;
  bcastInt(b.firstStep);
  bcastInt(b.lastStep);
  bcastInt(b.interval);
  bcastInt(int(b.steps.size()));
  if (!b.steps.empty()) bcastInt32s(b.steps);
  bcastInt(int(b.freqs.size()));
  if (!b.freqs.empty()) bcastFloats(b.freqs);
}

Monitor_ScheduleBlock Monitor_RecvScheduleBlock(const char* stepCountWhat) {
  using namespace CaseValue;
  // first, last and step keep their default 0 on the workers; only freqs may be used there.
  Monitor_ScheduleBlock b;
  b.firstStep = recvInt();
  b.lastStep = recvInt();
  b.interval = recvInt();
  const int stepCount = recvCount(stepCountWhat);
  if (stepCount > 0) b.steps = recvInt32s(stepCount);
  const int freqCount = recvCount("frequency count");
  if (freqCount > 0) b.freqs = recvFloats(freqCount);
  return b;
}

// An explicit list wins over the range, and a step of practically zero means the single frequency
// first. The result is never empty, so callers can broadcast it without testing for that.
std::vector<float> Monitor_PointFrequencies(float first, float last, float step,
                                            const std::vector<float>& list) {
  if (!list.empty()) return list;
  if (std::fabs(step) > 1e-10f) {
    const float q = (last - first) / step;
    // The extra 0.001 absorbs rounding in the quotient. From 1 to 2 in steps of 0.25, q is 4 and n
    // is 5.001, so five entries; a q of 3.9995 still gives 5.0005 and the same five.
    const double n = double(q) + 1.001;
    // Written as a negation so that a NaN also falls back to first. So does a range that runs
    // against its step: 2 to 1 in steps of 0.5 gives n = -0.999. The upper limit is tested before
    // the conversion to int, which could otherwise overflow.
    if (!(n >= 1.0) || n > double(kMaxListEntries)) return {first};
    std::vector<float> v(static_cast<std::size_t>(int(n)));
    // Each value is computed from its index rather than by adding the step repeatedly, so rounding
    // errors do not build up along the list.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(i) * step + first;
    return v;
  }
  return {first};
}

std::vector<float> Monitor_LineFrequencies(float first, float last, float step,
                                           const std::vector<float>& list) {
  if (!list.empty()) return list;
  if (std::fabs(step) > 1e-10f) {
    const float n = (last - first) / step + 1.0f;
    if (!(n >= 1.0f) || n > float(kMaxListEntries)) return {first};
    std::vector<float> v(static_cast<std::size_t>(int(n)));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(i) * step + first;
    return v;
  }
  return {first};
}

bool Monitor_PointOwned(const IndexBox& box, const int32_t cell[3], int is2D, int flatAxis,
                        const int cellCount[3]) {
  for (int a = 0; a < 3; ++a) {
    const int32_t lo = box.lo[a], hi = box.hi[a], v = cell[a];
    // With boxes 0..50 and 50..100 on an axis, cell 50 belongs to the second box only. Cell 100 is
    // accepted by the second box only in a two-dimensional case, where its upper bound equals the
    // cell count.
    const bool closed = is2D && (a == flatAxis || hi == cellCount[a]);
    if (v < lo || v > hi || (!closed && v == hi)) return false;
  }
  return true;
}

// ---- checks of process 0 -------------------------------------------------

// A monitor's node index along an axis must lie in the grid (0 .. N); the
// flat axis of a two-dimensional case has no nodes to choose from.
void checkNode(int code, int64_t start, int axis, int v, const char* what, const char* name) {
  if (Case_Is2D && axis == Case_FlatAxis) return;
  Case_CheckIndex(code, start, v, 0, Case_CellCount[axis], "the %c %s of monitor \"%s\"",
                  "xyz"[axis], what, name);
}

// Runs on the finished list, so it also covers values computed from a range: 1 to -1 in steps of
// -1 gives 1, 0, -1 and stops at index 2.
void checkFrequencies(int code, int64_t start, const std::vector<float>& freqs, const char* name) {
  for (std::size_t i = 0; i < freqs.size(); ++i)
    Case_CheckNonNegative(code, start, freqs[i], "frequency %d of monitor \"%s\"", int(i), name);
}

// ---- record 132 ------------------------------------------------------------

void ReadField_at_Point_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  auto* node = new Field_at_Point_Connector_Node;
  node->name = name;
  node->components = s.readI32();
  node->x = s.readI16();
  node->y = s.readI16();
  node->z = s.readI16();
  // The two trailer bytes must be consumed before the probe below, which looks for the SAR tag at
  // the current position.
  s.readU8();
  s.readU8();
  Case_CheckRead(s, kFieldAtPoint, start);
  const int point[3] = {node->x, node->y, node->z};
  for (int a = 0; a < 3; ++a) checkNode(kFieldAtPoint, start, a, point[a], "index", name);

  // Optional SAR sub-record: its SAR byte is not used (point monitors carry
  // no SAR), its frequencies are sent on.
  const bool sar = s.probe(kPointSarTag);
  std::vector<float> freqs;
  if (sar) {
    // These four bytes are read only to bring the stream to the frequency range.
    s.readU8();
    s.readU8();
    s.readU8();
    s.readU8();
    const float first = s.readF32(), last = s.readF32(), step = s.readF32();
    const int count = s.readI16();
    Case_CheckRead(s, kFieldAtPoint, start);
    Case_CheckCount(s, kFieldAtPoint, start, count, 4, 32767, "SAR frequency count");
    freqs = Monitor_PointFrequencies(first, last, step, readFloats(s, count));
    s.readU8();
    s.readU8();
    Case_CheckRead(s, kFieldAtPoint, start);
    checkFrequencies(kFieldAtPoint, start, freqs, name);
  }

  // There is no sweep test here or in ReadField_at_Point, so this record is broadcast in a sweep
  // run too. An early return on one side alone would leave the other out of step.
  bcastInt32(node->components);
  bcastInt(node->x);
  bcastInt(node->y);
  bcastInt(node->z);
  bcastName(name);
  // Tells the workers whether the SAR values follow. The frequency list has at least one entry
  // whenever they do.
  bcastInt(sar ? 1 : 0);
  if (sar) {
    bcastInt(0);
    bcastInt(int(freqs.size()));
    bcastFloats(freqs);
  }
  append(Field_at_Point_Connector_List, node);
}

void ReadField_at_Point() {
  auto* node = new Field_at_Point_Node;
  node->components = uint32_t(recvInt32());
  int32_t cell[3];
  for (int32_t& c : cell) c = recvInt();
  node->name = recvName();
  if (recvInt() != 0) {
    recvInt();  // SAR flag, always 0
    // Received and discarded, so that the next record's broadcasts start at the right place.
    recvFloats(recvCount("SAR frequency count"));
  }
  const IndexBox own = Grid_OwnSubdomainBox();
  // Every worker appends a node for the point; onWorker marks the one whose box owns the cell, and
  // cell keeps the global index next to the local i, j, k.
  node->onWorker = Monitor_PointOwned(own, cell, Case_Is2D, Case_FlatAxis, Case_CellCount) ? 1 : 0;
  Grid_GlobalToLocal(cell[0], cell[1], cell[2], node->i, node->j, node->k);
  std::copy(cell, cell + 3, node->cell);
  append(Field_at_Point_List, node);
}

// ---- record 136 ------------------------------------------------------------

void ReadField_on_Line_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  int32_t timeMask = s.readI32();
  const int32_t freqMask = s.readI32();
  const int32_t firstStep = s.readI32(), lastStep = s.readI32(), interval = s.readI32();
  const int32_t stepCount = s.readI32();
  Case_CheckRead(s, kFieldOnLine, start);
  Case_CheckCount(s, kFieldOnLine, start, stepCount, 4, kMaxListEntries, "time-step count");
  std::vector<int32_t> steps(static_cast<std::size_t>(stepCount));
  for (int32_t& v : steps) v = s.readI32();
  const float first = s.readF32(), last = s.readF32(), step = s.readF32();
  const int count = s.readI16();
  Case_CheckRead(s, kFieldOnLine, start);
  Case_CheckCount(s, kFieldOnLine, start, count, 4, 32767, "frequency count");
  std::vector<float> freqs = Monitor_LineFrequencies(first, last, step, readFloats(s, count));
  if (Source_Periodic) freqs = {1.0f / Source_WaveParams[0]};
  int32_t bounds[6];
  for (int32_t& b : bounds) b = s.readI16();
  Case_CheckRead(s, kFieldOnLine, start);
  checkFrequencies(kFieldOnLine, start, freqs, name);
  for (int e = 0; e < 2; ++e)
    for (int a = 0; a < 3; ++a)
      checkNode(kFieldOnLine, start, a, bounds[a + 3 * e], e ? "end" : "start", name);
  // A step interval of 0 or less samples every step (on both sides).

  if (Case_SweepFlag) {
    // Notes the monitor under its name once per type. The name can hold several entries, one for
    // each domain, so all of them are searched before adding.
    auto enter = [&](const char* type) {
      const auto range = Output_DisabledList.equal_range(name);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == type) return;
      Output_DisabledList.emplace(name, type);
    };
    if (timeMask) enter("Time Domain Field on line");
    if (freqMask) enter("Frequency Domain Field on line");
    return;
  }
  // Cleared before the broadcast, so neither process 0 nor the workers build a time-domain node in
  // a port scan.
  if (Case_PortScan) timeMask = 0;

  bcastInt32(timeMask);
  bcastInt32(freqMask);
  bcastInt(firstStep);
  bcastInt(lastStep);
  bcastInt(interval);
  bcastInt(stepCount);
  // Unlike the schedule block, this record broadcasts the list even when it is empty, and
  // ReadField_on_Line receives it without a test. The two forms cannot be mixed.
  bcastInt32s(steps);
  bcastInt(int(freqs.size()));
  bcastFloats(freqs);
  // The bounds go out as written in the record; only process 0's copy is sorted below, and the
  // workers put theirs in order in placeLine.
  for (int32_t b : bounds) bcastInt(b);
  bcastName(name);

  // Process 0 keeps the bounds lower <= upper along the line's axis.
  int32_t sorted[6];
  std::copy(bounds, bounds + 6, sorted);
  const int axis = lineAxis(bounds);
  // A line written from 9 down to 2 is kept as 2 to 9. The other two axes of a straight line have
  // equal bounds and need no swap.
  if (sorted[axis] > sorted[axis + 3]) std::swap(sorted[axis], sorted[axis + 3]);
  if (timeMask) {
    auto* t = new Field_on_Line_Time_Connector_Node;
    t->name = name;
    t->components = timeMask;
    t->firstStep = firstStep;
    t->lastStep = lastStep;
    t->interval = interval;
    t->steps = steps;
    std::copy(sorted, sorted + 6, t->bounds);
    t->axis = axis;
    append(Field_on_Line_Time_Connector_List, t);
  }
  if (freqMask) {
    auto* f = new Field_on_Line_Freq_Connector_Node;
    f->name = name;
    f->components = freqMask;
    f->freqCount = int(freqs.size());
    f->freqs = freqs;
    std::copy(sorted, sorted + 6, f->bounds);
    f->axis = axis;
    append(Field_on_Line_Freq_Connector_List, f);
  }
}

namespace {

// The clipping and enabled rules of a line node.
template <class Node>
void placeLine(Node& n, const int32_t g[6], unsigned char& enabled) {
  // The global bounds are stored in the order received, so a line written backwards stays
  // recognisable in the node.
  std::copy(g, g + 6, n.global);
  // A line written from its upper end to its lower end covers the same
  // cells: clip it with its bounds in order, or no worker would hold it.
  int32_t b[6];
  for (int a = 0; a < 3; ++a) {
    b[a] = std::min(g[a], g[a + 3]);
    b[a + 3] = std::max(g[a], g[a + 3]);
  }
  const IndexBox part = IndexBox_Clip(Grid_OwnSubdomainBox(), {{b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
  const int* lo = part.lo;
  const int* hi = part.hi;
  const IndexBox local = Grid_BoxToLocal(part);
  std::copy(local.lo, local.lo + 3, n.localLo);
  std::copy(local.hi, local.hi + 3, n.localHi);
  // This stays 0 for a line whose two ends coincide, because the loop below then skips every axis.
  enabled = 0;
  for (int a = 0; a < 3; ++a) {
    if (g[a] == g[a + 3]) continue;
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    n.direction = a;
    // Cells along the line are half-open, but across it equal bounds are the normal case and must
    // pass. A part of 50..50 across the line is accepted, while 50..50 along it holds no cell.
    enabled = lo[a] < hi[a] && lo[b] <= hi[b] && lo[c] <= hi[c] ? 1 : 0;
    // Orders the stored local bounds only. The enabled flag was decided from part, so an empty
    // part with its lower bound above its upper one stays disabled.
    if (n.localLo[a] > n.localHi[a]) std::swap(n.localLo[a], n.localHi[a]);
  }
}

}  // namespace

void ReadField_on_Line() {
  if (Case_SweepFlag) return;
  const uint32_t timeMask = uint32_t(recvInt32());
  const uint32_t freqMask = uint32_t(recvInt32());
  // Declarators in one declaration are initialised from left to right, so these three calls follow
  // the sending order. As arguments of a single function call they would have no such guarantee.
  const int32_t firstStep = recvInt(), lastStep = recvInt(), interval = recvInt();
  const std::vector<int32_t> steps = recvInt32s(recvCount("time-step count"));
  const std::vector<float> freqs = recvFloats(recvCount("frequency count"));
  int32_t g[6];
  for (int32_t& b : g) b = recvInt();
  const std::string name = recvName();
  if (timeMask) {
    auto* t = new Field_on_Line_Time_Node;
    t->components = timeMask;
    t->firstStep = firstStep;
    t->lastStep = lastStep;
    t->interval = interval;
    t->steps = steps;
    t->name = name;
    placeLine(*t, g, t->hasData);
    // Appended whether or not the line touches this subdomain, so the list has the same monitors
    // in the same order on every worker.
    append(Field_on_Line_Time_List, t);
  }
  if (freqMask) {
    auto* f = new Field_on_Line_Freq_Node;
    f->components = freqMask;
    f->freqs = freqs;
    f->name = name;
    placeLine(*f, g, f->holdsPoints);
    append(Field_on_Line_Freq_List, f);
  }
}
