#pragma once
// Sections of bodies by the planes of an axis-aligned grid, the crossings of
// grid lines with those sections, and a point classifier kept per body.
//
// What a section holds, fixed here so that the case bytes do not depend on
// the kernel's choices:
//   - the curves where the plane cuts the body's faces (the curves of a
//     face lying in the plane are its boundary curves);
//   - every edge of the body that lies in the plane, and every vertex that
//     lies in it: a plane that only touches a body along an edge or at a
//     vertex gives that edge or that vertex;
//   - the points where edges that belong to no face (wire edges) cross the
//     plane.
// "Lies in the plane" means within kResolution. Degenerate edges (the poles
// of a sphere) give nothing; their vertices count as vertices.
//
// A grid line that only touches a curved piece gets one crossing when it
// comes within kResolution of the curve, and none otherwise.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <memory>
#include <vector>

namespace Modeller {

namespace Detail {
struct CurveData;
struct ClassifierData;
} // namespace Detail

// One piece of a plane section: a point, a straight segment, a circle or
// circular arc lying in the plane, or any other curve.
struct SectionPiece {
    enum class Kind { Point, Segment, Circle, Curve };
    Kind kind = Kind::Point;
    Vec3 start; // the point; a segment's or arc's start
    Vec3 end;   // a segment's or arc's end
    // Circles: centre and radius; the kernel curve holds the arc's range.
    Vec3 centre;
    double radius = 0.0;
    bool fullCircle = false;
    std::shared_ptr<const Detail::CurveData> curve; // Circle arcs and Curve
};

// Which parts of the body a section cuts.
struct SectionOptions {
    // Faces that bound no solid of the body (double-sided sheet faces) give
    // no pieces.
    bool skipSheetFaces = false;
    // Wire edges give no crossing points, and edges lying in the plane are
    // not taken on their own (a face lying in the plane still gives its
    // boundary).
    bool skipEdges = false;
};

// The pieces of the body's section by the plane x[normalAxis] = position,
// appended to out. A body whose box misses the plane by more than the
// resolution gives nothing.
Outcome sectionByPlane(const Body &body, int normalAxis, double position, const SectionOptions &options,
                       std::vector<SectionPiece> &out);

// The coordinates along lineAxis where the grid line {x[otherAxis] = other}
// of the piece's plane meets the piece (both axes lie in the plane),
// appended to out; only coordinates within [from - resolution, to +
// resolution] are taken. A piece that runs along the line (an overlap) gives
// the two ends of the common part, clipped to [from, to].
void lineCrossings(const SectionPiece &piece, int lineAxis, int otherAxis, double other, double from,
                   double to, std::vector<double> &out);

// What placing a body's vertices on the grid did.
struct GridPlacement {
    // Vertices the tolerance moved by more than the resolution that now lie
    // on the grid values across every straight edge along one axis that
    // meets them (the values that keep such an edge on its grid line), and
    // the largest such move.
    int moved = 0;
    double largest = 0.0;
    int dropped = 0; // straight edges the moves shortened below the resolution
    // Straight edges along an axis that lay off the grid values in both other
    // axes and were put on the nearest values there, and the largest move of
    // a vertex that took.
    int pieces = 0;
    double largestPiece = 0.0;
    // Vertices the tolerance moved that still lie off the grid values in
    // another of those axes (their places after the moves, in the body's
    // order), and the largest distance of such a coordinate from its
    // nearest value.
    std::vector<Vec3> leftOff;
    double leftOffBy = 0.0;
};

// A body of edges and points only (no face) with each vertex coordinate
// that lies within tolerance of a grid value of its axis (values ascending;
// an axis may be null) moved onto the nearest such value; the tolerance is
// taken relative to the coordinate where the coordinate exceeds 1 in size.
// Then a straight edge along one axis whose two other coordinates both lie
// off the grid values is put on the nearest value of each (the lower of two
// as near), as the case writer's cells take an edge off in one of them: the
// coordinate moves at every vertex joined to the edge through straight
// edges along which it does not change, so that those stay parallel to
// their axes. Straight edges follow their ends, an edge left shorter than
// the resolution is dropped. The vertices of a curved edge keep their
// places (so does every vertex joined to one that way), and so does a body
// with a face. out is the body itself when no vertex moves by more than the
// resolution, otherwise a new body of the edges and free vertices in the
// body's order.
Outcome placeOnGrid(const Body &body, const std::vector<double> *const grid[3], double tolerance, Body &out,
                    GridPlacement &placement);

// True when the face bounds no solid of the body: a double-sided face,
// with material on neither side of it.
bool isDoubleSidedFace(const Body &body, const Face &face);

// Answers, for one body and many points, whether a point lies inside the
// body or on its boundary (within the resolution): the touch test of a
// vertex at the point. The kernel's search structures are built once.
class PointClassifier {
public:
    PointClassifier();
    explicit PointClassifier(const Body &body);
    // With ownCopy the classifier works on a copy of the body of its own
    // (the same geometry, topology and placement in new kernel objects), so
    // that classifiers of one body on different threads share nothing; the
    // answers are the same.
    PointClassifier(const Body &body, bool ownCopy);
    ~PointClassifier();
    PointClassifier(PointClassifier &&) noexcept;
    PointClassifier &operator=(PointClassifier &&) noexcept;
    PointClassifier(const PointClassifier &) = delete;
    PointClassifier &operator=(const PointClassifier &) = delete;

    // False for an empty classifier.
    bool contains(const Vec3 &point) const;

private:
    std::unique_ptr<Detail::ClassifierData> m_data;
};

} // namespace Modeller
