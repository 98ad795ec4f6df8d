// The per-cell material records, the cell maps and the conformal edges and
// faces, as the kernels, the grid and the exchanges read them.  The material
// store (materials/Material.h) builds and owns them; nobody else creates or
// changes a record.
#pragma once

#include <cstdint>

// Dispersive pole models (filled by the record-80 receiver, used by the
// dispersive update).  Per component x, y, z an array of poles; the case's
// three complex values chi, xi and e of a pole are stored as
// new-field coefficient chi - xi, old-field coefficient xi, recursion factor e.
struct Dispersive_Model {
  int32_t poleCount[3];
  float* newRe[3];
  float* newIm[3];
  float* oldRe[3];
  float* oldIm[3];
  float* factorRe[3];
  float* factorIm[3];
  Dispersive_Model* next;
};

// Material records.

struct E_Material_Record {
  float eps_r[3];
  float sigma[3];
  uint8_t valid;                // bit n: component n holds values
  float ca[3];
  float cb[3];
  Dispersive_Model* dispersiveModel;
  float dispersiveScale[3];
  float dispersiveWeight[3];
  float density[3];
  E_Material_Record* next;
  E_Material_Record* prev;
  int32_t useCount;
};

struct M_Material_Record {
  float mu_r[3];
  float sigma_m[3];
  uint8_t valid;
  float invMu_r[3];
  float da[3];
  float db[3];
  Dispersive_Model* dispersiveModel;  // always none
  float dispersiveScale[3];
  float dispersiveWeight[3];
  float sigmaStep[3];
  M_Material_Record* next;
  M_Material_Record* prev;
  int32_t useCount;
};

// All-zero records referred to by the padding slots of every map row.
extern E_Material_Record Material_PaddingRecordE;
extern M_Material_Record Material_PaddingRecordH;

// Conductivity of a perfect-conductor edge; anything above
// Material_PECThreshold (a tenth of it) is a perfect conductor.
constexpr float Material_PECSigma = 1.0e30f;

// Cell maps: [Local_Nx + 3][Local_Ny + 3][row] for E, + 4 for H; each row
// holds Local_Nz + 3 (+ 4) slots rounded up to a multiple of 4, the extra
// slots referring to the padding record.
extern E_Material_Record**** Material_CellMap;
extern M_Material_Record**** Material_CellMapH;
extern unsigned char*** Material_CellFlags;    // [Nx+3][Ny+3][Nz+3], bit c: component c set
extern unsigned char*** Material_CellFlagsH;   // [Nx+4][Ny+4][Nz+4]

// Conformal edges and faces.

struct Conformal_Edge {
  int i, j, k;
  int axis;
  float openFraction;
  Conformal_Edge* next;
};

struct Conformal_Cell {
  int i, j, k;
  int normal;
  float openLength[4];
  float area;
  float invArea;
  int ready;
  Conformal_Cell* next;
};

struct Conformal_EdgeListHead {
  Conformal_Edge* head;
  Conformal_Edge* tail;
};
struct Conformal_CellListHead {
  Conformal_Cell* head;
  Conformal_Cell* tail;
};

extern Conformal_EdgeListHead Conformal_EdgeList;
extern Conformal_CellListHead Conformal_CellList;
// Direct lookup of conformal faces by cell (normal x, y, z); only with -pso.
extern Conformal_Cell**** Material_ConformalFaceMaps[3];
