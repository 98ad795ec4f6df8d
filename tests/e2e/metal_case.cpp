// metal_case FILE in|out|ports
// A 6 x 6 x 6 cell box (1 mm cells, PEC faces) with a PEC block over the
// nodes 1 .. 4 of every axis: a soft voltage source "vsrc" and a voltage
// probe "vprobe" on the z edge from node (2, 2, 2) and a point probe "pin"
// at that node, inside the block ("in"), or on the edge from (2, 2, 4) and
// at that node, above the block with only their lower end on its face
// ("out").  The point probe "free" at (5, 5, 5) lies outside the block in
// both.  "ports" holds lumped ports instead (a port writes its load over
// the material of its edge): the driven "feed" on the z edge from
// (2, 2, 2) and the passive "tap" on the one from (3, 3, 2), both inside
// the block, and the passive "above" on the edge from (3, 3, 4), above
// it.  30 steps.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: metal_case FILE in|out|ports\n");
    return 2;
  }
  const std::string file = argv[1], where = argv[2];
  if (where != "in" && where != "out" && where != "ports") {
    std::fprintf(stderr, "metal_case: the place is in, out or ports, not %s\n", where.c_str());
    return 2;
  }
  constexpr int kN = 6, kLo = 1, kHi = 4;
  Case_Spec spec;
  spec.cells = {kN, kN, kN};
  spec.dt = float(0.99e-3 / (2.99792458e8 * std::sqrt(3.0)));
  spec.waveform = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
  spec.run.stepFixed = 1;
  spec.run.steps = 30;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;

  Case_Writer r;
  // PEC along every line through the block's nodes, over its cells.
  std::vector<Case_Writer::EMaterialLine> lines;
  Case_Writer::EMaterialEntry metal, vacuum;
  metal.n = kLo;
  metal.isPec = 1;
  vacuum.n = kHi;
  for (int axis = 0; axis < 3; ++axis)
    for (int a = kLo; a <= kHi; ++a)
      for (int b = kLo; b <= kHi; ++b) lines.push_back({axis, a, b, {metal, vacuum}});
  r.eMaterials(lines);

  if (where == "ports") {
    struct At {
      const char* name;
      int x, y, z, excited;
    } const ports[] = {{"feed", 2, 2, 2, 1}, {"tap", 3, 3, 2, 0}, {"above", 3, 3, 4, 0}};
    for (const At& at : ports) {
      Case_Writer::LumpedPort p;
      p.name = at.name;
      p.ends = {at.x, at.y, at.z, at.x, at.y, at.z + 1};
      p.probeType = 5;
      p.plane = at.z;
      p.points = {{at.x, at.y}, {at.x + 1, at.y}, {at.x + 1, at.y + 1}, {at.x, at.y + 1}};
      p.excited = at.excited;
      r.lumpedPort(p);
    }
  } else {
    const int k = where == "in" ? 2 : 4;
    const std::array<int, 6> edge{2, 2, k, 2, 2, k + 1};
    Case_Writer::VoltageSource v;
    v.name = "vsrc";
    v.nodes = edge;
    v.voltage = 1.0f;
    r.voltageSource(v);
    r.outputVoltage("vprobe", edge[0], edge[1], edge[2], edge[3], edge[4], edge[5]);
    r.fieldAtPoint("pin", 3, 2, 2, k);
    r.fieldAtPoint("free", 3, 5, 5, 5);
  }
  r.resultFrequencies(1e9f, 2e9f, 5e8f, {});
  spec.beforeEnd = r.bytes();
  if (!Case_WriteSpec(spec).save(file)) {
    std::fprintf(stderr, "metal_case: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
