#include "Case_PortExcitation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "Case_PMLTerminator.h"
#include "ExcitationPort.h"
#include "PMLTerminator.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Circuit_Output.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"

using namespace CaseRecord;
using namespace CaseValue;

namespace {

constexpr uint8_t kDifferential = 126;
constexpr uint8_t kGroup = 127;
constexpr uint8_t kTerminator = 125;
constexpr uint8_t kMask = 124;
constexpr uint8_t kShift = 143;
constexpr uint8_t kPath = 123;

const float* nodesOf(int a) { return a == 0 ? Grid_NodeX : (a == 1 ? Grid_NodeY : Grid_NodeZ); }
const float* widthsOf(int a) {
  return a == 0 ? Grid_CellWidthX : (a == 1 ? Grid_CellWidthY : Grid_CellWidthZ);
}

void skipSeparators(Data_Stream& s, int n) {
  for (int i = 0; i < n; ++i) s.readU8();
}

[[noreturn]] void refuse(int64_t start, const char* name, const char* what) {
  char text[600];
  std::snprintf(text, sizeof text, "port \"%s\": %s", name, what);
  Case_Fail(kExcitationPort, start, text);
}

// The file order of the tabulated components of a mode kind.
std::vector<PortComponent> fileComponents(int kind) {
  if (kind == 0) return {{'H', 1, 0, 1}, {'H', 2, 1, 0}, {'H', 3, 1, 1}, {'E', 1, 1, 0}, {'E', 2, 0, 1}};
  if (kind == 1) return {{'H', 1, 0, 1}, {'H', 2, 1, 0}, {'E', 3, 0, 0}, {'E', 1, 1, 0}, {'E', 2, 0, 1}};
  return {{'E', 1, 1, 0}, {'E', 2, 0, 1}, {'H', 1, 0, 1}, {'H', 2, 1, 0}};
}
int componentKey(const PortComponent& c) { return (c.field == 'E' ? 0 : 3) + c.axis; }

}  // namespace

// ---- process 0 ---------------------------------------------------------------------

void ReadExcitationPort_Connector(Data_Stream& s) {
  const int code = kExcitationPort;
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  std::memset(name, 0, sizeof name);
  if (!s.readName(name, sizeof name)) Case_Fail(code, start, "the port's name runs past the end of the file");
  const int hard = s.readI8();
  const int axis = s.readI8();
  const int positive = s.readI8();
  s.readU8();
  const float amplitude = s.readF32();
  s.readU8();
  int bc[4];
  for (int& v : bc) v = s.readU8();
  const int analytic = s.readI8() ? 1 : 0;
  int shape = 0, orientation = 0;
  float centre[3] = {0.0f, 0.0f, 0.0f}, width = 0.0f, height = 0.0f, radius = 0.0f;
  if (analytic) {
    shape = s.readI8();
    s.readU8();
    for (float& c : centre) c = s.readF32();
    if (shape == 1) {
      width = s.readF32();
      height = s.readF32();
    } else if (shape == 2) {
      radius = s.readF32();
      orientation = s.readI8();
    }
    s.readU8();
  }
  const int p = s.readI16();
  const int hCount = s.readI16(), vCount = s.readI16();
  const int hStart = s.readI16(), vStart = s.readI16();
  s.readU8();
  const int kind = s.readI8();
  const int modeIndex = s.readI16();
  s.readU8();
  Case_CheckRead(s, code, start);

  Case_CheckIndex(code, start, axis, 0, 2, "the axis of port \"%s\"", name);
  if (analytic) Case_CheckIndex(code, start, shape, 1, 2, "the guide shape of port \"%s\"", name);
  Case_CheckIndex(code, start, kind, 0, 2, "the mode kind of port \"%s\"", name);
  if (analytic && kind == 2)
    refuse(start, name, "an analytic TEM mode carries no mode data; the port cannot be built");
  const int ha = (axis + 1) % 3, va = (axis + 2) % 3;
  const int N = Case_CellCount[axis];
  Case_CheckIndex(code, start, hCount, 2, Case_CellCount[ha] + 1, "the node count along %c of port \"%s\"",
                  "xyz"[ha], name);
  Case_CheckIndex(code, start, vCount, 2, Case_CellCount[va] + 1, "the node count along %c of port \"%s\"",
                  "xyz"[va], name);
  Case_CheckIndex(code, start, hStart, 0, Case_CellCount[ha] + 1 - hCount,
                  "the first node along %c of port \"%s\"", "xyz"[ha], name);
  Case_CheckIndex(code, start, vStart, 0, Case_CellCount[va] + 1 - vCount,
                  "the first node along %c of port \"%s\"", "xyz"[va], name);
  Case_CheckIndex(code, start, p, 0, N, "the plane along %c of port \"%s\"", "xyz"[axis], name);
  Case_CheckFinite(code, start, amplitude, "the amplitude of port \"%s\"", name);
  if (analytic) {
    for (float c : centre) Case_CheckFinite(code, start, c, "the guide centre of port \"%s\"", name);
    if (shape == 1) {
      Case_CheckPositive(code, start, width, "the guide width of port \"%s\"", name);
      Case_CheckPositive(code, start, height, "the guide height of port \"%s\"", name);
    } else {
      Case_CheckPositive(code, start, radius, "the guide radius of port \"%s\"", name);
    }
  }

  // Source plane s and excitation plane e.
  int sp = positive ? (p < N ? p + 1 : p) : (p > 0 ? p - 1 : 0);
  const bool teNegative = kind == 0 && !positive;
  const int e = teNegative && sp > 0 ? sp - 1 : sp;

  // Stage A.
  bcastInt(hard);
  bcastInt(analytic);
  for (int v : bc) bcastInt(v);
  bcastName(name);

  // The mode block, the delay and the optional sub-records.
  int m = 0, n = 0;
  float cutoff = 0.0f, normalisation = 0.0f;
  std::map<int, std::vector<float>> table;  // by component key
  if (analytic) {
    m = s.readI16();
    n = s.readI16();
    cutoff = s.readF32();
    normalisation = s.readF32();
    s.readU8();
  } else {
    if (kind != 2) cutoff = s.readF32();
    normalisation = s.readF32();
    s.readU8();
    for (const PortComponent& c : fileComponents(kind)) {
      const int64_t count = int64_t(hCount - c.dh) * int64_t(vCount - c.dv);
      Case_CheckCount(s, code, start, count, 4, count, "the mode samples of the port");
      std::vector<float> a(std::size_t(count), 0.0f);
      for (float& v : a) v = s.readF32();
      s.readU8();
      Case_CheckRead(s, code, start);
      Case_CheckFiniteList(code, start, a.data(), count, "the mode samples of port \"%s\"", name);
      table[componentKey(c)] = std::move(a);
    }
  }
  const float delay = s.readF32();
  skipSeparators(s, 2);
  Case_CheckRead(s, code, start);
  Case_CheckFinite(code, start, cutoff, "the cut-off frequency of port \"%s\"", name);
  Case_CheckFinite(code, start, delay, "the delay of port \"%s\"", name);
  if (analytic && shape == 2) {
    Case_CheckIndex(code, start, m, 0, 11, "the azimuthal order of port \"%s\"", name);
    Case_CheckIndex(code, start, n, 1, 5, "the root number of port \"%s\"", name);
  }

  int differential = 0, group = 0, terminator = 0, shiftMode = 0;
  float diffAmplitude = 0.0f, diffDelay = 0.0f, shiftLength = 0.0f;
  unsigned shiftCells = 4;
  int hasPath = 0;
  int path[6] = {0, 0, 0, 0, 0, 0};
  std::vector<int32_t> loop;
  int loopPlane = 0;
  if (s.probe(kDifferential)) {
    differential = 1;
    diffAmplitude = s.readF32();
    diffDelay = s.readF32();
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
    Case_CheckFinite(code, start, diffAmplitude, "the second amplitude of port \"%s\"", name);
    Case_CheckFinite(code, start, diffDelay, "the second delay of port \"%s\"", name);
  }
  if (Case_PortScan && s.probe(kGroup)) {
    group = s.readI32();
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
  }
  std::vector<int32_t> maskU, maskV;
  if (s.probe(kTerminator)) {
    terminator = s.readI8();
    skipSeparators(s, 2);
    if (!analytic) {
      s.readU8();  // the mask tag (124)
      const int64_t masks[2] = {int64_t(hCount - 1) * vCount, int64_t(hCount) * (vCount - 1)};
      for (int which = 0; which < 2; ++which) {
        const int64_t count = masks[which];
        Case_CheckCount(s, code, start, count, 1, count, "the aperture mask of the port");
        std::vector<int32_t>& m = which == 0 ? maskU : maskV;
        m.resize(std::size_t(count));
        for (int32_t& v : m) v = s.readI8();
        s.readU8();
      }
      skipSeparators(s, 2);
    }
    Case_CheckRead(s, code, start);
  }
  if (s.probe(kShift)) {
    shiftMode = s.readI8();
    shiftCells = s.readU16();
    shiftLength = s.readF32();
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
  }
  if (!analytic && s.probe(kPath)) {
    hasPath = 1;
    s.readU8();
    for (int& v : path) v = s.readI16();
    s.readU8();
    const int K = s.readI16();
    Case_CheckCount(s, code, start, K, 6, 1 << 15, "the loop point count of the port");
    for (int k = 0; k < K; ++k) {
      int xyz[3];
      for (int& v : xyz) v = s.readI16();
      loop.push_back(xyz[ha]);
      loop.push_back(xyz[va]);
      loopPlane = xyz[axis];
    }
    skipSeparators(s, 2);
    Case_CheckRead(s, code, start);
    for (int a = 0; a < 3; ++a) {
      Case_CheckIndex(code, start, path[a], 0, Case_CellCount[a], "the path start along %c of port \"%s\"",
                      "xyz"[a], name);
      Case_CheckIndex(code, start, path[3 + a], 0, Case_CellCount[a],
                      "the path end along %c of port \"%s\"", "xyz"[a], name);
    }
    if (K < 3) refuse(start, name, "the current loop has fewer than 3 points");
  }

  // A plane-wave case drives no port: nothing more is sent or kept.
  if (Case_PlaneWave) return;

  if (terminator && hasPath)
    Port_Output_CheckBoxedPath(code, start, name, axis, hStart, hCount, vStart, vCount, path, loop);
  if (Port_Output_Connector_List && bool(hasPath) != bool(Port_Output_PathMode))
    refuse(start, name, "mixed port measurement modes (path and modal) are not supported");

  if (hasPath) Port_Output_PathMode = 1;
  Group_Map.insert(group);

  if (positive) {
    if (unsigned(e) + shiftCells > unsigned(N)) shiftCells = unsigned(N - e);
  } else if (int(e) - int(shiftCells) < 0) {
    shiftCells = unsigned(e);
  }
  const int shift = int(shiftCells);
  if (!analytic && hasPath) {
    const int d = positive ? shift : -shift;
    path[axis] += d;
    path[3 + axis] += d;
    loopPlane += d;
  }
  // A tabulated port of a sweep case is dropped here on both sides.
  if (!analytic && Case_SweepFlag) return;

  if (analytic) {
    // Stage B.
    bcastInt(shape);
    bcastInt(axis);
    bcastInt(positive);
    bcastFloat(amplitude);
    bcastFloat(delay);
    bcastInt(kind);
    bcastInt(modeIndex);
    bcastFloat(cutoff);
    bcastFloat(normalisation);
    bcastInt(m);
    bcastInt(n);
    bcastInt(e);
    bcastInt(hCount);
    bcastInt(vCount);
    bcastInt(hStart);
    bcastInt(vStart);
    for (float c : centre) bcastFloat(c);
    bcastInt(Port_OwnerWorker(axis, e, hStart, hCount, vStart, vCount));
    if (shape == 1) {
      bcastFloat(width);
      bcastFloat(height);
    } else {
      bcastFloat(radius);
      bcastInt(orientation);
    }
  }
  // Stage C.
  bcastInt(differential);
  bcastFloat(diffAmplitude);
  bcastFloat(diffDelay);
  bcastInt(group);
  bcastInt(terminator);
  bcastInt(shiftMode);
  bcastInt(shift);
  bcastFloat(shiftLength);

  std::vector<std::vector<float>> wire;
  if (!analytic) {
    for (const PortComponent& c : Port_WireComponents(kind)) wire.push_back(table[componentKey(c)]);
    // Stage D.
    const std::vector<PortComponent> comps = Port_WireComponents(kind);
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      const PortWindow win = Port_WorkerWindow(w, axis, e, hStart, hCount, vStart, vCount);
      const int dest = w + 1;
      const int ints[14] = {win.on, axis, positive, 0, 0, kind, modeIndex, 0, 0, e,
                            win.firstH, win.lastH, win.firstV, win.lastV};
      const float floats[4] = {amplitude, delay, kind == 2 ? 0.0f : cutoff, normalisation};
      MPI_Request req[14];
      for (int k = 1; k <= 14; ++k) {
        const bool isFloat = k == 4 || k == 5 || k == 8 || k == 9;
        const float* f = k == 4 ? &floats[0] : k == 5 ? &floats[1] : k == 8 ? &floats[2] : &floats[3];
        if (isFloat)
          Comm_Isend(f, 1, MPI_FLOAT, dest, w + k, Mpi_ActiveComm, &req[k - 1]);
        else
          Comm_Isend(&ints[k - 1], 1, MPI_INT, dest, w + k, Mpi_ActiveComm, &req[k - 1]);
      }
      Comm_Waitall(14, req);
      if (!win.on) continue;
      std::vector<std::vector<float>> slices;
      for (std::size_t c = 0; c < comps.size(); ++c)
        slices.push_back(Port_CutSlice(wire[c], hCount, vCount, comps[c].dh, comps[c].dv, win, hStart, vStart));
      std::vector<MPI_Request> rs(slices.size());
      for (std::size_t c = 0; c < slices.size(); ++c)
        Comm_Isend(slices[c].data(), int(slices[c].size()), MPI_FLOAT, dest, w + 15 + int(c),
                   Mpi_ActiveComm, &rs[c]);
      Comm_Waitall(int(rs.size()), rs.data());
    }
  }

  // Stage E: the port's terminator box, behind the plane as read.
  if (terminator)
    SetupPortPMLTerminator_Connector(analytic, shape, p, hStart, vStart, hCount, vCount, axis, positive ? 1 : 0,
                                     name, maskU, maskV, centre[0], centre[1], centre[2], radius);

  ++Port_Excitation_Count;
  auto* node = new ExcitationPort_Connector_Node;
  node->groupId = group;
  node->modeKind = kind;
  node->name = name;
  node->position = nodesOf(axis) ? nodesOf(axis)[e] : 0.0f;
  append(ExcitationPort_Connector_List, node);

  const int base = teNegative ? e + 1 : e;
  const int r = positive ? base + shift : base - shift;

  auto* out = new PortOutputRecord;
  out->name = name;
  out->excited = 1;
  out->key = group;
  out->axis = axis;
  out->positive = positive;
  out->hStart = hStart, out->vStart = vStart, out->hCount = hCount, out->vCount = vCount;
  out->portPlane = p;
  out->shiftCells = shift;
  out->refPlane = r;
  out->refPosition = nodesOf(axis) ? nodesOf(axis)[std::clamp(r, 0, N)] : 0.0f;
  out->modeCount = 1;
  if (Port_Output_PathMode) {
    out->pathX[0] = path[0], out->pathX[1] = path[3];
    out->pathY[0] = path[1], out->pathY[1] = path[4];
    out->pathZ[0] = path[2], out->pathZ[1] = path[5];
  }
  append(Port_Output_Connector_List, out);

  // Stages F and G.
  PortOutputBlock b;
  b.axis = axis;
  b.positive = positive;
  std::copy(bc, bc + 4, b.boundary);
  b.analytic = analytic;
  b.plane = r;
  b.hCount = hCount, b.vCount = vCount, b.hStart = hStart, b.vStart = vStart;
  b.name = name;
  b.modeKind = kind;
  b.modeIndex = modeIndex;
  b.shape = shape;
  b.cutoff = cutoff;
  b.normalisation = normalisation;
  b.m = m, b.n = n;
  std::copy(centre, centre + 3, b.centre);
  b.width = width, b.height = height, b.radius = radius;
  b.orientation = orientation;
  b.components = std::move(wire);
  b.boxed = terminator ? 1 : 0;
  b.boxPlane = p;
  b.boxDirection = positive ? 1 : 0;
  b.pathFlag = Port_Output_PathMode ? 1 : 0;
  std::copy(path, path + 6, b.path);
  b.loopKind = positive ? 2 * axis + 1 : 2 * axis + 2;
  b.loopPlane = loopPlane;
  b.loopPoints = std::move(loop);
  Port_Output_SendBlock(b);
}

// ---- workers -----------------------------------------------------------------------

void ReadExcitationPort() {
  const int hard = recvInt();
  const int analytic = recvInt();
  int bc[4];
  for (int& v : bc) v = recvInt();
  const std::string name = recvName();
  if (Case_PlaneWave) return;
  if (!analytic && Case_SweepFlag) return;

  PortAnalyticMode a;
  if (analytic) a = Port_ReceiveAnalytic(true);
  recvInt();  // differential flag
  const float amplitude2 = recvFloat();
  const float delay2 = recvFloat();
  const int group = recvInt();
  const int terminator = recvInt();
  recvInt();  // shift mode
  const int shift = recvInt();
  recvFloat();  // shift length
  Group_Map.insert(group);

  auto* r = new ExcitationPortRecord;
  r->name = name;
  r->hardSource = hard;
  std::copy(bc, bc + 4, r->boundary);
  r->groupId = group;
  r->amplitude2 = amplitude2;
  r->delay2 = delay2;
  const int w = Mpi_WorkerIndex;
  PortWindow win;
  int axis = 0, plane = 0;
  if (analytic) {
    axis = a.axis;
    plane = a.plane;
    win = Port_WorkerWindow(w, axis, plane, a.hStart, a.hCount, a.vStart, a.vCount);
    r->amplitude1 = a.amplitude;
    r->delay1 = a.delay;
    r->modeKind = a.kind;
    r->modeNumber = a.number;
    r->cutoff = a.cutoff;
    r->normalisation = a.normalisation;
    r->normalAxis = axis;
    r->positive = a.positive ? 1 : 0;
  } else {
    int ints[14] = {};
    float floats[4] = {};
    MPI_Request req[14];
    for (int k = 1; k <= 14; ++k) {
      const bool isFloat = k == 4 || k == 5 || k == 8 || k == 9;
      float* f = k == 4 ? &floats[0] : k == 5 ? &floats[1] : k == 8 ? &floats[2] : &floats[3];
      if (isFloat)
        Comm_Irecv(f, 1, MPI_FLOAT, 0, w + k, Mpi_ActiveComm, &req[k - 1]);
      else
        Comm_Irecv(&ints[k - 1], 1, MPI_INT, 0, w + k, Mpi_ActiveComm, &req[k - 1]);
    }
    Comm_Waitall(14, req);
    win.on = ints[0];
    win.firstH = ints[10], win.lastH = ints[11], win.firstV = ints[12], win.lastV = ints[13];
    axis = ints[1];
    plane = ints[9];
    r->normalAxis = axis;
    r->positive = ints[2] ? 1 : 0;
    r->amplitude1 = floats[0];
    r->delay1 = floats[1];
    r->modeKind = ints[5];
    r->modeNumber = ints[6];
    r->cutoff = floats[2];
    r->normalisation = floats[3];
    if (win.on && (win.lastH - win.firstH < 1 || win.lastV - win.firstV < 1))
      Solver_Fatal("Worker %d: port \"%s\" arrives with an empty part.", w, name.c_str());
  }
  if (axis < 0 || axis > 2) Solver_Fatal("Worker %d: port \"%s\" has axis %d.", w, name.c_str(), axis);
  append(Port_Excitation_List, r);
  r->globalPlane = plane;

  const int d1 = win.lastH - win.firstH, d2 = win.lastV - win.firstV;
  if (win.on) {
    int g0[3], g1[3], l0[3], l1[3];
    g0[axis] = g1[axis] = plane;
    g0[(axis + 1) % 3] = win.firstH, g1[(axis + 1) % 3] = win.lastH;
    g0[(axis + 2) % 3] = win.firstV, g1[(axis + 2) % 3] = win.lastV;
    Grid_GlobalToLocal(g0[0], g0[1], g0[2], l0[0], l0[1], l0[2]);
    Grid_GlobalToLocal(g1[0], g1[1], g1[2], l1[0], l1[1], l1[2]);
    r->planeIndex = l0[axis];
    r->uFirst = l0[(axis + 1) % 3], r->uLast = l1[(axis + 1) % 3];
    r->vFirst = l0[(axis + 2) % 3], r->vLast = l1[(axis + 2) % 3];
  }

  const char* routine = "ReadExcitationPort";
  if (analytic) {
    float eps = 0.0f, mu = 0.0f;
    Port_OwnerMedium(a.owner, axis, win, plane, eps, mu);
    if (win.on) {
      r->profileEu = Port_AllocateProfile(d1, d2, routine);
      r->profileEv = Port_AllocateProfile(d1, d2, routine);
      r->profileHu = Port_AllocateProfile(d1, d2, routine);
      r->profileHv = Port_AllocateProfile(d1, d2, routine);
      if (a.kind == 0) r->profileHn = Port_AllocateProfile(d1, d2, routine);
    }
    Port_ComputeMode(a, win, eps, mu, r->profileEu, r->profileEv, r->profileHu, r->profileHv);
  } else if (win.on) {
    const std::vector<PortComponent> comps = Port_WireComponents(r->modeKind);
    std::vector<std::vector<float>> bufs(comps.size());
    std::vector<MPI_Request> rs(comps.size());
    for (std::size_t c = 0; c < comps.size(); ++c) {
      bufs[c].assign(std::size_t(d1 + 1 - comps[c].dh) * std::size_t(d2 + 1 - comps[c].dv), 0.0f);
      Comm_Irecv(bufs[c].data(), int(bufs[c].size()), MPI_FLOAT, 0, w + 15 + int(c), Mpi_ActiveComm, &rs[c]);
    }
    Comm_Waitall(int(rs.size()), rs.data());
    r->profileEu = Port_AllocateProfile(d1, d2, routine);
    r->profileEv = Port_AllocateProfile(d1, d2, routine);
    r->profileHu = Port_AllocateProfile(d1, d2, routine);
    r->profileHv = Port_AllocateProfile(d1, d2, routine);
    if (r->modeKind == 0) r->profileHn = Port_AllocateProfile(d1, d2, routine);
    if (r->modeKind == 1) r->profileEn = Port_AllocateProfile(d1, d2, routine);
    for (std::size_t c = 0; c < comps.size(); ++c) {
      const PortComponent& pc = comps[c];
      float** dst = pc.field == 'E' ? (pc.axis == 1 ? r->profileEu : pc.axis == 2 ? r->profileEv : r->profileEn)
                                    : (pc.axis == 1 ? r->profileHu : pc.axis == 2 ? r->profileHv : r->profileHn);
      const int rows = d1 + 1 - pc.dh, cols = d2 + 1 - pc.dv;
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) dst[i][j] = bufs[c][std::size_t(i) * std::size_t(cols) + std::size_t(j)];
    }
  }

  // One cell along the normal at the plane, on the source's side.
  const float* widths = widthsOf(axis);
  const int cell = r->positive ? std::max(plane - 1, 0) : std::min(plane, Case_CellCount[axis] - 1);
  const float width = widths ? widths[std::max(cell, 0)] : 0.0f;
  r->onThisRank = win.on != 0;
  if (!r->onThisRank) r->delay1 = 0.0f;
  float mu_r = 1.0f, eps_r = 1.0f;
  Port_Excitation_LocateMedium(*r, mu_r, eps_r);
  r->planeDelay = float(double(width) / (2.997956e8 / std::sqrt(double(eps_r) * double(mu_r))));
  ++Port_Excitation_Count;
  // Stage E: the box that drives and measures the port.
  if (terminator) r->terminator = ReadPMLTerminator(r, nullptr);
  OutputPortRecord* out = ReadOutput_Port(r, shift);
  if (r->terminator && out) {
    r->terminator->setOutputPort(out);
    out->terminator = r->terminator;
  }
}
