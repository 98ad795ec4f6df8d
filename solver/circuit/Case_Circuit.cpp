#include "Case_Circuit.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "Circuit_Output.h"
#include "base/Data_Stream.h"
#include "frame/Grid.h"
#include "power/Output_Current.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"

using namespace CaseRecord;

namespace {

using namespace CaseValue;

// A grid node index of the case must lie on the grid.
void checkNode(int code, int64_t start, const char* what, int axis, int value) {
  Case_CheckIndex(code, start, value, 0, Case_CellCount[axis], "the %s along %c", what, "xyz"[axis]);
}

}  // namespace

// ---- record 129 ------------------------------------------------------------

void ReadOutputVoltage_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  int32_t p[6];
  for (int32_t& v : p) v = s.readI16();
  Case_CheckRead(s, kOutputVoltage, start);
  for (int a = 0; a < 3; ++a) {
    checkNode(kOutputVoltage, start, "voltage output start point", a, p[a]);
    checkNode(kOutputVoltage, start, "voltage output end point", a, p[3 + a]);
  }
  for (int32_t v : p) bcastInt(v);
  bcastName(name);
  auto* r = new VoltageOutputRecord;
  r->x0 = p[0], r->y0 = p[1], r->z0 = p[2];
  r->x1 = p[3], r->y1 = p[4], r->z1 = p[5];
  r->name = name;
  append(OutputVoltage_Connector_List, r);
}

void ReadOutputVoltage() {
  OutputVoltageRecord temp;
  temp.x0 = recvInt();
  temp.y0 = recvInt();
  temp.z0 = recvInt();
  temp.x1 = recvInt();
  temp.y1 = recvInt();
  temp.z1 = recvInt();
  temp.name = recvName();
  OutputVoltage_BuildPath(temp);
  InertOutputVoltage(temp);
}

// ---- record 130 ------------------------------------------------------------

namespace {

// One record 130 as read, without its trailer.
struct ProbeRead {
  char name[kNameBytes + 1];
  int kind = 0, plane = 0, n = 0;
  std::vector<int32_t> points;  // (u, v) pairs
};

void readProbe(Data_Stream& s, int64_t start, ProbeRead& p) {
  s.readName(p.name, sizeof p.name);
  p.kind = s.readU8();
  p.plane = s.readU16();
  p.n = s.readU16();
  Case_CheckRead(s, kOutputCurrent, start);
  Case_CheckCount(s, kOutputCurrent, start, p.n, 4, 65535, "loop point count");
  p.points.assign(std::size_t(2 * p.n), 0);
  for (int32_t& v : p.points) v = s.readU16();
  Case_CheckRead(s, kOutputCurrent, start);
}

void checkProbe(const ProbeRead& p, int64_t start) {
  if (p.kind < 1 || p.kind > 6) return;
  const int normal = (p.kind - 1) / 2;
  checkNode(kOutputCurrent, start, "current output plane", normal, p.plane);
  for (int e = 0; e < p.n; ++e) {
    checkNode(kOutputCurrent, start, "current output loop point", (normal + 1) % 3,
              p.points[std::size_t(2 * e)]);
    checkNode(kOutputCurrent, start, "current output loop point", (normal + 2) % 3,
              p.points[std::size_t(2 * e + 1)]);
  }
}

}  // namespace

void ReadOutputCurrent_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  ProbeRead p;
  readProbe(s, start, p);
  checkProbe(p, start);
  const char* name = p.name;
  const int kind = p.kind, plane = p.plane, n = p.n;
  const std::vector<int32_t>& points = p.points;
  bcastName(name);

  auto* r = new OutputCurrentRecord;
  r->direction = kind;
  r->planeIndex = plane;
  r->pointCount = n;
  r->points = points;
  r->name = name;
  append(OutputCurrent_Connector_List, r);

  OutputCurrent_SendLoop(kind, plane, points);
}

void ReadOutputCurrent() {
  auto* node = new OutputCurrent_Node;
  node->name = recvName();
  int kind = 0, plane = 0;
  if (OutputCurrent_ReceiveLoop(*node, kind, plane) > 0) {
    node->type = uint32_t(kind);
    node->plane = plane;
  }
  append(OutputCurrent_List, node);
}

// ---- record 130 in a parameter configuration's list ----

void ReadOptOutputCurrent_Connector(Data_Stream& s, bool skipRead) {
  const int64_t start = s.pos() - 1;
  ProbeRead p;
  readProbe(s, start, p);
  // Indices relative to the region's lower corner, kept in 16 bits.
  if (p.kind >= 1 && p.kind <= 6) {
    const int normal = (p.kind - 1) / 2, a1 = (normal + 1) % 3, a2 = (normal + 2) % 3;
    p.plane = int(uint16_t(p.plane + Opt_Region[normal]));
    for (std::size_t i = 0; i + 1 < p.points.size(); i += 2) {
      p.points[i] = int32_t(uint16_t(p.points[i] + Opt_Region[a1]));
      p.points[i + 1] = int32_t(uint16_t(p.points[i + 1] + Opt_Region[a2]));
    }
  }
  checkProbe(p, start);
  // The workers renew the probe of that name; one that is not a current
  // output of the case (a port's probe included) would change the entries
  // that process 0 pairs its reductions with.
  const OutputCurrentRecord* own = OutputCurrent_Connector_List;
  while (own && (own->portOwned || own->name != p.name)) own = own->next;
  if (!own) {
    char text[kNameBytes + 160];
    std::snprintf(text, sizeof text,
                  "the configuration renews the current output \"%s\", which the case does not have",
                  p.name);
    Case_Fail(kOutputCurrent, start, text);
  }
  if (skipRead) return;
  bcastName(p.name);
  OutputCurrent_SendLoop(p.kind, p.plane, p.points);
}

void ReadOptOutputCurrent(bool skipRead) {
  if (skipRead) return;
  auto* node = new OutputCurrent_Node;
  node->name = recvName();
  int kind = 0, plane = 0;
  // A worker the loop no longer reaches gets the empty entry the main case
  // gives it (kind 1, plane 0, no segments), so the loop it left is not
  // integrated here any more.
  if (OutputCurrent_ReceiveLoop(*node, kind, plane) > 0) {
    node->type = uint32_t(kind);
    node->plane = plane;
  }
  OutputCurrent_Node** link = &OutputCurrent_List;
  while (*link && (*link)->name != node->name) link = &(*link)->next;
  if (!*link) {
    // Process 0 has checked the name against the case's current outputs.
    OutputCurrent_Node_Free(node, 1);
    return;
  }
  OutputCurrent_Node* old = *link;
  node->next = old->next;
  *link = node;
  OutputCurrent_Node_Free(old, 1);
}
