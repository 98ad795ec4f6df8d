// The per-cell map of a flat power-flow surface (record 141).
#include <gtest/gtest.h>

#include <QBuffer>
#include <vector>

#include "Modeller_Make.h"
#include "mesh/CaseStream.h"
#include "settings/outputs/CFDTDOutputPoyntingVector.h"
#include "solver/base/Data_Stream.h"

namespace {

// A sheet bounded by the closed polygon at height z.
Modeller::Body polygonSheet(const std::vector<std::array<double, 2>>& corners, double z)
{
    std::vector<Modeller::Edge> edges;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto& p = corners[i];
        const auto& q = corners[(i + 1) % corners.size()];
        Modeller::Edge e;
        EXPECT_TRUE(bool(Modeller::makeEdgeLine({p[0], p[1], z}, {q[0], q[1], z}, e)));
        edges.push_back(e);
    }
    Modeller::Body sheet;
    EXPECT_TRUE(bool(Modeller::coverPlanarEdges(edges, sheet)));
    return sheet;
}

std::vector<uint8_t> faceBytes(const CFDTDOutputPoyntingVector& output)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    output.writeFaces(out);
    EXPECT_TRUE(out.ok());
    return std::vector<uint8_t>(buffer.data().begin(), buffer.data().end());
}

} // namespace

TEST(PoyntingFaces, LShapedSheetOnAZPlane)
{
    const std::vector<double> lines = {0, 1, 2, 3, 4};
    const Modeller::Body sheet = polygonSheet({{1, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 4}, {1, 4}}, 2.0);
    CFDTDOutputPoyntingVector output;
    output.setBody(sheet);
    output.setMeshLines(lines, lines, lines);
    output.setCellRange(1, 1, 2, 3, 4, 2);
    output.setFaces(4);
    // Outer x cells 1, 2; inner y cells 1, 2, 3.
    const std::vector<uint8_t> want = {141, 0xFF, 0xFF, 1, 1, 1, 1, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(faceBytes(output), want);
    output.setFaces(36);
    EXPECT_EQ(faceBytes(output), want);
    // All six faces: the sheet is not flat on x and y, no map.
    output.setFaces(63);
    EXPECT_TRUE(faceBytes(output).empty());
    output.setFaces(0);
    EXPECT_TRUE(faceBytes(output).empty());
}

TEST(PoyntingFaces, PlanesOnXAndYAndTheFirstLine)
{
    const std::vector<double> lines = {0, 1, 2, 3};
    // A unit square on the plane x = 0 (the first line: the probe starts
    // half a unit below it), covering y 1..2, z 0..1.
    std::vector<Modeller::Edge> edges;
    const Modeller::Vec3 c[4] = {{0, 1, 0}, {0, 2, 0}, {0, 2, 1}, {0, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        Modeller::Edge e;
        ASSERT_TRUE(bool(Modeller::makeEdgeLine(c[i], c[(i + 1) % 4], e)));
        edges.push_back(e);
    }
    Modeller::Body square;
    ASSERT_TRUE(bool(Modeller::coverPlanarEdges(edges, square)));
    CFDTDOutputPoyntingVector output;
    output.setBody(square);
    output.setMeshLines(lines, lines, lines);
    output.setFaces(1);
    // Outer y cells 0..2, inner z cells 0..1.
    output.setCellRange(0, 0, 0, 0, 3, 2);
    EXPECT_EQ(faceBytes(output), (std::vector<uint8_t>{141, 0xFF, 0xFF, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF}));
}
