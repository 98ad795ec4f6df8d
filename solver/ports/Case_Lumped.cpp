#include "Case_Lumped.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ExcitationPort.h"
#include "Lumped_elements.h"
#include "materials/Material.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "power/Output_Current.h"
#include "sources/Case_Excitation.h"
#include "sources/Excitation_Source.h"

using namespace CaseRecord;

namespace {

using namespace CaseValue;

constexpr uint8_t kNameSubRecord = 0x9F;
constexpr uint8_t kGroupBlock = 127;

const char* kindName(int kind) {
  return kind == 0 ? "resistance" : (kind == 1 ? "capacitance" : "inductance");
}

void checkNode(int code, int64_t start, const char* what, int axis, int value) {
  Case_CheckIndex(code, start, value, 0, Case_CellCount[axis], "the %s along %c", what,
                  "xyz"[axis]);
}

// The local box of the global node box lo..hi clipped to this worker's row
// widened by one node below; false when nothing of it lies here.
bool clipToWorker(const int lo[3], const int hi[3], int local[6]) {
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int s0[3] = {row.x0, row.y0, row.z0}, s1[3] = {row.x1, row.y1, row.z1};
  int a[3], b[3];
  for (int d = 0; d < 3; ++d) {
    a[d] = std::max(s0[d] - 1, lo[d]);
    b[d] = std::min(s1[d], hi[d]);
    if (a[d] > b[d]) return false;
  }
  Grid_GlobalToLocal(a[0], a[1], a[2], local[0], local[2], local[4]);
  Grid_GlobalToLocal(b[0], b[1], b[2], local[1], local[3], local[5]);
  return true;
}

}  // namespace

// ---- records 145-147 --------------------------------------------------------------

void ReadLumpedElement_Connector(Data_Stream& s, int kind) {
  const int code = kLumpedElement0 + kind;
  const int64_t start = s.pos() - 1;
  float values[2] = {0.0f, 0.0f};
  values[0] = s.readF32();
  if (kind == 2) values[1] = s.readF32();
  const int direction = s.readI8();
  int box[6];
  for (int& v : box) v = s.readI16();
  s.readU8();
  s.readU8();
  Case_CheckRead(s, code, start);
  char name[kNameBytes + 1];
  std::memset(name, 0, sizeof name);
  int named = 0;
  if (s.probe(kNameSubRecord)) {
    s.readU8();
    s.readU8();
    s.readU8();
    if (!s.readName(name, sizeof name))
      Case_Fail(code, start, "the element's name runs past the end of the file");
    s.readU8();
    s.readU8();
    named = 1;
  }
  Case_CheckRead(s, code, start);
  Case_CheckNonNegative(code, start, values[0], "the %s of element \"%s\"", kindName(kind), name);
  if (kind == 2)
    Case_CheckNonNegative(code, start, values[1], "the series resistance of element \"%s\"", name);
  if (direction != 1 && direction != 3 && direction != 5) {
    char text[400];
    std::snprintf(text, sizeof text, "the direction code %d of element \"%s\" is not 1, 3 or 5",
                  direction, name);
    Case_Fail(code, start, text);
  }
  for (int a = 0; a < 3; ++a) {
    checkNode(code, start, "element box start node", a, box[a]);
    checkNode(code, start, "element box end node", a, box[3 + a]);
  }
  bcastFloat(values[0]);
  if (kind == 2) bcastFloat(values[1]);
  bcastInt(direction);
  for (int v : box) bcastInt(v);
  bcastInt(named);
  bcastName(name);
}

void ReadLumpedElement(int kind) {
  float values[2] = {0.0f, 0.0f};
  values[0] = recvFloat();
  if (kind == 2) values[1] = recvFloat();
  const int direction = recvInt();
  int ends[6];
  for (int& v : ends) v = recvInt();
  recvInt();  // name flag
  const std::string name = recvName();

  const LumpedElementMaterial m = LumpedElement_Material(kind, values, direction, ends);
  if (m.axis < 0) return;
  if (m.setsSigma) LumpedElement_RaiseThreshold(m.sigma);

  const int lo[3] = {ends[0], ends[1], ends[2]}, hi[3] = {ends[3], ends[4], ends[5]};
  int local[6];
  if (!clipToWorker(lo, hi, local)) return;

  auto* node = new LumpedElementNode;
  node->axis = m.axis;
  node->i0 = local[0], node->i1 = local[1];
  node->j0 = local[2], node->j1 = local[3];
  node->k0 = local[4], node->k1 = local[5];
  node->name = name;
  append(LumpedElement_List, node);

  LumpedElement_WriteEdges(m.axis, local, m.setsEps, m.eps, m.setsSigma, m.sigma, name);

  // A short (no inductance, no resistance) has no current to integrate.
  if (kind != 2 || m.sigma >= Material_PECSigma) return;
  auto* r = new InductorRecord;
  r->i0 = local[0], r->i1 = local[1];
  r->j0 = local[2], r->j1 = local[3];
  r->k0 = local[4], r->k1 = local[5];
  r->axis = m.axis;
  r->inductance = values[0];
  r->resistance = values[1];
  r->area = float(m.area);
  r->length = float(m.length);
  r->name = name;
  Inductor_Append(r);
}

// ---- record 177 ----------------------------------------------------------------------

float LumpedPort_MirrorFactor(const int e[6]) {
  int axis = -1;
  if (e[0] == e[3] && e[1] == e[4]) axis = 2;
  else if (e[1] == e[4] && e[2] == e[5]) axis = 0;
  else if (e[0] == e[3] && e[2] == e[5]) axis = 1;
  if (axis < 0) return 1.0f;
  const int a = e[axis], b = e[3 + axis], N = Case_CellCount[axis];
  if (Face_IsMirror(Face_KindGlobal[2 * axis]) && (a == 0 || b == 0)) return 2.0f;
  if (Face_IsMirror(Face_KindGlobal[2 * axis + 1]) && (a == N || b == N)) return 2.0f;
  return 1.0f;
}

int ReadLumpedPort_Connector(Data_Stream& s) {
  const int code = kLumpedPort;
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  std::memset(name, 0, sizeof name);
  if (!s.readName(name, sizeof name))
    Case_Fail(code, start, "the port's name runs past the end of the file");
  const int hard = s.readI8();
  s.readU8();
  int ends[6];  // x0, y0, z0, x1, y1, z1
  for (int& v : ends) v = s.readU16();
  s.readU8();
  s.readU8();
  const int type = s.readI8();
  const int plane = s.readI16();
  const int n = s.readU16();
  Case_CheckRead(s, code, start);
  Case_CheckCount(s, code, start, n, 4, 65535, "loop point count");
  std::vector<int32_t> points(std::size_t(2 * n));
  for (int32_t& v : points) v = s.readI16();
  s.readU8();
  const float R = s.readF32();
  int excited = s.readI8() != 0 ? 1 : 0;
  const float voltage = s.readF32();
  const float voltage2 = s.readF32();
  const float delay = s.readF32();
  const float delay2 = s.readF32();
  Case_CheckRead(s, code, start);
  int key = 0;
  if (Case_PortScan && s.probe(kGroupBlock)) {
    key = s.readI32();
    s.readU8();
    s.readU8();
    Case_CheckRead(s, code, start);
  }

  // Checks before anything goes to the workers.
  if (n == 0) Solver_Fatal("Invalid current in port \n");
  if (type < 1 || type > 6) {
    char text[400];
    std::snprintf(text, sizeof text, "the current loop type %d of port \"%s\" is not 1 to 6", type,
                  name);
    Case_Fail(code, start, text);
  }
  for (int a = 0; a < 3; ++a) {
    checkNode(code, start, "port start node", a, ends[a]);
    checkNode(code, start, "port end node", a, ends[3 + a]);
  }
  const int normal = (type - 1) / 2;
  checkNode(code, start, "port current loop plane", normal, plane);
  for (int e = 0; e < n; ++e) {
    checkNode(code, start, "port current loop point", (normal + 1) % 3,
              points[std::size_t(2 * e)]);
    checkNode(code, start, "port current loop point", (normal + 2) % 3,
              points[std::size_t(2 * e + 1)]);
  }
  Case_CheckNonNegative(code, start, R, "the resistance of port \"%s\"", name);
  Case_CheckFinite(code, start, voltage, "the voltage of port \"%s\"", name);
  Case_CheckFinite(code, start, voltage2, "the second voltage of port \"%s\"", name);
  Case_CheckFinite(code, start, delay, "the delay of port \"%s\"", name);
  Case_CheckFinite(code, start, delay2, "the second delay of port \"%s\"", name);
  const bool point = ends[0] == ends[3] && ends[1] == ends[4] && ends[2] == ends[5];
  if (point && excited) Solver_Fatal("The source %s is invalid, program exit. \n\n", name);
  if (point) {
    char text[400];
    std::snprintf(text, sizeof text, "the two ends of port \"%s\" are the same node", name);
    Case_Fail(code, start, text);
  }

  if (Case_PlaneWave) excited = 0;
  if (excited) Group_Map.insert(key);
  bcastInt(excited);
  const float mirror = LumpedPort_MirrorFactor(ends);
  bcastInt(hard);
  for (int v : ends) bcastInt(v);
  bcastFloat(R);
  bcastInt(excited);
  bcastFloat(voltage);
  bcastFloat(voltage2);
  bcastFloat(delay);
  bcastFloat(delay2);
  bcastInt(n);
  bcastInt(key);
  bcastName(name);
  bcastInt(type);
  bcastInt(plane);

  auto* port = new LumpedWavePortRecord;
  if (excited) {
    float length = 0.0f;
    Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
    if (double(length) < 1e-40) Solver_Fatal("The source %s is invalid, program exit. \n\n", name);
    port->excited = 1;
    ++LumpedWavePort_ActiveCount;
    port->groupId = key;
    ++ExcitationVoltage_Count;
    VoltageExcitationNode node;
    node.kind = 1;
    node.box[0] = ends[0], node.box[1] = ends[3], node.box[2] = ends[1];
    node.box[3] = ends[4], node.box[4] = ends[2], node.box[5] = ends[5];
    node.group = key;
    node.scale = mirror;
    node.name = name;
    ExcitationVoltage_Connector_List.push_back(node);
    port->voltageExcitation = int32_t(ExcitationVoltage_Connector_List.size()) - 1;
  }
  auto* v = new VoltageOutputRecord;
  v->scale = 1.0f;
  v->x0 = ends[0], v->y0 = ends[1], v->z0 = ends[2];
  v->x1 = ends[3], v->y1 = ends[4], v->z1 = ends[5];
  v->noFile = 1;
  v->name = name;
  append(OutputVoltage_Connector_List, v);
  port->voltageOutput = v;
  auto* c = new OutputCurrentRecord;
  c->portOwned = 1;
  c->direction = type;
  c->planeIndex = plane;
  c->pointCount = n;
  c->points = points;
  c->name = name;
  append(OutputCurrent_Connector_List, c);
  port->currentOutput = c;

  OutputCurrent_SendLoop(type, plane, points);

  port->resistance = R;
  port->xStart = ends[0], port->xEnd = ends[3];
  port->yStart = ends[1], port->yEnd = ends[4];
  port->zStart = ends[2], port->zEnd = ends[5];
  port->sourceAmplitude = voltage;
  port->name = name;
  LumpedWavePort_Append(port);
  return 0;
}

int ReadLumpedPort() {
  const int excited = recvInt();
  const int hard = recvInt();
  int e[6];
  for (int& v : e) v = recvInt();
  const float R = recvFloat();
  recvInt();  // excited again
  const float voltage = recvFloat();
  const float voltage2 = recvFloat();
  const float delay = recvFloat();
  const float delay2 = recvFloat();
  recvInt();  // point count, checked by process 0
  const int key = recvInt();
  if (excited) Group_Map.insert(key);
  const std::string name = recvName();
  const bool mirrored = LumpedPort_MirrorFactor(e) == 2.0f;
  const int type = recvInt();
  int plane = recvInt();

  auto* port = new LumpedPortRecord;
  // A port one cell long along the loop's normal takes the loop's H on
  // its lower plane.
  int lowerSide = 1;
  if (type >= 1 && type <= 6) {
    const int normal = (type - 1) / 2;
    if (std::abs(e[normal] - e[3 + normal]) == 1) {
      plane = std::min(e[normal], e[3 + normal]);
      lowerSide = 0;
    }
  }

  if (excited) {
    ExcitationVoltageRecord src;
    src.i0 = e[0], src.j0 = e[1], src.k0 = e[2];
    src.i1 = e[3], src.j1 = e[4], src.k1 = e[5];
    src.hardSource = hard;
    src.delayC = delay;
    src.delayD = delay2;
    src.key = key;
    src.name = name;
    src.powerEnabled = 1;
    const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
    float length = 0.0f;
    for (int a = 0; a < 3; ++a)
      for (int m = std::min(e[a], e[3 + a]); m < std::max(e[a], e[3 + a]); ++m)
        length += widths[a][m];
    Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
    // Process 0 names the port and ends the job.
    if (double(length) < 1e-40) {
      delete port;
      return 0;
    }
    src.ampA = voltage / length;
    src.ampB = voltage2 / length;
    ++ExcitationVoltage_Count;
    ExcitationVoltage_BuildPath(src);
    InertExcitationVolgate(src);
    port->excited = 1;
    port->key = key;
    port->name = name;
    ++LumpedPort_ExcitedCount;
    port->voltageExcitation = int32_t(ExcitationVoltage_List.size()) - 1;
  }

  OutputVoltageRecord probe;
  probe.x0 = e[0], probe.y0 = e[1], probe.z0 = e[2];
  probe.x1 = e[3], probe.y1 = e[4], probe.z1 = e[5];
  probe.name = name;
  OutputVoltage_BuildPath(probe);
  OutputVoltageRecord* listed = InertOutputVoltage(probe);
  listed->flags[1] = 1;
  port->voltageOutput = listed;

  auto* node = new OutputCurrent_Node;
  int kind = 0, pl = 0;
  if (OutputCurrent_ReceiveLoop(*node, kind, pl) > 0) {
    node->type = uint32_t(kind);
    node->plane = lowerSide ? pl : plane;
    node->interpolate = uint8_t(lowerSide);
  } else {
    node->type = 1;
    node->plane = 0;
    node->count = 0;
    node->interpolate = 1;
  }
  node->portKind = 1;
  node->reverseInOtherGroups = excited;
  node->groupId = key;
  node->name = name;
  append(OutputCurrent_List, node);
  port->currentProbe = node;
  LumpedPort_Append(port);

  // The port's resistor on this worker's edges.
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min(e[a], e[3 + a]);
    hi[a] = std::max(e[a], e[3 + a]);
  }
  int local[6];
  if (!clipToWorker(lo, hi, local)) return 0;
  const int axis = lo[0] != hi[0] ? 0 : (lo[1] != hi[1] ? 1 : 2);
  auto* element = new LumpedElementNode;
  element->axis = axis;
  element->i0 = local[0], element->i1 = local[1];
  element->j0 = local[2], element->j1 = local[3];
  element->k0 = local[4], element->k1 = local[5];
  element->name = name;
  append(LumpedElement_List, element);
  const float* nodes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  const double length = std::fabs(double(nodes[axis][hi[axis]]) - double(nodes[axis][lo[axis]]));
  double area = 1.0;
  for (int t = 1; t <= 2; ++t) {
    const int a = (axis + t) % 3;
    area *= LumpedElement_Extent(a, lo[a], hi[a]);
  }
  float sigma = std::fabs(R) < 1e-10f ? Material_PECSigma : float(length / (double(R) * area));
  if (mirrored) sigma *= 2.0f;
  // The threshold follows the conductivity the edges get, so that the
  // port's own source does not take them for metal.
  LumpedElement_RaiseThreshold(sigma);
  LumpedElement_WriteEdges(axis, local, false, 1.0f, true, sigma, name);
  return 0;
}
