// The layer converter of a tile job: a worker thread that turns the
// entities of one or more layers of a DXF drawing into modeller bodies,
// optionally cut to a rectangular clip window.  Mode 2 makes one extruded
// solid per layer from its closed outlines, hatches and wide-polyline
// outlines; modes 0 and 1 make one body per entity (wires, or sheets where
// an entity is closed and mode 1 asks for covering).
#ifndef CFDTDDXFREADER_H
#define CFDTDDXFREADER_H

#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Outline_Faces.h"
#include "Outline_Loops.h"
#include "dxf/DXF_Creation.h"
#include "dxf/DXF_Reader.h"

enum LayerJobMode : int {
  LayerJob_Wires = 0,   // one wire (or swept sheet) per entity
  LayerJob_Sheets = 1,  // closed entities covered into sheets
  LayerJob_Solid = 2    // one extruded solid for the whole layer
};

struct LayerJob {
  std::string layer;  // empty: every layer
  int mode = LayerJob_Solid;
  double thickness = 0.0;
};

// The shape of a curve entity in world coordinates, by which an entity
// drawn again over an earlier one is found: a path of points (the ends of
// its segments, with the middle of every arc between its two ends, marked),
// closed or open, without repeated points; a circle by its centre, radius
// and plane; an ellipse by its centre, major semi-axis, minor semi-axis
// (radius) and plane, an elliptic arc also by its start, middle and end
// (points 1 to 3); or a spline by its fit points.
struct CurveShape {
  enum Kind { None, Path, Circle, Ellipse, Spline } kind = None;
  bool closed = false;
  std::vector<Modeller::Vec3> points;  // a circle or ellipse: its centre first
  std::vector<char> middle;            // points[k] is the middle of an arc
  double radius = 0.0;
  Modeller::Vec3 normal;  // a circle's or an ellipse's plane
  Modeller::Vec3 major;   // an ellipse's major semi-axis
  Modeller::Box3 box;
};

// Metres per unit of the unit indices of CFDTDDXFReader::unitIndex:
// nanometre, micron, mil, millimetre, centimetre, inch, foot, metre.
extern const double metresPerUnit[8];

class CFDTDDXFReader : public QThread {
  Q_OBJECT

 public:
  using BodyList = std::vector<Modeller::Body>;

  CFDTDDXFReader();
  ~CFDTDDXFReader() override;

  // Reads the drawing into the converter's own store; the reader's result
  // (false with the store's read status set when the file cannot be
  // opened, its release is not accepted or a group-code line is bad).
  bool readDxf(const QString& path);
  // Converts a drawing read before instead (a worker keeps it between
  // tiles); the store is shared, not copied.
  void useDrawing(std::shared_ptr<DXF_CreationClass> store);
  std::shared_ptr<DXF_CreationClass> drawing() const { return store_; }

  // The names of the drawing's layer records, in store order.
  void layerNames(QStringList& names) const;
  // The index into metresPerUnit of the drawing's $INSUNITS code: 1 inch 5,
  // 2 foot 6, 4 millimetre 3, 5 centimetre 4, 6 metre 7, 9 mil 2, 12
  // nanometre 0, 13 micron 1; 0 (no unit) and every other code 3
  // (millimetre).  supported, when given, is false for a code other than
  // 0 and those above.
  int unitIndex(bool* supported = nullptr) const;

  void setLayerJobs(const std::vector<LayerJob>& jobs);
  // With the flag set, builds the clip body from the two corners: a planar
  // sheet when the corners agree in one coordinate (within 1e-6), else a
  // block.
  void setClipWindow(bool enabled, const Modeller::Vec3& lower, const Modeller::Vec3& upper);
  bool clipEnabled() const { return clipEnabled_; }

  // The bodies made by run(), in the order made; the caller takes them.
  BodyList& resultBodies() { return results_; }
  // The modeller steps that failed during the conversion, each naming the
  // entity or the step; a conversion with any of them is incomplete.
  const std::vector<std::string>& failures() const { return failures_; }
  // The entities of the layer that a conversion left out (open curves,
  // kinds a layer solid does not take, outlines that cover no area), each
  // named by its kind and line.
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Mode 0 and 1: one body per entity of the layer, and one healed sheet of
  // the layer's 3DFACEs.
  void buildLayerSheets(BodyList& results, const std::string& layer, bool cover);
  // Mode 2: one body for the layer, extruded by the thickness.
  void buildLayerSolids(BodyList& results, const std::string& layer, double thickness);

  // ---- building blocks ----
  // Object coordinates (u, v) at elevation e of an entity with extrusion
  // direction n, in world coordinates (the arbitrary-axis rule of DXF).
  static Modeller::Vec3 axisPoint(double u, double v, double e, const DXF_Vector3& n);
  // A vector of the object plane in world coordinates.
  static Modeller::Vec3 axisVector(double u, double v, const DXF_Vector3& n);
  // The edges of a LINE, CIRCLE, ARC, ELLIPSE, SPLINE or LWPOLYLINE,
  // appended to edges; other kinds add nothing.
  void entityEdges(const DXF_Data& entity, std::vector<Modeller::Edge>& edges);
  // One sheet per boundary loop of the hatch that covers, cut to the window
  // (loops outside it are dropped).
  void hatchLoopSheets(const DXF_HatchData& hatch, BodyList& sheets);
  // The shape of a LINE, ARC, CIRCLE, ELLIPSE, SPLINE or LWPOLYLINE, as its
  // edges draw it (kind None for other kinds and for a curve of no length):
  // an ELLIPSE that is round is a circle or an arc, a SPLINE through two
  // points a straight path.
  static CurveShape curveShape(const DXF_Data& entity);
  // The pieces of a LINE, ARC, ELLIPSE, SPLINE or LWPOLYLINE from its start
  // to its end, as its edges run, in the plane of the unit axes u and v
  // (a world point p at (p.u, p.v)); none for other kinds.
  static std::vector<CurvePiece> planePieces(const DXF_Data& entity, const Modeller::Vec3& u,
                                             const Modeller::Vec3& v);
  // The shape of a path of points in world coordinates (middle[k] marks
  // the middle of an arc), closed or open: repeated points are one, a path
  // that ends where it began is closed, a corner on a straight run is
  // none, arcs of one circle that run on are one arc, and a closed path of
  // them that goes once round is that circle.
  static CurveShape pathShape(const std::vector<Modeller::Vec3>& points, const std::vector<char>& middle,
                              bool closed);
  // Whether two shapes are the same curve within the drawing tolerance: a
  // path walked the other way, and a closed one from another of its
  // points, an ellipse with its major axis the other way, and a spline
  // through its fit points in reverse, included.
  static bool sameShape(const CurveShape& a, const CurveShape& b);
  // The curves of the layer that draw again what earlier curves draw, by
  // entity of the store: a curve over an earlier one (sameShape), and a
  // closed outline that is also drawn by a loop of open curves joined end
  // to end (LINEs, ARCs, open polylines; each end meeting exactly one
  // other once dangling chains are taken off), whichever of the two is
  // complete later.  Each copy is left out once and named, with what it
  // repeats, by the warning given at the entity where it is complete; an
  // open curve drawn twice where three or more ends meet at both its ends
  // (the side two outlines share) is left out without a word.
  struct DrawnCopies {
    std::vector<char> leftOut;
    std::vector<std::string> warning;
  };
  DrawnCopies drawnCopies(const std::string& layer) const;
  // The straight edges of the closed ring of points, each shared run of a
  // ring that doubles back over itself left out.
  void buildRingEdges(int n, const std::vector<Modeller::Vec3>& points, std::vector<Modeller::Edge>& edges);
  // The clip rule: true, with the body cut to the window, when it is kept;
  // false when it lies outside the window (the body is released).
  bool clipToWindow(Modeller::Body& body, bool touchTest = true);
  // 1 when a contains b and they touch, -1 when b contains a and they
  // touch, else 0 (by their boxes).
  int containment(const Modeller::Body& a, const Modeller::Body& b);
  bool bodiesTouch(const Modeller::Body& a, const Modeller::Body& b);
  // Nesting combination: the outermost sheets united into (or, with unite
  // false, subtracted from) target, the next level the other way, and so
  // on.  The sheets are used up.
  void combineNested(BodyList& sheets, bool unite, Modeller::Body& target);
  // The even-odd combination: target gains the region covered by an odd
  // number of the sheets; the sheets stay.
  void combineEvenOdd(const BodyList& sheets, Modeller::Body& target);

 signals:
  void progress(int overall, int job);
  void finish();

 protected:
  void run() override;

 private:
  bool onLayer(const DXF_Data& entity, const std::string& layer) const;
  void note(const std::string& what);
  void check(const char* step, bool ok, const std::string& message);
  // Boolean steps on the layer body that record a failure.
  void uniteInto(Modeller::Body& target, Modeller::Body& tool);
  void subtractFrom(Modeller::Body& target, Modeller::Body& tool);
  Modeller::Body polygonSheet(const DXF_PolygonData& polygon);
  // The union of the sheets (used up), in one general fuse; a failure is
  // recorded under the step's name.
  Modeller::Body unionOf(BodyList& sheets, const char* step);
  // One sheet per loop of the closed ring of object points (u, v) at the
  // elevation, cut where the ring meets itself (Outline_Loops.h); false
  // when no loop covers.
  bool ringLoopSheets(const std::vector<std::array<double, 2>>& ring, double elevation, const DXF_Vector3& n,
                      BodyList& sheets);
  // The region that the loops cut from one ring enclose, by the even-odd
  // rule or by their winding, as one sheet (null when none).
  Modeller::Body loopsRegion(const std::vector<Loop>& loops, double elevation, const DXF_Vector3& n, bool evenOdd);
  Modeller::Body ringRegion(const std::vector<std::array<double, 2>>& ring, double elevation, const DXF_Vector3& n,
                            bool evenOdd);
  // An open curve of a layer solid (its ends apart): its entity, ends and
  // edges (edges[first] onwards, count of them).
  struct OpenCurve {
    const DXF_Data* entity;
    Modeller::Vec3 start, end;
    size_t first, count;
  };
  // Where three or more ends of the open curves meet: the sheets of the
  // regions they bound (Outline_Faces.h), each the union of the loops of
  // one connected set's outer boundary.  Curves on a dangling chain, on a
  // bridge or on a set that cannot be resolved are named; freeEnd[k] tells
  // that open[k] was named already for an end that meets no other curve.
  // Every edge of a curve that is not left to the plain loops is marked in
  // taken.
  void junctionRegions(const std::vector<OpenCurve>& open, const std::vector<char>& freeEnd,
                       const std::vector<Modeller::Edge>& edges, std::vector<char>& taken,
                       BodyList& sheets);
  // A warning about the entity, named as entityName does.
  void warn(const DXF_Data& entity, const std::string& why);
  // The entity's kind, handle, line and layer ("LWPOLYLINE (handle 2F) at
  // line 120 on layer \"TOP\"").
  static std::string entityName(const DXF_Data& entity);
  // Keeps a warning, the first kKeptWarnings of a conversion.
  void keepWarning(const std::string& text);
  static constexpr size_t kKeptWarnings = 20;

  std::shared_ptr<DXF_CreationClass> store_;
  DXF_Reader reader_;
  std::vector<LayerJob> layerJobs_;
  bool clipEnabled_ = false;
  Modeller::Body clipBody_;
  Modeller::Box3 clipBox_;
  BodyList results_;
  std::vector<std::string> failures_;
  std::vector<std::string> warnings_;
};

#endif
