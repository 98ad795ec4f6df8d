// Near-to-far-field transform of a worker, and process 0's far-field and
// periodic reflection/transmission results.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

// The far-field request of record 50 as the run set-up and the loops read
// it on a worker (FarField_Request); process 0 holds the same fields and its
// output options in FarField_Settings.
struct FarField_RequestRecord {
  unsigned char enabled = 0;
  int aperture = 0;        // aperture-output flag
  int freqCount = 0;       // far-field frequencies
  int threeD = 0;
  int phiCut = 0;
  int thetaCut = 0;
  // Huygens box: face bits (bit a lower face of axis a, bit a + 3 upper
  // face), bounds x0, y0, z0, x1, y1, z1 (global cells), extents, and the
  // face flags x-, x+, y-, y+, z-, z+ taken from the bits.
  int faceBits = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};
  int extent[3] = {0, 0, 0};
  unsigned char faceFlags[6] = {0, 0, 0, 0, 0, 0};
  float refPoint[3] = {0.0f, 0.0f, 0.0f};
  std::vector<float> freqList;
  // Three-dimensional pattern: counts, lists and from / to / step (degrees).
  int phiCount = 0, thetaCount = 0;
  std::vector<float> phiList, thetaList;
  float phiRange[3] = {0.0f, 0.0f, 0.0f}, thetaRange[3] = {0.0f, 0.0f, 0.0f};
  // Cuts at fixed phi (swept in theta) and at fixed theta (swept in phi).
  int phiCutCount = 0;
  std::vector<float> phiCutList;
  float phiCutThetaRange[3] = {0.0f, 0.0f, 0.0f};
  int thetaCutCount = 0;
  std::vector<float> thetaCutList;
  float thetaCutPhiRange[3] = {0.0f, 0.0f, 0.0f};
  int mcOnly = 0;                 // magnetic currents only (0 or 1)
  int symmetry[6] = {0, 0, 0, 0, 0, 0};  // +1 PEC mirror, -1 PMC mirror face
  int downSampling = 0;           // space down-sampling
  unsigned char downSamplingFlags[4] = {0, 0, 0, 0};
  float downSamplingRates[3] = {0.0f, 0.0f, 0.0f};
  int crossPolarization = 0, eachExcitation = 0;
  // Process 0 only: the output options of the far-field results.
  int pattern = 0, monostaticRcs = 0, bistaticRcs = 0, polarization = 0, axialRatio = 0,
      directivity = 0, tiltAngle = 0, timeDomain = 0;
  int timeCount = 0;
  std::vector<float> timePhiList, timeThetaList;
  // Process 0 only: power lost in the voltage sources per far-field
  // frequency (F + 1 values), summed at the end of every group run.
  std::vector<float> sourceLoss;
  // Process 0 only: what the lumped-port S-parameter writer hands the
  // far-field results at the far-field frequencies: per group index the
  // number of its reference port among the excited ports, per group index
  // and excited port the complex S, the flag that the S table holds data,
  // the input power and the voltage spectra (the reference port's in the
  // row of the group index; in the all-excited run one row per excited
  // port).
  std::vector<int32_t> excitedPort;
  std::vector<std::vector<std::vector<std::complex<float>>>> lumpedS;
  unsigned char lumpedPortFlag = 0;
  // The same S table of the waveguide ports, with its flag.
  std::vector<std::vector<std::vector<std::complex<float>>>> waveguideS;
  unsigned char waveguidePortFlag = 0;
  std::vector<float> inputPower;
  std::vector<std::vector<std::complex<float>>> voltageSpectra;
};
// Direction-list requests (time-domain far field, monostatic RCS): box and
// face flags of the Huygens box and the directions (phi, theta, degrees).
struct Far_Time_RequestRecord {
  unsigned char enabled = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};
  unsigned char faceFlags[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  std::vector<float> phiList, thetaList;
};

extern FarField_RequestRecord FarField_Request;
extern FarField_RequestRecord FarField_Settings;
extern Far_Time_RequestRecord Far_Time_Request;
extern Far_Time_RequestRecord Mono_RCS_Request;

// Convergence measures of the far field, one float per far-field
// frequency; one global of the program (defined with the output dispatch),
// used by each process in its own role.  On a worker: the running maxima
// of its Huygens-face currents since the last reset (sums of squared
// magnitudes in three dimensions, magnitudes in two).  On process 0: the
// latest maxima reduced from the workers, and (Prev) those of the
// previous convergence-window end.
extern std::vector<float> FarField_Conv_A, FarField_Conv_B;
extern std::vector<float> FarField_Conv_PrevA, FarField_Conv_PrevB;

// ---- the Huygens-box state of a worker ----
// Faces 0..5 are x-, x+, y-, y+, z-, z+; the in-face axes (u, v) of a face
// of normal axis a are (y, z), (z, x), (x, y).
struct FloatComplex;
extern unsigned char FarField_Init_Done;  // set by the first FarField_Init
extern int FarField_Freq_Count;
extern float* FarField_Inv_Freq;           // [count + 1], 1 / f, last entry 0
extern int FarField_Face_Flag[6];          // the face is held by this worker
extern int FarField_Box_LocalLow[3], FarField_Box_LocalHigh[3];  // clipped box, local nodes
extern int FarField_Face_Extent[3];        // LocalHigh - LocalLow, at least 0
extern int FarField_Face_Samples[3];       // face samples per axis
extern float* FarField_Face_Centre[3];     // sample positions (global frame)
extern float* FarField_Face_Node[3];       // sample boundaries (local frame)
extern double FarField_Sample_Step[3];     // coarse spacing (down-sampled axes)
extern float FarField_Face_Weight[6][2];   // weights of the H planes below and at a face
// Accumulators [f][u][v] of n x H (u, v) and -n x E (u, v) per held face.
extern FloatComplex*** FarField_Face_Current[6][4];
extern FloatComplex*** FarField_Face_Backup[6][4];
extern float*** FarField_Face_Aperture[6][8];
extern double* FarField_Box_Power;         // [count + 1]
// Per-step samples E_u, E_v, H_u, H_v of every held face, [u][v].
extern float** FarField_Face_Sample[6][4];

// In-face axes of face f: u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f).
inline int FarField_FaceAxis(int face) { return face / 2; }
inline int FarField_FaceAxisU(int face) { return (face / 2 + 1) % 3; }
inline int FarField_FaceAxisV(int face) { return (face / 2 + 2) % 3; }

// Builds the state at its first call (whatever the run index: a job that
// resumes at a later run needs it as well); every later call returns at
// once.  Returns true.
bool FarField_Init(int config);
// The clipped box, the face flags, extents, sample counts and coordinates,
// then FarField_AllocateMem (nothing beyond the flags without frequencies).
void FarField_LocateFaces();
bool FarField_AllocateMem();
// Space down-sampling of one axis: the coarse spacing s (the widest cell
// of the axis, or the fraction of the shortest far-field wavelength when
// that is longer) divides the box length into count equal intervals of
// step; count is 0 when the box is shorter than s.
struct FarField_CoarseSpacing {
  int count = 0;
  float step = 0.0f;
};
FarField_CoarseSpacing FarField_CoarseSpacingOf(float widestCell, float fraction, float fmax, float boxLowNode,
                                                float boxHighNode);
// The coarse intervals laid from the box's low node (global frame) that
// overlap this worker's span [R, S] by more than tol (intervals that only
// touch it are not counted), at most room of them: centre[k] their
// unclipped mid-points, node[0 .. k] their boundaries clipped to the span
// and taken to the local frame.  Returns k.
int FarField_LayCoarseSamples(float boxLowNode, float step, int count, float R, float S, float tol,
                              const std::function<float(float)>& toLocalFrame, float* centre, float* node,
                              int room);
// Clears the accumulators, the box power, the aperture arrays and the
// convergence measures (nothing when disabled or without frequencies).
void FarField_Reset();
// One far-field evaluation with process 0 (FarField_Eval.cpp): 2 when
// process 0 sent the stop word, else 0.
int FarField_Near2far(int groupId, int stepsDone);
void save_Far_File_Solver();
void FarField_RestoreAccumulators();
void FarField_SendFaceCoordinates();
// Releases the far-field state of the worker (the request's lists belong
// to the request).
void FarField_Free();
// Per step: the Huygens-box currents of a three-dimensional or a
// two-dimensional case.
void FarField_EM_Current_SSE(int step);
void FarField_EM_Current_2D(int step);
void Far_Time_init_Huygens();
void Far_Time_Free();
// Memory estimate terms of the far field and of the time-domain far field
// (Memory_Report, mode 1).  FarField_Memory locates the faces itself (it
// runs before FarField_Init) and adds the accumulators and the aperture
// arrays of the held faces to Memory_FarFieldBytes.
void FarField_Memory();
void Far_Time_Memory();

// Entries of the time loops.
// True when an end-of-run far-field evaluation is due: a far-field request
// with frequencies and a pattern, a cut or the monostatic RCS.
bool FarField_Due();
// Clears the accumulators at the start of a group run; nothing without a
// far-field request.
void FarField_ResetGroup();
// The transform of an intermediate write and of the end of a group run,
// each between two barriers on Mpi_ActiveComm, the accumulators saved
// before it and restored after it (the transform scales them in place: the
// end-of-run checkpoint must hold the sums themselves, which a resumed job
// evaluates again or goes on adding to); nothing when no evaluation is due.
// 2 when the transform asks every process to leave, else 0.
int FarField_WriteIntermediate(int groupId, int stepsDone);
int FarField_WriteEnd(int groupId, int stepsDone);

// ---- process 0: far-field results ----
// Far_Time_Settings and Mono_RCS_Settings belong to the Huygens-box record
// (Case_FarField.h); the file set is in FarField_SetUp.cpp, the evaluation
// in FarField_Run.cpp (FarField_Results.h), each beside its worker twin.
int FarField_Init_Connector(int c);
void FarField_Reset_Connector();
void FarField_Converge_Connector(int n, int c, int g, int d);
void FarField_Seek_Connector(int c, int g);
// False when a stop request ended the frequency loop.
bool FarField_Near2far_Connector(int d, int g, int m);
void FarField_Order_Face_Owners();
// Process 0: the numbers of distinct Huygens-face sample coordinates along
// x, y and z, found by the face-owner ordering of the aperture output (0
// until it runs).
extern int FarField_Sample_Totals[3];
void FarField_Close_Connector();
// The far-field files inside the index's "FarField" element (FarField_Settings
// enabled); nothing inside it without a pattern, a cut or the monostatic
// directions.
class XmlWriter;
void OutputIndex_FarField(XmlWriter& writer);
void FarField_Free_Connector();

// The periodic reflection and transmission: farfield/PBC_RT.h.
