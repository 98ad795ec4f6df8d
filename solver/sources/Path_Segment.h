// One unit grid edge of a voltage path (sources and outputs alike).
#pragma once

#include <cstdint>

// Global node indices of the edge's start and end; exactly one pair
// differs, by one, in the direction of the path.  The weight (1, 0.5 or
// 0.25) is this subdomain's share of an edge held by neighbours too.
struct PathSegment {
  int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0, k0 = 0, k1 = 0;
  float weight = 1.0f;
};
