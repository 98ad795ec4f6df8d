// Operations that change what kind of body a model has or build one body
// from the faces and wires of others: shelling, loft, sweep, cover,
// solidify, face removal, projection, wrap, and the vector-law transform.
// Results are checked against closed forms.

#include <gtest/gtest.h>

#include <QDomDocument>
#include <cmath>
#include <vector>

#include "operations/CFDTDOperationCover.h"
#include "operations/CFDTDOperationLoft.h"
#include "operations/CFDTDOperationProject.h"
#include "operations/CFDTDOperationRemoveFace.h"
#include "operations/CFDTDOperationShelling.h"
#include "operations/CFDTDOperationSolidify.h"
#include "operations/CFDTDOperationSweepPath.h"
#include "operations/CFDTDOperationTransform.h"
#include "operations/CFDTDOperationUncoverFace.h"
#include "operations/CFDTDOperationWrap.h"
#include "support/model_test_support.h"

using namespace ModelTest;

namespace {

constexpr double kPi = 3.141592653589793;

void expectRelative(double actual, double expected, double relative = 1e-6)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relative) << "expected " << expected;
}

QString single(int id, const QString& name, const std::vector<int>& history)
{
    return model(QStringLiteral("Single"), id, name, history);
}

// Rectangle in the plane z = ref.z (axis 2) from ref, w along x, h along y.
QString rectangle(int id, int modelId, double x, double y, double z, double w, double h)
{
    return operation(QStringLiteral("CreateRectangle"), id, {modelId}, {}, QStringLiteral("axis=\"2\""),
                     value(QStringLiteral("Width"), w) + value(QStringLiteral("Height"), h) +
                         point(QStringLiteral("RefPoint"), x, y, z));
}

// Rectangle in the plane normal to the given axis (0 x, 1 y, 2 z).
QString rectangleOnAxis(int id, int modelId, int axis, const Modeller::Vec3& ref, double w, double h)
{
    return operation(QStringLiteral("CreateRectangle"), id, {modelId}, {}, QStringLiteral("axis=\"%1\"").arg(axis),
                     value(QStringLiteral("Width"), w) + value(QStringLiteral("Height"), h) +
                         point(QStringLiteral("RefPoint"), ref.x, ref.y, ref.z));
}

QString polyline(int id, int modelId, const std::vector<Modeller::Vec3>& points)
{
    QString children = QStringLiteral("<Positions>");
    for (const Modeller::Vec3& q : points)
        children += point(QStringLiteral("Position"), q.x, q.y, q.z);
    children += QStringLiteral("</Positions>");
    return operation(QStringLiteral("CreateLine"), id, {modelId}, {}, QString(), children);
}

QString thickness(double t, const QString& unit = QStringLiteral("unit=\"3\""))
{
    return QStringLiteral("<Thickness value=\"%1\" %2/>").arg(num(t), unit);
}

int faceCount(const Modeller::Body& body)
{
    std::vector<Modeller::Face> faces;
    EXPECT_TRUE(Modeller::getFaces(body, faces).ok());
    return static_cast<int>(faces.size());
}

int edgeCount(const Modeller::Body& body)
{
    std::vector<Modeller::Edge> edges;
    EXPECT_TRUE(Modeller::getEdges(body, edges).ok());
    return static_cast<int>(edges.size());
}

double area(const Modeller::Entity& e)
{
    double a = 0.0;
    EXPECT_TRUE(Modeller::areaOf(e, a).ok());
    return a;
}

double length(const Modeller::Entity& e)
{
    double l = 0.0;
    EXPECT_TRUE(Modeller::lengthOf(e, l).ok());
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Factory

TEST(AdvancedOperations, TheFactoryMakesEachOperationFromItsTag)
{
    Project p;
    const char* const tags[] = {"Cover", "Solidify", "Shelling", "SweepPath", "Loft",
                                "Project", "RemoveFace", "UncoverFace", "Wrap"};
    QString ops;
    int id = 0;
    for (const char* tag : tags)
        ops += operation(QString::fromLatin1(tag), id++, {0}, {});
    p.load(single(0, QStringLiteral("A"), {}), ops, false);
    ASSERT_EQ(p.operations.count(), 9);
    EXPECT_TRUE(dynamic_cast<CFDTDOperationCover*>(p.operations.at(0)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationSolidify*>(p.operations.at(1)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationShelling*>(p.operations.at(2)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationSweepPath*>(p.operations.at(3)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationLoft*>(p.operations.at(4)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationProject*>(p.operations.at(5)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationRemoveFace*>(p.operations.at(6)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationUncoverFace*>(p.operations.at(7)));
    EXPECT_TRUE(dynamic_cast<CFDTDOperationWrap*>(p.operations.at(8)));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p.operations.at(i)->name(), QString::fromLatin1(tags[i]));
}

// ---------------------------------------------------------------------------
// Shelling

TEST(Shelling, ClosedFormsOfHollowedAndThickenedBodies)
{
    // Cube a = 10 at the origin; faces in the documented order x-, x+, y-,
    // y+, z-, z+.
    const struct {
        const char* what;
        QString primitive;
        QString children;
        double volume;
        bool solid;
    } cases[] = {
        {"all faces closed, t = 1: a^3 - (a - 2t)^3", cuboid(0, 0, 0, 0, 0, 10, 10, 10), thickness(1), 488.0, true},
        {"face 0 open, t = 1: a^3 - (a - 2t)^2 (a - t)", cuboid(0, 0, 0, 0, 0, 10, 10, 10),
         thickness(1) + QStringLiteral("<IgnoreFaces><Face id=\"0\" fid=\"0\"/></IgnoreFaces>"), 424.0, true},
        {"faces 0 and 7 of six, 0 repeated: only face 0 opens", cuboid(0, 0, 0, 0, 0, 10, 10, 10),
         thickness(1) + QStringLiteral("<IgnoreFaces><Face id=\"0\" fid=\"0\"/><Face id=\"0\" fid=\"7\"/>"
                                       "<Face id=\"0\" fid=\"0\"/><Face id=\"5\" fid=\"1\"/></IgnoreFaces>"),
         424.0, true},
        {"all faces closed, t = -1: walls outside, (a + 2|t|)^3 - a^3", cuboid(0, 0, 0, 0, 0, 10, 10, 10),
         thickness(-1), 728.0, true},
        {"10 x 10 sheet, t = 2", rectangle(0, 0, 0, 0, 0, 10, 10), thickness(2), 200.0, true},
        {"t = 0: a sheet body, no hollowing", cuboid(0, 0, 0, 0, 0, 10, 10, 10), thickness(0), 1000.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        p.load(single(0, QStringLiteral("A"), {0, 1}),
               c.primitive + operation(QStringLiteral("Shelling"), 1, {0}, {}, QString(), c.children));
        ASSERT_TRUE(p.single(0)->hasBody());
        const Modeller::Body& body = p.single(0)->body();
        EXPECT_EQ(body.isSheet(), !c.solid);
        expectRelative(volume(body), c.volume);
    }
}

TEST(Shelling, TheThicknessSenseAndItsUnit)
{
    // A sheet thickens along its normal (+z for this rectangle), against it
    // for t < 0; a "Thickness" without "unit" is in nanometres.
    const struct {
        QString thickness;
        double low, high; // z range of the result
    } cases[] = {
        {thickness(2), 0.0, 2.0},
        {thickness(-2), -2.0, 0.0},
        {QStringLiteral("<Thickness value=\"2000000\"/>"), 0.0, 2.0},
        {QStringLiteral("<Thickness value=\"0\" svalue=\"w/2\" unit=\"3\"/>"), 0.0, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thickness.toStdString());
        Project p;
        g_parameterValues.insert(QStringLiteral("w"), 3.0);
        p.load(single(0, QStringLiteral("A"), {0, 1}),
               rectangle(0, 0, 0, 0, 0, 10, 10) + operation(QStringLiteral("Shelling"), 1, {0}, {}, QString(),
                                                            c.thickness));
        const Modeller::Box3 b = box(p.single(0)->body());
        EXPECT_NEAR(b.low.z, c.low, 1e-6);
        EXPECT_NEAR(b.high.z, c.high, 1e-6);
    }
    Project p;
    p.load(single(0, QStringLiteral("A"), {0, 1}),
           rectangle(0, 0, 0, 0, 0, 10, 10) +
               operation(QStringLiteral("Shelling"), 1, {0}, {}, QString(),
                         QStringLiteral("<Thickness value=\"1\" svalue=\"w*2+h\" unit=\"3\"/>")),
           false);
    EXPECT_EQ(dynamic_cast<CFDTDOperation*>(p.operations.at(1))->referencedParameters(), (QStringList{QStringLiteral("h"), QStringLiteral("w")}));
}

TEST(Shelling, GroupMembersAreHollowedWithEveryFaceClosed)
{
    Project p;
    p.load(single(0, QStringLiteral("A"), {0, 4}) + single(1, QStringLiteral("B"), {1, 4}) +
               model(QStringLiteral("Group"), 2, QStringLiteral("G"), {2, 4, 3}),
           cuboid(0, 0, 0, 0, 0, 10, 10, 10) + cuboid(1, 1, 20, 0, 0, 10, 10, 10) +
               operation(QStringLiteral("CreateGroup"), 2, {2}, {}) +
               operation(QStringLiteral("Shelling"), 3, {2}, {}, QString(),
                         thickness(1) + QStringLiteral("<IgnoreFaces><Face id=\"2\" fid=\"0\"/></IgnoreFaces>")) +
               operation(QStringLiteral("Group"), 4, {2}, {0, 1}));
    expectRelative(volume(p.single(0)->body()), 488.0);
    expectRelative(volume(p.single(1)->body()), 488.0);
}

TEST(Shelling, FacesAreWrittenBackAndUnknownModelsDropped)
{
    Project p;
    p.load(single(0, QStringLiteral("A"), {0, 1}),
           cuboid(0, 0, 0, 0, 0, 10, 10, 10) +
               operation(QStringLiteral("Shelling"), 1, {0}, {}, QString(),
                         thickness(1.5) + QStringLiteral("<IgnoreFaces><Face id=\"0\" fid=\"3\"/><Face id=\"9\" "
                                                         "fid=\"1\"/><Face id=\"0\" fid=\"2\"/></IgnoreFaces>")),
           false);
    auto* shelling = dynamic_cast<CFDTDOperationShelling*>(p.operations.at(1));
    ASSERT_TRUE(shelling);
    EXPECT_EQ(shelling->openFaceIndices(p.modelAt(0)), (QVector<int32_t>{3, 2}));
    QDomDocument d;
    const QDomElement e = shelling->writeXml(d);
    const QDomElement t = e.firstChildElement(QStringLiteral("Thickness"));
    EXPECT_EQ(t.attribute(QStringLiteral("value")), QStringLiteral("1.5"));
    EXPECT_EQ(t.attribute(QStringLiteral("unit")), QStringLiteral("3"));
    const QDomElement faces = e.firstChildElement(QStringLiteral("IgnoreFaces"));
    QStringList written;
    for (QDomElement f = faces.firstChildElement(); !f.isNull(); f = f.nextSiblingElement())
        written << f.attribute(QStringLiteral("id")) + QLatin1Char(':') + f.attribute(QStringLiteral("fid"));
    EXPECT_EQ(written, (QStringList{QStringLiteral("0:3"), QStringLiteral("0:2")}));
}

// ---------------------------------------------------------------------------
// Loft

TEST(Loft, SquaresOfTwoSizesGiveTheFrustum)
{
    const struct {
        const char* what;
        QString faces;
        double volume;
        bool message;
    } cases[] = {
        {"faces 0 and 0", QStringLiteral("<Faces><Face id=\"0\" fact=\"0\"/><Face id=\"0\" fact=\"0\"/></Faces>"),
         8.0 / 3.0 * (100.0 + 60.0 + 36.0), false},
        {"factors read, not applied",
         QStringLiteral("<Faces><Face id=\"0\" fact=\"0.5\"/><Face id=\"0\" fact=\"1\"/></Faces>"),
         8.0 / 3.0 * (100.0 + 60.0 + 36.0), true},
        {"no Faces: indices -1, nothing happens", QString(), 0.0, false},
        {"target face out of range", QStringLiteral("<Faces><Face id=\"0\"/><Face id=\"1\"/></Faces>"), 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        testing::internal::CaptureStdout();
        p.load(single(1, QStringLiteral("B"), {1}) + single(0, QStringLiteral("A"), {0, 2}),
               rectangle(0, 0, -5, -5, 0, 10, 10) + rectangle(1, 1, -3, -3, 8, 6, 6) +
                   operation(QStringLiteral("Loft"), 2, {0}, {1}, QString(), c.faces));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(p.single(0)->hasBody());
        if (c.volume > 0) {
            expectRelative(volume(p.single(0)->body()), c.volume);
        } else {
            EXPECT_EQ(faceCount(p.single(0)->body()), 1);
            expectRelative(area(p.single(0)->body()), 100.0);
        }
        EXPECT_EQ(out.find("loft factors are not applied") != std::string::npos, c.message) << out;
        EXPECT_FALSE(p.single(1)->hasBody());
    }
}

// ---------------------------------------------------------------------------
// Sweep

TEST(SweepPath, AFaceAlongAStraightPathAndTheWholeBodyAsASheet)
{
    const struct {
        const char* what;
        int face;
        double volume;
        double area;
    } cases[] = {
        {"face 0 of a 2 x 1 sheet along 10: the swept solid", 0, 20.0, 2.0 * (2 + 20 + 10)},
        {"the whole body (-1): the swept sheet of its boundary", -1, 0.0, 6.0 * 10.0},
        {"face beyond the faces: unchanged", 3, 0.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        const QString sweep =
            QStringLiteral("<Operation name=\"SweepPath\" id=\"2\" relativeCS=\"-1\"><Sources><Source id=\"0\" "
                           "face=\"%1\"/></Sources><Targets><Target id=\"1\"/></Targets></Operation>")
                .arg(c.face);
        p.load(single(1, QStringLiteral("P"), {1}) + single(0, QStringLiteral("A"), {0, 2}),
               rectangle(0, 0, 0, 0, 0, 2, 1) + polyline(1, 1, {{1, 0.5, 0}, {1, 0.5, 10}}) + sweep);
        const Modeller::Body& body = p.single(0)->body();
        ASSERT_TRUE(p.single(0)->hasBody());
        if (c.volume > 0)
            expectRelative(volume(body), c.volume);
        expectRelative(area(body), c.area);
        EXPECT_EQ(body.isSheet(), c.volume == 0.0);
        EXPECT_FALSE(p.single(1)->hasBody());
    }
}

TEST(SweepPath, OptionsReachTheSweepAndFacesAreHandedOutInTurn)
{
    Project p;
    const QString sweep = QStringLiteral(
        "<Operation name=\"SweepPath\" id=\"2\" relativeCS=\"-1\" draft_angle=\"5\" twist_angle=\"90\" rigid=\"2\">"
        "<Sources><Source id=\"0\" face=\"1\"/><Source id=\"7\" face=\"9\"/><Source id=\"0\" face=\"4\"/>"
        "<Source id=\"3\"/></Sources><Targets><Target id=\"1\"/></Targets></Operation>");
    p.load(single(0, QStringLiteral("A"), {}) + single(1, QStringLiteral("P"), {}) + single(3, QStringLiteral("C"), {}),
           sweep, false);
    auto* op = dynamic_cast<CFDTDOperationSweepPath*>(p.operations.at(0));
    ASSERT_TRUE(op);
    const Modeller::SweepOptions solid = op->sweepOptions(true);
    EXPECT_NEAR(solid.draftAngle, 0.0872664626, 1e-10);
    EXPECT_NEAR(solid.twistAngle, 1.5707963268, 1e-10);
    EXPECT_TRUE(solid.rigid);
    EXPECT_TRUE(solid.solid);
    EXPECT_FALSE(op->sweepOptions(false).solid);
    // The unknown model 7 drops its face with it: A keeps 1 and 4, C gets
    // face 0 (the default).
    ASSERT_EQ(op->faces().count(), 3);
    CFDTDModel* a = p.modelAt(0);
    EXPECT_EQ(op->sourceFaceIndex(a), 1);
    EXPECT_EQ(op->sourceFaceIndex(a), 4);
    EXPECT_EQ(op->sourceFaceIndex(a), 1);
    EXPECT_EQ(op->sourceFaceIndex(p.modelAt(2)), 0);
    EXPECT_EQ(op->sourceFaceIndex(p.modelAt(1)), -1);
    QDomDocument d;
    const QDomElement e = op->writeXml(d);
    EXPECT_EQ(e.attribute(QStringLiteral("rigid")), QStringLiteral("1"));
    EXPECT_EQ(e.attribute(QStringLiteral("draft_angle")), QStringLiteral("5"));
    QStringList faces;
    for (QDomElement s = e.firstChildElement(QStringLiteral("Sources")).firstChildElement(); !s.isNull();
         s = s.nextSiblingElement())
        faces << s.attribute(QStringLiteral("face"));
    EXPECT_EQ(faces, (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("0")}));
}

// ---------------------------------------------------------------------------
// Cover

TEST(Cover, ClosedLoopsBecomeSheetsAndOpenWiresStay)
{
    const struct {
        const char* what;
        std::vector<Modeller::Vec3> points;
        int faces;
        double area;
    } cases[] = {
        {"closed 4 x 3 rectangle", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0, 0}}, 1, 12.0},
        {"open polyline", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, 0, 0.0},
        {"closed but not planar", {{0, 0, 0}, {4, 0, 0}, {4, 3, 1}, {0, 3, 0}, {0, 0, 0}}, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        // The model is not among the operation's sources: Cover still acts.
        p.load(single(0, QStringLiteral("A"), {0, 1}),
               polyline(0, 0, c.points) + operation(QStringLiteral("Cover"), 1, {}, {}));
        const Modeller::Body& body = p.single(0)->body();
        EXPECT_EQ(faceCount(body), c.faces);
        if (c.faces)
            expectRelative(area(body), c.area);
        EXPECT_EQ(edgeCount(body), static_cast<int>(c.points.size()) - 1);
    }
}

// ---------------------------------------------------------------------------
// Solidify

TEST(Solidify, TheSixSquaresOfACubeBecomeItsSolid)
{
    const double a = 10;
    Project p;
    // Face z = 0 is the source; the other five are targets.
    p.load(single(1, QStringLiteral("F1"), {1}) + single(2, QStringLiteral("F2"), {2}) +
               single(3, QStringLiteral("F3"), {3}) + single(4, QStringLiteral("F4"), {4}) +
               single(5, QStringLiteral("F5"), {5}) + single(0, QStringLiteral("F0"), {0, 6}) +
               single(6, QStringLiteral("Alone"), {7, 8}),
           rectangleOnAxis(0, 0, 2, {0, 0, 0}, a, a) + rectangleOnAxis(1, 1, 2, {0, 0, a}, a, a) +
               rectangleOnAxis(2, 2, 0, {0, 0, 0}, a, a) + rectangleOnAxis(3, 3, 0, {a, 0, 0}, a, a) +
               rectangleOnAxis(4, 4, 1, {0, 0, 0}, a, a) + rectangleOnAxis(5, 5, 1, {0, a, 0}, a, a) +
               operation(QStringLiteral("Solidify"), 6, {0}, {1, 2, 3, 4, 5}) +
               // Without targets nothing happens, not even the kind update.
               rectangleOnAxis(7, 6, 2, {0, 0, 0}, a, a) + operation(QStringLiteral("Solidify"), 8, {6}, {}));
    const Modeller::Body& body = p.single(0)->body();
    expectRelative(volume(body), a * a * a);
    EXPECT_EQ(faceCount(body), 6);
    EXPECT_FALSE(body.isSheet());
    EXPECT_EQ(p.single(0)->geometryKind(), 3);
    EXPECT_EQ(p.single(6)->geometryKind(), 2);
    EXPECT_EQ(faceCount(p.single(6)->body()), 1);
}

TEST(Solidify, AFaceOnAFreeEdgeIsDroppedAndTheKindFollowsTheFacesLeft)
{
    Project p;
    // Two squares meeting along one edge: every face borders a free edge.
    p.load(single(1, QStringLiteral("B"), {1}) + single(0, QStringLiteral("A"), {0, 2}),
           rectangleOnAxis(0, 0, 2, {0, 0, 0}, 4, 4) + rectangleOnAxis(1, 1, 0, {0, 0, 0}, 4, 4) +
               operation(QStringLiteral("Solidify"), 2, {0}, {1}));
    EXPECT_EQ(faceCount(p.single(0)->body()), 0);
    EXPECT_EQ(p.single(0)->geometryKind(), 3);
}

// ---------------------------------------------------------------------------
// Face removal and uncovering

TEST(FaceRemoval, TableOfChosenFaces)
{
    const double a = 10;
    const struct {
        const char* what;
        const char* tag;
        QString sources;
        int faces;
        int edges;
    } cases[] = {
        {"RemoveFace face 5", "RemoveFace", QStringLiteral("<Source id=\"0\" face=\"5\"/>"), 5, 12},
        {"UncoverFace face 5: its edges stay", "UncoverFace", QStringLiteral("<Source id=\"0\" face=\"5\"/>"), 5, 12},
        {"no face attribute: face 0", "RemoveFace", QStringLiteral("<Source id=\"0\"/>"), 5, 12},
        {"faces 1 and 3 found before the first removal", "RemoveFace",
         QStringLiteral("<Source id=\"0\" face=\"1\"/><Source id=\"0\" face=\"3\"/>"), 4, 11},
        {"the same face twice: once", "UncoverFace",
         QStringLiteral("<Source id=\"0\" face=\"2\"/><Source id=\"0\" face=\"2\"/>"), 5, 12},
        {"-1 and 6 skipped, still a sheet", "RemoveFace",
         QStringLiteral("<Source id=\"0\" face=\"-1\"/><Source id=\"0\" face=\"6\"/>"), 6, 12},
        {"an unknown model drops its face: face 4 stays paired with A", "RemoveFace",
         QStringLiteral("<Source id=\"8\" face=\"1\"/><Source id=\"0\" face=\"4\"/>"), 5, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        const QString op = QStringLiteral("<Operation name=\"%1\" id=\"1\" relativeCS=\"-1\"><Sources>%2</Sources>"
                                          "<Targets/></Operation>")
                               .arg(QLatin1String(c.tag), c.sources);
        p.load(single(0, QStringLiteral("A"), {0, 1}), cuboid(0, 0, 0, 0, 0, a, a, a) + op);
        const Modeller::Body& body = p.single(0)->body();
        EXPECT_EQ(faceCount(body), c.faces);
        EXPECT_EQ(edgeCount(body), c.edges);
        expectRelative(area(body), c.faces * a * a);
        EXPECT_TRUE(body.isSheet());
    }
}

TEST(FaceRemoval, RemovingDropsTheFreeEdgesThatUncoveringKeeps)
{
    // A single square: removed, nothing is left; uncovered, its four edges.
    for (const char* tag : {"RemoveFace", "UncoverFace"}) {
        SCOPED_TRACE(tag);
        Project p;
        p.load(single(0, QStringLiteral("A"), {0, 1}),
               rectangle(0, 0, 0, 0, 0, 4, 3) + operation(QString::fromLatin1(tag), 1, {0}, {}));
        const Modeller::Body& body = p.single(0)->body();
        EXPECT_EQ(faceCount(body), 0);
        const bool uncover = QLatin1String(tag) == QLatin1String("UncoverFace");
        EXPECT_EQ(edgeCount(body), uncover ? 4 : 0);
        if (uncover)
            expectRelative(length(body), 14.0);
    }
}

TEST(FaceRemoval, AGroupModelIsLeftAlone)
{
    for (const char* tag : {"RemoveFace", "UncoverFace"}) {
        SCOPED_TRACE(tag);
        Project p;
        p.load(single(0, QStringLiteral("A"), {0, 3}) + model(QStringLiteral("Group"), 2, QStringLiteral("G"), {2, 3, 4}),
               cuboid(0, 0, 0, 0, 0, 10, 10, 10) + operation(QStringLiteral("CreateGroup"), 2, {2}, {}) +
                   operation(QStringLiteral("Group"), 3, {2}, {0}) + operation(QString::fromLatin1(tag), 4, {2}, {}));
        EXPECT_EQ(faceCount(p.single(0)->body()), 6);
        EXPECT_FALSE(p.single(0)->body().isSheet());
        expectRelative(volume(p.single(0)->body()), 1000.0);
    }
}

TEST(FaceRemoval, WritingPairsEachSourceWithItsFace)
{
    Project p;
    p.load(single(0, QStringLiteral("A"), {}) + single(1, QStringLiteral("B"), {}),
           QStringLiteral("<Operation name=\"RemoveFace\" id=\"1\" relativeCS=\"-1\"><Sources><Source id=\"0\" "
                          "face=\"2\"/><Source id=\"1\" face=\"3\"/></Sources></Operation>"),
           false);
    auto* op = dynamic_cast<CFDTDOperation*>(p.operations.at(0));
    // A source added later has no face entry: it is written with -1.
    op->sources().append(p.modelAt(0));
    QDomDocument d;
    const QDomElement e = op->writeXml(d);
    QStringList faces;
    for (QDomElement s = e.firstChildElement(QStringLiteral("Sources")).firstChildElement(); !s.isNull();
         s = s.nextSiblingElement())
        faces << s.attribute(QStringLiteral("face"));
    EXPECT_EQ(faces, (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("-1")}));
}

// ---------------------------------------------------------------------------
// Project

TEST(Project, ASquareWireAlongMinusZSplitsTheTopFace)
{
    const struct {
        const char* what;
        QString attributes;
        QString linear;
        int faces;
        const char* printed;
    } cases[] = {
        {"along -z over 10", QString(),
         QStringLiteral("<Linear><Direction auto=\"0\" x=\"0\" y=\"0\" z=\"-1\" ux=\"3\" uy=\"3\" uz=\"3\"/>"
                        "<Distance value=\"10\" unit=\"3\"/></Linear>"),
         7, "1\n"},
        {"a negative distance reverses +z", QString(),
         QStringLiteral("<Linear><Direction auto=\"0\" x=\"0\" y=\"0\" z=\"1\" ux=\"3\" uy=\"3\" uz=\"3\"/>"
                        "<Distance value=\"-10\" unit=\"3\"/></Linear>"),
         7, "1\n"},
        {"the loop's plane normal replaces the direction (auto)", QString(),
         QStringLiteral("<Linear><Direction auto=\"1\" x=\"1\" y=\"0\" z=\"0\" ux=\"3\" uy=\"3\" uz=\"3\"/>"
                        "<Distance value=\"-10\" unit=\"3\"/></Linear>"),
         7, "1\n"},
        {"too short to reach the box", QString(),
         QStringLiteral("<Linear><Direction auto=\"0\" x=\"0\" y=\"0\" z=\"-1\" ux=\"3\" uy=\"3\" uz=\"3\"/>"
                        "<Distance value=\"2\" unit=\"3\"/></Linear>"),
         6, "1\n"},
        {"a zero direction: nothing, and nothing printed", QString(),
         QStringLiteral("<Linear><Direction auto=\"0\" x=\"0\" y=\"0\" z=\"0\" ux=\"3\" uy=\"3\" uz=\"3\"/>"
                        "<Distance value=\"10\" unit=\"3\"/></Linear>"),
         6, ""},
        {"onto the nearest part of the body", QStringLiteral("bynorm=\"1\""), QString(), 7, "1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        testing::internal::CaptureStdout();
        p.load(single(1, QStringLiteral("W"), {1}) + single(0, QStringLiteral("A"), {0, 2}),
               cuboid(0, 0, 0, 0, 0, 10, 10, 10) +
                   polyline(1, 1, {{3, 3, 15}, {7, 3, 15}, {7, 7, 15}, {3, 7, 15}, {3, 3, 15}}) +
                   operation(QStringLiteral("Project"), 2, {0}, {1}, c.attributes, c.linear));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.printed);
        const Modeller::Body& body = p.single(0)->body();
        expectRelative(volume(body), 1000.0);
        std::vector<Modeller::Face> faces;
        ASSERT_TRUE(Modeller::getFaces(body, faces).ok());
        EXPECT_EQ(static_cast<int>(faces.size()), c.faces);
        int squares = 0;
        for (const Modeller::Face& f : faces)
            squares += std::fabs(area(f) - 16.0) < 1e-6 ? 1 : 0;
        EXPECT_EQ(squares, c.faces == 7 ? 1 : 0);
    }
}

TEST(Project, EveryTargetIsCountedAndOnlySingleTargetsImprint)
{
    Project p;
    testing::internal::CaptureStdout();
    p.load(single(1, QStringLiteral("W"), {1}) + single(3, QStringLiteral("M"), {4}) +
               model(QStringLiteral("Group"), 2, QStringLiteral("G"), {3, 5}) +
               single(0, QStringLiteral("A"), {0, 2}),
           cuboid(0, 0, 0, 0, 0, 10, 10, 10) +
               polyline(1, 1, {{3, 3, 15}, {7, 3, 15}, {7, 7, 15}, {3, 7, 15}, {3, 3, 15}}) +
               operation(QStringLiteral("Project"), 2, {0}, {2, 1}, QString(),
                         QStringLiteral("<Linear><Direction auto=\"0\" x=\"0\" y=\"0\" z=\"-1\" ux=\"3\" uy=\"3\" "
                                        "uz=\"3\"/><Distance value=\"10\" unit=\"3\"/></Linear>")) +
               operation(QStringLiteral("CreateGroup"), 3, {2}, {}) + cuboid(4, 3, 20, 20, 20, 1, 1, 1) +
               operation(QStringLiteral("Group"), 5, {2}, {3}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "1\n2\n");
    EXPECT_EQ(faceCount(p.single(0)->body()), 7);
}

// ---------------------------------------------------------------------------
// Wrap

namespace {

// Cylinder of radius r and height 10 about the z axis.
QString cylinder(int id, int modelId, double r)
{
    return operation(QStringLiteral("CreateCylinder"), id, {modelId}, {}, QStringLiteral("axis=\"2\""),
                     value(QStringLiteral("Radius"), r) + value(QStringLiteral("Height"), 10) +
                         point(QStringLiteral("Center"), 0, 0, 0));
}

QString wrap(int id, int source, const std::vector<int>& targets, const QString& face, const Modeller::Vec3& begin,
             const Modeller::Vec3& direction)
{
    return operation(QStringLiteral("Wrap"), id, {source}, targets, QString(),
                     face + point(QStringLiteral("BeginPosition"), begin.x, begin.y, begin.z) +
                         point(QStringLiteral("WrapDirection"), direction.x, direction.y, direction.z));
}

} // namespace

TEST(Wrap, AStraightLineAlongTheCircumferenceBecomesAQuarterArc)
{
    const double r = 4;
    Project p;
    p.load(single(1, QStringLiteral("L"), {1}) + single(0, QStringLiteral("C"), {0, 2}),
           cylinder(0, 0, r) + polyline(1, 1, {{0, 0, 0}, {0, kPi * r / 2, 0}}) +
               wrap(2, 0, {1}, QStringLiteral("<Face id=\"0\"/>"), {r + 3, 0, 2}, {0, 1, 0}));
    const CFDTDSingle* c = p.single(0);
    ASSERT_TRUE(c->hasBody());
    const Modeller::Body& arc = c->body();
    EXPECT_EQ(faceCount(arc), 0);
    expectRelative(length(arc), kPi * r / 2);
    std::vector<Modeller::Vertex> vertices;
    ASSERT_TRUE(Modeller::getVertices(arc, vertices).ok());
    ASSERT_EQ(vertices.size(), 2u);
    Modeller::Vec3 ends[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Modeller::vertexPosition(vertices[i], ends[i]).ok());
        EXPECT_NEAR(std::hypot(ends[i].x, ends[i].y), r, 1e-9);
    }
    EXPECT_NEAR(ends[0].z, ends[1].z, 1e-9);
    const double turn = std::acos((ends[0].x * ends[1].x + ends[0].y * ends[1].y) / (r * r));
    EXPECT_NEAR(turn, kPi / 2, 1e-9);
    EXPECT_NEAR(ends[0].z, 2.0, 1e-9);
    // Every point of the arc lies at distance r from the axis: its box is
    // the quarter circle's, and points of that circle lie on it.
    Modeller::Box3 b = box(arc);
    EXPECT_NEAR(b.high.x, r, 1e-6);
    EXPECT_NEAR(b.high.y, r, 1e-6);
    EXPECT_NEAR(b.low.x, 0.0, 1e-6);
    EXPECT_NEAR(b.low.y, 0.0, 1e-6);
    for (int k = 1; k < 8; ++k) {
        const double phi = kPi / 2 * k / 8;
        double d = 1;
        ASSERT_TRUE(Modeller::entityPointDistance(arc, Modeller::Vec3(r * std::cos(phi), r * std::sin(phi), ends[0].z),
                                                  d)
                        .ok());
        EXPECT_NEAR(d, 0.0, 1e-7) << k;
    }
}

TEST(Wrap, CasesThatLeaveTheBodyAsItWas)
{
    const struct {
        const char* what;
        QString primitive;
        QString face;
        std::vector<int> targets;
        Modeller::Vec3 direction;
        const char* message; // empty: none
    } cases[] = {
        {"no Face child", cylinder(0, 0, 4), QString(), {1}, {0, 1, 0}, ""},
        {"face out of range", cylinder(0, 0, 4), QStringLiteral("<Face id=\"3\"/>"), {1}, {0, 1, 0}, ""},
        {"zero direction", cylinder(0, 0, 4), QStringLiteral("<Face id=\"0\"/>"), {1}, {0, 0, 0}, ""},
        {"a sphere's face", sphere(0, 0, 0, 0, 0, 4), QStringLiteral("<Face id=\"0\"/>"), {1}, {0, 1, 0},
         "is not planar, cylindrical or conical"},
        {"only a group target: nothing wrapped", cylinder(0, 0, 4), QStringLiteral("<Face id=\"0\"/>"), {2},
         {0, 1, 0}, "wrapped nothing; the model keeps its body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        testing::internal::CaptureStdout();
        p.load(single(1, QStringLiteral("L"), {1}) + model(QStringLiteral("Group"), 2, QStringLiteral("G"), {3, 4}) +
                   single(0, QStringLiteral("C"), {0, 2}),
               c.primitive + polyline(1, 1, {{0, 0, 0}, {0, 3, 0}}) +
                   wrap(2, 0, c.targets, c.face, {7, 0, 5}, c.direction) +
                   operation(QStringLiteral("CreateGroup"), 3, {2}, {}) + operation(QStringLiteral("Group"), 4, {2}, {}));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(p.single(0)->hasBody());
        EXPECT_GT(volume(p.single(0)->body()), 100.0);
        if (*c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("Wrap"), std::string::npos) << out;
    }
}

TEST(Wrap, ALineOnAPlaneKeepsItsLengthAndStartsAtTheNearestPoint)
{
    Project p;
    p.load(single(1, QStringLiteral("L"), {1}) + single(0, QStringLiteral("B"), {0, 2}),
           cuboid(0, 0, 0, 0, 0, 10, 10, 10) + polyline(1, 1, {{50, 50, 50}, {53, 54, 50}}) +
               // Face 5 is z+ (z = 10); the start projects to (2, 3, 10).
               wrap(2, 0, {1}, QStringLiteral("<Face id=\"5\"/>"), {2, 3, 40}, {1, 0, 0}));
    const Modeller::Body& laid = p.single(0)->body();
    expectRelative(length(laid), 5.0);
    const Modeller::Box3 b = box(laid);
    expectNear(b.low, Modeller::Vec3(2, 3, 10), 1e-6);
    expectNear(b.high, Modeller::Vec3(7, 3, 10), 1e-6);
}

// ---------------------------------------------------------------------------
// Vector-law transform

TEST(TransformLaw, LawsMapTheBodyAndThoseThatDoNotEvaluateAreRefusedByName)
{
    const struct {
        const char* what;
        QString attributes;
        double volume;
        Modeller::Vec3 high;
        const char* message; // empty: none
    } cases[] = {
        {"scale and shift", QStringLiteral("x=\"2*x+1\" y=\"y\" z=\"3*z\""), 6.0, {3, 1, 3}, ""},
        {"shear keeps the volume", QStringLiteral("x=\"x+z\""), 1.0, {2, 1, 1}, ""},
        {"functions of constants", QStringLiteral("x=\"x*cos(0)\" y=\"y+2*exp(0)\""), 1.0, {1, 3, 1}, ""},
        {"a non-affine law keeping the volume", QStringLiteral("x=\"x+0.1*z*z\""), 1.0, {1.1, 1, 1}, ""},
        {"a text that does not parse", QStringLiteral("x=\"2*(x\""), 1.0, {1, 1, 1}, "cannot be evaluated"},
        {"a project parameter is not a law variable", QStringLiteral("x=\"a*x\""), 1.0, {1, 1, 1},
         "cannot be evaluated"},
        {"a flat map", QStringLiteral("z=\"0\""), 1.0, {1, 1, 1}, "flattens the body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        g_parameterValues.insert(QStringLiteral("a"), 2.0);
        testing::internal::CaptureStdout();
        p.load(single(0, QStringLiteral("A"), {0, 1}),
               cuboid(0, 0, 0, 0, 0, 1, 1, 1) + operation(QStringLiteral("Transform"), 1, {0}, {}, c.attributes));
        const std::string out = testing::internal::GetCapturedStdout();
        expectRelative(volume(p.single(0)->body()), c.volume);
        expectNear(box(p.single(0)->body()).high, c.high);
        if (*c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
            EXPECT_NE(out.find("Transform 1 of model A"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}
