// Planar sheet sources; components 0-5 are Ex, Ey, Ez, Hx, Hy, Hz.
//
// The receiver of record 117 (Case_Excitation.cpp) builds one
// Planar_Excitation entry and one Planar_SheetInfo entry per pass of a
// sheet: one pass for a plain sheet, two for a directional one (the driven
// component first, then its companion).  The time-loop calls below work
// from these lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SubdomainRow;

// One pass of a sheet on this worker.
struct Planar_Excitation {
  float*** delay = nullptr;      // [i - i0][j - j0][k - k0], seconds
  float*** amplitude = nullptr;  // same shape
  int component = 0;             // after the companion choice
  // Local box of the entry's points, bounds inclusive.
  int i0 = 0, j0 = 0, k0 = 0, i1 = -1, j1 = -1, k1 = -1;
  // Edge boundary codes and corner mask as received (kept, not used here).
  int bc1N = 9, bc1P = 9, bc2N = 9, bc2P = 9;
  int cornerMask = -1;
  uint8_t onWorker = 0;  // 1: the pass has points here and owns both arrays
  int hardSource = 0;    // 1: the source value replaces the field
  std::string name;
  int group = 0;
  // Position of the entry's case record among the planar records (both
  // passes of a directional sheet share it).
  int caseIndex = 0;
  // The driven increments and delays of a directional pass on this worker,
  // made by Planar_Excitation_Init from the received amplitude and delay
  // (which stay as received); null for a plain sheet, which drives those.
  float*** increment = nullptr;
  float*** driveDelay = nullptr;
};

// Entry k belongs to entry k of WorkerList_PlanarSource.
struct Planar_SheetInfo {
  int kind = 0;           // 0 plain sheet, 1 driven pass, 2 companion pass
  double cellSize = 0.0;  // along the normal at the entry's layer, metres
  uint8_t onWorker = 0;
};

extern std::vector<Planar_Excitation> WorkerList_PlanarSource;
extern std::vector<Planar_SheetInfo> WorkerList_PlanarSheetInfo;
// Planar case records taken (a directional sheet counts once); kept on
// process 0 and on the workers.
extern int Planar_Excitation_Count;
// Process 0's sheets in case order (nodes in Case_Excitation.h).
struct PlanarExcitationNode;
extern PlanarExcitationNode* ExcitationPlanar_Connector_List;

// The values of one record 117 as the workers receive them.
struct Planar_SheetRecord {
  int hard = 0;
  int direction = 0;  // 0 plain; 1 radiating towards -normal; 2 towards +normal
  int shape = 0;      // 0 whole rectangle; 1 circular
  int customized = 0;
  int su = 0, sv = 0, m = 0;
  // Sample tables of m + 1 floats (the last one unused): amplitudes,
  // delays, absolute u and v positions.
  std::vector<float> sampleAmplitude, sampleDelay, sampleU, sampleV;
  int component = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};  // global x0, y0, z0, x1, y1, z1
  float amplitude = 0.0f, delay = 0.0f;
  int shapeSection = 0;
  int bc1N = 9, bc1P = 9, bc2N = 9, bc2P = 9;
  int cornerMask = -1;
  int group = 0;
  std::string name;
};

// 0 for a box flat along z (an XY sheet), 1 flat along x, 2 flat along y;
// a box flat along several axes takes y before x before z; -1 when it is
// flat along none.
int Planar_NormalCode(const int box[6]);

// Fast-changing sample position: 1 when the u position changes from one
// sample to the next (sample index i + su j), 2 when the v position does
// (i sv + j); a table with one position along u or v reads the same either
// way.  Fills the su u positions and sv v positions, less the origins ou,
// ov.
int Planar_SampleAxes(const float* u, const float* v, int su, int sv, int m, float ou, float ov,
                      std::vector<float>& uAxis, std::vector<float>& vAxis);

// For one pass of a sheet: the component to drive (in: the driven
// component, out: this pass's), the index shift of its layer, the delay
// offset and the amplitude factor.  passIndex 1 is the driven pass of a
// directional sheet, 0 its companion or the only pass of a plain sheet.
void ExcitationPlanar_CompanionFields(int& component, int shift[3], double& delayOffset,
                                      double& factor, int passIndex, int normalCode,
                                      int directionCode, double halfStep);

// Bilinear resampling of a table of nA x nB values on the ascending
// sample axes sA, sB at the mA x mB query points (qA[p], qB[u]).  Value
// (a, b) is values[a + nA b] for valueLayout 1, else values[a nB + b];
// output (p, u) goes to out[p + mA u] for outLayout 1, else out[p mB + u].
// A query further than tol outside the sampled range gives 0.  With one
// sample position along B (or along A) it interpolates along the other
// axis only and fills the first mA (or mB) outputs.
void Planar_LocateSamples(const float* sA, const float* sB, const float* values, int nA, int nB,
                          int valueLayout, const float* qA, const float* qB, float* out, int mA,
                          int mB, int outLayout, float tol);

// Appends this worker's entries of one received sheet (row: this worker's
// subdomain) to both lists and counts the record.  Stops the job on a box
// that is not one layer thick, or off the XY plane in periodic mode.
void Planar_BuildSheet(const Planar_SheetRecord& r, const SubdomainRow& row);
// A parameter configuration's sheet: its passes take the places of the
// entries of the same name in both lists, in order (the k-th pass the k-th
// entry), keeping the record's place among the planar records; the old
// entries' arrays are freed.  A pass beyond the entries of that name is
// dropped.  Returns the number of entries replaced (0: no sheet has the
// name).  The new entries hold the raw amplitudes and delays, from which
// Planar_Excitation_Init derives each run's increments.
int Planar_ReplaceSheet(const Planar_SheetRecord& r, const SubdomainRow& row);

// Once per configuration: the increments of the directional passes on
// this worker from the received values and the local medium.
void Planar_Excitation_Init();
// Process 0: the names of its sheets, quoted and comma-separated.
std::string Planar_SheetNames_Connector();
void Planar_Excitation_Update(int step, float*** field, int component);
// The report of one field component to process 0's excitation-power step:
// the holder counts of every sheet, then per sheet its field sum and source
// value and a barrier; one flag, one sum and one value per case record (the
// two passes of a directional sheet report as one, with the flag of the
// pass on the call's side).  Nothing at all without planar sheets, as on
// process 0.
void Planar_Excitation_Record(int step, float*** field, int component);
// One side of a half step: components 3-5 (H) or 0-2 (E) in turn.
void Planar_Excitation_UpdateH(int step, float*** hx, float*** hy, float*** hz);
void Planar_Excitation_UpdateE(int step, float*** ex, float*** ey, float*** ez);
void Planar_Excitation_RecordH(int step, float*** hx, float*** hy, float*** hz);
void Planar_Excitation_RecordE(int step, float*** ex, float*** ey, float*** ez);
// Frees every entry's arrays and empties WorkerList_PlanarSource.
void Planar_FreeMem();
