#include "Field_on_Plane_Time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Field.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "index/OutputIndex.h"
#include "materials/Material.h"
#include "sources/PlaneWave_Incident.h"
#include "update/Field_Arrays.h"
#include "Field_at_Point.h"
#include "Monitor_Sampling.h"
#include "Monitor_Slice.h"

Field_on_Plane_Time_Node* Field_on_Plane_Time_List = nullptr;
Field_on_Plane_Time_Connector_Node* Field_on_Plane_Time_Connector_List = nullptr;

using namespace PlaneTime;

// ---------------------------------------------------------------------------
// Shared rules

namespace PlaneTime {

bool selects(uint32_t m, int o, int g) {
  switch (g) {
    case kE: return (m & 0x3u) != 0;
    case kH: return (m & 0xCu) != 0;
    case kJ: return (m & (o == 1 ? 0x3030u : 0x30u)) != 0;
    default: return (m & (o == 1 ? 0xC0C0u : 0xC0u)) != 0;
  }
}

std::vector<int> blocks(int g, int o) {
  std::vector<int> v;
  for (int a = 0; a < 3; ++a)
    if (g == kE || g == kH || a != normalAxis(o)) v.push_back(4 * g + a);
  v.push_back(4 * g + 3);
  return v;
}

void edgesAlong(int c, int o, bool& alongP, bool& alongQ) {
  const int g = c / 4, axis = c % 4, p = pAxis(o), q = qAxis(o);
  if (axis == 3) {
    alongP = alongQ = true;
    return;
  }
  // An M slot of axis a holds E along the other in-plane axis.
  int a = axis;
  if (g == kM) a = a == p ? q : p;
  const bool electric = g != kH;
  if (a == normalAxis(o)) {
    alongP = alongQ = !electric;
  } else {
    alongP = (a == p) == electric;
    alongQ = (a == q) == electric;
  }
}

int64_t recordBytes(uint32_t mask, int o, const int32_t b[6]) {
  if (o < 0 || o > 2) return 0;
  const int p = pAxis(o), q = qAxis(o);
  const int64_t na = int64_t(b[p + 3]) - b[p], nb = int64_t(b[q + 3]) - b[q];
  int64_t values = 0;
  for (int g = 0; g < 4; ++g) {
    if (!selects(mask, o, g)) continue;
    for (int c : blocks(g, o)) {
      bool ep = false, eq = false;
      edgesAlong(c, o, ep, eq);
      values += (ep ? na : na + 1) * (eq ? nb : nb + 1);
    }
  }
  return 4 * values;
}

bool samples(const Schedule& s, int n, int runEnd) {
  return Monitor_ScheduleStep(s.first, s.last, s.interval, s.steps, n, runEnd);
}

int64_t recordCount(const Schedule& s, int last, int runEnd) {
  int64_t count = 0;
  if (!s.steps.empty()) {
    for (int32_t n : s.steps) count += n >= 0 && n <= last ? 1 : 0;
    return count;
  }
  for (int n = 0; n <= last; ++n) count += samples(s, n, runEnd) ? 1 : 0;
  return count;
}

}  // namespace PlaneTime

namespace {

const char* const kPathWhat = "time domain field on plane result file";
// The end-of-run reduction leaves out the magnitudes.
constexpr int kEndPairs[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};

float*** fieldArray(int group, int axis) {
  float*** e[3] = {Field_Ex, Field_Ey, Field_Ez};
  float*** h[3] = {Field_Hx, Field_Hy, Field_Hz};
  return group == kH ? h[axis] : e[axis];
}

const float* dualWidths(int axis) {
  return axis == 0 ? Local_DualWidthX : axis == 1 ? Local_DualWidthY : Local_DualWidthZ;
}

float sigmaAt(const int idx[3], int axis) {
  const E_Material_Record* r = Material_CellMap ? Material_CellMap[idx[0]][idx[1]][idx[2]] : nullptr;
  return r ? r->sigma[axis] : 0.0f;
}

void widen(float pair[2], float v) {
  pair[0] = std::min(pair[0], v);
  pair[1] = std::max(pair[1], v);
}

// The plane's global bounds in broadcast order x0, x1, y0, y1, z0, z1.
void bcastBounds(const int32_t b[6]) {
  int v[6] = {b[0], b[3], b[1], b[4], b[2], b[5]};
  for (int& x : v) Comm_BcastInt(&x, 1, 0, Mpi_ActiveComm);
}

bool g_workerInit = false, g_masterInit = false;

}  // namespace

// ---------------------------------------------------------------------------
// Workers

Field_on_Plane_Time_Node::Field_on_Plane_Time_Node() {
  for (auto& pair : extremes) {
    pair[0] = 1.0e30f;
    pair[1] = -1.0e30f;
  }
}

int Field_on_Plane_Time_Node::np() const {
  return onWorker ? localHi[pAxis(orientation)] - localLo[pAxis(orientation)] : 1;
}
int Field_on_Plane_Time_Node::nq() const {
  return onWorker ? localHi[qAxis(orientation)] - localLo[qAxis(orientation)] : 1;
}

void Field_on_Plane_Time_BuildFlags(Field_on_Plane_Time_Node& n) {
  const int o = n.orientation, nn = normalAxis(o), p = pAxis(o), q = qAxis(o), c = n.localLo[nn];
  const std::size_t rows = std::size_t(n.np() + 1), cols = std::size_t(n.nq() + 1);
  for (int a : {p, q}) {
    std::vector<uint8_t>& keep = n.keep[a];
    keep.assign(2 * rows * cols, 0);
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t s = 0; s < cols; ++s) {
        int idx[3];
        idx[p] = n.localLo[p] + int(r);
        idx[q] = n.localLo[q] + int(s);
        idx[nn] = c;
        keep[r * cols + s] = sigmaAt(idx, a) > Monitor_PECThreshold ? 0 : 1;
        idx[nn] = c - 1;
        keep[rows * cols + r * cols + s] = sigmaAt(idx, a) > Monitor_PECThreshold ? 0 : 1;
      }
  }
}

int Field_on_Plane_Time_Init() {
  if (g_workerInit) return 1;
  g_workerInit = true;
  int failed = 0;
  for (Field_on_Plane_Time_Node* n = Field_on_Plane_Time_List; n; n = n->next) {
    n->fileName = Comm_RecvPath(Mpi_ActiveComm);
    int bounds[6] = {0, 0, 0, 0, 0, 0};
    for (int& b : bounds) Comm_BcastInt(&b, 1, 0, Mpi_ActiveComm);
    if (n->onWorker) {
      try {
        Field_on_Plane_Time_BuildFlags(*n);
      } catch (const std::bad_alloc&) {
        failed = 1;
      }
    }
    if (Run_ResumeRequested)
      for (auto& pair : n->extremes) Comm_BcastFloat(&pair[0], 1, 0, Mpi_ActiveComm);
  }
  if (failed) Memory_AllocationError("Field_on_Plane_Time_Init");
  return 1;
}

namespace {

// Copies of field layers with the incident wave added, for a scattered-field
// run that reports total fields (the grid holds the scattered wave only).
// Without copies the values come straight from the grid.
struct Layer {
  int comp = 0;   // 0 .. 5: Ex, Ey, Ez, Hx, Hy, Hz
  int layer = 0;  // local index along the normal
  int pLo = 0, qLo = 0, rows = 0, cols = 0;
  std::vector<float> v;
};

struct Source {
  int orientation = 0;
  std::vector<Layer> layers;

  float at(int comp, const int idx[3]) const {
    const int p = pAxis(orientation), q = qAxis(orientation), nn = normalAxis(orientation);
    for (const Layer& l : layers) {
      if (l.comp != comp || l.layer != idx[nn]) continue;
      const int r = idx[p] - l.pLo, s = idx[q] - l.qLo;
      if (r < 0 || r >= l.rows || s < 0 || s >= l.cols) continue;
      return l.v[std::size_t(r) * std::size_t(l.cols) + std::size_t(s)];
    }
    return fieldArray(comp < 3 ? kE : kH, comp % 3)[idx[0]][idx[1]][idx[2]];
  }
};

// Whether the incident adders leave out the last index along axis a of
// component comp: E along its own axis, H along the two others.
bool exclusive(int comp, int a) { return comp < 3 ? a == comp : a != comp - 3; }

// Copies rows x cols values of component comp at normal index layer from
// (pLo, qLo) on, and adds the incident wave of step n over the same box.
void addLayer(Source& src, int comp, int layer, int pLo, int qLo, int rows, int cols, int n) {
  const int o = src.orientation, p = pAxis(o), q = qAxis(o), nn = normalAxis(o);
  Layer l;
  l.comp = comp;
  l.layer = layer;
  l.pLo = pLo;
  l.qLo = qLo;
  l.rows = rows;
  l.cols = cols;
  try {
    l.v.assign(std::size_t(rows) * std::size_t(cols), 0.0f);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("Field_on_Plane_Time_Update");
  }
  float*** f = fieldArray(comp < 3 ? kE : kH, comp % 3);
  std::vector<float*> rowPtr(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    rowPtr[std::size_t(r)] = l.v.data() + std::size_t(r) * std::size_t(cols);
    for (int s = 0; s < cols; ++s) {
      int idx[3];
      idx[p] = pLo + r;
      idx[q] = qLo + s;
      idx[nn] = layer;
      rowPtr[std::size_t(r)][s] = f[idx[0]][idx[1]][idx[2]];
    }
  }
  int lo[3], hi[3], count[3];
  lo[p] = pLo;
  lo[q] = qLo;
  lo[nn] = layer;
  count[p] = rows;
  count[q] = cols;
  count[nn] = 1;
  for (int a = 0; a < 3; ++a) hi[a] = exclusive(comp, a) ? lo[a] + count[a] : lo[a] + count[a] - 1;
  using Adder = void (*)(int, int, int, int, int, int, int, float**, int);
  static const Adder adders[6] = {PlaneWave_IncField_Ex_Plane, PlaneWave_IncField_Ey_Plane,
                                  PlaneWave_IncField_Ez_Plane, PlaneWave_IncField_Hx_Plane,
                                  PlaneWave_IncField_Hy_Plane, PlaneWave_IncField_Hz_Plane};
  if (rows > 0 && cols > 0) adders[comp](nn, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], rowPtr.data(), n);
  src.layers.push_back(std::move(l));
}

// The layers that group g reads, with the incident wave of step n, when the
// run asks for it; none otherwise.
Source sourceFor(const Field_on_Plane_Time_Node& node, int g, int n) {
  Source src;
  src.orientation = node.orientation;
  if (!node.onWorker || !PlaneWave_IncidentOutputs()) return src;
  const int o = node.orientation, p = pAxis(o), q = qAxis(o), nn = normalAxis(o);
  const int p0 = node.localLo[p], q0 = node.localLo[q], c = node.localLo[nn];
  const int NP = node.np(), NQ = node.nq();
  // E of axis a at its own positions on the plane index.
  const auto electric = [&](int a) {
    addLayer(src, a, c, p0, q0, a == p ? NP : NP + 1, a == q ? NQ : NQ + 1, n);
  };
  switch (g) {
    case kE:
      for (int a = 0; a < 3; ++a) electric(a);
      break;
    case kH:
      addLayer(src, 3 + nn, c, p0, q0, NP, NQ, n);
      for (int a : {p, q})
        for (int layer : {c, c - 1})
          addLayer(src, 3 + a, layer, p0, q0, a == p ? NP + 1 : NP, a == q ? NQ + 1 : NQ, n);
      break;
    case kJ:
      // The work copies one position wider on every side than the plane.
      for (int a : {p, q})
        for (int layer : {c - 1, c}) addLayer(src, 3 + a, layer, p0 - 1, q0 - 1, NP + 2, NQ + 2, n);
      addLayer(src, 3 + nn, c, p0 - 1, q0 - 1, NP + 2, NQ + 2, n);
      break;
    default:
      electric(p);
      electric(q);
      break;
  }
  return src;
}

// The tangential E of axis a at row r, column s (the edge or node that
// starts there) on the plane index.
float eValue(const Field_on_Plane_Time_Node& n, const Source& src, int a, int r, int s) {
  const int o = n.orientation;
  int idx[3];
  idx[pAxis(o)] = n.localLo[pAxis(o)] + r;
  idx[qAxis(o)] = n.localLo[qAxis(o)] + s;
  idx[normalAxis(o)] = n.localLo[normalAxis(o)];
  return src.at(a, idx);
}

// H of axis a at row r, column s: the normal component on the plane index,
// a tangential one averaged over the two cells beside the plane that are
// not perfect conductors.
float hValue(const Field_on_Plane_Time_Node& n, const Source& src, int a, int r, int s) {
  const int o = n.orientation, nn = normalAxis(o);
  int idx[3];
  idx[pAxis(o)] = n.localLo[pAxis(o)] + r;
  idx[qAxis(o)] = n.localLo[qAxis(o)] + s;
  idx[nn] = n.localLo[nn];
  if (a == nn) return src.at(3 + a, idx);
  const std::size_t cols = std::size_t(n.nq() + 1), layer = std::size_t(n.np() + 1) * cols;
  const std::size_t at = std::size_t(r) * cols + std::size_t(s);
  const int f0 = n.keep[a][at], f1 = n.keep[a][layer + at];
  if (f0 + f1 == 0) return 0.0f;
  const float upper = src.at(3 + a, idx);
  --idx[nn];
  const float lower = src.at(3 + a, idx);
  return (float(f0) * upper + float(f1) * lower) / float(f0 + f1);
}

// The electric surface current on the edge of axis a that starts at row r,
// column s: the circulation of H around the edge over the dual width along
// the other in-plane axis b, halved at an end of the plane next to a
// perfect conductor along b.
float jValue(const Field_on_Plane_Time_Node& n, const Source& src, int a, int r, int s) {
  const int o = n.orientation, p = pAxis(o), q = qAxis(o), b = a == p ? q : p;
  int idx[3];
  idx[p] = n.localLo[p] + r;
  idx[q] = n.localLo[q] + s;
  idx[normalAxis(o)] = n.localLo[normalAxis(o)];
  const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
  int m1[3] = {idx[0], idx[1], idx[2]}, m2[3] = {idx[0], idx[1], idx[2]};
  --m1[a1];
  --m2[a2];
  const float I = (src.at(3 + a2, idx) - src.at(3 + a2, m1)) * dualWidths(a2)[idx[a2]] -
                  (src.at(3 + a1, idx) - src.at(3 + a1, m2)) * dualWidths(a1)[idx[a1]];
  const float w = dualWidths(b)[idx[b]];
  // Only at the plane's own ends: where the plane goes on into the next
  // worker's part the dual cell is whole, and both workers send the same
  // value for the edges they share.
  int endLo[3], endHi[3];
  Grid_GlobalToLocal(n.globalLo[0], n.globalLo[1], n.globalLo[2], endLo[0], endLo[1], endLo[2]);
  Grid_GlobalToLocal(n.globalHi[0], n.globalHi[1], n.globalHi[2], endHi[0], endHi[1], endHi[2]);
  bool half = false;
  if (idx[b] == endLo[b] || idx[b] == endHi[b]) {
    int cell[3] = {idx[0], idx[1], idx[2]};
    cell[b] += idx[b] == endLo[b] ? -1 : 1;
    half = sigmaAt(cell, b) > Monitor_PECThreshold;
  }
  if (half) return float(double(I) / (double(w) * 0.5));
  return I / w;
}

}  // namespace

std::vector<PlaneTimeSlice> Field_on_Plane_Time_Slices(Field_on_Plane_Time_Node& n, int g, int step) {
  const int o = n.orientation, p = pAxis(o), q = qAxis(o), nn = normalAxis(o);
  const int NP = n.np(), NQ = n.nq();
  int gl[3], gh[3];
  Grid_LocalToGlobal(n.localLo[0], n.localLo[1], n.localLo[2], gl[0], gl[1], gl[2]);
  Grid_LocalToGlobal(n.localHi[0], n.localHi[1], n.localHi[2], gh[0], gh[1], gh[2]);
  const std::vector<int> comps = blocks(g, o);
  std::vector<PlaneTimeSlice> out(comps.size());
  for (std::size_t k = 0; k < comps.size(); ++k) {
    bool ep = false, eq = false;
    edgesAlong(comps[k], o, ep, eq);
    PlaneTimeSlice& sl = out[k];
    sl.rows = ep ? NP : NP + 1;
    sl.cols = eq ? NQ : NQ + 1;
    sl.a0 = gl[p];
    sl.a1 = ep ? gh[p] - 1 : gh[p];
    sl.b0 = gl[q];
    sl.b1 = eq ? gh[q] - 1 : gh[q];
    try {
      sl.values.assign(std::size_t(sl.rows) * std::size_t(sl.cols), 0.0f);
    } catch (const std::bad_alloc&) {
      Memory_AllocationError("Field_on_Plane_Time_Update");
    }
  }
  if (!n.onWorker) return out;
  const float wf = Source_WindowFactor;
  const Source src = sourceFor(n, g, step);
  // The components.
  for (std::size_t k = 0; k + 1 < comps.size(); ++k) {
    const int c = comps[k], axis = c % 4;
    PlaneTimeSlice& sl = out[k];
    for (int r = 0; r < sl.rows; ++r)
      for (int s = 0; s < sl.cols; ++s) {
        float v;
        switch (g) {
          case kE: v = eValue(n, src, axis, r, s); break;
          case kH: v = hValue(n, src, axis, r, s); break;
          case kJ: v = jValue(n, src, axis, r, s); break;
          default: v = eValue(n, src, axis == p ? q : p, r, s); break;
        }
        v *= wf;
        sl.values[std::size_t(r) * std::size_t(sl.cols) + std::size_t(s)] = v;
        widen(n.extremes[c], v);
      }
  }
  // The magnitude at the face centres from the finished component slices.
  auto at = [&](int axis, int r, int s) {
    for (std::size_t k = 0; k + 1 < comps.size(); ++k)
      if (comps[k] % 4 == axis) {
        const PlaneTimeSlice& sl = out[k];
        return sl.values[std::size_t(r) * std::size_t(sl.cols) + std::size_t(s)];
      }
    return 0.0f;
  };
  // The slot or component whose values lie on edges along P, and along Q.
  int alongP = p, alongQ = q;
  if (g == kM) std::swap(alongP, alongQ);
  PlaneTimeSlice& t = out.back();
  for (int r = 0; r < NP; ++r)
    for (int s = 0; s < NQ; ++s) {
      float sum = 0.0f;
      if (g == kE) {
        const float a = 0.25f * (at(nn, r, s) + at(nn, r, s + 1) + at(nn, r + 1, s) + at(nn, r + 1, s + 1));
        const float b = 0.5f * (at(p, r, s) + at(p, r, s + 1));
        const float c = 0.5f * (at(q, r, s) + at(q, r + 1, s));
        sum = a * a + b * b + c * c;
      } else if (g == kH) {
        const float a = at(nn, r, s);
        const float b = 0.5f * (at(p, r, s) + at(p, r + 1, s));
        const float c = 0.5f * (at(q, r, s) + at(q, r, s + 1));
        sum = a * a + b * b + c * c;
      } else {
        const float b = 0.5f * (at(alongP, r, s) + at(alongP, r, s + 1));
        const float c = 0.5f * (at(alongQ, r, s) + at(alongQ, r + 1, s));
        sum = b * b + c * c;
      }
      const float v = std::sqrt(sum);
      t.values[std::size_t(r) * std::size_t(NQ) + std::size_t(s)] = v;
      widen(n.extremes[4 * g + 3], v);
    }
  return out;
}

void Field_on_Plane_Time_Update(int step) {
  if (!g_workerInit || Source_Periodic) return;
  for (Field_on_Plane_Time_Node* n = Field_on_Plane_Time_List; n; n = n->next) {
    if (samples(n->schedule, step, Run_EndStep)) {
      for (int t = 0; t < 6; ++t) {
        int unused = 0;
        Comm_BcastInt(&unused, 1, 0, Mpi_ActiveComm);
      }
      for (int g = 0; g < 4; ++g) {
        if (!selects(n->mask, n->orientation, g)) continue;
        std::vector<PlaneTimeSlice> slices = Field_on_Plane_Time_Slices(*n, g, step);
        for (PlaneTimeSlice& sl : slices) {
          std::vector<float*> rows(std::size_t(sl.rows));
          for (int r = 0; r < sl.rows; ++r) rows[std::size_t(r)] = sl.values.data() + std::size_t(r) * std::size_t(sl.cols);
          Output_Send_Plane(rows.data(), sl.a0, sl.a1, sl.b0, sl.b1, n->onWorker);
        }
      }
      for (auto& pair : n->extremes) {
        float unused = 0.0f;
        Comm_Reduce(&pair[1], &unused, 1, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
        Comm_Reduce(&pair[0], &unused, 1, MPI_FLOAT, MPI_MIN, 0, Mpi_ActiveComm);
      }
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_on_Plane_Time_ReduceEnd() {
  for (Field_on_Plane_Time_Node* n = Field_on_Plane_Time_List; n; n = n->next) {
    for (int k : kEndPairs) {
      float unused = 0.0f;
      Comm_Reduce(&n->extremes[k][1], &unused, 1, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      Comm_Reduce(&n->extremes[k][0], &unused, 1, MPI_FLOAT, MPI_MIN, 0, Mpi_ActiveComm);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_on_Plane_Time_Free() {
  while (Field_on_Plane_Time_List) {
    Field_on_Plane_Time_Node* next = Field_on_Plane_Time_List->next;
    delete Field_on_Plane_Time_List;
    Field_on_Plane_Time_List = next;
  }
  g_workerInit = false;
}

void Field_on_Plane_Time_Memory() {
  if (Source_Periodic) return;
  for (const Field_on_Plane_Time_Node* n = Field_on_Plane_Time_List; n; n = n->next)
    Memory_OutputBytes += 10.0 * (n->np() + 1) * (n->nq() + 1);
}

// ---------------------------------------------------------------------------
// Process 0

Field_on_Plane_Time_Connector_Node::Field_on_Plane_Time_Connector_Node() {
  for (auto& pair : ranges) {
    pair[0] = 1.0e20f;
    pair[1] = -1.0e20f;
  }
}

std::string Field_on_Plane_Time_FileName(int k) {
  const std::string dir = Output_FolderPath + "/" + "Field_on_Plane_Time";
  return dir + "/" + "Field_on_Plane_Time" + std::to_string(k) + ".dat";
}

int Field_on_Plane_Time_Init_Connector(int) {
  if (g_masterInit) return 1;
  g_masterInit = true;
  const std::string dir = Output_FolderPath + "/" + "Field_on_Plane_Time";
  int k = 0;
  for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next, ++k) {
    r->filePath = Field_on_Plane_Time_FileName(k);
    Comm_CheckPathFits(r->filePath, kPathWhat);
  }
  if (!Dir_EnsureExists(dir.c_str()))
    Solver_Fatal("Cannot create the folder %s for the time domain field on plane results, program exit!\n",
                 dir.c_str());
  for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    r->file = std::make_unique<QFile>(QString::fromStdString(r->filePath));
    bool open;
    if (Run_ResumeRequested) {
      open = r->file->open(QIODevice::ReadWrite);
    } else {
      QFile::remove(QString::fromStdString(r->filePath));
      open = r->file->open(QIODevice::WriteOnly);
    }
    if (!open)
      Solver_Fatal("Cannot open the time domain field on plane result file %s, program exit!\n",
                   r->filePath.c_str());
    r->stream = std::make_unique<Data_Stream>(r->file.get());
    Comm_BcastPath(r->filePath, kPathWhat, Mpi_ActiveComm);
    bcastBounds(r->bounds);
    r->recordBytes = recordBytes(r->mask, r->orientation, r->bounds);
    if (Run_ResumeRequested)
      for (auto& pair : r->ranges) Comm_BcastFloat(&pair[0], 1, 0, Mpi_ActiveComm);
  }
  return 1;
}

void Field_on_Plane_Time_Record_Connector(int n, int c, int g) {
  if (!g_masterInit || Source_Periodic) return;
  for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    if (samples(r->schedule, n, Run_EndStep)) {
      bcastBounds(r->bounds);
      const int o = r->orientation, p = pAxis(o), q = qAxis(o);
      for (int grp = 0; grp < 4; ++grp) {
        if (!selects(r->mask, o, grp)) continue;
        for (int comp : blocks(grp, o)) {
          bool ep = false, eq = false;
          edgesAlong(comp, o, ep, eq);
          Output_Gather_Plane(r->bounds[p], ep ? r->bounds[p + 3] - 1 : r->bounds[p + 3], r->bounds[q],
                              eq ? r->bounds[q + 3] - 1 : r->bounds[q + 3], *r->stream);
        }
      }
      r->file->flush();
      // Process 0 takes part with its stored range widened to 0, so that a
      // resumed run keeps the extremes of the runs before it.
      for (auto& pair : r->ranges) {
        const float mine[2] = {std::min(pair[0], 0.0f), std::max(pair[1], 0.0f)};
        float result[2] = {0.0f, 0.0f};
        Comm_Reduce(&mine[1], &result[1], 1, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
        Comm_Reduce(&mine[0], &result[0], 1, MPI_FLOAT, MPI_MIN, 0, Mpi_ActiveComm);
        pair[0] = result[0];
        pair[1] = result[1];
      }
      OutputIndex_Write(c, g);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_on_Plane_Time_ReduceEnd_Connector() {
  for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    for (int k : kEndPairs) {
      float* pair = r->ranges[k];
      const float mine[2] = {std::min(pair[0], 0.0f), std::max(pair[1], 0.0f)};
      float result[2] = {0.0f, 0.0f};
      Comm_Reduce(&mine[1], &result[1], 1, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      Comm_Reduce(&mine[0], &result[0], 1, MPI_FLOAT, MPI_MIN, 0, Mpi_ActiveComm);
      pair[0] = result[0];
      pair[1] = result[1];
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_on_Plane_Time_Seek_Connector(int c, int g) {
  if (!Table_EndStep || !Output_Saved_Step) return;
  const int G = std::max(Table_GroupCount, 1);
  for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    if (!r->stream) continue;
    int64_t records = 0;
    for (int run = 0; run < c * G + g; ++run) {
      const int end = Table_EndStep[run / G][run % G];
      records += recordCount(r->schedule, end - 1, end);
    }
    const int S = Output_Saved_Step[c][g];
    if (S >= 0) records += recordCount(r->schedule, S, Table_EndStep[c][g]);
    r->stream->seek(records * r->recordBytes);
  }
}

void Field_on_Plane_Time_WriteResume_Connector(Data_Stream& out) {
  for (const auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next)
    for (int g = 0; g < 4; ++g)
      for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 4; ++k) out.writeF32(r->ranges[4 * g + k][side]);
}

bool Field_on_Plane_Time_ReadResume_Connector(Data_Stream& in) {
  // A monitor's ranges change only when all its 32 values were read.
  for (auto* r = Field_on_Plane_Time_Connector_List; r; r = r->next) {
    float v[16][2];
    for (int g = 0; g < 4; ++g)
      for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 4; ++k) v[4 * g + k][side] = in.readF32();
    if (!in.ok()) return false;
    std::memcpy(r->ranges, v, sizeof v);
  }
  return true;
}

void Field_on_Plane_Time_Free_Connector() {
  while (Field_on_Plane_Time_Connector_List) {
    Field_on_Plane_Time_Connector_Node* next = Field_on_Plane_Time_Connector_List->next;
    if (Field_on_Plane_Time_Connector_List->file) {
      Field_on_Plane_Time_Connector_List->stream.reset();
      Field_on_Plane_Time_Connector_List->file->close();
    }
    delete Field_on_Plane_Time_Connector_List;
    Field_on_Plane_Time_Connector_List = next;
  }
  g_masterInit = false;
}
