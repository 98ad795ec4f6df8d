// Poynting outputs: the power that flows out of a box of grid cells through
// its faces, in the frequency domain (complex flux density per face cell
// and the net flux per frequency, from running transforms of the
// tangential fields) and in the time domain (the instantaneous flux density
// at chosen steps).
//
// Every worker holds one box per output in case order, also when the box
// misses its subdomain; process 0 holds the twin records.  The two sides
// meet in list order at the set-up (name broadcasts), at every sampling
// step (two peak reductions per frequency-domain box), at every due step of
// a time-domain box (one slice per requested face, then twelve extreme
// reductions), and at every frequency-domain write (the normalising power,
// the face slices, the two totals and a barrier): the order is the
// protocol.
//
// Faces are always taken in the order xmin, xmax, ymin, ymax, zmin, zmax
// (face f has normal axis f / 2 and is a max face when f is odd); its two
// tangential axes follow the normal in cyclic order: x faces (y, z), y faces
// (z, x), z faces (x, y).  Per-face names and files sit in slots in the
// order xmin, ymin, zmin, xmax, ymax, zmax, which is also the bit order of
// the face word of record 139.  A face on grid plane p belongs to the one
// worker whose subdomain has start < p <= end along the normal.
#pragma once

#include <QBuffer>
#include <QFile>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/FloatComplex.h"
#include "sources/Excitation_Power.h"

class XmlWriter;
struct SubdomainRow;

namespace Poynting {

constexpr int kFaces = 6;
// 1 / (2 x 376.73): the plane-wave power density of a unit amplitude.
constexpr float kPlaneWaveFactor = 0.0013271985f;

inline int normalAxis(int face) { return face / 2; }
inline bool isMaxFace(int face) { return (face & 1) != 0; }
inline int firstAxis(int face) { return (face / 2 + 1) % 3; }
inline int secondAxis(int face) { return (face / 2 + 2) % 3; }
// Slot of a face in the order xmin, ymin, zmin, xmax, ymax, zmax (also its
// bit in the face word).
inline int slotOf(int face) { return (face & 1) * 3 + face / 2; }
// "xmin", "xmax", ... in face order.
extern const char* const kFaceNames[kFaces];

// The face word of record 139 as six flags in face order.
void facesFromWord(uint32_t word, uint8_t requested[kFaces]);

// A box clipped to one worker's subdomain: local bounds i0, j0, k0, i1, j1,
// k1, the faces this worker holds and its cell counts along x, y, z.
struct Clip {
  int32_t local[6] = {0, 0, 0, 0, 0, 0};
  uint8_t present[kFaces] = {0, 0, 0, 0, 0, 0};
  int32_t cells[3] = {0, 0, 0};
};
// globalBox x0, y0, z0, x1, y1, z1; row the worker's subdomain; pmlLow the
// PML cells of its x-, y-, z- faces; localN its local cell counts.
Clip clip(const int32_t globalBox[6], const uint8_t requested[kFaces], const SubdomainRow& row,
          const int pmlLow[3], const int localN[3]);
// Local cell counts of a face along its first and second tangential axes.
void faceCells(int face, const int32_t cells[3], int& t1, int& t2);
// Whole-face cell counts (from the global box) along the two axes.
void faceExtent(int face, const int32_t globalBox[6], int& na, int& nb);
// The pair (below, above) that carries H onto grid plane g of an axis with
// cell widths d: 0.5 d[g - 1] / (d[g - 1] + d[g]) and 0.5 d[g] / (...),
// formed in double precision.
void planeWeights(const float* d, int g, float& below, float& above);
// Bytes the accumulators of a clipped box add to the memory estimate.
double memoryBytes(const Clip& c, int freqCount);
// The due test of a time-domain box at step n (an interval below 1
// counts as 1).
bool due(int32_t start, int32_t stop, int32_t interval, const std::vector<int32_t>& steps, int n,
         int runEnd);
// Due steps among 0 .. last.
int64_t dueCount(int32_t start, int32_t stop, int32_t interval, const std::vector<int32_t>& steps,
                 int last, int runEnd);
// The flux density of one face cell from the four accumulated values.
FloatComplex flux(int face, const FloatComplex& J1, const FloatComplex& J2, const FloatComplex& M1,
                  const FloatComplex& M2);

}  // namespace Poynting

// ---- workers ----
struct PoyntingFreqBox {
  int32_t localBox[6] = {0, 0, 0, 0, 0, 0};
  int32_t globalBox[6] = {0, 0, 0, 0, 0, 0};
  uint8_t facePresent[6] = {0, 0, 0, 0, 0, 0};
  uint8_t faceRequested[6] = {0, 0, 0, 0, 0, 0};
  int32_t freqCount = 0;
  std::vector<float> freqs;  // F + 1 (the last is spare)
  int32_t cellCount[3] = {0, 0, 0};
  // Per face J1, J2, M1, M2, each [F + 1][t1 + 1][t2 + 1]; empty when the
  // face is not held.
  std::vector<FloatComplex> faceAcc[6][4];
  float faceWeights[6][2] = {};
  std::string apertureFileNames[6];  // slot order
  uint8_t portAttached = 0;
  std::vector<float> maxJ, maxM;
  std::string name;
  // Port-attached boxes: the port's two masks, [t1 + 1][t2 + 1] each of
  // the box's one face; empty when the port has none.
  std::vector<uint8_t> portMasks[2];
  std::vector<uint8_t> apertureMask;  // one byte per cell of the flat face
  std::vector<float> faceMask;        // [t1 + 1][t2 + 1] of the flat axis
  int faceMaskAxis = -1;
  PoyntingFreqBox* next = nullptr;
};

struct PoyntingTimeBox {
  int32_t localBox[6] = {0, 0, 0, 0, 0, 0};
  int32_t globalBox[6] = {0, 0, 0, 0, 0, 0};
  uint8_t facePresent[6] = {0, 0, 0, 0, 0, 0};
  uint8_t faceRequested[6] = {0, 0, 0, 0, 0, 0};
  int32_t cellCount[3] = {0, 0, 0};
  int32_t startStep = -1, stopStep = -1, stepInterval = 1;
  std::vector<int32_t> stepList;
  float faceWeights[6][2] = {};
  float faceMax[6] = {-1.0e30f, -1.0e30f, -1.0e30f, -1.0e30f, -1.0e30f, -1.0e30f};
  float faceMin[6] = {1.0e30f, 1.0e30f, 1.0e30f, 1.0e30f, 1.0e30f, 1.0e30f};
  std::string apertureFileNames[6];  // slot order
  std::string name;
  std::vector<uint8_t> apertureMask;
  std::vector<float> faceMask;
  int faceMaskAxis = -1;
  // The tangential E samples (E1, E2) of the held requested faces taken at
  // step previousStep, [t1][t2] each: a recorded step pairs H with the mean
  // of the electric samples of the step before and its own, so that both
  // belong to the same instant.
  std::vector<float> previousE[6][2];
  int previousStep = -2;
  PoyntingTimeBox* next = nullptr;
};

using PoyntingOut_Freq_Node = PoyntingFreqBox;
using PoyntingOut_Time_Node = PoyntingTimeBox;
extern PoyntingFreqBox* PoyntingOut_Freq_List;
extern PoyntingTimeBox* PoyntingOut_Time_List;

int PoyntingOut_Freq_Init();
int PoyntingOut_Time_Init();
void PoyntingOut_DFT(int step);
void PoyntingOutTime_Out(int step);
void PoyntingOutFreq_Out();
void PoyntingOut_Reset();
void PoyntingOut_Free();
void PoyntingOut_Time_FreeBuffers();
void PoyntingOut_Memory();
bool PoyntingOut_Freq_WriteResume(Data_Stream& out);
bool PoyntingOut_Freq_ReadResume(Data_Stream& in, std::string* why);

// No MPI: the set-up of one box after its names (clipping, arrays, masks,
// weights) on this worker, one box's accumulation at step n with interval
// b, one time-domain face slice.
void PoyntingOut_Freq_SetUpBox(PoyntingFreqBox& box);
void PoyntingOut_Time_SetUpBox(PoyntingTimeBox& box);
void PoyntingOut_Freq_AccumulateBox(PoyntingFreqBox& box, int n, int b);
// The held face's slices of frequency f divided by q (0 when q is 0 or not
// finite), [t1][t2] row-major, and the two area-weighted sums of the face.
void PoyntingOut_Freq_FaceSlices(const PoyntingFreqBox& box, int face, int f, float q,
                                 std::vector<float>& re, std::vector<float>& im, double& totalRe,
                                 double& totalIm);
// The slice of a held face at step n (the electric samples of step n - 1
// are used when the box kept them).
std::vector<float> PoyntingOut_Time_FaceSlice(PoyntingTimeBox& box, int face, int n);
// Keeps the electric samples of the held requested faces of step n.
void PoyntingOut_Time_KeepElectric(PoyntingTimeBox& box, int n);
// A run restored at step n (n > 0) holds the fields of step n - 1: the boxes
// due at step n take their electric samples of step n - 1 from them, as the
// run that saved the checkpoint had kept them.
void PoyntingOut_Time_Resume(int n, int runEnd);

// ---- process 0 ----
struct PoyntingOutRecord_Freq {
  int32_t globalBox[6] = {0, 0, 0, 0, 0, 0};
  uint8_t faceRequested[6] = {0, 0, 0, 0, 0, 0};
  int freqCount = 0;
  std::vector<float> freqs;
  int32_t cellCount[3] = {0, 0, 0};
  std::vector<float> centres[3];  // [n + 1] each, case length units
  std::string apertureFileNames[6];  // slot order
  std::unique_ptr<QFile> apertureFiles[6];
  std::unique_ptr<Data_Stream> apertureStreams[6];
  std::string resultFileName;
  std::unique_ptr<QFile> resultFile;
  std::unique_ptr<Data_Stream> resultStream;
  std::string name;
  SourceSpectrumTable sourceSpectrum;
  // convCurrentJ, convCurrentM, convPreviousJ, convPreviousM: [F] each.
  std::vector<std::vector<float>> convergence;
  uint8_t portAttached = 0;
  std::vector<float> portFlux;
  bool warnedPower = false;
  PoyntingOutRecord_Freq* next = nullptr;
};
using PoyntingOut_Freq_Connector_Node = PoyntingOutRecord_Freq;

struct PoyntingOutRecord_Time {
  int32_t globalBox[6] = {0, 0, 0, 0, 0, 0};
  uint8_t faceRequested[6] = {0, 0, 0, 0, 0, 0};
  int32_t cellCount[3] = {0, 0, 0};
  int32_t startStep = -1, stopStep = -1, stepInterval = 1;
  std::vector<int32_t> stepList;
  float faceMax[6] = {0, 0, 0, 0, 0, 0};
  float faceMin[6] = {0, 0, 0, 0, 0, 0};
  std::vector<float> centres[3];
  std::string apertureFileNames[6];  // slot order
  std::unique_ptr<QFile> apertureFiles[6];
  std::unique_ptr<Data_Stream> apertureStreams[6];
  std::string name;
  PoyntingOutRecord_Time* next = nullptr;
};
using PoyntingOut_Time_Connector_Node = PoyntingOutRecord_Time;

extern PoyntingOutRecord_Freq* PoyntingOut_Freq_Connector_List;
extern PoyntingOutRecord_Time* PoyntingOut_Time_Connector_List;

int PoyntingOut_Freq_Init_Connector(int c);
int PoyntingOut_Time_Init_Connector(int c);
void PoyntingOutTime_Out_Connector(int n);
void PoyntingOut_Freq_Converge_Connector(int n, int c, int g);
// Places the main and aperture files of run (c, g) at the run's records.
void PoyntingOut_Freq_Seek_Connector(int c, int g);
// Places the time-domain aperture files after the records of the earlier
// runs (each up to its own end step) and of run (c, g) up to its saved step.
void PoyntingOut_Time_Seek_Connector(int c, int g);
void PoyntingOutFreq_Out_Connector(int c, int g, int m);
void PoyntingOut_Freq_WriteResume_Connector(Data_Stream& out);
// False, with nothing changed in the record it stopped at, when the
// stream ends early.
bool PoyntingOut_Freq_ReadResume_Connector(Data_Stream& in);
void PoyntingOut_Free_Connector();

// No MPI: P(f) of a record (0 past the table's rows); the factor of the
// domain's mirror faces on the totals (1, 2, 4 or 8); the file names of
// output k.
std::vector<float> PoyntingOut_InputPower(const SourceSpectrumTable& t, int F);
float PoyntingOut_MirrorFactor();
std::string PoyntingOut_Freq_FileName(const std::string& base, int k);
std::string PoyntingOut_Time_FileName(const std::string& base, int k);
// Opens the files of a frequency-domain record for run (c, g) and places
// them at its records; the aperture headers are written in run (0, 0).
void PoyntingOut_Freq_OpenForRun(PoyntingOutRecord_Freq& r, int c, int g);
void PoyntingOut_Freq_CloseAfterRun(PoyntingOutRecord_Freq& r);
// The cell centres of a record's box.
void PoyntingOut_Centres(const int32_t globalBox[6], std::vector<float> centres[3]);

// Record 139 (with its optional aperture sub-record 141).
void ReadPoynting_Connector(Data_Stream& stream);
void ReadPoynting();

// The two PoyntingVectors sections of the output index.
void OutputIndex_PoyntingVector_Freq(XmlWriter& writer);
void OutputIndex_PoyntingVector_Time(XmlWriter& writer);
