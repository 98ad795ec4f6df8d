// Modes 0 and 1: one body per entity of the layer (a wire, or a covered
// sheet for a closed entity in mode 1), cut to the window and swept by the
// entity's thickness, and one healed sheet of the layer's 3DFACEs.
#include <cmath>

#include "CFDTDDXFReader.h"
#include "Modeller_Advanced.h"
#include "Modeller_Make.h"
#include "Modeller_Regions.h"

using Modeller::Body;
using Modeller::Edge;
using Modeller::Vec3;

namespace {

// True when the span is one or more full turns, in either direction, to within a millionth of a
// turn. A span of 4π gives 2 turns and passes, 3π/2 gives 0.75 and fails, and zero is refused by
// the 0.5 test although it rounds exactly.
bool wholeTurn(double span) {
  const double turns = span / (2.0 * M_PI);
  return std::fabs(turns - std::round(turns)) < 1e-6 && std::fabs(turns) > 0.5;
}

Vec3 toVec(const DXF_Vector3& v) { return Vec3(v.x, v.y, v.z); }

}  // namespace

// Appends to results in store order, with the joined 3DFACE sheet last; bodies already in the list
// stay.
void CFDTDDXFReader::buildLayerSheets(BodyList& results, const std::string& layer, bool cover) {
  const auto& entities = store_->entities();
  const double c = static_cast<double>(entities.size());
  double p = 0.0;
  bool faces = false;
  for (const auto& e : entities) {
    emit progress(-1, static_cast<int>(p));
    // Counted before the layer test, so entities of other layers advance the progress too.
    p += c > 0 ? 100.0 / c : 0.0;
    if (!onLayer(*e, layer)) continue;
    const DXF_Data& d = *e;
    const DXF_Vector3 n = d.extrusion().direction();
    Body body;
    // Set once a covered or polygon sheet exists; the sweep receives it as its last argument.
    bool closed = false;
    std::vector<Edge> edges;
    auto wire = [&]() {
      if (!edges.empty()) (void)Modeller::makeEdgeWire(edges, body);
    };
    // There is no fallback to a wire here: when covering fails, closed stays false.
    auto covered = [&]() {
      if (!edges.empty() && Modeller::coverPlanarEdges(edges, body).ok()) {
        (void)Modeller::bodyTo2d(body);
        closed = true;
      }
    };
    if (dynamic_cast<const DXF_LineData*>(&d) || dynamic_cast<const DXF_SplineData*>(&d)) {
      entityEdges(d, edges);
      wire();
    } else if (dynamic_cast<const DXF_CircleData*>(&d)) {
      entityEdges(d, edges);
      cover ? covered() : wire();
    } else if (const auto* el = dynamic_cast<const DXF_EllipseData*>(&d)) {
      entityEdges(d, edges);
      (cover && wholeTurn(el->endParameter() - el->startParameter())) ? covered() : wire();
    } else if (const auto* arc = dynamic_cast<const DXF_ArcData*>(&d)) {
      // Arc angles are in degrees, unlike the ellipse parameters, hence the conversion: 0 to 360
      // becomes 2π and can be covered, 0 to 270 stays a wire.
      entityEdges(d, edges);
      (cover && wholeTurn((arc->endAngle() - arc->startAngle()) * M_PI / 180.0)) ? covered() : wire();
    } else if (dynamic_cast<const DXF_LWPolylineData*>(&d)) {
      entityEdges(d, edges);
      cover ? covered() : wire();
    } else if (const auto* polygon = dynamic_cast<const DXF_PolygonData*>(&d)) {
      // Built as a sheet whatever cover says.
      body = polygonSheet(*polygon);
      closed = !body.isNull();
    } else if (const auto* hatch = dynamic_cast<const DXF_HatchData*>(&d)) {
      BodyList loops;
      hatchLoopSheets(*hatch, loops);
      if (!loops.empty()) {
        (void)Modeller::makeEmptyBody(body);
        body.setSheet(true);
        combineEvenOdd(loops, body);
        // An even-odd result without a lump is released, not carried on to the clip and sweep.
        if (!body.hasLump()) body.release();
      }
    } else if (dynamic_cast<const DXF_3DFaceData*>(&d)) {
      // Only noted here: body stays null, and the second pass gathers these faces together.
      faces = true;
    }
    if (body.isNull()) continue;
    if (!clipToWindow(body)) continue;
    // The sign of the thickness counts: -2 along (0, 0, 1) sweeps by (0, 0, -2).
    if (std::fabs(d.thickness()) > 1e-6) {
      const Modeller::Outcome o = Modeller::sweepAlongVector(body, toVec(n) * d.thickness(), closed);
      check("sweep", o.ok(), o.message());
    }
    results.push_back(std::move(body));
  }

  if (faces) {
    // Every 3DFACE of the layer: the triangle of corners 1, 2, 3 and, for a
    // quadrilateral, that of corners 1, 3, 4.
    std::vector<Modeller::Face> triangles;
    // Progress starts again from zero for this second pass over the entities.
    double q = 0.0;
    for (const auto& e : entities) {
      emit progress(-1, static_cast<int>(q));
      q += c > 0 ? 100.0 / c : 0.0;
      const auto* f = dynamic_cast<const DXF_3DFaceData*>(e.get());
      if (!f || !onLayer(*f, layer)) continue;
      DXF_Vector3 k[4];
      f->getCorners(k);
      Modeller::Face t;
      if (Modeller::makeTriangleFace(toVec(k[0]), toVec(k[1]), toVec(k[2]), t).ok()) triangles.push_back(t);
      // A triangular 3DFACE repeats its third corner as the fourth, so it gets no second triangle.
      if (!Modeller::samePoint(toVec(k[2]), toVec(k[3])) &&
          Modeller::makeTriangleFace(toVec(k[0]), toVec(k[2]), toVec(k[3]), t).ok())
        triangles.push_back(t);
    }
    Body F;
    if (!triangles.empty() && Modeller::makeBodyFromFaces(triangles, F).ok()) {
      (void)Modeller::bodyTo2d(F);
      const Modeller::Outcome healed = Modeller::healBody(F);
      check("heal the 3DFACE sheet", healed.ok(), healed.message());
      const Modeller::Outcome merged = Modeller::mergeFaces(F);
      check("merge the 3DFACE sheet", merged.ok(), merged.message());
      results.push_back(std::move(F));
    }
  }
  // The loops report before adding their step, so four entities end at 75; this completes the
  // count.
  emit progress(-1, 100);
}
