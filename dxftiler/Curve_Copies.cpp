// The curves of a layer that draw again what earlier curves draw: the same
// curve twice, and a closed outline drawn once as one curve and once as a
// loop of curves joined end to end.
#include <algorithm>
#include <optional>

#include "CFDTDDXFReader.h"
#include "Modeller_Regions.h"
#include "Name_List.h"
#include "Outline_Faces.h"
#include "Tolerance_Cells.h"

using Modeller::Vec3;

namespace {

// The curves of a loop, by name: "A, B and C", the first few of a long
// loop and how many more.
std::string curveList(const std::vector<std::string>& names) { return nameList(names, 6, " curves"); }

}  // namespace

CFDTDDXFReader::DrawnCopies CFDTDDXFReader::drawnCopies(const std::string& layer) const {
  std::vector<const DXF_Data*> entities;
  for (const auto& e : store_->entities()) entities.push_back(e.get());
  const size_t count = entities.size();
  DrawnCopies copies;
  copies.leftOut.assign(count, 0);
  copies.warning.assign(count, std::string());

  // Curve by curve: a curve drawn again over an earlier one (the same
  // points within the drawing tolerance, walked either way, a closed one
  // from any of its points) is one curve.  Nested in itself a closed
  // outline would be cut out as its own hole, and a chain of curves drawn
  // twice closes no plain loop.  The shapes met so far are found by the
  // lower corner of their box on a grid of cells of the tolerance.
  std::vector<CurveShape> shapes(count);
  std::vector<std::pair<size_t, CurveShape>> openCopies;  // open curves left out, with their shapes
  ToleranceCells byCorner;
  for (size_t k = 0; k < count; ++k) {
    const DXF_Data& d = *entities[k];
    if (!onLayer(d, layer)) continue;
    CurveShape shape = curveShape(d);
    if (shape.kind == CurveShape::None) continue;
    const std::optional<size_t> first =
        byCorner.findNear(shape.box.low, [&](size_t q) { return sameShape(shapes[q], shape); });
    if (first) {
      copies.leftOut[k] = 1;
      copies.warning[k] = entityName(d) + ": draws the same " + (shape.closed ? "closed outline" : "curve") +
                          " as " + entityName(*entities[*first]) + " (within 1e-6); the copy is left out" +
                          (shape.closed ? ", the outline counts once" : "");
      if (shape.kind == CurveShape::Path && !shape.closed)
        openCopies.push_back({k, std::move(shape)});
      continue;
    }
    byCorner.add(shape.box.low, k);
    shapes[k] = std::move(shape);
  }

  // Closed outlines drawn once more as open curves joined end to end (four
  // LINEs, two open polylines, ARCs): the two drawings would nest as an
  // outline and its own hole.  Only plain loops are joined (dangling chains
  // taken off): where three or more curve ends meet, the regions the curves
  // bound are found with the layer's outlines (junctionRegions).
  std::vector<size_t> open;  // entity indices
  for (size_t k = 0; k < count; ++k)
    if (!copies.leftOut[k] && shapes[k].kind == CurveShape::Path && !shapes[k].closed) open.push_back(k);
  // The points where curve ends meet; end 2c is the start of open curve c,
  // 2c + 1 its end.
  ToleranceCells nodeCells;
  std::vector<Vec3> nodes;
  std::vector<std::vector<size_t>> nodeEnds;
  std::vector<size_t> endNode(2 * open.size());
  for (size_t e = 0; e < endNode.size(); ++e) {
    const CurveShape& s = shapes[open[e / 2]];
    const Vec3& p = e % 2 ? s.points.back() : s.points.front();
    const std::optional<size_t> near =
        nodeCells.findNear(p, [&](size_t q) { return Modeller::samePoint(nodes[q], p); });
    size_t node = near ? *near : nodes.size();
    if (!near) {
      nodes.push_back(p);
      nodeEnds.emplace_back();
      nodeCells.add(p, node);
    }
    endNode[e] = node;
    nodeEnds[node].push_back(e);
  }
  // An open curve drawn twice where, at both its ends, three or more ends
  // of the curves kept meet is the side two outlines share (two squares
  // of LINEs side by side): each outline draws it, and it counts once
  // without a word.
  for (const auto& [k, shape] : openCopies) {
    auto ends = [&](const Vec3& p) {
      const std::optional<size_t> node =
          nodeCells.findNear(p, [&](size_t q) { return Modeller::samePoint(nodes[q], p); });
      return node ? nodeEnds[*node].size() : size_t(0);
    };
    if (ends(shape.points.front()) >= 3 && ends(shape.points.back()) >= 3)
      copies.warning[k].clear();
  }
  // Chains of curves with a free end close nothing: taken off from that
  // end inwards, they leave the loops they hang on plain.
  std::vector<char> hanging(open.size(), 0);
  {
    std::vector<size_t> degree(nodes.size());
    std::vector<size_t> loose;
    for (size_t v = 0; v < nodes.size(); ++v)
      if ((degree[v] = nodeEnds[v].size()) == 1) loose.push_back(v);
    while (!loose.empty()) {
      const size_t v = loose.back();
      loose.pop_back();
      if (degree[v] != 1) continue;
      for (size_t e : nodeEnds[v]) {
        if (hanging[e / 2]) continue;
        hanging[e / 2] = 1;
        --degree[v];
        const size_t w = endNode[e ^ 1];
        if (--degree[w] == 1) loose.push_back(w);
        break;
      }
    }
  }
  // The ends at a node of the curves that do not hang.
  auto endsAt = [&](size_t node) {
    std::vector<size_t> here;
    for (size_t e : nodeEnds[node])
      if (!hanging[e / 2]) here.push_back(e);
    return here;
  };
  // The closed curve kept so far that draws again the outline a loop of
  // curves makes (their points end to end); with a match, the loop's
  // curves sorted and their names.
  auto closedOutline = [&](const std::vector<Vec3>& points, const std::vector<char>& middle,
                           std::vector<size_t>& members,
                           std::vector<std::string>& names) -> std::optional<size_t> {
    const CurveShape outline = pathShape(points, middle, false);
    if (outline.kind == CurveShape::None || !outline.closed) return std::nullopt;
    const std::optional<size_t> closed = byCorner.findNear(outline.box.low, [&](size_t q) {
      return shapes[q].closed && !copies.leftOut[q] && sameShape(shapes[q], outline);
    });
    if (!closed) return std::nullopt;
    std::sort(members.begin(), members.end());
    for (size_t m : members) names.push_back(entityName(*entities[m]));
    return closed;
  };
  std::vector<char> walked(hanging);
  for (size_t c = 0; c < open.size(); ++c) {
    if (walked[c]) continue;
    walked[c] = 1;
    // From curve c on, end to end, until the walk comes back to its start.
    std::vector<size_t> members = {open[c]};
    std::vector<Vec3> points = shapes[open[c]].points;
    std::vector<char> middle = shapes[open[c]].middle;
    const size_t home = endNode[2 * c];
    size_t end = 2 * c + 1;
    bool loop = endsAt(home).size() == 2;
    while (loop && endNode[end] != home) {
      const std::vector<size_t> here = endsAt(endNode[end]);
      if (here.size() != 2) {
        loop = false;
        break;
      }
      const size_t from = here[0] == end ? here[1] : here[0];
      const size_t next = from / 2;
      if (walked[next]) {
        loop = false;
        break;
      }
      walked[next] = 1;
      members.push_back(open[next]);
      // Walked from its start forwards, from its end backwards.
      const CurveShape& s = shapes[open[next]];
      const bool backwards = from % 2 == 1;
      for (size_t i = 1; i < s.points.size(); ++i) {
        const size_t j = backwards ? s.points.size() - 1 - i : i;
        points.push_back(s.points[j]);
        middle.push_back(s.middle[j]);
      }
      end = backwards ? from - 1 : from + 1;
    }
    if (!loop || members.size() < 2) continue;
    std::vector<std::string> names;
    const std::optional<size_t> closed = closedOutline(points, middle, members, names);
    if (!closed) continue;
    const std::string one = entityName(*entities[*closed]);
    // The copy is the drawing that is complete later.
    if (*closed < members.back()) {
      for (size_t m : members) copies.leftOut[m] = 1;
      copies.warning[members.back()] = curveList(names) + ", joined end to end, draw the same closed outline as " +
                                       one + " (within 1e-6); the copies are left out, the outline counts once";
    } else {
      copies.leftOut[*closed] = 1;
      copies.warning[*closed] = one + ": draws the same closed outline as " + curveList(names) +
                                ", joined end to end (within 1e-6); the copy is left out, the outline counts once";
    }
  }

  // Where three or more ends meet, the outer boundary of the curves (a
  // square of LINEs with its diagonal) may draw a closed outline again:
  // the closed curve is left out, the region of the curves counts once.
  if (open.empty()) return copies;
  std::vector<FaceCurve> graph;
  std::vector<size_t> graphOpen;  // the open curve of each graph curve
  {
    const DXF_Vector3 n = entities[open.front()]->extrusion().direction();
    const Vec3 u = axisVector(1.0, 0.0, n), v = axisVector(0.0, 1.0, n);
    for (size_t c = 0; c < open.size(); ++c) {
      FaceCurve curve{endNode[2 * c], endNode[2 * c + 1], planePieces(*entities[open[c]], u, v)};
      if (curve.start == curve.end || curve.pieces.empty()) continue;
      graph.push_back(std::move(curve));
      graphOpen.push_back(c);
    }
  }
  for (const auto& region : curveFaces(nodes.size(), graph).regions) {
    if (region.size() != 1) continue;
    std::vector<Vec3> points;
    std::vector<char> middle;
    std::vector<size_t> members;
    for (const CurveFaces::Step& step : region.front()) {
      const size_t m = open[graphOpen[step.curve]];
      members.push_back(m);
      const CurveShape& s = shapes[m];
      for (size_t i = points.empty() ? 0 : 1; i < s.points.size(); ++i) {
        const size_t j = step.forwards ? i : s.points.size() - 1 - i;
        points.push_back(s.points[j]);
        middle.push_back(s.middle[j]);
      }
    }
    std::vector<std::string> names;
    const std::optional<size_t> closed = closedOutline(points, middle, members, names);
    if (!closed) continue;
    copies.leftOut[*closed] = 1;
    copies.warning[*closed] =
        entityName(*entities[*closed]) +
        ": draws the same closed outline as the outer boundary of " + curveList(names) +
        ", which meet where three or more curve ends meet (within 1e-6); the copy is left out, "
        "the outline counts once";
  }
  return copies;
}
