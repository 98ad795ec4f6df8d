// Where the crossings that marked a perfect-conductor node lie, and the
// rule that keeps an edge between two marked nodes open when it only joins
// two separate conductors; the reception keeps one such byte per node
// (Material_PECNodeOrigin).  The case builder's check of joined conductors
// applies the same rule to the nodes its writer marks, so both live here.
#pragma once

// Per axis a: bit 2a a crossing of the node's line along a in the edge that
// ends at the node, bit 2a + 1 one in the edge that starts there (a
// crossing at the node itself sets both); bit 6 an edge starting at the
// node has a metal piece.  A node marked by the propagation has none of
// bits 0..5.
constexpr unsigned char kPECOriginBelow = 1;
constexpr unsigned char kPECOriginAbove = 2;
constexpr unsigned char kPECOriginEdgeMetal = 64;

// The origin bits of a crossing of the line along 'axis' that marks the
// node at distance 'dist' from the crossing, the node lying at the start
// (atStart) or the end of the edge that holds the crossing; 'near' is the
// distance below which the crossing lies at the node.
inline unsigned char PEC_CrossingOrigin(int axis, bool atStart, double dist, double near) {
  const unsigned side = dist < near ? kPECOriginBelow | kPECOriginAbove
                        : atStart   ? kPECOriginAbove
                                    : kPECOriginBelow;
  return static_cast<unsigned char>(side << (2 * axis));
}

// True for the edge along 'axis' from node (i, j, k) to the next node
// when it only joins two separate conductors one cell apart through free
// space (a wire one cell above a ground plane): the edge's own line crosses
// a conductor at both nodes and the edge meets no metal; no line across the
// edge is crossed alike at both nodes (as it is by a sheet that holds the
// edge or a wire that runs on it); and one of the two nodes lies on a
// surface across the edge, whose lines along the axis are crossed at a
// neighbour on either side along each other axis (a strip along the edge
// whose ends the edge's line crosses is none).  'origin' gives a node's
// byte, 0 for a node outside the map.
template <typename Origin>
bool PEC_JoinsSeparateConductors(const Origin& origin, int i, int j, int k, int axis) {
  auto sides = [&](int a, int b, int c, int line) { return (unsigned(origin(a, b, c)) >> (2 * line)) & 3u; };
  auto onSurface = [&](int a, int b, int c) {
    for (int n = 0; n < 3; ++n) {
      if (n == axis) continue;
      const int d[3] = {n == 0, n == 1, n == 2};
      if (!sides(a - d[0], b - d[1], c - d[2], axis) && !sides(a + d[0], b + d[1], c + d[2], axis))
        return false;
    }
    return true;
  };
  const int u[3] = {i + (axis == 0), j + (axis == 1), k + (axis == 2)};
  if (!sides(i, j, k, axis) || !sides(u[0], u[1], u[2], axis)) return false;
  if (origin(i, j, k) & kPECOriginEdgeMetal) return false;
  for (int b = 0; b < 3; ++b) {
    if (b == axis) continue;
    const unsigned lower = sides(i, j, k, b);
    if (lower && lower == sides(u[0], u[1], u[2], b)) return false;
  }
  return onSurface(i, j, k) || onSurface(u[0], u[1], u[2]);
}
