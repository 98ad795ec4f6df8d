#include "Opt_Parameters.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Case_Dispatch.h"
#include "Case_File.h"
#include "Case_Values.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "circuit/Circuit_Output.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Material_Cells.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "materials/Material.h"
#include "ports/Case_Lumped.h"
#include "ports/PMLTerminator.h"

using namespace CaseRecord;
using namespace CaseValue;

int Opt_Region[6] = {0, 0, 0, 0, 0, 0};
int Opt_ParamCount = 0;
std::vector<std::string> Opt_ParamNames;
std::vector<float> Opt_ParamValues;
std::vector<int64_t> Opt_ConfigPositions;
std::map<int, int> Opt_ConfigMap;
std::vector<std::string> Opt_ActiveNames;

namespace {

std::vector<std::function<void()>> afterList;

// The end of a configuration's list, and the end of the case device.
constexpr int kListEnd = 194;
constexpr int kEntryCode = 193;
// The value in the place of the next broadcast int that tells the workers
// that process 0 refuses the block or the list; the record code, the
// offset and the reason follow.
constexpr int kRefused = INT_MIN;
// Bounds of the block's counts.
constexpr int kMaxParameters = 4096;
constexpr int kNameField = kNameBytes + 1;

int64_t bcastInt64(int64_t v) {
  Comm_Bcast(&v, 1, MPI_INT64_T, 0, Mpi_ActiveComm);
  return v;
}

// Both sides at the same point of the protocol: process 0 sends the
// offset and its reason, every process reports the refusal; then the job
// ends.
[[noreturn]] void stopEverywhere(int code, int64_t offset, int config, const char* what) {
  char reason[kNameBytes];
  std::memset(reason, 0, sizeof reason);
  if (Mpi_Rank == 0) std::snprintf(reason, sizeof reason, "%s", what);
  Comm_BcastChar(reason, kNameBytes, 0, Mpi_ActiveComm);
  reason[kNameBytes - 1] = 0;
  offset = bcastInt64(offset);
  char where[64] = "";
  if (config >= 0) std::snprintf(where, sizeof where, " in parameter configuration %d", config + 1);
  if (Mpi_Rank != 0) {
    std::printf("Worker %d: case file record %d (%s) at byte offset %" PRId64 "%s refused: %s.\n",
                Mpi_WorkerIndex, code, Case_RecordName(code), offset, where, reason);
    std::fflush(stdout);
    // Every process has reported; process 0 ends the job.
    Comm_Barrier(Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    Solver_Abort();
  }
  Comm_Barrier(Mpi_ActiveComm);
  Solver_Fatal("Case file %s: %s (record %d, %s, at byte offset %" PRId64 "%s).\nProgram abort!",
               Case_FilePath.c_str(), reason, code, Case_RecordName(code), offset, where);
}

// Process 0, in the place of the next int the workers wait for.
[[noreturn]] void refuse(int code, int64_t offset, int config, const char* what) {
  bcastInt(kRefused);
  bcastInt(code);
  stopEverywhere(code, offset, config, what);
}

// Workers: the int received, or the refusal that came in its place.
int recvOrStop(int config) {
  const int v = recvInt();
  if (v != kRefused) return v;
  const int code = recvInt();
  stopEverywhere(code, 0, config, "");
}

// ---- process 0: block reading ----

struct BlockReader {
  Data_Stream& s;
  int64_t start;  // the offset of the block's code byte
  int config = -1;

  [[noreturn]] void fail(const char* what) { refuse(kSweepBlock, start, config, what); }
  void check(const char* where) {
    if (s.ok()) return;
    char text[160];
    std::snprintf(text, sizeof text, "the file ends inside the block, in %s", where);
    fail(text);
  }
  void markers(int n, const char* where) {
    for (int i = 0; i < n; ++i) {
      const int b = s.readU8();
      check(where);
      if (b != 0xFF) {
        char text[160];
        std::snprintf(text, sizeof text, "damaged marker (byte %d instead of 255 at offset %" PRId64 ") %s",
                      b, s.pos() - 1, where);
        fail(text);
      }
    }
  }
  int byte(const char* where) {
    const int b = s.readU8();
    check(where);
    return b;
  }
  void expect(int value, const char* where) {
    const int b = byte(where);
    if (b == value) return;
    char text[160];
    std::snprintf(text, sizeof text, "byte %d instead of %d at offset %" PRId64 " %s", b, value,
                  s.pos() - 1, where);
    fail(text);
  }
  void name(char field[kNameField]) {
    std::memset(field, 0, kNameField);
    const uint32_t n = s.readU32();
    check("a parameter name");
    if (n == 0xFFFFFFFFu) return;
    if (n > uint32_t(kNameBytes) || int64_t(n) > s.remaining()) {
      char text[160];
      std::snprintf(text, sizeof text, "a parameter name of %u bytes (at most %d)", n, kNameBytes);
      fail(text);
    }
    for (uint32_t i = 0; i < n; ++i) field[i] = char(s.readU8());
    check("a parameter name");
  }
};

// The region is a box of cells lo .. hi (bounds included) on the grid; its
// corners are checked before they go out, so that no corner stands in the
// place of the refusal marker (kRefused) and no loop over the region runs
// past the grid.  The flat axis of a two-dimensional case has its three
// cells.
void checkRegion(BlockReader& b, const int region[6]) {
  for (int a = 0; a < 3; ++a) {
    const int lo = region[a], hi = region[a + 3];
    const int cells = Case_Is2D && a == Case_FlatAxis ? 3 : Case_CellCount[a];
    if (lo >= 0 && lo <= hi && hi <= cells) continue;
    char text[200];
    std::snprintf(text, sizeof text,
                  "the parameter region runs from cell %d to cell %d along %c, not within 0 to %d with its lower "
                  "corner at or below its upper",
                  lo, hi, "xyz"[a], cells);
    b.fail(text);
  }
}

}  // namespace

// ---- helpers of the list records ----

int Opt_AddCorner(int axis, int relative) { return int(int16_t(relative + Opt_Region[axis])); }

void Opt_ReadName(const Record_Read& r, char field[257]) {
  std::memset(field, 0, kNameField);
  const uint32_t n = r.stream.readU32();
  Case_CheckRead(r.stream, r.code, r.start);
  if (n == 0xFFFFFFFFu) return;
  if (n > uint32_t(kNameBytes)) {
    char text[128];
    std::snprintf(text, sizeof text, "a name of %u bytes (at most %d)", n, kNameBytes);
    Case_Fail(r.code, r.start, text);
  }
  if (int64_t(n) > r.stream.remaining())
    Case_CheckCount(r.stream, r.code, r.start, n, 1, kNameBytes, "the name length");
  for (uint32_t i = 0; i < n; ++i) field[i] = char(r.stream.readU8());
  Case_CheckRead(r.stream, r.code, r.start);
}

void Opt_CheckMarkers(const Record_Read& r, int count) {
  for (int i = 0; i < count; ++i) {
    const int b = r.stream.readU8();
    Case_CheckRead(r.stream, r.code, r.start);
    if (b == 0xFF) continue;
    char text[128];
    std::snprintf(text, sizeof text, "damaged marker: byte %d instead of 255 at offset %" PRId64, b,
                  r.stream.pos() - 1);
    Case_Fail(r.code, r.start, text);
  }
}

// ---- the block ----

void ReadOptParameters_Connector(Data_Stream& s) {
  BlockReader b{s, s.pos() - 3};
  Opt_ParamValues.clear();
  Opt_ConfigPositions.clear();
  Opt_ConfigMap.clear();

  // The whole header is read and checked before its broadcasts, so that a
  // damaged one reaches the workers in the place of the region.
  b.byte("the block's kind");
  b.markers(2, "after the block's kind");
  int region[6];
  for (int& v : region) v = s.readI32();
  b.check("the parameter region");
  checkRegion(b, region);
  b.markers(2, "after the parameter region");
  const int n = s.readI16();
  b.check("the parameter count");
  if (n < 0 || n > kMaxParameters || int64_t(n) * 4 > s.remaining()) {
    char text[128];
    std::snprintf(text, sizeof text, "the parameter count %d is out of range (0 to %d)", n, kMaxParameters);
    b.fail(text);
  }
  b.markers(1, "after the parameter count");
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    char field[kNameField];
    b.name(field);
    names.emplace_back(field, strnlen(field, kNameBytes));
  }
  b.markers(2, "after the parameter names");
  b.expect(kListEnd, "at the end of the block's header");
  b.markers(2, "after the block's header");

  std::copy(region, region + 6, Opt_Region);
  Opt_ParamCount = n;
  Opt_ParamNames = names;
  for (int v : region) bcastInt(v);
  bcastInt(n);
  for (const std::string& name : names) bcastName(name.c_str());

  for (int i = 0;; ++i) {
    b.config = i;
    b.start = s.pos();
    b.expect(kEntryCode, "at the start of a configuration entry");
    b.markers(2, "after the entry code");
    b.byte("the entry's kind");
    b.markers(2, "after the entry's kind");
    const int m = s.readI16();
    b.check("the entry's value count");
    b.markers(1, "after the entry's value count");
    if (m == 0) {
      b.expect(kListEnd, "at the end of the block");
      b.markers(2, "at the end of the block");
      bcastInt(0);
      break;
    }
    if (m > kMaxParameters || int64_t(std::max(m, 0)) * 4 + 2 > s.remaining()) {
      char text[128];
      std::snprintf(text, sizeof text, "the value count %d of an entry is out of range (at most %d)", m,
                    kMaxParameters);
      b.fail(text);
    }
    std::vector<float> values;
    for (int k = 0; k < m; ++k) values.push_back(s.readF32());
    b.check("the entry's values");
    b.markers(2, "after the entry's values");
    bcastInt(m);
    Opt_ParamValues.insert(Opt_ParamValues.end(), values.begin(), values.end());
    Opt_ConfigMap.emplace(i, 0);
    Opt_ConfigPositions.push_back(s.pos());
    ReadOptRecords_Connector(s, i, 1);
  }
  Opt_ConfigCount = int(Opt_ConfigMap.size());
}

void ReadOptParameters() {
  Opt_ConfigMap.clear();
  int region[6];
  region[0] = recvOrStop(-1);
  for (int a = 1; a < 6; ++a) region[a] = recvInt();
  std::copy(region, region + 6, Opt_Region);
  Opt_ParamCount = recvInt();
  Opt_ParamNames.clear();
  for (int i = 0; i < Opt_ParamCount; ++i) Opt_ParamNames.push_back(recvName());
  for (int i = 0;; ++i) {
    const int m = recvOrStop(i);
    if (m == 0) break;
    Opt_ConfigMap.emplace(i, 0);
    ReadOptRecords(i, 1);
  }
}

void Opt_FinishCaseRead(bool blockRead) {
  if (!Case_SweepFlag) return;
  if (blockRead && !Opt_ConfigMap.empty()) return;
  // Nothing to replay: the one configuration is the main case.
  Case_SweepFlag = 0;
  Opt_ConfigMap.clear();
  Opt_ConfigPositions.clear();
  if (Mpi_Rank == 0) Opt_ConfigCount = 0;
}

// ---- the lists ----

namespace {

// Process 0's own records of a list: 112, 129, 140; 194 and 240 end it.

void readPortScanInList(Record_Read& r) {
  // The loop reads the record's trailer.
  Opt_CheckMarkers(r, 2);
  Case_PortScan = 1;
  r.stream.readI32();
  Case_CheckRead(r.stream, r.code, r.start);
}

void readOutputVoltageInList(Record_Read& r) {
  char name[kNameField];
  Opt_ReadName(r, name);
  int p[6];
  for (int a = 0; a < 6; ++a) p[a] = r.stream.readI16();
  Case_CheckRead(r.stream, r.code, r.start);
  for (int a = 0; a < 6; ++a) p[a] = Opt_AddCorner(a % 3, p[a]);
  for (int a = 0; a < 6; ++a)
    Case_CheckIndex(r.code, r.start, p[a], 0, Case_CellCount[a % 3], "the %c %s point of voltage output \"%s\"",
                    "xyz"[a % 3], a < 3 ? "start" : "end", name);
  // A name the main case does not hold would add an output on the workers
  // only, and their per-step reductions would no longer meet process 0's.
  bool known = false;
  for (const VoltageOutputRecord* v = OutputVoltage_Connector_List; v && !known; v = v->next)
    known = v->name == name;
  if (!known) {
    char text[400];
    std::snprintf(text, sizeof text, "configuration %d names voltage output \"%s\", which the case does not hold",
                  r.config + 1, name);
    Case_Fail(r.code, r.start, text);
  }
  if (r.mode != Record_Mode::ConfigReal) return;
  for (int v : p) bcastInt(v);
  bcastName(name);
}

void receiveOutputVoltageInList(Record_Receive& r) {
  if (r.mode != Record_Mode::ConfigReal) return;
  OutputVoltageRecord record;
  record.x0 = recvInt();
  record.y0 = recvInt();
  record.z0 = recvInt();
  record.x1 = recvInt();
  record.y1 = recvInt();
  record.z1 = recvInt();
  record.name = recvName();
  OutputVoltage_Replace(record);
}

void readSurfaceCurrentInList(Record_Read& r) {
  char name[kNameField];
  Opt_ReadName(r, name);
  r.stream.readF32();
  r.stream.readF32();
  r.stream.readF32();
  const int k = r.stream.readI16();
  Case_CheckRead(r.stream, r.code, r.start);
  if (k > 0) {
    Case_CheckCount(r.stream, r.code, r.start, k, 4, INT16_MAX, "the frequency count");
    r.stream.skip(4 * int64_t(k));
  }
  for (int a = 0; a < 6; ++a) r.stream.readI16();
  r.stream.readU8();
  r.stream.readU8();
  r.stream.readF32();
  Case_CheckRead(r.stream, r.code, r.start);
  Case_SweepFlag = 1;
}

void receiveSurfaceCurrentInList(Record_Receive&) { Case_SweepFlag = 1; }

// The codes the dispatcher itself reads in a list, beside the table rows.
struct ListRow {
  int code;
  void (*read)(Record_Read&);
  void (*receive)(Record_Receive&);
};
const ListRow kListRows[] = {
    {kPortScan, readPortScanInList, nullptr},
    {kOutputVoltage, readOutputVoltageInList, receiveOutputVoltageInList},
    {kSurfaceCurrent, readSurfaceCurrentInList, receiveSurfaceCurrentInList},
};

const ListRow* listRowOf(int code) {
  for (const ListRow& row : kListRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

void ReadOptRecords_Connector(Data_Stream& s, int c, int skip) {
  if (!skip) {
    if (c < 0 || std::size_t(c) >= Opt_ConfigPositions.size())
      Solver_Fatal("VEXO Solver: parameter configuration %d has no record list in case file %s.\nProgram abort!",
                   c + 1, Case_FilePath.c_str());
    s.seek(Opt_ConfigPositions[std::size_t(c)]);
  }
  const Record_Mode mode = skip ? Record_Mode::ConfigParse : Record_Mode::ConfigReal;
  Case_ReadState st;
  for (;;) {
    const int64_t start = s.pos();
    if (s.remaining() < 1)
      refuse(kSweepBlock, start, c, "the file ends inside the configuration's record list");
    const int code = s.readU8();
    const RecordInfo* info = Record_Find(code);
    const Record_Reader* row = Case_ReaderOf(code);
    const ListRow* own = listRowOf(code);
    const bool end = code == kListEnd || code == kEndOfCase;
    if (!end && !own && !(info && row && row->inConfigList)) {
      char text[128];
      std::snprintf(text, sizeof text, "record code %d cannot stand in a configuration's record list", code);
      refuse(code, start, c, text);
    }
    bcastInt(code);
    Record_Read r{s, code, start, mode, c, st};
    if (end) {
      Opt_CheckMarkers(r, 2);
      bcastInt(1);
      break;
    }
    if (info->trailer == Trailer::Pre) Opt_CheckMarkers(r, 2);
    if (own)
      own->read(r);
    else
      row->read(r);
    if (info->trailer == Trailer::Loop && (own || !row->ownTrailer)) Opt_CheckMarkers(r, 2);
    Case_CheckRead(s, code, start);
    st.seen[code] = true;
  }
}

void ReadOptRecords(int c, int skip) {
  if (!skip) {
    Conformal_RemoveEdgesInOptRegion();
    Conformal_RemoveCellsInOptRegion();
  }
  // The list's receivers see the grid in case-file units.
  Grid_DivideByUnitScale();
  Opt_ActiveNames.clear();
  LumpedElement_StartConfiguration();
  const Record_Mode mode = skip ? Record_Mode::ConfigParse : Record_Mode::ConfigReal;
  Case_ReceiveState st;
  for (;;) {
    const int code = recvOrStop(c);
    if (code == kListEnd || code == kEndOfCase) {
      if (recvInt()) break;
      continue;
    }
    Record_Receive r{code, mode, c, st};
    if (const ListRow* own = listRowOf(code)) {
      if (own->receive) own->receive(r);
    } else if (const Record_Receiver* row = Case_ReceiverOf(code)) {
      if (row->receive) row->receive(r);
    }
    st.seen[code] = true;
  }
  PMLTerminator_SetPortPlaneMetal();
  Parallel_Exchange_MaterialFlags();
  Parallel_Exchange_MaterialFlags();
  // A list without material records leaves the grid in case-file units.
  if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
  std::vector<std::function<void()>> pending;
  pending.swap(afterList);
  for (auto& f : pending) f();
}

void Opt_AfterList(std::function<void()> f) { afterList.push_back(std::move(f)); }

namespace {
// The last configuration whose list this process replayed.
int lastLoaded = -1;
}  // namespace

void Opt_LoadConfiguration_Connector(Data_Stream& stream, int c) {
  for (int k = lastLoaded + 1; k <= c; ++k)
    if (Opt_ConfigMap.count(k)) ReadOptRecords_Connector(stream, k, 0);
  if (c <= lastLoaded) ReadOptRecords_Connector(stream, c, 0);
  lastLoaded = c;
}

void Opt_LoadConfiguration(int c) {
  for (int k = lastLoaded + 1; k <= c; ++k)
    if (Opt_ConfigMap.count(k)) ReadOptRecords(k, 0);
  if (c <= lastLoaded) ReadOptRecords(c, 0);
  lastLoaded = c;
}

void Opt_StopRecordInList(const Record_Read* r, int code, int config) {
  stopEverywhere(code, r ? r->start : 0, config,
                 "the record cannot be replaced per parameter configuration yet");
}

// ---- the region's conformal entries ----

namespace {

IndexBox regionHere() {
  IndexBox part = IndexBox_Clip({{Opt_Region[0], Opt_Region[1], Opt_Region[2]},
                                 {Opt_Region[3], Opt_Region[4], Opt_Region[5]}},
                                Grid_OwnSubdomainBox());
  for (int a = 0; a < 3; ++a) part.lo[a] = std::max(part.lo[a], 0);
  return Grid_BoxToLocal(part);
}

bool inside(const IndexBox& l, int i, int j, int k) {
  return l.lo[0] <= i && i <= l.hi[0] && l.lo[1] <= j && j <= l.hi[1] && l.lo[2] <= k && k <= l.hi[2];
}

template <class Head, class Entry, class Drop>
void removeInRegion(Head& list, Drop drop) {
  const IndexBox l = regionHere();
  Entry** p = &list.head;
  list.tail = nullptr;
  while (*p) {
    Entry* e = *p;
    if (inside(l, e->i, e->j, e->k)) {
      *p = e->next;
      drop(e);
    } else {
      list.tail = e;
      p = &e->next;
    }
  }
}

}  // namespace

void Conformal_RemoveEdgesInOptRegion() {
  removeInRegion<Conformal_EdgeListHead, Conformal_Edge>(Conformal_EdgeList, [](Conformal_Edge* e) { delete e; });
}

void Conformal_RemoveCellsInOptRegion() {
  removeInRegion<Conformal_CellListHead, Conformal_Cell>(Conformal_CellList, [](Conformal_Cell* c) {
    // The direct lookup must not keep the removed face.
    if (c->normal >= 0 && c->normal < 3 && Material_ConformalFaceMaps[c->normal])
      Material_ConformalFaceMaps[c->normal][c->i][c->j][c->k] = nullptr;
    delete c;
  });
}
