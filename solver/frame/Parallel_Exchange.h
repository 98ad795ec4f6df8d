// Exchanges with the neighbouring subdomains.
//
// Per step: the tangential H of the first and last H layer of every face of
// kind 6 (periodic) or 7 (neighbouring subdomain) travels into the
// neighbour's ghost layer (Parallel_Exchange_Fields).  The index tables of
// that exchange are built once per configuration from the material records
// of the shared node planes; the material exchanges of the case receipt
// (materials/Material.h) make those records identical on both sides.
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
// Set by a module that reads the fields on every cell of the shared planes
// (the current-on-surface outputs, as their records are received): the
// index tables then take whole planes, and the memory estimate counts them.
extern unsigned char Exchange_WholePlanesAsked;

// Counts the builds and releases of the index tables: whatever was found
// from the tables of one count is stale under another.
extern unsigned Exchange_TableGeneration;

// Fills Neighbour_Worker from Case_SubdomainTable and Face_Kind.
void Parallel_FindNeighbours();

// Builds Neighbour_Worker and the index tables of every face of kind 6 or
// 7 (once per configuration).  Tables left from an earlier build are
// released first.
void Parallel_Exchange_Index();
// Per step, after the H half step: worker barrier, the six face-pair
// exchanges of the H components given, worker barrier.
void Parallel_Exchange_Fields(float*** hx, float*** hy, float*** hz);
// The exchange of the time loops' H half step; nothing with one worker.
void Parallel_ExchangeH(float*** hx, float*** hy, float*** hz);
// The face-pair exchanges, one H component across the two faces of an axis.
void Parallel_Exchange_Hy_X(float*** hy);
// Hy across x then Hx across y, and Hz across x then across y: the same
// values and calls to MPI as the two calls one after the other, the layers
// of both copied by one team.
void Parallel_Exchange_Hy_X_Hx_Y(float*** hy, float*** hx);
void Parallel_Exchange_Hz_XY(float*** hz);
void Parallel_Exchange_Hz_X(float*** hz);
void Parallel_Exchange_Hx_Y(float*** hx);
void Parallel_Exchange_Hz_Y(float*** hz);
void Parallel_Exchange_Hx_Z(float*** hx);
void Parallel_Exchange_Hy_Z(float*** hy);
// Releases the index tables and buffers; the counts stay.
void Parallel_Exchange_FreeBuffers();

// Plane buffer of np x nq cells of k floats over one zeroed block; cell
// (p, q) at float offset (p nq + q) k of row 0.  Null when refused.
float** CellPlane_Allocate(int np, int nq, int k);
void CellPlane_Free(float**& plane);
