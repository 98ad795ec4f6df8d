#include "sources/Metal_Edges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/Material_Cells.h"
#include "materials/MaterialNode.h"

namespace {

// A conformal edge list of the given edges and open fractions, linked in
// order.
std::vector<Conformal_Edge> conformalList(const std::vector<std::pair<MetalEdges_Edge, float>>& edges) {
  std::vector<Conformal_Edge> list;
  for (const auto& [e, open] : edges) list.push_back({e.i, e.j, e.k, e.axis, open, nullptr});
  for (std::size_t n = 0; n + 1 < list.size(); ++n) list[n].next = &list[n + 1];
  return list;
}

}  // namespace

// Edges far apart on a worker that holds 65536 cells or more along an axis
// are told apart, and only the asked edges are looked up.
TEST(MetalEdgesLookup, ClosedEdgesWithLargeIndicesAreToldApart) {
  struct Row {
    MetalEdges_Edge asked;
    bool closed;
  } const rows[] = {
      {{1, 0, 0, 2}, true},           // closed
      {{0, 65536, 0, 2}, false},      // the same packed value in 16 bits per axis
      {{0, 1, 0, 0}, false},          // ... as (0, 0, 65536, 0)
      {{0, 0, 65536, 0}, true},       // closed
      {{70000, 70000, 70000, 1}, true},
      {{70000, 70000, 70000, 2}, false},  // the same cell, another axis
      {{4, 5, 6, 1}, false},          // open (fraction 0.5)
      {{2, 3, 4, 0}, false},          // not conformal at all
  };
  MetalEdges_EdgeSet asked;
  for (const Row& r : rows) asked.insert(r.asked);
  const std::vector<Conformal_Edge> list = conformalList({{{1, 0, 0, 2}, 0.0f},
                                                          {{0, 0, 65536, 0}, 0.0f},
                                                          {{70000, 70000, 70000, 1}, 0.0f},
                                                          {{4, 5, 6, 1}, 0.5f},
                                                          {{9, 9, 9, 0}, 0.0f}});  // closed, not asked
  const MetalEdges_Lookup lookup(asked, list.data(), nullptr);
  for (const Row& r : rows)
    EXPECT_EQ(lookup.closed(r.asked), r.closed)
        << r.asked.i << ", " << r.asked.j << ", " << r.asked.k << " axis " << r.asked.axis;
  EXPECT_FALSE(lookup.closed({9, 9, 9, 0}));  // never asked: not kept
}

// The material an edge had before a named element wrote over it: the first
// one remembered under that name at that edge, on that edge's axis.
TEST(MetalEdgesLookup, MaterialBeforeANamedElement) {
  std::vector<Material_Node> nodes = {
      {2, 2, 2, 1.0f, 1e30f, 5, "feed", nullptr, nullptr},   // z edge: PEC before the port
      {2, 2, 2, 1.0f, 40.0f, 5, "feed", nullptr, nullptr},   // the port's own load, later
      {2, 2, 2, 1.0f, 3.0f, 5, "other", nullptr, nullptr},
      {2, 2, 2, 1.0f, 7.0f, 1, "feed", nullptr, nullptr},    // the x edge of the cell
      {2, 65538, 2, 1.0f, 9.0f, 5, "feed", nullptr, nullptr},  // not asked
  };
  for (std::size_t n = 0; n + 1 < nodes.size(); ++n) nodes[n].next = &nodes[n + 1];
  const MetalEdges_EdgeSet asked = {{2, 2, 2, 2}, {2, 2, 2, 1}, {3, 2, 2, 2}};
  const MetalEdges_Lookup lookup(asked, nullptr, nodes.data());
  struct Row {
    MetalEdges_Edge edge;
    const char* name;
    bool found;
    float sigma;
  } const rows[] = {
      {{2, 2, 2, 2}, "feed", true, 1e30f}, {{2, 2, 2, 2}, "other", true, 3.0f},
      {{2, 2, 2, 2}, "none", false, 0.0f}, {{2, 2, 2, 1}, "feed", false, 0.0f},
      {{2, 2, 2, 0}, "feed", false, 0.0f},  // not asked
      {{3, 2, 2, 2}, "feed", false, 0.0f}, {{2, 65538, 2, 2}, "feed", false, 0.0f},
  };
  for (const Row& r : rows) {
    float sigma = 0.0f;
    EXPECT_EQ(lookup.before(r.edge, r.name, sigma), r.found) << r.name << " axis " << r.edge.axis;
    if (r.found) {
      EXPECT_EQ(sigma, r.sigma) << r.name;
    }
  }
}
