// Closed outlines that cross or touch themselves, split into loops that do
// not: the pieces between the points where the outline meets itself, with
// their nesting, so that the region of the outline can be built from plain
// loops by the even-odd rule or by its winding.
#ifndef OUTLINE_LOOPS_H
#define OUTLINE_LOOPS_H

#include <vector>

struct LoopPoint {
  double x = 0.0;
  double y = 0.0;
};
using Loop = std::vector<LoopPoint>;

// Twice the signed area (positive counter-clockwise).
double loopArea2(const Loop& loop);

// The closed ring (its last point joined back to its first) cut at every
// point where two of its edges cross, touch or run over each other into
// loops that meet only at those points.  Loops that enclose no area (a
// stretch run forth and back) are left out; a ring that does not meet
// itself comes back as one loop (without repeated points).  The edge pairs
// are found through a grid of the edges' boxes: about n log n for n points
// spread over the outline.
std::vector<Loop> splitIntoSimpleLoops(const Loop& ring);

// The nesting of loops that do not cross: for each loop the index of the
// smallest loop that holds it, -1 for an outermost one.  Of two equal loops
// the later lies inside the earlier.
std::vector<int> loopParents(const std::vector<Loop>& loops);

// For each loop whether the part inside it and outside its children
// belongs to the region: by the even-odd rule (an odd nesting depth of
// loops around it), or by the winding (the loops' turns about it, counted
// with their orientation, do not add up to zero).
std::vector<bool> loopsFilled(const std::vector<Loop>& loops, const std::vector<int>& parents, bool evenOdd);

#endif
