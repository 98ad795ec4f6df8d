// The far field's set-up and release, both sides: the worker's Huygens
// box (faces, samples, accumulators), its memory estimate and release, and
// process 0's result file set (folders, files, their W/RW opening, record
// lengths and positions) with its release.  The per-step reductions and the
// near-to-far evaluation of a run's end are in FarField_Run.cpp.
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Results.h"
#include "FarField_Current.h"
#include "FarField_Directions.h"
#include "FarField_Writers.h"
#include "base/Data_Stream.h"
#include "base/FloatComplex.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "monitors/Monitor_Sampling.h"
#include "sources/Case_PlaneWave.h"

// Serves two roles with separate requests: the worker side reads FarField_Request, the file side
// reads FarField_Settings. On a worker, FarField_Init clips the box to the subdomain, picks the
// faces held there, lays sample coordinates and then sizes the accumulators from them;
// FarField_Memory repeats the same geometry steps only to count bytes. On process 0,
// FarField_Init_Connector opens the files the settings call for, FarField_Seek_Connector places
// their streams for a configuration and group, and FarField_Close_Connector ends the set.
// FarField_RecordBytes holds the record layout on which the seeks and the recorded sizes depend.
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
// Face f lies across axis f / 2; an even f is the low face and an odd f the high one, so face 3 is
// the high y face. The aperture file names further down use another order, so a face number must
// not index them.
int FarField_Face_Flag[6] = {0, 0, 0, 0, 0, 0};
// Local indices that already include the PML cells and the offset of one, so they index the
// Local_* arrays directly.
int FarField_Box_LocalLow[3] = {0, 0, 0}, FarField_Box_LocalHigh[3] = {0, 0, 0};
// The extent counts the fine cells of the clipped box along each axis. The sample count below
// starts equal to it and becomes smaller where an axis is down-sampled, or 1 on the flat axis of a
// 2D case.
int FarField_Face_Extent[3] = {0, 0, 0};
int FarField_Face_Samples[3] = {0, 0, 0};
float* FarField_Face_Centre[3] = {nullptr, nullptr, nullptr};
float* FarField_Face_Node[3] = {nullptr, nullptr, nullptr};
double FarField_Sample_Step[3] = {0.0, 0.0, 0.0};
float FarField_Face_Weight[6][2] = {};
// Indexed by face and component, then frequency, then the two in-plane axes on the fine cells. The
// aperture arrays have the same order, but their in-plane axes run over the samples.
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
  // A miss on one axis means the worker holds no part of the box, so it must clear the faces of
  // all three axes. That is why the flags wait for a second loop, after every axis has been
  // tested.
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
    // The lower neighbour has this plane as its a1 and keeps it. Without this test both workers
    // would accumulate the same face and it would count twice.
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
  // The flat axis carries a single sample whatever its extent, while FarField_Face_Extent keeps
  // the cell count.
  if (Case_FlatAxis >= 0 && Case_FlatAxis < 3) FarField_Face_Samples[Case_FlatAxis] = 1;
}

// Reports a failed allocation under the given routine name; the caller owns the array and releases
// it with Array_Free1D.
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
  // Needs the box, face flags, extents and coordinate arrays to be ready. It overwrites
  // FarField_Face_Samples on the axes that stay coarse, so arrays sized by the samples must be
  // allocated afterwards.
  bool any = false;
  if (q.downSampling && !Case_Is2D && !q.freqList.empty()) {
    // The list may be longer or shorter than freqCount, so the search takes the smaller of the two
    // and at least one entry. The highest frequency gives the smallest spacing, which then serves
    // all the others.
    const std::size_t nf = std::min(q.freqList.size(), std::size_t(std::max(q.freqCount, 1)));
    const float fmax = *std::max_element(q.freqList.begin(), q.freqList.begin() + std::ptrdiff_t(nf));
    for (int a = 0; a < 3; ++a) {
      if (!flags[a]) continue;
      const float* W = *Grid_GlobalAxis(a).width;
      const float* G = *Grid_GlobalAxis(a).node;
      const int cells = Case_CellCount[a];
      // The widest cell is taken over the whole global axis, not this worker's part, so every
      // worker derives the same coarse spacing and the intervals line up across subdomains.
      float wmax = W[0];
      for (int i = 1; i < cells; ++i) wmax = std::max(wmax, W[i]);
      const FarField_CoarseSpacing c =
          FarField_CoarseSpacingOf(wmax, q.downSamplingRates[a], fmax, G[q.box[a]], G[q.box[a + 3]]);
      // Samples along axis a are used only by faces that lie across another axis. A worker with no
      // such face has nothing to down-sample along a.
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
      // The ends of the clipped box as global node coordinates, to be compared with the coarse
      // intervals, which are also laid in global coordinates.
      const float R = G[T[FarField_Box_LocalLow[a]]], S = G[T[FarField_Box_LocalHigh[a]]];
      // A thousandth of the first cell's width, enough to absorb rounding where a coarse interval
      // ends on a subdomain boundary.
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
    // The centres are read by global index and the nodes by local index, which gives the same mix
    // of frames as the coarse branch: centres in global coordinates, nodes in the local frame. S
    // samples need S + 1 nodes.
    for (int m = 0; m < S; ++m) FarField_Face_Centre[a][m] = C[a][T[a][L0 + m]];
    for (int m = 0; m <= S; ++m) FarField_Face_Node[a][m] = LN[a][L0 + m];
  }
  return any;
}

void allocateCoordinates() {
  for (int a = 0; a < 3; ++a) {
    // The coarse laying may return up to extent + 1 samples and therefore write extent + 2 nodes;
    // two entries beyond the cell count leave room for that. Arrays already present are kept, so a
    // second call costs nothing.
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

// Splits one half between the two sides of each face plane in proportion to their cell widths.
// With widths 1 below and 3 above, the weights are 0.5 * 1 / 4 = 0.125 and 0.5 * 3 / 4 = 0.375;
// equal widths give 0.25 each. A face across the flat axis of a 2D case has no such neighbours and
// takes 1 on both sides.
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

// Sized by the fine cells, not by the samples, and needed only on faces this worker holds. Arrays
// that already exist are left as they are.
void allocateSamples() {
  for (int f = 0; f < 6; ++f) {
    if (!FarField_Face_Flag[f]) continue;
    const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
    const int rows = FarField_Box_LocalHigh[u] - FarField_Box_LocalLow[u] + Grid_AxisExtendFlags[u];
    int cols = FarField_Box_LocalHigh[v] - FarField_Box_LocalLow[v] + Grid_AxisExtendFlags[v];
    // Rounds the row length up to a multiple of four, with at least one column: 10 becomes 12, 12
    // stays 12, and 0 becomes 4.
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

// Runs once; later calls return at the flag. The frequency count must be set before
// FarField_LocateFaces, which uses it to size the accumulators, and allocateSamples must follow it
// because it reads the face flags and the local box. The integer argument is not used.
bool FarField_Init(int) {
  if (FarField_Init_Done) return true;
  FarField_Init_Done = 1;
  FarField_RequestRecord& q = FarField_Request;
  const int F = std::max(q.freqCount, 0);
  FarField_Freq_Count = F;
  FarField_Inv_Freq = allocFloats(std::size_t(F) + 1, kAllocRoutine);
  // The list must hold at least freqCount entries, and none may be zero.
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
  // The spacing is the larger of the widest cell and this frequency-dependent length, so a coarse
  // interval is never narrower than a cell. The product is formed in double and only the result is
  // rounded to float.
  const float t = float(double(fraction) * 299795600.0 / double(fmax));
  const float s = widestCell > t ? widestCell : t;
  const float L = boxHighNode - boxLowNode;
  // Truncation keeps whole intervals only, and the remainder is then spread over them so that they
  // fill the box exactly. With a length of 105 and s = 10, the count is 10 and the step is 10 + 5
  // / 10 = 10.5. A box shorter than s gives a count of 0 and leaves the step untouched, which also
  // avoids a division by zero.
  c.count = int(L / s);
  if (c.count > 0) c.step = s + (L - s * float(c.count)) / float(c.count);
  return c;
}

// Keeps the coarse intervals that overlap the span R to S and returns their number k, having
// written k centres and k + 1 nodes. With low node 0, step 10.5, R = 0, S = 20 and a tolerance
// well below 9.5, intervals 0 and 1 stay: the nodes are 0, 10.5 and 20 before conversion, the
// centres 5.25 and 15.75. At most room samples are written, so node must hold room + 1 entries.
int FarField_LayCoarseSamples(float boxLowNode, float step, int count, float R, float S, float tol,
                              const std::function<float(float)>& toLocalFrame, float* centre, float* node,
                              int room) {
  int k = 0;
  for (int j = 0; j < count && k < room; ++j) {
    const float lo = float(j) * step + boxLowNode;
    const float hi = step + lo;
    // The midpoint of the whole interval, even when the span cuts it. Two workers that share an
    // interval thus use the same centre, and only their nodes show which part each one covers.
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

// The order is fixed: the extents need the clipped box, the sample layout needs the extents and
// the arrays, and the accumulators need the final sample counts. Without frequencies only the box
// and the face flags are set and nothing is allocated.
void FarField_LocateFaces() {
  FarField_RequestRecord& q = FarField_Request;
  locateBox(q);
  if (FarField_Freq_Count == 0) return;
  locateExtents();
  allocateCoordinates();
  if (Case_Is2D) {
    q.downSampling = 0;
    // The per-axis switches go off together with the main one, so that later readers of the
    // request see one sample per cell on every axis.
    for (unsigned char& b : q.downSamplingFlags) b = 0;
  }
  // Here the request's own switches are passed, so after the call they show which axes this worker
  // really down-samples.
  if (!laySamples(q, q.downSamplingFlags)) q.downSampling = 0;
  FarField_AllocateMem();
}

// Expects the face flags, extents and sample counts to be final. The in-plane sizes are one larger
// than the counts, and faces held elsewhere keep null pointers.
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

// Zeroes the sums but keeps every array and its size, so a new run can accumulate at once. The
// convergence vectors keep their length as well.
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


// Adds to Memory_FarFieldBytes without clearing it first. It leaves the box, flags, extents and
// sample counts of its own pass in the shared state; FarField_Init works them out again from the
// request.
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
  // Copies, because laySamples clears the flags it rejects, and the request's per-axis switches
  // should reach the set-up unchanged.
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
  // Four complex arrays and eight float arrays both come to 32 bytes per point and frequency. With
  // 2 frequencies and extents of 9 by 9, the first part is 32 * 2 * 10 * 10 = 6400 bytes for one
  // face. The second part uses the sample counts, so down-sampling lowers only that one.
  for (int f = 0; f < 6; ++f) {
    const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
    if (FarField_Face_Flag[f])
      Memory_FarFieldBytes += 32.0 * F * (double(FarField_Face_Extent[u]) + 1.0) * (double(FarField_Face_Extent[v]) + 1.0);
    if (FarField_Face_Flag[f] == 1)
      Memory_FarFieldBytes +=
          32.0 * F * (double(FarField_Face_Samples[u]) + 1.0) * (double(FarField_Face_Samples[v]) + 1.0);
  }
}

// Each pointer is cleared after its release, so the release at program end finds nothing left of
// these arrays. A disabled request returns at once.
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

// Besides the switch, at least one frequency and one consumer are needed: a 3D pattern, a cut, or
// the monostatic RCS, which has its own request record.
bool FarField_Due() {
  const FarField_RequestRecord& f = FarField_Request;
  return f.enabled && f.freqCount > 0 && (f.threeD || f.phiCut || f.thetaCut || Mono_RCS_Request.enabled);
}

void FarField_ResetGroup() {
  if (!FarField_Request.enabled) return;
  FarField_Reset();
}

// ---- process 0: the result file set ---------------------------------------------

std::string FarField_Dir, FarField_Folder, FarField_OptimizationDir;
// Keyed by the file key, not the file name. A value is either a stream position stored by the
// FarField_Store functions or a record length from FarField_File_Sizes_Connector, whichever was
// written last.
std::map<std::string, int64_t> FarField_File_Map;
std::vector<double> FarField_Power;
unsigned char FarField_SizesRecorded = 0, FarField_TarcSizeRecorded = 0;
unsigned char Port_SMatrixMode = 0;

namespace {

enum OpenRule { W, RW };

struct FileEntry {
  const char* name;
  const char* key;
  OpenRule rule;
  bool optimization;
};

// The file id is the index into this table, so the rows must stay in the order of the FF_ ids.
// Name and key can differ, as for MonoStatic_RCS.dat with the key MonoStaticRCS; changing a key
// changes what is looked up in FarField_File_Map.
const FileEntry kFiles[FF_FileCount] = {
    {"radiation_efficiency.dat", "radiation_efficiency", W, false},
    {"radiation_efficiency_forward.dat", "radiation_efficiency_forward", W, false},
    {"radiation_efficiency_s_para.dat", "radiation_efficiency_s_para", W, false},
    {"farfield_2d_dir_gain_rcs_max_phi.dat", "farfield_2d_dir_gain_rcs_max_phi", W, false},
    {"farfield_2d_dir_gain_rcs_max_theta.dat", "farfield_2d_dir_gain_rcs_max_theta", W, false},
    {"MonoStatic_RCS.dat", "MonoStaticRCS", W, false},
    {"farfield_2d_phi.dat", "farfield_2d_phi", W, false},
    {"FarField_CrossPolarizationPhi.dat", "FarField_CrossPolarizationPhi", W, false},
    {"FarField_CrossPolarizationGainDirPhi.dat", "FarField_CrossPolarizationDirGainPhi", W, false},
    {"farfield_2d_phi_Opt.dat", "farfield_2d_phi_Opt", W, true},
    {"farfield_2d_theta.dat", "farfield_2d_theta", W, false},
    {"FarField_CrossPolarizationTheta.dat", "FarField_CrossPolarizationTheta", W, false},
    {"FarField_CrossPolarizationGainDirTheta.dat", "FarField_CrossPolarizationDirGainTheta", W, false},
    {"farfield_2d_theta_Opt.dat", "farfield_2d_theta_Opt", W, true},
    {"farfield_3d.dat", "farfield_3d", RW, false},
    {"farfield_3d_gain_directivity.dat", "farfield_3d_Gain_Directivity", RW, false},
    {"farfield_phaseCenter.dat", "phase_center", RW, false},
    {"FarField_CrossPolarization3D.dat", "FarField_CrossPolarization3D", W, false},
    {"FarField_CrossPolarizationGainDir3D.dat", "FarField_CrossPolarizationDirGain3D", W, false},
    {"farfield_MEG.dat", "MEG", RW, false},
    {"farfield_ECC.dat", "ECC", W, false},
    {"farfield_3d_dir_max.dat", "farfield_3d_dir_max", W, false},
    {"farfield_3d_gain_max.dat", "farfield_3d_gain_max", W, false},
    {"farfield_3d_gain_max_forward.dat", "farfield_3d_gain_max_forward", W, false},
    {"farfield_3d_gain_max_s_para.dat", "farfield_3d_gain_max_s_para", W, false},
    {"farfield_3d_rcs_max.dat", "farfield_3d_rcs_max", W, false},
    {"farfield_Power_Radiation.dat", "farfield_Power_Radiation", W, false},
    {"farfield_Power_Incident.dat", "farfield_Power_Incident", W, false},
    {"farfield_Power_Forward.dat", "farfield_Power_Forward", W, false},
    {"farfield_Power_Dissipation.dat", "farfield_Power_Dissipation", W, false},
    {"farfield_Power_Loss.dat", "farfield_Power_Loss", W, false},
    {"farfield_Power_Accepted.dat", "farfield_Power_Accepted", W, false},
    {"farfield_TARC.dat", "farfield_TARC", W, false}};

// Aperture files in face-bit order x-, y-, z-, x+, y+, z+.
const char* const kApertureFiles[6] = {"farfield_ApertureField_xmin.dat", "farfield_ApertureField_ymin.dat",
                                       "farfield_ApertureField_zmin.dat", "farfield_ApertureField_xmax.dat",
                                       "farfield_ApertureField_ymax.dat", "farfield_ApertureField_zmax.dat"};

// The file objects with their streams, alive for the whole program.
struct ResultFile {
  QFile file;
  std::unique_ptr<Data_Stream> stream;
};
ResultFile g_files[FF_FileCount];
bool g_setOpened = false;

int (*g_controlSource)(float, int) = nullptr;

const FarField_RequestRecord& settings() { return FarField_Settings; }
bool planeWave() { return Case_PlaneWave != 0; }
bool anyPattern() { return settings().phiCut || settings().thetaCut || settings().threeD; }
bool active() { return settings().enabled && (anyPattern() || Mono_RCS_Settings.enabled); }
// At least 1 even when no group is mapped, because the record positions multiply by it.
int groupCount() { return std::max(int(Group_Map.size()), 1); }

// Exactly one of the two port kinds carries S-parameters for the far field.
bool onePortKind() { return (settings().lumpedPortFlag != 0) != (settings().waveguidePortFlag != 0); }

void removeFile(const std::string& path) {
  if (QFile::exists(QString::fromStdString(path))) QFile::remove(QString::fromStdString(path));
}

// A fresh run removes the old file first. A resumed run opens every file for reading and writing
// whatever its rule, because Qt's write-only mode would truncate the records already there. An
// open file is left alone and counts as success.
bool openFile(int id) {
  ResultFile& r = g_files[id];
  if (r.file.isOpen()) return true;
  const std::string path = FarField_FilePath(id);
  const bool resume = Run_ResumeRequested != 0;
  QIODevice::OpenMode mode = QIODevice::ReadWrite;
  if (!resume) removeFile(path);
  if (kFiles[id].rule == W && !resume) mode = QIODevice::WriteOnly;
  r.file.setFileName(QString::fromStdString(path));
  if (!r.file.open(mode)) {
    std::printf("The far-field result file %s cannot be opened.\n", path.c_str());
    std::fflush(stdout);
    return false;
  }
  r.stream = std::make_unique<Data_Stream>(&r.file);
  return true;
}

void closeFile(int id) {
  ResultFile& r = g_files[id];
  if (!r.file.isOpen()) return;
  r.file.flush();
  // The stream goes while its file is still open; the next openFile builds a new one.
  r.stream.reset();
  r.file.close();
}

}  // namespace

const char* FarField_FileName(int id) { return kFiles[id].name; }
const char* FarField_FileKey(int id) { return kFiles[id].key; }
// The id must be a valid table index here. FarField_FileStream, by contrast, checks the range and
// returns null for a bad id or a closed file.
bool FarField_FileIsOpen(int id) { return g_files[id].file.isOpen(); }

// The folders are set by FarField_Init_Connector, so the path is complete only after it has got
// that far.
std::string FarField_FilePath(int id) {
  return (kFiles[id].optimization ? FarField_OptimizationDir : FarField_Dir) + "/" + kFiles[id].name;
}

Data_Stream* FarField_FileStream(int id) {
  if (id < 0 || id >= FF_FileCount || !g_files[id].file.isOpen()) return nullptr;
  return g_files[id].stream.get();
}

void FarField_FlushFile(int id) {
  if (FarField_FileIsOpen(id)) g_files[id].file.flush();
}

void FarField_FlushFiles() {
  for (ResultFile& r : g_files)
    if (r.file.isOpen()) r.file.flush();
}

// Stores where the stream stands, until the sizes are marked as recorded. It has no effect on a
// closed file, so it must come before FarField_Close_Connector. The TARC file has its own function
// because a separate flag stops it.
void FarField_StorePosition(int id) {
  if (FarField_SizesRecorded) return;
  if (Data_Stream* s = FarField_FileStream(id)) FarField_File_Map[FarField_FileKey(id)] = s->pos();
}

void FarField_StoreTarcPosition() {
  if (FarField_TarcSizeRecorded) return;
  if (Data_Stream* s = FarField_FileStream(FF_TARC)) FarField_File_Map[FarField_FileKey(FF_TARC)] = s->pos();
}

void FarField_SetControlSource(int (*source)(float, int)) { g_controlSource = source; }
// Gives 0 while no source is installed.
int FarField_ControlWord(float frequency, int index) { return g_controlSource ? g_controlSource(frequency, index) : 0; }

int FarField_CutAngleCount(const float range[3]) { return FarField_SweepCount(range[0], range[1], range[2]); }

int FarField_SweepCount(float from, float to, float step) {
  return int(FarField_SweepAngles(from, to, step, FarField_MaxSweepValues));
}

// The length of one file's record for one run, over all its frequencies, planes and angles. It
// must match what the writers put, since every seek is a multiple of it. Example: a phi cut
// without plane wave or S-matrix mode has E = 72, so 2 frequencies, 1 plane and 37 angles give 2 *
// (72 + 12) * 37 = 6216 bytes. Negative counts are taken as 0.
int64_t FarField_RecordBytes(int id) {
  const FarField_RequestRecord& s = settings();
  const int64_t F = std::max(s.freqCount, 0);
  const bool pw = planeWave(), S = Port_SMatrixMode != 0, A = onePortKind();
  const int64_t P = std::max(s.phiCutCount, 0), T = std::max(s.thetaCutCount, 0);
  const int64_t Nt = s.phiCut ? FarField_CutAngleCount(s.phiCutThetaRange) : 0;
  const int64_t Np = s.thetaCut ? FarField_CutAngleCount(s.thetaCutPhiRange) : 0;
  // Widened before the multiplication, so a fine angular grid does not overflow an int.
  const int64_t D = int64_t(std::max(s.thetaCount, 0)) * std::max(s.phiCount, 0);
  const int64_t M = std::max(Mono_RCS_Settings.count, 0);
  const int64_t G = groupCount();
  const bool patterns = anyPattern();
  // Row widths as the writers put them.
  const int64_t E = pw ? 48 : (S ? 120 : 72);
  const int64_t E3 = pw ? 24 : (S ? 96 : 48);
  const int64_t R = pw ? 24 : (S ? 96 : 48);
  const int64_t X = S ? 64 : 32;
  // The monostatic record keeps its own rule (21, 27 or 33 floats).
  const int64_t EMono = pw ? 48 : 3 * ((A ? 32 : 24) + (S ? 8 : 0));
  switch (id) {
    case FF_MEG:
    case FF_ECC:
    case FF_PowerRadiation:
    case FF_PowerIncident:
      return 4 * F;
    // Written once per frequency of the pattern loop; the forward and
    // S-parameter figures only in S-matrix mode.
    case FF_RadiationEfficiency:
    case FF_PowerDissipation:
    case FF_PowerLoss:
    case FF_PowerAccepted:
      return patterns ? 4 * F : 0;
    case FF_RadiationEfficiencyForward:
    case FF_RadiationEfficiencySPara:
    case FF_PowerForward:
      return patterns && S ? 4 * F : 0;
    // One maxima record per plane and frequency.
    case FF_MaxPhi:
      return F * R * P;
    case FF_MaxTheta:
      return F * R * T;
    case FF_MonoStaticRcs:
      return (EMono + 12) * M * F;
    case FF_Phi:
      return F * (E + 12) * P * Nt;
    case FF_CrossPhi:
      return 16 * F * P * Nt;
    case FF_CrossGainDirPhi:
      return X * F * P * Nt;
    case FF_PhiOpt:
      return 16 * F * P * Nt;
    case FF_Theta:
      return F * (E + 12) * T * Np;
    case FF_CrossTheta:
      return 16 * F * T * Np;
    case FF_CrossGainDirTheta:
      return X * F * T * Np;
    case FF_ThetaOpt:
      return 16 * F * T * Np;
    case FF_3D:
      return 24 * F * D;
    case FF_3DGainDirectivity:
      return E3 * F * D;
    case FF_PhaseCenter:
      return 0;
    case FF_Cross3D:
      return 16 * F * D;
    case FF_CrossGainDir3D:
      return X * F * D;
    case FF_3DDirMax:
    case FF_3DGainMax:
    case FF_3DRcsMax:
      return 72 * F;
    case FF_3DGainMaxForward:
    case FF_3DGainMaxSPara:
      return S ? 72 * F : 0;
    case FF_TARC:
      return G > 1 ? 8 * F : 0;
    default:
      return 0;
  }
}

// Runs are numbered configuration by configuration with the groups inside, and a negative group
// counts as group 0. With 3 groups, configuration 2 and group 1 make run 7, so a 20-byte record
// starts at byte 140. The ECC record of the same configuration starts at 20 * 2 = 40, because its
// groups share one record.
int64_t FarField_RecordPosition(int id, int c, int g) {
  const int64_t run = int64_t(int32_t(c * groupCount() + std::max(g, 0)));
  // The ECC and TARC records are written once per configuration.
  if (id == FF_ECC || id == FF_TARC) return FarField_RecordBytes(id) * c;
  return FarField_RecordBytes(id) * run;
}

// Enters record lengths under the same switches that decide which files FarField_Init_Connector
// opens, so a change to one list belongs in the other too. Entries of outputs that are switched
// off are not touched. The lengths follow Port_SMatrixMode as it stands at the call.
void FarField_File_Sizes_Connector() {
  const FarField_RequestRecord& s = settings();
  if (!s.enabled) return;
  const bool pw = planeWave();
  auto set = [](int id) { FarField_File_Map[FarField_FileKey(id)] = FarField_RecordBytes(id); };
  if (anyPattern() || Mono_RCS_Settings.enabled) {
    if (!pw)
      for (int id : {FF_RadiationEfficiency, FF_RadiationEfficiencyForward, FF_RadiationEfficiencySPara}) set(id);
  }
  if (Mono_RCS_Settings.enabled) set(FF_MonoStaticRcs);
  if (s.phiCut) {
    set(FF_Phi);
    set(FF_MaxPhi);
    if (s.crossPolarization && !pw) {
      set(FF_CrossPhi);
      set(FF_CrossGainDirPhi);
    }
    if (Group_AllExcitedAdded) set(FF_PhiOpt);
  }
  if (s.thetaCut) {
    set(FF_Theta);
    set(FF_MaxTheta);
    if (s.crossPolarization && !pw) {
      set(FF_CrossTheta);
      set(FF_CrossGainDirTheta);
    }
    if (Group_AllExcitedAdded) set(FF_ThetaOpt);
  }
  if (s.threeD) {
    set(FF_3D);
    set(FF_3DGainDirectivity);
    if (s.crossPolarization && !pw) {
      set(FF_Cross3D);
      set(FF_CrossGainDir3D);
    }
    if (s.eachExcitation) {
      if (!pw) set(FF_MEG);
      // The ECC record is kept only for exactly three groups, the same test as at the opening of
      // its file.
      if (groupCount() == 3) set(FF_ECC);
    }
    set(FF_PhaseCenter);
  }
  if (anyPattern()) {
    if (pw)
      set(FF_3DRcsMax);
    else
      for (int id : {FF_3DDirMax, FF_3DGainMax, FF_3DGainMaxForward, FF_3DGainMaxSPara}) set(id);
  }
  if (pw) {
    set(FF_PowerIncident);
  } else {
    for (int id : {FF_PowerRadiation, FF_PowerIncident, FF_PowerForward, FF_PowerDissipation, FF_PowerLoss,
                   FF_PowerAccepted})
      set(id);
    if (groupCount() > 1) set(FF_TARC);
  }
}

// Called for each configuration: the first part renews the bookkeeping every time, while the
// folders and files are handled once per opened set. It returns 0 when a file cannot be opened,
// and 1 otherwise, including when no far field is active and nothing is opened.
int FarField_Init_Connector(int) {
  const FarField_RequestRecord& s = settings();
  // Once sizes are recorded they must outlast later configurations, so the entries are zeroed only
  // before that.
  if (!FarField_SizesRecorded)
    for (int id = 0; id < FF_FileCount; ++id) FarField_File_Map[FarField_FileKey(id)] = 0;
  const std::size_t F = std::size_t(std::max(s.freqCount, 0));
  // The values are reset only when the number of frequencies changes; with the same count they
  // carry over from the previous call.
  if (FarField_Power.size() != F + 1) FarField_Power.assign(F + 1, 0.0);
  FarField_ClearForwardPower();
  // The set is opened once, at the first configuration this job runs; the
  // later configurations add their records to it.
  if (g_setOpened) return 1;
  g_setOpened = true;
  FarField_AllocateNormalisation();
  // Set before any record length is asked for, because the S-matrix mode widens many records and
  // gives the forward and S-parameter files a length at all.
  Port_SMatrixMode = (LumpedWavePort_Count() > 0 && LumpedWavePort_OnePortPerGroupTest()) ||
                             Port_Output_Connector_List != nullptr
                         ? 1
                         : 0;
  if (!active()) return 1;
  // Several incidence directions make several groups without an
  // all-excited one: without per-excitation output no group gets a far
  // field.
  if (planeWave() && PlaneWave_Excitation_Connector && PlaneWave_Excitation_Connector->thetaList.size() > 1 &&
      s.eachExcitation == 0) {
    // Only a message: the files below are opened all the same.
    std::printf("Note: the plane wave has several incidence directions and the far field is not written per "
                "excitation; no far field is evaluated.\n");
    std::fflush(stdout);
  }
  FarField_Dir = Output_FolderPath + "/FarField_Freq";
  Dir_EnsureExists(FarField_Dir.c_str());
  FarField_Folder = FarField_Dir + "/Original";
  Dir_EnsureExists(FarField_Folder.c_str());
  FarField_OptimizationDir = Output_FolderPath + "/Optimization";
  const bool pw = planeWave();
  const int G = groupCount();
  std::vector<int> order;
  if (s.threeD && s.eachExcitation) {
    if (!pw) order.push_back(FF_MEG);
    if (G == 3) order.push_back(FF_ECC);
  }
  if (pw) {
    // A plane-wave job keeps no efficiency or MEG record of an earlier job.
    if (!Run_ResumeRequested)
      for (int id : {FF_RadiationEfficiency, FF_RadiationEfficiencyForward, FF_RadiationEfficiencySPara, FF_MEG})
        removeFile(FarField_FilePath(id));
  } else {
    for (int id : {FF_RadiationEfficiency, FF_RadiationEfficiencyForward, FF_RadiationEfficiencySPara})
      order.push_back(id);
  }
  if (s.phiCut) order.push_back(FF_MaxPhi);
  if (s.thetaCut) order.push_back(FF_MaxTheta);
  if (Mono_RCS_Settings.enabled) order.push_back(FF_MonoStaticRcs);
  const bool cross = s.crossPolarization && !pw;
  if (s.phiCut) {
    order.push_back(FF_Phi);
    if (cross) {
      order.push_back(FF_CrossPhi);
      order.push_back(FF_CrossGainDirPhi);
    }
    if (Group_AllExcitedAdded) order.push_back(FF_PhiOpt);
  }
  if (s.thetaCut) {
    order.push_back(FF_Theta);
    if (cross) {
      order.push_back(FF_CrossTheta);
      order.push_back(FF_CrossGainDirTheta);
    }
    if (Group_AllExcitedAdded) order.push_back(FF_ThetaOpt);
  }
  if (s.threeD) {
    for (int id : {FF_3D, FF_3DGainDirectivity, FF_PhaseCenter}) order.push_back(id);
    if (cross) {
      order.push_back(FF_Cross3D);
      order.push_back(FF_CrossGainDir3D);
    }
  }
  if (anyPattern()) {
    if (pw)
      order.push_back(FF_3DRcsMax);
    else
      for (int id : {FF_3DDirMax, FF_3DGainMax, FF_3DGainMaxForward, FF_3DGainMaxSPara}) order.push_back(id);
  }
  if (!pw) order.push_back(FF_PowerRadiation);
  // The one power file that both plane-wave and port-driven jobs write.
  order.push_back(FF_PowerIncident);
  if (!pw) {
    for (int id : {FF_PowerForward, FF_PowerDissipation, FF_PowerLoss, FF_PowerAccepted}) order.push_back(id);
    if (G > 1) order.push_back(FF_TARC);
  }
  for (int id : order) {
    // The optimization folder is created only when a file in it is about to be opened, so other
    // jobs do not get an empty one.
    if (kFiles[id].optimization) Dir_EnsureExists(FarField_OptimizationDir.c_str());
    if (!openFile(id)) return 0;
  }
  // Clears aperture files of an earlier job for the requested faces. With faceBits = 9, bits 0 and
  // 3 are set and the xmin and xmax files go.
  for (int b = 0; b < 6; ++b)
    if ((s.faceBits >> b) & 1) removeFile(FarField_Dir + "/" + kApertureFiles[b]);
  return 1;
}

// Moves every open stream to its record before configuration c and group g are written, so each
// record lands in its own place whatever was written before. The phase-centre file is left out:
// its record length is 0, and a seek would send it back to its start.
void FarField_Seek_Connector(int c, int g) {
  if (!settings().enabled) return;
  for (int id = 0; id < FF_FileCount; ++id) {
    if (id == FF_PhaseCenter || !g_files[id].file.isOpen()) continue;
    g_files[id].stream->seek(FarField_RecordPosition(id, c, g));
  }
}

void FarField_Close_Connector() {
  for (int id = 0; id < FF_FileCount; ++id) closeFile(id);
  // Lets the next FarField_Init_Connector open the set again.
  g_setOpened = false;
  for (std::vector<float>* v : {&FarField_Conv_A, &FarField_Conv_B, &FarField_Conv_PrevA, &FarField_Conv_PrevB}) {
    v->clear();
    v->shrink_to_fit();
  }
}

// Drops the settings as well, so anything that still depends on them, such as seeks and record
// lengths, has to be finished before this call.
void FarField_Free_Connector() {
  FarField_Power.clear();
  FarField_Power.shrink_to_fit();
  FarField_File_Map.clear();
  FarField_Settings = FarField_RequestRecord{};
}
