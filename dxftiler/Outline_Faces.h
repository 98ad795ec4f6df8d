// The regions that open curves bound where three or more of their ends
// meet: the curves drawn in a plane as the edges of a graph whose nodes are
// the points where curve ends meet.  Pieces that dangle (a chain of curves
// with a free end) are taken off; of each connected set of the rest, the
// outer boundary of its faces is the outline of its region (a square with
// its diagonal is the square, two squares that share a side their union).
#ifndef OUTLINE_FACES_H
#define OUTLINE_FACES_H

#include <cstddef>
#include <vector>

#include "Outline_Loops.h"

// One piece of a curve in the plane, walked from its first point to its
// last: a straight segment (points p, q), a circular arc through three
// points (p, its middle, q), an elliptic arc (centre + major cos t + minor
// sin t for t from `from` to `to`), or the fit points of a spline (its
// points in order).
struct CurvePiece {
  enum Kind { Straight, Arc, Ellipse, Fit } kind = Straight;
  std::vector<LoopPoint> points;
  LoopPoint centre, major, minor;
  double from = 0.0, to = 0.0;
};

// A curve of the graph: the nodes of its start and its end (different
// nodes), and its pieces from start to end.
struct FaceCurve {
  size_t start = 0, end = 0;
  std::vector<CurvePiece> pieces;
};

struct CurveFaces {
  enum Role {
    Plain,      // on a connected set in which every node has two ends
    Dangling,   // on a chain of curves that ends where no other curve ends
    Outline,    // on the outer boundary of a region
    Inside,     // inside a region (a diagonal of a square)
    Bridge,     // joins outlines on their outside, enclosing nothing
    Unresolved  // on a connected set whose faces cannot be told (curves cross)
  };
  std::vector<Role> role;       // per curve
  std::vector<size_t> freeEnd;  // per dangling curve: the free node its chain leads to
  // Per connected set with a node of three or more ends that is resolved:
  // the loops of its outer boundary, each the curves walked in turn (with
  // whether each is walked from its start), one region.
  struct Step {
    size_t curve;
    bool forwards;
  };
  std::vector<std::vector<std::vector<Step>>> regions;
  std::vector<std::vector<size_t>> regionCurves;  // per region: every curve of its set
  // Per connected set that cannot be resolved: its curves.
  std::vector<std::vector<size_t>> unresolved;
};

// The points of the curve's pieces from its start to its end, arcs with
// `perTurn` chords per whole turn.
Loop curvePath(const FaceCurve& curve, int perTurn);

CurveFaces curveFaces(size_t nodeCount, const std::vector<FaceCurve>& curves);

#endif
