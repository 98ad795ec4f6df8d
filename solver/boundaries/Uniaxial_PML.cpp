// Uniaxial perfectly matched layer.
#include "Uniaxial_PML.h"

#include <cstring>

#include "case/Case_Division.h"
#include "base/Data_Stream.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Constants.h"
#include "frame/Memory_Report.h"
#include "format/Case_Records.h"

// Damps waves at the grid's edge by rewriting, after each ordinary field update, the values in
// slabs along the layer faces. Setup allocates the face arrays and fills one-dimensional damping
// profiles per axis. In each half step the store call copies a slab's field values, the kernel
// runs, and the correct call turns the change since that copy into a damped value through a
// two-stage recursion. A correction without a store in the same half step would take its increment
// from a stale copy. Save, correction and checkpoint walk the same faces, and the recursion arrays
// carry the layer's memory from step to step.
Upml_AxisProfile Upml_Coefficients[3][2] = {};
Upml_ComponentArrays Upml_FaceArrays[6][6] = {};

namespace {

constexpr double kSigmaScale = 3.75;
constexpr double kSigmaDenominator = 471.2388981;  // 150 pi

// First-stage axis a, second-stage axis b and own axis u of Ex .. Hz.
constexpr int StageA[6] = {2, 0, 1, 1, 2, 0};
constexpr int StageB[6] = {1, 2, 0, 2, 0, 1};

inline bool IsElectric(int c) { return c < 3; }
inline int OwnAxis(int c) { return c % 3; }

// Position kind of component c along axis.
inline int KindAlong(int c, int axis) {
  const bool own = axis == OwnAxis(c);
  if (IsElectric(c)) return own ? Upml_Cell : Upml_Node;
  return own ? Upml_Node : Upml_Cell;
}

int LocalCount(int axis) { return axis == 0 ? Local_Nx : axis == 1 ? Local_Ny : Local_Nz; }

const float* CellWidths(int axis) {
  return axis == 0 ? Local_CellWidthX : axis == 1 ? Local_CellWidthY : Local_CellWidthZ;
}

// Layer cells of the lower and upper face of an axis (0 unless kind 8).
int LayerCells(int face) { return Face_Kind[face] == CaseRecord::kFaceUpml ? Face_PmlCells[face] : 0; }

// The last index before the outer boundary node, for the E side (also the
// Node profile) or the H side (also the Cell profile).
int LastIndex(int axis, bool electric) {
  return electric ? Update_RangeE[2 * axis + 1] - 1 : Update_RangeH[2 * axis + 1];
}

enum SetKind { SetLower, SetUpper, SetInterior, SetAll };

// The lower, interior and upper sets join without gap or overlap, and SetAll is their union. With
// one ghost cell, 8 layer cells on each side and T = 60, Node samples split into 2..9, 10..52 and
// 53..60, while Cell samples start at 1, so their lower set is 1..8 and their interior starts at
// 9. Node index 9 is the inner surface of the layer, where the damping is zero.
void SetBounds(int axis, bool electric, int kind, SetKind set, int* first, int* last) {
  const int g = Grid_GhostCells;
  const int nL = LayerCells(2 * axis), nU = LayerCells(2 * axis + 1);
  const int T = LastIndex(axis, electric);
  const int node = kind == Upml_Node ? 1 : 0;
  switch (set) {
    case SetLower: *first = g + node; *last = g + nL - 1 + node; break;
    case SetUpper: *first = T - nU + 1; *last = T; break;
    case SetInterior: *first = g + nL + node; *last = T - nU; break;
    default: *first = g + node; *last = T; break;
  }
  // Across the layer, a Node sample on the plane of a face that is no layer
  // face (a wall, a neighbouring subdomain, a collapsed axis) is an updated
  // field value like any other and is corrected with the layer; only the
  // outer nodes of layer faces stay out.
  if (kind == Upml_Node && (set == SetInterior || set == SetAll)) {
    if (nL == 0) *first = g;
    if (nU == 0) *last = T + 1;
  }
}

// Extents of the face arrays of face f.
void FaceExtents(int f, std::size_t ext[3]) {
  // Along the normal the arrays need two entries more than the layer has cells. With one ghost
  // cell and 8 layer cells the lower Node slab reaches local index 9, so 10 entries are needed.
  // The other two axes keep the full local size and are indexed without a shift.
  const int normal = f / 2;
  for (int a = 0; a < 3; ++a) ext[a] = std::size_t(LocalCount(a)) + 1;
  ext[normal] = std::size_t(Face_PmlCells[f]) + 2;
}

float*** Allocate(const std::size_t ext[3]) {
  void*** a = Array_Allocate3D(ext[0], ext[1], ext[2], Array_FloatLocal);
  if (!a) Memory_AllocationError("PML_AllocateMem");
  return reinterpret_cast<float***>(a);
}

float* AllocateOnes(std::size_t n) {
  float* a = static_cast<float*>(Array_Allocate1D(n, Array_FloatLocal));
  if (!a) Memory_AllocationError("PML_AllocateMem");
  for (std::size_t i = 0; i < n; ++i) a[i] = 1.0f;
  return a;
}

float*** FieldOf(int c) {
  // The table is rebuilt on each call, so it holds the field pointers as they are now and not as
  // they were at start-up.
  float*** const fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  return fields[c];
}

// The slab of component c on face f: local ranges and the offsets of the
// face arrays.
struct Slab {
  int lo[3], hi[3], off[3];
  bool empty() const { return lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2]; }
};

Slab SlabOf(int f, int c) {
  Slab s;
  for (int a = 0; a < 3; ++a) {
    UPML_SlabRange(f, c, a, &s.lo[a], &s.hi[a]);
    s.off[a] = 0;
  }
  s.off[f / 2] = UPML_Offset(f, c);
  return s;
}

// w is the depth into the layer, 0 at its inner surface and 1 at the outer boundary. Both kappa -
// 1 and the loss s grow with its fourth power, so at w = 0 kappa is 1, s is 0 and all four
// coefficients are 1, which joins the layer to the interior without a jump. The outermost Cell
// sample of an 8-cell layer has w = 7.5 / 8 = 0.9375 and so gets about 0.77 of the full strength.
void WriteProfile(int axis, int kind, int i, float w, float sigmaMax, double dt, double kappaMax) {
  const float w2 = w * w;
  const float w4 = w2 * w2;
  const float kappa = float(1.0 + (kappaMax - 1.0) * double(w4));
  const double s = double(w4 * sigmaMax) * dt * 0.5 * Solver_InvEps0;
  Upml_AxisProfile& p = Upml_Coefficients[axis][kind];
  const float kms = float(double(kappa) - s);
  const float kps = float(double(kappa) + s);
  p.KappaMinusS[i] = kms;
  p.KappaPlusS[i] = kps;
  p.InvKappaPlusS[i] = 1.0f / kps;
  p.DecayRatio[i] = kms * p.InvKappaPlusS[i];
}

void FillProfiles(double dt) {
  const int g = Grid_GhostCells;
  const double kappaMax = double(Pml_KappaMax);
  for (int axis = 0; axis < 3; ++axis) {
    const int N = LocalCount(axis);
    const int nL = Face_PmlCells[2 * axis], nU = Face_PmlCells[2 * axis + 1];
    const int Tc = LastIndex(axis, false);
    const int Tn = LastIndex(axis, true);
    if (nL > 0) {
      // One cell width sets the peak loss for the whole side, so a layer with graded cells still
      // has a single sigmaMax. The upper side takes its own width and may differ.
      const float sigmaMax = float(kSigmaScale / (kSigmaDenominator * double(CellWidths(axis)[1])));
      for (int i = g; i <= g + nL - 1; ++i)
        WriteProfile(axis, Upml_Cell, i, float(g + nL - i - 0.5) / float(nL), sigmaMax, dt,
                     kappaMax);
      // Node samples need one entry more than Cell samples because both ends of the layer lie on
      // nodes: w is 1 at i = g and 0 at i = g + nL.
      for (int i = g; i <= g + nL; ++i)
        WriteProfile(axis, Upml_Node, i, float(g + nL - i) / float(nL), sigmaMax, dt, kappaMax);
    }
    if (nU > 0) {
      const float sigmaMax =
          float(kSigmaScale / (kSigmaDenominator * double(CellWidths(axis)[N - 1])));
      for (int i = Tc - nU + 1; i <= Tc; ++i)
        WriteProfile(axis, Upml_Cell, i, float(i + 0.5 - (Tc - nU + 1)) / float(nU), sigmaMax, dt,
                     kappaMax);
      // Mirror image of the lower side: w is 0 at the first index and 1 at Tn + 1, one past the
      // last index of an upper slab.
      for (int i = Tn - nU + 1; i <= Tn + 1; ++i)
        WriteProfile(axis, Upml_Node, i, float(i - (Tn - nU + 1)) / float(nU), sigmaMax, dt,
                     kappaMax);
    }
  }
}

void SaveComponent(int f, int c) {
  const Slab s = SlabOf(f, c);
  // An empty range has to leave here, because a negative row length would turn into a huge
  // unsigned byte count below.
  if (s.empty()) return;
  float*** F = FieldOf(c);
  float*** S = Upml_FaceArrays[f][c].Saved;
  const std::size_t bytes = std::size_t(s.hi[2] - s.lo[2] + 1) * sizeof(float);
  for (int i = s.lo[0]; i <= s.hi[0]; ++i)
    for (int j = s.lo[1]; j <= s.hi[1]; ++j)
      std::memcpy(&S[i - s.off[0]][j - s.off[1]][s.lo[2] - s.off[2]], &F[i][j][s.lo[2]], bytes);
}

// The coefficient of one role along one axis: a row pointer indexed by k
// when the axis is z, else one value for the whole row.
struct RoleCoef {
  const float* row;  // z axis: indexed by k
  float value;       // x or y axis
};

// One row of the correction; Z is the role (0 a, 1 b, 2 u) played by z.
template <int Z>
void CorrectRow(int k0, int k1, float* __restrict F, const float* __restrict Sv,
                float* __restrict Ax, float* __restrict Pv, const RoleCoef* dr, const RoleCoef* ik,
                const RoleCoef* kp, const RoleCoef* km) {
  // dr/ik: [0] stage a, [1] stage b; kp/km: own axis u.
  for (int k = k0; k <= k1; ++k) {
    const float drA = Z == 0 ? dr[0].row[k] : dr[0].value;
    const float ikA = Z == 0 ? ik[0].row[k] : ik[0].value;
    const float drB = Z == 1 ? dr[1].row[k] : dr[1].value;
    const float ikB = Z == 1 ? ik[1].row[k] : ik[1].value;
    const float kpU = Z == 2 ? kp->row[k] : kp->value;
    const float kmU = Z == 2 ? km->row[k] : km->value;
    // The second stage needs the first-stage value from before this step as well as the new one,
    // so it is read before Ax[k] is overwritten.
    const float old = Ax[k];
    const float aux = drA * old + ikA * (F[k] - Sv[k]);
    Ax[k] = aux;
    // With all coefficients 1 the row returns the ordinary update: for Ax = 2, Sv = 5, F = 5.3 and
    // Pv = 5, aux becomes 2.3 and v = 5 + (2.3 - 2) = 5.3. If only stage a damps, with ratio 0.5
    // and inverse 0.75, aux becomes 0.5 * 2 + 0.75 * 0.3 = 1.225 and v = 4.225.
    const float v = drB * Pv[k] + (kpU * aux - kmU * old) * ikB;
    F[k] = v;
    // The corrected value is kept apart from the field, so the next step's second stage decays
    // this result, whatever is written to the field in between.
    Pv[k] = v;
  }
}

void CorrectComponent(int f, int c) {
  const Slab s = SlabOf(f, c);
  if (s.empty()) return;
  const int a = StageA[c], b = StageB[c], u = OwnAxis(c);
  const Upml_AxisProfile& pa = Upml_Coefficients[a][KindAlong(c, a)];
  const Upml_AxisProfile& pb = Upml_Coefficients[b][KindAlong(c, b)];
  const Upml_AxisProfile& pu = Upml_Coefficients[u][KindAlong(c, u)];
  // a, b and u are three different axes for every component, so z plays exactly one role. The
  // other two coefficients are constant along a row, and choosing the template here keeps that
  // decision out of the loop over k.
  const int zRole = a == 2 ? 0 : b == 2 ? 1 : 2;
  float*** F = FieldOf(c);
  const Upml_ComponentArrays& arr = Upml_FaceArrays[f][c];
  for (int i = s.lo[0]; i <= s.hi[0]; ++i) {
    for (int j = s.lo[1]; j <= s.hi[1]; ++j) {
      const int idx[3] = {i, j, 0};
      // For z the whole profile is passed on and indexed by k; for x or y the single entry at this
      // i or j is picked. idx[2] is a filler that is not read.
      auto coef = [&](const float* p, int axis) {
        return axis == 2 ? RoleCoef{p, 0.0f} : RoleCoef{nullptr, p[idx[axis]]};
      };
      const RoleCoef dr[2] = {coef(pa.DecayRatio, a), coef(pb.DecayRatio, b)};
      const RoleCoef ik[2] = {coef(pa.InvKappaPlusS, a), coef(pb.InvKappaPlusS, b)};
      const RoleCoef kp = coef(pu.KappaPlusS, u);
      const RoleCoef km = coef(pu.KappaMinusS, u);
      const int fi = i - s.off[0], fj = j - s.off[1], dz = s.off[2];
      float* Frow = F[i][j];
      // Face rows shifted so that they are indexed by the local k.
      float* Sv = arr.Saved[fi][fj] - dz;
      float* Ax = arr.Aux[fi][fj] - dz;
      float* Pv = arr.Previous[fi][fj] - dz;
      switch (zRole) {
        case 0: CorrectRow<0>(s.lo[2], s.hi[2], Frow, Sv, Ax, Pv, dr, ik, &kp, &km); break;
        case 1: CorrectRow<1>(s.lo[2], s.hi[2], Frow, Sv, Ax, Pv, dr, ik, &kp, &km); break;
        default: CorrectRow<2>(s.lo[2], s.hi[2], Frow, Sv, Ax, Pv, dr, ik, &kp, &km); break;
      }
    }
  }
}

// c0 is 0 for the E components and 3 for the H components. The slabs of one component do not
// overlap across faces, so the order of the faces does not affect the result.
void ForLayerFaces(int c0, void (*op)(int, int)) {
  for (int f = 0; f < 6; ++f) {
    if (Face_Kind[f] != CaseRecord::kFaceUpml) continue;
    for (int c = c0; c < c0 + 3; ++c) op(f, c);
  }
}

// The recursion state of one face and component: Aux, then Previous.
void FaceArrayBlocks(int f, int c, float**** blocks, std::size_t* count) {
  std::size_t ext[3];
  FaceExtents(f, ext);
  *count = ext[0] * ext[1] * ext[2];
  // Saved is left out because the store call refills it before the next correction reads it.
  blocks[0] = Upml_FaceArrays[f][c].Aux;
  blocks[1] = Upml_FaceArrays[f][c].Previous;
}

}  // namespace

// Edges and corners go to the face with the highest normal axis: z faces span all of x and y, y
// faces span all of x but only the interior of z, and x faces keep to the interior of y and z.
// Each layer cell is therefore corrected once per half step, and a cell where x and y layers meet
// belongs to the y face, where the profiles of both axes still act on it. Changing one case here
// means changing the others to match.
void UPML_SlabRange(int face, int component, int axis, int* first, int* last) {
  const int normal = face / 2;
  const bool upper = (face % 2) == 1;
  SetKind set;
  if (axis == normal) {
    set = upper ? SetUpper : SetLower;
  } else if (axis < normal) {
    set = SetAll;
  } else {
    set = SetInterior;
  }
  SetBounds(axis, IsElectric(component), KindAlong(component, axis), set, first, last);
}

int UPML_Offset(int face, int component) {
  if ((face % 2) == 0) return 0;
  const int axis = face / 2;
  // The first layer index of an upper face maps to 1 and the last to the number of layer cells:
  // with a last index of 60 and 8 cells the offset is 52, so 53..60 become 1..8.
  return LastIndex(axis, IsElectric(component)) - Face_PmlCells[face];
}

// Existing pointers are overwritten without a release, so UPML_FreeMem has to come before a
// repeated call.
int PML_AllocateMem() {
  for (int f = 0; f < 6; ++f) {
    if (Face_Kind[f] != CaseRecord::kFaceUpml) continue;
    std::size_t ext[3];
    FaceExtents(f, ext);
    for (int c = 0; c < 6; ++c) {
      Upml_FaceArrays[f][c].Saved = Allocate(ext);
      Upml_FaceArrays[f][c].Aux = Allocate(ext);
      Upml_FaceArrays[f][c].Previous = Allocate(ext);
    }
  }
  // All three axes get profiles, even those without a layer, because a correction reads one
  // profile for each of its three roles. The ones leave an undamped axis without effect.
  for (int axis = 0; axis < 3; ++axis) {
    const std::size_t n = std::size_t(LocalCount(axis)) + 1;
    for (int kind = 0; kind < 2; ++kind) {
      Upml_AxisProfile& p = Upml_Coefficients[axis][kind];
      p.KappaMinusS = AllocateOnes(n);
      p.KappaPlusS = AllocateOnes(n);
      p.InvKappaPlusS = AllocateOnes(n);
      p.DecayRatio = AllocateOnes(n);
    }
  }
  return 1;
}

void UPML_MemoryEstimate() {
  for (int f = 0; f < 6; ++f) {
    if (Face_Kind[f] != CaseRecord::kFaceUpml) continue;
    std::size_t ext[3];
    FaceExtents(f, ext);
    // 18 is 6 components times 3 arrays, and the 8 below is 2 position kinds times 4 profiles.
    // Both must follow any change in PML_AllocateMem.
    Memory_EstimateBytes +=
        18.0 * Array_Bytes3D(double(ext[0]), double(ext[1]), double(ext[2]), 4.0);
  }
  for (int axis = 0; axis < 3; ++axis)
    Memory_EstimateBytes += 8.0 * Array_Bytes1D(double(LocalCount(axis)) + 1, 4.0);
}

int UPML_Init(double dt) {
  PML_AllocateMem();
  FillProfiles(dt);
  return 1;
}

// Faces without arrays are passed over by their null pointers. One memset clears a whole array
// because its values lie in one block starting at b[0][0]. The profiles stay as they are, so a new
// run with the same time step needs no refill.
void UPML_ResetMem() {
  for (int f = 0; f < 6; ++f) {
    std::size_t ext[3];
    FaceExtents(f, ext);
    const std::size_t bytes = ext[0] * ext[1] * ext[2] * sizeof(float);
    for (int c = 0; c < 6; ++c) {
      Upml_ComponentArrays& a = Upml_FaceArrays[f][c];
      for (float*** b : {a.Saved, a.Aux, a.Previous})
        if (b) std::memset(b[0][0], 0, bytes);
    }
  }
}

void UPML_FreeMem() {
  for (int f = 0; f < 6; ++f) {
    std::size_t ext[3];
    FaceExtents(f, ext);
    for (int c = 0; c < 6; ++c) {
      Upml_ComponentArrays& a = Upml_FaceArrays[f][c];
      for (float**** b : {&a.Saved, &a.Aux, &a.Previous}) {
        // The first extent is computed anew from the face settings, so these must still be the
        // ones used for the allocation. Clearing the pointer afterwards lets UPML_ResetMem skip
        // the array.
        Array_Free3D(reinterpret_cast<void***>(*b), ext[0]);
        *b = nullptr;
      }
    }
  }
  for (auto& axis : Upml_Coefficients)
    for (Upml_AxisProfile& p : axis) {
      for (float** q : {&p.KappaMinusS, &p.KappaPlusS, &p.InvKappaPlusS, &p.DecayRatio}) {
        Array_Free1D(*q);
        *q = nullptr;
      }
    }
}

void UPML_Save_H(int) {
  ForLayerFaces(3, SaveComponent);
}

void UPML_Save_E(int) {
  ForLayerFaces(0, SaveComponent);
}

void UPML_Update_H_NonMagnetic(int) {
  ForLayerFaces(3, CorrectComponent);
}

// The correction reads only the increment left by the update, so the
// magnetic loop uses the same one.
void UPML_Update_H_Magnetic(int) {
  ForLayerFaces(3, CorrectComponent);
}

void UPML_Update_E(int) {
  ForLayerFaces(0, CorrectComponent);
}

void UPML_StoreH(int step) {
  if (!Face_HasSecondPml) return;
  UPML_Save_H(step);
}

// Call this after the kernel and after UPML_StoreH of the same step. Both branches currently run
// the same correction.
void UPML_CorrectH(int step, bool magnetic) {
  if (!Face_HasSecondPml) return;
  if (magnetic)
    UPML_Update_H_Magnetic(step);
  else
    UPML_Update_H_NonMagnetic(step);
}

void UPML_StoreE(int step) {
  if (!Face_HasSecondPml) return;
  UPML_Save_E(step);
}

void UPML_CorrectE(int step) {
  if (!Face_HasSecondPml) return;
  UPML_Update_E(step);
}

// The blocks carry no header or size, so their order is the format: face, then component, then Aux
// before Previous. A layer face whose arrays are not allocated gives false.
bool UPML_WriteResume(Data_Stream& out) {
  for (int f = 0; f < 6; ++f) {
    if (Face_Kind[f] != CaseRecord::kFaceUpml) continue;
    for (int c = 0; c < 6; ++c) {
      float*** blocks[2];
      std::size_t count;
      FaceArrayBlocks(f, c, blocks, &count);
      for (float*** b : blocks) {
        if (!b) return false;
        if (!out.writeRawBlock(b[0][0], count * sizeof(float))) return false;
      }
    }
  }
  return out.ok();
}

// The arrays must already be allocated with the same local size and layer thickness as when they
// were written, since the byte counts come from the current settings. A failure part way leaves
// the blocks read so far overwritten, so the state is not usable after false.
bool UPML_ReadResume(Data_Stream& in) {
  for (int f = 0; f < 6; ++f) {
    if (Face_Kind[f] != CaseRecord::kFaceUpml) continue;
    for (int c = 0; c < 6; ++c) {
      float*** blocks[2];
      std::size_t count;
      FaceArrayBlocks(f, c, blocks, &count);
      for (float*** b : blocks) {
        if (!b) return false;
        if (!in.readRawBlock(b[0][0], count * sizeof(float))) return false;
      }
    }
  }
  return in.ok();
}
