// The port-output block: what process 0 sends for a measured waveguide
// port (the measuring port of a record 115, later record 131) and the
// workers' receiver ReadOutput_Port that builds the OutputPortRecord.
// The order of the broadcasts and messages is the protocol.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/Grid.h"
#include "power/Output_Current.h"
#include "sources/Path_Segment.h"

struct ExcitationPortRecord;
struct PMLTerminator;
struct PortOutputRecord;

// ---- both sides: the per-worker window of a tabulated port ----

// Worker w's part of the window hStart .. hStart + hCount - 1 (h) and
// vStart .. vStart + vCount - 1 (v) on plane q of normal axis: the clipped
// first/last nodes and whether it holds the port (the plane in its range
// and at least one cell along both axes).
struct PortWindow {
  int on = 0;
  int firstH = 0, lastH = 0, firstV = 0, lastV = 0;
};
PortWindow Port_WorkerWindow(int w, int axis, int q, int hStart, int hCount, int vStart,
                             int vCount);
// The (nh - dh) x (nv - dv) block of a port array of (hCount - dh) x
// (vCount - dv) values (row-major) for a window.
std::vector<float> Port_CutSlice(const std::vector<float>& full, int hCount, int vCount, int dh,
                                 int dv, const PortWindow& win, int hStart, int vStart);
// The window's part on plane q as a global node box (the normal axis flat).
IndexBox Port_WindowBox(int axis, int q, const PortWindow& win);
// Row and column reductions (dh, dv) of the tabulated components in wire
// order of a mode kind (TE: H1 H2 H3 E1 E2; TM: E3 E1 E2 H1 H2; TEM: E1 E2
// H1 H2).  Names: 'E'/'H' and 1 (u), 2 (v), 3 (normal).
struct PortComponent {
  char field;
  int axis;  // 1 u, 2 v, 3 normal
  int dh, dv;
};
std::vector<PortComponent> Port_WireComponents(int modeKind);
// The first worker whose part of the window on plane q is not empty;
// -1 when none.
int Port_OwnerWorker(int axis, int q, int hStart, int hCount, int vStart, int vCount);

// The analytic guide of a port as the workers receive it: lengths in
// metres, the centre relative to the grid origin.
struct PortAnalyticMode {
  int shape = 1, axis = 0, positive = 0;
  float amplitude = 0.0f, delay = 0.0f;
  int kind = 0, number = 0;
  float cutoff = 0.0f, normalisation = 0.0f;
  int m = 0, n = 0;
  int plane = 0, hCount = 0, vCount = 0, hStart = 0, vStart = 0;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  int owner = -1;
  float width = 0.0f, height = 0.0f, radius = 0.0f;
  int orientation = 0;
};

// ---- process 0 ----

struct PortOutputBlock {
  int axis = 0, positive = 0;
  int boundary[4] = {0, 0, 0, 0};
  int analytic = 1;
  int plane = 0;  // the measurement plane r (global)
  int hCount = 0, vCount = 0, hStart = 0, vStart = 0;
  std::string name;
  int modeKind = 0, modeIndex = 0;
  // analytic mode
  int shape = 1;
  float cutoff = 0.0f, normalisation = 0.0f;
  int m = 0, n = 0;
  float centre[3] = {0.0f, 0.0f, 0.0f};  // case units, absolute
  float width = 0.0f, height = 0.0f, radius = 0.0f;
  int orientation = 0;
  // terminator box behind the plane as read (record 131 only; an excited
  // port sets its box up before its measurement block)
  int terminator = 0;
  int terminatorPlane = 0;
  std::vector<int32_t> maskU, maskV;
  // the port is measured inside a terminator box (records 115 and 131):
  // its plane as read and the box's direction (1: model on the +n side)
  int boxed = 0;
  int boxPlane = 0, boxDirection = 0;
  // tabulated mode: the full port arrays in wire order (Port_WireComponents)
  std::vector<std::vector<float>> components;
  // path mode
  int pathFlag = 0;
  int path[6] = {0, 0, 0, 0, 0, 0};  // first corner x y z, second corner x y z
  int loopKind = 1, loopPlane = 0;
  std::vector<int32_t> loopPoints;   // (a, b) pairs
  // a configuration's block: the terminator box is described again
  bool renewed = false;
};
// Sends the block, the terminator flag (with the terminator's messages)
// and the path section.
void Port_Output_SendBlock(const PortOutputBlock& block);
// The three parts of a block of several modes: the header with the mode
// count, one mode (the block's mode fields) and the tail.
void Port_Output_SendHeader(const PortOutputBlock& block, int modeCount);
void Port_Output_SendMode(const PortOutputBlock& block);
void Port_Output_SendTail(const PortOutputBlock& block);
// A port measured inside its terminator box along a voltage path: the
// path's corners and the loop's points ((u, v) pairs) must lie on the
// port's cross-section (the box holds nothing else); otherwise the case
// read stops with a message naming record `code` at `start`.
void Port_Output_CheckBoxedPath(int code, int64_t start, const char* name, int axis, int hStart, int hCount,
                                int vStart, int vCount, const int path[6], const std::vector<int32_t>& loop);
// Record 131 on process 0: reads and checks the output port, appends its
// PortOutputRecord and sends the block.
class Data_Stream;
void ReadOutput_Port_Connector(Data_Stream& stream);
// Record 131 in a configuration list: indices relative to the region's
// corner; an analytic port of the case that is not driven, with the
// case's mode count and terminator.  Checks in both modes, sends only
// when the list is replayed.
void ReadOptOutput_Port_Connector(Data_Stream& stream, int config, bool skipRead);
// Process 0: the port record of that name, or null.
PortOutputRecord* Port_Output_Find(const std::string& name);
// Stops the job for a configuration record of port `name` (record code at
// start) that the sweep cannot follow; format holds one %s, the name.
[[noreturn]] void Port_RefuseRenewal(int code, int64_t start, const char* name, const char* format);

// ---- workers ----

struct PortVoltagePath {
  float scale = 1.0f;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;  // global nodes
  std::vector<PathSegment> segments;                  // this worker's unit edges
};
struct PortCurrentLoop {
  float scale = 1.0f;
  int code = 1;
  int plane = 0;
  int count = 0;
  std::vector<LoopSegment> segments;  // global node indices
};

struct OutputPortRecord {
  unsigned char onThisRank = 0;
  int offset = 0;  // measurement offset in cells
  int modeCount = 0;
  std::vector<int> m, n;
  std::vector<float> cutoff, normalisation;
  int box[6] = {0, 0, 0, 0, 0, 0};  // local x, y, z low, x, y, z high
  std::vector<float**> profileEu, profileEv, profileEn, profileHu, profileHv, profileHn;
  std::vector<int> modeKind, modeNumber;
  int normalAxis = 0;
  int boundary[4] = {0, 0, 0, 0};
  unsigned char positive = 0;
  std::string name;
  OutputPortRecord* next = nullptr;
  PortVoltagePath path;
  PortCurrentLoop loop;
  PMLTerminator* terminator = nullptr;
  // The per-step sums I, V, dI, dV of every mode (and a spare block).
  std::vector<double> sums;
};
extern unsigned char Port_Output_PathMode;

// Receives the analytic guide (withMode: with amplitude, delay, kind and
// number, as an excitation sends it).
PortAnalyticMode Port_ReceiveAnalytic(bool withMode);
// The medium of a port on the plane: the owner's middle cell along the
// normal (absolute eps and mu), broadcast by the owner on the worker
// communicator; vacuum without a broadcast when no worker owns it (-1).
void Port_OwnerMedium(int owner, int axis, const PortWindow& win, int plane, float& eps, float& mu);
// The mode routine of the guide's shape and kind, on every worker.
void Port_ComputeMode(const PortAnalyticMode& a, const PortWindow& win, float eps, float mu,
                      float** Eu, float** Ev, float** Hu, float** Hv);
// Receives one block; appends and returns the record.  port is the
// excitation port the block measures (or null), offset its measurement
// offset.
OutputPortRecord* ReadOutput_Port(ExcitationPortRecord* port, int offset);
// A configuration's block: the same messages; the new record (and its
// terminator box) replace the entries of the same name, whose records and
// profile arrays are freed.
OutputPortRecord* Output_Port_Renew(ExcitationPortRecord* port, int offset);
// Record 131 in a configuration list (nothing is sent under skipRead).
void ReadOptOutput_Port(int config, bool skipRead);
// The unit edges of the voltage path on this worker: the staircase of the
// voltage outputs from the start to the end node, weights halved on the
// faces shared with neighbours.
void Output_Port_BuildPath(PortVoltagePath& path);
// The same for a port measured inside its terminator box: on the worker
// that holds the box the whole path along the normal (weights halved only
// on shared faces across it), elsewhere no edge.
void Output_Port_BuildBoxedPath(PortVoltagePath& path, int axis, bool holdsBox);
// One step of the walk, appended to the path.
void insertOutVoltagePath(int i0, int j0, int k0, int i1, int j1, int k1, PortVoltagePath& path);
// Frees every record of Output_Port_List.
void Output_Port_FreeList();
