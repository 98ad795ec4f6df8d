// Current probes: the loop integral of H around a closed outline in a grid
// plane.  Process 0 cuts the loop into weighted segments per worker; every
// worker sums its segments each step and one reduction per probe gives
// process 0 the current, which it scales, keeps and writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One loop edge: (u0, v0) -> (u1, v1) on the plane's two tangential axes.
struct LoopSegment {
  int32_t u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  float weight = 1.0f;
};
static_assert(sizeof(LoopSegment) == 20, "a loop segment travels as five 32-bit words");

// ---- workers ----
struct OutputCurrent_Node {
  uint32_t type = 1;      // 1..6: normal axis (x, y, z pairs) and sense
  int32_t plane = 0;      // global node index of the plane along the normal
  int32_t count = 0;      // segments on this worker
  std::vector<LoopSegment> segments;
  int32_t portKind = 0;   // 0 current output, 1 lumped port, 2 wave port
  int32_t reverseInOtherGroups = 0;
  unsigned char interpolate = 1;
  int32_t groupId = -1;
  std::string name;
  OutputCurrent_Node* next = nullptr;
};
extern OutputCurrent_Node* OutputCurrent_List;

// The node's loop integral of H on this worker (before the window factor
// and the reversal), with the incident H of step n added in a scattered-field
// run that reports total fields.
float OutputCurrent_LoopSum(const OutputCurrent_Node& node, int n);
void OutputCurrent_Update(int n, int g);
void OutputCurrent_Node_Free(OutputCurrent_Node* node, int flag);
void OutputCurrent_Free();

// ---- process 0 ----
struct OutputCurrentRecord {
  float scale = 1.0f;
  unsigned char portOwned = 0;
  // The one-cell loop of a lumped port around its own edge: its points run
  // from the node below the edge to the node above it, so it reaches a
  // high face only past the last node (its edge then lies in that face).
  unsigned char edgeLoop = 0;
  int32_t direction = 0;
  int32_t planeIndex = 0;
  int32_t pointCount = 0;
  std::vector<int32_t> points;  // (u, v) pairs in loop order
  std::vector<float> samples;
  std::string name;
  float peak = 0.0f;
  OutputCurrentRecord* next = nullptr;
};
extern OutputCurrentRecord* OutputCurrent_Connector_List;
extern float OutputCurrent_GlobalPeak;

int OutputCurrent_Init_Connector(int c);
void OutputCurrent_Reset_Connector();
// One reduction and one barrier per probe, the twins of OutputCurrent_Update.
void OutputCurrent_Update_Connector(int n, int c, int g, int d);
void OutputCurrent_Close_Connector(int c, int g);
// Window-end decay test at step n: every probe of its own (not a port's)
// whose peak exceeds OutputCurrent_DecayGate times the largest such peak
// has its samples tested (list order); 1 when each tested one has decayed.
constexpr double OutputCurrent_DecayGate = 0.1;
int OutputCurrent_CheckDecay(int n);
void OutputCurrent_Free_Connector();

// Segments of worker box row = {x0, x1, y0, y1, z0, z1} (exclusive upper
// cell bounds, shared between neighbours) for a loop of the given kind.
// wallHalves: a piece over the node of a magnetic wall of the domain
// counts half (the loop of a lumped port around its edge); without it the
// wall node's dual cell reaches half a cell into the mirror (the loops of
// the wave ports' paths, which leave the far wall node out).
std::vector<LoopSegment> OutputCurrent_SplitLoop(int kind, int plane,
                                                 const std::vector<int32_t>& points,
                                                 const int32_t row[6], const int cells[3],
                                                 bool wallHalves = false);
// Process 0 sends every worker its pieces of a current loop, point to
// point: the count, then (when there are pieces) kind, plane, the count
// again and the pieces.  The worker's twin receives its share into node
// (segments and count) and returns the count; kind and plane are set only
// when it is positive.
void OutputCurrent_SendLoop(int kind, int plane, const std::vector<int32_t>& points, bool wallHalves = false);
// Every worker's subdomain as a row x0 x1 y0 y1 z0 z1.
std::vector<std::array<int32_t, 6>> OutputCurrent_SubdomainRows();
// The same messages with worker w's box taken from rows[w] (x0 x1 y0 y1 z0
// z1) instead of its subdomain.
void OutputCurrent_SendLoopRows(int kind, int plane, const std::vector<int32_t>& points,
                                const std::vector<std::array<int32_t, 6>>& rows);
int OutputCurrent_ReceiveLoop(OutputCurrent_Node& node, int& kind, int& plane);
// Scale of a probe from the mirror faces its points touch (1, 2, 4 or 8);
// an edge loop touches a high face with a point past its last node.
float OutputCurrent_MirrorScale(const OutputCurrentRecord& r, const int faceKind[6],
                                const int cells[3]);
// "<folder>/Current/current_<c>_<g>.dat"
std::string OutputCurrent_FileName(const std::string& folder, int c, int g);
int OutputCurrent_FileRecordCount();
void OutputCurrent_Restore_Connector(int c, int g);
// The CurrentOutputs section of the output index (nothing without an
// output probe).
class XmlWriter;
void OutputIndex_CurrentOutputs(XmlWriter& writer);
void OutputCurrent_Seek_Connector(int c, int g);
