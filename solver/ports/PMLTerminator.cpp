/*
 * Steps small field boxes that continue a port beyond its plane: uniform guide cells closed by an
 * absorbing layer, with E and H of their own. Box index 1 is the port's first local node; the H
 * positions outside the box are filled from the main grid, a mirror or a neighbouring worker. A
 * box needs its range and face kinds, then allocateMem, then coefficients, aperture masks and
 * PMLTerminator_LinkMaterial before it can step. The grids meet in the H layer beside the port
 * plane, which is computed here and stored in both. Source and measuring planes are counted from
 * the absorbing end.
 */
#include "PMLTerminator.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstring>
#include <new>

#include "ExcitationPort.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Case_PortOutput.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"
#include "sources/Excitation_Source.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update.h"

PMLTerminator* PMLTerminator_List = nullptr;

namespace {

constexpr const char* kRoutine = "Read PMLTerminator";
// 150 pi, the conductivity scale of the graded layer, and 1 / eps0.
constexpr double kSigmaScale = 471.23889810000003;

float* allocate1D(int count) {
  auto* a = static_cast<float*>(Array_Allocate1D(std::size_t(count), Array_Float));
  if (!a) Memory_AllocationError(kRoutine);
  return a;
}
float*** allocate3D(int n0, int n1, int n2) {
  auto*** a = reinterpret_cast<float***>(Array_Allocate3D(std::size_t(n0), std::size_t(n1), std::size_t(n2), Array_Float));
  if (!a) Memory_AllocationError(kRoutine);
  return a;
}
int32_t** allocateMask(int rows, int cols) {
  auto** a = reinterpret_cast<int32_t**>(Array_Allocate2D(std::size_t(rows), std::size_t(cols), Array_Int32));
  if (!a) Memory_AllocationError(kRoutine);
  return a;
}
void free1D(float*& a) {
  if (a) Array_Free1D(a);
  a = nullptr;
}
void free3D(float***& a, int planes) {
  if (a) Array_Free3D(reinterpret_cast<void***>(a), std::size_t(planes));
  a = nullptr;
}

// First and last local node of this worker along an axis.
void ownNodes(int axis, int& first, int& last) {
  const IndexBox local = Grid_BoxToLocal(Grid_OwnSubdomainBox());
  first = local.lo[axis];
  last = local.hi[axis];
}

float*** mainE(int a) { return a == 0 ? Field_Ex : (a == 1 ? Field_Ey : Field_Ez); }
float*** mainH(int a) { return a == 0 ? Field_Hx : (a == 1 ? Field_Hy : Field_Hz); }
const float* localWidth(int a) { return a == 0 ? Local_CellWidthX : (a == 1 ? Local_CellWidthY : Local_CellWidthZ); }
const float* localDual(int a) { return a == 0 ? Local_DualWidthX : (a == 1 ? Local_DualWidthY : Local_DualWidthZ); }

// A kernel opens its parallel region only when it has this many values to
// update: below it the team's start and barrier cost more than the loop
// (a guide's box holds a few thousand values per component).
constexpr long kParallelValues = 1L << 16;
inline bool parallelWorth(long a, long b, long c) { return a * b * c >= kParallelValues; }

// The element of a 3-D array at an index triple.
inline float& at(float*** f, const int* x) { return f[x[0]][x[1]][x[2]]; }

}  // namespace

PMLTerminator::~PMLTerminator() {
  excitationPort = nullptr;
  outputPort = nullptr;
  freeMem();
}

// Also unlinks the box, so this belongs before PMLTerminator_Append; on a box in the list it would
// cut off those behind it. The axis where start and end agree becomes the normal in allocateMem.
void PMLTerminator::setRange(int gx0, int gy0, int gz0, int gx1, int gy1, int gz1) {
  globalStart[0] = gx0, globalStart[1] = gy0, globalStart[2] = gz0;
  globalEnd[0] = gx1, globalEnd[1] = gy1, globalEnd[2] = gz1;
  next = nullptr;
}

// Faces run x-, x+, y-, y+, z-, z+, so f / 2 is the axis and an even f the low side. Kinds 2, 3
// and 7 survive only where the box reaches the end of this worker's nodes: a box over nodes 5 to
// 12 of a worker with 0 to 12 keeps its kind on the high face and gets an electric wall on the low
// one. allocateMem replaces the faces of the normal and so must come second.
void PMLTerminator::setFaceKinds(int lx0, int lx1, int ly0, int ly1, int lz0, int lz1, const int* kinds,
                                 const int* neighbours) {
  const int lo[3] = {lx0, ly0, lz0}, hi[3] = {lx1, ly1, lz1};
  for (int f = 0; f < 6; ++f) {
    const int a = f / 2;
    int first = 0, last = 0;
    ownNodes(a, first, last);
    const int k = kinds[f];
    const bool onFace = (f % 2 == 0) ? lo[a] == first : hi[a] == last;
    faceKind[f] = (k == 2 || k == 3 || k == 7) && onFace ? k : Terminator_FaceElectric;
    neighbourRank[f] = neighbours[f];
  }
}

// Must agree with the psi sizes in allocateMem, since reset and checkpoint use it as a length.
// With 8 layers and other dimensions of 12 and 10 it is 9 * 12 * 10 = 1080; a face without a layer
// still has one plane.
std::size_t PMLTerminator::psiValues(int face) const {
  const int a = face / 2;
  std::size_t v = std::size_t(pmlCells[face] + 1);
  for (int b = 0; b < 3; ++b)
    if (b != a) v *= std::size_t(dim(b));
  return v;
}

void PMLTerminator::allocateMem(int lx0, int ly0, int lz0, int lx1, int ly1, int lz1, bool dir) {
  localStart[0] = lx0, localStart[1] = ly0, localStart[2] = lz0;
  localEnd[0] = lx1, localEnd[1] = ly1, localEnd[2] = lz1;
  // With direction set, the absorbing layer is at the low end and the port plane at the high end;
  // otherwise the reverse.
  direction = dir ? 1 : 0;
  normalAxis = -1;
  for (int a = 0; a < 3; ++a) {
    if (globalStart[a] == globalEnd[a]) {
      cellCount[a] = guideCells + pmlLayers;
      faceKind[2 * a] = direction ? Terminator_FacePml : Terminator_FaceJoined;
      faceKind[2 * a + 1] = direction ? Terminator_FaceJoined : Terminator_FacePml;
      normalAxis = a;  // a later flat axis wins
    } else {
      cellCount[a] = localEnd[a] - localStart[a];
    }
  }
  // Nodes run from 1 to cellCount + 1, cells from 1 to cellCount. Tangential H at 0 and cellCount
  // + 1 lies outside: the interface, mirror and halo steps fill it, and updateE reads it for the
  // boundary nodes.
  for (int a = 0; a < 3; ++a) {
    eRange[a][0] = 1, eRange[a][1] = cellCount[a] + 1;
    hRange[a][0] = 1, hRange[a][1] = cellCount[a];
  }
  for (int f = 0; f < 6; ++f) pmlCells[f] = faceKind[f] == Terminator_FacePml ? pmlLayers : 0;

  const int n = normalAxis < 0 ? 0 : normalAxis;
  const int u = (n + 1) % 3, v = (n + 2) % 3;
  apertureEdgesU = allocateMask(dim(u), dim(v));
  apertureEdgesV = allocateMask(dim(u), dim(v));
  for (int a = 0; a < 3; ++a)
    for (float** set : {nodePos, centrePos, cellWidth, dualWidth, invCellWidth, invDualWidth, eCoef, hCoef, hStep,
                        ePsiCoef, hPsiCoef, eB, hB, eC, hC})
      set[a] = allocate1D(dim(a));
  for (float**** f : {&ex, &ey, &ez, &hx, &hy, &hz}) *f = allocate3D(dim(0), dim(1), dim(2));
  for (int f = 0; f < 6; ++f) {
    const int a = f / 2;
    int d[3] = {dim(0), dim(1), dim(2)};
    // One plane more than there are layers, because the layer index starts at 1 like the box
    // indices.
    d[a] = pmlCells[f] + 1;
    for (int c = 0; c < 2; ++c) {
      ePsi[f][c] = allocate3D(d[0], d[1], d[2]);
      hPsi[f][c] = allocate3D(d[0], d[1], d[2]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    const int p = (a + 1) % 3, q = (a + 2) % 3;
    const int values = dim(p) * dim(q);
    for (int c = 0; c < 2; ++c) {
      haloSendLow[a][c] = allocate1D(values);
      haloSendHigh[a][c] = allocate1D(values);
      haloRecvLow[a][c] = allocate1D(values);
      haloRecvHigh[a][c] = allocate1D(values);
    }
  }
  // Holds pointers to material records. PMLTerminator_LinkMaterial fills them and updateE follows
  // them unchecked, so no step may come before it.
  eCellMap = reinterpret_cast<E_Material_Record****>(
      Array_Allocate3D(std::size_t(dim(0)), std::size_t(dim(1)), std::size_t(dim(2)), Array_Eight3D));
  if (!eCellMap) Memory_AllocationError(kRoutine);
  if (Case_MagneticFlag == 1) {
    hCellMap = reinterpret_cast<M_Material_Record****>(
        Array_Allocate3D(std::size_t(dim(0)), std::size_t(dim(1)), std::size_t(dim(2)), Array_Eight3D));
    if (!hCellMap) Memory_AllocationError(kRoutine);
  }
  freeConformal();
}

void PMLTerminator::setupCoefficients() {
  // Needs the arrays of allocateMem. It can run again, since the first loop rebuilds the plain
  // coefficients before the layers are graded in place.
  if (normalAxis < 0 || !cellWidth[0]) return;
  const double dt = Case_TimeStepUpdate;
  const bool magnetic = Case_MagneticFlag == 1;
  for (int a = 0; a < 3; ++a) {
    const int n = cellCount[a];
    float* w = cellWidth[a];
    float* d = dualWidth[a];
    if (a == normalAxis) {
      // The main-grid cell that borders the port plane gives its width to the whole length of the
      // box, so the cell size does not jump at the plane.
      const int cell = direction ? localStart[a] : localStart[a] - 1;
      const float width = localWidth(a)[cell];
      for (int i = 0; i <= n + 1; ++i) w[i] = d[i] = width;
    } else {
      // Box index i is the main grid's local index localStart + i - 1, the mapping that the other
      // methods use too.
      for (int i = 1; i <= n; ++i) {
        w[i] = localWidth(a)[localStart[a] + i - 1];
        d[i] = localDual(a)[localStart[a] + i - 1];
      }
      // The ends repeat the border cells, as the loop below reads 0 to n + 1. Cells of 1, 2 and 3
      // mm give w = 1, 1, 2, 3, 3; d starts with 1 and ends with 3, 3.
      w[0] = w[1];
      d[0] = w[0];
      w[n + 1] = w[n];
      d[n] = w[n + 1];
      d[n + 1] = d[n];
    }
    nodePos[a][0] = 0.0f;
    centrePos[a][0] = w[0] * 0.5f;
    for (int i = 0; i <= n + 1; ++i) {
      nodePos[a][i + 1] = nodePos[a][i] + w[i];
      centrePos[a][i + 1] = centrePos[a][i] + d[i];
      invCellWidth[a][i] = 1.0f / w[i];
      invDualWidth[a][i] = 1.0f / d[i];
      eCoef[a][i] = float(dt * double(invDualWidth[a][i]));
      // In a magnetic run the record's db supplies the permeability, so only dt / width is kept;
      // otherwise 1 / mu0 is worked in here. hStep leaves out the width, because updateInterfaceH
      // brings its own edge lengths and area.
      if (magnetic) {
        hCoef[a][i] = float(dt * double(invCellWidth[a][i]));
        hStep[a][i] = float(dt);
      } else {
        hCoef[a][i] = float(dt * Solver_InvMu0 * double(invCellWidth[a][i]));
        hStep[a][i] = float(dt * Solver_InvMu0);
      }
    }
  }
  const float kappaM = kappaMax, alphaM = alphaMax;
  // Recursion factors of a convolutional PML: b = exp(-(sigma / kappa + alpha) dt / eps0) is the
  // decay of psi per step, c the weight of the new field difference. The denominator needs sigma
  // above zero, which holds because the depth x is at least 1 / L for E and 0.5 / L for H.
  auto grade = [&](double sigma, double kappa, double alpha, float& b, float& c) {
    const float bracket = float(float(sigma) / float(kappa) + float(alpha));
    const float t = float(bracket * float(dt));
    const double bb = std::exp(-double(t) * Solver_InvEps0);
    b = float(bb);
    const float den = float(float(alpha) * float(kappa) + float(sigma)) * float(kappa);
    c = float((bb - 1.0) * sigma / double(den));
  };
  // E positions of the faces x-, y-, z-, x+, y+, z+, then H positions.
  const int order[6] = {0, 2, 4, 1, 3, 5};
  for (int o = 0; o < 6; ++o) {
    const int f = order[o], a = f / 2, L = pmlCells[f];
    if (L <= 0) continue;
    const int n = cellCount[a];
    const bool plus = f % 2 == 1;
    // The peak follows from the cell at the wall: 1 mm gives 3.75 / 0.4712 = 7.96 S/m, and half
    // that cell size twice as much.
    const double sigmaMax = 3.75 / (kSigmaScale * double(plus ? cellWidth[a][n] : cellWidth[a][1]));
    // E sits on nodes, so the layer takes L nodes including the wall. For L = 8 and n = 20 the
    // high face has i = 14 to 21, where x rises from 1/8 to 1 and alpha falls from 7/8 of its peak
    // to 0. The fourth power keeps the inner edge weak: at x = 1/2, sigma is 1/16 of its peak.
    const int first = plus ? n + 2 - L : 1, last = plus ? n + 1 : L;
    for (int i = first; i <= last; ++i) {
      const float x = plus ? float(L + i - (n + 1)) / float(L) : float(1 + L - i) / float(L);
      const float g = x * x * x * x;
      const float kappa = (kappaM - 1.0f) * g + 1.0f;
      const float alpha = plus ? alphaM * float((n + 1) - i) / float(L) : alphaM * float(i - 1) / float(L);
      const float sigma = float(double(g) * sigmaMax);
      float b = 0.0f, c = 0.0f;
      grade(sigma, kappa, alpha, b, c);
      eB[a][i] = b;
      eC[a][i] = c;
      // Has to take eCoef before the division by kappa, because c already contains the stretching.
      ePsiCoef[a][i] = eCoef[a][i] * c;
      eCoef[a][i] /= kappa;
    }
  }
  for (int o = 0; o < 6; ++o) {
    const int f = order[o], a = f / 2, L = pmlCells[f];
    if (L <= 0) continue;
    const int n = cellCount[a];
    const bool plus = f % 2 == 1;
    const double sigmaMax = 3.75 / (kSigmaScale * double(plus ? cellWidth[a][n] : cellWidth[a][1]));
    // H sits half a cell off the nodes, which shifts the depth by 0.5: with L = 8 on the low face,
    // l = 1 gives x = 7.5 / 8 = 0.9375 and l = 8 gives 0.0625.
    const int first = plus ? n - L + 1 : 1, last = plus ? n : L;
    for (int l = first; l <= last; ++l) {
      const double x = plus ? ((l + L - n) - 0.5) / double(L) : ((1 + L - l) - 0.5) / double(L);
      const float g = float(x * x * x * x);
      const float kappa = float((double(kappaM) - 1.0) * double(g) + 1.0);
      const float alpha = plus ? float(double(alphaM) * ((n - l) + 0.5) / double(L))
                               : float(double(alphaM) * ((l - 1) + 0.5) / double(L));
      const float sigma = float(double(g) * sigmaMax);
      float b = 0.0f, c = 0.0f;
      grade(sigma, kappa, alpha, b, c);
      hB[a][l] = b;
      hC[a][l] = c;
      hPsiCoef[a][l] = hCoef[a][l] * c;
      hCoef[a][l] /= kappa;
      hStep[a][l] /= kappa;
    }
  }
}

// In the masks 0 marks an open edge and any other value metal. With 10 by 6 cells there are 10 x 7
// edges along u and 11 x 6 along v. linkConformal and PMLTerminator_SetPortPlaneMetal read the
// copies, so this must run before them.
void PMLTerminator::setApertureMask(int32_t* const* maskU, int32_t* const* maskV) {
  if (normalAxis < 0 || !apertureEdgesU) return;
  const int u = (normalAxis + 1) % 3, v = (normalAxis + 2) % 3;
  const int nU = cellCount[u], nV = cellCount[v];
  for (int a = 0; a <= nU; ++a)
    for (int b = 0; b <= nV; ++b) {
      if (a < nU) apertureEdgesU[a][b] = maskU[a][b];
      if (b < nV) apertureEdgesV[a][b] = maskV[a][b];
    }
}

void PMLTerminator::setOutputPort(OutputPortRecord* port) {
  outputPort = port;
  // A port without an offset of its own (the workers' copy of a record
  // 131) keeps the default: a measuring plane on the absorbing layer's
  // edge would read the graded fields.
  if (port && port->offset > 0) probeOffset = port->offset;
}

void PMLTerminator::freeMem() {
  // A box whose active flag is not set releases nothing, and the flag is cleared at the end, so a
  // second call does nothing.
  if (!active) return;
  if (apertureEdgesU) Array_Free2D(reinterpret_cast<void**>(apertureEdgesU));
  if (apertureEdgesV) Array_Free2D(reinterpret_cast<void**>(apertureEdgesV));
  apertureEdgesU = apertureEdgesV = nullptr;
  for (int a = 0; a < 3; ++a)
    for (float** set : {nodePos, centrePos, cellWidth, dualWidth, invCellWidth, invDualWidth, eCoef, hCoef, hStep,
                        ePsiCoef, hPsiCoef, eB, hB, eC, hC})
      free1D(set[a]);
  for (float**** f : {&ex, &ey, &ez, &hx, &hy, &hz}) free3D(*f, dim(0));
  for (int f = 0; f < 6; ++f) {
    // The free call wants the length of the first index: layers plus one for the x faces, dim(0)
    // for the others. The counts must therefore still be those of the allocation.
    const int planes = f / 2 == 0 ? pmlCells[f] + 1 : dim(0);
    for (int c = 0; c < 2; ++c) {
      free3D(ePsi[f][c], planes);
      free3D(hPsi[f][c], planes);
    }
  }
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 2; ++c)
      for (float** h : {&haloSendLow[a][c], &haloSendHigh[a][c], &haloRecvLow[a][c], &haloRecvHigh[a][c]}) free1D(*h);
  if (eCellMap) Array_Free3D(reinterpret_cast<void***>(eCellMap), std::size_t(dim(0)));
  if (hCellMap) Array_Free3D(reinterpret_cast<void***>(hCellMap), std::size_t(dim(0)));
  eCellMap = nullptr;
  hCellMap = nullptr;
  freeConformal();
  active = 0;
}

void PMLTerminator::freeConformal() {
  for (Conformal_Cell* c = conformalHead; c;) {
    Conformal_Cell* next = c->next;
    delete c;
    c = next;
  }
  conformalHead = conformalTail = nullptr;
  for (int d = 0; d < 3; ++d) {
    free1D(conformalPrev[d]);
    conformalCount[d] = 0;
  }
}

void PMLTerminator::linkConformal() {
  freeConformal();
  if (normalAxis < 0 || normalAxis > 2 || !apertureEdgesU || !apertureEdgesV) return;
  const int n = normalAxis, u = (n + 1) % 3, v = (n + 2) % 3;
  // The main-grid index along the normal of the model's cell layer.
  const int layer = direction ? localStart[n] : localStart[n] - 1;
  const int lsU = localStart[u], leU = localEnd[u], lsV = localStart[v], leV = localEnd[v];
  int entries[3] = {0, 0, 0};
  for (const Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) {
    const int d = c->normal;
    if (d < 0 || d > 2) continue;
    const int x[3] = {c->i, c->j, c->k};
    if (x[n] != layer) continue;
    const int iu = x[u], iv = x[v];
    // The face's own range: nodes along the component's axis, cells across.
    const int endU = d == u ? leU : leU - 1, endV = d == v ? leV : leV - 1;
    if (iu < lsU || iu > endU || iv < lsV || iv > endV) continue;
    const int a = iu - lsU, b = iv - lsV;
    // The mask edges that bound the face on the port plane decide: four for a face in the plane,
    // one for a face standing on it. If all are metal, there is no passage into the box and the
    // cell is left out.
    bool open = false;
    if (d == n)
      open = apertureEdgesU[a][b] == 0 || apertureEdgesU[a][b + 1] == 0 || apertureEdgesV[a][b] == 0 ||
             apertureEdgesV[a + 1][b] == 0;
    else if (d == u)
      open = apertureEdgesV[a][b] == 0;
    else
      open = apertureEdgesU[a][b] == 0;
    if (!open) continue;
    auto* copy = new (std::nothrow) Conformal_Cell(*c);
    if (!copy) Memory_AllocationError(kRoutine);
    // The copies use box indices. The one along the normal is only a placeholder, as
    // updateInterfaceH sets it for the positions it sweeps.
    copy->i = c->i - localStart[0] + 1;
    copy->j = c->j - localStart[1] + 1;
    copy->k = c->k - localStart[2] + 1;
    copy->next = nullptr;
    if (conformalTail)
      conformalTail->next = copy;
    else
      conformalHead = copy;
    conformalTail = copy;
    ++entries[d];
  }
  // Slots per entry: the positions along the normal (at most
  // cellCount + 2) and the two of the shared plane and the far end.
  for (int d = 0; d < 3; ++d) {
    // updateInterfaceH hands the slots out in list order, so the list must not change while they
    // are in use. Five faces in a box of 20 cells get 5 * 23 = 115.
    conformalCount[d] = entries[d] * (cellCount[n] + 3);
    if (entries[d] > 0) conformalPrev[d] = allocate1D(conformalCount[d] + 1);
  }
}

// Counts from the absorbing end: in a box of 20 cells, 9 gives index 9 with direction set and 21 -
// 9 = 12 without.
int PMLTerminator::planeFromPml(int cells) const {
  const int n = normalAxis < 0 ? 0 : normalAxis;
  return direction ? cells : (cellCount[n] + 1) - cells;
}

// ---- kernels ----------------------------------------------------------------------

void PMLTerminator::updateH(int c) {
  // H_c += dA E_b along a * D_a - dB E_a along b * D_b, with (a, b) the
  // cyclic pair after c: Hx gains the z-derivative of Ey and loses the
  // y-derivative of Ez.
  const int a = (c + 2) % 3, b = (c + 1) % 3;  // derivative axes
  float*** E[3] = {ex, ey, ez};
  float*** H = c == 0 ? hx : (c == 1 ? hy : hz);
  float*** EA = E[b];  // differentiated along a
  float*** EB = E[a];  // differentiated along b
  const float* DA = hCoef[a];
  const float* DB = hCoef[b];
  int hi[3];
  // H_c lies on the nodes of its own axis and in the cells of the other two. The neighbours read
  // at + 1 below thus reach node cellCount + 1 at most.
  for (int k = 0; k < 3; ++k) hi[k] = k == c ? cellCount[k] + 1 : cellCount[k];
  const bool magnetic = Case_MagneticFlag == 1 && hCellMap;
  M_Material_Record**** map = hCellMap;
  const bool team = parallelWorth(hi[0], hi[1], hi[2]);
#pragma omp parallel for schedule(static) if (team)
  for (int i = 1; i <= hi[0]; ++i)
    for (int j = 1; j <= hi[1]; ++j)
      for (int k = 1; k <= hi[2]; ++k) {
        const int x[3] = {i, j, k};
        int xa[3] = {i, j, k}, xb[3] = {i, j, k};
        ++xa[a];
        ++xb[b];
        const float dA = at(EA, xa) - at(EA, x);
        const float dB = at(EB, xb) - at(EB, x);
        float& h = H[i][j][k];
        if (magnetic) {
          const M_Material_Record* r = map[i][j][k];
          h = r->da[c] * h + (dA * DA[x[a]] - dB * DB[x[b]]) * r->db[c];
        } else {
          h = (dA * DA[x[a]] + h) - dB * DB[x[b]];
        }
      }
}

void PMLTerminator::updateHx() { updateH(0); }
void PMLTerminator::updateHy() { updateH(1); }
void PMLTerminator::updateHz() { updateH(2); }

void PMLTerminator::updateE() {
  float*** E[3] = {ex, ey, ez};
  float*** Hf[3] = {hx, hy, hz};
  E_Material_Record**** map = eCellMap;
  for (int c = 0; c < 3; ++c) {
    // E_c += (dH_b along a * C_a - dH_a along b * C_b) cb: Ex from Hz along y
    // and Hy along z.
    const int a = (c + 1) % 3, b = (c + 2) % 3;
    float*** F = E[c];
    float*** HA = Hf[b];  // differentiated along a
    float*** HB = Hf[a];  // differentiated along b
    const float* CA = eCoef[a];
    const float* CB = eCoef[b];
    int hi[3];
    // E_c has one position fewer along its own axis. Across it the loops include both boundary
    // nodes, whose curl takes H from outside the box, so the interface, mirror and halo values
    // must be in place by now.
    for (int k = 0; k < 3; ++k) hi[k] = k == c ? eRange[k][1] - 1 : eRange[k][1];
    const bool team = parallelWorth(hi[0], hi[1], hi[2]);
#pragma omp parallel for schedule(static) if (team)
    for (int i = eRange[0][0]; i <= hi[0]; ++i)
      for (int j = eRange[1][0]; j <= hi[1]; ++j)
        for (int k = eRange[2][0]; k <= hi[2]; ++k) {
          const int x[3] = {i, j, k};
          int xa[3] = {i, j, k}, xb[3] = {i, j, k};
          --xa[a];
          --xb[b];
          const E_Material_Record* r = map[i][j][k];
          const float dA = at(HA, x) - at(HA, xa);
          const float dB = at(HB, x) - at(HB, xb);
          float& e = F[i][j][k];
          e = r->ca[c] * e + (dA * CA[x[a]] - dB * CB[x[b]]) * r->cb[c];
        }
  }
}

// Adds the memory term psi of one absorbing face to a component that the plain update has already
// advanced with stretched coefficients. comp 0 to 2 are Ex to Ez, 3 to 5 Hx to Hz. The component
// along the face's normal has no derivative along it and returns early, as do faces without a
// layer, so callers may loop over all six.
void PMLTerminator::updatePML(int comp, int face) {
  if (face < 0 || face > 5 || faceKind[face] != Terminator_FacePml) return;
  const bool isE = comp < 3;
  const int c = comp % 3, a = face / 2;
  if (a == c) return;
  const int T = pmlCells[face];
  if (T <= 0) return;
  const int b = 3 - a - c;  // the differentiated component's axis
  // psi order by axis letter among the face's two tangential axes.
  const int slot = c < b ? 0 : 1;
  float*** psi = isE ? ePsi[face][slot] : hPsi[face][slot];
  float*** E[3] = {ex, ey, ez};
  float*** Hf[3] = {hx, hy, hz};
  float*** F = isE ? E[c] : Hf[c];
  float*** S = isE ? Hf[b] : E[b];
  const float* B = isE ? eB[a] : hB[a];
  const float* C = isE ? ePsiCoef[a] : hPsiCoef[a];
  // Signs of the curl: H_c gains the derivative along a of E_b when b
  // follows c cyclically; E the reverse.
  const bool hPlus = (c + 1) % 3 == b;
  // Must agree with updateH and updateE: at a z face Hx gains the z derivative of Ey, while Ex
  // loses that of Hy.
  const float sign = (isE ? !hPlus : hPlus) ? 1.0f : -1.0f;
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = 1;
    hi[k] = isE ? (k == c ? cellCount[k] : cellCount[k] + 1) : (k == c ? cellCount[k] + 1 : cellCount[k]);
  }
  // The high face takes the last T positions, the ones setupCoefficients graded. With 20 cells and
  // T = 8, E has 14 to 21, and layerShift 13 brings them to psi planes 1 to 8; H has 13 to 20 with
  // shift 12.
  const int last = hi[a];
  if (face % 2 == 0) {
    hi[a] = T;
  } else {
    lo[a] = last - T + 1;
  }
  const bool magneticH = !isE && Case_MagneticFlag == 1 && hCellMap;
  E_Material_Record**** emap = eCellMap;
  M_Material_Record**** hmap = hCellMap;
  const int layerShift = face % 2 == 0 ? 0 : last - T;
  const bool team = parallelWorth(hi[0] - lo[0] + 1, hi[1] - lo[1] + 1, hi[2] - lo[2] + 1);
#pragma omp parallel for schedule(static) if (team)
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k) {
        const int x[3] = {i, j, k};
        int y[3] = {i, j, k};
        if (isE)
          --y[a];
        else
          ++y[a];
        const float delta = isE ? at(S, x) - at(S, y) : at(S, y) - at(S, x);
        const int m = x[a];
        int p[3] = {i, j, k};
        p[a] = m - layerShift;
        float& ps = at(psi, p);
        // psi advances before the field takes it, so the field gets this step's value. For H
        // without records w stays 1, because hPsiCoef already contains 1 / mu0.
        ps = B[m] * ps + C[m] * delta;
        float w = 1.0f;
        if (isE)
          w = emap[i][j][k]->cb[c];
        else if (magneticH)
          w = hmap[i][j][k]->db[c];
        at(F, x) += sign * w * ps;
      }
}

void PMLTerminator::updatePMLHx(int face) { updatePML(3, face); }
void PMLTerminator::updatePMLHy(int face) { updatePML(4, face); }
void PMLTerminator::updatePMLHz(int face) { updatePML(5, face); }
void PMLTerminator::updatePMLEx(int face) { updatePML(0, face); }
void PMLTerminator::updatePMLEy(int face) { updatePML(1, face); }
void PMLTerminator::updatePMLEz(int face) { updatePML(2, face); }

// Makes a magnetic wall by giving the position outside the tangential H of the first cell inside,
// with the sign turned. With H = 3 inside, updateE sees 3 - (-3) = 6 across the wall. It must
// follow the layer corrections, or the copy would lack them.
void PMLTerminator::applyPMC(int face) {
  if (face < 0 || face > 5) return;
  if (faceKind[face] != 2 && faceKind[face] != 3) return;
  const int a = face / 2, p = (a + 1) % 3, q = (a + 2) % 3;
  const int s = face % 2 == 0 ? 1 : cellCount[a], g = face % 2 == 0 ? s - 1 : s + 1;
  float*** Hf[3] = {hx, hy, hz};
  // The two tangential components: H_p (cells along q, nodes along p) and H_q.
  const int np = cellCount[p], nq = cellCount[q];
  const bool team = parallelWorth(np + 1, nq + 1, 16);
#pragma omp parallel for schedule(static) if (team)
  for (int i = 1; i <= np + 1; ++i)
    for (int j = 1; j <= nq + 1; ++j) {
      int xs[3], xg[3];
      xs[a] = s, xg[a] = g;
      xs[p] = xg[p] = i;
      xs[q] = xg[q] = j;
      if (j <= nq) at(Hf[p], xg) = 0.0f - at(Hf[p], xs);
      if (i <= np) at(Hf[q], xg) = 0.0f - at(Hf[q], xs);
    }
}

// Zeroes tangential E on the wall, node 1 or cellCount + 1. updateE writes these nodes as well, so
// this has to follow it in every step.
void PMLTerminator::applyPEC(int face) {
  if (face < 0 || face > 5) return;
  if (faceKind[face] != 0 && faceKind[face] != 1) return;
  const int a = face / 2, p = (a + 1) % 3, q = (a + 2) % 3;
  const int w = face % 2 == 0 ? 1 : cellCount[a] + 1;
  float*** E[3] = {ex, ey, ez};
  const int np = cellCount[p], nq = cellCount[q];
  const bool team = parallelWorth(np + 1, nq + 1, 16);
#pragma omp parallel for schedule(static) if (team)
  for (int i = 1; i <= np + 1; ++i)
    for (int j = 1; j <= nq + 1; ++j) {
      int x[3];
      x[a] = w;
      x[p] = i;
      x[q] = j;
      if (i <= np) at(E[p], x) = 0.0f;
      if (j <= nq) at(E[q], x) = 0.0f;
    }
}

// ---- coupling with the main grid and the neighbours -------------------------------------

void PMLTerminator::loadInterfaceFace(int face) {
  // Works out tangential H in the cell layer shared by both grids, with the port-plane E from the
  // box and the E one node further from the main grid. Metal edges are skipped and keep the main
  // grid's H. It needs the E of the step before and so comes ahead of updateE.
  if (face < 0 || face > 5 || faceKind[face] != Terminator_FaceJoined) return;
  const int n = face / 2, u = (n + 1) % 3, v = (n + 2) % 3;
  const bool low = face % 2 == 0;
  // On the low face the box position is 0 and the main cell localStart - 1; on the high face they
  // are cellCount + 1 and localStart. Both name the same physical cell.
  const int hs = low ? hRange[n][0] - 1 : hRange[n][1] + 1;
  const int b = low ? localStart[n] - 1 : localStart[n];
  const bool magnetic = Case_MagneticFlag == 1 && Material_CellMapH;
  const float* const* C = magnetic ? Update_CoefHMagnetic : Update_CoefH;
  float*** boxE[3] = {ex, ey, ez};
  float*** boxH[3] = {hx, hy, hz};
  // Difference along n of a tangential E component at main-grid (u, v).
  auto diffN = [&](int comp, int iu, int iv) {
    int xb[3], xm[3];
    xb[n] = low ? hs + 1 : hs;
    xb[u] = iu - localStart[u] + 1;
    xb[v] = iv - localStart[v] + 1;
    xm[n] = low ? b : b + 1;
    xm[u] = iu;
    xm[v] = iv;
    // The difference runs towards the growing index on both sides. The box lies above the main
    // cell at a low face and below it at a high one, so the operands swap.
    const float eb = at(boxE[comp], xb), em = at(mainE(comp), xm);
    return low ? eb - em : em - eb;
  };
  auto mainEn = [&](int iu, int iv) {
    int x[3];
    x[n] = b, x[u] = iu, x[v] = iv;
    return at(mainE(n), x);
  };
  auto store = [&](int comp, int iu, int iv, float bracket) {
    int xb[3], xm[3];
    xb[n] = hs, xb[u] = iu - localStart[u] + 1, xb[v] = iv - localStart[v] + 1;
    xm[n] = b, xm[u] = iu, xm[v] = iv;
    // The old value comes from the box and the result goes to both grids, replacing what the main
    // grid held there.
    float& h = at(boxH[comp], xb);
    if (magnetic) {
      const M_Material_Record* r = Material_CellMapH[xm[0]][xm[1]][xm[2]];
      h = r->da[comp] * h + bracket * r->db[comp];
    } else {
      h = h + bracket;
    }
    at(mainH(comp), xm) = h;
  };
  // H_u: + dE_v/dn C_n - dE_n/dv C_v.
  for (int iu = localStart[u]; iu <= localEnd[u]; ++iu)
    for (int iv = localStart[v]; iv < localEnd[v]; ++iv) {
      if (apertureEdgesV[iu - localStart[u]][iv - localStart[v]] != 0) continue;
      const float bracket = diffN(v, iu, iv) * C[n][b] - (mainEn(iu, iv + 1) - mainEn(iu, iv)) * C[v][iv];
      store(u, iu, iv, bracket);
    }
  // H_v: + dE_n/du C_u - dE_u/dn C_n.
  for (int iu = localStart[u]; iu < localEnd[u]; ++iu)
    for (int iv = localStart[v]; iv <= localEnd[v]; ++iv) {
      if (apertureEdgesU[iu - localStart[u]][iv - localStart[v]] != 0) continue;
      const float bracket = (mainEn(iu + 1, iv) - mainEn(iu, iv)) * C[u][iu] - diffN(u, iu, iv) * C[n][b];
      store(v, iu, iv, bracket);
    }
}

// Repeats the H update near the port plane for partly open faces, with open edge lengths and areas
// in place of full widths. updateH has already changed H at these positions, so the old value
// comes from conformalPrev. hStep must contain 1 / mu0, hence the call in non-magnetic runs only.
void PMLTerminator::updateInterfaceH() {
  if (!conformalHead || normalAxis < 0 || normalAxis > 2) return;
  const int n = normalAxis;
  const bool low = direction == 0;  // the interface on the low face of n
  const int hs = low ? hRange[n][0] - 1 : hRange[n][1] + 1;
  const int b = low ? localStart[n] - 1 : localStart[n];
  // The box's E plane on the port plane.
  const int portPlane = low ? hs + 1 : hs;
  float*** boxE[3] = {ex, ey, ez};
  float*** boxH[3] = {hx, hy, hz};
  const int lastNode = cellCount[n] + 1;
  // The positions along n next to the interface (the normal component
  // reaches one node further).
  const int lowCut = pmlCells[2 * n] > 0 ? pmlCells[2 * n] + guideCells - 3 : 0;
  const int highCut = pmlCells[2 * n + 1] > 0 ? pmlCells[2 * n + 1] + guideCells - 3 : 0;
  // As cellCount is guideCells + pmlLayers, the cut leaves three cells beside the port plane. For
  // 20 cells without direction, lo = 1 and hiAcross = 3: across the normal the loop takes 1 and 2,
  // the far-end step 3. With direction set they are 19 and 20, then 18.
  const int lo = hRange[n][0] + lowCut;
  const int hiAcross = hRange[n][1] - highCut;
  int slot[3] = {0, 0, 0};
  for (const Conformal_Cell* c = conformalHead; c; c = c->next) {
    const int d = c->normal;
    if (d < 0 || d > 2 || !conformalPrev[d]) continue;
    const int p = (d + 1) % 3, q = (d + 2) % 3;
    float* prev = conformalPrev[d];
    int& k = slot[d];
    const int hi = hiAcross + (d == n ? 1 : 0);
    // Weights of the edges E_p at q and q + 1 and E_q at p and p + 1.
    const float wP0 = c->openLength[0], wQ1 = c->openLength[1];
    const float wP1 = c->openLength[2], wQ0 = c->openLength[3];
    // The corrected H of a face from its four edge values.
    auto face = [&](const int* x, float ep0, float ep1, float eq0, float eq1, float w0, float w1, float v0,
                    float v1, float factor, float old) {
      // Faraday's law around the face: E times open length, summed over the four edges and divided
      // by the area. An edge of open length 0 drops out, and with whole edges this equals the
      // plain update.
      return ((ep1 * w1 - ep0 * w0) * hStep[q][x[q]] - (eq1 * v1 - eq0 * v0) * hStep[p][x[p]]) * factor + old;
    };
    auto boxFace = [&](const int* x, float w0, float w1, float v0, float v1, float factor, float old) {
      int xq[3] = {x[0], x[1], x[2]}, xp[3] = {x[0], x[1], x[2]};
      ++xq[q];
      ++xp[p];
      return face(x, at(boxE[p], x), at(boxE[p], xq), at(boxE[q], x), at(boxE[q], xp), w0, w1, v0, v1, factor, old);
    };
    int x[3] = {c->i, c->j, c->k};
    // H along n lies on the node planes 1 .. n + 1, across it in the cells.
    const int first = std::max(lo + direction, 1);
    const int last = std::min(hi - (1 - direction), d == n ? lastNode : lastNode - 1);
    for (int s = first; s <= last; ++s) {
      x[n] = s;
      const float h = boxFace(x, wP0, wP1, wQ0, wQ1, c->invArea, prev[k]);
      // Stored twice: updateH changes the box field again in the next step, while prev keeps this
      // value for the next correction to start from.
      at(boxH[d], x) = h;
      prev[k++] = h;
    }
    if (d != n) {
      // The shared plane: the edges along n and the edge off the port
      // plane from the main grid, the port-plane edge from the box.
      x[n] = hs;
      int m[3];
      for (int a = 0; a < 3; ++a) m[a] = a == n ? b : x[a] + localStart[a] - 1;
      auto edge = [&](int comp, int alongComp) {
        // alongComp: the edge's offset (0 or 1) along the other in-face axis.
        const int other = comp == p ? q : p;
        int xb[3] = {x[0], x[1], x[2]}, xm[3] = {m[0], m[1], m[2]};
        xb[other] += alongComp;
        xm[other] += alongComp;
        if (comp == n || xb[n] != portPlane) return at(mainE(comp), xm);
        return at(boxE[comp], xb);
      };
      const float h = face(x, edge(p, 0), edge(p, 1), edge(q, 0), edge(q, 1), wP0, wP1, wQ0, wQ1, c->invArea,
                           prev[k]);
      at(boxH[d], x) = h;
      at(mainH(d), m) = h;
      prev[k] = h;
      // The far end: box fields only; the edge parallel to the port plane
      // farther from the interface is taken whole.
      const int s = low ? hi : lo;
      if (s >= 1 && s <= lastNode - 1) {
        x[n] = s;
        float w0 = wP0, w1 = wP1, v0 = wQ0, v1 = wQ1;
        // The parallel edges are those of the in-face axis that is not n.
        const int par = p == n ? q : p;
        const float whole = cellWidth[par][x[par]];
        float& farWeight = par == p ? (low ? w1 : w0) : (low ? v1 : v0);
        farWeight = whole;
        // The full cell area goes with the whole edge, so this face leads over to the full widths
        // that the plain update uses beyond it.
        const float factor = 1.0f / (cellWidth[n][s] * whole);
        const float g = boxFace(x, w0, w1, v0, v1, factor, prev[k + 1]);
        at(boxH[d], x) = g;
        prev[k + 1] = g;
      }
    }
    // Skips the slots of the shared plane and the far end even where they were not used, which
    // keeps the layout the same in every step.
    k += 2;
  }
}

void PMLTerminator::exchangeHalo() {
  // Six faces, two components, a send and a receive make 24 requests. Those not used stay
  // MPI_REQUEST_NULL, which the wait passes over.
  MPI_Request req[24];
  for (MPI_Request& r : req) r = MPI_REQUEST_NULL;
  float*** Hf[3] = {hx, hy, hz};
  bool any = false;
  for (int f = 0; f < 6; ++f) {
    if (faceKind[f] != Terminator_FaceNeighbour) continue;
    any = true;
    const int a = f / 2, p = (a + 1) % 3, q = (a + 2) % 3;
    const bool low = f % 2 == 0;
    // The outermost own cells go out, index 1 or cellCount, and arrive outside the neighbour's
    // box, at cellCount + 1 or 0.
    const int plane = low ? hRange[a][0] : hRange[a][1];
    const int values = dim(p) * dim(q);
    for (int c = 0; c < 2; ++c) {
      float*** H = Hf[c == 0 ? p : q];
      float* send = low ? haloSendLow[a][c] : haloSendHigh[a][c];
      float* recv = low ? haloRecvLow[a][c] : haloRecvHigh[a][c];
      for (int i = 0; i < dim(p); ++i)
        for (int j = 0; j < dim(q); ++j) {
          int x[3];
          x[a] = plane, x[p] = i, x[q] = j;
          send[i * dim(q) + j] = at(H, x);
        }
      // The tag tells the component apart but not the box, so neighbours must go through their
      // boxes in the same order. The buffers are in use until the wait ends, which is why
      // unpacking has its own loop.
      Comm_Isend(send, values, MPI_FLOAT, neighbourRank[f], c, Mpi_WorkerComm, &req[4 * f + 2 * c]);
      Comm_Irecv(recv, values, MPI_FLOAT, neighbourRank[f], c, Mpi_WorkerComm, &req[4 * f + 2 * c + 1]);
    }
  }
  if (!any) return;
  Comm_Waitall(24, req);
  for (int f = 0; f < 6; ++f) {
    if (faceKind[f] != Terminator_FaceNeighbour) continue;
    const int a = f / 2, p = (a + 1) % 3, q = (a + 2) % 3;
    const bool low = f % 2 == 0;
    const int plane = low ? hRange[a][0] - 1 : hRange[a][1] + 1;
    for (int c = 0; c < 2; ++c) {
      float*** H = Hf[c == 0 ? p : q];
      const float* recv = low ? haloRecvLow[a][c] : haloRecvHigh[a][c];
      for (int i = 0; i < dim(p); ++i)
        for (int j = 0; j < dim(q); ++j) {
          int x[3];
          x[a] = plane, x[p] = i, x[q] = j;
          at(H, x) = recv[i * dim(q) + j];
        }
    }
  }
}

// Advances the box by a full step, H and then E. Mirror copies follow the layer corrections and
// the halo follows the H source, so that what is copied or sent is final. Only then can E be
// updated up to the boundary nodes. The walls are zeroed after the layer has added its share, and
// the E source comes last. driveSource controls the source alone; an undriven box still steps and
// absorbs.
void PMLTerminator::update(int step, bool driveSource) {
  if (!active) return;
  for (int f = 0; f < 6; ++f) loadInterfaceFace(f);
  updateHx();
  updateHy();
  updateHz();
  if (Case_MagneticFlag == 0 && conformalHead) updateInterfaceH();
  for (int f = 0; f < 6; ++f) {
    updatePMLHx(f);
    updatePMLHy(f);
    updatePMLHz(f);
  }
  for (int f = 0; f < 6; ++f) applyPMC(f);
  const bool drive = excitationPort && driveSource;
  if (drive) {
    Hx_Port_Excitation(step);
    Hy_Port_Excitation(step);
    Hz_Port_Excitation(step);
  }
  exchangeHalo();
  updateE();
  for (int f = 0; f < 6; ++f) {
    updatePMLEx(f);
    updatePMLEy(f);
    updatePMLEz(f);
  }
  for (int f = 0; f < 6; ++f) applyPEC(f);
  if (drive) {
    Ex_Port_Excitation(step);
    Ey_Port_Excitation(step);
    Ez_Port_Excitation(step);
  }
}

// ---- port source and power ----------------------------------------------------------------

namespace {

// The loop of one (component, normal) pair on the box's source plane.
struct BoxMember {
  bool serves = false;
  bool isE = false;
  int axis = 0;
  int uCount = 0, vCount = 0;  // index counts along u and v from box index 1
  float** profile = nullptr;
};

// Decides whether a component carries the source: mode kind 0 is driven through transverse H, the
// other kinds through transverse E, and the component along the normal takes no part. While serves
// is false the counts and the profile must not be used.
BoxMember boxMember(const PMLTerminator& t, const ExcitationPortRecord& p, int comp) {
  BoxMember m;
  const int n = t.normalAxis;
  m.isE = comp < 3;
  m.axis = comp % 3;
  if (n < 0 || m.axis == n) return m;
  if (m.isE ? p.modeKind == 0 : p.modeKind != 0) return m;
  const int u = (n + 1) % 3, v = (n + 2) % 3;
  const int* e = Grid_AxisExtendFlags;
  // The component's own axis runs over nodes for H and cells for E; the
  // other transverse axis the reverse.  A cell range along the collapsed
  // axis of a two-dimensional run has one index more, as the port's
  // profiles have.
  auto count = [&](int a) {
    // For a z normal with 10 by 6 cells and no collapsed axis, Ex gets 10 by 7 positions and Hx 11
    // by 6.
    const bool cells = m.isE ? a == m.axis : a != m.axis;
    return cells ? t.cellCount[a] + e[a] : t.cellCount[a] + 1;
  };
  m.uCount = count(u);
  m.vCount = count(v);
  if (!m.isE && m.axis == 1 && n == 2) {  // Hy on a z plane
    m.uCount = t.cellCount[0];
    m.vCount = t.cellCount[1] + 1 + e[1];
  }
  // Never past the profile's own extent (the port's part of the plane).
  m.uCount = std::min(m.uCount, Port_ProfileRows(std::max(p.uLast - p.uFirst, 0)));
  m.vCount = std::min(m.vCount, Port_ProfileCols(std::max(p.vLast - p.vFirst, 0)));
  const bool alongU = m.axis == u;
  m.profile = m.isE ? (alongU ? p.profileEu : p.profileEv) : (alongU ? p.profileHu : p.profileHv);
  m.serves = m.profile != nullptr;
  return m;
}

}  // namespace

// Drives the plane that lies sourceOffset beyond the absorbing layer, so the layer takes up what
// the source sends backwards. Profile index 0 belongs to box index 1.
void PMLTerminator::portSource(int comp, int step) {
  const ExcitationPortRecord* q = excitationPort;
  if (!q || !active || !q->onThisRank) return;
  const BoxMember m = boxMember(*this, *q, comp);
  if (!m.serves) return;
  const float a = m.isE ? Port_Excitation_AmplitudeE(*q, step) : Port_Excitation_AmplitudeH(*q, step);
  const int n = normalAxis, u = (n + 1) % 3, v = (n + 2) % 3;
  const int p = planeFromPml(pmlLayers + sourceOffset);
  float*** E[3] = {ex, ey, ez};
  float*** Hf[3] = {hx, hy, hz};
  float*** F = m.isE ? E[m.axis] : Hf[m.axis];
  const bool hard = q->hardSource == 1;
  const float threshold = Planar_PECThreshold;
  E_Material_Record**** map = eCellMap;
  const bool team = parallelWorth(m.uCount, m.vCount, 16);
#pragma omp parallel for schedule(static) if (team)
  for (int i = 0; i < m.uCount; ++i)
    for (int j = 0; j < m.vCount; ++j) {
      int x[3];
      x[n] = p, x[u] = 1 + i, x[v] = 1 + j;
      if (m.isE) {
        const E_Material_Record* r = map[x[0]][x[1]][x[2]];
        // Edges whose sigma reaches the threshold count as metal and stay undriven; written this
        // way round, the test skips a NaN as well.
        if (!r || !(threshold > r->sigma[m.axis])) continue;
      }
      const float value = m.profile[i][j] * a;
      float& f = at(F, x);
      // A hard source sets the field and so reflects waves that return to the plane; a soft one
      // adds to it and lets them through.
      f = hard ? value : f + value;
    }
}

// Sums field times profile times volume over the source plane, divided by the update gain. It
// covers the positions that portSource drives, with the same metal test, so the two must change
// together.
float PMLTerminator::portPower(int comp) const {
  const ExcitationPortRecord* q = excitationPort;
  if (!q || !active || !q->onThisRank) return 0.0f;
  const BoxMember m = boxMember(*this, *q, comp);
  if (!m.serves) return 0.0f;
  const int n = normalAxis, u = (n + 1) % 3, v = (n + 2) % 3;
  const int p = planeFromPml(pmlLayers + sourceOffset);
  float*** E[3] = {ex, ey, ez};
  float*** Hf[3] = {hx, hy, hz};
  float*** F = m.isE ? E[m.axis] : Hf[m.axis];
  const float dt = Case_TimeStepUpdate;
  const float gFree = float(double(dt) * Solver_InvMu0);
  const bool magnetic = Case_MagneticFlag == 1 && hCellMap;
  const float threshold = Planar_PECThreshold;
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int lo[3] = {row.x0, row.y0, row.z0}, hi[3] = {row.x1, row.y1, row.z1};
  const int own = m.axis;
  // Row sums in row order: the same bits on every run and thread count.
  std::vector<float> rowSums(std::size_t(std::max(m.uCount, 0)), 0.0f);
  const bool team = parallelWorth(m.uCount, m.vCount, 16);
#pragma omp parallel for schedule(static) if (team)
  for (int i = 0; i < m.uCount; ++i)
    for (int j = 0; j < m.vCount; ++j) {
      int x[3];
      x[n] = p, x[u] = 1 + i, x[v] = 1 + j;
      float g = gFree;
      if (m.isE) {
        const E_Material_Record* r = eCellMap[x[0]][x[1]][x[2]];
        if (!r || !(threshold > r->sigma[own])) continue;
        g = dt * r->cb[own];
      } else if (magnetic) {
        g = dt * hCellMap[x[0]][x[1]][x[2]]->db[own];
      }
      float w = 1.0f;
      for (int a = 0; a < 3; ++a) {
        const bool cell = m.isE ? a == own : a != own;
        // Cell width along axes where the component sits in mid-cell, dual width where it sits on
        // a node: Ex takes the x cell width with the y and z dual widths, Hx the reverse.
        w *= (cell ? cellWidth[a] : dualWidth[a])[x[a]];
      }
      float term = ((at(F, x) * w) * m.profile[i][j]) / g;
      // Halving on the transverse subdomain faces only: the box and its
      // plane belong to one worker along the normal.
      int ml[3], gl[3];
      ml[n] = localStart[n], ml[u] = localStart[u] + i, ml[v] = localStart[v] + j;
      Grid_LocalToGlobal(ml[0], ml[1], ml[2], gl[0], gl[1], gl[2]);
      for (int a = 0; a < 3; ++a) {
        if (a == n) continue;
        // A node on the border of two subdomains is counted by both, with half each; outer faces
        // get the half too. Cell positions belong to one worker, so for Ex on a z plane only y is
        // tested.
        const bool tested = m.isE ? a != own : a == own;
        if (tested && (gl[a] == lo[a] || gl[a] == hi[a])) term *= 0.5f;
      }
      rowSums[std::size_t(i)] += term;
    }
  float sum = 0.0f;
  for (float r : rowSums) sum += r;
  return sum;
}

// ---- measurement -------------------------------------------------------------------------------

int PMLTerminator::measureCells(bool driven) const {
  // With 8 layers, a source offset of 3 and a probe offset of 2, the plane is 13 from the
  // absorbing end in a driven box, beyond the source, and 10 in an undriven one.
  return driven ? pmlLayers + sourceOffset + probeOffset : pmlLayers + probeOffset;
}

int PMLTerminator::measurePlane() const { return planeFromPml(measureCells(excitationPort != nullptr)); }

// Uses a throwaway box with just the values that planeFromPml and measureCells read, so no box of
// the list is needed. The result is the distance in cells from the port plane, which is node
// cellCount + 1 with direction set and node 1 otherwise. A probe of 0 or less keeps the default
// offset.
int PMLTerminator_MeasureDepth(int direction, bool driven, int probe) {
  PMLTerminator t;
  t.direction = direction ? 1 : 0;
  t.normalAxis = 0;
  t.cellCount[0] = t.guideCells + t.pmlLayers;
  if (probe > 0) t.probeOffset = probe;
  const int m = t.planeFromPml(t.measureCells(driven));
  return t.direction ? (t.cellCount[0] + 1) - m : m - 1;
}

int PMLTerminator_MaxDrivenShift() {
  const PMLTerminator t;
  // The largest probe offset that keeps a driven box's measuring plane within the box: 12 guide
  // cells and a source offset of 3 leave 9.
  return t.guideCells - t.sourceOffset;
}

void PMLTerminator::modalVoltageCurrent(double* V, double* dV, double* I, double* dI) const {
  const OutputPortRecord* r = outputPort;
  if (!r || !active || !r->onThisRank || normalAxis < 0) return;
  const int n = normalAxis, ua = (n + 1) % 3, va = (n + 2) % 3;
  const int m = measurePlane();
  const int na = cellCount[ua], nb = cellCount[va];
  // H is needed at node m but lies in the cells on either side, so it is blended linearly. The box
  // is uniform along the normal, which makes both weights 1/2.
  const float L = std::fabs((centrePos[n][m] - nodePos[n][m]) / dualWidth[n][m]);
  const float R = std::fabs((nodePos[n][m] - centrePos[n][m - 1]) / dualWidth[n][m]);
  const float deltaN = cellWidth[n][m - 1] + cellWidth[n][m];
  const float s = r->positive ? 1.0f : -1.0f;
  float*** E[3] = {ex, ey, ez};
  float*** Hf[3] = {hx, hy, hz};
  int first[3], last[3];
  for (int a = 0; a < 3; ++a) ownNodes(a, first[a], last[a]);
  auto edgeW = [&](int a, int boxIndex) {
    // Nodes at either end of this worker's range count half, since a neighbour may hold them as
    // well.
    const int l = localStart[a] + boxIndex - 1;
    return (l == first[a] || l == last[a]) ? 0.5f : 1.0f;
  };
  auto sample = [&](float*** f, int i, int j, int plane) {
    int x[3];
    x[n] = plane, x[ua] = i, x[va] = j;
    return at(f, x);
  };
  const std::size_t M = std::size_t(std::max(r->modeCount, 0));
  // Inside the box the measuring plane belongs to this worker alone (Wn = 1).
  auto loopA = [&]() {
    if (na <= 0 || nb < 0) return;
    for (int i = 0; i < na; ++i)
      for (int j = 0; j <= nb; ++j) {
        const int ia = 1 + i, jb = 1 + j;
        const float wb = edgeW(va, jb);
        const float area = cellWidth[ua][ia] * dualWidth[va][jb];
        const float e0 = sample(E[ua], ia, jb, m), eUp = sample(E[ua], ia, jb, m + 1),
                    eDown = sample(E[ua], ia, jb, m - 1);
        const float h0 = sample(Hf[va], ia, jb, m - 1), h1 = sample(Hf[va], ia, jb, m);
        for (std::size_t k = 0; k < M; ++k) {
          if (!r->profileEu[k] || !r->profileHv[k]) continue;
          const float e = r->profileEu[k][i][j];
          const float h = s * r->profileHv[k][i][j];
          // E_u H_v enters with plus here and E_v H_u with minus in loopB: the two terms of the
          // normal component of E x H.
          V[k] += double(e0 * h * area * wb);
          dV[k] += double(wb * (eUp - eDown) * h * area / deltaN);
          I[k] += double((h0 * L + h1 * R) * e * area * wb);
          dI[k] += double(wb * (h1 - h0) * e * area * invDualWidth[n][m]);
        }
      }
  };
  auto loopB = [&]() {
    if (na < 0 || nb < 1) return;
    for (int i = 0; i <= na; ++i)
      for (int j = 0; j < nb; ++j) {
        const int ia = 1 + i, jb = 1 + j;
        const float wa = edgeW(ua, ia);
        const float area = dualWidth[ua][ia] * cellWidth[va][jb];
        const float e0 = sample(E[va], ia, jb, m), eUp = sample(E[va], ia, jb, m + 1),
                    eDown = sample(E[va], ia, jb, m - 1);
        const float h0 = sample(Hf[ua], ia, jb, m - 1), h1 = sample(Hf[ua], ia, jb, m);
        for (std::size_t k = 0; k < M; ++k) {
          if (!r->profileEv[k] || !r->profileHu[k]) continue;
          const float e = r->profileEv[k][i][j];
          const float h = s * r->profileHu[k][i][j];
          V[k] -= double(e0 * h * area * wa);
          dV[k] -= double(wa * (eUp - eDown) * h * area / deltaN);
          I[k] -= double((h0 * L + h1 * R) * e * area * wa);
          dI[k] -= double(wa * (h1 - h0) * e * area * invDualWidth[n][m]);
        }
      }
  };
  if (n == 0) {
    loopB();
    loopA();
  } else {
    loopA();
    loopB();
  }
}

// Integrates E along the port's voltage path and H around its current loop, both moved to the
// measuring plane: m replaces the index of the points along the normal. The outputs are zeroed
// first and so are defined on every return.
void PMLTerminator::pathVoltageCurrent(int, float* V, float* I) const {
  *V = 0.0f;
  *I = 0.0f;
  const OutputPortRecord* r = outputPort;
  if (!r || !active || normalAxis < 0 || !ex) return;
  const int n = normalAxis;
  const int m = measurePlane();
  float*** E[3] = {ex, ey, ez};
  float*** Hf[3] = {hx, hy, hz};
  // Box index of a main-grid global point; false when it falls outside the
  // box's arrays (the case reader keeps paths and loops on the port's
  // cross-section, so this only guards the arrays).
  auto toBox = [&](const int g[3], int normalIndex, int b[3]) {
    int l[3];
    Grid_GlobalToLocal(g[0], g[1], g[2], l[0], l[1], l[2]);
    for (int a = 0; a < 3; ++a) {
      b[a] = a == n ? normalIndex : l[a] - localStart[a] + 1;
      if (b[a] < 0 || b[a] >= dim(a)) return false;
    }
    return true;
  };
  float v = 0.0f;
  for (const PathSegment& seg : r->path.segments) {
    const int g0[3] = {seg.i0, seg.j0, seg.k0}, g1[3] = {seg.i1, seg.j1, seg.k1};
    int c = -1;
    for (int a = 0; a < 3; ++a)
      if (g0[a] != g1[a]) c = a;
    // An edge along the normal adds nothing.
    if (c < 0 || c == n) continue;
    int b0[3], b1[3];
    if (!toBox(g0, m, b0) || !toBox(g1, m, b1)) continue;
    // A segment counts as a single edge, read at its lower node: from 4 to 5 it adds E[4] *
    // width[4], from 5 to 4 it subtracts the same product.
    if (g0[c] < g1[c])
      v += at(E[c], b0) * cellWidth[c][b0[c]] * seg.weight;
    else
      v -= at(E[c], b1) * cellWidth[c][b1[c]] * seg.weight;
  }
  *V = v;
  const PortCurrentLoop& loop = r->loop;
  if (loop.count <= 0 || loop.code < 1 || loop.code > 6 || m < 1) return;
  // Codes 1 and 2 give a loop normal to x, 3 and 4 to y, 5 and 6 to z; odd and even differ in the
  // sense of the loop.
  const int ln = (loop.code - 1) / 2, ua = (ln + 1) % 3, va = (ln + 2) % 3;
  const bool odd = loop.code % 2 == 1;
  // The loop's two H planes (the cells below and above its plane along
  // its normal): on the port's normal they become the cells on either side
  // of the measuring plane, as the main grid blends the cells on either
  // side of the loop plane.
  float s = 0.0f;
  for (const LoopSegment& e : loop.segments) {
    const bool alongU = e.u0 != e.u1;
    const int c = alongU ? ua : va, o = alongU ? va : ua;
    int g[3] = {0, 0, 0};
    g[ln] = loop.plane;
    g[ua] = alongU ? std::min(e.u0, e.u1) : e.u0;
    g[va] = alongU ? e.v0 : std::min(e.v0, e.v1);
    int here[3];
    if (!toBox(g, m, here)) continue;
    // The H sample of a loop edge is taken one index lower across the edge, from the two cells on
    // either side of the loop plane. Edges that would read outside the arrays are left out.
    here[o] -= 1;
    int below[3] = {here[0], here[1], here[2]};
    below[ln] -= 1;
    if (here[o] < 0 || below[ln] < 0 || here[ln] >= dim(ln)) continue;
    const int hIdx = here[ln], gIdx = below[ln];
    const float wg = std::fabs(centrePos[ln][hIdx] - nodePos[ln][hIdx]);
    const float wh = std::fabs(nodePos[ln][hIdx] - centrePos[ln][gIdx]);
    const float h = (at(Hf[c], below) * wg + at(Hf[c], here) * wh) * invDualWidth[ln][hIdx];
    const float term = h * dualWidth[c][here[c]] * e.weight;
    const bool up = alongU ? e.u1 > e.u0 : e.v1 > e.v0;
    // A rising edge adds for an odd code and subtracts for an even one; the whole sum is negated
    // at the end.
    if (up == odd)
      s += term;
    else
      s -= term;
  }
  *I = -s;
}

// ---- the list -----------------------------------------------------------------------------------

void PMLTerminator_Append(PMLTerminator* box) {
  // The list takes the box over, and PMLTerminator_FreeAll deletes it. Adding at the end matters,
  // since checkpoint blocks and halo messages follow list order.
  box->next = nullptr;
  if (!PMLTerminator_List) {
    PMLTerminator_List = box;
    return;
  }
  PMLTerminator* t = PMLTerminator_List;
  while (t->next) t = t->next;
  t->next = box;
}

// Swaps the first box of the same name and keeps its place in the list. On false nothing was
// replaced, and the box is still the caller's.
bool PMLTerminator_Replace(PMLTerminator* box) {
  PMLTerminator** link = &PMLTerminator_List;
  for (PMLTerminator* t = PMLTerminator_List; t; link = &t->next, t = t->next) {
    if (t->name != box->name) continue;
    box->next = t->next;
    *link = box;
    delete t;
    return true;
  }
  return false;
}

void PMLTerminator_UpdateAll(int step, int groupId) {
  for (PMLTerminator* t = PMLTerminator_List; t; t = t->next) {
    const ExcitationPortRecord* p = t->excitationPort;
    // Boxes of other groups step too, without their source, because their ports still have to
    // absorb.
    const bool drive = p && (p->groupId == groupId || groupId == Group_AllExcitedId);
    t->update(step, drive);
  }
}

void PMLTerminator_LinkMaterial() {
  for (PMLTerminator* t = PMLTerminator_List; t; t = t->next) {
    if (!t->active || t->normalAxis < 0 || t->normalAxis > 2) continue;
    const int n = t->normalAxis;
    // One step off the port plane into the main grid on either side, so metal that
    // PMLTerminator_SetPortPlaneMetal writes on the plane itself does not spread through the box.
    // This layer serves all positions along the normal.
    const int layer = t->direction ? t->localStart[n] + 1 : t->localStart[n] - 1;
    const bool magnetic = Case_MagneticFlag != 0 && t->hCellMap && Material_CellMapH;
    for (int i = 0; i < t->dim(0); ++i)
      for (int j = 0; j < t->dim(1); ++j)
        for (int k = 0; k < t->dim(2); ++k) {
          int c[3] = {i, j, k};
          for (int a = 0; a < 3; ++a) c[a] = a == n ? layer : t->localStart[a] - 1 + c[a];
          // Guard positions past the local grid repeat its last cell.
          for (int a = 0; a < 3; ++a) {
            const int top = Grid_LocalCount(a) + 1;
            c[a] = std::clamp(c[a], 0, top);
          }
          E_Material_Record* e = Material_CellMap ? Material_CellMap[c[0]][c[1]][c[2]] : nullptr;
          // An empty entry becomes vacuum, as updateE follows the pointer without a test.
          if (!e) e = E_Material_LocateVacuum(c[0], c[1], c[2], 0);
          t->eCellMap[i][j][k] = e;
          if (e) ++e->useCount;
          if (magnetic) {
            M_Material_Record* h = Material_CellMapH[c[0]][c[1]][c[2]];
            t->hCellMap[i][j][k] = h;
            if (h) ++h->useCount;
          }
        }
    // Picks its faces by the aperture masks, so setApertureMask has to come before this function.
    t->linkConformal();
  }
}

// Clears the boxes for a new run. A single memset per array relies on the values lying in one
// block from [0][0][0] on. psi and the saved conformal H must go too, or the earlier run would
// return through them.
void PMLTerminator_ResetAll() {
  for (PMLTerminator* t = PMLTerminator_List; t; t = t->next) {
    if (!t->active || !t->ex) continue;
    const std::size_t bytes = t->fieldValues() * sizeof(float);
    for (float*** f : {t->ex, t->ey, t->ez, t->hx, t->hy, t->hz}) std::memset(&f[0][0][0], 0, bytes);
    for (int f = 0; f < 6; ++f)
      for (int c = 0; c < 2; ++c)
        for (float*** a : {t->ePsi[f][c], t->hPsi[f][c]})
          if (a) std::memset(&a[0][0][0], 0, t->psiValues(f) * sizeof(float));
    for (int d = 0; d < 3; ++d)
      if (t->conformalPrev[d]) std::memset(t->conformalPrev[d], 0, std::size_t(t->conformalCount[d]) * sizeof(float));
  }
}

namespace {

// Visits the state of the active boxes in a fixed order and stops at the first false. Writing,
// reading and the size count share this walk, so a change here alters the checkpoint layout for
// all three together.
template <typename Fn>
bool eachBlock(Fn&& fn) {
  for (PMLTerminator* t = PMLTerminator_List; t; t = t->next) {
    if (!t->active || !t->ex) continue;
    const std::size_t bytes = t->fieldValues() * sizeof(float);
    for (float*** f : {t->ex, t->ey, t->ez, t->hx, t->hy, t->hz})
      if (!fn(&f[0][0][0], bytes)) return false;
    for (int f = 0; f < 6; ++f) {
      const std::size_t psi = t->psiValues(f) * sizeof(float);
      for (int c = 0; c < 2; ++c)
        if (!fn(&t->ePsi[f][c][0][0][0], psi)) return false;
      for (int c = 0; c < 2; ++c)
        if (!fn(&t->hPsi[f][c][0][0][0], psi)) return false;
    }
    for (int d = 0; d < 3; ++d)
      if (t->conformalPrev[d] && t->conformalCount[d] > 0 &&
          !fn(t->conformalPrev[d], std::size_t(t->conformalCount[d]) * sizeof(float)))
        return false;
  }
  return true;
}

}  // namespace

bool PMLTerminator_WriteResume(Data_Stream& stream) {
  return eachBlock([&](void* p, std::size_t bytes) { return stream.writeRawBlock(p, bytes); }) && stream.ok();
}

bool PMLTerminator_ReadResume(Data_Stream& stream, std::string* why) {
  std::size_t total = 0;
  // This pass adds up the sizes without touching the data, so a stream that is too short is
  // refused before a field is overwritten. More bytes than needed are accepted.
  eachBlock([&](void*, std::size_t bytes) {
    total += bytes;
    return true;
  });
  if (stream.remaining() < int64_t(total)) {
    if (why)
      *why = "the terminator block holds " + std::to_string(stream.remaining()) + " bytes, " +
             std::to_string(total) + " expected";
    return false;
  }
  const bool ok = eachBlock([&](void* p, std::size_t bytes) { return stream.readRawBlock(p, bytes); });
  if (!ok || !stream.ok()) {
    if (why) *why = "the terminator block cannot be read";
    return false;
  }
  return true;
}

// Turns the port-plane edges whose mask is not 0 into metal in the main grid, while open edges
// keep their material. The masks must be set by then.
void PMLTerminator_SetPortPlaneMetal() {
  if (!Material_CellMap) return;
  for (PMLTerminator* t = PMLTerminator_List; t; t = t->next) {
    if (!t->active || t->normalAxis < 0) continue;
    const int n = t->normalAxis, u = (n + 1) % 3, v = (n + 2) % 3;
    const int plane = t->localStart[n];
    const int lo1 = t->localStart[u], hi1 = t->localEnd[u], lo2 = t->localStart[v], hi2 = t->localEnd[v];
    // A box one node wide here has no edges of that kind; the others go on.
    if (hi1 <= lo1 && !Grid_AxisExtendFlags[u]) continue;
    if (hi2 <= lo2 && !Grid_AxisExtendFlags[v]) continue;
    auto metal = [&](int comp, int a, int b) {
      int x[3];
      x[n] = plane, x[u] = a, x[v] = b;
      Material_CellMap[x[0]][x[1]][x[2]] =
          E_Material_Common_Locate(x[0], x[1], x[2], comp, 1.0f, Material_PECSigma, 0, -1.0f, 0.0f, nullptr);
    };
    // Nodes 10 to 14 give edges 10 to 13 along u and nodes 10 to 14 across. A collapsed axis keeps
    // its last index, so a box with lo1 equal to hi1 still has one edge there.
    const int end1 = Grid_AxisExtendFlags[u] ? hi1 : hi1 - 1;
    for (int a = lo1; a <= end1; ++a)
      for (int b = lo2; b <= hi2; ++b)
        if (t->apertureEdgesU[a - lo1][b - lo2] != 0) metal(u, a, b);
    const int end2 = Grid_AxisExtendFlags[v] ? hi2 : hi2 - 1;
    for (int a = lo1; a <= hi1; ++a)
      for (int b = lo2; b <= end2; ++b)
        if (t->apertureEdgesV[a - lo1][b - lo2] != 0) metal(v, a, b);
  }
}

void PMLTerminator_FreeAll() {
  PMLTerminator* t = PMLTerminator_List;
  while (t) {
    PMLTerminator* next = t->next;
    delete t;
    t = next;
  }
  PMLTerminator_List = nullptr;
}
