#include "Case_Lumped.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "ExcitationPort.h"
#include "Lumped_elements.h"
#include "materials/Material.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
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

// An excited port that cannot drive its source, in the words of the
// sources' refusal, with the file, record and offset.
[[noreturn]] void refuseSource(int code, int64_t start, const char* name, const char* why) {
  char text[400];
  std::snprintf(text, sizeof text, "The source %s is invalid, program exit: %s", name, why);
  Case_Fail(code, start, text);
}

void checkNode(int code, int64_t start, const char* what, int axis, int value) {
  Case_CheckIndex(code, start, value, 0, Case_CellCount[axis], "the %s along %c", what,
                  "xyz"[axis]);
}

// The local box of the global node box lo..hi clipped to this worker's row
// widened by one node below; false when nothing of it lies here.
bool clipToWorker(const int lo[3], const int hi[3], int local[6]) {
  IndexBox row = Grid_OwnSubdomainBox();
  for (int d = 0; d < 3; ++d) --row.lo[d];
  const IndexBox part = IndexBox_Clip(row, {{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}});
  for (int d = 0; d < 3; ++d)
    if (part.lo[d] > part.hi[d]) return false;
  const IndexBox l = Grid_BoxToLocal(part);
  for (int d = 0; d < 3; ++d) {
    local[2 * d] = l.lo[d];
    local[2 * d + 1] = l.hi[d];
  }
  return true;
}

}  // namespace

// ---- records 145-147 --------------------------------------------------------------

namespace {

// One lumped-element record as process 0 reads it.
struct ElementRecord {
  float values[2] = {0.0f, 0.0f};
  int direction = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};
  char name[kNameBytes + 1] = {};
  int named = 0;
};

// Reads the record after its code; corner (the parameter region's lower
// corner for a configuration's record, else zeros) is added to the box
// before the box is checked against the grid.
ElementRecord readElement(Data_Stream& s, int kind, const int corner[3]) {
  const int code = kLumpedElement0 + kind;
  const int64_t start = s.pos() - 1;
  ElementRecord e;
  e.values[0] = s.readF32();
  if (kind == 2) e.values[1] = s.readF32();
  e.direction = s.readI8();
  for (int& v : e.box) v = s.readI16();
  s.readU8();
  s.readU8();
  Case_CheckRead(s, code, start);
  if (s.probe(kNameSubRecord)) {
    s.readU8();
    s.readU8();
    s.readU8();
    if (!s.readName(e.name, sizeof e.name))
      Case_Fail(code, start, "the element's name runs past the end of the file");
    s.readU8();
    s.readU8();
    e.named = 1;
  }
  Case_CheckRead(s, code, start);
  const char* name = e.name;
  Case_CheckNonNegative(code, start, e.values[0], "the %s of element \"%s\"", kindName(kind), name);
  if (kind == 2)
    Case_CheckNonNegative(code, start, e.values[1], "the series resistance of element \"%s\"", name);
  if (e.direction != 1 && e.direction != 3 && e.direction != 5) {
    char text[400];
    std::snprintf(text, sizeof text, "the direction code %d of element \"%s\" is not 1, 3 or 5",
                  e.direction, name);
    Case_Fail(code, start, text);
  }
  for (int a = 0; a < 3; ++a) {
    e.box[a] = int16_t(uint16_t((e.box[a] + corner[a]) & 0xFFFF));
    e.box[3 + a] = int16_t(uint16_t((e.box[3 + a] + corner[a]) & 0xFFFF));
  }
  for (int a = 0; a < 3; ++a) {
    checkNode(code, start, "element box start node", a, e.box[a]);
    checkNode(code, start, "element box end node", a, e.box[3 + a]);
  }
  // An inverted box would hold no edge: the element would vanish unsaid.
  for (int a = 0; a < 3; ++a)
    if (e.box[a] > e.box[3 + a]) {
      char text[400];
      std::snprintf(text, sizeof text,
                    "the box of element \"%s\" is inverted along %c (start node %d above end node %d)", name,
                    "xyz"[a], e.box[a], e.box[3 + a]);
      Case_Fail(code, start, text);
    }
  return e;
}

// The occurrence of each element name among the records received so far
// (the main case's, or the current configuration's): the k-th record of a
// name is the k-th element of that name, so that the bodies of one model,
// whose later records carry empty names, stay apart.
std::map<std::string, int> mainOrdinals, configOrdinals;

int nextOrdinal(std::map<std::string, int>& seen, const std::string& name) { return seen[name]++; }

InductorRecord* newInductor(const int local[6], const LumpedElementMaterial& m,
                            const float values[2], const std::string& name, int ordinal) {
  auto* r = new (std::nothrow) InductorRecord;
  if (!r) Memory_AllocationError("ReadLumpedElement");
  r->i0 = local[0], r->i1 = local[1];
  r->j0 = local[2], r->j1 = local[3];
  r->k0 = local[4], r->k1 = local[5];
  r->axis = m.axis;
  r->inductance = values[0];
  r->resistance = values[1];
  r->area = float(m.area);
  r->length = float(m.length);
  r->name = name;
  r->ordinal = ordinal;
  return r;
}

}  // namespace

void ReadLumpedElement_Connector(Data_Stream& s, int kind) {
  const int corner[3] = {0, 0, 0};
  const ElementRecord e = readElement(s, kind, corner);
  LumpedElement_KeepWhole(kind, e.direction, e.box, e.name);
  bcastFloat(e.values[0]);
  if (kind == 2) bcastFloat(e.values[1]);
  bcastInt(e.direction);
  for (int v : e.box) bcastInt(v);
  bcastInt(e.named);
  bcastName(e.name);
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
  const int ordinal = nextOrdinal(mainOrdinals, name);
  LumpedElement_KeepWhole(kind, direction, ends, name);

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

  LumpedElement_WriteEdges(m.axis, local, m.setsEps, m.eps, m.setsSigma, m.sigma,
                           LumpedElement_Key(name, ordinal));

  // A short (no inductance, no resistance) has no current to integrate.
  if (kind != 2 || m.sigma >= Material_PECSigma) return;
  Inductor_Append(newInductor(local, m, values, name, ordinal));
}

// ---- records 145-147 in a parameter configuration's list ----

void LumpedElement_StartConfiguration() { configOrdinals.clear(); }

void ReadOptLumpedElement_Connector(Data_Stream& s, int kind, int config, bool skipRead) {
  const int corner[3] = {Opt_Region[0], Opt_Region[1], Opt_Region[2]};
  const int64_t start = s.pos() - 1;
  const ElementRecord e = readElement(s, kind, corner);
  // A name the main case does not hold would give the region an element
  // that no main-case material stands behind (and an inductor that the
  // per-step reductions of process 0 do not know).
  bool known = false;
  for (const LumpedElementWhole& w : LumpedElement_Wholes) known = known || (w.kind == kind && w.name == e.name);
  if (!known) {
    char text[400];
    std::snprintf(text, sizeof text, "configuration %d names %s \"%s\", which the case does not hold", config + 1,
                  kind == 0 ? "resistor" : (kind == 1 ? "capacitor" : "inductor"), e.name);
    Case_Fail(kLumpedElement0 + kind, start, text);
  }
  if (skipRead) return;
  bcastFloat(e.values[0]);
  if (kind == 2) bcastFloat(e.values[1]);
  bcastInt(e.direction);
  for (int v : e.box) bcastInt(v);
  bcastName(e.name);
}

void ReadOptLumpedElement(int kind, int, bool skipRead) {
  if (skipRead) return;
  float values[2] = {0.0f, 0.0f};
  values[0] = recvFloat();
  if (kind == 2) values[1] = recvFloat();
  const int direction = recvInt();
  int ends[6];
  for (int& v : ends) v = recvInt();
  const std::string name = recvName();
  const int ordinal = nextOrdinal(configOrdinals, name);

  const LumpedElementMaterial m = LumpedElement_Material(kind, values, direction, ends);
  if (m.axis < 0) return;
  if (m.setsSigma) LumpedElement_RaiseThreshold(m.sigma);

  const int lo[3] = {ends[0], ends[1], ends[2]}, hi[3] = {ends[3], ends[4], ends[5]};
  int local[6];
  if (!clipToWorker(lo, hi, local)) {
    // Not here in this configuration: no current of it to integrate here.
    if (kind == 2) Inductor_Replace(name, ordinal, nullptr);
    return;
  }
  const std::string key = LumpedElement_Key(name, ordinal);
  // The base materials stay those the main case remembered.
  LumpedElement_WriteEdges(m.axis, local, m.setsEps, m.eps, m.setsSigma, m.sigma, key, false);
  if (kind == 2)
    Inductor_Replace(name, ordinal,
                     m.sigma >= Material_PECSigma ? nullptr
                                                  : newInductor(local, m, values, name, ordinal));
  Opt_ActiveNames.push_back(key);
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

namespace {

// The head that records 177 and 178 share: the name (at most kNameBytes
// bytes kept, always terminated), the hard flag, the two end nodes
// (x1, y1, z1, x2, y2, z2), the loop's direction code, plane and points,
// and the resistance.
struct PortRecordHead {
  char name[kNameBytes + 1];
  int hard = 0;
  int ends[6] = {0, 0, 0, 0, 0, 0};
  int kind = 0;
  int plane = 0;
  int count = 0;
  std::vector<int32_t> points;
  float resistance = 0.0f;
};

PortRecordHead readPortHead(Data_Stream& s, int code, int64_t start) {
  PortRecordHead h;
  std::memset(h.name, 0, sizeof h.name);
  if (!s.readName(h.name, sizeof h.name))
    Case_Fail(code, start, "the port's name runs past the end of the file");
  h.hard = s.readI8();
  s.readU8();
  for (int& v : h.ends) v = s.readU16();
  s.readU8();
  s.readU8();
  h.kind = s.readI8();
  h.plane = s.readI16();
  h.count = s.readU16();
  Case_CheckRead(s, code, start);
  Case_CheckCount(s, code, start, h.count, 4, 65535, "loop point count");
  h.points.assign(std::size_t(2 * h.count), 0);
  for (int32_t& v : h.points) v = s.readI16();
  s.readU8();
  h.resistance = s.readF32();
  return h;
}

}  // namespace

namespace {

// Record 177 as the file holds it.
struct LumpedPortFields {
  PortRecordHead head;
  int excited = 0;
  float voltage = 0.0f, voltage2 = 0.0f, delay = 0.0f, delay2 = 0.0f;
  int key = 0;
};

void parseLumpedPort(Data_Stream& s, int64_t start, LumpedPortFields& f) {
  const int code = kLumpedPort;
  f.head = readPortHead(s, code, start);
  f.excited = s.readI8() != 0 ? 1 : 0;
  f.voltage = s.readF32();
  f.voltage2 = s.readF32();
  f.delay = s.readF32();
  f.delay2 = s.readF32();
  Case_CheckRead(s, code, start);
  if (Case_PortScan && s.probe(kGroupBlock)) {
    f.key = s.readI32();
    s.readU8();
    s.readU8();
    Case_CheckRead(s, code, start);
  }
}

// Checks before anything goes to the workers.
void checkLumpedPort(int64_t start, const LumpedPortFields& f) {
  const int code = kLumpedPort;
  const PortRecordHead& head = f.head;
  const char* name = head.name;
  const int (&ends)[6] = head.ends;
  const int type = head.kind;
  const int n = head.count;
  if (n == 0) {
    char text[400];
    std::snprintf(text, sizeof text, "Invalid current in port \"%s\": its current loop has no points",
                  name);
    Case_Fail(code, start, text);
  }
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
  checkNode(code, start, "port current loop plane", normal, head.plane);
  // A port on a wall node has the far side of its loop beyond the wall:
  // on node 0 below the lowest H cell, and one node past the last for a
  // port on the last node (that side carries no weight, Output_Current.cpp).
  for (int e = 0; e < n; ++e)
    for (int t = 0; t < 2; ++t) {
      const int axis = (normal + 1 + t) % 3, last = Case_CellCount[axis];
      const bool upperWall = ends[axis] == last && ends[3 + axis] == last;
      Case_CheckIndex(code, start, head.points[std::size_t(2 * e + t)], 0, upperWall ? last + 1 : last,
                      "the port current loop point along %c", "xyz"[axis]);
    }
  // The source sets the edge field (1) or adds to it (0).
  Case_CheckFlag(code, start, head.hard, 1, "the hard-source flag of port \"%s\"", name);
  Case_CheckNonNegative(code, start, head.resistance, "the resistance of port \"%s\"", name);
  Case_CheckAmplitude(code, start, f.voltage, "the voltage of port \"%s\"", name);
  Case_CheckAmplitude(code, start, f.voltage2, "the second voltage of port \"%s\"", name);
  Case_CheckFinite(code, start, f.delay, "the delay of port \"%s\"", name);
  Case_CheckFinite(code, start, f.delay2, "the second delay of port \"%s\"", name);
  // A driven port's S-parameters are divided by the wave its source sends in.
  if (f.excited && !Case_PlaneWave) {
    Case_CheckDivisor(code, start, f.voltage, "the voltage of port \"%s\"", name);
    Case_CheckSourceDelay(code, start, f.delay, "the delay of port \"%s\"", name);
  }
  const bool point = ends[0] == ends[3] && ends[1] == ends[4] && ends[2] == ends[5];
  if (point && f.excited) refuseSource(code, start, name, "its two ends are the same node");
  if (point) {
    char text[400];
    std::snprintf(text, sizeof text, "the two ends of port \"%s\" are the same node", name);
    Case_Fail(code, start, text);
  }
}

// The broadcasts of the port's values, then (excited ports) the path
// length from the first worker and the current loop's pieces.
void sendLumpedPort(const LumpedPortFields& f, int64_t start) {
  const PortRecordHead& h = f.head;
  bcastInt(f.excited);
  bcastInt(h.hard);
  for (int v : h.ends) bcastInt(v);
  bcastFloat(h.resistance);
  bcastInt(f.excited);
  bcastFloat(f.voltage);
  bcastFloat(f.voltage2);
  bcastFloat(f.delay);
  bcastFloat(f.delay2);
  bcastInt(h.count);
  bcastInt(f.key);
  bcastName(h.name);
  bcastInt(h.kind);
  bcastInt(h.plane);
  if (f.excited) {
    float length = 0.0f;
    Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
    if (double(length) < 1e-40) refuseSource(kLumpedPort, start, h.name, "its voltage path has no length");
  }
  // The port's loop around its edge: on a magnetic wall only half of it
  // lies inside.
  OutputCurrent_SendLoop(h.kind, h.plane, h.points, true);
}

}  // namespace

int ReadLumpedPort_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  LumpedPortFields f;
  parseLumpedPort(s, start, f);
  checkLumpedPort(start, f);
  if (Case_PlaneWave) f.excited = 0;
  if (f.excited) Case_KeepSourceDelay(kLumpedPort, start, f.delay, "the delay of port \"%s\"", f.head.name);
  if (f.excited) Group_Map.insert(f.key);
  sendLumpedPort(f, start);

  const PortRecordHead& head = f.head;
  const char* name = head.name;
  const int (&ends)[6] = head.ends;
  auto* port = new LumpedWavePortRecord;
  if (f.excited) {
    port->excited = 1;
    ++LumpedWavePort_ActiveCount;
    port->groupId = f.key;
    ++ExcitationVoltage_Count;
    VoltageExcitationNode node;
    node.kind = 1;
    node.box[0] = ends[0], node.box[1] = ends[3], node.box[2] = ends[1];
    node.box[3] = ends[4], node.box[4] = ends[2], node.box[5] = ends[5];
    node.group = f.key;
    node.scale = LumpedPort_MirrorFactor(ends);
    node.name = name;
    ExcitationVoltage_Connector_List.push_back(node);
    Excitation_KeepWholePath(1, name, ends, ends + 3);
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
  c->edgeLoop = 1;
  c->direction = head.kind;
  c->planeIndex = head.plane;
  c->pointCount = head.count;
  c->points = head.points;
  c->name = name;
  append(OutputCurrent_Connector_List, c);
  port->currentOutput = c;

  port->resistance = head.resistance;
  port->xStart = ends[0], port->xEnd = ends[3];
  port->yStart = ends[1], port->yEnd = ends[4];
  port->zStart = ends[2], port->zEnd = ends[5];
  port->sourceAmplitude = f.voltage;
  port->name = name;
  LumpedWavePort_Append(port);
  return 0;
}

namespace {

// Record 177 as the workers receive it.
struct LumpedPortValues {
  int excited = 0, hard = 0;
  int e[6] = {0, 0, 0, 0, 0, 0};
  float R = 0.0f, voltage = 0.0f, voltage2 = 0.0f, delay = 0.0f, delay2 = 0.0f;
  int key = 0;
  std::string name;
  int type = 0, plane = 0;
};

LumpedPortValues receiveLumpedPort() {
  LumpedPortValues v;
  v.excited = recvInt();
  v.hard = recvInt();
  for (int& x : v.e) x = recvInt();
  v.R = recvFloat();
  recvInt();  // excited again
  v.voltage = recvFloat();
  v.voltage2 = recvFloat();
  v.delay = recvFloat();
  v.delay2 = recvFloat();
  recvInt();  // point count, checked by process 0
  v.key = recvInt();
  v.name = recvName();
  v.type = recvInt();
  v.plane = recvInt();
  return v;
}

// Puts node in the place of the first port probe of kind portKind with
// its name and frees the old one; false (node left to the caller) when
// there is none.
bool replacePortProbe(OutputCurrent_Node* node, int portKind) {
  for (OutputCurrent_Node** p = &OutputCurrent_List; *p; p = &(*p)->next) {
    if ((*p)->portKind != portKind || (*p)->name != node->name) continue;
    OutputCurrent_Node* old = *p;
    node->next = old->next;
    *p = node;
    OutputCurrent_Node_Free(old, 1);
    return true;
  }
  return false;
}

// Puts port in the place of the port record of its name and deletes the
// old one; with none (process 0 has checked the name) port is deleted.
void replacePortRecord(LumpedPortRecord* port) {
  if (LumpedPortRecord* old = Opt_ReplaceByName(LumpedPort_List, port))
    delete old;
  else
    delete port;
}

// The position of the voltage source of that name in ExcitationVoltage_List.
int32_t voltageSourceIndex(const std::string& name) {
  for (std::size_t i = 0; i < ExcitationVoltage_List.size(); ++i)
    if (ExcitationVoltage_List[i].name == name) return int32_t(i);
  return -1;
}

// A driven port's voltage source along its ends e (lumped or wave port).
template <class Values>
ExcitationVoltageRecord portVoltageSource(const int* e, const Values& v, int powerEnabled) {
  ExcitationVoltageRecord src;
  src.i0 = e[0], src.j0 = e[1], src.k0 = e[2];
  src.i1 = e[3], src.j1 = e[4], src.k1 = e[5];
  src.hardSource = v.hard;
  src.delayC = v.delay;
  src.delayD = v.delay2;
  src.key = v.key;
  src.name = v.name;
  src.powerEnabled = powerEnabled;
  return src;
}

// Lays the port's voltage source, its amplitudes spread over the path's
// length (process 0's figure is taken), at the end of the list (main case)
// or in the place of the source of the port's name (renew).  False for a
// path without length: process 0 names the port and ends the job.
template <class Values>
bool layVoltageSource(LumpedPortRecord* port, ExcitationVoltageRecord& src, const Values& v, float length,
                      bool renew) {
  Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
  if (double(length) < 1e-40) return false;
  src.ampA = v.voltage / length;
  src.ampB = v.voltage2 / length;
  if (renew) {
    ExcitationVoltage_Replace(src);
    port->voltageExcitation = voltageSourceIndex(src.name);
  } else {
    ++ExcitationVoltage_Count;
    {
      const int a[3] = {src.i0, src.j0, src.k0}, b[3] = {src.i1, src.j1, src.k1};
      Excitation_KeepWholePath(1, src.name, a, b);
    }
    ExcitationVoltage_BuildPath(src);
    InertExcitationVolgate(src);
    port->voltageExcitation = int32_t(ExcitationVoltage_List.size()) - 1;
  }
  port->excited = 1;
  port->key = v.key;
  return true;
}

// The port's entries on this worker: its source (excited ports), voltage
// output, current probe, port record and the resistor on its edges.  The
// main case appends them; a configuration (renew) puts them in the place
// of the entries of the port's name, keeps the lists' lengths and counts,
// and lists the port's name among the configuration's active elements.
void applyLumpedPort(const LumpedPortValues& v, bool renew) {
  const int* e = v.e;
  const std::string& name = v.name;
  const int excited = v.excited;
  if (excited) Group_Map.insert(v.key);
  const bool mirrored = LumpedPort_MirrorFactor(e) == 2.0f;

  auto* port = new LumpedPortRecord;
  port->name = name;
  // A port one cell long along the loop's normal takes the loop's H on
  // its lower plane.
  int lowerSide = 1, plane = v.plane;
  if (v.type >= 1 && v.type <= 6) {
    const int normal = (v.type - 1) / 2;
    if (std::abs(e[normal] - e[3 + normal]) == 1) {
      plane = std::min(e[normal], e[3 + normal]);
      lowerSide = 0;
    }
  }

  if (excited) {
    ExcitationVoltageRecord src = portVoltageSource(e, v, 1);
    const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
    float length = 0.0f;
    for (int a = 0; a < 3; ++a)
      for (int m = std::min(e[a], e[3 + a]); m < std::max(e[a], e[3 + a]); ++m)
        length += widths[a][m];
    if (!layVoltageSource(port, src, v, length, renew)) {
      delete port;
      return;
    }
    if (!renew) ++LumpedPort_ExcitedCount;
  }

  OutputVoltageRecord probe;
  probe.x0 = e[0], probe.y0 = e[1], probe.z0 = e[2];
  probe.x1 = e[3], probe.y1 = e[4], probe.z1 = e[5];
  probe.name = name;
  OutputVoltageRecord* listed = nullptr;
  if (renew) {
    listed = OutputVoltage_Replace(probe);
  } else {
    OutputVoltage_BuildPath(probe);
    listed = InertOutputVoltage(probe);
  }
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
  // A driven port's current counts against its direction while the other
  // groups run, in every configuration as in the main case.
  node->reverseInOtherGroups = excited;
  node->groupId = v.key;
  node->name = name;
  if (!renew)
    append(OutputCurrent_List, node);
  else if (!replacePortProbe(node, 1))
    OutputCurrent_Node_Free(node, 1), node = nullptr;
  port->currentProbe = node;
  if (renew)
    replacePortRecord(port);
  else
    LumpedPort_Append(port);

  // The port's resistor on this worker's edges.
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min(e[a], e[3 + a]);
    hi[a] = std::max(e[a], e[3 + a]);
  }
  int local[6];
  if (!clipToWorker(lo, hi, local)) return;
  const int axis = lo[0] != hi[0] ? 0 : (lo[1] != hi[1] ? 1 : 2);
  if (!renew) {
    auto* element = new LumpedElementNode;
    element->axis = axis;
    element->i0 = local[0], element->i1 = local[1];
    element->j0 = local[2], element->j1 = local[3];
    element->k0 = local[4], element->k1 = local[5];
    element->name = name;
    append(LumpedElement_List, element);
  }
  const float* nodes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  const double length = std::fabs(double(nodes[axis][hi[axis]]) - double(nodes[axis][lo[axis]]));
  double area = 1.0;
  for (int t = 1; t <= 2; ++t) {
    const int a = (axis + t) % 3;
    area *= LumpedElement_Extent(a, lo[a], hi[a]);
  }
  float sigma = std::fabs(v.R) < 1e-10f ? Material_PECSigma : float(length / (double(v.R) * area));
  if (mirrored) sigma *= 2.0f;
  // The threshold follows the conductivity the edges get, so that the
  // port's own source does not take them for metal.
  LumpedElement_RaiseThreshold(sigma);
  // A configuration keeps the base materials the main case remembered.
  LumpedElement_WriteEdges(axis, local, false, 1.0f, true, sigma, name, !renew);
  if (renew) Opt_ActiveNames.push_back(name);
}

}  // namespace

int ReadLumpedPort() {
  applyLumpedPort(receiveLumpedPort(), false);
  return 0;
}

// ---- records 177 and 178 in a parameter configuration's list ----

namespace {

// A port index of a configuration record is relative to the region's
// lower corner; the sum keeps 16 bits.
int unsignedFromCorner(int v, int axis) { return int(uint16_t(v + Opt_Region[axis])); }
int signedFromCorner(int v, int axis) { return int(int16_t(v + Opt_Region[axis])); }

// The end nodes, and for a loop direction 1 .. 6 the loop's plane and
// points, from the region's corner.
void headFromCorner(PortRecordHead& h) {
  for (int a = 0; a < 3; ++a) {
    h.ends[a] = unsignedFromCorner(h.ends[a], a);
    h.ends[3 + a] = unsignedFromCorner(h.ends[3 + a], a);
  }
  if (h.kind < 1 || h.kind > 6) return;
  const int normal = (h.kind - 1) / 2;
  h.plane = signedFromCorner(h.plane, normal);
  for (std::size_t i = 0; i + 1 < h.points.size(); i += 2) {
    h.points[i] = signedFromCorner(h.points[i], (normal + 1) % 3);
    h.points[i + 1] = signedFromCorner(h.points[i + 1], (normal + 2) % 3);
  }
}

// Process 0's record of the case's port of that name and kind; a
// configuration cannot add a port, since every process pairs its per-port
// reductions with the main case's ports.
LumpedWavePortRecord* configPort(int code, int64_t start, const char* name, bool wave) {
  for (LumpedWavePortRecord* p = LumpedWavePort_Connector_List; p; p = p->next)
    if (p->name == name && (p->isWavePort != 0) == wave) return p;
  char text[kNameBytes + 160];
  std::snprintf(text, sizeof text, "the configuration renews the %s \"%s\", which the case does not have",
                wave ? "wave port" : "lumped port", name);
  Case_Fail(code, start, text);
}

// The groups and the ports each drives are those of the main case in
// every configuration: a port keeps whether it is driven, how and in
// which group.
void checkConfigDrive(int code, int64_t start, const LumpedWavePortRecord& port, const char* name,
                      bool excited, int key, const char* how) {
  char text[kNameBytes + 300];
  if (excited != (port.excited != 0)) {
    std::snprintf(text, sizeof text,
                  "the configuration makes the %s port \"%s\" %s; a port driven in the case stays "
                  "driven and a passive one passive in every configuration",
                  port.isWavePort ? "wave" : "lumped", name, excited ? "driven" : "passive");
    Case_Fail(code, start, text);
  }
  if (how) {
    std::snprintf(text, sizeof text, "the configuration %s of the wave port \"%s\"", how, name);
    Case_Fail(code, start, text);
  }
  if (excited && key != port.groupId) {
    std::snprintf(text, sizeof text,
                  "the configuration moves the port \"%s\" from excitation group %d to group %d; the "
                  "groups cannot change between configurations",
                  name, port.groupId, key);
    Case_Fail(code, start, text);
  }
}

void setEnds(LumpedWavePortRecord& p, const int e[6]) {
  p.xStart = e[0], p.xEnd = e[3];
  p.yStart = e[1], p.yEnd = e[4];
  p.zStart = e[2], p.zEnd = e[5];
}
void setEnds(VoltageOutputRecord& v, const int e[6]) {
  v.x0 = e[0], v.y0 = e[1], v.z0 = e[2];
  v.x1 = e[3], v.y1 = e[4], v.z1 = e[5];
}
void setEnds(OutputVoltageRecord& v, const int e[6]) {
  v.x0 = e[0], v.y0 = e[1], v.z0 = e[2];
  v.x1 = e[3], v.y1 = e[4], v.z1 = e[5];
}
void setEnds(VoltageExcitationNode& n, const int e[6]) {
  n.box[0] = e[0], n.box[1] = e[3], n.box[2] = e[1];
  n.box[3] = e[4], n.box[4] = e[2], n.box[5] = e[5];
}

}  // namespace

void ReadOptLumpedPort_Connector(Data_Stream& s, bool skipRead) {
  const int64_t start = s.pos() - 1;
  LumpedPortFields f;
  parseLumpedPort(s, start, f);
  headFromCorner(f.head);
  checkLumpedPort(start, f);
  if (Case_PlaneWave) f.excited = 0;
  const char* name = f.head.name;
  LumpedWavePortRecord* port = configPort(kLumpedPort, start, name, false);
  checkConfigDrive(kLumpedPort, start, *port, name, f.excited != 0, f.key, nullptr);
  if (skipRead) return;
  // Process 0's record follows the configuration where its results use
  // it: the reference resistance of the S-parameters above all.
  const int* e = f.head.ends;
  port->resistance = f.head.resistance;
  port->sourceAmplitude = f.voltage;
  setEnds(*port, e);
  if (port->voltageExcitation >= 0) {
    VoltageExcitationNode& node = ExcitationVoltage_Connector_List[std::size_t(port->voltageExcitation)];
    setEnds(node, e);
    node.scale = LumpedPort_MirrorFactor(e);
  }
  if (port->voltageOutput) setEnds(*port->voltageOutput, e);
  if (OutputCurrentRecord* c = port->currentOutput) {
    c->direction = f.head.kind;
    c->planeIndex = f.head.plane;
    c->pointCount = f.head.count;
    c->points = f.head.points;
  }
  sendLumpedPort(f, start);
}

void ReadOptLumpedPort(bool skipRead) {
  if (skipRead) return;
  // The path length and the resistor's conductivity in metres, as the main
  // case has them.
  if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
  applyLumpedPort(receiveLumpedPort(), true);
}

// ---- record 178 ----------------------------------------------------------------------

namespace {

constexpr uint8_t kProbeSubRecord = 141;
constexpr uint8_t kShiftSubRecord = 143;
constexpr int kProbeSpacing = 2;
constexpr int kProbeCount = 4;

// The axis (0 x, 1 y, 2 z) of a direction code 1 .. 6; -1 for another.
int directionAxis(int direction) { return direction >= 1 && direction <= 6 ? (direction - 1) / 2 : -1; }

// The end points (x1, y1, z1, x2, y2, z2) moved s cells along the
// direction (forwards for the odd codes, backwards for the even ones).
void shiftEnds(int direction, const int ends[6], int s, int out[6]) {
  for (int a = 0; a < 6; ++a) out[a] = ends[a];
  const int axis = directionAxis(direction);
  if (axis < 0) return;
  const int d = direction % 2 == 1 ? s : -s;
  out[axis] += d;
  out[3 + axis] += d;
}

int shiftPlane(int direction, int plane, int s) {
  if (directionAxis(direction) < 0) return plane;
  return direction % 2 == 1 ? plane + s : plane - s;
}

// The name of four-probe tap i: the port's name and "_ext_<i>".
std::string tapName(const char* name, int i) { return std::string(name) + "_ext_" + std::to_string(i); }

}  // namespace

WavePortPlacement WavePort_Place(int direction, bool excited, bool fourProbe, int plane,
                                 const int ends[6], int shiftCells, const int cells[3]) {
  WavePortPlacement p;
  p.plane = plane;
  for (int a = 0; a < 6; ++a) p.ends[a] = ends[a];
  const int axis = directionAxis(direction);
  p.shift = excited ? shiftCells : 0;
  if (axis < 0) return p;
  const int N = cells[axis];
  const bool odd = direction % 2 == 1;
  int* v[3] = {&p.plane, &p.ends[axis], &p.ends[3 + axis]};
  for (int* x : v) {
    // Excited ports move into the line, passive ones away from it.
    if (odd == excited)
      *x = std::min(*x + 1, N - 1);
    else
      *x = std::max(*x - 1, 1);
  }
  if (!excited) return p;
  const int e0 = p.ends[axis], e1 = p.ends[3 + axis];
  // The base output's test: a path shifted by s leaves the grid.
  auto leaves = [&](int s) {
    if (direction == 1 || direction == 3) return e0 + s >= N || e1 + s >= N;
    if (direction == 5) return e0 + s > N || e1 + s > N;
    return e0 - s <= 0 || e1 - s <= 0;
  };
  int n = p.shift;
  while (n > 0 && leaves(n)) --n;
  if (fourProbe) {
    const int last = (kProbeCount - 1) * kProbeSpacing;
    while (n > 0 && leaves(n + last)) --n;
    p.fits = !leaves(n + last);
  }
  p.shift = n;
  return p;
}

// ---- record 178 on process 0, in stages ----
//
// parse, check, place, send, apply: the checks and the collective calls
// run in the order they always ran.

namespace {

// Record 178 as the file holds it.
struct WavePortFields {
  PortRecordHead head;
  int mode = 0;
  float voltage = 0.0f, voltage2 = 0.0f;
  float current = 0.0f, current2 = 0.0f;
  float delay = 0.0f, delay2 = 0.0f;
  int probeMode = 0, key = 0, shiftMode = 0, shiftCells = 4;
  float shiftLength = 0.0f;
};

void parseWavePort(Data_Stream& s, int64_t start, WavePortFields& f) {
  const int code = kWavePort;
  f.head = readPortHead(s, code, start);
  f.mode = s.readI8();
  s.readI8();  // polarity: the order of the end points carries it
  f.voltage = s.readF32();
  f.voltage2 = s.readF32();
  f.current = s.readF32();
  f.current2 = s.readF32();
  f.delay = s.readF32();
  f.delay2 = s.readF32();
  Case_CheckRead(s, code, start);
  if (s.probe(kProbeSubRecord)) {
    s.readU8();
    f.probeMode = s.readU8();
    s.readU8();
    s.readU8();
    s.readU8();
  }
  if (Case_PortScan && s.probe(kGroupBlock)) {
    f.key = s.readI32();
    s.readU8();
    s.readU8();
  }
  if (s.probe(kShiftSubRecord)) {
    f.shiftMode = s.readI8();
    f.shiftCells = s.readU16();
    f.shiftLength = s.readF32();
    s.readU8();
    s.readU8();
  }
  Case_CheckRead(s, code, start);
}

// Checks before anything goes to the workers.
void checkWavePort(int64_t start, const WavePortFields& f) {
  const int code = kWavePort;
  const PortRecordHead& head = f.head;
  const char* name = head.name;
  const int direction = head.kind;
  const int n = head.count;
  char text[600];
  if (n == 0) {
    std::snprintf(text, sizeof text,
                  "Invalid current in port \"%s\": its current loop has no points", name);
    Case_Fail(code, start, text);
  }
  if (directionAxis(direction) < 0) {
    std::snprintf(text, sizeof text, "the direction code %d of wave port \"%s\" is not 1 to 6",
                  direction, name);
    Case_Fail(code, start, text);
  }
  if (f.mode < 0 || f.mode > 2) {
    std::snprintf(text, sizeof text,
                  "the excitation mode %d of wave port \"%s\" is not 0 (passive), 1 (voltage) or 2 (current)",
                  f.mode, name);
    Case_Fail(code, start, text);
  }
  for (int a = 0; a < 3; ++a) {
    checkNode(code, start, "wave port start node", a, head.ends[a]);
    checkNode(code, start, "wave port end node", a, head.ends[3 + a]);
  }
  const int normal = directionAxis(direction);
  checkNode(code, start, "wave port plane", normal, head.plane);
  for (int e = 0; e < n; ++e) {
    checkNode(code, start, "wave port current loop point", (normal + 1) % 3,
              head.points[std::size_t(2 * e)]);
    checkNode(code, start, "wave port current loop point", (normal + 2) % 3,
              head.points[std::size_t(2 * e + 1)]);
  }
  Case_CheckNonNegative(code, start, head.resistance, "the resistance of wave port \"%s\"", name);
  Case_CheckAmplitude(code, start, f.voltage, "the voltage of wave port \"%s\"", name);
  Case_CheckAmplitude(code, start, f.voltage2, "the second voltage of wave port \"%s\"", name);
  Case_CheckAmplitude(code, start, f.current, "the current of wave port \"%s\"", name);
  Case_CheckAmplitude(code, start, f.current2, "the second current of wave port \"%s\"", name);
  Case_CheckFinite(code, start, f.delay, "the delay of wave port \"%s\"", name);
  Case_CheckFinite(code, start, f.delay2, "the second delay of wave port \"%s\"", name);
  // A driven port's S-parameters are divided by the wave its source sends in.
  if (f.mode != 0 && !Case_PlaneWave)
    Case_CheckSourceDelay(code, start, f.delay, "the delay of wave port \"%s\"", name);
  // A source without length is refused before anything goes out (a
  // configuration's list then stops while it is first walked).
  if (Case_PlaneWave) return;
  const int* e = head.ends;
  if (f.mode == 1 && e[0] == e[3] && e[1] == e[4] && e[2] == e[5])
    refuseSource(code, start, name, "its voltage path has no length");
  if (f.mode == 2 && double(ExcitationCurrent_LoopLength(direction, head.points)) < 1e-40)
    refuseSource(code, start, name, "its current loop has no length");
}

// A plane-wave case drives no port; an excited port joins its group.  The
// port's ends, plane and shift on the grid.
WavePortPlacement placeWavePort(WavePortFields& f, int64_t start) {
  if (Case_PlaneWave) f.mode = 0;
  const bool excited = f.mode != 0;
  const bool fourProbe = f.probeMode == 1 && excited;
  if (excited) Group_Map.insert(f.key);
  const WavePortPlacement at = WavePort_Place(f.head.kind, excited, fourProbe, f.head.plane, f.head.ends,
                                              f.shiftCells, Case_CellCount);
  if (!at.fits) {
    char text[400];
    std::snprintf(text, sizeof text, "wave port %s is too close to the domain edge for its four probes",
                  f.head.name);
    Case_Fail(kWavePort, start, text);
  }
  return at;
}

void sendWavePort(const WavePortFields& f, const WavePortPlacement& at) {
  const int* e = at.ends;
  bcastInt(f.mode);
  bcastInt(f.head.hard);
  for (int a = 0; a < 6; ++a) bcastInt(e[a]);
  bcastInt(at.plane);
  bcastFloat(f.head.resistance);
  bcastInt(f.mode);
  bcastFloat(f.voltage);
  bcastFloat(f.voltage2);
  bcastFloat(f.current);
  bcastFloat(f.current2);
  bcastFloat(f.delay);
  bcastFloat(f.delay2);
  bcastInt(f.head.kind);
  bcastInt(at.shift);
  bcastInt(f.key);
  bcastName(f.head.name);
  bcastInt(f.shiftMode);
  bcastInt(at.shift);
  bcastFloat(f.shiftLength);
  bcastInt(f.probeMode);
  bcastInt(kProbeSpacing);
  bcastInt(f.head.count);
}

// The messages of an excited port's source: the first worker sends the
// length of a voltage source's path; process 0 sends the length of a
// current source's loop and the loop's pieces, worker by worker.
void sendWavePortSource(const WavePortFields& f, const WavePortPlacement& at, int64_t start) {
  const char* name = f.head.name;
  const int direction = f.head.kind;
  if (f.mode == 1) {
    float length = 0.0f;
    Comm_BcastFloat(&length, 1, 1, Mpi_ActiveComm);
    if (double(length) < 1e-40) refuseSource(kWavePort, start, name, "its voltage path has no length");
  } else if (f.mode == 2) {
    const std::vector<int32_t>& points = f.head.points;
    float length = ExcitationCurrent_LoopLength(direction, points);
    Comm_BcastFloat(&length, 1, 0, Mpi_ActiveComm);
    if (double(length) < 1e-40) refuseSource(kWavePort, start, name, "its current loop has no length");
    const float a = f.current / length, b = f.current2 / length;
    const std::vector<int32_t> unit = ExcitationCurrent_UnitSteps(points);
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      std::vector<int32_t> seg = ExcitationCurrent_SplitForWorker(
          direction, at.plane, unit, Case_SubdomainTable[std::size_t(w)]);
      int m = int(seg.size() / 4);
      const int dest = w + 1;
      Comm_Send(&m, 1, MPI_INT, dest, w + 1, Mpi_ActiveComm);
      if (m == 0) continue;
      int vi[4] = {f.head.hard, direction, at.plane, m};
      float vf[4] = {a, f.delay, b, f.delay2};
      MPI_Request req[9];
      Comm_Isend(&vi[0], 1, MPI_INT, dest, w + 2, Mpi_ActiveComm, &req[0]);
      Comm_Isend(&vi[1], 1, MPI_INT, dest, w + 3, Mpi_ActiveComm, &req[1]);
      Comm_Isend(&vi[2], 1, MPI_INT, dest, w + 4, Mpi_ActiveComm, &req[2]);
      Comm_Isend(&vi[3], 1, MPI_INT, dest, w + 5, Mpi_ActiveComm, &req[3]);
      Comm_Isend(&vf[0], 1, MPI_FLOAT, dest, w + 6, Mpi_ActiveComm, &req[4]);
      Comm_Isend(seg.data(), 4 * m, MPI_INT, dest, w + 7, Mpi_ActiveComm, &req[5]);
      Comm_Isend(&vf[1], 1, MPI_FLOAT, dest, w + 8, Mpi_ActiveComm, &req[6]);
      Comm_Isend(&vf[2], 1, MPI_FLOAT, dest, w + 9, Mpi_ActiveComm, &req[7]);
      Comm_Isend(&vf[3], 1, MPI_FLOAT, dest, w + 10, Mpi_ActiveComm, &req[8]);
      Comm_Waitall(9, req);
    }
  }
}

// Process 0's record of an excited port's source: a voltage excitation
// along its path or a current excitation on its loop.
void applyWavePortSource(const WavePortFields& f, const WavePortPlacement& at, LumpedWavePortRecord* port) {
  const char* name = f.head.name;
  const int key = f.key;
  if (f.mode == 1) {
    port->excited = 1;
    port->groupId = key;
    ++LumpedWavePort_ActiveCount;
    ++ExcitationVoltage_Count;
    VoltageExcitationNode node;
    node.kind = 2;
    setEnds(node, at.ends);
    node.group = key;
    node.scale = 1.0f;
    node.name = name;
    ExcitationVoltage_Connector_List.push_back(node);
    Excitation_KeepWholePath(1, name, at.ends, at.ends + 3);
    port->voltageExcitation = int32_t(ExcitationVoltage_Connector_List.size()) - 1;
  } else if (f.mode == 2) {
    port->excited = 1;
    port->groupId = key;
    ++LumpedWavePort_ActiveCount;
    ++ExcitationCurrent_Count;
    CurrentExcitationNode node;
    node.plane = at.plane;
    node.kind = f.head.kind;
    node.group = key;
    node.name = name;
    ExcitationCurrent_Connector_List.push_back(node);
  }
}

// The pieces of the current output's loop (not for four probes), worker
// by worker.
void sendWavePortOutputs(const WavePortFields& f, const WavePortPlacement& at) {
  if (f.probeMode == 1 && f.mode != 0) return;
  const int direction = f.head.kind;
  OutputCurrent_SendLoop(direction, shiftPlane(direction, at.plane, at.shift), f.head.points);
}

// The port's measurement: four voltage probes, or a voltage output and a
// current output (whose loop goes to the workers).
void applyWavePortOutputs(const WavePortFields& f, const WavePortPlacement& at, LumpedWavePortRecord* port) {
  const char* name = f.head.name;
  const int direction = f.head.kind;
  const int* e = at.ends;
  const int shift = at.shift;
  const bool fourProbe = f.probeMode == 1 && f.mode != 0;
  if (fourProbe) {
    port->fourProbe = 1;
    for (int i = 0; i < kProbeCount; ++i) {
      int t[6];
      shiftEnds(direction, e, shift + kProbeSpacing * i, t);
      auto* v = new VoltageOutputRecord;
      v->scale = 1.0f;
      v->x0 = t[0], v->y0 = t[1], v->z0 = t[2];
      v->x1 = t[3], v->y1 = t[4], v->z1 = t[5];
      v->noFile = 1;
      v->flag2 = 1;
      v->name = tapName(name, i);
      append(OutputVoltage_Connector_List, v);
      port->probeOutputs[i] = v;
    }
  } else {
    int t[6];
    shiftEnds(direction, e, shift, t);
    auto* v = new VoltageOutputRecord;
    v->scale = 1.0f;
    v->x0 = t[0], v->y0 = t[1], v->z0 = t[2];
    v->x1 = t[3], v->y1 = t[4], v->z1 = t[5];
    v->noFile = 1;
    v->flag2 = 1;
    v->name = name;
    append(OutputVoltage_Connector_List, v);
    port->voltageOutput = v;
    const int outputPlane = shiftPlane(direction, at.plane, shift);
    auto* c = new OutputCurrentRecord;
    c->portOwned = 1;
    c->direction = direction;
    c->planeIndex = outputPlane;
    c->pointCount = f.head.count;
    c->points = f.head.points;
    c->name = name;
    append(OutputCurrent_Connector_List, c);
    port->currentOutput = c;
  }
}

}  // namespace

void ReadWaveddPort_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  WavePortFields f;
  parseWavePort(s, start, f);
  checkWavePort(start, f);
  const WavePortPlacement at = placeWavePort(f, start);
  if (f.mode != 0) Case_KeepSourceDelay(kWavePort, start, f.delay, "the delay of wave port \"%s\"", f.head.name);
  sendWavePort(f, at);

  auto* port = new LumpedWavePortRecord;
  port->isWavePort = 1;
  port->offsetCells = at.shift;
  port->direction = f.head.kind;
  port->planeIndex = at.plane;
  sendWavePortSource(f, at, start);
  applyWavePortSource(f, at, port);
  applyWavePortOutputs(f, at, port);
  sendWavePortOutputs(f, at);

  const int* e = at.ends;
  port->resistance = f.head.resistance;
  port->xStart = e[0], port->xEnd = e[3];
  port->yStart = e[1], port->yEnd = e[4];
  port->zStart = e[2], port->zEnd = e[5];
  port->sourceAmplitude = f.voltage;
  port->name = f.head.name;
  LumpedWavePort_Append(port);
}

void WavePort_CheckProbeKinds(int64_t endOffset) {
  const LumpedWavePortRecord* four = nullptr;
  const LumpedWavePortRecord* other = nullptr;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next)
    if (r->fourProbe) {
      if (!four) four = r;
    } else if (!other) {
      other = r;
    }
  if (!four || !other) return;
  char text[700];
  std::snprintf(text, sizeof text,
                "the wave port \"%s\" measures with four probes and the port \"%s\" with voltage and "
                "current: a case cannot mix the two, their S-parameters are not defined",
                four->name.c_str(), other->name.c_str());
  Case_Fail(kEndOfCase, endOffset, text);
}

namespace {

// Record 178 as the workers receive it.
struct WavePortValues {
  int mode = 0, hard = 0;
  int e[6] = {0, 0, 0, 0, 0, 0};
  float voltage = 0.0f, voltage2 = 0.0f, delay = 0.0f, delay2 = 0.0f;
  int direction = 0, key = 0, shift = 0, probeMode = 0, spacing = 0;
  std::string name;
};

WavePortValues receiveWavePort() {
  WavePortValues v;
  recvInt();  // mode (the same value follows)
  v.hard = recvInt();
  for (int& x : v.e) x = recvInt();
  recvInt();    // plane index
  recvFloat();  // resistance
  v.mode = recvInt();
  v.voltage = recvFloat();
  v.voltage2 = recvFloat();
  recvFloat();  // current: the divided value comes with the loop pieces
  recvFloat();  // second current
  v.delay = recvFloat();
  v.delay2 = recvFloat();
  v.direction = recvInt();
  recvInt();  // shift n (again below)
  v.key = recvInt();
  v.name = recvName();
  recvInt();  // shift mode
  v.shift = recvInt();
  recvFloat();  // shift length
  v.probeMode = recvInt();
  v.spacing = recvInt();
  recvInt();  // point count, checked by process 0
  return v;
}

// The port's entries on this worker: its source (voltage or current),
// its voltage output and current probe (or its four taps) and its port
// record.  The main case appends them; a configuration (renew) puts them
// in the place of the entries of the port's name, so that the lists keep
// their order and lengths.
void applyWavePort(const WavePortValues& v, bool renew) {
  const int* e = v.e;
  const std::string& name = v.name;
  const int mode = v.mode;
  if (mode != 0) Group_Map.insert(v.key);
  auto* port = new LumpedPortRecord;
  port->isWavePort = 1;
  port->name = name;
  const bool excited = mode != 0;
  if (mode == 1) {
    ExcitationVoltageRecord src = portVoltageSource(e, v, 2);
    const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
    float sums[3] = {0.0f, 0.0f, 0.0f};
    for (int a = 0; a < 3; ++a)
      for (int m = std::min(e[a], e[3 + a]); m < std::max(e[a], e[3 + a]); ++m) sums[a] += widths[a][m];
    if (!layVoltageSource(port, src, v, sums[0] + sums[1] + sums[2], renew)) {
      delete port;
      return;
    }
  } else if (mode == 2) {
    const float length = recvFloat();
    if (double(length) < 1e-40) {
      delete port;
      return;
    }
    const int w = Mpi_WorkerIndex;
    int m = 0;
    Comm_Recv(&m, 1, MPI_INT, 0, w + 1, Mpi_ActiveComm);
    if (m < 0) Solver_Fatal("Worker %d: negative current-source entry count %d received.", w, m);
    ExcitationCurrentRecord r;
    r.key = v.key;
    r.name = name;
    if (m > 0) {
      int vi[4] = {0, 0, 0, 0};
      float vf[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      r.entries.assign(std::size_t(4 * m), 0);
      MPI_Request req[9];
      Comm_Irecv(&vi[0], 1, MPI_INT, 0, w + 2, Mpi_ActiveComm, &req[0]);
      Comm_Irecv(&vi[1], 1, MPI_INT, 0, w + 3, Mpi_ActiveComm, &req[1]);
      Comm_Irecv(&vi[2], 1, MPI_INT, 0, w + 4, Mpi_ActiveComm, &req[2]);
      Comm_Irecv(&vi[3], 1, MPI_INT, 0, w + 5, Mpi_ActiveComm, &req[3]);
      Comm_Irecv(&vf[0], 1, MPI_FLOAT, 0, w + 6, Mpi_ActiveComm, &req[4]);
      Comm_Irecv(r.entries.data(), 4 * m, MPI_INT, 0, w + 7, Mpi_ActiveComm, &req[5]);
      Comm_Irecv(&vf[1], 1, MPI_FLOAT, 0, w + 8, Mpi_ActiveComm, &req[6]);
      Comm_Irecv(&vf[2], 1, MPI_FLOAT, 0, w + 9, Mpi_ActiveComm, &req[7]);
      Comm_Irecv(&vf[3], 1, MPI_FLOAT, 0, w + 10, Mpi_ActiveComm, &req[8]);
      Comm_Waitall(9, req);
      if (vi[3] != m) Solver_Fatal("Worker %d: current-source entry counts %d and %d differ.", w, m, vi[3]);
      r.hardSource = vi[0];
      r.type = vi[1];
      r.plane = vi[2];
      r.ampA = vf[0];
      r.delayC = vf[1];
      r.ampB = vf[2];
      r.delayD = vf[3];
      r.onWorker = 1;
    }
    if (!renew) {
      ++ExcitationCurrent_Count;
      ExcitationVoltage_SegmentCount += m;
      ExcitationCurrent_List.push_back(std::move(r));
    } else {
      // The entry of the port's name becomes what the main case would have
      // built here (a worker the loop has left keeps an empty entry).
      for (ExcitationCurrentRecord& old : ExcitationCurrent_List)
        if (old.name == name) {
          ExcitationVoltage_SegmentCount += m - old.entryCount();
          old = std::move(r);
          break;
        }
    }
    port->excited = 1;
    port->key = v.key;
  }

  const int s0 = excited ? v.shift : 0;
  auto renewOrAppend = [renew](OutputVoltageRecord& probe) {
    if (renew) return OutputVoltage_Replace(probe);
    OutputVoltage_BuildPath(probe);
    return InertOutputVoltage(probe);
  };
  if (v.probeMode == 1 && excited) {
    for (int i = 0; i < kProbeCount; ++i) {
      int t[6];
      shiftEnds(v.direction, e, s0 + i * v.spacing, t);
      OutputVoltageRecord probe;
      setEnds(probe, t);
      probe.name = tapName(name.c_str(), i);
      OutputVoltageRecord* listed = renewOrAppend(probe);
      if (i == 0) port->firstTap = listed;
    }
  } else {
    int t[6];
    shiftEnds(v.direction, e, s0, t);
    OutputVoltageRecord probe;
    setEnds(probe, t);
    probe.name = name;
    OutputVoltageRecord* listed = renewOrAppend(probe);
    listed->flags[1] = 1;
    port->voltageOutput = listed;

    auto* node = new OutputCurrent_Node;
    int kind = 0, pl = 0;
    if (OutputCurrent_ReceiveLoop(*node, kind, pl) > 0) {
      node->type = uint32_t(kind);
      node->plane = pl;
    } else {
      node->type = 1;
      node->plane = 0;
      node->count = 0;
    }
    node->portKind = 2;
    // A driven port's current counts against its direction while the
    // other groups run, in every configuration as in the main case.
    node->reverseInOtherGroups = excited ? 1 : 0;
    node->groupId = v.key;
    node->name = name;
    if (!renew)
      append(OutputCurrent_List, node);
    else if (!replacePortProbe(node, 2))
      OutputCurrent_Node_Free(node, 1), node = nullptr;
    port->currentProbe = node;
  }
  if (renew)
    replacePortRecord(port);
  else
    LumpedPort_Append(port);
}

}  // namespace

void ReadWaveddPort() { applyWavePort(receiveWavePort(), false); }

void ReadOptWaveddPort_Connector(Data_Stream& s, bool skipRead) {
  const int64_t start = s.pos() - 1;
  WavePortFields f;
  parseWavePort(s, start, f);
  headFromCorner(f.head);
  checkWavePort(start, f);
  if (Case_PlaneWave) f.mode = 0;
  const char* name = f.head.name;
  LumpedWavePortRecord* port = configPort(kWavePort, start, name, true);
  const bool excited = f.mode != 0;
  const bool voltageDriven = port->voltageExcitation >= 0;
  const char* how = nullptr;
  if (excited && port->excited && (f.mode == 1) != voltageDriven)
    how = f.mode == 1 ? "drives by a voltage the current source" : "drives by a current the voltage source";
  else if (excited && port->excited && (f.probeMode == 1) != (port->fourProbe != 0))
    how = f.probeMode == 1 ? "asks for four probes instead of the voltage and current outputs"
                           : "asks for the voltage and current outputs instead of the four probes";
  checkConfigDrive(kWavePort, start, *port, name, excited, f.key, how);
  // The main case's placement: the source at the port's plane, the
  // outputs moved by the shift that keeps them inside the grid.
  const WavePortPlacement at = placeWavePort(f, start);
  if (skipRead) return;

  // Process 0's record follows the configuration where its results use
  // it: the reference resistance, the shift and the planes of the delay.
  const int direction = f.head.kind;
  port->resistance = f.head.resistance;
  port->sourceAmplitude = f.voltage;
  port->offsetCells = at.shift;
  port->direction = direction;
  port->planeIndex = at.plane;
  setEnds(*port, at.ends);
  if (voltageDriven) setEnds(ExcitationVoltage_Connector_List[std::size_t(port->voltageExcitation)], at.ends);
  if (f.mode == 2)
    for (CurrentExcitationNode& n : ExcitationCurrent_Connector_List)
      if (n.name == name) {
        n.plane = at.plane;
        n.kind = direction;
        break;
      }
  for (int i = 0; i < kProbeCount; ++i)
    if (port->probeOutputs[i]) {
      int t[6];
      shiftEnds(direction, at.ends, at.shift + kProbeSpacing * i, t);
      setEnds(*port->probeOutputs[i], t);
    }
  if (port->voltageOutput) {
    int t[6];
    shiftEnds(direction, at.ends, at.shift, t);
    setEnds(*port->voltageOutput, t);
  }
  if (OutputCurrentRecord* c = port->currentOutput) {
    c->direction = direction;
    c->planeIndex = shiftPlane(direction, at.plane, at.shift);
    c->pointCount = f.head.count;
    c->points = f.head.points;
  }
  sendWavePort(f, at);
  sendWavePortSource(f, at, start);
  sendWavePortOutputs(f, at);
}

void ReadOptWaveddPort(bool skipRead) {
  if (skipRead) return;
  // The path length in metres, as the main case has it.
  if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
  applyWavePort(receiveWavePort(), true);
}
