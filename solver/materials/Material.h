// Worker material store: shared, use-counted material records, the per-cell
// E and H material maps, their update coefficients, the construction passes
// that complete the maps (perfect-conductor nodes, vacuum fill, boundary
// layers) and the conformal edge and face lists.
//
// Every cell (i, j, k) of the local grid refers to one record that carries
// the material of its three components (the x, y, z edges starting at node
// (i, j, k) for E, the dual edges for H).  Records are interned through the
// locate routines: nobody else creates or changes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "base/Memory_Alloc.h"
#include "frame/Material_Cells.h"
#include "format/Material_PECOrigin.h"

// ---------------------------------------------------------------------------
// Dispersive pole models (Dispersive_Model is in frame/Material_Cells.h).
extern Dispersive_Model* DM_ModelList;   // head; models in case order
extern unsigned char Case_DispersiveE;   // 1 when electric dispersive models exist
extern unsigned char DM_RealPolesOnly;   // 1 when no pole has an imaginary part

// The model at 0-based position n of DM_ModelList: none for n < 0 or an empty
// list, the last model for n at or past the end.
Dispersive_Model* MaterialList_At(int n);
// Appends a model at the end of DM_ModelList.
void DM_ModelList_Append(Dispersive_Model* model);
// Releases every model of DM_ModelList (end of the worker run).
void DM_ModelList_Free();

// ---------------------------------------------------------------------------
// Material record lists (the records, the padding records and the
// perfect-conductor conductivity are in frame/Material_Cells.h).

struct E_Material_ListHead {
  E_Material_Record* head;
  E_Material_Record* tail;
};
struct M_Material_ListHead {
  M_Material_Record* head;
  M_Material_Record* tail;
};

extern E_Material_ListHead E_Material_List;
extern int32_t E_Material_RecordCount;
extern M_Material_ListHead M_Material_List;

// Anything above Material_PECThreshold (a tenth of Material_PECSigma) is a
// perfect conductor.
extern float Material_PECThreshold;

// A component is vacuum when |eps_r - 1| and |sigma| are below these.
constexpr double Material_VacuumEpsTolerance = 0.01;
constexpr double Material_VacuumSigmaTolerance = 0.001;

// ---------------------------------------------------------------------------
// Cell maps (declared in frame/Material_Cells.h).

// Row lengths of the maps (the padded slot counts).
int Material_MapRowLength();
int Material_MapRowLengthH();

// Allocates Material_CellMap (padding slots on the padding record, all
// others none) and, when Case_MagneticFlag is set, Material_CellMapH and
// Material_CellFlagsH.  Allocation failures stop the run.
void Material_AllocateMaps();

// ---------------------------------------------------------------------------
// Locate routines.  The caller stores the result into the map at once.

E_Material_Record* E_Material_Common_Locate(int i, int j, int k, int component, float eps_r,
                                            float sigma, unsigned char exact, float density,
                                            float dispersiveWeight,
                                            Dispersive_Model* dispersiveModel);
M_Material_Record* M_Material_Common_Locate(int i, int j, int k, int component, float mu_r,
                                            float sigma_m);

// A map slot lets go of its record: the record loses a user and is deleted
// with its last one (never the list head).
void E_Material_Release(E_Material_Record* r);

// The vacuum shorthand used throughout: (1, 0, exact 0, density -1, weight 0, no model).
inline E_Material_Record* E_Material_LocateVacuum(int i, int j, int k, int component) {
  return E_Material_Common_Locate(i, j, k, component, 1.0f, 0.0f, 0, -1.0f, 0.0f, nullptr);
}

// Update coefficients of every complete record (per configuration).
void E_Material_Coefficient_Init();
void M_Material_Coefficient_Init();
// The half step h of the coefficients (Case_TimeStepUpdate times 0.5, or
// times 0.5 / cos^2 theta in periodic mode).
float Material_CoefficientHalfStep();
float Material_HalfStepFor(float timeStepUpdate, int pbcMode, float thetaDegrees);

void Material_MemoryEstimate();
// Bytes of the maps that only the material reception uses; they are freed
// before the fields and the layers are allocated.
double Material_TemporaryMemoryEstimate();
void Material_FreeMem();

// ---------------------------------------------------------------------------
// Map construction.

// Temporary arrays of the construction, [Local_Nx + 3][Local_Ny + 3][Local_Nz + 3].
extern float*** Material_EdgeFillX;
extern float*** Material_EdgeFillY;
extern float*** Material_EdgeFillZ;
extern signed char*** Material_PECNodeMap;
// The origins of the marks (Material_PECOrigin.h), one byte per node.
extern unsigned char*** Material_PECNodeOrigin;

// The conformal edges and faces and their lists are in frame/Material_Cells.h.

void Allocate_Temp_Material_Memory();
void Free_Temp_Material_Memory();

void E_Material_ApplyPECNodes();
// PEC_JoinsSeparateConductors on this worker's node map.
bool E_Material_JoinsSeparateConductors(int i, int j, int k, int axis);
// True while the node maps exist for the edge along 'axis' from node
// (i, j, k) whose two nodes are marked, one of them ending a conductor on
// the edge's own line, and whose first node starts no edge with a metal
// piece: only the node rule can have made it perfect conductor (two wire
// ends one cell apart), no metal covers it.  A wire that ends at one node
// of the edge and runs on through the other looks the same.
bool E_Material_ClosedByNodesOnly(int i, int j, int k, int axis);
int E_Material_PropagatePECNodes();
double E_Material_CellFillFraction(int axis, int i, int j, int k);

void E_Material_FillVacuum();
void M_Material_FillVacuum();
void E_Material_ExtendToLayers();
void M_Material_ExtendToLayers();

// The exchanges of the shared planes (Material_Exchange.cpp), run while the
// case is received; each posts all of its transfers on Mpi_WorkerComm
// before its first wait (see frame/Parallel_Exchange.h for the faces).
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

Conformal_Edge* Conformal_AddEdge(int i, int j, int k, int axis, float openLength);
// Gives every conformal edge its open length on the faces around it, closes
// the lone open edges (below), calls shareConductors (if given) so that the
// workers agree on the conductor edges of their shared planes, and sets each
// face's area.
void Conformal_ApplyPECEdges(void (*shareConductors)() = nullptr);
// A face whose open lengths leave it no area (one open edge, the other three
// in the conductor) has that edge run along the conductor's surface: the
// edge is made perfect conductor.  Returns the number of edges closed.
int Conformal_CloseLoneEdges();
void SetEMatPECArea(int i, int j, int k, int axis, float openLength);

// Index ranges of the construction along axis a (local indices): the E
// interior lo .. hi and the H interior loH .. hiH.
int Material_InteriorLoE(int axis);
int Material_InteriorHiE(int axis);
int Material_InteriorLoH(int axis);
int Material_InteriorHiH(int axis);

// ---------------------------------------------------------------------------
// Array helpers of the maps.

// [n0][n1][n2] arrays of T over one zeroed block (value-initialised).
template <typename T>
T*** Material_Allocate3D(int n0, int n1, int n2, const char* routine) {
  const std::size_t a = std::size_t(n0), b = std::size_t(n1), c = std::size_t(n2);
  T* block = new (std::nothrow) T[a * b * c]();
  T** rows = new (std::nothrow) T*[a * b];
  T*** planes = new (std::nothrow) T**[a];
  if (!block || !rows || !planes) Memory_AllocationError(routine);
  for (std::size_t p = 0; p < a; ++p) {
    planes[p] = rows + p * b;
    for (std::size_t r = 0; r < b; ++r) rows[p * b + r] = block + (p * b + r) * c;
  }
  return planes;
}

template <typename T>
void Material_Free3D(T***& array) {
  if (!array) return;
  delete[] array[0][0];
  delete[] array[0];
  delete[] array;
  array = nullptr;
}
