/*
 * Applies a configuration's monitor records to monitors that already exist. The Connector routines
 * read a record from the stream and, in ConfigReal mode, broadcast its values; the routines taking
 * a Record_Receive collect them in the same order, build a new node and swap it in by name. In
 * other modes nothing is broadcast, so both sides must run in the same mode. Only point and box
 * records change a monitor; line, plane and Poynting records are read just to move the stream past
 * them.
 */
#include "Opt_Monitor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Case_Monitor.h"
#include "Field_at_Point.h"
#include "Field_in_Box.h"
#include "base/Data_Stream.h"
#include "case/Case_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

// The optional frequency sub-record of record 132.
constexpr uint8_t kPointFrequencyTag = 141;
// About 16.8 million entries, the limit handed to the count check before a time-step list is read.
constexpr int64_t kMaxListEntries = 1 << 24;

bool parseOnly(const Record_Read& r) { return r.mode != Record_Mode::ConfigReal; }
bool parseOnly(const Record_Receive& r) { return r.mode != Record_Mode::ConfigReal; }

// Frequency block: start, stop, step, int16 n, n floats; the expanded list.
std::vector<float> readFrequencyBlock(Record_Read& r, bool lineRule) {
  Data_Stream& s = r.stream;
  const float first = s.readF32(), last = s.readF32(), step = s.readF32();
  const int n = s.readI16();
  // The fixed part is checked before n decides how much more to read.
  Case_CheckRead(s, r.code, r.start);
  std::vector<float> list;
  // A count of 0 or less means that no list follows; the frequencies then come from first, last
  // and step alone.
  if (n > 0) {
    Case_CheckCount(s, r.code, r.start, n, 4, INT16_MAX, "the frequency count");
    for (int i = 0; i < n; ++i) list.push_back(s.readF32());
    Case_CheckRead(s, r.code, r.start);
  }
  // Line monitors expand the block by a rule of their own; the other records in these readers pass
  // false.
  return lineRule ? Monitor_LineFrequencies(first, last, step, list)
                  : Monitor_PointFrequencies(first, last, step, list);
}

// Time block: first, last, interval, count, count step indices.
struct TimeBlock {
  int32_t first = 0, last = 0, interval = 0;
  std::vector<int32_t> steps;
};
TimeBlock readTimeBlock(Record_Read& r) {
  Data_Stream& s = r.stream;
  TimeBlock t;
  t.first = s.readI32();
  t.last = s.readI32();
  t.interval = s.readI32();
  const int32_t count = s.readI32();
  Case_CheckRead(s, r.code, r.start);
  if (count > 0) {
    Case_CheckCount(s, r.code, r.start, count, 4, kMaxListEntries, "the time-step count");
    for (int32_t i = 0; i < count; ++i) t.steps.push_back(s.readI32());
    Case_CheckRead(s, r.code, r.start);
  }
  return t;
}

// Six int16 corners made absolute and checked against the grid.
void readCorners(Record_Read& r, int32_t b[6], const char* name) {
  for (int a = 0; a < 6; ++a) b[a] = r.stream.readI16();
  Case_CheckRead(r.stream, r.code, r.start);
  for (int a = 0; a < 6; ++a) {
    // Entries 0 to 2 are the starts and 3 to 5 the ends, so a % 3 is the axis: entry 4 is the y
    // end. The range check needs the absolute index, hence the order.
    b[a] = Opt_AddCorner(a % 3, b[a]);
    Case_CheckIndex(r.code, r.start, b[a], 0, Case_CellCount[a % 3], "the %c %s of monitor \"%s\"", "xyz"[a % 3],
                    a < 3 ? "start" : "end", name);
  }
}

}  // namespace

// ---- release ----

void FieldAtPointNode_Delete(Field_at_Point_Node* node) { delete node; }

void FieldInBoxRecord_Delete(Field_in_Box_Freq_Node* node) {
  // Null is accepted because ReadOptField_in_Box passes on the result of Opt_ReplaceByName
  // directly.
  if (!node) return;
  // Must precede the delete, since it works on the node's contents.
  Field_in_Box_Freq_Release(*node);
  delete node;
}

// ---- record 132 ----

void ReadOptField_at_Point_Connector(Record_Read& r) {
  Data_Stream& s = r.stream;
  char name[kNameBytes + 1];
  Opt_ReadName(r, name);
  const int32_t components = s.readI32();
  int32_t p[3];
  for (int32_t& v : p) v = s.readI16();
  Case_CheckRead(s, r.code, r.start);
  Opt_CheckMarkers(r, 2);
  // The point is given in the region's indices, as the other per-object
  // records of a configuration.
  for (int a = 0; a < 3; ++a) {
    p[a] = Opt_AddCorner(a, p[a]);
    // In a 2D case the index along the flat axis is not checked against the grid.
    if (!(Case_Is2D && a == Case_FlatAxis))
      Case_CheckIndex(r.code, r.start, p[a], 0, Case_CellCount[a], "the %c index of monitor \"%s\"", "xyz"[a],
                      name);
  }
  if (s.probe(kPointFrequencyTag)) {
    for (int i = 0; i < 4; ++i) s.readU8();
    // The list is dropped; the call serves to check the block and move the stream past its
    // variable length.
    readFrequencyBlock(r, false);
    s.readU8();
    s.readU8();
    Case_CheckRead(s, r.code, r.start);
  }
  Case_SweepFlag = 1;
  if (parseOnly(r)) return;
  // Broadcasts start after the last read and check. ReadOptField_at_Point takes them in this
  // order: components, three indices, name.
  bcastInt32(components);
  for (int32_t v : p) bcastInt(v);
  bcastName(name);
}

void ReadOptField_at_Point(Record_Receive& r) {
  // Has to return in the same modes as the Connector, or it would wait for broadcasts that are not
  // made.
  if (parseOnly(r)) return;
  auto* node = new Field_at_Point_Node;
  node->components = uint32_t(recvInt32());
  int32_t cell[3];
  for (int32_t& c : cell) c = recvInt();
  node->name = recvName();
  const IndexBox own = Grid_OwnSubdomainBox();
  // Ownership is judged on the absolute indices. Every worker builds the node and stores local
  // indices; onWorker marks whether the point is its own.
  node->onWorker = Monitor_PointOwned(own, cell, Case_Is2D, Case_FlatAxis, Case_CellCount) ? 1 : 0;
  Grid_GlobalToLocal(cell[0], cell[1], cell[2], node->i, node->j, node->k);
  std::copy(cell, cell + 3, node->cell);
  Field_at_Point_Node* old = Opt_ReplaceByName(Field_at_Point_List, node);
  // No monitor of that name was replaced, so the new node did not enter the list and is still
  // owned here.
  if (!old) {
    FieldAtPointNode_Delete(node);
    return;
  }
  // The renewed monitor keeps the SAR request of the monitor it replaces,
  // which process 0's results expect.
  node->sarRequest = old->sarRequest;
  // Deleted only now, because its SAR request had to be copied first.
  FieldAtPointNode_Delete(old);
}

// ---- records 136, 137, 139: read and passed over ----

void ReadOptField_on_Line_Connector(Record_Read& r) {
  char name[kNameBytes + 1];
  Opt_ReadName(r, name);
  r.stream.readI32();
  r.stream.readI32();
  // Both blocks vary in length with their counts, so they are parsed by the shared helpers
  // although the results are dropped.
  readTimeBlock(r);
  readFrequencyBlock(r, true);
  for (int a = 0; a < 6; ++a) r.stream.readI16();
  Case_CheckRead(r.stream, r.code, r.start);
  Case_SweepFlag = 1;
}

// Nothing is broadcast for this record, so the flag is set here separately to match the Connector.
void ReadOptField_on_Line(Record_Receive&) { Case_SweepFlag = 1; }

void ReadOptField_on_Plane_Connector(Record_Read& r) {
  char name[kNameBytes + 1];
  Opt_ReadName(r, name);
  r.stream.readI32();
  r.stream.readI32();
  // A byte that the line record does not have; leaving it out would shift all later reads.
  r.stream.readU8();
  readTimeBlock(r);
  readFrequencyBlock(r, false);
  for (int a = 0; a < 6; ++a) r.stream.readI16();
  Case_CheckRead(r.stream, r.code, r.start);
  Case_SweepFlag = 1;
}

void ReadOptField_on_Plane(Record_Receive&) { Case_SweepFlag = 1; }

void ReadOptPoynting_Connector(Record_Read& r) {
  char name[kNameBytes + 1];
  Opt_ReadName(r, name);
  r.stream.readI32();
  r.stream.readI32();
  readTimeBlock(r);
  readFrequencyBlock(r, false);
  for (int a = 0; a < 6; ++a) r.stream.readI16();
  r.stream.readI32();
  // Unlike the line and plane readers, this one and its receiver leave Case_SweepFlag as it was.
  Case_CheckRead(r.stream, r.code, r.start);
}

void ReadOptPoynting(Record_Receive&) {}

// ---- record 138 ----

void ReadOptField_in_Box_Connector(Record_Read& r) {
  Data_Stream& s = r.stream;
  char name[kNameBytes + 1];
  Opt_ReadName(r, name);
  const int32_t timeMask = s.readI32();
  const int32_t freqMask = s.readI32();
  const int flags = s.readI8();
  Case_CheckRead(s, r.code, r.start);
  const TimeBlock t = readTimeBlock(r);
  const std::vector<float> freqs = readFrequencyBlock(r, false);
  int32_t b[6];
  readCorners(r, b, name);
  // These defaults hold when bit 0 of flags is clear. They are broadcast either way, so the
  // receiver's sequence does not depend on the flag.
  int resolutionFlag = 1;
  float resolution[3] = {1.0f, 1.0f, 1.0f};
  if (flags & 1) {
    resolutionFlag = s.readI8();
    for (float& v : resolution) v = s.readF32();
    Case_CheckRead(s, r.code, r.start);
  }
  Case_SweepFlag = 1;
  if (parseOnly(r)) return;
  bcastInt32(timeMask);
  bcastInt32(freqMask);
  bcastInt(t.first);
  bcastInt(t.last);
  bcastInt(t.interval);
  // The count goes first and an empty list is not sent at all; the receiver makes the same test
  // before asking for the list.
  bcastInt(int(t.steps.size()));
  if (!t.steps.empty()) bcastInt32s(t.steps);
  bcastInt(int(freqs.size()));
  if (!freqs.empty()) bcastFloats(freqs);
  for (int32_t v : b) bcastInt(v);
  // Sent twice, with bit 2 forced on and as read: flags of 1 go out as 5 and then 1.
  bcastInt(flags | 4);
  bcastInt(flags);
  bcastInt(resolutionFlag);
  for (float v : resolution) bcastFloat(v);
  bcastInt(2);
  bcastName(name);
}

void ReadOptField_in_Box(Record_Receive& r) {
  if (parseOnly(r)) return;
  // Values that are not kept must still be received, since broadcasts are matched by order alone.
  recvInt32();  // time-domain setting, not kept
  const uint32_t freqMask = uint32_t(recvInt32());
  recvInt();
  recvInt();
  recvInt();
  const int steps = recvCount("time-step count");
  if (steps > 0) recvInt32s(steps);
  const int m = recvCount("frequency count");
  const std::vector<float> freqs = m > 0 ? recvFloats(m) : std::vector<float>();
  int32_t g[6];
  for (int32_t& v : g) v = recvInt();
  const int flagsWithBit2 = recvInt();
  const int flags = recvInt();
  recvInt();
  for (int k = 0; k < 3; ++k) recvFloat();
  recvInt();  // the constant 2
  const std::string name = recvName();

  bool listed = false;
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n && !listed; n = n->next) listed = n->name == name;
  // A box that is not in this worker's list is ignored, but only after the full sequence has been
  // received, so later records stay in step.
  if (!listed) return;
  Field_in_Box_Freq_Node* node = FieldInBox_NewFreqNode(g, freqMask, freqs, flags, flagsWithBit2, name);
  // The new node now belongs to the list, and the one it replaced is released together with its
  // contents.
  FieldInBoxRecord_Delete(Opt_ReplaceByName(Field_in_Box_Freq_List, node));
}
