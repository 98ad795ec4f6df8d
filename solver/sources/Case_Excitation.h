// The source records of the case: record 113 (voltage source along a path
// of grid edges), record 114 (current source on a loop of grid edges) and
// record 117 (planar sheet source).  Process 0's readers and the workers'
// receivers sit together; the order of their broadcasts and messages is
// the protocol.  Process 0 answers the workers' per-step source reports in
// its excitation-power step (Excitation_Power.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Data_Stream;
struct SubdomainRow;

// ---- process 0 ----
struct VoltageExcitationNode {
  int32_t kind = 0;
  int32_t box[6] = {0, 0, 0, 0, 0, 0};  // x0, x1, y0, y1, z0, z1
  int32_t group = 0;
  float scale = 1.0f;
  std::string name;
};
struct CurrentExcitationNode {
  int32_t plane = 0;
  int32_t kind = 0;  // loop kind 1 .. 6: 1, 2 normal x; 3, 4 normal y; 5, 6 normal z
  int32_t group = 0;
  std::string name;
};
// Node of ExcitationPlanar_Connector_List (Planar_Excitation.h), appended
// at the tail; the list lives as long as process 0.
struct PlanarExcitationNode {
  int32_t group = 0;
  std::string name;
  int passes = 1;  // entries of the sheet on every worker: 2 for a directional one
  PlanarExcitationNode* next = nullptr;
};
extern std::vector<VoltageExcitationNode> ExcitationVoltage_Connector_List;
extern std::vector<CurrentExcitationNode> ExcitationCurrent_Connector_List;

// After the code byte of record 113 / 114: read the whole record with its
// optional blocks, keep the process-0 node and hand the source to the
// workers.
void ReadExcitationVoltage_Connector(Data_Stream& stream);
void ReadExcitationCurrent_Connector(Data_Stream& stream);
// After the code byte of record 117: read the whole record with its
// optional blocks, check it against the grid, keep the process-0 node and
// broadcast the sheet.
void ReadExcitationPlanar_Connector(Data_Stream& stream);

// The numbers of voltage and current sources active in a group (process 0).
void ExcitationSource_CountActive(int groupId, int& voltages, int& currents);

// ---- arithmetic shared with the tests ----
// Length (metres) of a current loop of kind 1 .. 6: the dual lengths of
// its interior edges; 0 for another kind.  Points are (p, q) pairs.
float ExcitationCurrent_LoopLength(int kind, const std::vector<int32_t>& points);
// The loop with every edge along a grid line longer than one cell walked
// as its unit steps (the workers drive and report one H cell per edge they
// are given); a diagonal edge is kept as it is.
std::vector<int32_t> ExcitationCurrent_UnitSteps(const std::vector<int32_t>& points);
// The loop edges (p0, p1, q0, q1) that worker row gets: both ends inside
// its ranges widened by one node at the upper end, plane inside its range.
std::vector<int32_t> ExcitationCurrent_SplitForWorker(int kind, int plane,
                                                      const std::vector<int32_t>& points,
                                                      const SubdomainRow& row);

// ---- parameter configurations ----
// Records 113, 114 and 117 in a configuration's list: node indices relative
// to the parameter region's lower corner.  Process 0 reads the whole
// record; with skipRead (the walk over the list while the configuration
// block is read) it checks the record and sends nothing.  Otherwise it
// sends what the workers need to renew the source of that name, as the
// main case's readers do.  A name the case has no source of, or a group
// key it has no group of, stops the job before anything is sent; so does
// a sheet table that is not rows x columns samples or holds fewer than 3,
// and a sheet made directional that the case built plain.
void ReadOptExcitationVoltage_Connector(Data_Stream& stream, bool skipRead);
void ReadOptExcitationCurrent_Connector(Data_Stream& stream, bool skipRead);
void ReadOptExcitationPlanar_Connector(Data_Stream& stream, bool skipRead);
// The workers' twins: nothing with skipRead.  The voltage source's path and
// the current loop's pieces are laid as for the main case; a worker the
// renewed loop no longer reaches keeps an entry without pieces.
void ReadOptExcitationVoltage(bool skipRead);
void ReadOptExcitationCurrent(bool skipRead);
void ReadOptExcitationPlanar(bool skipRead);

// ---- workers ----
void ReadExcitationVoltage();
void ReadExcitationCurrent();
// Receives one sheet and builds this worker's entries (Planar_Excitation.h).
void ReadExcitationPlanar();
