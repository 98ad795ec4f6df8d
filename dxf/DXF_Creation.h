// The creation interface through which the DXF reader hands over every
// finished entity and every header variable, the adapter with empty
// bodies, and the entity store of a tile job (DXF_CreationClass), which
// keeps a copy of every entity record in arrival order.
#ifndef DXF_CREATION_H
#define DXF_CREATION_H

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "DXF_Data.h"

class DXF_CreationInterface {
 public:
  DXF_CreationInterface() = default;
  DXF_CreationInterface(const DXF_CreationInterface&) = delete;
  DXF_CreationInterface& operator=(const DXF_CreationInterface&) = delete;
  virtual ~DXF_CreationInterface();

  virtual void onLayer(const DXF_LayerData& layer) = 0;
  virtual void onPoint(const DXF_PointData& point) = 0;
  virtual void onLine(const DXF_LineData& line) = 0;
  virtual void onArc(const DXF_ArcData& arc) = 0;
  virtual void onCircle(const DXF_CircleData& circle) = 0;
  virtual void onEllipse(const DXF_EllipseData& ellipse) = 0;
  virtual void onPolyline(const DXF_LWPolylineData& polyline) = 0;
  virtual void onPolygon(const DXF_PolygonData& polygon) = 0;
  virtual void onSpline(const DXF_SplineData& spline) = 0;
  virtual void on3DFace(const DXF_3DFaceData& face) = 0;
  virtual void onHatch(const DXF_HatchData& hatch) = 0;
  virtual void onEntityEnd() = 0;
  virtual void onVectorVariable(const char* name, double x, double y, double z, int code) = 0;
  virtual void onStringVariable(const char* name, const char* value, int code) = 0;
  virtual void onIntVariable(const char* name, int value, int code) = 0;
  virtual void onDoubleVariable(const char* name, double value, int code) = 0;
  virtual void onSequenceEnd() = 0;

  // Read status written by the reader: 0 none of the below, 1 the file
  // could not be opened, 2 the drawing's release is not accepted, 3 at
  // least one group-code line was not a number.
  int readStatus() const { return readStatus_; }
  void setReadStatus(int status) { readStatus_ = status; }
  // Attributes of the entity being handed over.
  const DXF_Attributes& attributes() const { return attributes_; }
  void setAttributes(const DXF_Attributes& attributes) { attributes_ = attributes; }
  std::string releaseName() const { return releaseName_; }
  std::string unitName() const { return unitName_; }
  // The file line of the code-0 pair that began the entity being handed
  // over (0 when not known).
  int sourceLine() const { return sourceLine_; }
  void setSourceLine(int line) { sourceLine_ = line; }
  // The handle (group 5) of the entity being handed over (empty when it has
  // none).
  const std::string& handle() const { return handle_; }
  void setHandle(const std::string& handle) { handle_ = handle; }
  // Values that the reader could not use (a coordinate that is not a
  // finite number or lies beyond the drawing bound, a group code outside
  // DXF's range), each naming its line and entity.  A drawing with any of
  // them is incomplete.
  // At most kKeptProblems are kept; problemCount() counts them all.
  static constexpr size_t kKeptProblems = 10;
  const std::vector<std::string>& problems() const { return problems_; }
  int problemCount() const { return problemCount_; }
  void addProblem(const std::string& problem) {
    if (problems_.size() < kKeptProblems) problems_.push_back(problem);
    ++problemCount_;
  }
  // Set when the pair "0 EOF" that ends a complete drawing was read.
  bool endMarkerSeen() const { return endMarkerSeen_; }
  void setEndMarkerSeen(bool seen) { endMarkerSeen_ = seen; }
  // The file line of the last pair read (0 when not known).
  int lastLine() const { return lastLine_; }
  void setLastLine(int line) { lastLine_ = line; }

 protected:
  int readStatus_ = 0;
  int sourceLine_ = 0;
  int lastLine_ = 0;
  bool endMarkerSeen_ = false;
  int problemCount_ = 0;
  std::vector<std::string> problems_;
  DXF_Attributes attributes_;
  std::string releaseName_;
  std::string unitName_;
  std::string handle_;
};

// Empty bodies for everything but onPolygon, which every concrete creation
// class implements itself.
class DXF_CreationAdapter : public DXF_CreationInterface {
 public:
  ~DXF_CreationAdapter() override;
  void onLayer(const DXF_LayerData&) override {}
  void onPoint(const DXF_PointData&) override {}
  void onLine(const DXF_LineData&) override {}
  void onArc(const DXF_ArcData&) override {}
  void onCircle(const DXF_CircleData&) override {}
  void onEllipse(const DXF_EllipseData&) override {}
  void onPolyline(const DXF_LWPolylineData&) override {}
  void onSpline(const DXF_SplineData&) override {}
  void on3DFace(const DXF_3DFaceData&) override {}
  void onHatch(const DXF_HatchData&) override {}
  void onEntityEnd() override {}
  void onVectorVariable(const char*, double, double, double, int) override {}
  void onStringVariable(const char*, const char*, int) override {}
  void onIntVariable(const char*, int, int) override {}
  void onDoubleVariable(const char*, double, int) override {}
  void onSequenceEnd() override {}
};

// The entity store: a heap copy of every record received, entities and
// layers in two lists in arrival order; "$ACADVER" gives the release name
// and "$INSUNITS" the unit code and name.
class DXF_CreationClass : public DXF_CreationAdapter {
 public:
  using EntityList = std::list<std::unique_ptr<DXF_Data>>;
  using LayerList = std::list<std::unique_ptr<DXF_LayerData>>;

  DXF_CreationClass();
  ~DXF_CreationClass() override;

  void onLayer(const DXF_LayerData& layer) override;
  void onPoint(const DXF_PointData& point) override;
  void onLine(const DXF_LineData& line) override;
  void onArc(const DXF_ArcData& arc) override;
  void onCircle(const DXF_CircleData& circle) override;
  void onEllipse(const DXF_EllipseData& ellipse) override;
  void onPolyline(const DXF_LWPolylineData& polyline) override;
  void onPolygon(const DXF_PolygonData& polygon) override;
  void onSpline(const DXF_SplineData& spline) override;
  void on3DFace(const DXF_3DFaceData& face) override;
  void onHatch(const DXF_HatchData& hatch) override;
  void onStringVariable(const char* name, const char* value, int code) override;
  void onIntVariable(const char* name, int value, int code) override;

  // The release name is "ACAD2004" (the code "AC1018").
  bool isVersion2004() const;
  int unitCode() const { return unitCode_; }
  const EntityList& entities() const { return entities_; }
  const LayerList& layers() const { return layers_; }

 private:
  // Stores the record, marked with the line where its entity began and
  // its handle.
  void keep(std::unique_ptr<DXF_Data> entity);

  int unitCode_ = 0;
  EntityList entities_;
  LayerList layers_;
};

#endif
