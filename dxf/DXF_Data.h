// Entity records of a DXF drawing: one value class per entity kind that the
// reader understands, plus the attribute, extrusion, hatch loop and hatch
// edge records.  The records only carry data; the reader fills them and the
// entity store keeps copies.  A record's kind is its dynamic class.
#ifndef DXF_DATA_H
#define DXF_DATA_H

#include <array>
#include <string>
#include <vector>

// A point or a direction.
struct DXF_Vector3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  DXF_Vector3() = default;
  DXF_Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

// One vertex of a light-weight polyline or of an outline polygon: position,
// the bulge of the segment that starts here (0 straight, 1 half circle) and
// the widths at the start and end of that segment.
struct DXF_PolylineVertex {
  double x = 0.0;
  double y = 0.0;
  double bulge = 0.0;
  double startWidth = 0.0;
  double endWidth = 0.0;
  DXF_PolylineVertex() = default;
  DXF_PolylineVertex(double x_, double y_, double bulge_ = 0.0, double startWidth_ = 0.0, double endWidth_ = 0.0)
      : x(x_), y(y_), bulge(bulge_), startWidth(startWidth_), endWidth(endWidth_) {}
};

class DXF_Extrusion {
 public:
  DXF_Extrusion() = default;
  DXF_Extrusion(const DXF_Vector3& direction, double elevation) : elevation_(elevation), direction_(direction) {}
  DXF_Extrusion(const DXF_Extrusion&) = default;
  DXF_Extrusion& operator=(const DXF_Extrusion&) = default;
  virtual ~DXF_Extrusion();
  double elevation() const { return elevation_; }
  void setElevation(double elevation) { elevation_ = elevation; }
  DXF_Vector3 direction() const { return direction_; }
  void setDirection(const DXF_Vector3& direction) { direction_ = direction; }

 private:
  double elevation_ = 0.0;
  DXF_Vector3 direction_;
};

// Common attributes of the entity being read.
class DXF_Attributes {
 public:
  DXF_Attributes() = default;
  DXF_Attributes(std::string layer, int color, int width, std::string lineType)
      : layer_(std::move(layer)), color_(color), width_(width), lineType_(std::move(lineType)) {}
  DXF_Attributes(const DXF_Attributes&) = default;
  DXF_Attributes& operator=(const DXF_Attributes&) = default;
  virtual ~DXF_Attributes();
  std::string layer() const { return layer_; }
  void setLayer(std::string layer) { layer_ = std::move(layer); }
  int color() const { return color_; }
  void setColor(int color) { color_ = color; }
  int width() const { return width_; }
  void setWidth(int width) { width_ = width; }
  std::string lineType() const { return lineType_; }
  void setLineType(std::string lineType) { lineType_ = std::move(lineType); }

 private:
  std::string layer_;
  int color_ = 0;
  int width_ = 0;
  std::string lineType_ = "BYLAYER";
};

// Base of every entity record.
class DXF_Data {
 public:
  DXF_Data() = default;
  DXF_Data(const DXF_Data&) = default;
  DXF_Data& operator=(const DXF_Data&) = default;
  virtual ~DXF_Data();

  DXF_Extrusion extrusion() const { return extrusion_; }
  void setExtrusion(const DXF_Extrusion& extrusion) { extrusion_ = extrusion; }
  double thickness() const { return thickness_; }
  void setThickness(double thickness) { thickness_ = thickness; }
  std::string layer() const { return layer_; }
  void setLayer(std::string layer) { layer_ = std::move(layer); }
  // The file line where the entity began (0 when not known).
  int sourceLine() const { return sourceLine_; }
  void setSourceLine(int line) { sourceLine_ = line; }
  // The entity's handle (group 5, hexadecimal text; empty when the drawing
  // gives none).
  const std::string& handle() const { return handle_; }
  void setHandle(std::string handle) { handle_ = std::move(handle); }

 private:
  DXF_Extrusion extrusion_{DXF_Vector3(0.0, 0.0, 1.0), 0.0};
  double thickness_ = 0.0;
  std::string layer_;
  int sourceLine_ = 0;
  std::string handle_;
};

class DXF_PointData : public DXF_Data {
 public:
  ~DXF_PointData() override;
};

class DXF_LineData : public DXF_Data {
 public:
  DXF_LineData() = default;
  DXF_LineData(const DXF_Vector3& start, const DXF_Vector3& end) : start_(start), end_(end) {}
  ~DXF_LineData() override;
  DXF_Vector3 start() const { return start_; }
  void setStart(const DXF_Vector3& start) { start_ = start; }
  DXF_Vector3 end() const { return end_; }
  void setEnd(const DXF_Vector3& end) { end_ = end; }

 private:
  DXF_Vector3 start_;
  DXF_Vector3 end_;
};

class DXF_ArcData : public DXF_Data {
 public:
  DXF_ArcData() = default;
  DXF_ArcData(const DXF_Vector3& center, double radius, double startAngle, double endAngle)
      : center_(center), radius_(radius), startAngle_(startAngle), endAngle_(endAngle) {}
  ~DXF_ArcData() override;
  DXF_Vector3 center() const { return center_; }
  void setCenter(const DXF_Vector3& center) { center_ = center; }
  double radius() const { return radius_; }
  void setRadius(double radius) { radius_ = radius; }
  // Degrees.
  double startAngle() const { return startAngle_; }
  void setStartAngle(double angle) { startAngle_ = angle; }
  double endAngle() const { return endAngle_; }
  void setEndAngle(double angle) { endAngle_ = angle; }

 private:
  DXF_Vector3 center_;
  double radius_ = 0.0;
  double startAngle_ = 0.0;
  double endAngle_ = 0.0;
};

class DXF_CircleData : public DXF_Data {
 public:
  DXF_CircleData() = default;
  DXF_CircleData(const DXF_Vector3& center, double radius) : center_(center), radius_(radius) {}
  ~DXF_CircleData() override;
  DXF_Vector3 center() const { return center_; }
  void setCenter(const DXF_Vector3& center) { center_ = center; }
  double radius() const { return radius_; }
  void setRadius(double radius) { radius_ = radius; }

 private:
  DXF_Vector3 center_;
  double radius_ = 0.0;
};

class DXF_EllipseData : public DXF_Data {
 public:
  DXF_EllipseData() = default;
  DXF_EllipseData(const DXF_Vector3& center, const DXF_Vector3& majorAxis, double ratio, double startParameter,
                  double endParameter)
      : center_(center), majorAxis_(majorAxis), ratio_(ratio), startParameter_(startParameter),
        endParameter_(endParameter) {}
  ~DXF_EllipseData() override;
  DXF_Vector3 center() const { return center_; }
  void setCenter(const DXF_Vector3& center) { center_ = center; }
  // End point of the major axis, relative to the centre.
  DXF_Vector3 majorAxis() const { return majorAxis_; }
  void setMajorAxis(const DXF_Vector3& axis) { majorAxis_ = axis; }
  double ratio() const { return ratio_; }
  void setRatio(double ratio) { ratio_ = ratio; }
  // Radians.
  double startParameter() const { return startParameter_; }
  void setStartParameter(double parameter) { startParameter_ = parameter; }
  double endParameter() const { return endParameter_; }
  void setEndParameter(double parameter) { endParameter_ = parameter; }

 private:
  DXF_Vector3 center_;
  DXF_Vector3 majorAxis_;
  double ratio_ = 0.0;
  double startParameter_ = 0.0;
  double endParameter_ = 0.0;
};

class DXF_HatchLoopData;

class DXF_LWPolylineData : public DXF_Data {
 public:
  ~DXF_LWPolylineData() override;

  int vertexCount() const { return vertexCount_; }
  void setVertexCount(int count) { vertexCount_ = count; }
  // Bit 1: closed.
  int flags() const { return flags_; }
  void setFlags(int flags) { flags_ = flags; }
  const std::vector<DXF_PolylineVertex>& vertices() const { return vertices_; }
  void setVertices(std::vector<DXF_PolylineVertex> vertices) { vertices_ = std::move(vertices); }
  bool hasConstantWidth() const { return hasConstantWidth_; }
  void setHasConstantWidth(bool has) { hasConstantWidth_ = has; }
  double constantWidth() const { return constantWidth_; }
  void setConstantWidth(double width) { constantWidth_ = width; }
  double elevation() const { return elevation_; }
  void setElevation(double elevation) { elevation_ = elevation; }

  // Appends a vertex; vertexCount is left as it is.
  void addVertex(const DXF_PolylineVertex& vertex) { vertices_.push_back(vertex); }
  // Replaces vertex i when it exists; does nothing otherwise.
  void setVertex(int i, const DXF_PolylineVertex& vertex);
  // Throws std::out_of_range outside the sequence.
  DXF_PolylineVertex vertex(int i) const;

  // Two vertices whose bulges are both within 1e-6 of 1.
  bool isCircle() const;
  // No stored vertex has a bulge above 1e-6 in magnitude.
  bool isStraight() const;
  // No constant width, or a constant width above 1e-6.
  bool hasWidth() const;

  // The boundary of a wide two-vertex arc polyline as hatch loops.
  std::vector<DXF_HatchLoopData> outlineSegment() const;

 private:
  int vertexCount_ = 0;
  int flags_ = 0;
  std::vector<DXF_PolylineVertex> vertices_;
  bool hasConstantWidth_ = true;
  double constantWidth_ = 0.0;
  double elevation_ = 0.0;
};

// An outline polygon built from a wide polyline; only x and y of the
// vertices carry information.
class DXF_PolygonData : public DXF_Data {
 public:
  ~DXF_PolygonData() override;
  int vertexCount() const { return vertexCount_; }
  void setVertexCount(int count) { vertexCount_ = count; }
  const std::vector<DXF_PolylineVertex>& vertices() const { return vertices_; }
  // Replaces the vertices and sets vertexCount to their number.
  void setVertices(std::vector<DXF_PolylineVertex> vertices);
  // Throws std::out_of_range outside the sequence.
  DXF_PolylineVertex vertex(int i) const;
  double elevation() const { return elevation_; }
  void setElevation(double elevation) { elevation_ = elevation; }

 private:
  int vertexCount_ = 0;
  std::vector<DXF_PolylineVertex> vertices_;
  double elevation_ = 0.0;
};

class DXF_SplineData : public DXF_Data {
 public:
  ~DXF_SplineData() override;
  int degree() const { return degree_; }
  void setDegree(int degree) { degree_ = degree; }
  int knotCount() const { return knotCount_; }
  void setKnotCount(int count) { knotCount_ = count; }
  int controlCount() const { return controlCount_; }
  void setControlCount(int count) { controlCount_ = count; }
  int fitCount() const { return fitCount_; }
  void setFitCount(int count) { fitCount_ = count; }
  int flags() const { return flags_; }
  void setFlags(int flags) { flags_ = flags; }
  const std::vector<DXF_Vector3>& controlPoints() const { return controlPoints_; }
  void setControlPoints(std::vector<DXF_Vector3> points) { controlPoints_ = std::move(points); }
  const std::vector<double>& knots() const { return knots_; }
  void setKnots(std::vector<double> knots) { knots_ = std::move(knots); }
  const std::vector<DXF_Vector3>& fitPoints() const { return fitPoints_; }
  void setFitPoints(std::vector<DXF_Vector3> points) { fitPoints_ = std::move(points); }

  // Append; the counts are left as they are.
  void addControlPoint(const DXF_Vector3& point) { controlPoints_.push_back(point); }
  void addFitPoint(const DXF_Vector3& point) { fitPoints_.push_back(point); }
  void addKnot(double knot) { knots_.push_back(knot); }
  // Throws std::out_of_range outside the sequence.
  DXF_Vector3 fitPoint(int i) const;

 private:
  int degree_ = 0;
  int knotCount_ = 0;
  int controlCount_ = 0;
  int fitCount_ = 0;
  int flags_ = 0;
  std::vector<DXF_Vector3> controlPoints_;
  std::vector<double> knots_;
  std::vector<DXF_Vector3> fitPoints_;
};

class DXF_3DFaceData : public DXF_Data {
 public:
  DXF_3DFaceData() = default;
  DXF_3DFaceData(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
                 double x4, double y4, double z4, int flags);
  ~DXF_3DFaceData() override;
  const std::array<DXF_Vector3, 4>& corners() const { return corners_; }
  void setCorners(const std::array<DXF_Vector3, 4>& corners) { corners_ = corners; }
  int flags() const { return flags_; }
  void setFlags(int flags) { flags_ = flags; }
  // Copies the four corners in order into the caller's array; returns 4.
  int getCorners(DXF_Vector3 corners[4]) const;

 private:
  std::array<DXF_Vector3, 4> corners_;
  int flags_ = 0;
};

// One edge of a hatch boundary loop.
struct DXF_HatchEdgeData {
  // 1 line, 2 circular arc, 3 elliptic arc, 4 spline.
  int type = 1;
  // Set while the edge is of a kind whose coordinates are not collected.
  bool ignored = true;
  double x1 = 0.0, y1 = 0.0;
  // End of a line; for an elliptic arc the end of the major axis relative
  // to the centre.
  double x2 = 0.0, y2 = 0.0;
  double cx = 0.0, cy = 0.0;
  double radius = 0.0;
  double ratio = 1.0;
  // Degrees.
  double angle1 = 0.0, angle2 = 0.0;
  bool ccw = true;
};

// One boundary loop of a hatch.
class DXF_HatchLoopData {
 public:
  DXF_HatchLoopData() = default;
  explicit DXF_HatchLoopData(int edgeCount);
  DXF_HatchLoopData(const DXF_HatchLoopData&) = default;
  DXF_HatchLoopData& operator=(const DXF_HatchLoopData&) = default;
  DXF_HatchLoopData(DXF_HatchLoopData&&) = default;
  DXF_HatchLoopData& operator=(DXF_HatchLoopData&&) = default;
  virtual ~DXF_HatchLoopData();
  // The count given at construction; not updated by addEdge.
  int edgeCount() const { return edgeCount_; }
  void setEdgeCount(int count) { edgeCount_ = count; }
  const std::vector<DXF_HatchEdgeData>& edges() const { return edges_; }
  void setEdges(std::vector<DXF_HatchEdgeData> edges) { edges_ = std::move(edges); }
  void addEdge(const DXF_HatchEdgeData& edge) { edges_.push_back(edge); }

 private:
  int edgeCount_ = 0;
  std::vector<DXF_HatchEdgeData> edges_;
};

class DXF_HatchData : public DXF_Data {
 public:
  ~DXF_HatchData() override;
  int loopCount() const { return loopCount_; }
  void setLoopCount(int count) { loopCount_ = count; }
  const std::vector<DXF_HatchLoopData>& loops() const { return loops_; }
  // Replaces the loops and sets loopCount to their number.
  void setLoops(std::vector<DXF_HatchLoopData> loops);
  double elevation() const { return elevation_; }
  void setElevation(double elevation) { elevation_ = elevation; }

 private:
  int loopCount_ = 0;
  std::vector<DXF_HatchLoopData> loops_;
  double elevation_ = 0.0;
};

// An entry of the LAYER table; the inherited fields are not used.
class DXF_LayerData : public DXF_Data {
 public:
  ~DXF_LayerData() override;
  std::string name() const { return name_; }
  std::string getName() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  int flags() const { return flags_; }
  void setFlags(int flags) { flags_ = flags; }

 private:
  std::string name_;
  int flags_ = 0;
};

#endif
