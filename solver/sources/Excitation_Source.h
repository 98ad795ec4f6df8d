// Voltage and current excitations on the workers.
//
// A voltage source drives E along a staircase path of unit grid edges
// between two grid nodes; a current source drives tangential H on the edges
// of a loop in one grid plane.  Every worker keeps one record per source of
// the case, in case order, also where the source misses its subdomain:
// every per-source report is a collective call that process 0 answers one
// for one in its excitation-power step (Excitation_Power.h).
#pragma once

#include <cstdint>
#include <string>
#include <array>
#include <vector>

#include "Path_Segment.h"

class Data_Stream;
struct SubdomainRow;

// One voltage source on one worker.
struct ExcitationVoltageRecord {
  int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0, k0 = 0, k1 = 0;  // start and end node
  std::vector<PathSegment> segments;  // this worker's edges in path order
  float ampA = 0.0f, delayC = 0.0f;   // first term (amplitude per metre, seconds)
  float ampB = 0.0f, delayD = 0.0f;   // subtracted second term
  uint8_t onWorker = 0;
  int32_t hardSource = 0;
  int32_t powerEnabled = 0;
  // Running DFTs of the path E field at the far-field frequencies, six
  // blocks [F][L] (ReX, ImX, ReY, ImY, ReZ, ImZ), and the input power.
  std::vector<float> inputPower;
  std::vector<float> farDft[6];
  // The same at the frequencies of every box monitor (list order), each
  // block [frequency count + 1][L].
  std::vector<std::array<std::vector<float>, 6>> boxDft;
  int32_t key = 0;
  std::string name;
};

// One current source on one worker; entries (a0, a1, b0, b1) in the
// plane's cyclic axes.
struct ExcitationCurrentRecord {
  int32_t type = 0;  // 1, 2 normal x; 3, 4 normal y; 5, 6 normal z
  int32_t plane = 0;
  std::vector<int32_t> entries;  // 4 per entry
  float ampA = 0.0f, delayC = 0.0f, ampB = 0.0f, delayD = 0.0f;
  int32_t key = 0;
  std::string name;
  uint8_t onWorker = 0;
  int32_t hardSource = 0;
  int entryCount() const { return int(entries.size() / 4); }
};

extern std::vector<ExcitationVoltageRecord> ExcitationVoltage_List;
extern std::vector<ExcitationCurrentRecord> ExcitationCurrent_List;
extern int ExcitationVoltage_Count;
extern int ExcitationCurrent_Count;
extern int ExcitationVoltage_SegmentCount;
// E-side sources leave an edge alone whose conductivity along the source's
// component exceeds this (400 unless lumped elements raise it).
extern float Planar_PECThreshold;

// ---- paths ----
// Steps from the start node to the end node of r and keeps the unit edges
// whose both ends lie in box (global nodes, inclusive), halving an edge's
// weight for each neighbour face (kind 7) it lies on.  Node s of the walk is
// the start plus s steps of the float step vector (s = 1 .. n, n the largest
// difference), and node n is the end node, so no walk can miss its end.
void ExcitationVoltage_BuildPath(ExcitationVoltageRecord& r, const SubdomainRow& box,
                                 const int faceKind[6]);
// The same with this worker's subdomain row and face kinds.
void ExcitationVoltage_BuildPath(ExcitationVoltageRecord& r);
// One step of a walk from node c to node q (up to three unit edges: x, then
// y, then z).
void insertPath(const int c[3], const int q[3], ExcitationVoltageRecord& r,
                const SubdomainRow& box, const int faceKind[6]);
// Appends a copy of src (without its path when src holds no edge here).
void InertExcitationVolgate(const ExcitationVoltageRecord& src);
// A configuration after the first: builds src's path (src arrives without
// one) and puts a copy of src, path included and accumulators empty, in the
// place of the first record of the same name.  Returns false when no record
// has the name: the copy is then appended and counted, which keeps the list
// and the count in step but not the per-source reports, so the caller must
// not let an unknown name reach this point.
bool ExcitationVoltage_Replace(ExcitationVoltageRecord& src, const SubdomainRow& box,
                               const int faceKind[6]);
bool ExcitationVoltage_Replace(ExcitationVoltageRecord& src);

// ---- sub-grid copies ----
// Fine-grid copies of the sources inside the sub-grids this worker owns,
// one list per sub-grid, in case order; the sub-grid step applies them.  A
// copy holds one fine edge (one entry), end nodes and plane in fine indices
// of the sub-grid's refined box, key 0 and no name; both amplitudes carry
// the refinement ratios across the edge.
extern std::vector<std::vector<ExcitationVoltageRecord>> Subgrid_VoltageLists;
extern std::vector<std::vector<ExcitationCurrentRecord>> Subgrid_CurrentLists;
// Empty lists for count sub-grids (the sub-grid count record).
void ExcitationSource_SubgridListsInit(int count);
// For every sub-grid owned by this worker: the fine path of src inside the
// refined box, one copy per fine edge.
void ExcitationVoltage_SubgridPaths(const ExcitationVoltageRecord& src);
// The fine unit edges of the coarse step c -> q inside sub-grid s, appended
// to r's path (nothing when either node lies outside the refined box).
void insertPath_Subgrid(const int c[3], const int q[3], ExcitationVoltageRecord& r, int s);
// One copy per edge of r's fine path at the tail of sub-grid s's list.
void InertExcitationVolgate_Subgrid(const ExcitationVoltageRecord& r, int s);
// For every sub-grid owned by this worker: the fine entries of the loop
// (points as (u, v) pairs of the type's in-plane axes), one copy each.
void ExcitationCurrent_SubgridCopies(int hardSource, int type, int plane, float ampA, float delayC,
                                     float ampB, float delayD, const std::vector<int32_t>& points);

// Every voltage source, excited lumped or wave port and current source of
// a case with sub-grids as read, in case order, on every process (process 0
// and the workers alike): both ends of a path, or the whole loop.  The
// sub-grids' set-up refuses one that a region's fields replace.
struct Excitation_WholeSource {
  int kind = 0;  // 0 voltage source, 1 port (a voltage path), 2 current source
  std::string name;
  int32_t ends[6] = {0, 0, 0, 0, 0, 0};  // start node, end node
  int32_t type = 0, plane = 0;           // current sources
  std::vector<int32_t> points;           // (u, v) pairs of the loop
};
extern std::vector<Excitation_WholeSource> Excitation_SubgridSources;
// Appends one (nothing in a case without sub-grids).
void Excitation_KeepWholePath(int kind, const std::string& name, const int start[3], const int end[3]);
void Excitation_KeepWholeLoop(const std::string& name, int type, int plane, const std::vector<int32_t>& points);

// ---- current-source geometry ----
struct CurrentEdge {
  int component = 0;  // 3 Hx, 4 Hy, 5 Hz
  int h[3] = {0, 0, 0};  // local H index
  int firstLocal[3] = {0, 0, 0};  // local node of the entry's first end
  int sign = 1;
  int axis = 0;  // axis of the entry
  int g0[3] = {0, 0, 0}, g1[3] = {0, 0, 0};  // global nodes of both ends
};
CurrentEdge ExcitationCurrent_Edge(const ExcitationCurrentRecord& r, int entry);

// ---- per run, per step ----
int ExcitationVoltage_AllocateMem();
void ExcitationVoltage_Reset();
void ExcitationVoltage_Update(int step, int groupId, float*** ex, float*** ey, float*** ez);
void ExcitationVoltage_Power(int step, int groupId, float*** ex, float*** ey, float*** ez);
void ExcitationVoltage_DFT(int step, int groupId, float*** ex, float*** ey, float*** ez);
// The DFT step of the time loops; nothing without voltage sources.
void ExcitationVoltage_UpdateDFT(int step, int groupId, float*** ex, float*** ey, float*** ez);
// Input power of every power-enabled source of the group at the far-field
// frequencies, one sum reduction per source; process 0's twin is
// Excitation_Power_Spectrum_Reduce_Connector.
void ExcitationVoltage_InputPower(int groupId);
void ExcitationVoltage_Free();
void ExcitationCurrent_Update(int step, int groupId, float*** hx, float*** hy, float*** hz);
void ExcitationCurrent_Power(int step, int groupId, float*** hx, float*** hy, float*** hz);
void ExcitationCurrent_Free();

// ---- checkpoint ----
// The running DFTs of every power-enabled source held by this worker, in
// list order: per source its list position, the far-field frequency count F
// and the column count L (32-bit values), then the six blocks of F x L
// floats as raw native bytes, and, when the case has box monitors, the
// box count and per box its row count and its six blocks of rows x L
// floats; the source count leads.  Nothing of sources without power
// accounting or without edges here.
bool ExcitationVoltage_WriteResume(Data_Stream& out);
// Reads the block back into the accumulators this run has set up.  Returns
// false, with the reason in *why, when the stream ends early or was written
// for other sources or sizes; nothing is read past the first disagreement.
bool ExcitationVoltage_ReadResume(Data_Stream& in, std::string* why = nullptr);

// The source values of a record at step n (the current sampled half an
// update step later than a voltage).
float ExcitationVoltage_Value(const ExcitationVoltageRecord& r, int step);
float ExcitationCurrent_Value(const ExcitationCurrentRecord& r, int step);
// A record is active in a group run of key groupId.
bool Excitation_KeyMatches(int key, int groupId);

// ---- process 0: excitation power accounting ----
// The sleeping wait of process 0 while the workers compute a half step:
// its length in seconds for the H half and the E half, the shortest worker
// time of that half in the last step times --sleep-ratio (0 before the
// first step of a configuration).
extern double Sleep_EstimateH;
extern double Sleep_EstimateE;
// How long process 0 sleeps for an estimate: 0 (it only yields its CPU)
// below the resolution (--sleep-res), else the estimate in whole
// milliseconds rounded down to a multiple of 20 ms.
int Sleep_WaitMilliseconds(double estimate, double resolution);
void Excitation_Power_SizeGroupTables_Connector();
// A resumed job that starts in run (c, g): the excitation files of the
// runs before it stay as the interrupted job wrote them.
void ExcitationPower_KeepRunsBefore(int c, int g);
void Init_Excitation_Power_Output_Connector(int c);
void Excitation_Power_Reset_Connector();
// Once per step: with --with-sleep the sleeping wait and the minimum
// reduction of the workers' times before each half's source reports.
void Excitation_Power_Output_Connector(int n, int d, int g, int c);
// Answers the workers' input-power reductions of the voltage sources of
// group d (ExcitationVoltage_InputPower).
void Excitation_Power_Spectrum_Reduce_Connector(int d);
void Excitation_Power_Free_Connector();
