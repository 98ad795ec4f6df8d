#include "FarField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "Case_FarField.h"
#include "FarField_Current.h"
#include "base/FloatComplex.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "monitors/Monitor_Sampling.h"

FarField_RequestRecord FarField_Request{};
FarField_RequestRecord FarField_Settings{};
Far_Time_RequestRecord Far_Time_Request{};
Far_Time_RequestRecord Mono_RCS_Request{};
void Far_Time_init_Huygens() {}
void Far_Time_Free() {}
void Far_Time_Memory() {}

// ---- the Huygens-box state of a worker ----------------------------------------

unsigned char FarField_Init_Done = 0;
int FarField_Freq_Count = 0;
float* FarField_Inv_Freq = nullptr;
int FarField_Face_Flag[6] = {0, 0, 0, 0, 0, 0};
int FarField_Box_LocalLow[3] = {0, 0, 0}, FarField_Box_LocalHigh[3] = {0, 0, 0};
int FarField_Face_Extent[3] = {0, 0, 0};
int FarField_Face_Samples[3] = {0, 0, 0};
float* FarField_Face_Centre[3] = {nullptr, nullptr, nullptr};
float* FarField_Face_Node[3] = {nullptr, nullptr, nullptr};
double FarField_Sample_Step[3] = {0.0, 0.0, 0.0};
float FarField_Face_Weight[6][2] = {};
FloatComplex*** FarField_Face_Current[6][4] = {};
FloatComplex*** FarField_Face_Backup[6][4] = {};
float*** FarField_Face_Aperture[6][8] = {};
double* FarField_Box_Power = nullptr;
float** FarField_Face_Sample[6][4] = {};

namespace {

// Releases at program end whatever the worker still holds (FarField_Free
// clears the pointers it releases, so nothing is released twice).
struct FarField_ExitRelease {
  ~FarField_ExitRelease() {
    for (int f = 0; f < 6; ++f) {
      for (int c = 0; c < 4; ++c) {
        NumaArray_Free3D_Complex(&FarField_Face_Current[f][c]);
        NumaArray_Free3D_Complex(&FarField_Face_Backup[f][c]);
        NumaArray_Free2D(&FarField_Face_Sample[f][c]);
      }
      for (int m = 0; m < 8; ++m) NumaArray_Free3D_Float(&FarField_Face_Aperture[f][m]);
    }
  }
} g_exitRelease;

const char* const kAllocRoutine = "FarField_AllocateMem";

// This worker's subdomain bounds along axis a.
void subdomain(int a, int& a0, int& a1) {
  const IndexBox box = Grid_OwnSubdomainBox();
  a0 = box.lo[a];
  a1 = box.hi[a];
}

int localCount(int a) { return a == 0 ? Local_Nx : a == 1 ? Local_Ny : Local_Nz; }

// The clipped box and the face flags (shared by the set-up and the memory
// estimate).  A face plane at global node p of axis a is held only by the
// workers with a0 < p <= a1: a plane on the boundary of two subdomains
// belongs to the lower one.  A low face on the grid's first node has no
// worker below it and belongs to the first worker (a0 = 0), as a high face
// on the last node belongs to the last one; it is not dropped.
void locateBox(const FarField_RequestRecord& q) {
  const int* boxLow = q.box;
  const int* boxHigh = q.box + 3;
  for (int f = 0; f < 6; ++f) FarField_Face_Flag[f] = q.faceFlags[f] ? 1 : 0;
  bool misses = false;
  for (int a = 0; a < 3; ++a) {
    int a0 = 0, a1 = 0;
    subdomain(a, a0, a1);
    const int P = Face_PmlCells[2 * a], N = localCount(a);
    const int low = boxLow[a] >= a0 ? boxLow[a] - a0 : 0;
    const int high = std::min(boxHigh[a], a1) - a0;
    FarField_Box_LocalLow[a] = std::clamp(low + P + 1, 0, N);
    FarField_Box_LocalHigh[a] = std::clamp(high + P + 1, 0, N);
    if (boxLow[a] > a1 || boxHigh[a] < a0) misses = true;
  }
  for (int a = 0; a < 3; ++a) {
    int a0 = 0, a1 = 0;
    subdomain(a, a0, a1);
    if (misses) FarField_Face_Flag[2 * a] = FarField_Face_Flag[2 * a + 1] = 0;
    if (boxLow[a] < a0) FarField_Face_Flag[2 * a] = 0;
    if (boxHigh[a] > a1) FarField_Face_Flag[2 * a + 1] = 0;
    if (boxLow[a] == a0 && a0 > 0) FarField_Face_Flag[2 * a] = 0;
    if (boxHigh[a] == a0) FarField_Face_Flag[2 * a + 1] = 0;
  }
  for (int f = 0; f < 6; ++f)
    if (q.symmetry[f] != 0) FarField_Face_Flag[f] = 0;
}

// Extents and (fine) sample counts.
void locateExtents() {
  for (int a = 0; a < 3; ++a) {
    FarField_Face_Extent[a] = std::max(FarField_Box_LocalHigh[a] - FarField_Box_LocalLow[a], 0);
    FarField_Face_Samples[a] = FarField_Face_Extent[a];
  }
  if (Case_FlatAxis >= 0 && Case_FlatAxis < 3) FarField_Face_Samples[Case_FlatAxis] = 1;
}

float* allocFloats(std::size_t count, const char* routine) {
  float* p = static_cast<float*>(Array_Allocate1D(count, Array_Float));
  if (!p) Memory_AllocationError(routine);
  return p;
}


float toLocal(int a, float x) {
  return a == 0 ? Grid_GlobalToLocalCoordX(x) : a == 1 ? Grid_GlobalToLocalCoordY(x) : Grid_GlobalToLocalCoordZ(x);
}

// The down-sampled axes of this worker (flags x, y, z, changed in place)
// and their coarse spacing; then the sample coordinates of every axis,
// coarse where the flag stays set, one per cell elsewhere.  Returns true
// when an axis stays down-sampled.
bool laySamples(const FarField_RequestRecord& q, unsigned char flags[3]) {
  bool any = false;
  if (q.downSampling && !Case_Is2D && !q.freqList.empty()) {
    const std::size_t nf = std::min(q.freqList.size(), std::size_t(std::max(q.freqCount, 1)));
    const float fmax = *std::max_element(q.freqList.begin(), q.freqList.begin() + std::ptrdiff_t(nf));
    for (int a = 0; a < 3; ++a) {
      if (!flags[a]) continue;
      const float* W = *Grid_GlobalAxis(a).width;
      const float* G = *Grid_GlobalAxis(a).node;
      const int cells = Case_CellCount[a];
      float wmax = W[0];
      for (int i = 1; i < cells; ++i) wmax = std::max(wmax, W[i]);
      const FarField_CoarseSpacing c =
          FarField_CoarseSpacingOf(wmax, q.downSamplingRates[a], fmax, G[q.box[a]], G[q.box[a + 3]]);
      bool held = false;
      for (int f = 0; f < 6; ++f)
        if (f / 2 != a && FarField_Face_Flag[f]) held = true;
      // A box shorter than the coarse spacing (no coarse interval) and an
      // axis with no fewer intervals than cells keep one sample per cell.
      if (c.count == 0 || c.count >= q.box[a + 3] - q.box[a] || !held) flags[a] = 0;
      if (!flags[a]) continue;
      any = true;
      FarField_Sample_Step[a] = double(c.step);
      const int* T = a == 0 ? Local_ToGlobalX : a == 1 ? Local_ToGlobalY : Local_ToGlobalZ;
      const float R = G[T[FarField_Box_LocalLow[a]]], S = G[T[FarField_Box_LocalHigh[a]]];
      const float tol = float(double(W[0]) * 0.001);
      FarField_Face_Samples[a] = FarField_LayCoarseSamples(
          G[q.box[a]], c.step, c.count, R, S, tol, [a](float x) { return toLocal(a, x); },
          FarField_Face_Centre[a], FarField_Face_Node[a], FarField_Face_Extent[a] + 1);
    }
  } else {
    for (int a = 0; a < 3; ++a) flags[a] = 0;
  }
  // One sample per cell on every other axis.
  const float* C[3] = {Grid_CellCentreX, Grid_CellCentreY, Grid_CellCentreZ};
  const int* T[3] = {Local_ToGlobalX, Local_ToGlobalY, Local_ToGlobalZ};
  const float* LN[3] = {Local_NodeX, Local_NodeY, Local_NodeZ};
  for (int a = 0; a < 3; ++a) {
    if (flags[a]) continue;
    const int L0 = FarField_Box_LocalLow[a], S = FarField_Face_Samples[a];
    for (int m = 0; m < S; ++m) FarField_Face_Centre[a][m] = C[a][T[a][L0 + m]];
    for (int m = 0; m <= S; ++m) FarField_Face_Node[a][m] = LN[a][L0 + m];
  }
  return any;
}

void allocateCoordinates() {
  for (int a = 0; a < 3; ++a) {
    const std::size_t n = std::size_t(std::max(Case_CellCount[a], 0)) + 2;
    if (!FarField_Face_Centre[a]) FarField_Face_Centre[a] = allocFloats(n, kAllocRoutine);
    if (!FarField_Face_Node[a]) FarField_Face_Node[a] = allocFloats(n, kAllocRoutine);
  }
}

// The two widths around a face plane at global node p of axis a: a side
// outside the grid takes the nearest cell's width.
void planeWidths(int a, int p, float& below, float& at) {
  const float* W = a == 0 ? Grid_CellWidthX : a == 1 ? Grid_CellWidthY : Grid_CellWidthZ;
  const int n = std::max(Case_CellCount[a], 1);
  below = W[std::clamp(p - 1, 0, n - 1)];
  at = W[std::clamp(p, 0, n - 1)];
}

void computeWeights(const FarField_RequestRecord& q) {
  for (int f = 0; f < 6; ++f) {
    const int a = f / 2;
    if (Case_Is2D && a == Case_FlatAxis) {
      FarField_Face_Weight[f][0] = FarField_Face_Weight[f][1] = 1.0f;
      continue;
    }
    const int p = f % 2 == 0 ? q.box[a] : q.box[a + 3];
    float below = 0.0f, at = 0.0f;
    planeWidths(a, p, below, at);
    const float s0 = at + below, s1 = below + at;
    FarField_Face_Weight[f][0] = float(0.5 * double(below) / double(s0));
    FarField_Face_Weight[f][1] = float(0.5 * double(at) / double(s1));
  }
}

void allocateSamples() {
  for (int f = 0; f < 6; ++f) {
    if (!FarField_Face_Flag[f]) continue;
    const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
    const int rows = FarField_Box_LocalHigh[u] - FarField_Box_LocalLow[u] + Grid_AxisExtendFlags[u];
    int cols = FarField_Box_LocalHigh[v] - FarField_Box_LocalLow[v] + Grid_AxisExtendFlags[v];
    cols = (std::max(cols, 1) + 3) / 4 * 4;
    for (int c = 0; c < 4; ++c) {
      if (FarField_Face_Sample[f][c]) continue;
      NumaArray_Allocate2D_Float(&FarField_Face_Sample[f][c], std::size_t(std::max(rows, 1)), std::size_t(cols),
                                 -1);
      if (!FarField_Face_Sample[f][c]) Memory_AllocationError(kAllocRoutine);
    }
  }
}

}  // namespace

bool FarField_Init(int) {
  if (FarField_Init_Done) return true;
  FarField_Init_Done = 1;
  FarField_RequestRecord& q = FarField_Request;
  const int F = std::max(q.freqCount, 0);
  FarField_Freq_Count = F;
  FarField_Inv_Freq = allocFloats(std::size_t(F) + 1, kAllocRoutine);
  for (int f = 0; f < F; ++f) FarField_Inv_Freq[f] = 1.0f / q.freqList[std::size_t(f)];
  if (F > 0) {
    FarField_Conv_A.assign(std::size_t(F), 0.0f);
    FarField_Conv_B.assign(std::size_t(F), 0.0f);
  }
  FarField_LocateFaces();
  computeWeights(q);
  allocateSamples();
  return true;
}

FarField_CoarseSpacing FarField_CoarseSpacingOf(float widestCell, float fraction, float fmax, float boxLowNode,
                                                float boxHighNode) {
  FarField_CoarseSpacing c;
  const float t = float(double(fraction) * 299795600.0 / double(fmax));
  const float s = widestCell > t ? widestCell : t;
  const float L = boxHighNode - boxLowNode;
  c.count = int(L / s);
  if (c.count > 0) c.step = s + (L - s * float(c.count)) / float(c.count);
  return c;
}

int FarField_LayCoarseSamples(float boxLowNode, float step, int count, float R, float S, float tol,
                              const std::function<float(float)>& toLocalFrame, float* centre, float* node,
                              int room) {
  int k = 0;
  for (int j = 0; j < count && k < room; ++j) {
    const float lo = float(j) * step + boxLowNode;
    const float hi = step + lo;
    const float mid = (lo + hi) * 0.5f;
    if (R > hi || lo > S) continue;
    // An interval that only touches this span (or overlaps it by no more
    // than the tolerance) holds no fine cell of it: not counted.
    if (std::min(hi, S) - std::max(lo, R) <= tol) continue;
    if (k == 0) node[0] = toLocalFrame(R);
    node[k + 1] = toLocalFrame(hi <= S ? hi : S);
    centre[k] = mid;
    ++k;
  }
  return k;
}

void FarField_LocateFaces() {
  FarField_RequestRecord& q = FarField_Request;
  locateBox(q);
  if (FarField_Freq_Count == 0) return;
  locateExtents();
  allocateCoordinates();
  if (Case_Is2D) {
    q.downSampling = 0;
    for (unsigned char& b : q.downSamplingFlags) b = 0;
  }
  if (!laySamples(q, q.downSamplingFlags)) q.downSampling = 0;
  FarField_AllocateMem();
}

bool FarField_AllocateMem() {
  const std::size_t F = std::size_t(FarField_Freq_Count);
  for (int f = 0; f < 6; ++f) {
    if (!FarField_Face_Flag[f]) continue;
    const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
    for (int c = 0; c < 4; ++c) {
      NumaArray_Allocate3D_Complex(&FarField_Face_Current[f][c], F, std::size_t(FarField_Face_Extent[u]) + 1,
                                   std::size_t(FarField_Face_Extent[v]) + 1, -1);
      if (!FarField_Face_Current[f][c]) Memory_AllocationError(kAllocRoutine);
    }
  }
  FarField_Box_Power = static_cast<double*>(Array_Allocate1D(F + 1, Array_Eight));
  if (!FarField_Box_Power) Memory_AllocationError(kAllocRoutine);
  for (int f = 0; f < 6; ++f) {
    if (!FarField_Face_Flag[f]) continue;
    const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
    for (int m = 0; m < 8; ++m) {
      NumaArray_Allocate3D_Float(&FarField_Face_Aperture[f][m], F, std::size_t(FarField_Face_Samples[u]) + 1,
                                 std::size_t(FarField_Face_Samples[v]) + 1, -1);
      if (!FarField_Face_Aperture[f][m]) Memory_AllocationError(kAllocRoutine);
    }
  }
  return true;
}

void FarField_Reset() {
  const FarField_RequestRecord& q = FarField_Request;
  if (!q.enabled || q.freqCount <= 0) return;
  for (int f = 0; f < 6; ++f)
    if (FarField_Face_Flag[f])
      for (int c = 0; c < 4; ++c) NumaArray_Zero3D_Complex(&FarField_Face_Current[f][c]);
  if (FarField_Box_Power)
    for (int f = 0; f < FarField_Freq_Count; ++f) FarField_Box_Power[f] = 0.0;
  for (int f = 0; f < 6; ++f)
    if (FarField_Face_Flag[f] == 1)
      for (int m = 0; m < 8; ++m) NumaArray_Zero3D_Float(&FarField_Face_Aperture[f][m]);
  std::fill(FarField_Conv_A.begin(), FarField_Conv_A.end(), 0.0f);
  std::fill(FarField_Conv_B.begin(), FarField_Conv_B.end(), 0.0f);
}

namespace {

// The two maximum reductions of a sampled step, made by every worker
// whether or not it holds a face.
void reduceMeasures() {
  const int F = FarField_Freq_Count;
  FarField_Conv_A.resize(std::size_t(F), 0.0f);
  FarField_Conv_B.resize(std::size_t(F), 0.0f);
  std::vector<float> scratch(std::size_t(F) + 1, 0.0f);
  Comm_Reduce(FarField_Conv_A.data(), scratch.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
  Comm_Reduce(FarField_Conv_B.data(), scratch.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
}

}  // namespace

void FarField_EM_Current_SSE(int n) {
  if (Monitor_DftSampleStep(n, Dft_Subsample)) {
    FarField_AccumulateStep3D(n, Monitor_DftInterval(Dft_Subsample), 0);
    reduceMeasures();
  }
  if (FarField_PeriodicRestart3D(n)) FarField_Reset();
}

void FarField_EM_Current_2D(int n) {
  if (Monitor_DftSampleStep(n, Dft_Subsample)) {
    FarField_AccumulateStep2D(n, Monitor_DftInterval(Dft_Subsample));
    reduceMeasures();
  }
  if (FarField_PeriodicRestart2D(n)) {
    for (int f = 0; f < 6; ++f)
      if (FarField_Face_Flag[f])
        for (int c = 0; c < 4; ++c) NumaArray_Zero3D_Complex(&FarField_Face_Current[f][c]);
    std::fill(FarField_Conv_A.begin(), FarField_Conv_A.end(), 0.0f);
    std::fill(FarField_Conv_B.begin(), FarField_Conv_B.end(), 0.0f);
  }
}

void FarField_Memory() {
  FarField_RequestRecord& q = FarField_Request;
  locateBox(q);
  if (Case_Is2D) {
    q.downSampling = 0;
    for (unsigned char& b : q.downSamplingFlags) b = 0;
  }
  FarField_Freq_Count = std::max(q.freqCount, 0);
  locateExtents();
  // The coarse counts as the set-up will find them, on private copies of
  // the axis switches, with scratch coordinate arrays.
  const bool hadCoordinates = FarField_Face_Centre[0] != nullptr;
  allocateCoordinates();
  unsigned char flags[3] = {q.downSamplingFlags[0], q.downSamplingFlags[1], q.downSamplingFlags[2]};
  if (!laySamples(q, flags)) q.downSampling = 0;
  if (!hadCoordinates)
    for (int a = 0; a < 3; ++a) {
      Array_Free1D(FarField_Face_Centre[a]);
      FarField_Face_Centre[a] = nullptr;
      Array_Free1D(FarField_Face_Node[a]);
      FarField_Face_Node[a] = nullptr;
    }
  const double F = FarField_Freq_Count;
  for (int f = 0; f < 6; ++f) {
    const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
    if (FarField_Face_Flag[f])
      Memory_FarFieldBytes += 32.0 * F * (double(FarField_Face_Extent[u]) + 1.0) * (double(FarField_Face_Extent[v]) + 1.0);
    if (FarField_Face_Flag[f] == 1)
      Memory_FarFieldBytes +=
          32.0 * F * (double(FarField_Face_Samples[u]) + 1.0) * (double(FarField_Face_Samples[v]) + 1.0);
  }
}

void FarField_Free() {
  if (!FarField_Request.enabled) return;
  for (int a = 0; a < 3; ++a) {
    Array_Free1D(FarField_Face_Centre[a]);
    FarField_Face_Centre[a] = nullptr;
    Array_Free1D(FarField_Face_Node[a]);
    FarField_Face_Node[a] = nullptr;
  }
  for (int f = 0; f < 6; ++f) {
    for (int c = 0; c < 4; ++c) NumaArray_Free3D_Complex(&FarField_Face_Current[f][c]);
    for (int m = 0; m < 8; ++m) NumaArray_Free3D_Float(&FarField_Face_Aperture[f][m]);
    for (int c = 0; c < 4; ++c) NumaArray_Free2D(&FarField_Face_Sample[f][c]);
  }
  Array_Free1D(FarField_Box_Power);
  FarField_Box_Power = nullptr;
  Array_Free1D(FarField_Inv_Freq);
  FarField_Inv_Freq = nullptr;
  FarField_Conv_A.clear();
  FarField_Conv_A.shrink_to_fit();
  FarField_Conv_B.clear();
  FarField_Conv_B.shrink_to_fit();
}

bool FarField_Due() {
  const FarField_RequestRecord& f = FarField_Request;
  return f.enabled && f.freqCount > 0 && (f.threeD || f.phiCut || f.thetaCut || Mono_RCS_Request.enabled);
}

void FarField_ResetGroup() {
  if (!FarField_Request.enabled) return;
  FarField_Reset();
}

int FarField_WriteIntermediate(int groupId, int stepsDone) {
  if (!FarField_Due()) return 0;
  Comm_Barrier(Mpi_ActiveComm);
  save_Far_File_Solver();
  const int code = FarField_Near2far(groupId, stepsDone);
  FarField_RestoreAccumulators();
  if (code == 2) return 2;
  Comm_Barrier(Mpi_ActiveComm);
  return 0;
}

int FarField_WriteEnd(int groupId, int stepsDone) {
  if (!FarField_Due()) return 0;
  Comm_Barrier(Mpi_ActiveComm);
  if (FarField_Near2far(groupId, stepsDone) == 2) return 2;
  Comm_Barrier(Mpi_ActiveComm);
  return 0;
}

// ---- process 0: far-field results ----------------------------------------------


// Far-field output is active: enabled, with a pattern, a cut or the
// monostatic directions.
static bool farFieldActive() {
  const FarField_RequestRecord& s = FarField_Settings;
  return s.enabled && (s.phiCut || s.thetaCut || s.threeD || Mono_RCS_Settings.enabled);
}

static void sizeConvergence(std::size_t F) {
  for (std::vector<float>* v : {&FarField_Conv_A, &FarField_Conv_B, &FarField_Conv_PrevA, &FarField_Conv_PrevB})
    if (v->size() != F) v->assign(F, 0.0f);
}

// A traced run notes process 0's reduced maxima of sampled step n (the
// collective-trace files ignore notes), so that runs on different worker
// counts can be compared value by value.
static void traceMaxima(int n) {
  std::string text = "farfield maxima " + std::to_string(n) + ":";
  char v[32];
  for (const std::vector<float>* m : {&FarField_Conv_A, &FarField_Conv_B})
    for (float x : *m) {
      std::snprintf(v, sizeof v, " %.9g", double(x));
      text += v;
    }
  Comm_TraceNote(text.c_str());
}

void FarField_Reset_Connector() {
  if (!farFieldActive()) return;
  const std::size_t F = std::size_t(std::max(FarField_Settings.freqCount, 0));
  sizeConvergence(F);
  for (std::vector<float>* v : {&FarField_Conv_PrevA, &FarField_Conv_PrevB, &FarField_Conv_A, &FarField_Conv_B})
    std::fill(v->begin(), v->end(), 0.0f);
}

void FarField_Converge_Connector(int n, int, int, int d) {
  const FarField_RequestRecord& s = FarField_Settings;
  if (d != Group_AllExcitedId && s.eachExcitation == 0) return;
  const int F = std::max(s.freqCount, 0);
  sizeConvergence(std::size_t(F));
  if (Monitor_DftSampleStep(n, Dft_Enabled)) {
    // Process 0 contributes zeros: the results are the workers' maxima.
    const std::vector<float> zeros(std::size_t(F) + 1, 0.0f);
    std::vector<float> r1(std::size_t(F) + 1, 0.0f), r2(std::size_t(F) + 1, 0.0f);
    Comm_Reduce(zeros.data(), r1.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    std::copy(r1.begin(), r1.begin() + F, FarField_Conv_A.begin());
    Comm_Reduce(zeros.data(), r2.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    std::copy(r2.begin(), r2.begin() + F, FarField_Conv_B.begin());
    std::fflush(stdout);
    if (Comm_TraceEnabled()) traceMaxima(n);
  }
  const int W = Conv_WindowSteps;
  if (W <= 0 || n <= Conv_StartStep) return;
  const int k = n / W;
  if (!((n + 1) / W == k + 1 && k >= Conv_MinPeriods)) return;
  const float before = Conv_Value;
  float term = 0.0f;
  auto compare = [&term](std::vector<float>& prev, const std::vector<float>& cur) {
    for (std::size_t f = 0; f < cur.size(); ++f) {
      const float sum = prev[f] + cur[f];
      if (std::fabs(sum) > 1e-10f) {
        const float c = 2.0f * std::fabs((prev[f] - cur[f]) / sum);
        if (c > Conv_Value) Conv_Value = c;  // a NaN leaves it unchanged
        if (c > term) term = c;
      }
      prev[f] = cur[f];
    }
  };
  compare(FarField_Conv_PrevA, FarField_Conv_A);
  compare(FarField_Conv_PrevB, FarField_Conv_B);
  if (Comm_TraceEnabled()) {
    // The far field's own term beside the measure the other tests left and
    // the excitation's decay flag, so that a traced run shows which of them
    // keeps the run going.
    char text[200];
    std::snprintf(text, sizeof text, "farfield window %d: before %.9g term %.9g after %.9g excitation %d", n,
                  double(before), double(term), double(Conv_Value), Conv_ExcitationActive);
    Comm_TraceNote(text);
  }
}






