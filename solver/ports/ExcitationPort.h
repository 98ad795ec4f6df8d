// Waveguide-port excitation on the workers: the mode profiles of analytic
// ports, the port medium, the per-half-step sources and power reports,
// and process 0's list of the excitation ports.
//
// Transverse frame of a port plane: normal x gives (u, v) = (y, z), normal
// y gives (z, x), normal z gives (x, y).  Every profile array is indexed
// [u - uFirst][v - vFirst].
#pragma once

#include <cstdint>
#include <string>

struct PMLTerminator;

// ---- workers ----

// One excitation port (record 115), on every worker in case order, also
// where the port misses the worker.
struct ExcitationPortRecord {
  // Local node box of this worker's part of the cross-section.
  int uFirst = 0, uLast = 0, vFirst = 0, vLast = 0;
  // Profiles; every array present is (uLast - uFirst + 2) x
  // (vLast - vFirst + 2), so that the loops that reach one index further
  // along the flat axis of a two-dimensional run stay inside it.
  float** profileEu = nullptr;
  float** profileEv = nullptr;
  float** profileEn = nullptr;
  float** profileHu = nullptr;
  float** profileHv = nullptr;
  float** profileHn = nullptr;
  int modeKind = 0;    // 0 TE, 1 TM, 2 TEM
  int modeNumber = 0;
  float planeDelay = 0.0f;  // one-cell transit time at the plane, s
  int planeIndex = 0;       // local index along the normal
  int normalAxis = 0;
  unsigned char positive = 0;
  float amplitude1 = 0.0f, delay1 = 0.0f;
  float amplitude2 = 0.0f, delay2 = 0.0f;
  float cutoff = 0.0f;
  float normalisation = 0.0f;
  int boundary[4] = {0, 0, 0, 0};
  bool onThisRank = false;
  int hardSource = 0;
  int groupId = 0;
  // Global node index of the plane along the normal (the plane of the
  // source), kept for the power halving of the shared plane.
  int globalPlane = 0;
  std::string name;
  PMLTerminator* terminator = nullptr;
  ExcitationPortRecord* next = nullptr;
};
extern ExcitationPortRecord* Port_Excitation_List;
extern int Port_Excitation_Count;

// Rows and columns of a profile array of a part spanning d1 x d2 cells.
inline int Port_ProfileRows(int d1) { return d1 + 2; }
inline int Port_ProfileCols(int d2) { return d2 + 2; }
// A zeroed profile array for a part of d1 x d2 cells (fatal on failure,
// naming routine).
float** Port_AllocateProfile(int d1, int d2, const char* routine);

// Mode routines.  eps, mu absolute; m, n mode indices (circular: azimuthal
// order and root number); f the frequency; the four arrays; i0..i1, j0..j1
// this worker's clipped global node box; x0, y0, z0 the reference point in
// metres relative to the grid origin (rectangular: the lower corner of the
// cross-section, circular: the centre); A, B the extents along u and v, or
// R and the polarisation code.  Every worker calls each routine for every
// analytic port (one all-worker maximum on Mpi_WorkerComm).
void Port_Mode_Rect_TM(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float A, float B, int onThisRank);
void Port_Mode_Rect_TE(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float A, float B, int onThisRank);
void Port_Mode_Circ_TM(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float R, int polarisation, int onThisRank);
void Port_Mode_Circ_TE(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float R, int polarisation, int onThisRank);

// Zeros of J_m (TM) and J'_m (TE), [m][n], m 0..11, n 1..5 (column 0: -1).
extern const double Port_BesselZeroTM[12][6];
extern const double Port_BesselZeroTE[12][6];
float Bessel_Jn(int n, float x);
float Bessel_Jn_Prime(int n, float x);

// Relative permeability and permittivity of the port medium, the same on
// every worker (three all-worker sums).  When no worker finds a cell both
// are 1 and worker 0 warns, naming the port.
void Port_Excitation_LocateMedium(const ExcitationPortRecord& port, float& mu_r, float& eps_r);

// Source amplitudes of a port at step n: E side, and H side half a step
// later.
float Port_Excitation_AmplitudeE(const ExcitationPortRecord& port, int step);
float Port_Excitation_AmplitudeH(const ExcitationPortRecord& port, int step);

extern int LumpedPort_ExcitedCount;
void LumpedPort_CountExcited(int groupId);
void Hx_Port_Excitation(int step, int groupId, float*** field);
void Hy_Port_Excitation(int step, int groupId, float*** field);
void Hz_Port_Excitation(int step, int groupId, float*** field);
void Ex_Port_Excitation(int step, int groupId, float*** field);
void Ey_Port_Excitation(int step, int groupId, float*** field);
void Ez_Port_Excitation(int step, int groupId, float*** field);
// The excitation of a half step: every component of the side, x, y, z.
void H_Port_Excitation(int step, int groupId, float*** hx, float*** hy, float*** hz);
void E_Port_Excitation(int step, int groupId, float*** ex, float*** ey, float*** ez);
// Per side and step: one holder-count reduction, then per component x, y,
// z the power shares and the amplitudes (two reductions and a barrier).
void H_Port_Excitation_Power(int step, int groupId, float*** hx, float*** hy, float*** hz);
void E_Port_Excitation_Power(int step, int groupId, float*** ex, float*** ey, float*** ez);
// This worker's share of one component's plane sum of one port (before
// the window factor); 0 when the component does not serve the port.
float Port_Excitation_PlaneSum(const ExcitationPortRecord& port, int component, float*** field);
void Port_Excitation_Free();
// Frees one record and its profile arrays (the record is in no list).
void Port_Excitation_Delete(ExcitationPortRecord* record);

// ---- process 0 ----
// Waveguide excitation port (record 115): the group that drives it, its
// mode kind (the byte of the port record: 0 and 1 give one measured
// quantity, any other kind both, in the excitation-power records), its
// name (an unnamed port writes no excitation-power record) and the node
// coordinate of its excitation plane in the case file's unit.
struct ExcitationPort_Connector_Node {
  int32_t groupId = 0;
  int32_t modeKind = 0;
  std::string name;
  float position = 0.0f;
  ExcitationPort_Connector_Node* next = nullptr;
};
extern ExcitationPort_Connector_Node* ExcitationPort_Connector_List;
