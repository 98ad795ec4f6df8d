// Sources and probes that lie wholly in metal.  Once the material maps are
// final, a voltage source (and the source of a lumped or wave port), a
// voltage probe (and a port's voltage path) or a point probe whose every
// edge is perfect conductor (PEC material, or a conformal edge that the
// update closes) drives nothing and reads 0: process 0 says so
// at the set-up of every configuration (once per name and kind), on the
// console and in the summary.  A port writes its load over the material
// of its edges; an edge of a port counts as metal when the material it
// had before the port's load was, unless only the node rule had closed it
// (a port one cell long between two wire ends, which the metal does not
// cover).  A port whose edges are all metal is either inside metal (some
// edge parallel to one of its edges, a cell away, is perfect conductor
// too: the metal around it shorts the port) or lies along a wire (none
// is: the port's load takes the wire's place, and the run reads the port
// across a gap in the wire).
//
// One exchange on Mpi_ActiveComm, made by every process: process 0
// broadcasts its three list lengths (voltage sources, voltage outputs,
// point monitors), then every worker counts, per entry, the edges it holds,
// those of them that are not perfect conductor and those that are and
// have a perfect-conductor edge beside them, and the counts are
// summed to process 0 (no reduction when the lists are empty), followed
// by three more counts: the workers whose list of a kind has another
// length than process 0's.  Any such worker stops the job through the
// fatal path on process 0, naming the kind and the lengths.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct Conformal_Edge;
struct Material_Node;

// An edge of a worker's local grid: the cell (i, j, k) and the axis 0 to 2.
// Keys compare all four values, whatever the size of the grid.
struct MetalEdges_Edge {
  int i = 0, j = 0, k = 0, axis = 0;
  bool operator==(const MetalEdges_Edge& o) const {
    return i == o.i && j == o.j && k == o.k && axis == o.axis;
  }
};
struct MetalEdges_EdgeHash {
  std::size_t operator()(const MetalEdges_Edge& e) const;
};
using MetalEdges_EdgeSet = std::unordered_set<MetalEdges_Edge, MetalEdges_EdgeHash>;

// The perfect-conductor facts of the asked edges only: the conformal edges
// among them that the update closes (open fraction 0), and the
// conductivity each had, under a name, before that named element wrote
// its material over it (the first material remembered under the name).
class MetalEdges_Lookup {
 public:
  MetalEdges_Lookup(const MetalEdges_EdgeSet& asked, const Conformal_Edge* conformal,
                    const Material_Node* remembered);
  bool closed(const MetalEdges_Edge& e) const { return closed_.count(e) != 0; }
  // The conductivity of the edge before the element 'name' wrote over it;
  // false when nothing is remembered under that name there.  nodesOnly,
  // when given, tells whether only the node rule had made it perfect
  // conductor (no metal lay on it).
  bool before(const MetalEdges_Edge& e, const std::string& name, float& sigma, bool* nodesOnly = nullptr) const;

 private:
  struct Before {
    std::string name;
    float sigma;
    bool nodesOnly;
  };
  MetalEdges_EdgeSet closed_;
  std::unordered_map<MetalEdges_Edge, std::vector<Before>, MetalEdges_EdgeHash> before_;
};

// Workers.
bool MetalEdges_CountWorker();
// Process 0.
bool MetalEdges_ReportMaster();
