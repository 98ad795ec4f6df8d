#pragma once
// Port faces and grids for the port tests: planar sheets of a given
// orientation, uniform mesh lines, a domain, and a model list holding the
// model that carries the port.

#include <QDomDocument>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Query.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "ports/CFDTDPort.h"
#include "settings/domain/CFDTDDomain.h"
#include "support/xml_test_support.h"

namespace PortTest {

// A sheet with corner a and sides a -> b, a -> c; its normal is
// (b - a) x (c - a).
inline Modeller::Body sheet(const Modeller::Vec3& a, const Modeller::Vec3& b, const Modeller::Vec3& c)
{
    Modeller::Face face;
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makePlanarFace(a, b, c, face).ok());
    EXPECT_TRUE(Modeller::makeBodyFromFaces({face}, body).ok());
    EXPECT_TRUE(Modeller::bodyTo2d(body).ok());
    return body;
}

// The rectangle [x0, x1] x [y0, y1] at height z, facing +z or -z.
inline Modeller::Body rectangleZ(double x0, double y0, double x1, double y1, double z, bool up = true)
{
    if (up)
        return sheet({x0, y0, z}, {x1, y0, z}, {x0, y1, z});
    return sheet({x0, y0, z}, {x0, y1, z}, {x1, y0, z});
}

// A sheet closed by the edges (covered).
inline Modeller::Body covered(const std::vector<Modeller::Edge>& edges)
{
    Modeller::Body body;
    EXPECT_TRUE(Modeller::coverPlanarEdges(edges, body).ok());
    return body;
}

inline Modeller::Edge line(const Modeller::Vec3& a, const Modeller::Vec3& b)
{
    Modeller::Edge e;
    EXPECT_TRUE(Modeller::makeEdgeLine(a, b, e).ok());
    return e;
}

// An arc of radius r about c in the plane z = c.z, from angle a0 to a1
// (radians, from +x towards +y).
inline Modeller::Edge arc(const Modeller::Vec3& c, double r, double a0, double a1)
{
    Modeller::Edge e;
    EXPECT_TRUE(Modeller::makeEdgeEllipse(c, {0, 0, 1}, {r, 0, 0}, 1.0, a0, a1, e).ok());
    return e;
}

inline Modeller::Body disc(const Modeller::Vec3& c, double r)
{
    Modeller::Face face;
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makePlanarDisk(c, {0, 0, 1}, r, face).ok());
    EXPECT_TRUE(Modeller::makeBodyFromFaces({face}, body).ok());
    return body;
}

// count + 1 lines from start in steps of step.
inline std::vector<double> uniform(double start, double step, int count)
{
    std::vector<double> v;
    for (int i = 0; i <= count; ++i)
        v.push_back(start + i * step);
    return v;
}

// A grid, its domain and the model list; the project unit is the
// millimetre for the time of the fixture.
struct Grid {
    std::vector<double> x, y, z;
    CFDTDDomain domain;
    CFDTDModelList models;
    int32_t savedUnit = g_projectLengthUnit;

    Grid(std::vector<double> ax, std::vector<double> ay, std::vector<double> az)
        : x(std::move(ax)), y(std::move(ay)), z(std::move(az))
    {
        g_projectLengthUnit = 3;
        domain.minCorner() = Modeller::Vec3(x.front(), y.front(), z.front());
        domain.maxCorner() = Modeller::Vec3(x.back(), y.back(), z.back());
    }
    ~Grid() { g_projectLengthUnit = savedUnit; }

    // A new single model with the body, kept by the list.
    CFDTDSingle* add(const QString& name, const Modeller::Body& body)
    {
        auto model = std::make_unique<CFDTDSingle>(name);
        model->setBody(body);
        CFDTDSingle* raw = model.get();
        models.appendOwned(std::move(model));
        return raw;
    }

    // Places the port on the body of its carrying model and computes its
    // modes, as the case writer does for an analytic port.
    void place(CFDTDPort& port, CFDTDSingle* carrier)
    {
        port.setModel(carrier);
        port.setGeometry(&carrier->body(), &models, &domain, &x, &y, &z);
        port.computeModes();
    }
};

// Reads the port from the element text.
inline void read(CFDTDPort& port, const QString& xml)
{
    QDomDocument d;
    port.readXml(XmlTest::parse(d, xml));
}

// An analytic port element for a band in GHz, with extra attributes and
// children.
inline QString analytic(double fmin, double fmax, const QString& attributes = QString(),
                        const QString& children = QString())
{
    return QStringLiteral("<PortOutput analytic=\"1\" %1><Frequency><Min value=\"%2\" unit=\"3\"/>"
                          "<Max value=\"%3\" unit=\"3\"/></Frequency>%4</PortOutput>")
        .arg(attributes)
        .arg(fmin, 0, 'g', 17)
        .arg(fmax, 0, 'g', 17)
        .arg(children);
}

} // namespace PortTest
