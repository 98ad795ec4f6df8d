// Lumped elements of the workers: resistors, capacitors and inductors on
// lines of grid edges (records 145-147), the inductor current update of
// the E half step, and the workers' records of the lumped and wave ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Data_Stream;

// ---- lumped elements ----

// The part of one element (or port resistor) in this worker: its axis
// (0 x, 1 y, 2 z) and its local box.
struct LumpedElementNode {
  int32_t axis = 0;
  int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0, k0 = 0, k1 = 0;
  std::string name;
  LumpedElementNode* next = nullptr;
};
extern LumpedElementNode* LumpedElement_List;

// Every lumped element of the main case as its record gives it, kept on
// process 0 and on every worker alike (the sub-grids refuse one that a
// region would overwrite): kind (0 resistor, 1 capacitor, 2 inductor),
// axis, global end nodes x0, y0, z0, x1, y1, z1 and name.
struct LumpedElementWhole {
  int kind = 0, axis = 0;
  int ends[6] = {0, 0, 0, 0, 0, 0};
  std::string name;
};
extern std::vector<LumpedElementWhole> LumpedElement_Wholes;
// Appends one (nothing for a direction code other than 1, 3 or 5).
void LumpedElement_KeepWhole(int kind, int direction, const int ends[6], const std::string& name);

// The material an element gives its edges.  Element kinds: 0 resistor,
// 1 capacitor, 2 inductor; values: R, C, or L and the series R.
// setsSigma / setsEps tell which of the two the element replaces; axis is
// -1 (and nothing is set) for a direction code other than 1, 3 or 5.
struct LumpedElementMaterial {
  int axis = -1;
  double length = 0.0;  // metres, doubled against a mirror face
  double area = 0.0;    // square metres
  bool mirrored = false;
  bool setsSigma = false, setsEps = false;
  float sigma = 0.0f;
  float eps = 1.0f;
};
// ends: x0, y0, z0, x1, y1, z1 (global nodes).  Reads the global grid
// (in metres), the face kinds, the cell counts and the time step.
LumpedElementMaterial LumpedElement_Material(int kind, const float values[2], int direction,
                                             const int ends[6]);
// Transverse extent of an element or port along an axis whose end nodes
// are a and b: |node[b] - node[a]| + (width[a - 1] + width[b]) / 2, or
// + width[b] when a < 1.
double LumpedElement_Extent(int axis, int a, int b);
// Raises Planar_PECThreshold to sigma + 0.5 when sigma exceeds it.
void LumpedElement_RaiseThreshold(float sigma);
// Writes eps or sigma (the other kept) into every local edge of the box
// along axis and, when remember, remembers each edge's material before it
// under name (the base a parameter configuration without the element puts
// back).
void LumpedElement_WriteEdges(int axis, const int local[6], bool setsEps, float eps,
                              bool setsSigma, float sigma, const std::string& name,
                              bool remember = true);
// The name under which the edges of the ordinal-th element (0-based) of a
// name are remembered: the name itself for the first, so that named
// elements and ports keep their names; later ones (the builder leaves the
// second and later bodies of a model unnamed) add "#" and the ordinal after
// a unit separator, which no name holds.
std::string LumpedElement_Key(const std::string& name, int ordinal);
void LumpedElement_Free();

// ---- inductors ----

struct InductorRecord {
  int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0, k0 = 0, k1 = 0;  // local box
  int32_t axis = 0;
  float inductance = 0.0f;  // henry
  float resistance = 0.0f;  // series resistance, ohm
  float area = 0.0f;        // square metres
  float length = 0.0f;      // metres
  std::string name;
  int32_t ordinal = 0;  // among the elements of its name, in case order
  // Current and previous E of x (0, 1), y (2, 3), z (4, 5); only the pair
  // of the element's axis is allocated.
  float*** arrays[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  InductorRecord* next = nullptr;
};
extern InductorRecord* Inductor_List;
// Number of records of Inductor_List.
extern int Inductor_Count;
void Inductor_Append(InductorRecord* record);
void Inductor_AllocateMem();
// Zeroes every inductor's current and previous E (start of a group run).
void Inductor_Reset();
// Releases every record and its arrays (end of the job).
void Inductor_Free();
// Releases the arrays only (end of a configuration): the records stay for
// the next configuration, whose set-up allocates the arrays again.
void Inductor_FreeArrays();
// Puts record (null: none) in the place of the record of that name and
// ordinal, or appends it when there is none.
void Inductor_Replace(const std::string& name, int ordinal, InductorRecord* record);
// The inductors of the E half step, x, y, z; nothing without inductors.
void Inductor_Update(float*** ex, float*** ey, float*** ez);
void Update_inductor_xdir(float*** ex);
void Update_inductor_ydir(float*** ey);
void Update_inductor_zdir(float*** ez);
// Checkpoint block of the inductors: count, then per record its box sizes
// and the raw current and previous-E values of its axis.  Reading checks
// that the block was written for the same inductors; false with the
// reason in *why otherwise.
bool Inductor_WriteResume(Data_Stream& out);
bool Inductor_ReadResume(Data_Stream& in, std::string* why = nullptr);

// ---- lumped and wave ports ----

struct OutputVoltageRecord;
struct OutputCurrent_Node;
struct LumpedPortRecord {
  int32_t excited = 0;
  uint8_t isWavePort = 0;
  int32_t key = 0;
  std::string name;
  OutputVoltageRecord* voltageOutput = nullptr;
  OutputCurrent_Node* currentProbe = nullptr;
  int32_t voltageExcitation = -1;  // position in ExcitationVoltage_List, -1 none
  // A four-probe wave port's tap 0 (it has no voltage output of its own):
  // the path of its medium report.
  OutputVoltageRecord* firstTap = nullptr;
  LumpedPortRecord* next = nullptr;
};
extern LumpedPortRecord* LumpedPort_List;
void LumpedPort_Append(LumpedPortRecord* record);
void LumpedPort_Free();
// The medium report of the output set-up: for every excited wave port in
// list order three sum reductions to process 0, whether this worker holds
// a part of the port's voltage path (1 or 0), then the mean relative
// permeability and the mean relative permittivity of the first non-metal
// cell along that part (0 and 0 where it holds none).  Returns 1.
int LumpedPort_SendMedium();
// The (mu, eps) means of the first cell along path whose three relative
// permittivities are not all at or above 1e7 (segment start nodes, local
// cell maps); (1, 1) when no cell qualifies.
struct PathSegment;
void LumpedPort_PathMedium(const PathSegment* segments, std::size_t count, float& mu, float& eps);
