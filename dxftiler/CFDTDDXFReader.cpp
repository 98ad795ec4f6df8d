// The converter object, its clip window, the thread body and the one solid
// per layer of mode 2.
#include "CFDTDDXFReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Modeller_Advanced.h"
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Regions.h"
#include "Modeller_Tolerance.h"
#include "Name_List.h"
#include "Outline_Faces.h"
#include "Tolerance_Cells.h"

using Modeller::Body;
using Modeller::Edge;
using Modeller::Vec3;

// A worker thread turns the layers of a drawing into bodies: the drawing, the layer jobs and the
// clip window are set first, then run() works through the jobs in order and appends to results_.
// Modeller steps that fail go to failures_ through check() and note(), and entities that are
// dropped are named by warnings, so a job goes on after either. A solid is built in three passes
// over the store, curves first, then hatches, then wide polylines, on one flat body that is
// extruded last. The order matters, because a hatch cuts away what the curves filled beneath it,
// while wide polylines are only added.
const double metresPerUnit[8] = {1e-9, 1e-6, 2.54e-5, 0.001, 0.01, 0.0254, 0.3048, 1.0};

namespace {

// For each point, how many of the points (itself included) lie within the
// drawing tolerance of it (Modeller::samePoint, as the modeller joins curve
// ends into wires).
std::vector<int> meetingCounts(const std::vector<Vec3>& points) {
  // The points are added before the counting starts, so a point also finds itself and its count is
  // at least 1. Two lines that share one end give the counts 1, 2, 2, 1 for their four ends; a
  // count below 2 therefore marks a free end.
  ToleranceCells cells;
  for (size_t k = 0; k < points.size(); ++k) cells.add(points[k], k);
  std::vector<int> count(points.size(), 0);
  for (size_t k = 0; k < points.size(); ++k)
    cells.findNear(points[k], [&](size_t q) {
      // Returning false after the test keeps the search going through the other candidates;
      // returning true would end it at the first match.
      if (Modeller::samePoint(points[k], points[q])) ++count[k];
      return false;
    });
  return count;
}

std::string pointText(const Vec3& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.6g, %.6g)", p.x, p.y);
  return text;
}

}  // namespace

// The store exists from the start and useDrawing refuses a null one, so the other methods use
// store_ without testing it.
CFDTDDXFReader::CFDTDDXFReader() : QThread(nullptr), store_(std::make_shared<DXF_CreationClass>()) {
  reader_.allocateValues();
}

CFDTDDXFReader::~CFDTDDXFReader() = default;

bool CFDTDDXFReader::readDxf(const QString& path) {
  // A new store is set before the file is read: after a failed read the earlier drawing is no
  // longer held here, but whoever took it through drawing() still has it unchanged.
  store_ = std::make_shared<DXF_CreationClass>();
  return reader_.readFile(path.toLocal8Bit().toStdString(), *store_);
}

void CFDTDDXFReader::useDrawing(std::shared_ptr<DXF_CreationClass> store) {
  if (store) store_ = std::move(store);
}

void CFDTDDXFReader::layerNames(QStringList& names) const {
  names.clear();
  for (const auto& layer : store_->layers()) names.append(QString::fromLocal8Bit(layer->name().c_str()));
}

// The result is an index and not a factor: code 1 gives 5, and metresPerUnit[5] is 0.0254.
int CFDTDDXFReader::unitIndex(bool* supported) const {
  if (supported) *supported = true;
  switch (store_->unitCode()) {
    case 1: return 5;
    case 2: return 6;
    case 4: return 3;
    case 5: return 4;
    case 6: return 7;
    case 9: return 2;
    case 12: return 0;
    case 13: return 1;
    // A drawing without a unit counts as supported, unlike the default case, which returns the
    // same index but clears the flag.
    case 0: return 3;
    default:
      if (supported) *supported = false;
      return 3;
  }
}

void CFDTDDXFReader::setLayerJobs(const std::vector<LayerJob>& jobs) { layerJobs_ = jobs; }

void CFDTDDXFReader::setClipWindow(bool enabled, const Vec3& lower, const Vec3& upper) {
  clipEnabled_ = enabled;
  // The old window is dropped before the flag is looked at, so switching the clip off or building
  // a new window never leaves the earlier body or box behind.
  clipBody_ = Body();
  clipBox_ = Modeller::Box3();
  if (!enabled) return;
  const Vec3& L = lower;
  const Vec3& U = upper;
  Modeller::Face face;
  bool planar = true;
  Modeller::Outcome made = Modeller::Outcome::success();
  // The first coordinate in which the corners agree picks the plane. For (0, 0, 0) and (10, 5, 0),
  // x and y differ, so the z branch passes the corner (0, 0, 0) and its neighbours (10, 0, 0) and
  // (0, 5, 0).
  if (std::fabs(L.x - U.x) < 1e-6) {
    made = Modeller::makePlanarFace(L, Vec3(L.x, U.y, L.z), Vec3(L.x, L.y, U.z), face);
  } else if (std::fabs(L.y - U.y) < 1e-6) {
    made = Modeller::makePlanarFace(L, Vec3(L.x, L.y, U.z), Vec3(U.x, L.y, L.z), face);
  } else if (std::fabs(L.z - U.z) < 1e-6) {
    made = Modeller::makePlanarFace(L, Vec3(U.x, L.y, L.z), Vec3(L.x, U.y, L.z), face);
  } else {
    planar = false;
    made = Modeller::makeBlock(L, U, clipBody_);
  }
  // Only the planar branches leave a bare face, which still has to become a body; the block branch
  // has filled clipBody_ already.
  if (planar && made.ok()) {
    made = Modeller::makeBodyFromFaces({face}, clipBody_);
    if (made.ok()) made = Modeller::bodyTo2d(clipBody_);
  }
  check("clip window", made.ok(), made.message());
  // The box stays as reset when no body was made. It serves as the quick inside test before the
  // costlier touch test in buildLayerSolids.
  if (!clipBody_.isNull()) {
    clipBox_.include(L);
    clipBox_.include(U);
  }
}

void CFDTDDXFReader::note(const std::string& what) { failures_.push_back(what); }

void CFDTDDXFReader::check(const char* step, bool ok, const std::string& message) {
  if (!ok) note(std::string(step) + ": " + message);
}

bool CFDTDDXFReader::onLayer(const DXF_Data& entity, const std::string& layer) const {
  // An empty layer name takes in every entity.
  return layer.empty() || entity.layer() == layer;
}

void CFDTDDXFReader::run() {
  const int n = static_cast<int>(layerJobs_.size());
  // Kept as a double so that rounding does not add up: three jobs report 0, 33 and 66 before the
  // final 100. Without jobs the loop is skipped, and with it the division by n.
  double p = 0.0;
  for (const LayerJob& job : layerJobs_) {
    emit progress(static_cast<int>(p), 0);
    switch (job.mode) {
      case LayerJob_Wires: buildLayerSheets(results_, job.layer, false); break;
      case LayerJob_Sheets: buildLayerSheets(results_, job.layer, true); break;
      case LayerJob_Solid: buildLayerSolids(results_, job.layer, job.thickness); break;
      default: break;
    }
    p += 100.0 / n;
  }
  emit progress(100, 100);
  emit finish();
}

void CFDTDDXFReader::uniteInto(Body& target, Body& tool) {
  if (tool.isNull() || !tool.hasLump()) return;
  // With an empty target there is nothing to unite, so the tool's shape is taken over. The sheet
  // flag is read before the assignment replaces it, and stays set when either body had it.
  if (!target.hasLump()) {
    const bool sheet = target.isSheet();
    target = tool;
    target.setSheet(sheet || tool.isSheet());
    tool.release();
    return;
  }
  const Modeller::Outcome o = Modeller::unite(tool, target);
  check("unite", o.ok(), o.message());
}

Body CFDTDDXFReader::unionOf(BodyList& sheets, const char* step) {
  Body all;
  (void)Modeller::makeEmptyBody(all);
  const Modeller::Outcome o = Modeller::uniteAll(sheets, all);
  check(step, o.ok(), o.message());
  return all;
}

void CFDTDDXFReader::subtractFrom(Body& target, Body& tool) {
  // With nothing to cut, or nothing to cut with, the step is skipped and no failure is recorded,
  // as for a hatch on a layer that is still empty.
  if (tool.isNull() || !tool.hasLump() || !target.hasLump()) return;
  const Modeller::Outcome o = Modeller::subtract(tool, target);
  check("subtract", o.ok(), o.message());
}

void CFDTDDXFReader::junctionRegions(const std::vector<OpenCurve>& open,
                                     const std::vector<char>& freeEnd,
                                     const std::vector<Edge>& edges, std::vector<char>& taken,
                                     BodyList& sheets) {
  if (open.empty()) return;
  // The points where the ends meet, and the curves in the plane of the
  // first one's object axes.
  const DXF_Vector3 n = open.front().entity->extrusion().direction();
  // These axes come from the first open curve and serve the whole set, so that the curves share
  // one plane coordinate system whatever their own extrusion directions are.
  const Vec3 u = axisVector(1.0, 0.0, n), v = axisVector(0.0, 1.0, n);
  ToleranceCells cells;
  std::vector<Vec3> nodes;
  // Gives the index of the node within tolerance of the point, or makes a new one. The first point
  // met stays the node's position.
  auto nodeOf = [&](const Vec3& p) {
    const std::optional<size_t> near =
        cells.findNear(p, [&](size_t q) { return Modeller::samePoint(nodes[q], p); });
    if (near) return *near;
    nodes.push_back(p);
    cells.add(p, nodes.size() - 1);
    return nodes.size() - 1;
  };
  std::vector<FaceCurve> curves;
  std::vector<size_t> of;  // the open curve of each graph curve
  for (size_t k = 0; k < open.size(); ++k) {
    FaceCurve c;
    c.start = nodeOf(open[k].start);
    c.end = nodeOf(open[k].end);
    c.pieces = planePieces(*open[k].entity, u, v);
    // A curve whose ends fall on one node, or that has no pieces, stays out of the graph, so graph
    // and open indices drift apart: with open[1] skipped, graph curve 1 is open[2]. The vector of
    // maps back.
    if (c.start == c.end || c.pieces.empty()) continue;
    curves.push_back(std::move(c));
    of.push_back(k);
  }
  const CurveFaces faces = curveFaces(nodes.size(), curves);
  auto names = [&](const std::vector<size_t>& members) {
    std::vector<size_t> sorted;
    for (size_t c : members) sorted.push_back(of[c]);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> list;
    for (size_t k : sorted) list.push_back(entityName(*open[k].entity));
    return nameList(list, 6, " curves");
  };
  // Marks the curve's whole run of edges, which takes them away from the plain loops that the
  // caller builds afterwards.
  auto take = [&](size_t c) {
    const OpenCurve& o = open[of[c]];
    for (size_t e = o.first; e < o.first + o.count; ++e) taken[e] = 1;
  };
  for (size_t c = 0; c < curves.size(); ++c) {
    const OpenCurve& o = open[of[c]];
    switch (faces.role[c]) {
      case CurveFaces::Plain:
        // Skips the take() below, so the edges of a plain curve stay with the caller.
        continue;
      case CurveFaces::Dangling:
        // A curve with a free end of its own was named by the caller before this call; here only
        // the warning is skipped, and its edges are still taken.
        if (!freeEnd[of[c]])
          warn(*o.entity,
               "lies on a chain of curves that ends at " + pointText(nodes[faces.freeEnd[c]]) +
                   ", where no other curve ends, so it encloses nothing; it is left out");
        break;
      case CurveFaces::Bridge:
        warn(*o.entity,
             "only joins outlines from outside them, so it encloses nothing; it is left out");
        break;
      default:
        break;
    }
    take(c);
  }
  auto unresolved = [&](const std::vector<size_t>& members) {
    keepWarning(names(members) +
                ", where three or more curve ends meet, bound no region that can be told (curves "
                "cross one another "
                "or an outline does not cover a plane region); they are left out");
  };
  for (const std::vector<size_t>& members : faces.unresolved) unresolved(members);
  for (size_t r = 0; r < faces.regions.size(); ++r) {
    // Each loop of the outer boundary covered, the loops united.
    BodyList loops;
    // A region counts only when each of its loops gives exactly one wire and that wire covers. One
    // failure drops the whole region, and its edges, marked as taken above, do not return to the
    // plain loops.
    bool covered = true;
    for (const auto& loop : faces.regions[r]) {
      std::vector<Edge> loopEdges;
      for (const CurveFaces::Step& s : loop) {
        const OpenCurve& o = open[of[s.curve]];
        loopEdges.insert(loopEdges.end(), edges.begin() + static_cast<long>(o.first),
                         edges.begin() + static_cast<long>(o.first + o.count));
      }
      std::vector<Body> wires;
      bool done = false;
      if (Modeller::makeEdgeWires(loopEdges, wires).ok() && wires.size() == 1 &&
          Modeller::coverPlanarWires(wires[0], done).ok() && done) {
        (void)Modeller::bodyTo2d(wires[0]);
        loops.push_back(std::move(wires[0]));
      } else {
        covered = false;
      }
    }
    if (!covered) {
      unresolved(faces.regionCurves[r]);
      continue;
    }
    if (loops.size() == 1) {
      sheets.push_back(std::move(loops.front()));
      continue;
    }
    Body all = unionOf(loops, "outline union");
    all.setSheet(true);
    sheets.push_back(std::move(all));
  }
}

void CFDTDDXFReader::buildLayerSolids(BodyList& results, const std::string& layer, double thickness) {
  const auto& entities = store_->entities();
  const double c = static_cast<double>(entities.size());
  double q = 0.0;
  auto visit = [&]() {
    emit progress(-1, static_cast<int>(q));
    // Three passes visit every entity of the store, whatever its layer, so ten entities advance
    // the bar by 3.33 a visit and the first pass ends near 33.
    q += c > 0 ? 100.0 / (3.0 * c) : 0.0;
  };
  bool haveDirection = false;
  DXF_Vector3 last(0.0, 0.0, 1.0);
  // The last entity taken up sets the extrusion direction. As the passes run one after another, a
  // hatch or wide polyline overrides a curve even when the curve comes later in the drawing.
  auto takeUp = [&](const DXF_Data& e) {
    last = e.extrusion().direction();
    haveDirection = true;
  };

  // Pass 1: the curves' edges, grouped into loops, covered and nested.  A
  // closed polyline of straight segments is a ring of its own: its loops
  // (cut where it crosses itself) are covered directly.
  std::vector<Edge> edges;
  BodyList kept;
  std::vector<OpenCurve> open;
  // Decides only whether a sheet stays and cuts nothing itself: one inside the window's box is
  // kept at once, any other, or one whose box cannot be found, must touch the clip body.
  auto keepSheet = [&](Body& w) {
    if (clipEnabled_ && !clipBody_.isNull()) {
      Modeller::Box3 box;
      if (!Modeller::tightBox(w, box).ok() || !clipBox_.contains(box, 1e-6)) {
        if (!bodiesTouch(w, clipBody_)) return;
      }
    }
    kept.push_back(std::move(w));
  };
  // Curves drawn again over earlier ones are left out (and named).
  const DrawnCopies copies = drawnCopies(layer);
  // Counts entities of the store, not of the layer, to match the arrays in copies; it advances in
  // the loop header, so the continue statements below cannot put it out of step.
  size_t k = 0;
  for (auto e = entities.begin(); e != entities.end(); ++e, ++k) {
    visit();
    if (!onLayer(**e, layer)) continue;
    const DXF_Data& d = **e;
    if (!copies.warning[k].empty()) keepWarning(copies.warning[k]);
    // When a loop of curves repeats an outline, only its last curve carries the warning; the
    // others are dropped here without one.
    if (copies.leftOut[k]) continue;
    if (const auto* poly = dynamic_cast<const DXF_LWPolylineData*>(&d)) {
      const std::vector<DXF_PolylineVertex>& pv = poly->vertices();
      // Closed by its flag, or by ending where it began.
      const bool endsAtStart = pv.size() >= 4 && std::fabs(pv.front().x - pv.back().x) < 1e-6 &&
                               std::fabs(pv.front().y - pv.back().y) < 1e-6;
      // Ending at the start needs four vertices because the last repeats the first: a triangle is
      // then stored as four points, but as three with the closed flag.
      bool straight = ((poly->flags() & 1) && pv.size() >= 3) || endsAtStart;
      // The bulge belongs to the segment that follows a vertex. With four vertices a closed
      // polyline tests all four, an open one only the first three, as no segment follows its last.
      for (size_t k = 0; k + ((poly->flags() & 1) ? 0 : 1) < pv.size(); ++k)
        straight = straight && std::fabs(pv[k].bulge) < 1e-6;
      if (straight) {
        takeUp(d);
        std::vector<std::array<double, 2>> ring;
        for (const DXF_PolylineVertex& v : pv) ring.push_back({v.x, v.y});
        // Its region by the even-odd rule, one sheet for the nesting with
        // the other outlines.
        Body region = ringRegion(ring, poly->elevation(), poly->extrusion().direction(), true);
        if (region.isNull() || !region.hasLump())
          warn(d, "the closed outline encloses no area; it is left out");
        else
          keepSheet(region);
        // The region is finished, so the polyline must not add its edges to the loops below as
        // well.
        continue;
      }
    }
    if (dynamic_cast<const DXF_LineData*>(&d) || dynamic_cast<const DXF_CircleData*>(&d) ||
        dynamic_cast<const DXF_ArcData*>(&d) || dynamic_cast<const DXF_EllipseData*>(&d) ||
        dynamic_cast<const DXF_SplineData*>(&d) || dynamic_cast<const DXF_LWPolylineData*>(&d)) {
      takeUp(d);
      // The entity's edges are the run from here to the new end of the list; no growth means that
      // it drew nothing.
      const size_t before = edges.size();
      entityEdges(d, edges);
      if (edges.size() == before) {
        warn(d, "gives no curve (a zero radius, length or axis, or no points); it is left out");
        continue;
      }
      // Compares the start of the first edge with the end of the last. If they lie apart, the
      // curve is recorded as open with its range in edges, which holds as long as edges is only
      // appended to.
      Vec3 a, b, c, f;
      if (Modeller::edgeEnds(edges[before], a, b).ok() && Modeller::edgeEnds(edges.back(), c, f).ok() &&
          !Modeller::samePoint(a, f))
        open.push_back({&d, a, f, before, edges.size() - before});
    } else if (!dynamic_cast<const DXF_HatchData*>(&d) && !dynamic_cast<const DXF_PolygonData*>(&d)) {
      warn(d, "a layer solid is made of closed outlines, hatches and wide polylines; this entity is left out");
    }
  }
  // Curves that end where no other curve ends enclose nothing.
  BodyList junctions;
  {
    // Curve k puts its start at 2k and its end at 2k + 1, the layout by which the counts are read
    // below.
    std::vector<Vec3> ends;
    for (const OpenCurve& o : open) {
      ends.push_back(o.start);
      ends.push_back(o.end);
    }
    const std::vector<int> meeting = meetingCounts(ends);
    std::vector<char> freeEnd(open.size(), 0);
    for (size_t k = 0; k < open.size(); ++k)
      if (meeting[2 * k] < 2 || meeting[2 * k + 1] < 2) {
        freeEnd[k] = 1;
        warn(*open[k].entity, "is open: its end at " + pointText(meeting[2 * k] < 2 ? open[k].start : open[k].end) +
                                  " meets no other curve, so it encloses nothing; it is left out");
      }
    // Where three or more ends meet, the regions the curves bound; the
    // curves of those regions and the dangling ones leave the plain loops.
    std::vector<char> taken(edges.size(), 0);
    junctionRegions(open, freeEnd, edges, taken, junctions);
    // Removing edges shifts their positions, so the ranges stored in open are not valid after the
    // swap and are not used again.
    if (std::find(taken.begin(), taken.end(), 1) != taken.end()) {
      std::vector<Edge> rest;
      for (size_t k = 0; k < edges.size(); ++k)
        if (!taken[k]) rest.push_back(edges[k]);
      edges.swap(rest);
    }
  }
  // Starts as an empty sheet, so that uniteInto keeps the sheet flag when the first shape arrives
  // by way of a hatch or wide polyline.
  Body B;
  (void)Modeller::makeEmptyBody(B);
  B.setSheet(true);
  if (!edges.empty() || !kept.empty() || !junctions.empty()) {
    std::vector<Body> wires;
    if (!edges.empty()) {
      const Modeller::Outcome grouped = Modeller::makeEdgeWires(edges, wires);
      check("group edges into wires", grouped.ok(), grouped.message());
    }
    for (Body& w : wires) {
      bool covered = false;
      if (!Modeller::coverPlanarWires(w, covered).ok() || !covered) {
        // An open curve encloses nothing (named above); a closed one that
        // cannot be covered is named here.
        std::vector<Vec3> ends;
        std::vector<Edge> wireEdges;
        if (Modeller::getEdges(w, wireEdges).ok())
          for (const Edge& ed : wireEdges) {
            Vec3 a, b;
            if (!Modeller::edgeEnds(ed, a, b).ok()) continue;
            ends.push_back(a);
            ends.push_back(b);
          }
        // A wire is closed when an even number of edge ends meets at every point. A square of four
        // edges has eight ends, two at each corner, while an open chain has a count of 1 at both
        // ends.
        bool closedWire = true;
        for (int count : meetingCounts(ends)) closedWire = closedWire && count % 2 == 0;
        Modeller::Box3 box;
        if (closedWire && Modeller::tightBox(w, box).ok())
          keepWarning("a closed outline of curves on layer " + quotedText(layer) + " between " + pointText(box.low) +
                      " and " + pointText(box.high) +
                      " does not cover a plane region (it crosses itself); it is left out");
        continue;
      }
      (void)Modeller::bodyTo2d(w);
      keepSheet(w);
    }
    for (Body& j : junctions) keepSheet(j);
    // Plain loops, straight rings and junction regions are nested together, so an outline of one
    // sort can be a hole in another.
    combineNested(kept, true, B);
  }

  // Pass 2: hatches, each cut out and filled by the even-odd rule.
  for (const auto& e : entities) {
    visit();
    const auto* h = dynamic_cast<const DXF_HatchData*>(e.get());
    if (!h || !onLayer(*h, layer)) continue;
    takeUp(*h);
    if (h->loops().empty()) {
      warn(*h, "has no boundary loop; it is left out");
      continue;
    }
    BodyList loops;
    hatchLoopSheets(*h, loops);
    if (loops.empty()) continue;
    Body U;
    (void)Modeller::makeEmptyBody(U);
    {
      // The union works on copies because it uses up its sheets, and combineEvenOdd still needs
      // the loops.
      BodyList copies;
      for (const Body& s : loops) {
        Body copy;
        if (Modeller::copyBody(s, copy).ok()) copies.push_back(std::move(copy));
      }
      const Modeller::Outcome o = Modeller::uniteAll(copies, U);
      check("hatch outline union", o.ok(), o.message());
    }
    // The hatch's full outline is cut away before its filled part is added, so its holes stay
    // empty even over earlier outlines. For a square of side 10 around one of side 4, an area of
    // 100 is cleared and 84 put back.
    subtractFrom(B, U);
    Body E;
    (void)Modeller::makeEmptyBody(E);
    combineEvenOdd(loops, E);
    uniteInto(B, E);
  }

  // Pass 3: the outlines of wide polylines, united in one step.
  BodyList polygons;
  for (const auto& e : entities) {
    visit();
    const auto* p = dynamic_cast<const DXF_PolygonData*>(e.get());
    if (!p || !onLayer(*p, layer)) continue;
    takeUp(*p);
    Body sheet = polygonSheet(*p);
    if (sheet.isNull()) {
      warn(*p, "the outline of the wide polyline covers no area; it is left out");
      continue;
    }
    // Clipping comes before the union, so outlines outside the window never enter it.
    if (clipToWindow(sheet)) polygons.push_back(std::move(sheet));
  }
  if (!polygons.empty()) {
    Body P = unionOf(polygons, "outline union");
    uniteInto(B, P);
  }

  // One body for the layer; an empty layer makes no solid.
  if (B.hasLump()) {
    const Modeller::Outcome merged = Modeller::mergeFaces(B);
    check("merge faces", merged.ok(), merged.message());
    // Without a thickness, or without an entity that gave a direction, the layer stays a flat
    // sheet.
    if (std::fabs(thickness) > 1e-6 && haveDirection) {
      // Along the extrusion direction of the last entity, turned upwards: a
      // layer rises from its height by its thickness also when its entities
      // (or only its last one) are drawn mirrored, with the direction
      // (0, 0, -1).
      Vec3 n(last.x, last.y, last.z);
      if (n.z < 0.0) n = -n;
      const double len = n.length();
      if (len > 0.0) {
        // Dividing by the length makes the thickness the true distance: the direction (0, 0, -2)
        // with thickness 3 is turned to (0, 0, 2) and swept by (0, 0, 3). A negative thickness
        // sweeps the opposite way.
        const Modeller::Outcome swept = Modeller::sweepAlongVector(B, n / len * thickness, true);
        check("extrude", swept.ok(), swept.message());
      } else {
        note("extrude: the extrusion direction is zero");
      }
    }
  }
  // The body is handed over even when empty, so each solid job adds exactly one entry to the
  // results.
  results.push_back(std::move(B));
  emit progress(-1, 100);
}
