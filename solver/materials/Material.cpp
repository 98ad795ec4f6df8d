// Material records, the locate routines, update coefficients, memory
// estimate and release of the material store.
#include "Material.h"

#include "Material_Lookup.h"

#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "sources/Case_PlaneWave.h"
#include "case/Case_Values.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"

// ---------------------------------------------------------------------------
// State.

Dispersive_Model* DM_ModelList = nullptr;
unsigned char Case_DispersiveE = 0;
unsigned char DM_RealPolesOnly = 1;

// Records are appended at the tail and searched from the head, so the oldest matching record wins.
E_Material_ListHead E_Material_List = {nullptr, nullptr};
int32_t E_Material_RecordCount = 0;
M_Material_ListHead M_Material_List = {nullptr, nullptr};

float Material_PECThreshold = Material_PECSigma * 0.1f;

namespace {

// For n not below zero: 5 gives 8, and 8 stays 8.
int RoundUp4(int n) { return (n + 3) / 4 * 4; }

// [planes][rows][rowLength] record references; slots from usedLength on
// refer to the padding record, the others to none.
template <typename Rec>
Rec**** AllocatePointerMap(int planes, int rows, int rowLength, Rec* padding, int usedLength,
                           const char* routine) {
  Rec**** map = new (std::nothrow) Rec***[planes];
  if (!map) Memory_AllocationError(routine);
  for (int p = 0; p < planes; ++p) {
    map[p] = new (std::nothrow) Rec**[rows];
    if (!map[p]) Memory_AllocationError(routine);
    for (int r = 0; r < rows; ++r) {
      map[p][r] = new (std::nothrow) Rec*[rowLength];
      if (!map[p][r]) Memory_AllocationError(routine);
      // With Local_Nz = 10 an electric row has 13 used slots and is 16 long, so slots 13 to 15
      // refer to the padding record and a loop over whole groups of four still finds a record
      // there.
      for (int s = 0; s < rowLength; ++s) map[p][r][s] = s < usedLength ? nullptr : padding;
    }
  }
  return map;
}

// The sizes must be those of the allocation, so Local_Nx and Local_Ny may not change while a map
// exists. Only the reference arrays are freed, not the records, and the map becomes null so that a
// second call returns at once.
template <typename Rec>
void FreePointerMap(Rec****& map, int planes, int rows) {
  if (!map) return;
  for (int p = 0; p < planes; ++p) {
    for (int r = 0; r < rows; ++r) delete[] map[p][r];
    delete[] map[p];
  }
  delete[] map;
  map = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispersive model list.

Dispersive_Model* MaterialList_At(int n) {
  // An index past the end gives the last model, not null: n = 5 in a list of three returns the
  // third. A negative index, such as the -1 of a line's start segment, means no model.
  if (n < 0 || !DM_ModelList) return nullptr;
  Dispersive_Model* m = DM_ModelList;
  for (int p = 0; p < n && m->next; ++p) m = m->next;
  return m;
}

void DM_ModelList_Append(Dispersive_Model* model) {
  // Clearing the link first keeps a model from bringing an old chain along. The list owns the
  // model from here on, and DM_ModelList_Free releases it with delete.
  model->next = nullptr;
  CaseValue::append(DM_ModelList, model);
}

// Material records point to these models without owning them, so no record's model may be followed
// after this call.
void DM_ModelList_Free() {
  Dispersive_Model* m = DM_ModelList;
  while (m) {
    Dispersive_Model* next = m->next;
    for (int c = 0; c < 3; ++c) {
      delete[] m->newRe[c];
      delete[] m->newIm[c];
      delete[] m->oldRe[c];
      delete[] m->oldIm[c];
      delete[] m->factorRe[c];
      delete[] m->factorIm[c];
    }
    delete m;
    m = next;
  }
  DM_ModelList = nullptr;
}

// ---------------------------------------------------------------------------
// Maps.

int Material_MapRowLength() { return RoundUp4(Local_Nz + 3); }
// One slot more than the electric row before rounding: Local_Nz = 9 gives 12 there and 16 here.
int Material_MapRowLengthH() { return RoundUp4(Local_Nz + 4); }

// The used slots start as null, which the locate routines read as a cell without a record.
// Material_FreeMem and Material_MemoryEstimate repeat these sizes, so a change here has to be made
// there too.
void Material_AllocateMaps() {
  Material_CellMap = AllocatePointerMap<E_Material_Record>(
      Local_Nx + 3, Local_Ny + 3, Material_MapRowLength(), &Material_PaddingRecordE, Local_Nz + 3,
      "Distribute_Boundary");
  if (Case_MagneticFlag) {
    Material_CellMapH = AllocatePointerMap<M_Material_Record>(
        Local_Nx + 4, Local_Ny + 4, Material_MapRowLengthH(), &Material_PaddingRecordH,
        Local_Nz + 4, "Distribute_Boundary");
    Material_CellFlagsH = Material_Allocate3D<unsigned char>(Local_Nx + 4, Local_Ny + 4,
                                                             Local_Nz + 4, "Distribute_Boundary");
  }
}

// ---------------------------------------------------------------------------
// Locate routines.

namespace {

// The index is told first, while the record still has its values and links. No cell may count on
// the record any more.
void E_Material_Unlink(E_Material_Record* r) {
  Material_Index::Removed(r);
  if (r->prev) r->prev->next = r->next;
  if (r->next) r->next->prev = r->prev;
  if (E_Material_List.tail == r) E_Material_List.tail = r->prev;
  if (E_Material_List.head == r) E_Material_List.head = r->next;
  delete r;
  --E_Material_RecordCount;
}

void M_Material_Unlink(M_Material_Record* r) {
  if (r->prev) r->prev->next = r->next;
  if (r->next) r->next->prev = r->prev;
  if (M_Material_List.tail == r) M_Material_List.tail = r->prev;
  if (M_Material_List.head == r) M_Material_List.head = r->next;
  delete r;
}

// Finds or makes the record for cell (i, j, k) once component n has the given values, keeping the
// cell's other components. The use counts already move to the returned record but the map is not
// written here, so the caller has to store the result in Material_CellMap; otherwise the counts
// and the map disagree.
E_Material_Record* E_Material_LocateLocked(int i, int j, int k, int n, float eps_r, float sigma,
                                          unsigned char exact, float density, float weight,
                                          Dispersive_Model* model) {
  E_Material_Record* C = Material_CellMap[i][j][k];
  if (C == &Material_PaddingRecordE) C = nullptr;
  unsigned char F = Material_CellFlags[i][j][k];
  // Without a current record the cell has no components to keep.
  const unsigned char have = C ? F : 0;
  const unsigned char bit = static_cast<unsigned char>(1u << n);

  if (sigma < 0.0f) sigma = 0.0f;
  // A negative density means keep the cell's present one, or 0 when the component has not been
  // set.
  if (density < 0.0f) density = (C && (F & bit)) ? C->density[n] : 0.0f;
  Dispersive_Model* wantModel = model ? model : (C ? C->dispersiveModel : nullptr);

  // The first record of the list that matches (the last answer again, or
  // through the index where it can tell, by the walk otherwise).
  const E_Material_Query query{n, eps_r, sigma, density, weight, wantModel, have, C};
  E_Material_Record* R = nullptr;
  if (!Material_Index::Recall(query, R)) {
    if (!Material_Index::Find(query, R)) {
      for (E_Material_Record* r = E_Material_List.head; r; r = r->next)
        if (E_Material_Matches(r, query)) {
          R = r;
          break;
        }
    }
    Material_Index::Remember(query, R);
  }

  E_Material_Record* result = nullptr;
  bool create = (R == nullptr);
  bool changed = false;  // values, valid bits or model of an existing record
  // A match that lacks component n is completed in place, so no new record is needed for it.
  if (R && !(R->valid & bit)) {
    R->eps_r[n] = eps_r;
    R->sigma[n] = sigma;
    R->density[n] = density;
    R->dispersiveWeight[n] = weight;
    R->valid |= bit;
    result = R;
    changed = true;
  } else if (R && !exact) {
    // Without exact, the cell takes the values the matched record already holds and the requested
    // ones are dropped.
    result = R;
  } else if (R && R->useCount < 2) {
    // Exact values may overwrite a record with at most one use. With two or more, a new record is
    // made below, because overwriting would change the other cells that share it.
    R->eps_r[n] = eps_r;
    R->sigma[n] = sigma;
    R->density[n] = density;
    R->dispersiveWeight[n] = weight;
    result = R;
    changed = true;
  } else if (R) {
    create = true;
  }

  if (create) {
    E_Material_Record* r = new (std::nothrow) E_Material_Record();
    if (!r) Memory_AllocationError("E_Material_Common_Locate");
    // The new record copies the model and the components the cell already has, so that only
    // component n differs from before.
    r->dispersiveModel = C ? C->dispersiveModel : nullptr;
    for (int m = 0; m < 3; ++m) {
      if (!(have & (1u << m))) continue;
      r->eps_r[m] = C->eps_r[m];
      r->sigma[m] = C->sigma[m];
      r->dispersiveWeight[m] = C->dispersiveWeight[m];
      r->density[m] = C->density[m];
      r->valid |= static_cast<uint8_t>(1u << m);
    }
    r->eps_r[n] = eps_r;
    r->sigma[n] = sigma;
    r->density[n] = density;
    r->dispersiveWeight[n] = weight;
    r->valid |= bit;
    r->prev = E_Material_List.tail;
    r->next = nullptr;
    if (E_Material_List.tail) E_Material_List.tail->next = r;
    E_Material_List.tail = r;
    if (!E_Material_List.head) E_Material_List.head = r;
    ++E_Material_RecordCount;
    result = r;
  }

  // A record has one model for its three components, so a given model replaces the old one for all
  // of them. Without one, the model stays.
  if (model && result->dispersiveModel != model) {
    result->dispersiveModel = model;
    changed = true;
  }
  // Told last, when values, valid bits and model are final, and at most once per call: a new
  // record counts as appended even if its model was just set.
  if (create)
    Material_Index::Appended(result);
  else if (changed)
    Material_Index::Changed(result);
  F |= bit;
  Material_CellFlags[i][j][k] = F;

  // Counts move only when the cell changes records. An unused record is deleted unless it heads
  // the list. The cell's map slot still holds the deleted address until the caller stores the
  // result.
  if (result != C) {
    ++result->useCount;
    if (C) {
      --C->useCount;
      if (C->useCount <= 0 && C != E_Material_List.head) E_Material_Unlink(C);
    }
  }
  return result;
}

}  // namespace

E_Material_Record* E_Material_Common_Locate(int i, int j, int k, int component, float eps_r,
                                            float sigma, unsigned char exact, float density,
                                            float dispersiveWeight,
                                            Dispersive_Model* dispersiveModel) {
  // Outside a parallel region no other thread can be in the store.
  if (!omp_in_parallel())
    return E_Material_LocateLocked(i, j, k, component, eps_r, sigma, exact, density,
                                   dispersiveWeight, dispersiveModel);
  E_Material_Record* result;
#pragma omp critical
  {
    // The whole search and update runs under the lock, since it reads and changes the list, the
    // counts and the cell flags together. The critical section has no name, so it excludes every
    // other unnamed one in the program as well.
    result = E_Material_LocateLocked(i, j, k, component, eps_r, sigma, exact, density,
                                     dispersiveWeight, dispersiveModel);
  }
  return result;
}

// Works like the electric routine but always walks the list and has no exact mode. The caller
// again stores the result in the map. No lock is taken, so calls must come from one thread at a
// time.
M_Material_Record* M_Material_Common_Locate(int i, int j, int k, int n, float mu_r,
                                            float sigma_m) {
  M_Material_Record* C = Material_CellMapH[i][j][k];
  if (C == &Material_PaddingRecordH) C = nullptr;
  unsigned char F = Material_CellFlagsH[i][j][k];
  const unsigned char have = C ? F : 0;
  const unsigned char bit = static_cast<unsigned char>(1u << n);
  if (sigma_m < 0.0f) sigma_m = 0.0f;

  M_Material_Record* R = nullptr;
  for (M_Material_Record* r = M_Material_List.head; r; r = r->next) {
    // A record without component n passes this test, since its free slot can take the new values.
    if ((r->valid & bit) && (!Material_ValuesEqual(r->mu_r[n], mu_r, false) ||
                             !Material_ValuesEqual(r->sigma_m[n], sigma_m, false)))
      continue;
    // Every other component the cell already has must be present and equal in the record; those
    // the cell lacks are not compared.
    bool others = true;
    for (int m = 0; m < 3 && others; ++m) {
      if (m == n || !(have & (1u << m))) continue;
      if (!(r->valid & (1u << m)) || !Material_ValuesEqual(r->mu_r[m], C->mu_r[m], true) ||
          !Material_ValuesEqual(r->sigma_m[m], C->sigma_m[m], true))
        others = false;
    }
    if (!others) continue;
    R = r;
    break;
  }

  M_Material_Record* result = R;
  // Starting from an empty list, a cell given components 0, 1 and 2 in turn creates a record with
  // valid 1, then completes it to 3 and 7, so one record with one use serves all three.
  if (R && !(R->valid & bit)) {
    R->mu_r[n] = mu_r;
    R->sigma_m[n] = sigma_m;
    R->valid |= bit;
  } else if (!R) {
    M_Material_Record* r = new (std::nothrow) M_Material_Record();
    if (!r) Memory_AllocationError("M_Material_Common_Locate");
    for (int m = 0; m < 3; ++m) {
      if (!(have & (1u << m))) continue;
      r->mu_r[m] = C->mu_r[m];
      r->sigma_m[m] = C->sigma_m[m];
      r->valid |= static_cast<uint8_t>(1u << m);
    }
    r->mu_r[n] = mu_r;
    r->sigma_m[n] = sigma_m;
    r->valid |= bit;
    r->prev = M_Material_List.tail;
    if (M_Material_List.tail) M_Material_List.tail->next = r;
    M_Material_List.tail = r;
    if (!M_Material_List.head) M_Material_List.head = r;
    result = r;
  }

  F |= bit;
  Material_CellFlagsH[i][j][k] = F;
  if (result != C) {
    ++result->useCount;
    if (C) {
      --C->useCount;
      if (C->useCount <= 0 && C != M_Material_List.head) M_Material_Unlink(C);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Coefficients.

float Material_HalfStepFor(float timeStepUpdate, int pbcMode, float thetaDegrees) {
  // In mode 1 the half step is divided by the squared cosine of the angle: at 60 degrees the
  // factor is 0.5 / 0.25 = 2 instead of 0.5. It grows without bound towards 90 degrees.
  float f = 0.5f;
  if (pbcMode == 1) {
    const double c = std::fabs(std::cos(static_cast<double>(thetaDegrees) * Solver_Pi / 180.0));
    f = static_cast<float>(0.5 / (c * c));
  }
  return timeStepUpdate * f;
}

float Material_CoefficientHalfStep() {
  return Material_HalfStepFor(Case_TimeStepUpdate, Case_PBCMode, Case_PBCMode == 1 ? Case_PbcAngle : 0.0f);
}

// Has to run after the last locate call, because records made or changed there do not get matching
// coefficients.
void E_Material_Coefficient_Init() {
  // The update kernels read every cell through the map.
  if (!Material_CellMap)
    Solver_Fatal("Worker %d: the case has no electric material record (94), program exit!\n",
                 Mpi_WorkerIndex);
  const float h = Material_CoefficientHalfStep();
  for (E_Material_Record* r = E_Material_List.head; r; r = r->next) {
    // Only records with all three components set are computed; the others keep the coefficients
    // they had.
    if (r->valid != 7) continue;
    for (int n = 0; n < 3; ++n) {
      // With e the permittivity and S the conductivity times the half step, cb is 1 / (e + S) and
      // ca is (e - S) / (e + S). Without conductivity ca is 1 up to rounding; it turns negative
      // once S exceeds e. The time step is not a factor of cb.
      const double D = static_cast<double>(r->eps_r[n]) * Solver_Eps0;
      const float S = r->sigma[n] * h;
      const float p = static_cast<float>(D + static_cast<double>(S));
      const float m = static_cast<float>(D - static_cast<double>(S));
      r->cb[n] = 1.0f / p;
      r->ca[n] = m * r->cb[n];
    }
  }
}

void M_Material_Coefficient_Init() {
  if (!M_Material_List.head) return;
  const float h = Material_CoefficientHalfStep();
  for (M_Material_Record* r = M_Material_List.head; r; r = r->next) {
    // There is no valid test as in the electric loop, so the divisions rely on a nonzero mu_r in
    // all three components.
    for (int n = 0; n < 3; ++n) {
      r->invMu_r[n] = 1.0f / r->mu_r[n];
      const double D = static_cast<double>(r->mu_r[n]) * Solver_Mu0;
      const float S = r->sigma_m[n] * h;
      const float p = static_cast<float>(D + static_cast<double>(S));
      const float m = static_cast<float>(D - static_cast<double>(S));
      r->db[n] = 1.0f / p;
      r->da[n] = m * r->db[n];
      // Uses the full time step, not h, so the angle factor of mode 1 does not enter here.
      r->sigmaStep[n] = r->sigma_m[n] * r->invMu_r[n] * Solver_InvMu0F * Case_TimeStepUpdate;
    }
  }
}

// ---------------------------------------------------------------------------
// Memory estimate and release.

double Material_TemporaryMemoryEstimate() {
  // The maps of the material reception: three fill fractions, the
  // perfect-conductor nodes and their origins, the cell flags and, with
  // -pso, three face maps.
  const double nx = Local_Nx + 3.0, ny = Local_Ny + 3.0, nz = Local_Nz + 3.0;
  // Three arrays of 4 bytes and three of 1 byte make 15 bytes per cell; with Cli_Pso, 8-byte
  // pointers add 24 more.
  double bytes = 3.0 * Array_Bytes3D(nx, ny, nz, 4.0) + 3.0 * Array_Bytes3D(nx, ny, nz, 1.0);
  if (Cli_Pso) bytes += 3.0 * Array_Bytes3D(nx, ny, nz, double(sizeof(void*)));
  return bytes;
}

void Material_MemoryEstimate() {
  // The record maps: one heap row of record references per (plane, row),
  // each with the heap's 16-byte head.
  const double slot = static_cast<double>(sizeof(void*));
  // Follows the three levels of AllocatePointerMap. With 8-byte references, 2 planes of 3 rows of
  // 4 slots take 16 + 48 + 6 * (32 + 16) = 352 bytes.
  auto pointerMap = [slot](double planes, double rows, double rowLength) {
    return planes * slot + planes * rows * slot + planes * rows * (rowLength * slot + 16.0);
  };
  const double nx = Local_Nx + 3.0, ny = Local_Ny + 3.0;
  Memory_EstimateBytes += pointerMap(nx, ny, Material_MapRowLength());
  if (Case_MagneticFlag) {
    const double mx = Local_Nx + 4.0, my = Local_Ny + 4.0, mz = Local_Nz + 4.0;
    Memory_EstimateBytes += pointerMap(mx, my, Material_MapRowLengthH());
    Memory_EstimateBytes += Array_Bytes3D(mx, my, mz, 1.0);
  }
  // Adds a fixed size per record in the list at this moment, so records located later are not
  // included.
  for (E_Material_Record* r = E_Material_List.head; r; r = r->next) Memory_EstimateBytes += 144.0;
  for (M_Material_Record* r = M_Material_List.head; r; r = r->next) Memory_EstimateBytes += 136.0;
}

// The index is reset before the records go, since it refers to them. Records are deleted directly,
// without the unlink routines, because the whole list disappears. The dispersive models are not
// released here but by DM_ModelList_Free.
void Material_FreeMem() {
  Material_Index::Reset();
  for (E_Material_Record* r = E_Material_List.head; r;) {
    E_Material_Record* next = r->next;
    delete r;
    r = next;
  }
  E_Material_List = {nullptr, nullptr};
  E_Material_RecordCount = 0;
  // Needs the Local_Nx and Local_Ny of the allocation, so this must run before the grid sizes
  // change.
  FreePointerMap(Material_CellMap, Local_Nx + 3, Local_Ny + 3);

  for (Conformal_Edge* e = Conformal_EdgeList.head; e;) {
    Conformal_Edge* next = e->next;
    delete e;
    e = next;
  }
  Conformal_EdgeList = {nullptr, nullptr};
  for (Conformal_Cell* c = Conformal_CellList.head; c;) {
    Conformal_Cell* next = c->next;
    delete c;
    c = next;
  }
  Conformal_CellList = {nullptr, nullptr};

  for (M_Material_Record* r = M_Material_List.head; r;) {
    M_Material_Record* next = r->next;
    delete r;
    r = next;
  }
  M_Material_List = {nullptr, nullptr};
  // Does nothing in a case without magnetic materials, where this map was never allocated and is
  // still null.
  FreePointerMap(Material_CellMapH, Local_Nx + 4, Local_Ny + 4);
  Material_Free3D(Material_CellFlagsH);
}
