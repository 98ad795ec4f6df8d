// The record tables of the case: one row per record code on each side.
//
// Process 0's record loop (ReadProjectFile_Connector) reads a code, finds
// its row in the reader table, checks the row's preconditions and calls its
// reader; the workers' loop (ReadProjectFile) finds the same code in the
// receiver table and calls its receiver.  A reader and its receiver make the
// same collective calls in the same order: the two rows of a code are the
// MPI protocol of that record.  Both tables are in Case_Dispatch.cpp, side
// by side.
//
// A row marked inConfigList may also appear in the per-configuration record
// lists of a parameter sweep; such a list calls the same reader and receiver
// with its own mode (Record_Mode), the main case with Record_Mode::Case.
// Only the main case's mode is read today.
#pragma once

#include <cstdint>

#include "base/Data_Stream.h"

// How a record list calls a row.
enum class Record_Mode : uint8_t {
  Case,         // the main case
  ConfigParse,  // a configuration list walked over while its block is read
  ConfigReal,   // a configuration list replayed before its runs
};

// Records that must come before a row's record, checked in this order; the
// first one missing stops the job ("the record comes before record ...").
enum Record_Needs : unsigned {
  kNeedsNothing = 0,
  kNeedsCellCounts = 1u << 0,        // record 16
  kNeedsDivisionAndFaces = 1u << 1,  // records 32 and 48
  kNeedsEMaterials = 1u << 2,        // record 94
  kNeedsMMaterials = 1u << 3,        // record 110, in a case with magnetic materials
  kOnce = 1u << 4,                   // the record appears at most once
  // Records placed on the grid in metres and into the material maps.
  kNeedsMaterials = kNeedsDivisionAndFaces | kNeedsEMaterials | kNeedsMMaterials,
};

// What process 0's loop knows while it reads one record list.
struct Case_ReadState {
  bool seen[256] = {};  // records read so far
  float unit = 1.0f;    // record 4, for the grid axes
  int stepCode = 0;     // the time-step record (5 or 81) and its offset
  int64_t stepStart = 0;
  int K[6] = {0, 0, 0, 0, 0, 0};  // face kinds and layers of record 48
  int l[6] = {0, 0, 0, 0, 0, 0};
  int end = 0;  // set by the record that ends the list
  // The offset of the end-of-case record of a list without record 94, else -1.
  int64_t noElectricMaterialsAt = -1;
};

// One record being read on process 0: its code, the offset of its code
// byte and the list it belongs to (config: the configuration's index, -1
// in the main case).
struct Record_Read {
  Data_Stream& stream;
  int code;
  int64_t start;
  Record_Mode mode;
  int config;
  Case_ReadState& state;
};

struct Record_Reader {
  uint8_t code;
  unsigned needs;     // Record_Needs
  bool ownTrailer;    // a Loop-trailer record whose reader reads the trailer
  bool inConfigList;  // may appear in a configuration list
  // A precondition beyond the needs, checked after them (may be null).
  void (*precondition)(const Record_Read&);
  void (*read)(Record_Read&);
};

// What a worker's loop knows while it receives one record list.
struct Case_ReceiveState {
  bool seen[256] = {};
  int result = 0;  // 1: the list ended; 2: this process is surplus
};

struct Record_Receive {
  int code;
  Record_Mode mode;
  int config;
  Case_ReceiveState& state;
};

struct Record_Receiver {
  uint8_t code;
  bool inConfigList;
  void (*receive)(Record_Receive&);  // null: the record carries nothing for the workers
};

// The row of a code, or null for a code without a row (the loops stop the
// job on a known code without a row: it is not supported yet).
const Record_Reader* Case_ReaderOf(int code);
const Record_Receiver* Case_ReceiverOf(int code);

// Process 0: stops the job unless the records the row needs came before
// (and, for a row read once, unless it is the first).
void Case_CheckPreconditions(const Record_Reader& row, const Record_Read& r);
