#include "Metal_Edges.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "Case_Excitation.h"
#include "Excitation_Source.h"
#include "base/Parallel_Comm.h"
#include "circuit/Circuit_Output.h"
#include "frame/Grid.h"
#include "frame/Material_Cells.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"
#include "monitors/Field_at_Point.h"

namespace {

int64_t edgeKey(int i, int j, int k, int axis) {
  return ((int64_t(i) * 65536 + j) * 65536 + k) * 4 + axis;
}

// The perfect-conductor edges of this worker: PEC material, or a conformal
// edge that the update closes at every step (open fraction 0), which the
// conductor covers as it covers an edge of PEC material.
class MetalEdges {
 public:
  MetalEdges() {
    for (const Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next)
      if (!(e->openFraction > 0.0f)) closed_.insert(edgeKey(e->i, e->j, e->k, e->axis));
  }

  bool metal(int i, int j, int k, int axis) const {
    if (closed_.count(edgeKey(i, j, k, axis))) return true;
    if (!Material_CellMap) return false;
    const E_Material_Record* m = Material_CellMap[i][j][k];
    return m && m->sigma[axis] > Material_PECThreshold;
  }

  // Adds the unit edges of a path (global ends) to held and open.
  void countPath(const std::vector<PathSegment>& segments, int& held, int& open) const {
    for (const PathSegment& s : segments) {
      int a[3], b[3];
      Grid_GlobalToLocal(s.i0, s.j0, s.k0, a[0], a[1], a[2]);
      Grid_GlobalToLocal(s.i1, s.j1, s.k1, b[0], b[1], b[2]);
      const int axis = s.i0 != s.i1 ? 0 : (s.j0 != s.j1 ? 1 : 2);
      ++held;
      if (!metal(std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2]), axis)) ++open;
    }
  }

 private:
  std::unordered_set<int64_t> closed_;
};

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

void warn(const std::string& what, const std::string& name, const char* effect) {
  if (!warned.insert({what, name}).second) return;
  char text[800];
  std::snprintf(text, sizeof text,
                "Warning: every edge of the %s \"%s\" is perfect conductor (it lies in metal): %s.\n",
                what.c_str(), name.c_str(), effect);
  Run_Report(text);
}

}  // namespace

bool MetalEdges_CountWorker() {
  int n[3] = {0, 0, 0};
  shareLengths(n);
  const int total = n[0] + n[1] + n[2];
  if (total <= 0) return true;
  // counts[2 e]: edges held, counts[2 e + 1]: those not perfect conductor.
  std::vector<int> counts(std::size_t(2 * total), 0), unused(std::size_t(2 * total), 0);
  const MetalEdges edges;
  if (int(ExcitationVoltage_List.size()) == n[0])
    for (int e = 0; e < n[0]; ++e) {
      const ExcitationVoltageRecord& r = ExcitationVoltage_List[std::size_t(e)];
      if (r.onWorker) edges.countPath(r.segments, counts[std::size_t(2 * e)], counts[std::size_t(2 * e + 1)]);
    }
  if (listLength(OutputVoltage_List) == n[1]) {
    int e = n[0];
    for (const OutputVoltageRecord* r = OutputVoltage_List; r; r = r->next, ++e)
      edges.countPath(r->segments, counts[std::size_t(2 * e)], counts[std::size_t(2 * e + 1)]);
  }
  if (listLength(Field_at_Point_List) == n[2]) {
    int e = n[0] + n[1];
    // A point reads E on the three edges from its node.
    for (const Field_at_Point_Node* p = Field_at_Point_List; p; p = p->next, ++e) {
      if (!p->onWorker || !(p->components & 3u)) continue;
      for (int axis = 0; axis < 3; ++axis) {
        ++counts[std::size_t(2 * e)];
        if (!edges.metal(p->i, p->j, p->k, axis)) ++counts[std::size_t(2 * e + 1)];
      }
    }
  }
  Comm_Reduce(counts.data(), unused.data(), 2 * total, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  return true;
}

bool MetalEdges_ReportMaster() {
  int n[3] = {int(ExcitationVoltage_Connector_List.size()), listLength(OutputVoltage_Connector_List),
              listLength(Field_at_Point_Connector_List)};
  shareLengths(n);
  const int total = n[0] + n[1] + n[2];
  if (total <= 0) return true;
  std::vector<int> none(std::size_t(2 * total), 0), counts(std::size_t(2 * total), 0);
  Comm_Reduce(none.data(), counts.data(), 2 * total, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  auto dead = [&](int e) { return counts[std::size_t(2 * e)] > 0 && counts[std::size_t(2 * e + 1)] == 0; };
  std::set<std::string> ports;
  for (int e = 0; e < n[0]; ++e) {
    const VoltageExcitationNode& s = ExcitationVoltage_Connector_List[std::size_t(e)];
    if (s.kind == 1 || s.kind == 2) ports.insert(s.name);
    if (!dead(e)) continue;
    if (s.kind == 0)
      warn("voltage source", s.name, "it drives no field");
    else
      warn(s.kind == 1 ? "lumped port" : "wave port", s.name, "it sends in and measures nothing");
  }
  int e = n[0];
  for (const VoltageOutputRecord* r = OutputVoltage_Connector_List; r; r = r->next, ++e) {
    if (!dead(e)) continue;
    // A port's voltage path: the port is named once, by its source when
    // it has one.
    if (r->noFile) {
      if (!warned.count({"lumped port", r->name}) && !warned.count({"wave port", r->name}))
        warn("port", r->name, "its voltage reads 0");
    } else {
      warn("voltage probe", r->name, "it reads 0");
    }
  }
  for (const Field_at_Point_Connector_Node* p = Field_at_Point_Connector_List; p; p = p->next, ++e)
    if (dead(e)) warn("point probe", p->name, "its electric field reads 0");
  return true;
}
