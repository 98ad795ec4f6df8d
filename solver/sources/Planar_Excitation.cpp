#include "Planar_Excitation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "frame/Parallel.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "base/Parallel_Comm.h"
#include "Case_Excitation.h"
#include "Case_PlaneWave.h"
#include "Excitation_Source.h"
#include "Excitation_Waveform.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"

std::vector<Planar_Excitation> WorkerList_PlanarSource;
std::vector<Planar_SheetInfo> WorkerList_PlanarSheetInfo;
int Planar_Excitation_Count = 0;
PlanarExcitationNode* ExcitationPlanar_Connector_List = nullptr;

namespace {

constexpr const char* kRoutine = "ReadExcitationPlanar";

bool isE(int component) { return component < 3; }

// Axis along the sheet normal for each normal code.
int normalAxis(int normalCode) { return normalCode == 0 ? 2 : (normalCode == 1 ? 0 : 1); }
// In-plane axes (u, v) for each normal code: (x, y), (y, z), (z, x).
int uAxisOf(int normalCode) { return normalCode == 0 ? 0 : (normalCode == 1 ? 1 : 2); }
int vAxisOf(int normalCode) { return normalCode == 0 ? 1 : (normalCode == 1 ? 2 : 0); }

// A component sits on nodes along its own axis for H, across it for E.
bool onNodes(int component, int axis) {
  return isE(component) ? axis != component % 3 : axis == component % 3;
}

float* nodeOf(int axis) { return axis == 0 ? Grid_NodeX : (axis == 1 ? Grid_NodeY : Grid_NodeZ); }
float* centreOf(int axis) {
  return axis == 0 ? Grid_CellCentreX : (axis == 1 ? Grid_CellCentreY : Grid_CellCentreZ);
}
float* widthOf(int axis) {
  return axis == 0 ? Grid_CellWidthX : (axis == 1 ? Grid_CellWidthY : Grid_CellWidthZ);
}
float* dualOf(int axis) {
  return axis == 0 ? Grid_DualWidthX : (axis == 1 ? Grid_DualWidthY : Grid_DualWidthZ);
}

// Coordinate (relative to the grid origin) of the component at global
// index g along axis.
float positionOf(int component, int axis, int g) {
  return onNodes(component, axis) ? nodeOf(axis)[g] : centreOf(axis)[g];
}

// Grid width along the normal at a layer: the dual width for E, the cell
// width for H.  The tables hold no width behind the last node of an axis;
// there the layer has the width of the last cell, as node 0 has that of
// the first.
double normalCellSize(int component, int axis, int layer) {
  const float* w = isE(component) ? dualOf(axis) : widthOf(axis);
  double size = w[layer];
  if (!(size > 0.0) && layer > 0) size = widthOf(axis)[layer - 1];
  return size;
}

// Index m and fraction r of query q on the ascending axis s[0 .. n-1];
// m = -1 or m = n - 1 mark a query outside the sampled range.
void locate(const float* s, int n, float q, float tol, int& m, float& r) {
  r = 0.0f;
  if (n < 1) {
    m = -1;
    return;
  }
  if (q <= s[0] + tol) {
    m = q < s[0] - tol ? -1 : 0;
    return;
  }
  if (q >= s[n - 1] - tol) {
    if (q > s[n - 1] + tol) {
      m = n - 1;
    } else {
      m = n - 2;
      r = 1.0f;
    }
    return;
  }
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (q > s[mid]) {
      lo = mid;
    } else if (q < s[mid]) {
      hi = mid;
    } else {
      lo = mid;
      hi = mid + 1;
    }
  }
  if (q <= s[lo] + tol) {
    m = lo;
  } else if (q < s[hi] - tol) {
    m = lo;
    r = (q - s[lo]) / (s[lo + 1] - s[lo]);
  } else {
    m = lo + 1;
  }
}

bool outside(int m, int n) { return m < 0 || m >= n - 1; }

float*** allocPoints(int nx, int ny, int nz) {
  void*** p = Array_Allocate3D(std::size_t(nx), std::size_t(ny), std::size_t(nz), Array_FloatLocal);
  if (!p) Memory_AllocationError(kRoutine);
  return reinterpret_cast<float***>(p);
}

// The disk of a circular sheet: centre and radius by corner mask.  False
// when the mask gives the whole rectangle.
bool diskOf(int mask, float U0, float U1, float V0, float V1, float& cu, float& cv, float& radius) {
  const float Lu = U1 - U0, Lv = V1 - V0;
  const float mu = (U0 + U1) / 2.0f, mv = (V0 + V1) / 2.0f;
  if (mask == 0) {
    cu = mu, cv = mv, radius = std::min(Lu, Lv) / 2.0f;
    return true;
  }
  switch (mask & 15) {
    case 3: cu = mu, cv = V0, radius = std::min(Lu / 2.0f, Lv); return true;
    case 6: cu = U1, cv = mv, radius = std::min(Lv / 2.0f, Lu); return true;
    case 12: cu = mu, cv = V1, radius = std::min(Lu / 2.0f, Lv); return true;
    case 9: cu = U0, cv = mv, radius = std::min(Lv / 2.0f, Lu); return true;
    case 7: cu = U1, cv = V0, radius = std::min(Lu, Lv); return true;
    case 11: cu = U0, cv = V0, radius = std::min(Lu, Lv); return true;
    case 13: cu = U0, cv = V1, radius = std::min(Lu, Lv); return true;
    case 14: cu = U1, cv = V1, radius = std::min(Lu, Lv); return true;
    default: return false;
  }
}

enum class Fill { Uniform, Disk, Nothing };

Fill fillOf(const Planar_SheetRecord& r, int& mask) {
  mask = r.cornerMask;
  if (r.shapeSection) {
    if (r.shape == 0 || r.cornerMask == 15) return Fill::Uniform;
    if (r.shape != 1) return Fill::Nothing;
    if (r.cornerMask != 0 && (r.cornerMask & 15) == 0) return Fill::Nothing;
    const int low = r.cornerMask & 15;
    const bool disk = r.cornerMask == 0 || low == 3 || low == 6 || low == 12 || low == 9 ||
                      low == 7 || low == 11 || low == 13 || low == 14;
    return disk ? Fill::Disk : Fill::Uniform;
  }
  if (r.shape == 0) return Fill::Uniform;
  mask = 0;  // without the shape section a circular sheet is the full disk
  return r.shape == 1 ? Fill::Disk : Fill::Nothing;
}

}  // namespace

int Planar_NormalCode(const int box[6]) {
  int code = -1;
  if (box[2] == box[5]) code = 0;
  if (box[0] == box[3]) code = 1;
  if (box[1] == box[4]) code = 2;
  return code;
}

int Planar_SampleAxes(const float* u, const float* v, int su, int sv, int m, float ou, float ov,
                      std::vector<float>& uAxis, std::vector<float>& vAxis) {
  // The second sample tells the order: it has the first one's v position
  // when u changes fastest and its u position when v does.  (Comparing the
  // steps from the second to the third sample instead misreads a table two
  // positions wide whenever its other spacing is the larger.)
  int fast = 1;
  if (m >= 2 && u[1] == u[0] && v[1] != v[0]) fast = 2;
  uAxis.assign(std::size_t(std::max(su, 0)), 0.0f);
  vAxis.assign(std::size_t(std::max(sv, 0)), 0.0f);
  for (int i = 0; i < su; ++i) uAxis[std::size_t(i)] = u[fast == 1 ? i : i * sv] - ou;
  for (int j = 0; j < sv; ++j) vAxis[std::size_t(j)] = v[fast == 1 ? j * su : j] - ov;
  return fast;
}

void ExcitationPlanar_CompanionFields(int& component, int shift[3], double& delayOffset,
                                      double& factor, int passIndex, int normalCode,
                                      int directionCode, double halfStep) {
  shift[0] = shift[1] = shift[2] = 0;
  factor = 1.0;
  const int na = normalAxis(normalCode);
  if (directionCode == 2 && passIndex == 0) shift[na] = isE(component) ? -1 : 1;
  if (directionCode < 1) {
    delayOffset = 0.0;
    return;
  }
  double n[3] = {0.0, 0.0, 0.0};
  n[na] = directionCode == 1 ? -1.0 : 1.0;
  const double s = directionCode == 1 ? -1.0 : 1.0;
  const int a = component % 3;
  double E[3] = {0.0, 0.0, 0.0}, H[3] = {0.0, 0.0, 0.0};
  auto cross = [](const double* p, const double* q, double* out) {
    out[0] = p[1] * q[2] - p[2] * q[1];
    out[1] = p[2] * q[0] - p[0] * q[2];
    out[2] = p[0] * q[1] - p[1] * q[0];
  };
  double c[3];
  if (isE(component)) {
    E[a] = 1.0;
    cross(n, E, c);
    for (int j = 0; j < 3; ++j) H[j] = c[j] * Solver_InvEta0;
  } else {
    H[a] = 1.0;
    cross(n, H, c);
    for (int j = 0; j < 3; ++j) E[j] = -c[j] * Solver_Eta0;
  }
  double CE[3], CH[3];
  for (int j = 0; j < 3; ++j) {
    const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    CE[j] = j == na ? 0.0 : s * (H[j1] - H[j2]);
    CH[j] = j == na ? 0.0 : s * (E[j2] - E[j1]);
  }
  if (passIndex == 1) {
    factor = isE(component) ? CE[a] : CH[a];
  } else {
    const double* search = isE(component) ? CH : CE;
    for (int j = 0; j < 3; ++j)
      if (search[j] != 0.0) {
        component = isE(component) ? 3 + j : j;
        factor = search[j];
        break;
      }
  }
  delayOffset = !isE(component) && halfStep > 0.0 ? halfStep : 0.0;
}

void Planar_LocateSamples(const float* sA, const float* sB, const float* values, int nA, int nB,
                          int valueLayout, const float* qA, const float* qB, float* out, int mA,
                          int mB, int outLayout, float tol) {
  if (nA > 1 && nB > 1) {
    auto value = [&](int a, int b) {
      return valueLayout == 1 ? values[a + nA * b] : values[a * nB + b];
    };
    for (int p = 0; p < mA; ++p) {
      int m = 0;
      float r = 0.0f;
      locate(sA, nA, qA[p], tol, m, r);
      for (int u = 0; u < mB; ++u) {
        int m2 = 0;
        float r2 = 0.0f;
        locate(sB, nB, qB[u], tol, m2, r2);
        float v = 0.0f;
        if (!outside(m, nA) && !outside(m2, nB))
          v = (1.0f - r) * ((1.0f - r2) * value(m, m2) + r2 * value(m, m2 + 1)) +
              r * ((1.0f - r2) * value(m + 1, m2) + r2 * value(m + 1, m2 + 1));
        out[outLayout == 1 ? p + mA * u : p * mB + u] = v;
      }
    }
    return;
  }
  // One dimension: along A when it has several samples, else along B.
  const bool alongA = nA > 1;
  const float* s = alongA ? sA : sB;
  const float* q = alongA ? qA : qB;
  const int n = alongA ? nA : nB, count = alongA ? mA : mB;
  for (int p = 0; p < count; ++p) {
    int m = 0;
    float r = 0.0f;
    locate(s, n, q[p], tol, m, r);
    out[p] = outside(m, n) ? 0.0f : (1.0f - r) * values[m] + r * values[m + 1];
  }
}

namespace {

// This worker's entries of one sheet, one per pass in list order, with the
// record's place caseIndex among the planar records.
void buildPasses(const Planar_SheetRecord& r, const SubdomainRow& row, int caseIndex,
                 std::vector<Planar_Excitation>& entries, std::vector<Planar_SheetInfo>& infos) {
  const float tol = Case_UnitScale / 100000.0f;
  const int normal = Planar_NormalCode(r.box);
  if (normal < 0)
    Solver_Fatal("Plane excitation can be put on single layer only! Please modify the range of "
                 "excitation. \n");
  if (Case_PBCMode && normal != 0)
    Solver_Fatal("Only planar source on XY plane is allowed in PBC! Please modify the excitation "
                 "orientation. \n");
  const int passes = r.direction == 0 ? 1 : 2;
  const double halfStep = Case_PBCMode ? 0.0 : double(Case_TimeStep * 0.5f);

  const int ua = uAxisOf(normal), va = vAxisOf(normal), na = normalAxis(normal);
  std::vector<float> uAxis, vAxis;
  int fast = 1;
  if (r.customized) {
    const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
    fast = Planar_SampleAxes(r.sampleU.data(), r.sampleV.data(), r.su, r.sv, r.m, origin[ua],
                             origin[va], uAxis, vAxis);
  }
  const int layout = normal == 2 ? 1 : 2;

  const int rowLo[3] = {row.x0, row.y0, row.z0}, rowHi[3] = {row.x1, row.y1, row.z1};
  int component = r.component;
  for (int pass = passes - 1; pass >= 0; --pass) {
    int shift[3];
    double delayOffset = 0.0, factor = 1.0;
    ExcitationPlanar_CompanionFields(component, shift, delayOffset, factor, pass, normal,
                                     r.direction, halfStep);
    int boxLo[3], boxHi[3], lo[3], hi[3], n[3];
    bool empty = false;
    for (int a = 0; a < 3; ++a) {
      boxLo[a] = r.box[a] + shift[a];
      boxHi[a] = r.box[a + 3] + shift[a];
      lo[a] = std::max(rowLo[a], boxLo[a]);
      hi[a] = std::min(rowHi[a], boxHi[a]);
      if (a != na && !onNodes(component, a)) --hi[a];
      n[a] = hi[a] - lo[a] + 1;
      if (n[a] < 1) empty = true;
    }

    Planar_Excitation e;
    e.component = component;
    e.hardSource = r.hard;
    e.bc1N = r.bc1N, e.bc1P = r.bc1P, e.bc2N = r.bc2N, e.bc2P = r.bc2P;
    e.cornerMask = r.cornerMask;
    e.group = r.group;
    e.name = r.name;
    e.caseIndex = caseIndex;
    Planar_SheetInfo info;
    info.kind = r.direction == 0 ? 0 : (pass == 1 ? 1 : 2);
    if (empty) {
      entries.push_back(e);
      infos.push_back(info);
      continue;
    }
    info.cellSize = normalCellSize(component, na, boxLo[na]);
    info.onWorker = 1;
    e.onWorker = 1;
    e.amplitude = allocPoints(n[0], n[1], n[2]);
    e.delay = allocPoints(n[0], n[1], n[2]);
    // Local index = global - subdomain start + PML cells of the low face + 1.
    int local[6];
    for (int a = 0; a < 3; ++a) {
      local[a] = lo[a] - rowLo[a] + Face_PmlCells[2 * a] + 1;
      local[a + 3] = hi[a] - rowLo[a] + Face_PmlCells[2 * a] + 1;
    }
    e.i0 = local[0], e.j0 = local[1], e.k0 = local[2];
    e.i1 = local[3], e.j1 = local[4], e.k1 = local[5];

    // Per-point values in walk order (x outermost, z innermost).
    const std::size_t points = std::size_t(n[0]) * std::size_t(n[1]) * std::size_t(n[2]);
    std::vector<float> amp(points, 0.0f), del(points, float(delayOffset));
    if (r.customized) {
      const int cu = n[ua], cv = n[va];
      std::vector<float> qu(static_cast<std::size_t>(cu)), qv(static_cast<std::size_t>(cv));
      for (int i = 0; i < cu; ++i) qu[std::size_t(i)] = positionOf(component, ua, lo[ua] + i);
      for (int j = 0; j < cv; ++j) qv[std::size_t(j)] = positionOf(component, va, lo[va] + j);
      std::vector<float> bufA(points, 0.0f), bufD(points, 0.0f);
      Planar_LocateSamples(uAxis.data(), vAxis.data(), r.sampleAmplitude.data(), r.su, r.sv, fast,
                           qu.data(), qv.data(), bufA.data(), cu, cv, layout, tol);
      Planar_LocateSamples(uAxis.data(), vAxis.data(), r.sampleDelay.data(), r.su, r.sv, fast,
                           qu.data(), qv.data(), bufD.data(), cu, cv, layout, tol);
      if (r.su <= 1 || r.sv <= 1) {
        // A table along one axis only: every row across it takes the same
        // values (the resampler gave one value per position on that axis).
        const bool alongU = r.su > 1;
        std::vector<float> a1(bufA), d1(bufD);
        for (int i = 0; i < cu; ++i)
          for (int j = 0; j < cv; ++j) {
            const std::size_t at = layout == 2 ? std::size_t(i) * cv + j : std::size_t(j) * cu + i;
            const std::size_t from = std::size_t(alongU ? i : j);
            bufA[at] = a1[from];
            bufD[at] = d1[from];
          }
      }
      for (std::size_t p = 0; p < points; ++p) {
        amp[p] = float(factor * double(bufA[p]));
        del[p] = float(delayOffset + double(bufD[p]));
      }
    } else {
      int mask = 0;
      const Fill fill = fillOf(r, mask);
      const float uniformAmp = float(factor * double(r.amplitude));
      const float uniformDelay = float(delayOffset + double(r.delay));
      if (fill == Fill::Uniform) {
        std::fill(amp.begin(), amp.end(), uniformAmp);
        std::fill(del.begin(), del.end(), uniformDelay);
      } else if (fill == Fill::Disk) {
        const float U0 = nodeOf(ua)[boxLo[ua]], U1 = nodeOf(ua)[boxHi[ua]];
        const float V0 = nodeOf(va)[boxLo[va]], V1 = nodeOf(va)[boxHi[va]];
        float c[3], radius = 0.0f;
        diskOf(mask, U0, U1, V0, V1, c[ua], c[va], radius);
        c[na] = nodeOf(na)[boxLo[na]];
        std::size_t p = 0;
        for (int i = 0; i < n[0]; ++i)
          for (int j = 0; j < n[1]; ++j)
            for (int k = 0; k < n[2]; ++k, ++p) {
              const int g[3] = {lo[0] + i, lo[1] + j, lo[2] + k};
              float d2 = 0.0f;
              for (int a = 0; a < 3; ++a) {
                const float d = positionOf(component, a, g[a]) - c[a];
                d2 += d * d;
              }
              amp[p] = std::sqrt(d2) <= radius ? uniformAmp : 0.0f;
              del[p] = uniformDelay;
            }
      } else {
        std::fill(del.begin(), del.end(), 0.0f);
      }
    }
    std::size_t p = 0;
    for (int i = 0; i < n[0]; ++i)
      for (int j = 0; j < n[1]; ++j)
        for (int k = 0; k < n[2]; ++k, ++p) {
          e.amplitude[i][j][k] = amp[p];
          e.delay[i][j][k] = del[p];
        }
    entries.push_back(e);
    infos.push_back(info);
  }
}

// Frees the arrays an entry owns.
void freeEntry(Planar_Excitation& e) {
  if (!e.onWorker) return;
  const std::size_t planes = std::size_t(e.i1 - e.i0 + 1);
  Array_Free3D(reinterpret_cast<void***>(e.amplitude), planes);
  Array_Free3D(reinterpret_cast<void***>(e.delay), planes);
  Array_Free3D(reinterpret_cast<void***>(e.increment), planes);
  Array_Free3D(reinterpret_cast<void***>(e.driveDelay), planes);
  e.amplitude = e.delay = e.increment = e.driveDelay = nullptr;
}

}  // namespace

void Planar_BuildSheet(const Planar_SheetRecord& r, const SubdomainRow& row) {
  const int caseIndex = Planar_Excitation_Count++;
  buildPasses(r, row, caseIndex, WorkerList_PlanarSource, WorkerList_PlanarSheetInfo);
}

int Planar_ReplaceSheet(const Planar_SheetRecord& r, const SubdomainRow& row) {
  std::vector<std::size_t> at;
  for (std::size_t n = 0; n < WorkerList_PlanarSource.size(); ++n)
    if (WorkerList_PlanarSource[n].name == r.name) at.push_back(n);
  if (at.empty()) return 0;
  std::vector<Planar_Excitation> entries;
  std::vector<Planar_SheetInfo> infos;
  buildPasses(r, row, WorkerList_PlanarSource[at[0]].caseIndex, entries, infos);
  std::size_t k = 0;
  for (; k < entries.size() && k < at.size(); ++k) {
    Planar_Excitation& old = WorkerList_PlanarSource[at[k]];
    freeEntry(old);
    old = entries[k];
    WorkerList_PlanarSheetInfo[at[k]] = infos[k];
  }
  // Passes without an entry of the case to take their place.
  for (std::size_t extra = k; extra < entries.size(); ++extra) freeEntry(entries[extra]);
  return int(k);
}

namespace {

void freePoints(float***& a, const Planar_Excitation& e) {
  Array_Free3D(reinterpret_cast<void***>(a), std::size_t(e.i1 - e.i0 + 1));
  a = nullptr;
}

float*** allocDrive(const Planar_Excitation& e) {
  void*** p = Array_Allocate3D(std::size_t(e.i1 - e.i0 + 1), std::size_t(e.j1 - e.j0 + 1),
                               std::size_t(e.k1 - e.k0 + 1), Array_FloatLocal);
  if (!p) Memory_AllocationError("Planar_Excitation_Init");
  return reinterpret_cast<float***>(p);
}

// What a pass drives: the increments of a directional pass, else the
// received values.
float*** driveAmplitude(const Planar_Excitation& e) { return e.increment ? e.increment : e.amplitude; }
float*** driveDelayOf(const Planar_Excitation& e) { return e.driveDelay ? e.driveDelay : e.delay; }

bool pecPoint(int i, int j, int k, int component) {
  const E_Material_Record* m = Material_CellMap[i][j][k];
  return m && m->sigma[component] > Planar_PECThreshold;
}

// The two passes of a one-way sheet read their signal at its arrival time,
// so that the half step and the half cell between them hold at any time
// step; a plain sheet reads it as every other source does.
float sampleOf(int step, float delay, int component, bool oneWay) {
  const float t = isE(component) ? delay : float(double(delay) - 0.5 * double(Case_TimeStepUpdate));
  return oneWay ? Excitation_WaveformArrival(step, t) : Excitation_Waveform(step, t);
}

}  // namespace

std::string Planar_SheetNames_Connector() {
  std::string names;
  for (const PlanarExcitationNode* p = ExcitationPlanar_Connector_List; p; p = p->next)
    names += (names.empty() ? "\"" : ", \"") + p->name + "\"";
  return names;
}

void Planar_Excitation_Init() {
  const double theta = Case_PBCMode ? double(Case_PbcAngle) : 0.0;
  const std::size_t count = std::min(WorkerList_PlanarSource.size(), WorkerList_PlanarSheetInfo.size());
  for (std::size_t n = 0; n < count; ++n) {
    const Planar_SheetInfo& info = WorkerList_PlanarSheetInfo[n];
    Planar_Excitation& e = WorkerList_PlanarSource[n];
    if (info.onWorker != 1 || (info.kind != 1 && info.kind != 2)) continue;
    const double tHalf = 0.5 * info.cellSize * Solver_InvLightSpeed * std::fabs(std::cos(theta * Solver_Pi / 180.0));
    // Afresh from the received values every time.
    freePoints(e.increment, e);
    freePoints(e.driveDelay, e);
    e.increment = allocDrive(e);
    e.driveDelay = allocDrive(e);
    const int a = e.component % 3;
    const double dt = double(Case_TimeStepUpdate);
    for (int i = e.i0; i <= e.i1; ++i)
      for (int j = e.j0; j <= e.j1; ++j)
        for (int k = e.k0; k <= e.k1; ++k) {
          const E_Material_Record* em = Material_CellMap[i][j][k];
          const double eps = em ? double(em->eps_r[a]) : 1.0;
          double mu = 1.0;
          if (Material_CellMapH) {
            const M_Material_Record* mm = Material_CellMapH[i][j][k];
            if (mm) mu = double(mm->mu_r[a]);
          }
          const int ii = i - e.i0, jj = j - e.j0, kk = k - e.k0;
          double amp = double(e.amplitude[ii][jj][kk]);
          double delay = double(e.delay[ii][jj][kk]);
          if (isE(e.component)) {
            amp = double(float(amp * (dt / info.cellSize / eps * Solver_InvEps0)));
            if (info.kind == 2) amp = double(float(amp * std::sqrt(mu / eps)));
          } else {
            amp = double(float(amp * (dt / info.cellSize / mu * Solver_InvMu0)));
            if (info.kind == 2) amp = double(float(amp * std::sqrt(eps / mu)));
            delay = delay + std::sqrt(eps * mu) * tHalf;
          }
          e.increment[ii][jj][kk] = float(amp);
          e.driveDelay[ii][jj][kk] = float(delay);
        }
  }
}

void Planar_Excitation_Update(int step, float*** field, int component) {
  for (const Planar_Excitation& e : WorkerList_PlanarSource) {
    if (!e.onWorker || e.component != component) continue;
    float*** amplitude = driveAmplitude(e);
    float*** delay = driveDelayOf(e);
    for (int i = e.i0; i <= e.i1; ++i)
      for (int j = e.j0; j <= e.j1; ++j)
        for (int k = e.k0; k <= e.k1; ++k) {
          if (isE(component) && pecPoint(i, j, k, component)) continue;
          const int ii = i - e.i0, jj = j - e.j0, kk = k - e.k0;
          const float w = sampleOf(step, delay[ii][jj][kk], component, e.driveDelay != nullptr);
          const float v = w * amplitude[ii][jj][kk];
          if (e.hardSource == 1)
            field[i][j][k] = v;
          else
            field[i][j][k] = field[i][j][k] + v;
        }
  }
}

// Without planar sheets neither side makes a planar call: process 0's
// excitation-power step skips its planar block, so this report skips its
// holder count reduction as well (a reduction of zero elements need not
// pair).
void Planar_Excitation_Record(int step, float*** field, int component) {
  if (Planar_Excitation_Count == 0) return;
  const std::size_t records = std::size_t(Planar_Excitation_Count);
  std::vector<int> flags(records, 0);
  std::vector<float> sums(records, 0.0f), values(records, 0.0f);
  const IndexBox row = Grid_OwnSubdomainBox();
  const int* rowLo = row.lo;
  const int* rowHi = row.hi;
  // Axes on which a point of the subdomain's bounding planes counts half.
  static const int halved[6][2] = {{1, 2}, {0, 2}, {0, 1}, {0, -1}, {1, -1}, {2, -1}};
  const float dt = Case_TimeStepUpdate;
  const float hDivisor = float(double(dt) * Solver_InvMu0);
  const std::size_t n = std::min(WorkerList_PlanarSource.size(), WorkerList_PlanarSheetInfo.size());
  for (std::size_t r = 0; r < n; ++r) {
    const Planar_Excitation& e = WorkerList_PlanarSource[r];
    const Planar_SheetInfo& info = WorkerList_PlanarSheetInfo[r];
    const std::size_t ci = std::size_t(e.caseIndex);
    if (ci >= records) continue;
    // A plain sheet reports its own flag; a directional one the flag of
    // its pass on this call's side.
    if (info.kind == 0 || isE(e.component) == isE(component)) flags[ci] = e.onWorker ? 1 : 0;
    if (!e.onWorker || e.component != component) continue;
    float*** delay = driveDelayOf(e);
    float S = 0.0f, w = 0.0f;
    for (int i = e.i0; i <= e.i1; ++i)
      for (int j = e.j0; j <= e.j1; ++j)
        for (int k = e.k0; k <= e.k1; ++k) {
          float V = 0.0f, d = 0.0f;
          switch (component) {
            case 0: V = Local_CellWidthX[i] * Local_DualWidthY[j] * Local_DualWidthZ[k]; break;
            case 1: V = Local_DualWidthX[i] * Local_CellWidthY[j] * Local_DualWidthZ[k]; break;
            case 2: V = Local_DualWidthX[i] * Local_DualWidthY[j] * Local_CellWidthZ[k]; break;
            case 3: V = Local_DualWidthX[i] * Local_CellWidthY[j] * Local_CellWidthZ[k]; break;
            case 4: V = Local_CellWidthX[i] * Local_DualWidthY[j] * Local_CellWidthZ[k]; break;
            default: V = Local_CellWidthX[i] * Local_CellWidthY[j] * Local_DualWidthZ[k]; break;
          }
          float t = 0.0f;
          if (isE(component)) {
            const E_Material_Record* m = Material_CellMap[i][j][k];
            d = dt * (m ? m->cb[component] : 0.0f);
            if (!pecPoint(i, j, k, component)) t = V * field[i][j][k] / d;
          } else {
            if (Case_MagneticFlag == 1 && Material_CellMapH) {
              const M_Material_Record* m = Material_CellMapH[i][j][k];
              d = dt * (m ? m->db[component - 3] : 0.0f);
            } else {
              d = hDivisor;
            }
            t = V * field[i][j][k] / d;
          }
          int g[3];
          Grid_LocalToGlobal(i, j, k, g[0], g[1], g[2]);
          for (int h : halved[component]) {
            if (h < 0) continue;
            if (g[h] == rowLo[h] || g[h] == rowHi[h]) t *= 0.5f;
          }
          S += t;
          w = sampleOf(step, delay[i - e.i0][j - e.j0][k - e.k0], component, e.driveDelay != nullptr);
        }
    sums[ci] += S;
    values[ci] = w;
  }
  std::vector<int> holders(records, 0);
  Comm_Reduce(flags.data(), holders.data(), Planar_Excitation_Count, MPI_INT, MPI_SUM, 0,
              Mpi_ActiveComm);
  for (std::size_t ci = 0; ci < records; ++ci) {
    const float S = sums[ci] * Source_WindowFactor, w = values[ci] * Source_WindowFactor;
    float sumS = 0.0f, sumW = 0.0f;
    Comm_Reduce(&S, &sumS, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&w, &sumW, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

namespace {

// One sheet routine over the three components of a side, first to first + 2.
inline void ForSide(void (*routine)(int, float***, int), int step, float*** x, float*** y,
                    float*** z, int first) {
  routine(step, x, first);
  routine(step, y, first + 1);
  routine(step, z, first + 2);
}

}  // namespace

void Planar_Excitation_UpdateH(int step, float*** hx, float*** hy, float*** hz) {
  ForSide(Planar_Excitation_Update, step, hx, hy, hz, 3);
}

void Planar_Excitation_UpdateE(int step, float*** ex, float*** ey, float*** ez) {
  ForSide(Planar_Excitation_Update, step, ex, ey, ez, 0);
}

void Planar_Excitation_RecordH(int step, float*** hx, float*** hy, float*** hz) {
  ForSide(Planar_Excitation_Record, step, hx, hy, hz, 3);
}

void Planar_Excitation_RecordE(int step, float*** ex, float*** ey, float*** ez) {
  ForSide(Planar_Excitation_Record, step, ex, ey, ez, 0);
}

void Planar_FreeMem() {
  for (Planar_Excitation& e : WorkerList_PlanarSource) freeEntry(e);
  WorkerList_PlanarSource.clear();
  WorkerList_PlanarSheetInfo.clear();
}
