/*
 * Turns resistors, capacitors and inductors on grid edges into edge materials, steps the inductor
 * currents and reports the medium of excited wave ports. A caller gets sigma or eps from an
 * element's geometry and then writes it into the cell map. Inductors need both halves: the sigma
 * in the map is also the gain that the current update reads at run time. Inductor records outlive
 * a configuration while their arrays do not, so the arrays must be allocated again before stepping
 * or checkpointing. Checkpoint reading and the port reductions depend on the order of the global
 * lists.
 */
#include "Lumped_elements.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "circuit/Circuit_Output.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "materials/MaterialNode.h"
#include "sources/Excitation_Source.h"

// ---- lumped elements ----------------------------------------------------------

LumpedElementNode* LumpedElement_List = nullptr;
std::vector<LumpedElementWhole> LumpedElement_Wholes;

void LumpedElement_KeepWhole(int kind, int direction, const int ends[6], const std::string& name) {
  // Direction codes are 2 * axis + 1, so 1, 3 and 5 give axes 0, 1 and 2; LumpedElement_WriteEdges
  // forms the code from the axis the other way round.
  const int axis = direction == 1 ? 0 : (direction == 3 ? 1 : (direction == 5 ? 2 : -1));
  if (axis < 0) return;
  LumpedElementWhole w;
  w.kind = kind;
  w.axis = axis;
  for (int t = 0; t < 6; ++t) w.ends[t] = ends[t];
  w.name = name;
  LumpedElement_Wholes.push_back(std::move(w));
}

namespace {

const float* nodesOf(int axis) {
  return axis == 0 ? Grid_NodeX : (axis == 1 ? Grid_NodeY : Grid_NodeZ);
}
const float* widthsOf(int axis) {
  return axis == 0 ? Grid_CellWidthX : (axis == 1 ? Grid_CellWidthY : Grid_CellWidthZ);
}

// Vacuum permittivity of the capacitor formula.
constexpr double kNearZero = 1e-10;

}  // namespace

// The half cells make this the width that a line of edges occupies across its axis. With 1 mm
// cells, a = b = 3 gives 0 + 0.5 * (1 + 1) = 1 mm, and a = 3, b = 5 gives 3 mm. Node 0 has no cell
// a - 1, so the whole of width[b] stands in there.
double LumpedElement_Extent(int axis, int a, int b) {
  const float* node = nodesOf(axis);
  const float* width = widthsOf(axis);
  const double span = std::fabs(double(node[b]) - double(node[a]));
  if (a < 1) return span + double(width[b]);
  return span + 0.5 * (double(width[a - 1]) + double(width[b]));
}

LumpedElementMaterial LumpedElement_Material(int kind, const float values[2], int direction,
                                             const int ends[6]) {
  LumpedElementMaterial m;
  const int axis = direction == 1 ? 0 : (direction == 3 ? 1 : (direction == 5 ? 2 : -1));
  if (axis < 0) return m;
  m.axis = axis;
  const int lo[3] = {ends[0], ends[1], ends[2]}, hi[3] = {ends[3], ends[4], ends[5]};
  const float* node = nodesOf(axis);
  // No absolute value is taken along the axis, unlike in LumpedElement_Extent, so the ends must
  // rise along it.
  double length = double(node[hi[axis]]) - double(node[lo[axis]]);
  double area = 1.0;
  for (int t = 1; t <= 2; ++t) {
    const int a = (axis + t) % 3;
    area *= double(float(LumpedElement_Extent(a, lo[a], hi[a])));
  }
  length = double(float(length));
  area = double(float(area));
  // A line along one axis (a line with both transverse pairs equal counts
  // as a z line) that ends on a mirror face of its axis.
  int lineAxis = -1;
  // The shape decides here, not the direction code. A box that spans more than one axis matches
  // none of the tests and is not doubled, even where it touches a mirror.
  if (lo[1] == hi[1] && lo[0] == hi[0]) lineAxis = 2;
  else if (lo[1] == hi[1] && lo[2] == hi[2]) lineAxis = 0;
  else if (lo[0] == hi[0] && lo[2] == hi[2]) lineAxis = 1;
  if (lineAxis >= 0) {
    const int a = lo[lineAxis], b = hi[lineAxis];
    const bool low = (a == 0 || b == 0) && Face_IsMirror(Face_KindGlobal[2 * lineAxis]);
    const bool high = (a == Case_CellCount[lineAxis] || b == Case_CellCount[lineAxis]) &&
                      Face_IsMirror(Face_KindGlobal[2 * lineAxis + 1]);
    if (low || high) {
      // The image continues the element beyond the face. For 50 ohm on 1 mm and 1 square mm, sigma
      // is 20 S/m, and 40 S/m against a mirror.
      length *= 2.0;
      m.mirrored = true;
    }
  }
  m.length = length;
  m.area = area;
  if (kind == 0) {
    const double R = values[0];
    m.setsSigma = true;
    m.sigma = std::fabs(R) < kNearZero ? Material_PECSigma : float(length / (R * area));
  } else if (kind == 1) {
    const double C = values[0];
    m.setsEps = true;
    // The 1.0 is the empty cell's own share: 1 pF on 1 mm and 1 square mm gives about 1 + 113 =
    // 114.
    m.eps = float(1.0 + (C * length / area) / Solver_Eps0);
  } else if (kind == 2) {
    const double L = values[0], R = values[1], dt = double(Case_TimeStep);
    m.setsSigma = true;
    // Half the current gain per step, because updateOne multiplies it by the sum of two E values,
    // not their mean. With 1 nH, no R, a 1 ps step, 1 mm and 1 square mm it is 1e-15 / 2e-15 = 0.5
    // S/m. With neither L nor R the element is a short and becomes metal.
    m.sigma = (std::fabs(R) < kNearZero && std::fabs(L) < kNearZero)
                  ? Material_PECSigma
                  : float(length * dt / (2.0 * area * (L + R * dt / 2.0)));
  }
  return m;
}

// Code that finds metal by this threshold, as the terminator's port source does, would otherwise
// take a strongly conducting element for metal. A threshold of 100 and a sigma of 250 give 250.5.
void LumpedElement_RaiseThreshold(float sigma) {
  if (sigma > Planar_PECThreshold) Planar_PECThreshold = sigma + 0.5f;
}

std::string LumpedElement_Key(const std::string& name, int ordinal) {
  if (ordinal <= 0) return name;
  return name + "\x1f#" + std::to_string(ordinal);
}

void LumpedElement_WriteEdges(int axis, const int b[6], bool setsEps, float eps, bool setsSigma,
                              float sigma, const std::string& name, bool remember) {
  const int code = 2 * axis + 1;
  // The box is given in nodes, and the edges along the axis are one fewer: nodes 4 to 6 give edges
  // 4 and 5.
  const int iEnd = axis == 0 ? b[1] - 1 : b[1];
  const int jEnd = axis == 1 ? b[3] - 1 : b[3];
  const int kEnd = axis == 2 ? b[5] - 1 : b[5];
  for (int i = b[0]; i <= iEnd; ++i)
    for (int j = b[2]; j <= jEnd; ++j)
      for (int k = b[4]; k <= kEnd; ++k) {
        const E_Material_Record* now = Material_CellMap[i][j][k];
        // Without a record valid for this component, the value that the element leaves alone falls
        // back to vacuum, eps 1 and sigma 0.
        const bool real = now && now != &Material_PaddingRecordE && (now->valid & (1u << axis));
        const float e = setsEps ? eps : (real ? now->eps_r[axis] : 1.0f);
        const float s = setsSigma ? sigma : (real ? now->sigma[axis] : 0.0f);
        // The base is the material before the element's.
        if (remember) MaterialNode_Insert(i, j, k, code, name.c_str());
        // The map entry is replaced and the record found there is left unchanged, since other
        // cells may share it.
        Material_CellMap[i][j][k] =
            E_Material_Common_Locate(i, j, k, axis, e, s, 0, -1.0f, 0.0f, nullptr);
      }
}

void LumpedElement_Free() {
  LumpedElement_Wholes.clear();
  while (LumpedElement_List) {
    LumpedElementNode* next = LumpedElement_List->next;
    delete LumpedElement_List;
    LumpedElement_List = next;
  }
}

// ---- inductors ------------------------------------------------------------------

InductorRecord* Inductor_List = nullptr;
int Inductor_Count = 0;

namespace {

std::size_t extent(int a, int b) { return std::size_t(b - a + 1); }

// Hands f the array pair of the record's axis, 2 and 3 for y, by reference, so that
// Inductor_AllocateMem can set the pointers through it.
template <class F>
void eachArray(InductorRecord& r, F f) {
  for (int n = 2 * r.axis; n < 2 * r.axis + 2; ++n) f(r.arrays[n]);
}

void zeroArrays(InductorRecord& r) {
  const std::size_t ni = extent(r.i0, r.i1), nj = extent(r.j0, r.j1), nk = extent(r.k0, r.k1);
  eachArray(r, [&](float***& a) {
    if (!a) return;
    for (std::size_t i = 0; i < ni; ++i)
      for (std::size_t j = 0; j < nj; ++j) std::memset(a[i][j], 0, nk * sizeof(float));
  });
}

// The plane count comes from the box, which therefore must not change while arrays are held.
void freeArrays(InductorRecord& r) {
  for (float***& a : r.arrays) {
    if (a) Array_Free3D(reinterpret_cast<void***>(a), extent(r.i0, r.i1));
    a = nullptr;
  }
}

// The update of one inductor along its axis d.
void updateOne(InductorRecord& r, int d, float*** E) {
  const double dt = double(Case_TimeStep);
  const double L = r.inductance, R = r.resistance;
  // Decay of the current over a step: 1 without R, and 0.975 / 1.025 = 0.951 for 1 nH, 50 ohm and
  // a 1 ps step.
  const float q = float((L - 0.5 * dt * R) / (L + 0.5 * dt * R));
  const float cdt = Case_TimeStep;
  int hi[3] = {r.i1, r.j1, r.k1};
  // Edges end one before the last node; the flag gives one back along a collapsed axis, which
  // would otherwise have no edge to update.
  hi[d] = hi[d] - 1 + Grid_AxisExtendFlags[d];
  const int i0 = r.i0, j0 = r.j0, k0 = r.k0;
  const int i1 = hi[0], j1 = hi[1], k1 = hi[2];
  float*** J = r.arrays[2 * d];
  float*** P = r.arrays[2 * d + 1];
  if (!J || !P) return;
#pragma omp parallel for schedule(static)
  for (int i = i0; i <= i1; ++i)
    for (int j = j0; j <= j1; ++j)
      for (int k = k0; k <= k1; ++k) {
        const E_Material_Record* m = Material_CellMap[i][j][k];
        float& e = E[i][j][k];
        float& cur = J[i - i0][j - j0][k - k0];
        float& prev = P[i - i0][j - j0][k - k0];
        // The order matters: E first loses the stored current, the current then advances with this
        // corrected E, and only then is E kept for the next step.
        e -= m->cb[d] * cdt * cur;
        const float now = e;
        cur = q * cur + (now + prev) * m->sigma[d];
        prev = now;
      }
}

void updateDirection(int d, float*** E) {
  for (InductorRecord* r = Inductor_List; r; r = r->next)
    if (r->axis == d) updateOne(*r, d, E);
}

}  // namespace

void Inductor_Append(InductorRecord* record) {
  CaseValue::append(Inductor_List, record);
  ++Inductor_Count;
}

void Inductor_AllocateMem() {
  for (InductorRecord* r = Inductor_List; r; r = r->next) {
    freeArrays(*r);
    const std::size_t ni = extent(r->i0, r->i1), nj = extent(r->j0, r->j1),
                      nk = extent(r->k0, r->k1);
    eachArray(*r, [&](float***& a) {
      a = reinterpret_cast<float***>(Array_Allocate3D(ni, nj, nk, Array_Float));
      if (!a) Memory_AllocationError("Inductor_AllocateMem");
    });
    zeroArrays(*r);
  }
}

void Inductor_Reset() {
  for (InductorRecord* r = Inductor_List; r; r = r->next) zeroArrays(*r);
}

void Inductor_Free() {
  while (Inductor_List) {
    InductorRecord* next = Inductor_List->next;
    freeArrays(*Inductor_List);
    delete Inductor_List;
    Inductor_List = next;
  }
  Inductor_Count = 0;
}

void Inductor_FreeArrays() {
  for (InductorRecord* r = Inductor_List; r; r = r->next) freeArrays(*r);
}

// Works on the link to the record, so the head needs no case of its own. A replacement takes the
// old position, which keeps the order the checkpoint relies on. updateOne passes over it until
// Inductor_AllocateMem has given it arrays.
void Inductor_Replace(const std::string& name, int ordinal, InductorRecord* record) {
  InductorRecord** at = &Inductor_List;
  while (*at && !((*at)->name == name && (*at)->ordinal == ordinal)) at = &(*at)->next;
  if (!*at) {
    if (record) Inductor_Append(record);
    return;
  }
  InductorRecord* old = *at;
  if (record) {
    record->next = old->next;
    *at = record;
  } else {
    *at = old->next;
    --Inductor_Count;
  }
  freeArrays(*old);
  delete old;
}

void Update_inductor_xdir(float*** ex) { updateDirection(0, ex); }
void Update_inductor_ydir(float*** ey) { updateDirection(1, ey); }
void Update_inductor_zdir(float*** ez) { updateDirection(2, ez); }

void Inductor_Update(float*** ex, float*** ey, float*** ez) {
  if (!Inductor_List) return;
  Update_inductor_xdir(ex);
  Update_inductor_ydir(ey);
  Update_inductor_zdir(ez);
}

bool Inductor_WriteResume(Data_Stream& out) {
  out.writeI32(Inductor_Count);
  for (InductorRecord* r = Inductor_List; r; r = r->next) {
    const std::size_t ni = extent(r->i0, r->i1), nj = extent(r->j0, r->j1),
                      nk = extent(r->k0, r->k1);
    out.writeI32(r->axis);
    out.writeI32(int32_t(ni));
    out.writeI32(int32_t(nj));
    out.writeI32(int32_t(nk));
    bool ok = true;
    // A record without arrays makes the write fail, so a checkpoint belongs between
    // Inductor_AllocateMem and Inductor_FreeArrays.
    eachArray(*r, [&](float***& a) {
      for (std::size_t i = 0; i < ni && ok; ++i)
        for (std::size_t j = 0; j < nj && ok; ++j)
          ok = a && out.writeRawBlock(a[i][j], nk * sizeof(float));
    });
    if (!ok) return false;
  }
  return out.ok();
}

bool Inductor_ReadResume(Data_Stream& in, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  const int32_t count = in.readI32();
  if (!in.ok()) return fail("the inductor block ends early");
  if (count != Inductor_Count)
    return fail("the inductor block holds " + std::to_string(count) + " inductors, not " +
                std::to_string(Inductor_Count));
  for (InductorRecord* r = Inductor_List; r; r = r->next) {
    const int32_t ni = int32_t(extent(r->i0, r->i1)), nj = int32_t(extent(r->j0, r->j1)),
                  nk = int32_t(extent(r->k0, r->k1));
    const int32_t axis = in.readI32(), a = in.readI32(), b = in.readI32(), c = in.readI32();
    if (!in.ok()) return fail("the inductor block ends early");
    // Checked before this record's values are read, so a mismatch leaves its arrays as they were;
    // the records before it are loaded by then.
    if (axis != r->axis || a != ni || b != nj || c != nk)
      return fail("the inductor block was written for another inductor than " + r->name);
    bool ok = true;
    eachArray(*r, [&](float***& arr) {
      for (int32_t i = 0; i < ni && ok; ++i)
        for (int32_t j = 0; j < nj && ok; ++j)
          ok = arr && in.readRawBlock(arr[i][j], std::size_t(nk) * sizeof(float));
    });
    if (!ok) return fail("the inductor block ends early");
  }
  return true;
}

// ---- lumped and wave ports ---------------------------------------------------------

LumpedPortRecord* LumpedPort_List = nullptr;

void LumpedPort_Append(LumpedPortRecord* record) { CaseValue::append(LumpedPort_List, record); }

void LumpedPort_Free() {
  while (LumpedPort_List) {
    LumpedPortRecord* next = LumpedPort_List->next;
    delete LumpedPort_List;
    LumpedPort_List = next;
  }
}

void LumpedPort_PathMedium(const PathSegment* segments, std::size_t count, float& mu, float& eps) {
  mu = 1.0f;
  eps = 1.0f;
  if (!Material_CellMap) return;
  for (std::size_t n = 0; n < count; ++n) {
    const PathSegment& s = segments[n];
    int i = 0, j = 0, k = 0;
    Grid_GlobalToLocal(s.i0, s.j0, s.k0, i, j, k);
    const E_Material_Record* m = Material_CellMap[i][j][k];
    if (!m) continue;
    if (m->eps_r[0] >= 1e7f && m->eps_r[1] >= 1e7f && m->eps_r[2] >= 1e7f) continue;
    // The first cell that passes decides: 2, 2 and 5 give a mean of 3, and later segments are not
    // looked at.
    eps = (m->eps_r[0] + m->eps_r[1] + m->eps_r[2]) / 3.0f;
    const M_Material_Record* h = Material_CellMapH ? Material_CellMapH[i][j][k] : nullptr;
    mu = h ? (h->mu_r[0] + h->mu_r[1] + h->mu_r[2]) / 3.0f : 1.0f;
    return;
  }
}

int LumpedPort_SendMedium() {
  for (const LumpedPortRecord* r = LumpedPort_List; r; r = r->next) {
    // Reductions are collective, so the workers must agree on the ports that pass this test and on
    // their order.
    if (!r->isWavePort || !r->excited) continue;
    // A four-probe port reports along its first tap.
    const OutputVoltageRecord* path = r->voltageOutput ? r->voltageOutput : r->firstTap;
    // Zeros keep a worker without part of the path out of the sums. Two holders with eps 4.4
    // arrive as 2 and 8.8, whose quotient is the mean.
    int flag = 0;
    float mu = 0.0f, eps = 0.0f;
    if (path && !path->segments.empty()) {
      flag = 1;
      LumpedPort_PathMedium(path->segments.data(), path->segments.size(), mu, eps);
    }
    int ignoredInt = 0;
    float ignored = 0.0f;
    Comm_Reduce(&flag, &ignoredInt, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&mu, &ignored, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&eps, &ignored, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
  }
  return 1;
}
