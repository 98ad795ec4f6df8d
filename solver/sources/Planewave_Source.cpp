/*
 * Sets up a plane wave for one incidence at a time and feeds it into the field arrays in one of
 * two ways. For a total-field box, arrival delays are tabulated on the box faces and correctFace
 * adds the incident neighbour there; for a scattered-field run, scatteredSource subtracts a
 * material term through the region and dispersiveIncident advances separate pole states.
 * PlaneWave_InitGroup must come before PlaneWave_InitConfig and the updates, because it sets
 * Case_ScatteredOnly, by which they choose the path. The pole states carry history between steps,
 * so they have their own reset and resume routines.
 */
#include "Planewave_Source.h"

#include <omp.h>
#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Case_PlaneWave.h"
#include "Excitation_Waveform.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Dispersive.h"
#include "materials/Material.h"
#include "update/Field_Arrays.h"

int PlaneWave_MultiAngle = 0;
int PlaneWave_AngleCount = 1;
int Case_PlaneWaveWindow = 0;

float PlaneWave_Direction[3] = {0.0f, 0.0f, 0.0f};
float PlaneWave_Origin[3] = {0.0f, 0.0f, 0.0f};
float PlaneWave_CornerDelay = 0.0f;
// From this step on the scattered-field source and the time-domain incident values count as zero;
// worked out afresh for an incidence.
int PlaneWave_Steps = 0;
float* PlaneWave_IncidentTable = nullptr;
// Faces that inject for the present incidence: a working copy of PlaneWave_FaceActive, from which
// a flat box clears some faces.
unsigned char PlaneWave_FaceOn[6] = {0, 0, 0, 0, 0, 0};
// Indexed by face (2 x axis, plus 1 for the high side) and slot: 0 and 1 are E along the first and
// second tangential axis, 2 and 3 are H along them. A table is addressed by local indices, first
// tangential axis first, and stays null on a face that does not inject.
float** PlaneWave_SurfaceDelays[6][4] = {};
float** PlaneWave_WindowAmplitudes[6][4] = {};

namespace {

constexpr const char* kRoutine = "tf_sf_init_planewave";

bool isE(int component) { return component < 3; }

// ---- grid coordinates, continued past both ends of an axis ----

int axisEnd(int a) { return Case_CellCount[a] + Grid_AxisExtendFlags[a]; }  // last node

float firstWidth(int a) { return Grid_GlobalAxis(a).width[0][0]; }
float lastWidth(int a) {
  // The guard keeps the index from going below 0 on an axis without cells.
  const int last = axisEnd(a) - 1;
  return Grid_GlobalAxis(a).width[0][last > 0 ? last : 0];
}

// Node g of axis a relative to the grid origin; below node 0 in steps of
// the first cell's width, above the last node in steps of the last one's.
float nodeAt(int a, int g) {
  // With node[0] = 0 and a first width of 2, node -3 lies at -6. The reference point one cell
  // outside the box may need such positions, and so may a box grown into the absorbing layers.
  const float* node = *Grid_GlobalAxis(a).node;
  const int end = axisEnd(a);
  if (g < 0) return node[0] + float(g) * firstWidth(a);
  if (g > end) return node[end] + float(g - end) * lastWidth(a);
  return node[g];
}

// Centre of cell g of axis a, continued the same way.
float centreAt(int a, int g) {
  const float* centre = *Grid_GlobalAxis(a).centre;
  const int last = axisEnd(a) - 1;
  if (g < 0) return centre[0] + float(g) * firstWidth(a);
  if (g > last) return centre[last > 0 ? last : 0] + float(g - (last > 0 ? last : 0)) * lastWidth(a);
  return centre[g];
}

const int* toGlobal(int a) {
  return a == 0 ? Local_ToGlobalX : (a == 1 ? Local_ToGlobalY : Local_ToGlobalZ);
}

// A component sits between nodes along its own axis for E and on nodes
// along it for H; the other way round across the other two axes.
bool onCentre(int component, int axis) {
  return isE(component) ? axis == component % 3 : axis != component % 3;
}

// Position along axis a of the component at local index l.
float positionAt(int component, int a, int l) {
  // The position is looked up by global index, so workers that share a point get the same
  // coordinate, and so the same delay, whatever their local numbering.
  const int g = toGlobal(a)[l];
  return onCentre(component, a) ? centreAt(a, g) : nodeAt(a, g);
}

// The two axes tangential to face f, in x, y, z order.
void tangentialAxes(int f, int& t0, int& t1) {
  // Face 3 is the high y face; its tangential axes are x and z.
  const int n = f / 2;
  t0 = n == 0 ? 1 : 0;
  t1 = n == 2 ? 1 : 2;
}

// Local index along the face normal of a surface component: E on the face,
// H half a cell outside it.
int normalIndex(int f, int component) {
  // For a box from node 4 to node 10 along x, Hy takes index 3 on the low face (centre 3.5) and
  // index 10 on the high face (centre 10.5), while E takes 4 and 10.
  const int n = f / 2;
  const int lo = PlaneWave_LocalBox[2 * n], hi = PlaneWave_LocalBox[2 * n + 1];
  if (isE(component)) return f % 2 == 0 ? lo : hi;
  return f % 2 == 0 ? lo - 1 : hi;
}

// Inclusive range of a surface component along tangential axis b.
void tangentialRange(int component, int b, int& lo, int& hi) {
  const int a = component % 3;
  lo = PlaneWave_LocalBox[2 * b];
  hi = PlaneWave_LocalBox[2 * b + 1];
  // Positions between nodes number one fewer than the nodes: nodes 4 to 10 enclose cells 4 to 9.
  // An axis flag of 1 cancels the reduction and keeps index 10.
  const bool extend = isE(component) ? b == a : b != a;
  if (extend) hi += Grid_AxisExtendFlags[b] - 1;
}

// Table extents of face f: upper bounds of its two tangential axes plus 1.
void tableSize(int f, std::size_t& rows, std::size_t& cols) {
  int t0, t1;
  tangentialAxes(f, t0, t1);
  // The extent runs from index 0, not from the low bound, so local indices address the table
  // without an offset. A negative bound gives an extent of 0.
  const int r = PlaneWave_LocalBox[2 * t0 + 1] + 1, c = PlaneWave_LocalBox[2 * t1 + 1] + 1;
  rows = std::size_t(r > 0 ? r : 0);
  cols = std::size_t(c > 0 ? c : 0);
}

float** allocTable(int f) {
  std::size_t rows, cols;
  tableSize(f, rows, cols);
  void** t = Array_Allocate2D(rows, cols, Array_Float);
  if (!t) Memory_AllocationError(kRoutine);
  return reinterpret_cast<float**>(t);
}

// Surface component of slot s on face f.
int slotComponent(int f, int s) {
  // Inverse of PlaneWave_SurfaceSlot. On face 2 (low y) slot 3 is the second tangential axis, z,
  // and an H component, so the result is 5 (Hz).
  int t0, t1;
  tangentialAxes(f, t0, t1);
  const int axis = s % 2 == 0 ? t0 : t1;
  return s < 2 ? axis : 3 + axis;
}

float incidentValue(int component) {
  return isE(component) ? PlaneWave_E0[component] : PlaneWave_H0[component - 3];
}

// Fills the delay table of slot s on face f; r is the reference point.
void fillDelays(int f, int s, const float r[3], const float k[3]) {
  const int comp = slotComponent(f, s);
  const int n = f / 2;
  int t0, t1;
  tangentialAxes(f, t0, t1);
  int lo0, hi0, lo1, hi1;
  tangentialRange(comp, t0, lo0, hi0);
  tangentialRange(comp, t1, lo1, hi1);
  const int p = normalIndex(f, comp);
  const float pn = positionAt(comp, n, p);
  // E is sampled half a time step away from H, so its delay carries that half step on top of the
  // travel time. The H corrections read the E tables and the E corrections read the H tables.
  const double offset = isE(comp) ? 0.5 * double(Case_TimeStepUpdate) : 0.0;
  float** table = PlaneWave_SurfaceDelays[f][s];
#pragma omp parallel for schedule(static)
  for (int u = lo0; u <= hi0; ++u) {
    // Declared inside the row loop so that threads do not share it.
    float x[3];
    x[n] = pn;
    x[t0] = positionAt(comp, t0, u);
    for (int v = lo1; v <= hi1; ++v) {
      x[t1] = positionAt(comp, t1, v);
      const float dot = (x[0] - r[0]) * k[0] + (x[1] - r[1]) * k[1] + (x[2] - r[2]) * k[2];
      table[u][v] = float(double(dot) * Solver_InvLightSpeed + offset);
    }
  }
}

// Tapers the amplitude table of slot s on face f across the beam.
void taperAmplitudes(int f, int s, const float k[3]) {
  const int comp = slotComponent(f, s);
  const int n = f / 2;
  int t0, t1;
  tangentialAxes(f, t0, t1);
  int lo0, hi0, lo1, hi1;
  tangentialRange(comp, t0, lo0, hi0);
  tangentialRange(comp, t1, lo1, hi1);
  const int p = normalIndex(f, comp);
  const float pn = positionAt(comp, n, p);
  const float w = PlaneWave_WindowWidth;
  const float* c = PlaneWave_WindowCentre;
  // The table is multiplied in place, so it must already hold the untapered amplitudes, and a
  // second call would taper it twice.
  float** table = PlaneWave_WindowAmplitudes[f][s];
#pragma omp parallel for schedule(static)
  for (int u = lo0; u <= hi0; ++u) {
    float x[3];
    x[n] = pn;
    x[t0] = positionAt(comp, t0, u);
    for (int v = lo1; v <= hi1; ++v) {
      x[t1] = positionAt(comp, t1, v);
      const float d = PointLineDistance(x[0], x[1], x[2], c[0], c[1], c[2], k[0], k[1], k[2]);
      // Gaussian in the distance from the beam axis: at d equal to the width the factor is
      // exp(-1), about 0.37. The distance is right only because k has unit length.
      table[u][v] *= std::exp(-d * d / w / w);
    }
  }
}

void freeTable(float**& t) {
  Array_Free2D(reinterpret_cast<void**>(t));
  // correctFace takes a null table as a face without injection, so the pointer must not outlive
  // the memory.
  t = nullptr;
}

// ---- the per-step corrections ----

enum class Kind { E, EWindow, HFree, HWindow, HLossy };

// Sign of the correction of component axis a on face f for E (H: the
// opposite): the incident neighbour enters the curl with this sign.
int correctionSign(int a, int f) {
  // Rows are the component axis, columns the faces. Ex on the low y face takes -1, because its
  // curl contains +dHz/dy and the Hz just outside enters that difference with a minus. The zeros
  // are the faces normal to the component.
  static const int sign[3][6] = {{0, 0, -1, 1, 1, -1}, {1, -1, 0, 0, -1, 1}, {-1, 1, 1, -1, 0, 0}};
  return sign[a][f];
}

float*** fieldOf(int component) {
  float*** const fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  return fields[component];
}

float invWidthAt(int n, int p, bool dual) {
  // E differences span the distance between cell centres (dual widths); H differences span a cell.
  const float* w = dual ? (n == 0 ? Local_InvDualWidthX : (n == 1 ? Local_InvDualWidthY : Local_InvDualWidthZ))
                        : (n == 0 ? Local_InvCellWidthX : (n == 1 ? Local_InvCellWidthY : Local_InvCellWidthZ));
  return w[p];
}

// One face of one component's correction: every point of the component on
// the face takes the incident neighbour across it.
void correctFace(int step, int component, int f, Kind kind) {
  const int a = component % 3, n = f / 2;
  // The neighbour is of the other field and lies along the remaining axis, since the three axis
  // numbers add up to 3. For Ex on a y face this gives 3 + (3 - 0 - 1) = 5, Hz. It holds only when
  // the component is tangential to the face.
  const int incident = (isE(component) ? 3 : 0) + (3 - a - n);
  const int slot = PlaneWave_SurfaceSlot(f, incident);
  float** delays = PlaneWave_SurfaceDelays[f][slot];
  float** amplitudes = PlaneWave_WindowAmplitudes[f][slot];
  const bool window = kind == Kind::EWindow || kind == Kind::HWindow;
  // The face does not inject, or a windowed correction has no amplitudes to use; the field stays
  // as it is.
  if (!delays || (window && !amplitudes)) return;
  int t0, t1;
  tangentialAxes(f, t0, t1);
  int lo0, hi0, lo1, hi1;
  // The component and its incident partner have the same tangential range: Ex and Hy on a z face
  // both drop the last index along x and keep it along y. So delays[u][v] was filled for every
  // point visited here.
  tangentialRange(component, t0, lo0, hi0);
  tangentialRange(component, t1, lo1, hi1);
  const int p = normalIndex(f, component);
  const double s = double(isE(component) ? correctionSign(a, f) : -correctionSign(a, f));
  const float dt = Case_TimeStepUpdate;
  const float A = incidentValue(incident);
  float*** F = fieldOf(component);

  if (isE(component)) {
    const float invDual = invWidthAt(n, p, true);
#pragma omp parallel for schedule(static)
    for (int u = lo0; u <= hi0; ++u) {
      int idx[3];
      idx[n] = p;
      idx[t0] = u;
      for (int v = lo1; v <= hi1; ++v) {
        idx[t1] = v;
        // The coefficient is read cell by cell, so the face may pass through different materials.
        // Threads split the rows and write separate cells.
        const float c = dt * Material_CellMap[idx[0]][idx[1]][idx[2]]->cb[a] * invDual;
        const float amp = window ? amplitudes[u][v] : A;
        const float w = Excitation_WaveformArrival(step, delays[u][v]);
        float& x = F[idx[0]][idx[1]][idx[2]];
        x = float(double(x) + s * (double(c) * double(amp) * double(w)));
      }
    }
    return;
  }

  const float invCell = invWidthAt(n, p, false);
  if (kind == Kind::HLossy) {
    int first[3] = {PlaneWave_LocalBox[0], PlaneWave_LocalBox[2], PlaneWave_LocalBox[4]};
    first[n] = p;
    // One cell supplies the permeability for the whole face: the low tangential corner of the
    // local box at the layer being corrected. This branch therefore takes the face to lie in a
    // single magnetic medium. It also uses the uniform amplitude, not the window table.
    const float invMu = Material_CellMapH[first[0]][first[1]][first[2]]->invMu_r[a];
    const float c = float(double(dt * invMu) * Solver_InvMu0 * double(invCell));
    const float sf = float(s);
#pragma omp parallel for schedule(static)
    for (int u = lo0; u <= hi0; ++u) {
      int idx[3];
      idx[n] = p;
      idx[t0] = u;
      for (int v = lo1; v <= hi1; ++v) {
        idx[t1] = v;
        const float w = Excitation_WaveformArrival(step, delays[u][v]);
        F[idx[0]][idx[1]][idx[2]] += sf * (A * c * w);
      }
    }
    return;
  }
  // The coefficient has the vacuum permeability alone, so this branch is for faces in a
  // non-magnetic medium.
  const double c = double(dt) * Solver_InvMu0 * double(invCell);
#pragma omp parallel for schedule(static)
  for (int u = lo0; u <= hi0; ++u) {
    int idx[3];
    idx[n] = p;
    idx[t0] = u;
    for (int v = lo1; v <= hi1; ++v) {
      idx[t1] = v;
      const float amp = window ? amplitudes[u][v] : A;
      const float w = Excitation_WaveformArrival(step, delays[u][v]);
      float& x = F[idx[0]][idx[1]][idx[2]];
      x = float(double(x) + s * (c * double(amp) * double(w)));
    }
  }
}

// The faces of a component in order: both faces of each tangential axis,
// the axes in x, y, z order.
void correctComponent(int step, int component, Kind kind) {
  const int a = component % 3;
  for (int f = 0; f < 6; ++f) {
    // The faces normal to the component must be skipped: it has no slot there, and the -1 from
    // PlaneWave_SurfaceSlot would index in front of the tables.
    if (f / 2 == a || !PlaneWave_FaceOn[f]) continue;
    correctFace(step, component, f, kind);
  }
}

}  // namespace

int PlaneWave_SurfaceSlot(int face, int component) {
  const int n = face / 2, a = component % 3;
  // A component along the normal is not tabulated.
  if (a == n) return -1;
  int t0, t1;
  tangentialAxes(face, t0, t1);
  return (isE(component) ? 0 : 2) + (a == t0 ? 0 : 1);
}

float PointLineDistance(float px, float py, float pz, float ax, float ay, float az, float dx,
                        float dy, float dz) {
  const float rx = px - ax, ry = py - ay, rz = pz - az;
  // The length of the cross product equals the distance only for a direction of unit length; the
  // sign of the direction does not matter.
  const float cx = ry * dz - rz * dy, cy = rz * dx - rx * dz, cz = rx * dy - ry * dx;
  return std::sqrt(cx * cx + cy * cy + cz * cz);
}

void PlaneWave_SetIncidence(int group) {
  // The count and both angle lists are checked, because they are separate objects and a group has
  // to exist in all of them.
  if (group < 0 || group >= PlaneWave_AngleCount ||
      std::size_t(group) >= PlaneWave_PhiList.size() ||
      std::size_t(group) >= PlaneWave_ThetaList.size())
    Solver_Fatal("Worker %d: plane-wave incidence %d requested of %d.\n", Mpi_WorkerIndex, group,
                 PlaneWave_AngleCount);
  const float phi = PlaneWave_PhiList[std::size_t(group)];
  const float theta = PlaneWave_ThetaList[std::size_t(group)];
  PlaneWave_Angles[0] = phi;
  PlaneWave_Angles[1] = theta;
  // The four values from PlaneWave_Angles + 2 on are what tf_sf_init_planewave_TEL reads as the
  // direction, so this call has to precede it for a new incidence.
  PlaneWave_IncidentFields(phi, theta, PlaneWave_Polarisation[0], PlaneWave_Polarisation[1],
                           PlaneWave_Angles + 2, PlaneWave_E0, PlaneWave_H0);
}

void PlaneWave_BuildIncidentTable() {
  if (!Case_PlaneWave) return;
  Array_Free1D(PlaneWave_IncidentTable);
  PlaneWave_IncidentTable = nullptr;
  const int S = PlaneWave_Subdivisions;
  // Two steps beyond the waveform count leave room for the look-ahead of half a step that the
  // scattered-field sources make from the last position in the window. The product is formed in 64
  // bits.
  const long long count = ((long long)(Case_WaveformCount > 0 ? Case_WaveformCount : 0) + 2) * S;
  PlaneWave_IncidentTable = static_cast<float*>(Array_Allocate1D(std::size_t(count), Array_Float));
  if (!PlaneWave_IncidentTable) Memory_AllocationError(kRoutine);
  for (long long i = 0; i < count; ++i) {
    // Entry i lies i / S whole steps plus (i % S) / S of a step into the waveform. If S were 100,
    // entry 250 would be step 2 plus half a step.
    const float t = float(i % S) * Case_TimeStepUpdate / float(S);
    PlaneWave_IncidentTable[i] = Excitation_Waveform(int(i / S), t);
  }
}

void tf_sf_init_planewave_TEL() {
  // Can be called again for a new incidence: old tables are freed and the faces and local box are
  // derived from their received values. The box must reach its final size before the tables are
  // allocated, since their extents come from it.
  if (!Case_PlaneWave) return;
  // 1. The box on this subdomain, afresh from the global box.
  const IndexBox local = Grid_LocalPart({{PlaneWave_Box[0], PlaneWave_Box[2], PlaneWave_Box[4]},
                                         {PlaneWave_Box[1], PlaneWave_Box[3], PlaneWave_Box[5]}});
  for (int a = 0; a < 3; ++a) {
    PlaneWave_LocalBox[2 * a] = local.lo[a];
    PlaneWave_LocalBox[2 * a + 1] = local.hi[a];
  }
  // 2.
  PlaneWave_FreeMem();
  // 3. Direction of propagation.
  const float ct = PlaneWave_Angles[2], st = PlaneWave_Angles[3];
  const float cp = PlaneWave_Angles[4], sp = PlaneWave_Angles[5];
  // The wave travels against the direction the angles point to: with ct = 1 and st = 0 the vector
  // is (0, 0, -1), a wave going down z from above.
  const float k[3] = {cp * -st, -st * sp, -ct};
  // 4., 5. Flat axes and the faces they inject on, derived afresh from the
  // received faces for every incidence.
  int flat[3];
  for (int a = 0; a < 3; ++a) {
    // The global box decides this, so all workers reach the same answer.
    const bool isFlat = PlaneWave_Box[2 * a] == PlaneWave_Box[2 * a + 1];
    flat[a] = isFlat ? (k[a] >= 0.0f ? 1 : -1) : 0;
  }
  for (int f = 0; f < 6; ++f) PlaneWave_FaceOn[f] = PlaneWave_FaceActive[f];
  if (!Case_Is2D) {
    for (int a = 0; a < 3; ++a) {
      // A flat box is a single sheet. Only the face on the side the wave comes from may inject, or
      // the two coinciding faces would both act at one layer. For a box flat along z and a wave
      // going down, face 4 is cleared and face 5 stays.
      if (!flat[a]) continue;
      for (int f = 0; f < 6; ++f)
        if (f / 2 != a) PlaneWave_FaceOn[f] = 0;
      PlaneWave_FaceOn[flat[a] > 0 ? 2 * a + 1 : 2 * a] = 0;
    }
  }
  // 6., 7. Contact with the absorbing layers, the reference shifts and the
  // extension of the local box into this worker's layers.
  float offLo[3] = {0.0f, 0.0f, 0.0f}, offHi[3] = {0.0f, 0.0f, 0.0f};
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    // Only an axis lying in a sheet is treated here, that is, one with a flat axis beside it.
    // There the sheet runs on through the absorbing layers it touches.
    if (!flat[b] && !flat[c]) continue;
    const bool touchLo = Face_PmlCellsGlobal[2 * a] > 0 && PlaneWave_Box[2 * a] == 0;
    const bool touchHi =
        Face_PmlCellsGlobal[2 * a + 1] > 0 && PlaneWave_Box[2 * a + 1] == Case_CellCount[a];
    if (touchLo) {
      // The shift uses the global layer count, so the workers agree on the reference point. The
      // local box grows only on a worker that owns layers at this end.
      offLo[a] = -float(Face_PmlCellsGlobal[2 * a]) * firstWidth(a);
      if (Face_PmlCells[2 * a] > 0) PlaneWave_LocalBox[2 * a] -= Face_PmlCells[2 * a];
    }
    if (touchHi) {
      offHi[a] = float(Face_PmlCellsGlobal[2 * a + 1]) * lastWidth(a);
      if (Face_PmlCells[2 * a + 1] > 0) PlaneWave_LocalBox[2 * a + 1] += Face_PmlCells[2 * a + 1];
    }
  }
  // 9. Reference point of the surface delays: one cell outside the box on
  // the side the wave comes from.
  float r[3];
  // With the point on that side, both factors of a term (x - r) k have the same sign, so the
  // travel distance to a surface point is not negative, even for H half a cell outside the box.
  for (int a = 0; a < 3; ++a)
    r[a] = k[a] < 0.0f ? nodeAt(a, PlaneWave_Box[2 * a + 1] + 1) + offHi[a]
                       : nodeAt(a, PlaneWave_Box[2 * a] - 1) + offLo[a];
  // 10. Domain corner, direction, formulation, corner delay and length.
  float corner[3];
  float extent2 = 0.0f;
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  for (int a = 0; a < 3; ++a) {
    const float* node = *Grid_GlobalAxis(a).node;
    const int n = Case_CellCount[a];
    // The corner where k . r is smallest, which the wave reaches before the rest of the domain.
    corner[a] = k[a] < 0.0f ? node[n] : node[0];
    const int u = Update_RangeE[2 * a] + Face_PmlCells[2 * a];
    const float* localNode = *Grid_LocalAxis(a).node;
    // Carries the corner into the local frame by the offset between global and local coordinates
    // at one shared node. With the corner at 0, that node at 5 globally and at 2 locally, the
    // origin becomes -3.
    PlaneWave_Origin[a] = corner[a] - nodeAt(a, toGlobal(a)[u]) + localNode[u];
    PlaneWave_Direction[a] = k[a];
    const float extent = node[n] - node[0];
    extent2 += extent * extent;
  }
  // PlaneWave_InitConfig, both update calls and the resume block test this flag, so they depend on
  // this set-up having run.
  Case_ScatteredOnly = PlaneWave_ScatteredFieldBox();
  // Here the grid origin is added, so the corner delay refers to absolute coordinates, unlike
  // PlaneWave_Origin.
  const float dot = (corner[0] + origin[0]) * k[0] + (corner[1] + origin[1]) * k[1] +
                    (corner[2] + origin[2]) * k[2];
  PlaneWave_CornerDelay = float(double(dot) * Solver_InvLightSpeed);
  const float L = std::sqrt(extent2);
  // No point lies farther along k from the corner than the domain diagonal L, so by this step the
  // waveform has passed everywhere. With 1000 samples, no delay and L / c = 40.2 steps, the count
  // is 1000 + 3 + 41 = 1044.
  PlaneWave_Steps = int(double(Case_WaveformCount) + 3.0 +
                        std::ceil((double(PlaneWave_Delay) + double(L) * Solver_InvLightSpeed) *
                                  double(Case_TimeStepUpdateInv)));
  // 11. The incident table.
  PlaneWave_BuildIncidentTable();
  // 12. Delay tables of the active faces.
  for (int f = 0; f < 6; ++f)
    if (PlaneWave_FaceOn[f])
      for (int s = 0; s < 4; ++s) PlaneWave_SurfaceDelays[f][s] = allocTable(f);
  for (int f = 0; f < 6; ++f)
    if (PlaneWave_FaceOn[f])
      for (int s = 0; s < 4; ++s) fillDelays(f, s, r, k);
  // 13. Amplitude tables of the windowed wave.
  if (Case_PlaneWaveWindow == 1) {
    for (int f = 0; f < 6; ++f) {
      if (!PlaneWave_FaceOn[f]) continue;
      std::size_t rows, cols;
      tableSize(f, rows, cols);
      for (int s = 0; s < 4; ++s) {
        float** t = PlaneWave_WindowAmplitudes[f][s] = allocTable(f);
        // The whole table gets the uniform amplitude first; the tapering below then scales the
        // part in use.
        const float value = incidentValue(slotComponent(f, s));
#pragma omp parallel for schedule(static)
        for (std::size_t u = 0; u < rows; ++u)
          for (std::size_t v = 0; v < cols; ++v) t[u][v] = value;
      }
    }
    for (int f = 0; f < 6; ++f)
      if (PlaneWave_FaceOn[f])
        for (int s = 0; s < 4; ++s) taperAmplitudes(f, s, k);
    static bool warned = false;
    // Magnetic updates take the untapered corrections for both E and H. The static flag limits the
    // message to once per process, though this set-up runs again for further incidences.
    if (Case_MagneticFlag == 1 && !warned && Mpi_WorkerIndex == 0) {
      warned = true;
      std::printf("Warning: the case has magnetic materials; its plane wave is injected without "
                  "the beam taper.\n");
      std::fflush(stdout);
    }
  }
}


void PlaneWave_FreeMem() {
  // The set-up calls this on each run before it allocates. The pointers end up null, so the
  // corrections find no tables until new ones are built.
  for (int f = 0; f < 6; ++f)
    for (int s = 0; s < 4; ++s) {
      freeTable(PlaneWave_SurfaceDelays[f][s]);
      freeTable(PlaneWave_WindowAmplitudes[f][s]);
    }
  Array_Free1D(PlaneWave_IncidentTable);
  PlaneWave_IncidentTable = nullptr;
}

// The kind picks the H coefficient and amplitude: HFree is vacuum and uniform, HWindow is vacuum
// and tapered, HLossy takes the permeability from the cell map and is uniform.
void Hxupdate_lossless_planewave_ts(int step) { correctComponent(step, 3, Kind::HFree); }
void Hyupdate_lossless_planewave_ts(int step) { correctComponent(step, 4, Kind::HFree); }
void Hzupdate_lossless_planewave_ts(int step) { correctComponent(step, 5, Kind::HFree); }
void Hxupdate_lossless_window_planewave_ts(int step) { correctComponent(step, 3, Kind::HWindow); }
void Hyupdate_lossless_window_planewave_ts(int step) { correctComponent(step, 4, Kind::HWindow); }
void Hzupdate_lossless_window_planewave_ts(int step) { correctComponent(step, 5, Kind::HWindow); }
void Hxupdate_lossy_planewave_ts(int step) { correctComponent(step, 3, Kind::HLossy); }
void Hyupdate_lossy_planewave_ts(int step) { correctComponent(step, 4, Kind::HLossy); }
void Hzupdate_lossy_planewave_ts(int step) { correctComponent(step, 5, Kind::HLossy); }
void Exupdate_planewave_ts(int step) { correctComponent(step, 0, Kind::E); }
void Eyupdate_planewave_ts(int step) { correctComponent(step, 1, Kind::E); }
void Ezupdate_planewave_ts(int step) { correctComponent(step, 2, Kind::E); }
void Exupdate_window_planewave_ts(int step) { correctComponent(step, 0, Kind::EWindow); }
void Eyupdate_window_planewave_ts(int step) { correctComponent(step, 1, Kind::EWindow); }
void Ezupdate_window_planewave_ts(int step) { correctComponent(step, 2, Kind::EWindow); }

void PlaneWave_InitGroup(int group) {
  if (!Case_PlaneWave) return;
  // The angles must be in place before the geometry is derived from them.
  PlaneWave_SetIncidence(group);
  tf_sf_init_planewave_TEL();
}

void PlaneWave_InitConfig() {
  // The incident pole records exist only in the scattered-field formulation, which the group
  // set-up has to have decided already.
  if (!Case_PlaneWave || !Case_ScatteredOnly) return;
  PlaneWave_Dispersive_Init();
}

void PlaneWave_FreeConfig() {
  if (!Case_PlaneWave || !Case_ScatteredOnly) return;
  PlaneWave_DM_FreeMem();
}

void PlaneWave_UpdateH(int step, bool magnetic) {
  if (!Case_PlaneWave) return;
  // Four cases act. The fifth, a scattered-field run without magnetic materials, does nothing: the
  // incident H satisfies the vacuum update by itself, so there is no source to add.
  if (magnetic && Case_ScatteredOnly) {
    H_update_planewave_sonly(step);
  } else if (magnetic) {
    Hxupdate_lossy_planewave_ts(step);
    Hyupdate_lossy_planewave_ts(step);
    Hzupdate_lossy_planewave_ts(step);
  } else if (!Case_ScatteredOnly && Case_PlaneWaveWindow) {
    Hxupdate_lossless_window_planewave_ts(step);
    Hyupdate_lossless_window_planewave_ts(step);
    Hzupdate_lossless_window_planewave_ts(step);
  } else if (!Case_ScatteredOnly) {
    Hxupdate_lossless_planewave_ts(step);
    Hyupdate_lossless_planewave_ts(step);
    Hzupdate_lossless_planewave_ts(step);
  }
}

void PlaneWave_UpdateE(int step, bool magnetic) {
  if (!Case_PlaneWave) return;
  // The material source comes first, then the dispersive part, which adds to the same E arrays.
  // The magnetic flag plays no role in this formulation.
  if (Case_ScatteredOnly) {
    E_update_planewave_sonly(step);
    if (Case_DispersiveE) {
      Exupdate_planewave_dsonly(step);
      Eyupdate_planewave_dsonly(step);
      Ezupdate_planewave_dsonly(step);
    }
  } else if (!magnetic && Case_PlaneWaveWindow) {
    Exupdate_window_planewave_ts(step);
    Eyupdate_window_planewave_ts(step);
    Ezupdate_window_planewave_ts(step);
  } else {
    // Also taken by a windowed wave in a magnetic case, so that E and H are both corrected with
    // the uniform amplitude.
    Exupdate_planewave_ts(step);
    Eyupdate_planewave_ts(step);
    Ezupdate_planewave_ts(step);
  }
}

// ---------------------------------------------------------------------------
// Scattered-field formulation: the field arrays hold the scattered wave and
// every cell that is not vacuum receives the part of the incident wave that
// vacuum would not carry.

DM_Cell_Record* PlaneWave_DMCellsE = nullptr;
// Leaves out the one extra record that is allocated; loops over the block therefore run to this
// index inclusive.
int32_t PlaneWave_DMCountE = 0;

namespace {

// Components of the incident field no larger than this are left out of the scattered-field source.
constexpr float kAmplitudeFloor = 1e-4f;
// Half a time step counted in table entries.
constexpr int kHalfStep = PlaneWave_Subdivisions / 2;

// Coordinates along axis a of the Yee position of component c.
const float* yeeCoordinates(int c, int a) {
  const bool centre = onCentre(c, a);
  switch (a) {
    case 0:
      return centre ? Local_CellCentreX : Local_NodeX;
    case 1:
      return centre ? Local_CellCentreY : Local_NodeY;
    default:
      return centre ? Local_CellCentreZ : Local_NodeZ;
  }
}

// The PML-trimmed index box of component c on this worker, inclusive: E
// stops one index earlier along its own axis, H one later.
bool sourceBox(int c, int lo[3], int hi[3]) {
  const int* R = isE(c) ? Update_RangeE : Update_RangeH;
  // On a false return the later axes of lo and hi are not filled.
  for (int a = 0; a < 3; ++a) {
    lo[a] = R[2 * a] + Face_PmlCells[2 * a];
    hi[a] = R[2 * a + 1] - Face_PmlCells[2 * a + 1];
    if (a == c % 3) hi[a] += isE(c) ? -1 : 1;
    if (lo[a] > hi[a]) return false;
  }
  return true;
}

// Table position (in steps) of the incident wave at reference step ref for
// the point (x, y, z), in double precision from a single-precision sum.
double tablePosition(double ref, float x, float y, float z) {
  const float* o = PlaneWave_Origin;
  const float* k = PlaneWave_Direction;
  const float dot = k[0] * (x - o[0]) + k[1] * (y - o[1]) + k[2] * (z - o[2]);
  return ref - (double(PlaneWave_Delay) + double(dot) * Solver_InvLightSpeed) * double(Case_TimeStepUpdateInv);
}

// True when the window 0.5 <= s <= N excludes every corner of the box, so
// that the wave is nowhere inside it.
bool boxOutsideWindow(int c, const int lo[3], const int hi[3], double ref) {
  const float* X = yeeCoordinates(c, 0);
  const float* Y = yeeCoordinates(c, 1);
  const float* Z = yeeCoordinates(c, 2);
  double smin = 0.0, smax = 0.0;
  // The arrival delay is linear in position, so the earliest and latest table positions occur at
  // corners.
  for (int corner = 0; corner < 8; ++corner) {
    const int i = corner & 1 ? hi[0] : lo[0];
    const int j = corner & 2 ? hi[1] : lo[1];
    const int k = corner & 4 ? hi[2] : lo[2];
    const double s = tablePosition(ref, X[i], Y[j], Z[k]);
    if (corner == 0 || s < smin) smin = s;
    if (corner == 0 || s > smax) smax = s;
  }
  return smax < 0.5 || smin > double(Case_WaveformCount);
}

float amplitudeOf(int c) { return isE(c) ? PlaneWave_E0[c] : PlaneWave_H0[c - 3]; }

// The source term of component c on thread b's slab of x indices.  Along z
// the cells are taken in aligned groups of four; lanes outside the box are
// masked, and a group wholly outside the incident window is skipped.
void scatteredSource(int c, int n, int b, int T) {
  // Called by all threads of a team with the same c and n. The incident table must exist, and for
  // H the H material map too, as neither is checked here.
  if (n >= PlaneWave_Steps || T < 1) return;
  int lo[3], hi[3];
  if (!sourceBox(c, lo, hi)) return;
  const bool electric = isE(c);
  // The source is centred on the update interval: E advances from n - 1/2 to n + 1/2, so its
  // middle is n; for H it is n - 1/2.
  const double ref = electric ? double(n) : double(n) - 0.5;
  if (boxOutsideWindow(c, lo, hi, ref)) return;
  const int count = hi[0] - lo[0] + 1;
  // Slab limits are proportional, without gaps or overlap: 10 planes on 4 threads start at 0, 2, 5
  // and 7. Threads thus write separate cells and need no lock. The 64-bit product avoids overflow.
  const int iBegin = lo[0] + int((int64_t(b) * count) / T);
  const int iEnd = lo[0] + int((int64_t(b + 1) * count) / T);
  if (iBegin >= iEnd) return;

  const int a = c % 3;
  const float* X = yeeCoordinates(c, 0);
  const float* Y = yeeCoordinates(c, 1);
  const float* Z = yeeCoordinates(c, 2);
  const float* o = PlaneWave_Origin;
  const float* kv = PlaneWave_Direction;
  const float amp = amplitudeOf(c);
  const float dt = Case_TimeStepUpdate;
  const float free = electric ? Solver_Eps0F : Solver_Mu0F;
  const float* table = PlaneWave_IncidentTable;
  float*** F = fieldOf(c);
  const __m128 vRef = _mm_set1_ps(float(ref));
  const __m128 vInvC = _mm_set1_ps(Solver_InvLightSpeedF);
  const __m128 vDelay = _mm_set1_ps(PlaneWave_Delay);
  const __m128 vInvDt = _mm_set1_ps(Case_TimeStepUpdateInv);
  const __m128 vKz = _mm_set1_ps(kv[2]);
  const __m128 vZ0 = _mm_set1_ps(o[2]);
  const __m128 vHalf = _mm_set1_ps(0.5f);
  const __m128 vLast = _mm_set1_ps(float(Case_WaveformCount));
  const __m128 vSub = _mm_set1_ps(float(PlaneWave_Subdivisions));
  // Rounds down to a multiple of four: a low bound of 5 starts at 4. The last group may run up to
  // three cells beyond the high bound, so the rows must have room for whole groups.
  const int kFirst = lo[2] - (lo[2] & 3);

  for (int i = iBegin; i < iEnd; ++i) {
    const __m128 vPx = _mm_set1_ps(kv[0] * (X[i] - o[0]));
    for (int j = lo[1]; j <= hi[1]; ++j) {
      const __m128 vPy = _mm_set1_ps(kv[1] * (Y[j] - o[1]));
      float* row = F[i][j];
      for (int k0 = kFirst; k0 <= hi[2]; k0 += 4) {
        int kk[4];
        float zz[4];
        for (int l = 0; l < 4; ++l) {
          const int k = k0 + l;
          const bool inside = k >= lo[2] && k <= hi[2];
          // A lane outside the box is marked -1 and borrows the coordinate at the high bound,
          // which keeps the read inside Z.
          kk[l] = inside ? k : -1;
          zz[l] = Z[inside ? k : hi[2]];
        }
        const __m128 vz = _mm_loadu_ps(zz);
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vKz, _mm_sub_ps(vz, vZ0)), vPx), vPy);
        const __m128 s = _mm_sub_ps(vRef, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(sum, vInvC), vDelay), vInvDt));
        const __m128 inWindow = _mm_and_ps(_mm_cmpge_ps(s, vHalf), _mm_cmple_ps(s, vLast));
        const int mask = _mm_movemask_ps(inWindow);
        if (mask == 0) continue;
        alignas(16) int32_t m[4];
        // All four lanes are converted, even those outside the window; their entries may be out of
        // range and are not used below.
        _mm_store_si128(reinterpret_cast<__m128i*>(m), _mm_cvttps_epi32(_mm_mul_ps(s, vSub)));
        alignas(16) float term[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int lanes = 0;
        for (int l = 0; l < 4; ++l) {
          if (kk[l] < 0 || !(mask & (1 << l))) continue;
          lanes |= 1 << l;
          // The window test makes these reads valid: s >= 0.5 puts m at half a step or more, so gm
          // starts at entry 0 or later, and gp stays within the two extra steps at the end of the
          // table.
          const float gm = table[m[l] - kHalfStep], g0 = table[m[l]], gp = table[m[l] + kHalfStep];
          if (electric) {
            const E_Material_Record* r = Material_CellMap[i][j][kk[l]];
            // Conduction current at mid-step plus the polarisation change over the step, both
            // beyond what vacuum has. With sigma = 0 and eps_r = 3 it is cb x amp x 2 eps0 (gp -
            // gm); in vacuum both parts vanish.
            term[l] = r->cb[a] * amp * (r->sigma[a] * dt * g0 + (r->eps_r[a] - 1.0f) * free * (gp - gm));
          } else {
            const M_Material_Record* r = Material_CellMapH[i][j][kk[l]];
            term[l] = r->db[a] * amp * (r->sigma_m[a] * dt * g0 + (r->mu_r[a] - 1.0f) * free * (gp - gm));
          }
        }
        if (lanes == 0) continue;
        // _mm_set_epi32 takes the highest lane first, hence the order 8, 4, 2, 1. Lanes that are
        // not selected get their old field value written back.
        const __m128 laneMask = _mm_castsi128_ps(_mm_set_epi32(lanes & 8 ? -1 : 0, lanes & 4 ? -1 : 0,
                                                               lanes & 2 ? -1 : 0, lanes & 1 ? -1 : 0));
        const __m128 f = _mm_loadu_ps(row + k0);
        _mm_storeu_ps(row + k0, _mm_blendv_ps(f, _mm_sub_ps(f, _mm_load_ps(term)), laneMask));
      }
    }
  }
}

// The records of component c in the incident copy of the dispersive list.
void dispersiveRange(int c, int32_t& first, int32_t& end) {
  first = 0;
  // The list holds all Ex records, then Ey, then Ez. With counts 3, 2 and 4 the Ez records are 5
  // to 8.
  for (int a = 0; a < c; ++a) first += DM_CountE[a];
  end = first + DM_CountE[c];
}

// The incident-field pole update of component c and its polarisation term.
void dispersiveIncident(int c, int n) {
  if (!Case_DispersiveE || !PlaneWave_DMCellsE) return;
  int32_t first, end;
  dispersiveRange(c, first, end);
  // There is no test against PlaneWave_Steps: the pole states keep ringing after the wave has
  // left, so this has to run at every step, in order.
  if (first >= end) return;
  const float* X = yeeCoordinates(c, 0);
  const float* Y = yeeCoordinates(c, 1);
  const float* Z = yeeCoordinates(c, 2);
  const float amp = PlaneWave_E0[c];
  const float* table = PlaneWave_IncidentTable;
  const float last = float(Case_WaveformCount);
  const bool realOnly = DM_RealPolesOnly != 0;
  float*** F = fieldOf(c);
  E_Material_Record**** map = Material_CellMap;
#pragma omp parallel for schedule(static)
  for (int32_t e = first; e < end; ++e) {
    DM_Cell_Record& r = PlaneWave_DMCellsE[e];
    const float s = float(tablePosition(double(n), X[r.i], Y[r.j], Z[r.k]));
    // The window is tested at step n, but the value is read half a step later, at n + 1/2, the
    // time of the new E.
    const float inc = (s >= 0.5f && s <= last)
                          ? amp * table[int(s * float(PlaneWave_Subdivisions)) + kHalfStep]
                          : 0.0f;
    // The incident value left by the previous call. Skipping a step or running one twice would
    // pair the wrong samples.
    const float prev = r.storedField;
    const E_Material_Record* m = map[r.i][r.j][r.k];
    const Dispersive_Model* model = m ? m->dispersiveModel : nullptr;
    float sum = 0.0f;
    if (model) {
      const float* Wr = model->newRe[c];
      const float* Vr = model->oldRe[c];
      const float* Dr = model->factorRe[c];
      float* re = r.realState;
      if (realOnly) {
        for (int p = 0; p < r.poleCount; ++p) {
          // The sum takes the state before it is advanced; swapping these two lines would add the
          // polarisation of the next step.
          sum += re[p];
          re[p] = Wr[p] * inc + Vr[p] * prev + Dr[p] * re[p];
        }
      } else {
        const float* Wi = model->newIm[c];
        const float* Vi = model->oldIm[c];
        const float* Di = model->factorIm[c];
        float* im = r.imagState;
        for (int p = 0; p < r.poleCount; ++p) {
          sum += re[p];
          // Both old parts are kept, because the complex product for im still needs the real part
          // that the next line overwrites.
          const float oldRe = re[p], oldIm = im[p];
          re[p] = Wr[p] * inc + Vr[p] * prev + Dr[p] * oldRe - Di[p] * oldIm;
          im[p] = Wi[p] * inc + Vi[p] * prev + Dr[p] * oldIm + Di[p] * oldRe;
        }
      }
    }
    // Stored even for a cell without a model, so the history stays in step with the wave.
    r.storedField = inc;
    if (m) F[r.i][r.j][r.k] += sum * m->dispersiveScale[c];
  }
}

int64_t dispersiveRecordCount() { return int64_t(DM_CountE[0]) + DM_CountE[1] + DM_CountE[2]; }

}  // namespace

// These six are meant for the inside of a parallel region: b is the thread's number and T the size
// of the team.
void PlaneWave_ScatteredSource_Ex(int n, int b, int T) { scatteredSource(0, n, b, T); }
void PlaneWave_ScatteredSource_Ey(int n, int b, int T) { scatteredSource(1, n, b, T); }
void PlaneWave_ScatteredSource_Ez(int n, int b, int T) { scatteredSource(2, n, b, T); }
void PlaneWave_ScatteredSource_Hx(int n, int b, int T) { scatteredSource(3, n, b, T); }
void PlaneWave_ScatteredSource_Hy(int n, int b, int T) { scatteredSource(4, n, b, T); }
void PlaneWave_ScatteredSource_Hz(int n, int b, int T) { scatteredSource(5, n, b, T); }

void E_update_planewave_sonly(int step) {
  const bool on[3] = {std::fabs(PlaneWave_E0[0]) > kAmplitudeFloor, std::fabs(PlaneWave_E0[1]) > kAmplitudeFloor,
                      std::fabs(PlaneWave_E0[2]) > kAmplitudeFloor};
  if (!on[0] && !on[1] && !on[2]) return;
#pragma omp parallel
  {
    const int b = omp_get_thread_num(), T = omp_get_num_threads();
    // No barrier is needed between components, since each writes its own field array.
    if (on[0]) PlaneWave_ScatteredSource_Ex(step, b, T);
    if (on[1]) PlaneWave_ScatteredSource_Ey(step, b, T);
    if (on[2]) PlaneWave_ScatteredSource_Ez(step, b, T);
  }
}

void H_update_planewave_sonly(int step) {
  // Without an H material map there is nothing to compare with vacuum, and scatteredSource would
  // read through the null pointer.
  if (!Material_CellMapH) return;
  const bool on[3] = {std::fabs(PlaneWave_H0[0]) > kAmplitudeFloor, std::fabs(PlaneWave_H0[1]) > kAmplitudeFloor,
                      std::fabs(PlaneWave_H0[2]) > kAmplitudeFloor};
  if (!on[0] && !on[1] && !on[2]) return;
#pragma omp parallel
  {
    const int b = omp_get_thread_num(), T = omp_get_num_threads();
    if (on[0]) PlaneWave_ScatteredSource_Hx(step, b, T);
    if (on[1]) PlaneWave_ScatteredSource_Hy(step, b, T);
    if (on[2]) PlaneWave_ScatteredSource_Hz(step, b, T);
  }
}

void Exupdate_planewave_dsonly(int step) { dispersiveIncident(0, step); }
void Eyupdate_planewave_dsonly(int step) { dispersiveIncident(1, step); }
void Ezupdate_planewave_dsonly(int step) { dispersiveIncident(2, step); }

void PlaneWave_Dispersive_Init() {
  // The old records go first, so a repeated call does not leak them.
  PlaneWave_DM_FreeMem();
  if (!Case_DispersiveE || !DM_CellsE) return;
  const int64_t count = dispersiveRecordCount();
  // One record more than needed is allocated, so the block is not empty even with a count of 0.
  // The freeing, reset and resume code all count this extra record.
  PlaneWave_DMCellsE = DM_AllocateCellRecords(int(count + 1), DM_MaxPolesE);
  if (!PlaneWave_DMCellsE) Memory_AllocationError("PlaneWave_Dispersive_Init");
  PlaneWave_DMCountE = int32_t(count);
  for (int64_t e = 0; e < count; ++e) {
    DM_Cell_Record& r = PlaneWave_DMCellsE[e];
    // Only position and pole count are copied. The states belong to the incident wave and are kept
    // apart from those of the scattered field.
    r.i = DM_CellsE[e].i;
    r.j = DM_CellsE[e].j;
    r.k = DM_CellsE[e].k;
    r.poleCount = DM_CellsE[e].poleCount;
  }
}

void PlaneWave_DM_FreeMem() {
  // The number passed must equal the number allocated, the extra record included, so the count may
  // be cleared only afterwards.
  if (PlaneWave_DMCellsE) DM_FreeCellRecords(PlaneWave_DMCellsE, PlaneWave_DMCountE + 1);
  PlaneWave_DMCellsE = nullptr;
  PlaneWave_DMCountE = 0;
}

void PlaneWave_ResetGroup() {
  if (!PlaneWave_DMCellsE) return;
  const std::size_t P = std::size_t(DM_MaxPolesE);
  for (int32_t e = 0; e <= PlaneWave_DMCountE; ++e) {
    DM_Cell_Record& r = PlaneWave_DMCellsE[e];
    r.storedField = 0.0f;
    // Clears room for the largest pole count, not just the record's own, because the resume block
    // stores that full width. Without the reset the next incidence would start with the
    // polarisation of the last one.
    std::fill(r.realState, r.realState + P, 0.0f);
    if (r.imagState) std::fill(r.imagState, r.imagState + P, 0.0f);
  }
}

int64_t PlaneWave_ResumeBytes() {
  if (!Case_PlaneWave || !Case_ScatteredOnly || !Case_DispersiveE || DM_MaxPolesE == 0 ||
      !PlaneWave_DMCellsE)
    return 0;
  // Four bytes for the stored field and for each state value. Ten edges with three complex poles
  // take 11 x 4 x (1 + 6) = 308 bytes; with real poles only, 11 x 4 x (1 + 3) = 176.
  return (int64_t(PlaneWave_DMCountE) + 1) * 4 * (1 + int64_t(DM_MaxPolesE) * (DM_RealPolesOnly ? 1 : 2));
}

bool PlaneWave_WriteResume(Data_Stream& out) {
  if (PlaneWave_ResumeBytes() == 0) return out.ok();
  const std::size_t bytes = std::size_t(DM_MaxPolesE) * sizeof(float);
  for (int32_t e = 0; e <= PlaneWave_DMCountE; ++e) {
    const DM_Cell_Record& r = PlaneWave_DMCellsE[e];
    // The order per record is stored field, real states, imaginary states. PlaneWave_ReadResume
    // and the byte count follow the same layout, so the three must change together.
    out.writeF32(r.storedField);
    out.writeRawBlock(r.realState, bytes);
    if (!DM_RealPolesOnly) out.writeRawBlock(r.imagState, bytes);
  }
  return out.ok();
}

bool PlaneWave_ReadResume(Data_Stream& in, std::string* why) {
  auto refuse = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  const int64_t needed = PlaneWave_ResumeBytes();
  // Nothing was written for such a case, so nothing is read and the stream stays where it is.
  if (needed == 0) return true;
  if (!in.ok()) return refuse("the stream failed before the incident dispersive block");
  const int64_t left = in.remaining();
  // Checking the size first allows a message with the numbers, before memory is taken or the
  // stream moves.
  if (left < needed) {
    char text[220];
    std::snprintf(text, sizeof text,
                  "the incident dispersive block needs %lld bytes for %lld edges of %d poles, %lld are left",
                  static_cast<long long>(needed), static_cast<long long>(PlaneWave_DMCountE) + 1,
                  int(DM_MaxPolesE), static_cast<long long>(left));
    return refuse(text);
  }
  // Read aside first: a refused block leaves the states as they were.
  const std::size_t n = std::size_t(PlaneWave_DMCountE) + 1;
  const std::size_t P = std::size_t(DM_MaxPolesE);
  const std::size_t arrays = DM_RealPolesOnly ? 1 : 2;
  std::vector<float> stored(n);
  std::vector<float> states(n * P * arrays);
  for (std::size_t e = 0; e < n; ++e) {
    stored[e] = in.readF32();
    // A record's arrays lie one behind the other, P floats apiece. With P = 3 and two arrays, the
    // imaginary states of record 2 start at (2 x 2 + 1) x 3 = 15.
    for (std::size_t a = 0; a < arrays; ++a)
      in.readRawBlock(states.data() + (e * arrays + a) * P, P * sizeof(float));
    if (!in.ok()) return refuse("the incident dispersive block could not be read whole");
  }
  // From here on nothing can fail, so the records are overwritten together or not at all.
  for (std::size_t e = 0; e < n; ++e) {
    DM_Cell_Record& r = PlaneWave_DMCellsE[e];
    r.storedField = stored[e];
    const float* s = states.data() + e * arrays * P;
    std::copy(s, s + P, r.realState);
    if (arrays == 2) std::copy(s + P, s + 2 * P, r.imagState);
  }
  return true;
}
