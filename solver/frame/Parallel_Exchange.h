// Exchanges with the neighbouring subdomains.
//
// Per step: the tangential H of the first and last H layer of every face of
// kind 6 (periodic) or 7 (neighbouring subdomain) travels into the
// neighbour's ghost layer (Parallel_Exchange_Fields).  The index tables of
// that exchange are built once per configuration from the material records
// of the shared node planes; the four material exchanges below, run while
// the case is received, make those records identical on both sides.
//
// Faces are numbered 0 x-, 1 x+, 2 y-, 3 y+, 4 z-, 5 z+.  On a face of axis
// a the in-plane axes p, q are the other two in axis order, and the two
// tangential H components are A (along p) and B (along q): x faces Hy, Hz;
// y faces Hx, Hz; z faces Hx, Hy.  All transfers are non-blocking on
// Mpi_WorkerComm; every routine posts all of its sends and receives before
// its first wait and completes them before it returns.
#pragma once

// Worker index across each face, -1 where there is none.  A periodic face
// pairs with the box at the other end of the axis (possibly this worker).
extern int Neighbour_Worker[6];

// Index tables and buffers of one face.
struct FaceExchange {
  int total;      // countA + countB
  int countB;
  int countA;
  int** tableA;   // countA rows of (p, q)
  int** tableB;   // countB rows of (p, q)
  float* sendA;
  float* receiveA;
  float* sendB;
  float* receiveB;
};

extern FaceExchange Exchange_Faces[6];
// 1 when whole planes travel (the case has current-on-surface outputs).
extern unsigned char Exchange_AllCells;

// Fills Neighbour_Worker from Case_SubdomainTable and Face_Kind.
void Parallel_FindNeighbours();

// Builds Neighbour_Worker and the index tables of every face of kind 6 or
// 7 (once per configuration).  Tables left from an earlier build are
// released first.
void Parallel_Exchange_Index();
// Per step, after the H half step: worker barrier, the six face-pair
// exchanges, worker barrier.
void Parallel_Exchange_Fields();
// The exchange of the time loops' H half step; nothing with one worker.
void Parallel_ExchangeH();
// The face-pair exchanges, one H component across the two faces of an axis.
void Parallel_Exchange_Hy_X();
void Parallel_Exchange_Hz_X();
void Parallel_Exchange_Hx_Y();
void Parallel_Exchange_Hz_Y();
void Parallel_Exchange_Hx_Z();
void Parallel_Exchange_Hy_Z();
// Releases the index tables and buffers; the counts stay.
void Parallel_Exchange_FreeBuffers();

// ---- material exchanges on the shared planes (case receipt) ----
// A perfect-conductor mark on a tangential edge of a shared plane on either
// side makes the edge a perfect conductor on both.
void Parallel_Exchange_MaterialFlags();
// The tangential edges of a shared plane take the smaller permittivity,
// conductivity and dispersive weight of the two sides.  Returns 1.
int Parallel_Exchange_FirstLayerCellRecords();
// The ghost plane beyond a shared plane takes the neighbour's plane there.
void Parallel_Exchange_SecondLayerCellRecords();
// The face-normal edge that starts on the upper shared plane takes the
// upper neighbour's material.
void Parallel_Exchange_NormalEdgeMaterials();

// Plane buffer of np x nq cells of k floats over one zeroed block; cell
// (p, q) at float offset (p nq + q) k of row 0.  Null when refused.
float** CellPlane_Allocate(int np, int nq, int k);
void CellPlane_Free(float**& plane);
