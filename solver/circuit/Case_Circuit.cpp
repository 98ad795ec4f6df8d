#include "Case_Circuit.h"

#include <cstdio>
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

void ReadOutputCurrent_Connector(Data_Stream& s) {
  const int64_t start = s.pos() - 1;
  char name[kNameBytes + 1];
  s.readName(name, sizeof name);
  const int kind = s.readU8();
  const int plane = s.readU16();
  const int n = s.readU16();
  Case_CheckRead(s, kOutputCurrent, start);
  Case_CheckCount(s, kOutputCurrent, start, n, 4, 65535, "loop point count");
  std::vector<int32_t> points(std::size_t(2 * n));
  for (int32_t& v : points) v = s.readU16();
  Case_CheckRead(s, kOutputCurrent, start);
  if (kind >= 1 && kind <= 6) {
    const int normal = (kind - 1) / 2;
    checkNode(kOutputCurrent, start, "current output plane", normal, plane);
    for (int e = 0; e < n; ++e) {
      checkNode(kOutputCurrent, start, "current output loop point", (normal + 1) % 3,
                points[std::size_t(2 * e)]);
      checkNode(kOutputCurrent, start, "current output loop point", (normal + 2) % 3,
                points[std::size_t(2 * e + 1)]);
    }
  }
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
