// Helpers of the DXF tests: an entity store that also logs every callback,
// text drawings written to temporary files, and a dump of a store's records
// in a locale-independent text form.
#ifndef DXF_TEST_SUPPORT_H
#define DXF_TEST_SUPPORT_H

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dxf/DXF_Creation.h"
#include "dxf/DXF_Reader.h"

namespace dxftest {

// A store that logs the order of the callbacks.
class LoggingStore : public DXF_CreationClass {
 public:
  // Holds one entry for each callback below, in call order, variables and end markers included.
  // That makes it longer than the two vectors that follow, so an index into it does not carry over
  // to them.
  std::vector<std::string> log;
  // The current attributes at each entity callback, and the callback.
  std::vector<DXF_Attributes> attributesSeen;
  // Filled together with attributesSeen by note(), so entry i of one belongs to entry i of the
  // other. Layers are noted here too, besides the entities.
  std::vector<std::string> notedKinds;

  // This and the entity callbacks below note first and forward second: the attributes are captured
  // before the base class handles the record, and the record is still stored for dump().
  void onLayer(const DXF_LayerData& d) override { note("layer"); DXF_CreationClass::onLayer(d); }
  void onLine(const DXF_LineData& d) override { note("line"); DXF_CreationClass::onLine(d); }
  void onArc(const DXF_ArcData& d) override { note("arc"); DXF_CreationClass::onArc(d); }
  void onCircle(const DXF_CircleData& d) override { note("circle"); DXF_CreationClass::onCircle(d); }
  void onEllipse(const DXF_EllipseData& d) override { note("ellipse"); DXF_CreationClass::onEllipse(d); }
  void onPolyline(const DXF_LWPolylineData& d) override { note("polyline"); DXF_CreationClass::onPolyline(d); }
  void onPolygon(const DXF_PolygonData& d) override { note("polygon"); DXF_CreationClass::onPolygon(d); }
  void onSpline(const DXF_SplineData& d) override { note("spline"); DXF_CreationClass::onSpline(d); }
  void on3DFace(const DXF_3DFaceData& d) override { note("3dface"); DXF_CreationClass::on3DFace(d); }
  void onHatch(const DXF_HatchData& d) override { note("hatch"); DXF_CreationClass::onHatch(d); }
  // The two end markers are only logged, not forwarded to the base class.
  void onEntityEnd() override { log.push_back("entityEnd"); }
  void onSequenceEnd() override { log.push_back("sequenceEnd"); }
  // Logged only, like onDoubleVariable; the string and int variables are also passed on to the
  // base class. A call with ("$X", 1, 2.5, 0, 10) logs "vector $X 1 2.5 0 10".
  void onVectorVariable(const char* name, double x, double y, double z, int code) override {
    log.push_back(std::string("vector ") + name + " " + num(x) + " " + num(y) + " " + num(z) + " " +
                  std::to_string(code));
  }
  // Both name and value must be non-null, since they are appended as C strings.
  void onStringVariable(const char* name, const char* value, int code) override {
    log.push_back(std::string("string ") + name + " " + value + " " + std::to_string(code));
    DXF_CreationClass::onStringVariable(name, value, code);
  }
  void onIntVariable(const char* name, int value, int code) override {
    log.push_back(std::string("int ") + name + " " + std::to_string(value) + " " + std::to_string(code));
    DXF_CreationClass::onIntVariable(name, value, code);
  }
  void onDoubleVariable(const char* name, double value, int code) override {
    log.push_back(std::string("double ") + name + " " + num(value) + " " + std::to_string(code));
  }

  // Gives the shortest text that reads back as the same double, with a point as decimal mark in
  // any locale: 10.0 becomes "10", 0.1 stays "0.1". Negative zero prints as "-0", so it differs
  // from "0" in a text comparison.
  static std::string num(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating null, so the end pointer sets the length. The longest
    // shortest form of a double has 24 characters, well within the buffer.
    return std::string(buf, r.ptr);
  }

 private:
  void note(const char* what) {
    log.push_back(what);
    notedKinds.push_back(what);
    attributesSeen.push_back(attributes());
  }
};

// Writes text to a fresh temporary file and removes it again.
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    // mkstemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/dxf_test_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
      // Set only once the file exists; if mkstemp fails, path() stays empty and the destructor
      // removes nothing.
      path_ = name;
      FILE* f = fdopen(fd, "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      // Flushes the text and closes fd as well, which fdopen took over, so a reader opening the
      // path sees the whole content.
      std::fclose(f);
    }
  }
  // Each object owns its file; a copy would delete it while the other still uses the path.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Pairs of (code, value) as the text of a drawing, one line each.
inline std::string pairs(std::initializer_list<std::pair<const char*, const char*>> list, const char* eol = "\n") {
  // The last value gets a line end too: the pair ("0", "EOF") with eol "\r\n" gives
  // "0\r\nEOF\r\n".
  std::string text;
  for (const auto& p : list) {
    text += p.first;
    text += eol;
    text += p.second;
    text += eol;
  }
  return text;
}

// Reads a text drawing with a fresh reader; returns readFile's result.
inline bool readText(const std::string& text, DXF_CreationClass& store) {
  // Must outlive the readFile call; the file is removed when the function returns, after the
  // result is known.
  TempFile file(text);
  DXF_Reader reader;
  reader.allocateValues();
  return reader.readFile(file.path(), store);
}

// DXF_TEST_DRAWINGS must be defined as a string wherever this header is included, as the function
// is compiled there even if unused.
inline std::string drawing(const char* name) { return std::string(DXF_TEST_DRAWINGS) + "/" + name; }

inline std::string num(double v) { return LoggingStore::num(v); }

inline std::string vec(const DXF_Vector3& v) { return "(" + num(v.x) + "," + num(v.y) + "," + num(v.z) + ")"; }

// Starts with a space because dump() appends it directly to the record's own text.
inline std::string common(const DXF_Data& d) {
  return " layer=" + d.layer() + " thickness=" + num(d.thickness()) + " extrusion=" + vec(d.extrusion().direction());
}

// Every field of every stored record, one line per record.
inline std::string dump(const DXF_CreationClass& store) {
  std::string out;
  for (const auto& layer : store.layers()) out += "LAYER " + layer->name() + " " + std::to_string(layer->flags()) + "\n";
  for (const auto& e : store.entities()) {
    const DXF_Data* d = e.get();
    // The first cast that matches wins, so a type derived from another one tested here has to come
    // before its base.
    if (auto* l = dynamic_cast<const DXF_LineData*>(d)) {
      out += "LINE " + vec(l->start()) + " " + vec(l->end());
    } else if (auto* a = dynamic_cast<const DXF_ArcData*>(d)) {
      out += "ARC " + vec(a->center()) + " " + num(a->radius()) + " " + num(a->startAngle()) + " " +
             num(a->endAngle());
    } else if (auto* c = dynamic_cast<const DXF_CircleData*>(d)) {
      out += "CIRCLE " + vec(c->center()) + " " + num(c->radius());
    } else if (auto* el = dynamic_cast<const DXF_EllipseData*>(d)) {
      out += "ELLIPSE " + vec(el->center()) + " " + vec(el->majorAxis()) + " " + num(el->ratio()) + " " +
             num(el->startParameter()) + " " + num(el->endParameter());
    } else if (auto* p = dynamic_cast<const DXF_LWPolylineData*>(d)) {
      // The count is the stored number, while the vertices are printed from the list, so a
      // difference between the two shows in the text. "const=1/2" means flag 1 and width 2, not a
      // fraction.
      out += "LWPOLYLINE n=" + std::to_string(p->vertexCount()) + " flags=" + std::to_string(p->flags()) +
             " const=" + std::to_string(p->hasConstantWidth()) + "/" + num(p->constantWidth()) +
             " elev=" + num(p->elevation());
      for (const auto& v : p->vertices())
        out += " [" + num(v.x) + "," + num(v.y) + " b" + num(v.bulge) + " w" + num(v.startWidth) + "/" +
               num(v.endWidth) + "]";
    } else if (auto* g = dynamic_cast<const DXF_PolygonData*>(d)) {
      out += "POLYGON n=" + std::to_string(g->vertexCount()) + " elev=" + num(g->elevation());
      for (const auto& v : g->vertices()) out += " (" + num(v.x) + "," + num(v.y) + ")";
    } else if (auto* s = dynamic_cast<const DXF_SplineData*>(d)) {
      // The counts stand in the order knots, control points, fit points, whereas the lists follow
      // as control, knots, fit.
      out += "SPLINE deg=" + std::to_string(s->degree()) + " counts=" + std::to_string(s->knotCount()) + "/" +
             std::to_string(s->controlCount()) + "/" + std::to_string(s->fitCount()) +
             " flags=" + std::to_string(s->flags()) + " control";
      for (const auto& v : s->controlPoints()) out += " " + vec(v);
      out += " knots";
      for (double k : s->knots()) out += " " + num(k);
      out += " fit";
      for (const auto& v : s->fitPoints()) out += " " + vec(v);
    } else if (auto* f = dynamic_cast<const DXF_3DFaceData*>(d)) {
      out += "3DFACE";
      for (const auto& v : f->corners()) out += " " + vec(v);
      out += " flags=" + std::to_string(f->flags());
    } else if (auto* h = dynamic_cast<const DXF_HatchData*>(d)) {
      out += "HATCH loops=" + std::to_string(h->loopCount()) + " elev=" + num(h->elevation());
      for (const auto& loop : h->loops()) {
        out += " {";
        for (const auto& edge : loop.edges()) {
          // Prints the line and the arc fields whatever the edge type, so values left in fields
          // the type does not use show up as well.
          out += " <" + std::to_string(edge.type) + (edge.ignored ? " ignored" : "") + " " + num(edge.x1) + "," +
                 num(edge.y1) + " " + num(edge.x2) + "," + num(edge.y2) + " c" + num(edge.cx) + "," +
                 num(edge.cy) + " r" + num(edge.radius) + " q" + num(edge.ratio) + " a" + num(edge.angle1) +
                 "," + num(edge.angle2) + (edge.ccw ? " ccw" : " cw") + ">";
        }
        out += " }";
      }
    } else {
      // A type without a branch above still gets a line with its common fields, which keeps one
      // line per entity.
      out += "OTHER";
    }
    out += common(*d) + "\n";
  }
  return out;
}

}  // namespace dxftest

#endif
