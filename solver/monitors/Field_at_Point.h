// Field at a point: the workers' sampling and process 0's result files.
//
// Every worker holds one node per point record, in case order, whether or
// not the point lies in its subdomain; each step every worker reduces six
// values per node to process 0 (zeros where it does not hold the point),
// which appends them to the result file of the run.  The worker routines
// and their process-0 twins sit together in Field_at_Point.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Monitor_Corners.h"

// ---- workers ----
struct Field_at_Point_Node {
  unsigned char onWorker = 0;  // the point's cell lies in this subdomain
  uint32_t components = 0;     // E when (mask & 3), H when (mask & 12)
  int32_t i = 0, j = 0, k = 0;  // local cell
  int32_t ex[3] = {0, 0, 0}, ey[3] = {0, 0, 0}, ez[3] = {0, 0, 0};  // E sample indices
  int32_t wHx[4] = {0, 0, 0, 0}, wHy[4] = {0, 0, 0, 0}, wHz[4] = {0, 0, 0, 0};  // H weights
  int32_t cell[3] = {0, 0, 0};  // global cell
  // The H cells read along an edge of some worker's box (the same list on
  // every worker), and per H component the entry of each of this worker's
  // four cells in it (-1: read from the field array).
  Monitor_CornerCells corners;
  int32_t hCorner[3][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
  std::string name;
  unsigned char sarRequest = 0;  // always 0: point monitors carry no SAR
  Field_at_Point_Node* next = nullptr;
};
extern Field_at_Point_Node* Field_at_Point_List;

// The edge conductivity (S/m) above which a cell counts as metal.
constexpr float Monitor_PECThreshold = 999900.0f;

// Sample indices and H weights of every node held by this worker; a node
// whose H cells lie along an edge of some worker's box also takes the
// holders' weights of those cells (Monitor_Corners.h; every worker takes
// part).
int Field_at_Point_Init();
// One six-float sum reduction and one barrier per node, in list order;
// before it, for a node with edge cells, the workers' reduction of those
// cells' H.
void Field_at_Point_Update(int n);
// The six values this worker contributes for one node at step n (before
// the reduction): zeros when the node is not held here.
void Field_at_Point_Sample(const Field_at_Point_Node& node, int n, float values[6]);
// Releases the list (end of the job).
void Field_at_Point_ClearList();

// ---- process 0 ----
// Point monitor (record 132).
struct Field_at_Point_Connector_Node {
  std::string name;
  int32_t components = 0;  // bits 0-1 electric, bits 2-3 magnetic
  int32_t x = 0, y = 0, z = 0;  // global grid indices
  unsigned char sarRequest = 0;
  // Ex, Ey, Ez, Hx, Hy, Hz of every recorded step of the run, and the
  // largest magnitudes of E and H with the component that reached them.
  std::vector<float> history[6];
  float peakE = 0.0f, peakH = 0.0f;
  int32_t peakEComponent = 0, peakHComponent = 3;
  Field_at_Point_Connector_Node* next = nullptr;
};
extern Field_at_Point_Connector_Node* Field_at_Point_Connector_List;

// Result file of configuration c and group g, inside the folder
// "Field_at_Point" of the output folder.
std::string Field_at_Point_FileName(int c, int g);
// Bytes one point contributes to a record: 12 for E only or H only, else 24.
int Field_at_Point_RecordBytes(int32_t components);
// Largest |E| and |H| component seen at any point in this run.
extern float Field_at_Point_Max_E;
extern float Field_at_Point_Max_H;
// On resume: read the saved steps of run (c, g) back into the histories,
// then (later in the same sequence) position the file after them.
void Field_at_Point_Restore_Connector(int c, int g);
void Field_at_Point_Seek_Connector(int c, int g);
int Field_at_Point_Init_Connector(int c);
// Also empties the convergence arrays of the frequency-domain monitors.
void Field_at_Point_Reset_Connector();
// One six-float reduction and one barrier per point, the twins of
// Field_at_Point_Update.
void Field_at_Point_Record_Connector(int n, int c, int g);
void Field_at_Point_Close_Connector(int c, int g);
// The component whose history the convergence test watches: the component
// of the E peak when E is recorded (or neither field is), else that of the
// H peak.
int32_t Field_at_Point_DesignatedComponent(const Field_at_Point_Connector_Node& p);
// Window-end decay test at step n: each monitor's designated component is
// tested (list order) when the monitor's own peak of that field exceeds
// the gate times the largest peak of the field over all monitors; 1 when
// each tested one has decayed.
constexpr double Field_at_Point_DecayGateE = 0.1;
constexpr double Field_at_Point_DecayGateH = 0.1;
int Field_at_Point_CheckDecay(int n);
void Field_at_Point_Free_Connector();

// Process 0: the "Field_at_Points" section of the output index.
class XmlWriter;
void OutputIndex_Field_at_Points(XmlWriter& writer);

// ---- SAR at points (process 0; nothing yet) ----
void SAR_at_Point_Init(int c);
void SAR_at_Point_Out();
// Workers: memory estimate term (Memory_Report, mode 2); it adds nothing yet.
void SAR_at_Point_Memory();
