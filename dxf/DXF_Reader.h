// Reader of ASCII DXF drawings.  The file is a sequence of line pairs, a
// group code and its value; the groups of one entity or header variable
// are held in a value table until the next group code 0 or 9 finishes it,
// and every entity kind that the reader understands is handed as one
// record to a creation interface.
#ifndef DXF_READER_H
#define DXF_READER_H

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "DXF_Creation.h"
#include "DXF_Data.h"

// Entity kind selected by the value of a code-0 (or code-9) pair.
enum DXF_EntityKind : int {
  DXF_KIND_NONE = 0,
  DXF_KIND_LAYER = 10,
  DXF_KIND_BLOCK = 11,
  DXF_KIND_ENDBLK = 12,
  DXF_KIND_VARIABLE = 50,
  DXF_KIND_POINT = 100,
  DXF_KIND_LINE = 101,
  DXF_KIND_POLYLINE = 102,
  DXF_KIND_LWPOLYLINE = 103,
  DXF_KIND_VERTEX = 104,
  DXF_KIND_SPLINE = 105,
  DXF_KIND_ARC = 108,
  DXF_KIND_CIRCLE = 109,
  DXF_KIND_ELLIPSE = 110,
  DXF_KIND_INSERT = 111,
  DXF_KIND_TEXT = 112,
  DXF_KIND_MTEXT = 113,
  DXF_KIND_DIMENSION = 114,
  DXF_KIND_LEADER = 115,
  DXF_KIND_HATCH = 116,
  DXF_KIND_ATTRIB = 117,
  DXF_KIND_IMAGE = 118,
  DXF_KIND_IMAGEDEF = 119,
  DXF_KIND_TRACE = 120,
  DXF_KIND_SOLID = 121,
  DXF_KIND_SEQEND = 122,
  DXF_KIND_3DFACE = 123
};

// The leading decimal number of a text, with a full stop as the decimal
// point whatever the process locale; the default for a null or empty text.
// "1,5" gives 1, a text without a leading number 0.
double parseDouble(const char* text, double fallback);
// The leading decimal number of a text whatever the process locale, as
// strtod gives it in the "C" locale: end is set to the character after it
// (to text when there is none).
double parseDecimal(const char* text, char** end);

// A text of the drawing as messages quote it: in double quotes, its first
// most characters (then "..."), a byte outside printable ASCII, a quote or
// a backslash as \xNN.
std::string quotedText(const std::string& text, size_t most = std::string::npos);

// The largest magnitude of a coordinate, length or other real value of a
// geometric entity, in drawing units: beyond it the modeller's tolerance of
// 1e-6 is lost in the rounding of the coordinates.
constexpr double kMaxDrawingValue = 1e8;
// The most vertices of one polyline and edges of one hatch boundary loop:
// the solid-model file of a tile grows with the square of the edges of one
// face (10 s for 5000 on one core).
constexpr int kMaxOutlineVertices = 5000;
// The largest DXF group code.
constexpr int kMaxGroupCode = 1071;

// A 2-D point of the outline geometry.
struct DXF_Point2 {
  double x = 0.0;
  double y = 0.0;
};

// One wide segment described as if it were straight (an arc along its
// chord): centre line, right and left edges seen along the direction of
// travel, and the three slopes (dy/dx, 1e10 for |dx| < 1e-6).
struct WideSegmentOutline {
  std::array<double, 15> v{};
  DXF_Point2 start() const { return {v[0], v[1]}; }
  DXF_Point2 end() const { return {v[2], v[3]}; }
  DXF_Point2 R1() const { return {v[4], v[5]}; }
  DXF_Point2 R2() const { return {v[6], v[7]}; }
  DXF_Point2 L1() const { return {v[8], v[9]}; }
  DXF_Point2 L2() const { return {v[10], v[11]}; }
  double centreSlope() const { return v[12]; }
  double rightSlope() const { return v[13]; }
  double leftSlope() const { return v[14]; }
};

// The intersection of two lines or segments with its acceptance flag.
struct DXF_Crossing {
  DXF_Point2 point;
  bool accepted = false;
};

class DXF_Reader {
 public:
  static constexpr int kValueSlots = 1100;

  DXF_Reader();
  DXF_Reader(const DXF_Reader&) = delete;
  DXF_Reader& operator=(const DXF_Reader&) = delete;
  virtual ~DXF_Reader();

  // Creates the value table; false (and no table) when it cannot be had.
  bool allocateValues();
  // Reads one drawing into the creation class.  True when the file was read
  // with every group-code line valid; false, with the creation class's read
  // status set, when the file cannot be opened (1), the drawing's release
  // is not accepted (2) or a group-code line was not a number (3).
  bool readFile(const std::string& fileName, DXF_CreationClass& creation);
  // Handles one pair.
  void dispatchGroup(DXF_CreationInterface& creation, int groupCode, const std::string& valueLine);

  // Removes leading blanks and tabs, every CR and LF, and trailing blanks
  // and tabs.
  static bool trimLine(std::string& line);
  // Reads one whole line of the stream into the buffer, trimmed; at end of
  // file empties the buffer and returns false.  A read that yields nothing
  // leaves the buffer as it was.
  bool skipLine(std::string& buffer, FILE* stream);

  // Finishers of the entity kinds.
  void finishHeaderVariable(DXF_CreationInterface& creation);
  void finishLayer(DXF_CreationInterface& creation);
  void finishLine(DXF_CreationInterface& creation);
  void finishArc(DXF_CreationInterface& creation);
  void finishCircle(DXF_CreationInterface& creation);
  void finishEllipse(DXF_CreationInterface& creation);
  void finish3DFace(DXF_CreationInterface& creation);
  void finishSpline(DXF_CreationInterface& creation);
  void finishHatch(DXF_CreationInterface& creation);
  void finishWidePolyline(DXF_CreationInterface& creation);

  // Collectors of the kinds whose groups repeat; they read the current
  // pair and return true when the pair is taken (not stored in the value
  // table).
  bool collectPolylineGroup();
  bool collectSplineGroup();
  bool collectHatchGroup();

  // First step of the LWPOLYLINE finisher: the polyline record built from
  // the collected vertices and widths (close vertices merged), with its
  // flags, elevation, extrusion and thickness; calls onEntityEnd once and
  // sets the width state back.
  DXF_LWPolylineData takePolyline(DXF_CreationInterface& creation);

  // Outline geometry of wide polylines.
  static WideSegmentOutline straightSegmentOutline(const DXF_PolylineVertex& first, const DXF_PolylineVertex& second);
  static DXF_Crossing intersectEdgeLines(DXF_Point2 a, DXF_Point2 b, DXF_Point2 c, DXF_Point2 d);
  static std::array<DXF_Point2, 2> arcChordCap(const DXF_PolylineVertex& first, const DXF_PolylineVertex& second);
  static bool isLeftTurningArc(const DXF_PolylineVertex& vertex);
  static DXF_Crossing crossSegments(DXF_Point2 a, DXF_Point2 b, DXF_Point2 c, DXF_Point2 d);
  static double distanceToLine(DXF_Point2 p, DXF_Point2 a, DXF_Point2 b);
  static void assemblePolygons(DXF_PolygonData& polygon, const std::vector<WideSegmentOutline>& outlines, int first,
                               int last);

  DXF_EntityKind entityKind() const { return entityKind_; }
  bool versionSeen() const { return versionSeen_; }
  const DXF_Attributes& attributes() const { return attributes_; }
  // The value of a group of the entity being read ("" when not set).
  const std::string& value(int groupCode) const;

 private:
  struct PolylineVertex {
    double x = 0.0, y = 0.0, bulge = 0.0;
  };
  struct HatchPath {
    bool polyline = false;  // a polyline path (type flag bit 2)
    int declared = 0;       // edges or vertices declared by group 93
    int cursor = -1;        // the edge being filled
    std::vector<DXF_HatchEdgeData> edges;
    std::vector<double> bulges;  // of a polyline path, per vertex
  };
  // What the outline walk needs of the polyline being finished.
  struct PolylineContext {
    const std::vector<DXF_PolylineVertex>* vertices = nullptr;
    int n = 0;
    bool closed = false;
    bool withArcs = false;
    DXF_Extrusion extrusion;
    double thickness = 0.0;
    double elevation = 0.0;
    std::string layer;
    DXF_CreationInterface* creation = nullptr;
    // Square ends at the first and the last segment of the run instead of
    // the joins with the segments beside it (a piece of a run that meets
    // itself: the piece beside it holds that join).
    bool squareStart = false;
    bool squareEnd = false;
  };

  void emptyValues();
  void storeValue(int groupCode, const std::string& text);
  // Records a problem when the value of a real group of a geometric entity
  // is not a finite number within the drawing bound.
  void checkRealValue(DXF_CreationInterface& creation, int groupCode, const std::string& text);
  // The entity being read, for messages: its kind, the line it began at and
  // its layer ("LWPOLYLINE begun at line 12 on layer \"TOP\"").
  std::string entityPlace(const char* kind) const;
  void resetCollectors();
  bool readLine(std::string& line, FILE* stream);
  double real(int groupCode, double fallback = 0.0) const;
  int integer(int groupCode, int fallback) const;
  DXF_Extrusion extrusionFromValues() const;
  DXF_HatchEdgeData* currentHatchEdge();

  void outlineStraightRun(const std::vector<WideSegmentOutline>& outlines, int a, int b,
                          const PolylineContext& context);
  // The pieces of the wide straight run {a, b} whose bands do not meet
  // themselves: a new piece begins where a segment's band reaches that of
  // an earlier, not neighbouring segment of the piece (the track crosses
  // or comes back to itself), overlapping the piece before by one segment
  // so that their join is kept, and without overlap where the track turns
  // straight back.  One piece {a, b} for a run that stays clear of itself.
  static std::vector<std::array<int, 2>> selfClearPieces(const std::vector<WideSegmentOutline>& outlines,
                                                         const std::vector<DXF_PolylineVertex>& vertices, int a,
                                                         int b, bool closed);
  void convertWidePolyline(DXF_LWPolylineData& polyline, bool withArcs, DXF_CreationInterface& creation);

  FILE* file_ = nullptr;
  std::string codeLine_;
  std::string valueLine_;
  int groupCode_ = 0;
  std::vector<std::string> values_;
  std::vector<int> setSlots_;       // slots holding a value, for emptying
  std::vector<char> slotSet_;
  DXF_EntityKind entityKind_ = DXF_KIND_NONE;
  std::string variableName_;
  int lineNumber_ = 0;   // lines read from the file
  int entityLine_ = 0;   // the line of the code-0 pair that began the entity
  int valueLineNumber_ = 0;
  bool firstGroup_ = false;
  bool versionSeen_ = false;
  DXF_Attributes attributes_;
  char* lineBuffer_ = nullptr;
  size_t lineCapacity_ = 0;

  // LWPOLYLINE collector.
  std::vector<PolylineVertex> polylineVertices_;
  int polylineVertexCount_ = 0;
  int polylineVertexIndex_ = -1;
  double polylineElevation_ = 0.0;
  bool polylineHasConstantWidth_ = true;
  double polylineConstantWidth_ = 0.0;
  std::vector<std::array<double, 2>> polylineWidths_;

  // SPLINE collector.
  std::vector<DXF_Vector3> splineControlPoints_;
  int splineControlCount_ = 0;
  int splineControlIndex_ = -1;
  std::vector<DXF_Vector3> splineFitPoints_;
  int splineFitCount_ = 0;
  int splineFitIndex_ = -1;
  std::vector<double> splineKnots_;
  int splineKnotCount_ = 0;
  int splineKnotIndex_ = -1;

  // HATCH collector.
  int hatchLoopCount_ = 0;
  int hatchLoopIndex_ = -1;
  std::vector<HatchPath> hatchPaths_;
  bool hatchBeforeBoundary_ = true;
  bool hatchPolylinePath_ = false;  // type of the path that group 93 opens next
  bool hatchSeedPoints_ = false;
  bool hatchPathPending_ = false;   // between a path's group 92 and its 93
  double hatchElevation_ = 0.0;
};

#endif
