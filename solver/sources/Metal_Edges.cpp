#include "Metal_Edges.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Case_Excitation.h"
#include "Excitation_Source.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "frame/Grid.h"
#include "frame/Material_Cells.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"
#include "materials/MaterialNode.h"
#include "monitors/Field_at_Point.h"
#include "ports/Lumped_elements.h"

namespace {

// The edge of a path segment (global ends) on this worker's local grid.
MetalEdges_Edge segmentEdge(const PathSegment& s) {
  int a[3], b[3];
  Grid_GlobalToLocal(s.i0, s.j0, s.k0, a[0], a[1], a[2]);
  Grid_GlobalToLocal(s.i1, s.j1, s.k1, b[0], b[1], b[2]);
  const int axis = s.i0 != s.i1 ? 0 : (s.j0 != s.j1 ? 1 : 2);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2]), axis};
}

int componentOfCode(int code) { return code == 1 ? 0 : code == 3 ? 1 : 2; }

// The perfect-conductor edges among the asked ones: PEC material, or a
// conformal edge that the update closes at every step (open fraction 0),
// which the conductor covers as it covers an edge of PEC material.  For a
// port's own edges (owner not empty) the material before the port's load
// counts: a port inside metal is shorted by the metal around its edges.
class MetalEdges {
 public:
  explicit MetalEdges(const MetalEdges_EdgeSet& asked)
      : lookup_(asked, Conformal_EdgeList.head, MaterialNode_List.head) {}

  bool metal(const MetalEdges_Edge& e, const std::string& owner = std::string()) const {
    if (lookup_.closed(e)) return true;
    float sigma = 0.0f;
    bool nodesOnly = false;
    if (!owner.empty() && lookup_.before(e, owner, sigma, &nodesOnly) && sigma > Material_PECThreshold &&
        !nodesOnly)
      return true;
    return materialMetal(e);
  }

  // Adds the unit edges of a path to held and open, and to enclosed those
  // of its metal edges beside which a parallel edge is perfect conductor.
  void countPath(const std::vector<PathSegment>& segments, const std::string& owner, int& held, int& open,
                 int& enclosed) const {
    for (const PathSegment& s : segments) {
      ++held;
      const MetalEdges_Edge e = segmentEdge(s);
      if (!metal(e, owner))
        ++open;
      else if (besideMetal(e))
        ++enclosed;
    }
  }

 private:
  // The edge's material in the map as it stands.
  static bool materialMetal(const MetalEdges_Edge& e) {
    if (!Material_CellMap) return false;
    const int n[3] = {Local_Nx + 3, Local_Ny + 3, Local_Nz + 3};
    if (e.i < 0 || e.j < 0 || e.k < 0 || e.i >= n[0] || e.j >= n[1] || e.k >= n[2]) return false;
    const E_Material_Record* m = Material_CellMap[e.i][e.j][e.k];
    return m && m->sigma[e.axis] > Material_PECThreshold;
  }

  // One of the four edges parallel to e a cell away across it, within this
  // worker's own update range (the cells beyond it are copies of the plane
  // a worker shares with its neighbour, which counts them itself), is
  // perfect conductor in the map.
  static bool besideMetal(const MetalEdges_Edge& e) {
    for (int t = 1; t <= 2; ++t)
      for (int d = -1; d <= 1; d += 2) {
        MetalEdges_Edge n = e;
        int* c[3] = {&n.i, &n.j, &n.k};
        const int a = (e.axis + t) % 3;
        *c[a] += d;
        if (*c[a] < Update_RangeE[2 * a] || *c[a] > Update_RangeE[2 * a + 1]) continue;
        if (materialMetal(n)) return true;
      }
    return false;
  }

  MetalEdges_Lookup lookup_;
};

// Each entry's three counts: the edges held, those not perfect conductor,
// and the metal ones with a perfect-conductor edge beside them.
constexpr int kCounts = 3;

template <typename Node>
int listLength(const Node* n) {
  int count = 0;
  for (; n; n = n->next) ++count;
  return count;
}

// The three lengths, from process 0 to every worker.
void shareLengths(int n[3]) { Comm_BcastInt(n, 3, 0, Mpi_ActiveComm); }

// The names warned about in an earlier configuration, with their kind.
std::set<std::pair<std::string, std::string>> warned;

void warn(const std::string& what, const std::string& name, const char* effect, bool alongWire = false) {
  if (!warned.insert({what, name}).second) return;
  char text[1000];
  if (alongWire)
    std::snprintf(text, sizeof text,
                  "Warning: every edge of the %s \"%s\" lies along a wire (perfect conductor with no metal "
                  "beside it): the port's load takes the wire's place there, so the wire does not short the "
                  "port and the run reads the port across a gap in the wire (its capacitance).\n",
                  what.c_str(), name.c_str());
  else
    std::snprintf(text, sizeof text,
                  "Warning: every edge of the %s \"%s\" is perfect conductor (it lies in metal): %s.\n",
                  what.c_str(), name.c_str(), effect);
  Run_Report(text);
}

}  // namespace

std::size_t MetalEdges_EdgeHash::operator()(const MetalEdges_Edge& e) const {
  uint64_t h = 1469598103934665603ull;
  for (const int v : {e.i, e.j, e.k, e.axis}) {
    h ^= uint64_t(uint32_t(v));
    h *= 1099511628211ull;
  }
  return std::size_t(h ^ (h >> 29));
}

MetalEdges_Lookup::MetalEdges_Lookup(const MetalEdges_EdgeSet& asked, const Conformal_Edge* conformal,
                                     const Material_Node* remembered) {
  if (asked.empty()) return;
  for (const Conformal_Edge* e = conformal; e; e = e->next)
    if (!(e->openFraction > 0.0f)) {
      const MetalEdges_Edge edge{e->i, e->j, e->k, e->axis};
      if (asked.count(edge)) closed_.insert(edge);
    }
  // The list runs in the order the elements were written: the first entry
  // of a name at an edge holds the material before that element.
  for (const Material_Node* n = remembered; n; n = n->next) {
    const MetalEdges_Edge edge{n->i, n->j, n->k, componentOfCode(n->code)};
    if (!asked.count(edge)) continue;
    auto& names = before_[edge];
    bool seen = false;
    for (const Before& b : names) seen = seen || b.name == n->name;
    if (!seen) names.push_back({n->name, n->sigma, n->nodesOnly});
  }
}

bool MetalEdges_Lookup::before(const MetalEdges_Edge& e, const std::string& name, float& sigma,
                               bool* nodesOnly) const {
  const auto it = before_.find(e);
  if (it == before_.end()) return false;
  for (const Before& b : it->second)
    if (b.name == name) {
      sigma = b.sigma;
      if (nodesOnly) *nodesOnly = b.nodesOnly;
      return true;
    }
  return false;
}

bool MetalEdges_CountWorker() {
  int n[3] = {0, 0, 0};
  shareLengths(n);
  const int total = n[0] + n[1] + n[2];
  if (total <= 0) return true;
  // counts[3 e]: edges held, counts[3 e + 1]: those not perfect conductor,
  // counts[3 e + 2]: the metal ones with metal beside them; the last
  // three: 1 when this worker's list of that kind has another length than
  // process 0's.
  const std::size_t size = std::size_t(kCounts * total + 3);
  std::vector<int> counts(size, 0), unused(size, 0);
  const bool same[3] = {int(ExcitationVoltage_List.size()) == n[0], listLength(OutputVoltage_List) == n[1],
                        listLength(Field_at_Point_List) == n[2]};
  for (int kind = 0; kind < 3; ++kind) counts[std::size_t(kCounts * total + kind)] = same[kind] ? 0 : 1;
  // The lumped ports' own edges (their load is written over them), by
  // the port's source and voltage path.
  std::vector<std::string> sourceOwner(static_cast<std::size_t>(n[0]));
  std::unordered_map<const OutputVoltageRecord*, std::string> pathOwner;
  for (const LumpedPortRecord* p = LumpedPort_List; p; p = p->next) {
    if (p->isWavePort) continue;
    if (p->voltageExcitation >= 0 && p->voltageExcitation < n[0])
      sourceOwner[std::size_t(p->voltageExcitation)] = p->name;
    if (p->voltageOutput) pathOwner[p->voltageOutput] = p->name;
  }
  auto ownerOf = [&](const OutputVoltageRecord* r) {
    const auto it = pathOwner.find(r);
    return it == pathOwner.end() ? std::string() : it->second;
  };
  // The asked edges, looked up once.
  MetalEdges_EdgeSet asked;
  if (same[0])
    for (const ExcitationVoltageRecord& r : ExcitationVoltage_List)
      if (r.onWorker)
        for (const PathSegment& s : r.segments) asked.insert(segmentEdge(s));
  if (same[1])
    for (const OutputVoltageRecord* r = OutputVoltage_List; r; r = r->next)
      for (const PathSegment& s : r->segments) asked.insert(segmentEdge(s));
  if (same[2])
    for (const Field_at_Point_Node* p = Field_at_Point_List; p; p = p->next)
      if (p->onWorker && (p->components & 3u))
        for (int axis = 0; axis < 3; ++axis) asked.insert({p->i, p->j, p->k, axis});
  const MetalEdges edges(asked);
  if (same[0])
    for (int e = 0; e < n[0]; ++e) {
      const ExcitationVoltageRecord& r = ExcitationVoltage_List[std::size_t(e)];
      if (r.onWorker)
        edges.countPath(r.segments, sourceOwner[std::size_t(e)], counts[std::size_t(kCounts * e)],
                        counts[std::size_t(kCounts * e + 1)], counts[std::size_t(kCounts * e + 2)]);
    }
  if (same[1]) {
    int e = n[0];
    for (const OutputVoltageRecord* r = OutputVoltage_List; r; r = r->next, ++e)
      edges.countPath(r->segments, ownerOf(r), counts[std::size_t(kCounts * e)],
                      counts[std::size_t(kCounts * e + 1)], counts[std::size_t(kCounts * e + 2)]);
  }
  if (same[2]) {
    int e = n[0] + n[1];
    // A point reads E on the three edges from its node.
    for (const Field_at_Point_Node* p = Field_at_Point_List; p; p = p->next, ++e) {
      if (!p->onWorker || !(p->components & 3u)) continue;
      for (int axis = 0; axis < 3; ++axis) {
        ++counts[std::size_t(kCounts * e)];
        if (!edges.metal({p->i, p->j, p->k, axis})) ++counts[std::size_t(kCounts * e + 1)];
      }
    }
  }
  Comm_Reduce(counts.data(), unused.data(), int(size), MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  return true;
}

bool MetalEdges_ReportMaster() {
  int n[3] = {int(ExcitationVoltage_Connector_List.size()), listLength(OutputVoltage_Connector_List),
              listLength(Field_at_Point_Connector_List)};
  shareLengths(n);
  const int total = n[0] + n[1] + n[2];
  if (total <= 0) return true;
  const std::size_t size = std::size_t(kCounts * total + 3);
  std::vector<int> none(size, 0), counts(size, 0);
  Comm_Reduce(none.data(), counts.data(), int(size), MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  // The entries are matched by their place in the lists: a worker whose
  // list has another length would count the wrong ones.
  const char* const kinds[3] = {"voltage sources", "voltage outputs", "point probes"};
  for (int kind = 0; kind < 3; ++kind)
    if (const int off = counts[std::size_t(kCounts * total + kind)])
      Solver_Fatal("The metal-edge check of the set-up: %d worker(s) hold another number of %s than the %d of "
                   "process 0; the lists of the two sides do not match.\n",
                   off, kinds[kind], n[kind]);
  auto dead = [&](int e) {
    return counts[std::size_t(kCounts * e)] > 0 && counts[std::size_t(kCounts * e + 1)] == 0;
  };
  // A port all of whose edges are metal with none beside them lies along a
  // wire: its load takes the wire's place.
  std::set<std::string> lumped;
  for (const LumpedWavePortRecord* p = LumpedWavePort_Connector_List; p; p = p->next)
    if (!p->isWavePort) lumped.insert(p->name);
  auto alongWire = [&](int e, const std::string& name) {
    return dead(e) && counts[std::size_t(kCounts * e + 2)] == 0 && lumped.count(name) != 0;
  };
  std::set<std::string> ports;
  for (int e = 0; e < n[0]; ++e) {
    const VoltageExcitationNode& s = ExcitationVoltage_Connector_List[std::size_t(e)];
    if (s.kind == 1 || s.kind == 2) ports.insert(s.name);
    if (!dead(e)) continue;
    if (s.kind == 0)
      warn("voltage source", s.name, "it drives no field");
    else
      warn(s.kind == 1 ? "lumped port" : "wave port", s.name, "it sends in and measures nothing",
           s.kind == 1 && alongWire(e, s.name));
  }
  int e = n[0];
  for (const VoltageOutputRecord* r = OutputVoltage_Connector_List; r; r = r->next, ++e) {
    if (!dead(e)) continue;
    // A port's voltage path: the port is named once, by its source when
    // it has one.
    if (r->noFile) {
      if (!warned.count({"lumped port", r->name}) && !warned.count({"wave port", r->name}))
        warn("port", r->name, "its voltage reads 0", alongWire(e, r->name));
    } else {
      warn("voltage probe", r->name, "it reads 0");
    }
  }
  for (const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List; p; p = p->next, ++e)
    if (dead(e)) warn("point probe", p->name, "its electric field reads 0");
  return true;
}
