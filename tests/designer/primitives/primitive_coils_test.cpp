// Arc, helix, spiral and spring primitives against closed forms: lengths,
// end points, edge counts, planes and senses of turning.

#include <QDomDocument>

#include <cmath>
#include <vector>

#include "support/primitive_test_support.h"
#include "Modeller_Curves.h"
#include "primitives/CFDTDCreateSpring.h"

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Vec3;

namespace {

class CoilPrimitive : public PrimitiveFixture {};

std::vector<Modeller::Edge> edgesOf(const Body& body)
{
    std::vector<Modeller::Edge> edges;
    EXPECT_TRUE(Modeller::getEdges(body, edges).ok());
    return edges;
}

// The start of the first edge and the end of the last, in wire order.
void wireEnds(const Body& body, Vec3& start, Vec3& end)
{
    const auto edges = edgesOf(body);
    ASSERT_FALSE(edges.empty());
    Vec3 s, e;
    ASSERT_TRUE(Modeller::edgeEnds(edges.front(), start, e).ok());
    ASSERT_TRUE(Modeller::edgeEnds(edges.back(), s, end).ok());
}

Vec3 endOf(const Modeller::Edge& edge)
{
    Vec3 s, e;
    EXPECT_TRUE(Modeller::edgeEnds(edge, s, e).ok());
    return e;
}

Vec3 startOf(const Modeller::Edge& edge)
{
    Vec3 s, e;
    EXPECT_TRUE(Modeller::edgeEnds(edge, s, e).ok());
    return s;
}

double distance(const Modeller::Entity& entity, const Vec3& p)
{
    double d = -1;
    EXPECT_TRUE(Modeller::entityPointDistance(entity, p, d).ok());
    return d;
}

void expectPoint(const Vec3& actual, const Vec3& want, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, want.x, tolerance);
    EXPECT_NEAR(actual.y, want.y, tolerance);
    EXPECT_NEAR(actual.z, want.z, tolerance);
}

void expectRelative(double actual, double want, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual, want, tolerance * std::fabs(want)) << "actual " << actual << ", want " << want;
}

QString arcs(const Vec3& start, const QString& arcElements)
{
    return operation(QStringLiteral("CreateArc"), QString(),
                     QStringLiteral("<Arcs>") + point(QStringLiteral("Start"), start) + arcElements +
                         QStringLiteral("</Arcs>"));
}

QString arc(double angle, int axis, const Vec3& centre)
{
    return QStringLiteral("<Arc angle=\"%1\" sangle=\"\" axis=\"%2\">%3</Arc>")
        .arg(num(angle))
        .arg(axis)
        .arg(point(QStringLiteral("Center"), centre));
}

TEST_F(CoilPrimitive, ArcsAgainstClosedForms)
{
    // Quarter circle of radius 10 about +z: length 5 pi, end (0, 10, 0);
    // its midpoint tells the sense of turning (the normal).
    const double h = 10 / std::sqrt(2.0);
    struct Row {
        Vec3 start;
        double angle;
        Vec3 end, middle;
    } rows[] = {
        {{10, 0, 0}, 90, {0, 10, 0}, {h, h, 0}},
        {{10, 0, 0}, -90, {0, -10, 0}, {h, -h, 0}},
        {{10, 0, 5}, 90, {0, 10, 0}, {h, h, 0}}, // the start's z is dropped
    };
    for (const Row& r : rows) {
        const Body body = build(arcs(r.start, arc(r.angle, 2, {0, 0, 0})));
        ASSERT_FALSE(body.isNull()) << r.angle;
        ASSERT_EQ(edgesOf(body).size(), 1u);
        expectRelative(lengthOf(body), 5 * kPi);
        Vec3 s, e;
        wireEnds(body, s, e);
        expectPoint(s, {10, 0, 0});
        expectPoint(e, r.end);
        EXPECT_NEAR(distance(body, r.middle), 0.0, 1e-9);
        const Modeller::Box3 box = boxOf(body);
        EXPECT_NEAR(box.low.z, 0.0, 1e-9);
        EXPECT_NEAR(box.high.z, 0.0, 1e-9);
    }
}

TEST_F(CoilPrimitive, ChainedArcsStartWhereTheOneBeforeEnds)
{
    const Body body =
        build(arcs({10, 0, 0}, arc(90, 2, {0, 0, 0}) + arc(90, 2, {0, 20, 0})));
    ASSERT_FALSE(body.isNull());
    const auto edges = edgesOf(body);
    ASSERT_EQ(edges.size(), 2u);
    expectPoint(startOf(edges[1]), {0, 10, 0});
    expectPoint(endOf(edges[1]), {10, 20, 0});
    expectRelative(lengthOf(body), 10 * kPi);
}

TEST_F(CoilPrimitive, ArcListsPairByPositionAndNeverReadPastTheirEnd)
{
    // An "Arc" without "Center" shifts the pairing: the one centre pairs
    // with the first angle (90 about z), and the second angle goes to no arc.
    const QString noCentre = QStringLiteral("<Arc angle=\"90\" axis=\"2\"/>");
    const QString second = QStringLiteral("<Arc angle=\"-45\" axis=\"0\">%1</Arc>")
                               .arg(point(QStringLiteral("Center"), 0, 0, 0));
    const Body shifted = build(arcs({10, 0, 0}, noCentre + second));
    ASSERT_FALSE(shifted.isNull());
    expectRelative(lengthOf(shifted), 5 * kPi);
    // Two centres in one "Arc": the second has no angle or axis of its own
    // and makes no arc.
    const QString two = QStringLiteral("<Arc angle=\"90\" axis=\"2\">%1%2</Arc>")
                            .arg(point(QStringLiteral("Center"), 0, 0, 0), point(QStringLiteral("Center"), 0, 20, 0));
    const Body one = build(arcs({10, 0, 0}, two));
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(edgesOf(one).size(), 1u);
    // No centre, an axis of 3 or a start on the axis: no arc, no body.
    EXPECT_TRUE(build(arcs({10, 0, 0}, noCentre)).isNull());
    EXPECT_TRUE(build(arcs({10, 0, 0}, arc(90, 3, {0, 0, 0}))).isNull());
    EXPECT_TRUE(build(arcs({0, 0, 7}, arc(90, 2, {0, 0, 0}))).isNull());
}

QString helix(const Vec3& from, const Vec3& to, const Vec3& direction, double radius, double thread, int hand)
{
    return operation(QStringLiteral("CreateHelix"), QStringLiteral("handiness=\"%1\"").arg(hand),
                     point(QStringLiteral("AxisStart"), from) + point(QStringLiteral("AxisEnd"), to) +
                         point(QStringLiteral("StartDirection"), direction) + value(QStringLiteral("Radius"), radius) +
                         value(QStringLiteral("ThreadDistance"), thread));
}

TEST_F(CoilPrimitive, HelixTurnsAndLength)
{
    // Axis 5 long along a slanted direction, thread 2: two turns and a half.
    const Vec3 from(1, 2, 3);
    const Vec3 u = Vec3(1, 2, 2) / 3.0;
    const Vec3 to = from + u * 5.0;
    const Vec3 d = Vec3(2, -1, 0).normalized(); // at right angles to u
    const Body body = build(helix(from, to, d, 5, 2, 1));
    ASSERT_FALSE(body.isNull());
    const auto edges = edgesOf(body);
    ASSERT_EQ(edges.size(), 3u);
    expectRelative(lengthOf(body), 2.5 * std::sqrt(std::pow(10 * kPi, 2) + 4)); // 78.69881
    expectPoint(startOf(edges[0]), from + d * 5.0);
    expectPoint(startOf(edges[1]), from + u * 2.0 + d * 5.0);
    expectPoint(startOf(edges[2]), from + u * 4.0 + d * 5.0);
    expectPoint(endOf(edges[2]), to - d * 5.0);
    // After one turn and a half the coil is opposite its start; after a
    // quarter turn it lies along u x d (right-handed).
    EXPECT_NEAR(distance(body, from + u * 3.0 - d * 5.0), 0.0, 1e-7);
    EXPECT_NEAR(distance(body, from + u * 0.5 + u.cross(d) * 5.0), 0.0, 1e-7);
}

TEST_F(CoilPrimitive, HelixHandednessAndLimits)
{
    // Right-handed about +z from +x: +y after a quarter turn; left-handed: -y.
    const Body right = build(helix({0, 0, 0}, {0, 0, 4}, {1, 0, 0}, 3, 4, 1));
    ASSERT_FALSE(right.isNull());
    EXPECT_NEAR(distance(right, {0, 3, 1}), 0.0, 1e-7);
    EXPECT_GT(distance(right, {0, -3, 1}), 1.0);
    const Body left = build(helix({0, 0, 0}, {0, 0, 4}, {1, 0, 0}, 3, 4, 0));
    ASSERT_FALSE(left.isNull());
    EXPECT_NEAR(distance(left, {0, -3, 1}), 0.0, 1e-7);
    // Exactly three thread distances: three edges, the last ending at the
    // axis end; shorter than one: one edge.
    const Body three = build(helix({0, 0, 0}, {0, 0, 6}, {1, 0, 0}, 1, 2, 1));
    ASSERT_FALSE(three.isNull());
    EXPECT_EQ(edgesOf(three).size(), 3u);
    expectPoint(endOf(edgesOf(three).back()), {1, 0, 6});
    const Body short_ = build(helix({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1, 2, 1));
    ASSERT_FALSE(short_.isNull());
    EXPECT_EQ(edgesOf(short_).size(), 1u);
    // No body for a thread distance of 0 or below, a zero radius, or a start
    // direction along the axis.
    EXPECT_TRUE(build(helix({0, 0, 0}, {0, 0, 5}, {1, 0, 0}, 5, 0, 1)).isNull());
    EXPECT_TRUE(build(helix({0, 0, 0}, {0, 0, 5}, {1, 0, 0}, 5, -1, 1)).isNull());
    EXPECT_TRUE(build(helix({0, 0, 0}, {0, 0, 5}, {1, 0, 0}, 0, 2, 1)).isNull());
    EXPECT_TRUE(build(helix({0, 0, 0}, {0, 0, 5}, {0, 0, 1}, 5, 2, 1)).isNull());
}

QString spiral(double angle, int axis, double startRadius, double width, const Vec3& direction, int hand = 1)
{
    return operation(QStringLiteral("CreateSpiral"),
                     QStringLiteral("angle=\"%1\" sangle=\"\" axis=\"%2\" handiness=\"%3\"").arg(num(angle)).arg(axis).arg(hand),
                     point(QStringLiteral("Center"), 1, 1, 1) + point(QStringLiteral("StartDirection"), direction) +
                         value(QStringLiteral("Width"), width) + value(QStringLiteral("StartRadius"), startRadius));
}

// Length of the spiral r = a + b phi over [0, t] by Simpson's rule.
double spiralLength(double a, double b, double t)
{
    const int n = 20000;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double phi = t * i / n;
        const double f = std::sqrt(std::pow(a + b * phi, 2) + b * b);
        sum += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
    }
    return sum * t / n / 3;
}

TEST_F(CoilPrimitive, SpiralPiecesAndLength)
{
    const Vec3 c(1, 1, 1);
    const Vec3 d(0, 1, 0);
    const Body body = build(spiral(540, 2, 2, 1, d));
    ASSERT_FALSE(body.isNull());
    const auto edges = edgesOf(body);
    ASSERT_EQ(edges.size(), 2u);
    expectPoint(startOf(edges[0]), c + d * 2.0);
    expectPoint(startOf(edges[1]), c + d * 3.0);
    expectPoint(endOf(edges[1]), c - d * 3.5);
    const double exact = spiralLength(2, 1 / (2 * kPi), 3 * kPi);
    EXPECT_NEAR(exact, 25.96263, 1e-5);
    expectRelative(lengthOf(body), exact);
    // The plane normal to z through the centre; right-handed turns
    // counter-clockwise about +z: a quarter turn from +y reaches -x.
    // (The tight box of a curve is exact to about 1e-7.)
    const Modeller::Box3 box = boxOf(body);
    EXPECT_NEAR(box.low.z, 1.0, 1e-6);
    EXPECT_NEAR(box.high.z, 1.0, 1e-6);
    EXPECT_NEAR(distance(body, c + Vec3(-2.25, 0, 0)), 0.0, 1e-6 * 2.25);
}

TEST_F(CoilPrimitive, SpiralPieceCounts)
{
    struct Row {
        double angle;
        size_t edges;
    } rows[] = {{360, 1}, {540, 2}, {720.000001, 2}, {720.1, 3}, {100, 1}};
    for (const Row& r : rows) {
        const Body body = build(spiral(r.angle, 0, 2, 1, {0, 0, 1}));
        ASSERT_FALSE(body.isNull()) << r.angle;
        EXPECT_EQ(edgesOf(body).size(), r.edges) << r.angle;
    }
    // An angle of 0 or below, a normal of no axis, or a start direction
    // along the normal give no body.
    EXPECT_TRUE(build(spiral(0, 2, 2, 1, {1, 0, 0})).isNull());
    EXPECT_TRUE(build(spiral(-90, 2, 2, 1, {1, 0, 0})).isNull());
    EXPECT_TRUE(build(spiral(90, 5, 2, 1, {1, 0, 0})).isNull());
    EXPECT_TRUE(build(spiral(90, 2, 2, 1, {0, 0, 1})).isNull());
}

QString spring(double taper, const QString& sections, int hand = 1)
{
    return operation(QStringLiteral("CreateSpring"),
                     QStringLiteral("axis=\"2\" handiness=\"%1\" taperangle=\"%2\" staperangle=\"\"").arg(hand).arg(num(taper)),
                     point(QStringLiteral("AxisPos"), 0, 0, 0) + point(QStringLiteral("StartPos"), 5, 0, 1) +
                         QStringLiteral("<Helixes>") + sections + QStringLiteral("</Helixes>"));
}

QString section(double thread, double rotation, double height, double transition)
{
    return QStringLiteral("<Helix thread_distance=\"%1\" sthread_distance=\"\" thread_distance_u=\"3\" "
                          "rotation_angle=\"%2\" srotation_angle=\"\" transition_height=\"%3\" "
                          "stransition_height=\"\" transition_height_u=\"3\" transition_angle=\"%4\" "
                          "stransition_angle=\"\"/>")
        .arg(num(thread), num(rotation), num(height), num(transition));
}

TEST_F(CoilPrimitive, SpringWithoutTaperIsTheHelix)
{
    const Body body = build(spring(0, section(2, 720, 0, 0)));
    ASSERT_FALSE(body.isNull());
    ASSERT_EQ(edgesOf(body).size(), 1u);
    expectRelative(lengthOf(body), 2 * std::sqrt(std::pow(10 * kPi, 2) + 4));
    Vec3 s, e;
    wireEnds(body, s, e);
    expectPoint(s, {5, 0, 1});
    expectPoint(e, {5, 0, 5});
    // The same points as the helix of two turns.
    const Body coil = build(helix({0, 0, 1}, {0, 0, 5}, {1, 0, 0}, 5, 2, 1));
    for (double t : {0.1, 0.25, 0.6, 0.9, 1.3, 1.75}) {
        const double phi = 2 * kPi * t;
        const Vec3 p(5 * std::cos(phi), 5 * std::sin(phi), 1 + 2 * t);
        EXPECT_NEAR(distance(body, p), 0.0, 5e-6) << t;
        EXPECT_NEAR(distance(coil, p), 0.0, 1e-7) << t;
    }
}

TEST_F(CoilPrimitive, TaperedSpringOfTwoSections)
{
    // Section 1: 360 degrees at 2, transition of 90 degrees rising 1;
    // section 2: 540 degrees at 3, no transition. Taper 10 degrees.
    const double taper = 10 * kPi / 180;
    const Body body = build(spring(10, section(2, 360, 1, 90) + section(3, 540, 0, 0)));
    ASSERT_FALSE(body.isNull());
    ASSERT_EQ(edgesOf(body).size(), 1u);
    // Closed forms: the height and angle add up section by section.
    const double height = 2 * 1 + 1 + 3 * 1.5; // 7.5
    const double angle = 2 * kPi + kPi / 2 + 3 * kPi;
    const double r = 5 + height * std::tan(taper);
    Vec3 s, e;
    wireEnds(body, s, e);
    expectPoint(s, {5, 0, 1});
    expectPoint(e, {r * std::cos(angle), r * std::sin(angle), 1 + height});
    const Modeller::Box3 box = boxOf(body);
    EXPECT_NEAR(box.high.z - box.low.z, height, 1e-6); // the box is exact to about 1e-7
    // A point in the middle of the transition: angle 2 pi + pi / 4, height 2.5.
    const double rm = 5 + 2.5 * std::tan(taper);
    EXPECT_NEAR(distance(body, {rm * std::cos(kPi / 4), rm * std::sin(kPi / 4), 3.5}), 0.0, 1e-5);
}

TEST_F(CoilPrimitive, SpringArgumentsAndLimits)
{
    auto primitive = readPrimitive(spring(10, section(2, 720, 0, 0) + QStringLiteral("<Other/>") + section(1, 90, 2, 45)));
    auto* s = dynamic_cast<CFDTDCreateSpring*>(primitive.get());
    ASSERT_NE(s, nullptr);
    const CFDTDCreateSpring::Arguments a = s->arguments();
    ASSERT_EQ(a.rotationAngles.size(), 2u);
    EXPECT_EQ(a.rotationAngles[0], 12.566370614359172);
    EXPECT_EQ(a.taper, 0.17453292519943295);
    EXPECT_EQ(a.transitionHeights[1], 2.0);
    // A second "Helixes" replaces the first.
    QString twice = spring(0, section(2, 720, 0, 0));
    twice.replace(QStringLiteral("</Operation>"),
                  QStringLiteral("<Helixes>") + section(4, 360, 0, 0) + QStringLiteral("</Helixes></Operation>"));
    auto replaced = readPrimitive(twice);
    auto* r = dynamic_cast<CFDTDCreateSpring*>(replaced.get());
    ASSERT_EQ(r->sections().size(), 1);
    EXPECT_EQ(r->arguments().threadDistances[0], 4.0);
    // No section, a zero thread distance, a start on the axis: no body.
    EXPECT_TRUE(build(spring(0, QString())).isNull());
    EXPECT_TRUE(build(spring(0, section(0, 720, 0, 0))).isNull());
    QString onAxis = spring(0, section(2, 720, 0, 0));
    onAxis.replace(point(QStringLiteral("StartPos"), 5, 0, 1), point(QStringLiteral("StartPos"), 0, 0, 1));
    EXPECT_TRUE(build(onAxis).isNull());
}

} // namespace
