// Point and line monitor records of the case (132 and 136; the workers
// take 133 as 136).  Process 0's readers and the workers' receivers sit
// together in Case_Monitor.cpp; the order of their broadcasts is the
// protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Monitor_Corners.h"
#include "sources/Excitation_Power.h"

class Data_Stream;
struct IndexBox;

// ---- workers: line monitors, received and stored ----
struct Field_on_Line_Time_Node {
  uint32_t components = 0;
  unsigned char hasData = 0;  // the line has a part in this subdomain
  int32_t firstStep = 0, lastStep = 0, interval = 0;
  std::vector<int32_t> steps;  // explicit sample steps
  int32_t localLo[3] = {0, 0, 0}, localHi[3] = {0, 0, 0};
  int32_t global[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1 as received
  int32_t direction = 0;
  std::string name;
  std::string fileName;  // as process 0 sends it; kept for reference
  // Per H component (x, y, z), four neighbour flags per sample, 1 where
  // the neighbour enters the mean (set up only with the H bits and data).
  std::vector<int32_t> hKeep[3];
  // The neighbours read along an edge of some worker's box (the same list
  // on every worker) and, per H component, the entry of each of this
  // worker's neighbours in that list (-1: read from the field array).
  Monitor_CornerCells corners;
  std::vector<int32_t> hCorner[3];
  Field_on_Line_Time_Node* next = nullptr;
};
struct Field_on_Line_Freq_Node {
  uint32_t components = 0;
  unsigned char holdsPoints = 0;
  std::vector<float> freqs;
  int32_t localLo[3] = {0, 0, 0}, localHi[3] = {0, 0, 0};
  int32_t global[6] = {0, 0, 0, 0, 0, 0};
  int32_t direction = 0;
  std::string name;
  std::string fileName;
  float* peak[2] = {nullptr, nullptr};  // largest |E| and |H| per frequency
  // Ex re, Ex im, Ey re, ..., Hz im: [F + 1][n] each, one zeroed block.
  float** acc[12] = {};
  int32_t points[6] = {0, 0, 0, 0, 0, 0};  // n of Ex .. Hz
  std::vector<int32_t> hKeep[3];
  Monitor_CornerCells corners;  // as in the time-domain node
  std::vector<int32_t> hCorner[3];
  Field_on_Line_Freq_Node* next = nullptr;
};
extern Field_on_Line_Time_Node* Field_on_Line_Time_List;
extern Field_on_Line_Freq_Node* Field_on_Line_Freq_List;

// ---- process 0: line monitors ----
struct Field_on_Line_Time_Connector_Node {
  std::string name;
  int32_t components = 0;
  int32_t firstStep = 0, lastStep = 0, interval = 0;
  std::vector<int32_t> steps;
  int32_t bounds[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1, lower <= upper on the axis
  int32_t axis = 0;
  int32_t recordSize = 0;  // bytes of one recorded step
  std::string fileName;    // path of the result file
  Field_on_Line_Time_Connector_Node* next = nullptr;
};
struct Field_on_Line_Freq_Connector_Node {
  std::string name;
  int32_t components = 0;
  std::vector<float> freqs;
  int32_t bounds[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1, lower <= upper on the axis
  int32_t axis = 0;
  int freqCount = 0;
  int32_t recordSize = 0;  // bytes of one frequency's record
  std::string fileName;
  SourceSpectrumTable spectra;
  // Current E, current H, previous E, previous H maxima, F floats each.
  std::vector<std::vector<float>> convergence;
  bool warnedPower = false;
  Field_on_Line_Freq_Connector_Node* next = nullptr;
};
extern Field_on_Line_Time_Connector_Node* Field_on_Line_Time_Connector_List;
extern Field_on_Line_Freq_Connector_Node* Field_on_Line_Freq_Connector_List;

// After the code byte of record 132: reads the record with its trailer and
// optional SAR sub-record, broadcasts it and appends process 0's node.
void ReadField_at_Point_Connector(Data_Stream& stream);
// After the code byte of record 136 (the loop reads the trailer).
void ReadField_on_Line_Connector(Data_Stream& stream);

// Workers' twins.
void ReadField_at_Point();
void ReadField_on_Line();

// Frequency lists of the two records (first, last, step, explicit list).
std::vector<float> Monitor_PointFrequencies(float first, float last, float step,
                                            const std::vector<float>& list);
std::vector<float> Monitor_LineFrequencies(float first, float last, float step,
                                           const std::vector<float>& list);

// The schedule block that the plane, box and Poynting records share after
// their masks: first and last step, interval, the explicit steps, then the
// frequency range and list.  freqs holds the frequencies the output samples
// (the sine's frequency in a run with a periodic source).  Stops the job on
// a short record or a count out of range; stepCountWhat names the step
// count in that message.
struct Monitor_ScheduleBlock {
  int32_t firstStep = 0, lastStep = 0, interval = 0;
  std::vector<int32_t> steps;
  float first = 0.0f, last = 0.0f, step = 0.0f;
  std::vector<float> freqs;
};
class Data_Stream;
Monitor_ScheduleBlock Monitor_ReadScheduleBlock(Data_Stream& s, int code, int64_t start, const char* stepCountWhat);
// The block's broadcast by process 0 and its workers' twin (first, last,
// interval, step count and steps, frequency count and frequencies).
void Monitor_BcastScheduleBlock(const Monitor_ScheduleBlock& b);
Monitor_ScheduleBlock Monitor_RecvScheduleBlock(const char* stepCountWhat);
// Ownership of a point's cell by a subdomain's box: half-open on every
// axis, so a point on a shared face has one owner; in a two-dimensional
// case the collapsed axis is closed, and so is the upper bound of the last
// subdomain along each other axis.
bool Monitor_PointOwned(const IndexBox& box, const int32_t cell[3], int is2D, int flatAxis,
                        const int cellCount[3]);
