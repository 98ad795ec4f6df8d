// Parameter configurations of a sweep: the configuration block (record 193)
// and the per-configuration record lists.
//
// The block names the parameter region (a box of global cells), the sweep
// parameters and, per configuration, the parameter values and a list of
// records that replace main-case records by name (materials of the region,
// sources, ports, outputs, lumped elements).  Process 0 reads the block once
// during the case read: it broadcasts the region and the names, keeps the
// values, stores where each configuration's list begins and walks every list
// once parse-only.  Before each configuration's runs both sides replay that
// list for real (process 0 seeks back to it).
//
// ---- How a record kind takes part in a configuration list ----------------
//
// The lists go through the record tables of Case_Dispatch.cpp.  A list may
// hold a code whose reader row and receiver row are both marked
// inConfigList; any other code in a list stops the job on every process
// with the configuration, the code and its byte offset.  Per record the
// dispatcher (process 0) broadcasts the code (one MPI_INT), reads the two
// bytes after the code of a Trailer::Pre record, calls the row's reader with
// a Record_Read whose mode is Record_Mode::ConfigParse (the walk while the
// block is read) or Record_Mode::ConfigReal (the replay before the runs) and
// whose config is the configuration's index, then reads the FF FF trailer of
// a Trailer::Loop record whose row does not read it itself.  The workers
// call the row's receiver with a Record_Receive of the same mode and index.
//
// A row takes the configuration modes by naming its two twins in the tables:
//   reader:   twin<MainReader, OptReader>       (OptReader(Record_Read&))
//   receiver: twinOn<MainReceiver, OptReceiver> (OptReceiver(Record_Receive&))
// (Case_Dispatch.cpp); a row left with a main-case-only reader or receiver
// stops the job when a list holds its record ("cannot be replaced per
// configuration yet").  The twins of one record:
//   * read the record's fields with r.stream (its marker bytes checked with
//     Opt_CheckMarkers, its names with Opt_ReadName, its counts with
//     Case_CheckCount) exactly as far in both modes, so that the next byte
//     is the next record's code;
//   * make the same collective calls in the same order on both sides for
//     the same mode; in ConfigParse most records send nothing at all (the
//     worker returns at once), and a record never changes the worker's lists
//     in ConfigParse;
//   * in ConfigReal, build the worker's new entry and put it in the place of
//     the entry of the same name (Opt_ReplaceByName), keeping the list order
//     on which the per-step reductions rely; process 0's own lists stay as
//     the main case made them;
//   * add the region's lower corner to the relative cell indices of the
//     record (Opt_AddCorner, Opt_Region[0..2]); indices stay 16-bit;
//   * on a worker, a lumped element or lumped port the configuration names
//     enters Opt_ActiveNames (emptied at the start of every list); after the
//     list the run loop gives the region's other element edges their
//     main-case material back.
// While a list is replayed every process holds its grid arrays in case-file
// units (Grid_InCaseUnits()); a receiver that needs metres calls
// Grid_MultiplyByUnitScale (the material receivers do so at their end) and
// the dispatcher brings the grid back to metres after the list in any case.
// A worker set-up that needs the configuration's final materials or the
// grid in metres is deferred with Opt_AfterList (record 142 does so).
// Refusals inside a record go through Case_Fail (process 0) with the
// record's code and start offset (Record_Read::start); the job then ends
// on every process.  A record whose reader is inline here (112, 129, 140)
// is listed in kListRows of Opt_Parameters.cpp instead of the tables.
// Examples: records 132, 138 (monitors/Opt_Monitor.cpp) and 142
// (power/Opt_CurrentOnSurface.cpp); records 115 and 131
// (ports/Case_PortExcitation.cpp, circuit/Case_PortOutput.cpp) call the
// stages of the main case's reader and receiver from both modes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Data_Stream;
struct Record_Read;

// ---- the block's values ----
// x0, y0, z0, x1, y1, z1: the parameter region in global cell indices
// (all processes).
extern int Opt_Region[6];
extern int Opt_ParamCount;                      // all processes
extern std::vector<std::string> Opt_ParamNames;  // all processes
extern std::vector<float> Opt_ParamValues;       // process 0, every entry's values in file order
extern std::vector<int64_t> Opt_ConfigPositions;  // process 0: first record code of configuration i
// The configuration indices 0 .. n-1 (all processes); the run loops walk
// it in increasing order.  The mapped value is not used.
extern std::map<int, int> Opt_ConfigMap;
// Workers: the names of the lumped elements and lumped ports the current
// configuration has received.
extern std::vector<std::string> Opt_ActiveNames;

// ---- the block (record 193) ----
// Process 0, after the code and its two bytes: reads the block, broadcasts
// the region, the names and per entry its value count, and walks every
// configuration list parse-only.  A damaged block (marker, name length,
// count, end of file) stops the job on every process.
void ReadOptParameters_Connector(Data_Stream& stream);
// The workers' twin.
void ReadOptParameters();
// Both sides at the end of the case read: a sweep marker (192) without a
// block, or a block without configurations, runs the case as a plain case.
void Opt_FinishCaseRead(bool blockRead);

// ---- the per-configuration record lists ----
// Process 0: replays (skip false: seeks to its stored position first) or
// walks (skip true: from where the stream stands) configuration c's list up
// to and including its closing 194 FF FF.
void ReadOptRecords_Connector(Data_Stream& stream, int c, int skip);
// Workers: skip false first removes the region's conformal entries; in both
// modes empties Opt_ActiveNames, receives the list, then runs the
// port-plane metal pass and the two material-flag exchanges and brings the
// grid arrays back to metres.
void ReadOptRecords(int c, int skip);

// Workers: runs f once the list is received and the grid is back in metres
// (after the material-flag exchanges), for a receiver whose set-up needs
// the configuration's final materials or the grid in metres.
void Opt_AfterList(std::function<void()> f);

// The run loops' replay of configuration c, both sides in step: the lists
// of configurations a resumed job skipped come first (replacement is
// cumulative: a record a list does not repeat keeps the value of the
// configuration before), then c's own.
void Opt_LoadConfiguration_Connector(Data_Stream& stream, int c);
void Opt_LoadConfiguration(int c);

// ---- helpers of the list records (process 0) ----
// The absolute index of a relative index along axis (0, 1, 2): the region
// corner added, kept to 16 bits (signed) as the record's field.
int Opt_AddCorner(int axis, int relative);
// Reads a name: u32 length and bytes into a 257-byte field, NUL padded.
// A length above 256 (or running past the end of the file) stops the job.
void Opt_ReadName(const Record_Read& r, char field[257]);
// Reads count bytes that must be 0xFF; otherwise the job stops ("damaged
// marker").
void Opt_CheckMarkers(const Record_Read& r, int count);

// Both sides at the same point of a list's protocol (inside the reader on
// process 0, r its record; inside the receiver on the workers, r null):
// stops the job on every process for a record kind that cannot be replaced
// per configuration yet.
[[noreturn]] void Opt_StopRecordInList(const Record_Read* r, int code, int config);

// ---- the region's conformal entries (workers) ----
// Remove the conformal edges / cells whose local cell lies inside the
// parameter region clipped to this subdomain (bounds inclusive).
void Conformal_RemoveEdgesInOptRegion();
void Conformal_RemoveCellsInOptRegion();

// ---- replacement by name (workers) ----
// Puts fresh in the place of the first entry of the singly linked list
// (head, next links) whose name equals fresh->name and returns the old
// entry (unlinked, for the caller to release); returns null and leaves the
// list alone when no entry has that name (the caller then releases fresh).
template <class Node>
Node* Opt_ReplaceByName(Node*& head, Node* fresh) {
  for (Node** p = &head; *p; p = &(*p)->next) {
    if ((*p)->name != fresh->name) continue;
    Node* old = *p;
    fresh->next = old->next;
    *p = fresh;
    old->next = nullptr;
    return old;
  }
  return nullptr;
}
