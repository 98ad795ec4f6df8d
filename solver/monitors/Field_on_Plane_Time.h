// Time-domain plane monitors: at chosen steps, slices of E, H, the electric
// surface current J and the tangential E that defines the magnetic surface
// current M over a grid plane, each group with a magnitude at the face
// centres, and the running extremes of every quantity.
//
// Every worker holds one node per monitor, in case order, whether or not the
// plane crosses its subdomain; process 0 holds the twin list.  Per node and
// sampled step both sides make six broadcasts, one slice transfer per block,
// thirty-two reductions (maximum, then minimum, of every pair) and, at every
// step, one barrier.  In a run with a periodic source neither side samples.
//
// Plane axes: orientation 0 is a plane normal to z with in-plane axes
// (P, Q) = (x, y), 1 normal to x with (y, z), 2 normal to y with (z, x).
// Every 2-D array is [P][Q] with Q fastest.
#pragma once

#include <QFile>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"

class XmlWriter;

namespace PlaneTime {

// Pair (and component) indices: Ex Ey Ez Et, Hx Hy Hz Ht, Jx Jy Jz Jt,
// Mx My Mz Mt; the group of index i is i / 4, its axis i % 4 (3: magnitude).
enum Group { kE = 0, kH = 1, kJ = 2, kM = 3 };

inline int normalAxis(int orientation) { return orientation == 1 ? 0 : orientation == 2 ? 1 : 2; }
inline int pAxis(int orientation) { return (normalAxis(orientation) + 1) % 3; }
inline int qAxis(int orientation) { return (normalAxis(orientation) + 2) % 3; }

// Whether the mask selects group g on a plane of this orientation (the J
// and M groups also take bits 12-13 and 14-15 on a plane normal to x).
bool selects(uint32_t mask, int orientation, int group);
// The component indices (0 .. 15) of group g in sending order: the three
// axes of E and H, the two in-plane axes of J and M, then the magnitude.
std::vector<int> blocks(int group, int orientation);
// Whether the values of component i lie on edges (one fewer) along P and
// along Q.  An M slot of axis a takes the positions of E along the other
// in-plane axis.
void edgesAlong(int component, int orientation, bool& alongP, bool& alongQ);
// Bytes of one recorded step of a plane with global bounds x0, y0, z0,
// x1, y1, z1; 0 for an orientation outside 0 .. 2.
int64_t recordBytes(uint32_t mask, int orientation, const int32_t bounds[6]);
// Records that the schedule of a node writes over steps 0 .. last of a run
// whose end step is runEnd.
struct Schedule {
  int32_t first = -1, last = -1, interval = 1;
  std::vector<int32_t> steps;
};
int64_t recordCount(const Schedule& s, int last, int runEnd);
// The sample test of both sides at step n (Monitor_Sampling.h).
bool samples(const Schedule& s, int n, int runEnd);

}  // namespace PlaneTime

// ---- workers ----
struct Field_on_Plane_Time_Node {
  // PEC-free flags of the two tangential components, indexed by axis:
  // [2][P nodes][Q nodes], layer 0 the cell at the plane index c, layer 1
  // the cell at c - 1; empty for the normal axis or off this worker.
  std::vector<uint8_t> keep[3];
  unsigned char onWorker = 0;
  uint32_t mask = 0;
  PlaneTime::Schedule schedule;
  int32_t localLo[3] = {0, 0, 0}, localHi[3] = {0, 0, 0};
  int32_t globalLo[3] = {0, 0, 0}, globalHi[3] = {0, 0, 0};
  int32_t orientation = 0;
  std::string fileName;  // as process 0 sent it
  // Running extremes (minimum, maximum) of the sixteen quantities.
  float extremes[16][2];
  std::string name;
  Field_on_Plane_Time_Node* next = nullptr;

  Field_on_Plane_Time_Node();
  // Cells along P and Q of this worker's part; 1 and 1 off this worker.
  int np() const;
  int nq() const;
};
extern Field_on_Plane_Time_Node* Field_on_Plane_Time_List;

int Field_on_Plane_Time_Init();
void Field_on_Plane_Time_Update(int step);
void Field_on_Plane_Time_Free();
// Memory estimate term (Memory_Report, mode 2): 10 (NP + 1)(NQ + 1) bytes
// per node, nothing with a periodic source.
void Field_on_Plane_Time_Memory();
// The end-of-run reduction of twelve pairs (maximum, then minimum, of Ex,
// Ey, Ez, Hx, Hy, Hz, Jx, Jy, Jz, Mx, My, Mz) and a barrier per node.
void Field_on_Plane_Time_ReduceEnd();

// Builds the PEC-free flag grids of a node on this worker from the
// material map (no MPI).
void Field_on_Plane_Time_BuildFlags(Field_on_Plane_Time_Node& node);
// One node's slices of group g at step n in sending order (no MPI), each
// with its global inclusive ranges; values already windowed; the node's
// extremes widened.  Empty slices off this worker.  In a scattered-field
// run that reports total fields every value taken from the grid first gets
// the incident wave of step n added.
struct PlaneTimeSlice {
  std::vector<float> values;  // rows x cols, row-major
  int rows = 0, cols = 0;
  int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
};
std::vector<PlaneTimeSlice> Field_on_Plane_Time_Slices(Field_on_Plane_Time_Node& node, int group, int step = 0);

// ---- process 0 ----
struct Field_on_Plane_Time_Connector_Node {
  std::string name;
  uint32_t mask = 0;
  PlaneTime::Schedule schedule;
  int32_t bounds[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
  int32_t orientation = 0;
  std::string filePath;
  // Global ranges (minimum, maximum) of the sixteen quantities; 1e20 and
  // -1e20 until the first recorded step.
  float ranges[16][2];
  int64_t recordBytes = 0;
  std::unique_ptr<QFile> file;
  std::unique_ptr<Data_Stream> stream;
  Field_on_Plane_Time_Connector_Node* next = nullptr;

  Field_on_Plane_Time_Connector_Node();
};
extern Field_on_Plane_Time_Connector_Node* Field_on_Plane_Time_Connector_List;

// Folder "Field_on_Plane_Time", files "Field_on_Plane_Time<k>.dat", which
// every run of the job appends to.
int Field_on_Plane_Time_Init_Connector(int c);
// Per step: the gathered record of every sampled monitor, the ranges and a
// rewrite of the output index for (c, g); a barrier per monitor.
void Field_on_Plane_Time_Record_Connector(int n, int c, int g);
// Resume of run (c, g): each file is placed after the records of every
// earlier run (each up to its end step, Table_EndStep) and of this run up
// to its saved step (Output_Saved_Step).
void Field_on_Plane_Time_Seek_Connector(int c, int g);
// Per monitor the four minima (x, y, z, magnitude) and then the four
// maxima of E, H, J and M in turn: 32 big-endian floats.
void Field_on_Plane_Time_WriteResume_Connector(Data_Stream& out);
bool Field_on_Plane_Time_ReadResume_Connector(Data_Stream& in);
// The twin of Field_on_Plane_Time_ReduceEnd; the results become the ranges.
void Field_on_Plane_Time_ReduceEnd_Connector();
void Field_on_Plane_Time_Free_Connector();
std::string Field_on_Plane_Time_FileName(int k);

// The time-domain plane section of the output index.
void OutputIndex_Field_on_Plane_Time(XmlWriter& writer);
