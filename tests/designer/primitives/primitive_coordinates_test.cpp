// Relative coordinate systems and the placement of primitives in them: the
// systems' origins and axes, the tree, broken references, and bodies placed
// through a chain of systems, checked against frames worked out by hand.

#include "support/primitive_test_support.h"

#include <QDomDocument>

#include "operations/CFDTDRelativeCS.h"
#include "operations/CFDTDRelativeCSList.h"

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Vec3;

namespace {

class CoordinateSystems : public PrimitiveFixture {};

QString coordinate(int id, int reference, const Vec3& origin, const Vec3& axisX, const Vec3& axisY, int unit = 3,
                   const QString& name = QStringLiteral("cs"))
{
    const QString ref = reference == -99 ? QString() : QStringLiteral(" reference=\"%1\"").arg(reference);
    return QStringLiteral("<Coordinate name=\"%1\" id=\"%2\"%3>").arg(name).arg(id).arg(ref) +
           point("Origin", origin, unit) + point("AxisX", axisX, unit) + point("AxisY", axisY, unit) +
           QStringLiteral("</Coordinate>");
}

// Reads the systems; the document must outlive nothing (the list copies
// what it reads).
CFDTDRelativeCS* readSystems(CFDTDRelativeCSList& list, const QString& children)
{
    QDomDocument document;
    const QDomElement e = parse(document, QStringLiteral("<Coordinates>") + children + QStringLiteral("</Coordinates>"));
    return list.readXml(e);
}

CFDTDRelativeCS* systemById(CFDTDRelativeCSList& list, int id)
{
    return dynamic_cast<CFDTDRelativeCS*>(list.findById(id));
}

::testing::AssertionResult sameVec(const Vec3& a, const Vec3& b, double tolerance = 1e-12)
{
    if ((a - b).length() <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

TEST_F(CoordinateSystems, RootAxesFromTheAxisPoints)
{
    const struct {
        Vec3 origin, axisX, axisY;
        Vec3 x, y, z;
    } cases[] = {
        // Axis points offset from the origin along the global axes.
        {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // AxisY not at right angles to AxisX: Y keeps the side of the point.
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {5, -1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        // Turned by 90 degrees about z.
        {{10, 0, 0}, {10, 1, 0}, {9, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // X along (1, 1, 0) / sqrt 2, Y along z.
        {{0, 0, 0}, {2, 2, 0}, {0, 0, 7}, {M_SQRT1_2, M_SQRT1_2, 0}, {0, 0, 1}, {M_SQRT1_2, -M_SQRT1_2, 0}},
    };
    for (const auto& c : cases) {
        CFDTDRelativeCSList list;
        CFDTDRelativeCS* cs = readSystems(list, coordinate(0, -1, c.origin, c.axisX, c.axisY));
        ASSERT_NE(cs, nullptr);
        EXPECT_TRUE(sameVec(cs->globalOrigin(), c.origin));
        EXPECT_TRUE(sameVec(cs->xAxis(), c.x));
        EXPECT_TRUE(sameVec(cs->yAxis(), c.y));
        EXPECT_TRUE(sameVec(cs->zAxis(), c.z));
        // rotation turns local vectors into global ones; axesMatrix back.
        EXPECT_TRUE(sameVec(cs->rotateVector(Vec3(2, 3, 4)), c.x * 2 + c.y * 3 + c.z * 4));
        EXPECT_TRUE(sameVec(cs->axesMatrix() * cs->rotateVector(Vec3(2, 3, 4)), Vec3(2, 3, 4)));
        EXPECT_TRUE(cs->isComputed());
    }
}

TEST_F(CoordinateSystems, ChildIsGivenInItsParentsFrame)
{
    // Parent: origin (10, 0, 0), turned 90 degrees about z. Child origin
    // (1, 0, 0) in the parent's frame is (10, 1, 0) globally; its AxisX
    // (1, 0, 1) gives local direction z, still z globally; its AxisY
    // (2, 0, 0) gives the parent's x, which is global y.
    CFDTDRelativeCSList list;
    CFDTDRelativeCS* root = readSystems(list, coordinate(0, -1, {10, 0, 0}, {10, 1, 0}, {9, 0, 0}) +
                                                  coordinate(1, 0, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id(), 0);
    CFDTDRelativeCS* child = systemById(list, 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->reference(), root);
    EXPECT_EQ(root->children().count(), 1);
    EXPECT_TRUE(sameVec(child->globalOrigin(), Vec3(10, 1, 0)));
    EXPECT_TRUE(sameVec(child->xAxis(), Vec3(0, 0, 1)));
    EXPECT_TRUE(sameVec(child->yAxis(), Vec3(0, 1, 0)));
    EXPECT_TRUE(sameVec(child->zAxis(), Vec3(-1, 0, 0)));
    EXPECT_TRUE(list.warnings().isEmpty());
}

TEST_F(CoordinateSystems, UnitsOfThePointsAreConverted)
{
    CFDTDRelativeCSList list;
    // Origin x = 1 m in a project in millimetres; the axis points in metres too.
    CFDTDRelativeCS* cs = readSystems(list, coordinate(0, -1, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, 7));
    ASSERT_NE(cs, nullptr);
    EXPECT_TRUE(sameVec(cs->globalOrigin(), Vec3(1000, 0, 0)));
    EXPECT_TRUE(sameVec(cs->xAxis(), Vec3(1, 0, 0)));
}

TEST_F(CoordinateSystems, DegenerateAxesKeepTheGlobalOrientation)
{
    const struct {
        Vec3 axisX, axisY;
    } cases[] = {
        {{1, 2, 3}, {1, 3, 3}},  // AxisX on the origin
        {{2, 2, 3}, {1, 2, 3}},  // AxisY on the origin
        {{2, 2, 3}, {5, 2, 3}},  // both on one line through the origin
    };
    for (const auto& c : cases) {
        CFDTDRelativeCSList list;
        CFDTDRelativeCS* cs = readSystems(list, coordinate(0, -1, {1, 2, 3}, c.axisX, c.axisY));
        ASSERT_NE(cs, nullptr);
        EXPECT_TRUE(sameVec(cs->globalOrigin(), Vec3(1, 2, 3)));
        EXPECT_TRUE(sameVec(cs->rotateVector(Vec3(2, 3, 4)), Vec3(2, 3, 4)));
        // A body placed in it is only shifted.
        auto cube = readPrimitive(operation(QStringLiteral("CreateCuboid"), QString(),
                                            value("Width", 1) + value("Depth", 1) + value("Height", 1) +
                                                point("RefPoint", 0, 0, 0)));
        ASSERT_TRUE(cube != nullptr);
        cube->setRelativeCS(cs);
        EXPECT_TRUE(sameBox(boxOf(cube->apply(nullptr)), Vec3(1, 2, 3), Vec3(2, 3, 4)));
    }
}

TEST_F(CoordinateSystems, ParentsComeFirstWhateverTheDocumentOrder)
{
    // The grandchild (2) and child (1) stand before the root (5).
    CFDTDRelativeCSList list;
    CFDTDRelativeCS* root = readSystems(list, coordinate(2, 1, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}) +
                                                  coordinate(1, 5, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}) +
                                                  coordinate(5, -99, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id(), 5);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0)->id(), 5);
    EXPECT_EQ(list.at(1)->id(), 1);
    EXPECT_EQ(list.at(2)->id(), 2);
    EXPECT_TRUE(sameVec(systemById(list, 2)->globalOrigin(), Vec3(1, 1, 1)));

    QDomDocument document;
    const QDomElement written = list.writeXml(document);
    EXPECT_EQ(written.tagName(), QStringLiteral("Coordinates"));
    QStringList order;
    for (QDomElement e = written.firstChildElement(QStringLiteral("Coordinate")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Coordinate")))
        order << e.attribute(QStringLiteral("id")) + QLatin1Char(':') + e.attribute(QStringLiteral("reference"));
    EXPECT_EQ(order, QStringList({QStringLiteral("5:-1"), QStringLiteral("1:5"), QStringLiteral("2:1")}));
    // The values as read, not the computed ones.
    const QDomElement origin =
        written.firstChildElement(QStringLiteral("Coordinate")).nextSiblingElement().firstChildElement(QStringLiteral("Origin"));
    EXPECT_EQ(origin.attribute(QStringLiteral("y")), QStringLiteral("1"));
    EXPECT_EQ(origin.attribute(QStringLiteral("uy")), QStringLiteral("3"));

    // Reading the written element gives the same systems.
    CFDTDRelativeCSList again;
    CFDTDRelativeCS* root2 = again.readXml(written);
    ASSERT_NE(root2, nullptr);
    EXPECT_EQ(root2->id(), 5);
    for (int id : {1, 2, 5}) {
        EXPECT_TRUE(sameVec(systemById(again, id)->globalOrigin(), systemById(list, id)->globalOrigin()));
        EXPECT_TRUE(sameVec(systemById(again, id)->xAxis(), systemById(list, id)->xAxis()));
        EXPECT_TRUE(sameVec(systemById(again, id)->yAxis(), systemById(list, id)->yAxis()));
    }
}

TEST_F(CoordinateSystems, TheLastRootIsTheResult)
{
    CFDTDRelativeCSList list;
    CFDTDRelativeCS* root = readSystems(list, coordinate(3, -99, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}) +
                                                  coordinate(4, -7, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id(), 4);
    EXPECT_EQ(readSystems(list, QString()), nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(CoordinateSystems, UnknownReferenceIsReportedAndPlacedInTheGlobalFrame)
{
    CFDTDRelativeCSList list;
    CFDTDRelativeCS* root = readSystems(list, coordinate(1, 42, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, 3,
                                                         QStringLiteral("lost")));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id(), 1);
    EXPECT_EQ(root->reference(), nullptr);
    EXPECT_TRUE(sameVec(root->globalOrigin(), Vec3(1, 0, 0)));
    ASSERT_EQ(list.warnings().size(), 1);
    EXPECT_TRUE(list.warnings().at(0).contains(QStringLiteral("\"lost\"")));
    EXPECT_TRUE(list.warnings().at(0).contains(QStringLiteral("42")));
}

TEST_F(CoordinateSystems, ReferenceCycleIsBrokenAndReported)
{
    // 1 -> 2 -> 3 -> 1, plus 4 hanging below the cycle; no root otherwise.
    CFDTDRelativeCSList list;
    CFDTDRelativeCS* root = readSystems(list, coordinate(1, 3, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}) +
                                                  coordinate(2, 1, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}) +
                                                  coordinate(3, 2, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}) +
                                                  coordinate(4, 2, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id(), 1); // the first system of the cycle loses its link
    EXPECT_EQ(root->reference(), nullptr);
    ASSERT_EQ(list.warnings().size(), 1);
    EXPECT_TRUE(list.warnings().at(0).contains(QStringLiteral("cycle")));
    ASSERT_EQ(list.count(), 4);
    // The chain 1 -> 2 -> 3 is computed from the new root.
    EXPECT_TRUE(sameVec(systemById(list, 2)->globalOrigin(), Vec3(2, 0, 0)));
    EXPECT_TRUE(sameVec(systemById(list, 3)->globalOrigin(), Vec3(3, 0, 0)));
    EXPECT_TRUE(sameVec(systemById(list, 4)->globalOrigin(), Vec3(2, 0, 5)));
    for (int i = 0; i < list.count(); ++i)
        EXPECT_TRUE(dynamic_cast<CFDTDRelativeCS*>(list.at(i))->isComputed());
}

TEST_F(CoordinateSystems, SelfReferenceIsACycle)
{
    CFDTDRelativeCSList list;
    CFDTDRelativeCS* root = readSystems(list, coordinate(0, -1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}) +
                                                  coordinate(6, 6, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id(), 0); // a proper root stays the result
    EXPECT_EQ(systemById(list, 6)->reference(), nullptr);
    EXPECT_EQ(list.warnings().size(), 1);
}

// Reads a primitive and links it to the system `cs` of the list.
std::unique_ptr<CFDTDOperationCreate> placed(const QString& xml, CFDTDRelativeCSList& systems)
{
    auto primitive = readPrimitive(xml);
    if (!primitive)
        return primitive;
    QDomDocument document;
    CFDTDObjectList models;
    primitive->resolveLinks(parse(document, xml), &systems, &models);
    return primitive;
}

class PlacedPrimitive : public CoordinateSystems {
protected:
    void SetUp() override
    {
        CoordinateSystems::SetUp();
        // Root 0 as in ChildIsGivenInItsParentsFrame; child 1 with global
        // origin (10, 1, 0) and axes X = z, Y = y, Z = -x; system 2 a shift
        // of (10, 0, 0) with the global axes.
        readSystems(m_systems, coordinate(0, -1, {10, 0, 0}, {10, 1, 0}, {9, 0, 0}) +
                                   coordinate(1, 0, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}) +
                                   coordinate(2, -1, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}));
    }
    CFDTDRelativeCSList m_systems;
};

TEST_F(PlacedPrimitive, PointInAShiftedSystem)
{
    auto p = placed(operation(QStringLiteral("CreatePoint"), QString(), point("Position", 1, 2, 3), 2), m_systems);
    ASSERT_TRUE(p != nullptr);
    ASSERT_EQ(p->relativeCS(), systemById(m_systems, 2));
    const Body body = p->apply(nullptr);
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(sameBox(boxOf(body), Vec3(11, 2, 3), Vec3(11, 2, 3)));
}

TEST_F(PlacedPrimitive, BodiesPlacedThroughAChainOfSystems)
{
    // In the child system: local x is global z, local y global y, local z
    // global -x, and the local origin is (10, 1, 0).
    const struct {
        QString xml;
        Vec3 low, high;
        double volume;
    } cases[] = {
        // Box 1 x 2 x 3 from the local origin.
        {operation(QStringLiteral("CreateCuboid"), QString(),
                   value("Width", 1) + value("Depth", 2) + value("Height", 3) + point("RefPoint", 0, 0, 0), 1),
         {7, 1, 0}, {10, 3, 1}, 6},
        // Cylinder of radius 1 and height 4 along local x (global z), from
        // local (0, 0, 2): global (8, 1, 0).
        {operation(QStringLiteral("CreateCylinder"), QStringLiteral("axis=\"0\""),
                   value("Radius", 1) + value("Height", 4) + point("Center", 0, 0, 2), 1),
         {7, 0, 0}, {9, 2, 4}, kPi * 4},
        // Torus around local z (global x) centred on the local origin.
        {operation(QStringLiteral("CreateTorus"), QStringLiteral("axis=\"2\""),
                   value("Radius", 3) + value("MinorRadius", 1) + point("Center", 0, 0, 0), 1),
         {9, -3, -4}, {11, 5, 4}, 2 * kPi * kPi * 3},
        // Sphere of radius 2 at local (1, 1, 1): global (9, 2, 1).
        {operation(QStringLiteral("CreateSphere"), QString(), value("Radius", 2) + point("Center", 1, 1, 1), 1),
         {7, 0, -1}, {11, 4, 3}, 4.0 / 3.0 * kPi * 8},
        // The same sphere in the root (origin (10, 0, 0), x -> y, y -> -x).
        {operation(QStringLiteral("CreateSphere"), QString(), value("Radius", 2) + point("Center", 1, 1, 1), 0),
         {7, -1, -1}, {11, 3, 3}, 4.0 / 3.0 * kPi * 8},
        // Cone along local y (global y) with its apex at the local origin.
        {operation(QStringLiteral("CreateCone"), QStringLiteral("axis=\"1\""),
                   value("BottomRadius", 0) + value("TopRadius", 2) + value("Height", 5) + point("Center", 0, 0, 0), 1),
         {8, 1, -2}, {12, 6, 2}, kPi * 5 / 3 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        auto p = placed(c.xml, m_systems);
        ASSERT_TRUE(p != nullptr);
        const Body body = p->apply(nullptr);
        ASSERT_FALSE(body.isNull());
        EXPECT_TRUE(sameBox(boxOf(body), c.low, c.high));
        EXPECT_TRUE(nearRelative(volumeOf(body), c.volume));
    }
}

TEST_F(PlacedPrimitive, SheetsAndWiresPlacedInTheChild)
{
    // Rectangle normal to local z (global -x) at the local origin: the
    // plane x = 10, local x (global z) 0..4, local y (global y) 1..6.
    auto rect = placed(operation(QStringLiteral("CreateRectangle"), QStringLiteral("axis=\"2\""),
                                 value("Width", 4) + value("Height", 5) + point("RefPoint", 0, 0, 0), 1),
                       m_systems);
    ASSERT_TRUE(rect != nullptr);
    const Body sheet = rect->apply(nullptr);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet.isSheet());
    EXPECT_TRUE(sameBox(boxOf(sheet), Vec3(10, 1, 0), Vec3(10, 6, 4)));
    EXPECT_TRUE(nearRelative(areaOf(sheet), 20));

    // Plumb line of length 3 along local z: global -x from (10, 1, 0).
    auto plumb = placed(operation(QStringLiteral("CreatePlumbline"), QStringLiteral("axis=\"2\" inverse=\"0\""),
                                  value("Length", 3) + point("RefPoint", 0, 0, 0), 1),
                        m_systems);
    ASSERT_TRUE(plumb != nullptr);
    const Body wire = plumb->apply(nullptr);
    ASSERT_FALSE(wire.isNull());
    std::vector<Modeller::Edge> edges;
    ASSERT_TRUE(Modeller::getEdges(wire, edges).ok());
    ASSERT_EQ(edges.size(), 1u);
    Vec3 start, end;
    ASSERT_TRUE(Modeller::edgeEnds(edges[0], start, end).ok());
    EXPECT_TRUE(sameVec(start, Vec3(10, 1, 0), 1e-9));
    EXPECT_TRUE(sameVec(end, Vec3(7, 1, 0), 1e-9));
}

TEST_F(PlacedPrimitive, RelativeCSAttributeSelectsTheSystem)
{
    const QString body = value("Radius", 1) + point("Center", 0, 0, 0);
    // -1: none; an id no system has: none; no attribute: the system of id 0.
    auto none = placed(operation(QStringLiteral("CreateSphere"), QString(), body, -1), m_systems);
    EXPECT_EQ(none->relativeCS(), nullptr);
    auto unknown = placed(operation(QStringLiteral("CreateSphere"), QString(), body, 77), m_systems);
    EXPECT_EQ(unknown->relativeCS(), nullptr);
    EXPECT_TRUE(sameBox(boxOf(unknown->apply(nullptr)), Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    auto absent = placed(QStringLiteral("<Operation name=\"CreateSphere\" id=\"3\">") + body +
                             QStringLiteral("</Operation>"),
                         m_systems);
    EXPECT_EQ(absent->relativeCS(), systemById(m_systems, 0));
    EXPECT_GE(systemById(m_systems, 0)->operations().indexOf(absent.get()), 0);
}

TEST_F(CoordinateSystems, LinkingRecordsSourcesTargetsAndPlacement)
{
    CFDTDRelativeCSList systems;
    readSystems(systems, coordinate(0, -1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}) +
                             coordinate(1, 0, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}));
    CFDTDObjectList models;
    for (int id : {10, 11, 12}) {
        auto model = std::make_unique<CFDTDObject>(QStringLiteral("model%1").arg(id));
        model->setId(id);
        models.appendOwned(std::move(model));
    }
    const QString links = QStringLiteral("<Sources><Source id=\"10\"/><Source id=\"99\"/><Source id=\"10\"/></Sources>"
                                         "<Targets><Target id=\"12\"/></Targets>");
    const QString xml = operation(QStringLiteral("CreateSphere"), QString(),
                                  links + value("Radius", 1) + point("Center", 0, 0, 0), 1);
    auto sphere = readPrimitive(xml);
    ASSERT_TRUE(sphere != nullptr);
    QDomDocument document;
    sphere->resolveLinks(parse(document, xml), &systems, &models);
    ASSERT_EQ(sphere->sources().count(), 2); // the unknown id is skipped, the repeat kept
    EXPECT_EQ(sphere->sources().at(0)->id(), 10);
    EXPECT_EQ(sphere->sources().at(1)->id(), 10);
    ASSERT_EQ(sphere->targets().count(), 1);
    EXPECT_EQ(sphere->targets().at(0)->id(), 12);

    // The models of the root's tree: those of the operations placed in it
    // and in its children, each once.
    const QString other = operation(QStringLiteral("CreateSphere"), QString(),
                                    QStringLiteral("<Sources><Source id=\"11\"/><Source id=\"10\"/></Sources>") +
                                        value("Radius", 1) + point("Center", 0, 0, 0),
                                    0);
    auto second = readPrimitive(other);
    QDomDocument document2;
    second->resolveLinks(parse(document2, other), &systems, &models);
    CFDTDObjectList affected;
    systemById(systems, 0)->collectAffectedModels(affected);
    ASSERT_EQ(affected.count(), 2);
    EXPECT_EQ(affected.at(0)->id(), 11);
    EXPECT_EQ(affected.at(1)->id(), 10);
    systemById(systems, 1)->collectAffectedModels(affected);
    ASSERT_EQ(affected.count(), 1);
    EXPECT_EQ(affected.at(0)->id(), 10);

    // Written back: the linked models and system, not the unknown id.
    QDomDocument out;
    const QDomElement written = sphere->writeXml(out);
    EXPECT_EQ(written.attribute(QStringLiteral("relativeCS")), QStringLiteral("1"));
    QStringList ids;
    for (QDomElement s = written.firstChildElement(QStringLiteral("Sources")).firstChildElement(QStringLiteral("Source"));
         !s.isNull(); s = s.nextSiblingElement(QStringLiteral("Source")))
        ids << s.attribute(QStringLiteral("id"));
    EXPECT_EQ(ids, QStringList({QStringLiteral("10"), QStringLiteral("10")}));
    EXPECT_EQ(written.firstChildElement(QStringLiteral("Targets")).firstChildElement(QStringLiteral("Target")).attribute(QStringLiteral("id")),
              QStringLiteral("12"));
}

} // namespace

namespace {

// Every primitive built in the child system of PlacedPrimitive equals the
// same primitive built without a system, carried over by the child's frame
// (x, y, z) -> (10 - z, 1 + y, x): the same measures, and the box mapped
// face by face (the frame only permutes and flips the axes).
TEST_F(PlacedPrimitive, EveryPrimitiveIsCarriedOverByTheFrame)
{
    const QString positions = QStringLiteral("<Positions>") + point("Position", 0, 0, 0) + point("Position", 3, 1, 0) +
                              point("Position", 4, 4, 0) + point("Position", 1, 3, 0) + QStringLiteral("</Positions>");
    const struct {
        QString name, attributes, children;
    } cases[] = {
        {QStringLiteral("CreateCuboid"), QString(),
         value("Width", 1) + value("Depth", -2) + value("Height", 3) + point("RefPoint", 1, 2, 3)},
        {QStringLiteral("CreateCone"), QStringLiteral("axis=\"0\""),
         value("BottomRadius", 2) + value("TopRadius", 1) + value("Height", -3) + point("Center", 1, 1, 1)},
        {QStringLiteral("CreateCylinder"), QStringLiteral("axis=\"1\""),
         value("Radius", 1) + value("Height", 2) + point("Center", 0, 1, 2)},
        {QStringLiteral("CreateSphere"), QString(), value("Radius", 1.5) + point("Center", 1, 2, 3)},
        {QStringLiteral("CreateTorus"), QStringLiteral("axis=\"0\""),
         value("Radius", 3) + value("MinorRadius", 0.5) + point("Center", 0, 0, 1)},
        {QStringLiteral("CreatePoint"), QString(), point("Position", 1, 2, 3)},
        {QStringLiteral("CreateRectangle"), QStringLiteral("axis=\"1\""),
         value("Width", 2) + value("Height", 3) + point("RefPoint", 1, 2, 3)},
        {QStringLiteral("CreateRound"), QStringLiteral("axis=\"0\""), value("Radius", 2) + point("Center", 1, 2, 3)},
        {QStringLiteral("CreateEllipse"), QStringLiteral("ratio=\"0.5\" axis=\"2\""),
         point("Center", 1, 2, 3) + point("MajorAxis", 2, 2, 0)},
        {QStringLiteral("CreatePolygon"), QString(), positions},
        {QStringLiteral("CreateLine"), QString(), positions},
        {QStringLiteral("CreateSpline"), QString(), positions},
        {QStringLiteral("CreatePlumbline"), QStringLiteral("axis=\"1\" inverse=\"1\""),
         value("Length", 4) + point("RefPoint", 1, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Body local = build(operation(c.name, c.attributes, c.children, -1));
        auto p = placed(operation(c.name, c.attributes, c.children, 1), m_systems);
        ASSERT_TRUE(p != nullptr);
        ASSERT_EQ(p->relativeCS(), systemById(m_systems, 1));
        const Body global = p->apply(nullptr);
        ASSERT_FALSE(local.isNull());
        ASSERT_FALSE(global.isNull());
        EXPECT_EQ(local.isSheet(), global.isSheet());
        const Modeller::Box3 l = boxOf(local);
        EXPECT_TRUE(sameBox(boxOf(global), Vec3(10 - l.high.z, 1 + l.low.y, l.low.x),
                            Vec3(10 - l.low.z, 1 + l.high.y, l.high.x)));
        double a = 0, b = 0;
        ASSERT_TRUE(Modeller::volumeOf(local, a).ok());
        ASSERT_TRUE(Modeller::volumeOf(global, b).ok());
        EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(a)));
        EXPECT_NEAR(areaOf(local), areaOf(global), 1e-9 * std::max(1.0, areaOf(local)));
        EXPECT_NEAR(lengthOf(local), lengthOf(global), 1e-9 * std::max(1.0, lengthOf(local)));
    }
}

} // namespace
