// Models: reading the model element, clone transforms, single-body builds,
// copies inside the domain, and faceting.

#include <QDomDocument>
#include <gtest/gtest.h>

#include <cmath>

#include "settings/run/FieldFreqSettings.h"
#include "operations/CFDTDOperationGroup.h"
#include "mesh/MeshOptions.h"
#include "support/model_test_support.h"

using namespace ModelTest;

namespace {

QDomElement parse(QDomDocument& d, const QString& xml)
{
    EXPECT_TRUE(d.setContent(xml)) << xml.toStdString();
    return d.documentElement();
}

} // namespace

TEST(ModelElement, AttributesAndChildren)
{
    struct Case {
        QString xml;
        QString name;
        int id;
        bool pec;
        double transparency;
        bool hidden;
        int keyPtMode;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("<Single/>"), QString(), 0, false, 0.0, false, 2},
        {QStringLiteral("<Single name=\"A\" id=\"4\" pec=\"1\" transparent=\"0.25\" hide=\"2\"/>"),
         QStringLiteral("A"), 4, true, 0.25, true, 2},
        {QStringLiteral("<Single voidKeyPt=\"1\"/>"), QString(), 0, false, 0.0, false, 1},
        {QStringLiteral("<Single voidKeyPt=\"1\" keyPtSearchMode=\"3\"/>"), QString(), 0, false, 0.0, false, 3},
        {QStringLiteral("<Single voidKeyPt=\"0\"/>"), QString(), 0, false, 0.0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        QDomDocument d;
        CFDTDSingle m(QStringLiteral("temp"));
        m.readXml(parse(d, c.xml));
        EXPECT_EQ(m.name(), c.name);
        EXPECT_EQ(m.id(), c.id);
        EXPECT_EQ(m.isPec(), c.pec);
        EXPECT_DOUBLE_EQ(m.transparency(), c.transparency);
        EXPECT_EQ(m.isHidden(), c.hidden);
        EXPECT_EQ(m.keyPtSearchMode(), c.keyPtMode);
    }

    QDomDocument d;
    CFDTDSingle m(QStringLiteral("temp"));
    EXPECT_EQ(m.color().red, 255);
    m.readXml(parse(d, QStringLiteral("<Single><Color red=\"10\"/>"
                                      "<CurrentOnSurface enabled=\"1\"><MaxLength/></CurrentOnSurface></Single>")));
    EXPECT_EQ(m.color().red, 10);
    EXPECT_EQ(m.color().green, 0);
    EXPECT_EQ(m.color().alpha, 255);
    EXPECT_TRUE(m.surfaceCurrentSetting().enabled);
    EXPECT_DOUBLE_EQ(m.surfaceCurrentSetting().maxLength.storedValue(), -1.0);
    EXPECT_EQ(m.surfaceCurrentSetting().maxLength.unit(), 3);

    QDomDocument d2;
    m.readXml(parse(d2, QStringLiteral("<Single><CurrentOnSurface enabled=\"0\"/></Single>")));
    EXPECT_FALSE(m.surfaceCurrentSetting().enabled);
}

// ---------------------------------------------------------------------------
// Clone transforms

TEST(CloneTransforms, WithoutASetUpAModelHasTheIdentityOnly)
{
    CFDTDModel m(QStringLiteral("m"));
    CloneSetup setup;
    setup.mode = -1;
    setup.entries.resize(2);
    m.setCloneSetup(setup);
    m.updateCloneTransforms();
    ASSERT_EQ(m.cloneTransforms().size(), 1u);
    EXPECT_TRUE(m.cloneTransforms()[0].isIdentity());
    EXPECT_DOUBLE_EQ(m.cloneAmplitudes()[0], 1.0);
    EXPECT_DOUBLE_EQ(m.cloneDelays()[0], 0.0);
    EXPECT_TRUE(m.cloneSetup().entries.empty());
}

TEST(CloneTransforms, OffsetsOnlyIgnoreAnglesAndReferencePoint)
{
    CFDTDModel m(QStringLiteral("m"));
    CloneSetup setup;
    setup.mode = 0;
    setup.refPoint[0] = 7.0f;
    CloneRecord r;
    r.translation = Modeller::Vec3(1, 0, 0);
    r.angle1 = 45.0;
    setup.entries.push_back(r);
    m.setCloneSetup(setup);
    m.updateCloneTransforms();
    ASSERT_EQ(m.cloneTransforms().size(), 2u);
    EXPECT_TRUE(m.cloneTransforms()[0].isIdentity());
    expectNear(m.cloneTransforms()[1].apply(Modeller::Vec3(0, 0, 0)), Modeller::Vec3(1, 0, 0), 1e-12);
    expectNear(m.cloneTransforms()[1].apply(Modeller::Vec3(0, 1, 0)), Modeller::Vec3(1, 1, 0), 1e-12);
}

TEST(CloneTransforms, OrderTurnAboutTheReferencePointThenTranslateThenTheGroup)
{
    // A member with one own copy (90 degrees about z around (1, 0, 0), then
    // +10 in x) in a group whose own array holds the identity and a move by
    // +100 in x. Results in the order (own 0, parent 0), (own 0, parent 1),
    // (own 1, parent 0), (own 1, parent 1); the copy is turned before it is
    // moved, and the group's placement comes last.
    CFDTDModel member(QStringLiteral("member"));
    CFDTDGroup group(QStringLiteral("group"));
    CFDTDOperationGroup grouping;
    grouping.sources().append(&group);
    grouping.targets().append(&member);
    member.operations().append(&grouping);

    CloneSetup own;
    own.mode = 3;
    own.refPoint[0] = 1.0f;
    CloneRecord turn;
    turn.angle3 = 90.0;
    turn.translation = Modeller::Vec3(10, 0, 0);
    turn.amplitude = 2.0;
    turn.delay = 1e-9;
    own.entries.push_back(turn);
    member.setCloneSetup(own);

    CloneSetup array;
    array.mode = 0;
    CloneRecord lift;
    lift.translation = Modeller::Vec3(100, 0, 0);
    lift.amplitude = 0.5;
    lift.delay = 3e-9;
    array.entries.push_back(lift);
    group.setCloneSetup(array);

    member.updateCloneTransforms();
    const auto& t = member.cloneTransforms();
    ASSERT_EQ(t.size(), 4u);
    const Modeller::Vec3 p(2, 0, 0);
    expectNear(t[0].apply(p), Modeller::Vec3(2, 0, 0), 1e-12);
    expectNear(t[1].apply(p), Modeller::Vec3(102, 0, 0), 1e-12);
    // (2,0,0) about (1,0,0) by 90 degrees: (1,1,0); then +10 in x.
    expectNear(t[2].apply(p), Modeller::Vec3(11, 1, 0), 1e-12);
    expectNear(t[3].apply(p), Modeller::Vec3(111, 1, 0), 1e-12);
    EXPECT_DOUBLE_EQ(member.cloneAmplitudes()[1], 0.5);
    EXPECT_DOUBLE_EQ(member.cloneAmplitudes()[2], 2.0);
    EXPECT_DOUBLE_EQ(member.cloneAmplitudes()[3], 1.0);
    EXPECT_DOUBLE_EQ(member.cloneDelays()[3], 4e-9);
    member.operations().clear(false);
}

// ---------------------------------------------------------------------------
// Single-body builds and copies

TEST(SingleModel, HistoryNotStartingWithAPrimitiveBuildsNoBody)
{
    Project p;
    testing::internal::CaptureStdout();
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {1, 0}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) +
               operation(QStringLiteral("Move"), 1, {0}, {}, QString(),
                         QStringLiteral("<Delta x=\"1\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(p.single(0)->hasBody());
    EXPECT_NE(out.find("does not start with a primitive"), std::string::npos) << out;
}

TEST(SingleModel, GeometryKindAndTheLumpedElementBoundingBox)
{
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}) +
               model(QStringLiteral("Single"), 1, QStringLiteral("B"), {1}) +
               model(QStringLiteral("Single"), 2, QStringLiteral("C"), {2}),
           sphere(0, 0, 0, 0, 0, 2) + sphere(1, 1, 0, 0, 0, 2) +
               operation(QStringLiteral("CreateRectangle"), 2, {2}, {}, QString(),
                         value(QStringLiteral("Width"), 4) + value(QStringLiteral("Height"), 2) +
                             point(QStringLiteral("RefPoint"), 0, 0, 0)),
           false);
    p.single(1)->setLumpedElement(std::make_unique<CFDTDObject>(QStringLiteral("Resistor")));
    p.single(2)->setLumpedElement(std::make_unique<CFDTDObject>(QStringLiteral("Resistor")));
    for (int i = 0; i < 3; ++i)
        p.modelAt(i)->build();

    EXPECT_EQ(p.single(0)->geometryKind(), 3);
    EXPECT_NEAR(volume(p.single(0)->body()), 4.0 / 3.0 * 3.141592653589793 * 8.0, 1e-6 * 33.5);
    // With a lumped element the body becomes the block of its box.
    EXPECT_NEAR(volume(p.single(1)->body()), 64.0, 1e-9);
    expectNear(box(p.single(1)->body()).low, Modeller::Vec3(-2, -2, -2));
    // A flat box gives a wire along its diagonal.
    ASSERT_TRUE(p.single(2)->hasBody());
    EXPECT_EQ(p.single(2)->geometryKind(), 2);
    double length = 0.0;
    ASSERT_TRUE(Modeller::lengthOf(p.single(2)->body(), length).ok());
    const Modeller::Box3 b = box(p.single(2)->body());
    EXPECT_NEAR(length, b.size().length(), 1e-9);
    double v = 1.0;
    EXPECT_TRUE(Modeller::volumeOf(p.single(2)->body(), v).ok());
    EXPECT_NEAR(v, 0.0, 1e-12);
}

TEST(SingleModel, ALumpedElementOnAPointLeavesNoBodyWithAWarning)
{
    // The box of a point is a point: neither the wire nor the block of the
    // lumped element can be made from it.
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("P"), {0}),
           operation(QStringLiteral("CreatePoint"), 0, {0}, {}, QString(), point(QStringLiteral("Position"), 1, 2, 3)),
           false);
    p.single(0)->build();
    ASSERT_TRUE(p.single(0)->hasBody());
    p.single(0)->releaseBody();
    p.single(0)->setLumpedElement(std::make_unique<CFDTDObject>(QStringLiteral("Resistor")));
    testing::internal::CaptureStdout();
    p.single(0)->build();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(p.single(0)->hasBody());
    EXPECT_NE(out.find("the lumped element of model P has no wire or block: make wire:"), std::string::npos) << out;
}

TEST(SingleModel, CopiesOutsideTheDomainAreDroppedAndOutOfRangeCopiesHaveUnitWeights)
{
    Project p;
    p.addSystem(0, 0, 0, 0);
    // Copies at x + 11 (box [11, 12], outside [0, 10]) and x + 9 ([9, 10]:
    // touching counts as inside).
    const QString clones = QStringLiteral(
        "<Clones>"
        "<Clone amplitude=\"2\"><Delta x=\"11\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone amplitude=\"3\"><Delta x=\"9\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>"
        "<Delay value=\"4\" unit=\"2\"/></Clone>"
        "</Clones>");
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + operation(QStringLiteral("SoftClone"), 1, {0}, {}, QString(), clones, 0));
    CFDTDSingle* a = p.single(0);
    a->updateCloneTransforms();
    EXPECT_EQ(a->cloneCount(), 2);
    a->prepareCopies(Modeller::Vec3(0, 0, 0), Modeller::Vec3(10, 10, 10));
    ASSERT_EQ(a->copyCount(), 1);
    expectNear(box(a->copy(0)).low, Modeller::Vec3(9, 0, 0));
    EXPECT_DOUBLE_EQ(a->copyAmplitude(0), 3.0);
    EXPECT_DOUBLE_EQ(a->copyDelay(0), 4e-6);
    for (int index : {-1, 1, 5}) {
        EXPECT_DOUBLE_EQ(a->copyAmplitude(index), 1.0);
        EXPECT_DOUBLE_EQ(a->copyDelay(index), 1.0);
        EXPECT_TRUE(a->copy(index).isNull());
    }
    Modeller::Body moved = a->cloneBody(0);
    expectNear(box(moved).low, Modeller::Vec3(11, 0, 0));
    EXPECT_TRUE(a->cloneBody(2).isNull());

    // Releasing twice, and clearing after a release, is harmless.
    a->releaseBody();
    a->releaseBody();
    a->clearCopies();
    EXPECT_EQ(a->copyCount(), 0);
    EXPECT_FALSE(a->hasBody());
    a->updateCloneTransforms();
    EXPECT_EQ(a->cloneCount(), 0); // no body, no clones
}

// ---------------------------------------------------------------------------
// Faceting

namespace {

void expectFacetsWithin(const CFDTDSingle::Facets& f, double maxEdge)
{
    ASSERT_FALSE(f.faces.empty());
    ASSERT_EQ(f.faces.size() % 4, 0u);
    ASSERT_EQ(f.vertices.size(), f.normals.size());
    const size_t n = f.vertices.size() / 3;
    auto at = [&](int32_t i) {
        return Modeller::Vec3(f.vertices[3 * static_cast<size_t>(i)], f.vertices[3 * static_cast<size_t>(i) + 1],
                              f.vertices[3 * static_cast<size_t>(i) + 2]);
    };
    double longest = 0.0;
    for (size_t t = 0; t < f.faces.size(); t += 4) {
        ASSERT_EQ(f.faces[t], 3);
        for (int c = 0; c < 3; ++c) {
            const int32_t a = f.faces[t + 1 + static_cast<size_t>(c)];
            const int32_t b = f.faces[t + 1 + static_cast<size_t>((c + 1) % 3)];
            ASSERT_GE(a, 0);
            ASSERT_LT(static_cast<size_t>(a), n);
            longest = std::max(longest, (at(a) - at(b)).length());
        }
    }
    EXPECT_LE(longest, maxEdge * (1 + 1e-6));
    for (size_t v = 0; v < n; ++v) {
        const double length = Modeller::Vec3(f.normals[3 * v], f.normals[3 * v + 1], f.normals[3 * v + 2]).length();
        EXPECT_TRUE(std::fabs(length - 1.0) < 1e-5 || length == 0.0) << length;
    }
    // Every vertex appears once.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            ASSERT_GT((at(static_cast<int32_t>(i)) - at(static_cast<int32_t>(j))).length(), 1e-7);
}

} // namespace

TEST(Faceting, EveryTriangleEdgeIsWithinTheMaximumLength)
{
    struct Case {
        const char* what;
        QString primitive;
        double maxEdge;
    };
    const std::vector<Case> cases = {
        {"box 10 x 4 x 2, edges of at most 1.5", cuboid(0, 0, 0, 0, 0, 10, 4, 2), 1.5},
        {"sphere of radius 3, edges of at most 0.8", sphere(0, 0, 1, 2, 3, 3), 0.8},
        {"box with a long thin side, edges of at most 0.3", cuboid(0, 0, 0, 0, 0, 5, 0.5, 0.5), 0.3},
        {"rectangular sheet 4 x 2, edges of at most 0.5",
         operation(QStringLiteral("CreateRectangle"), 0, {0}, {}, QString(),
                   value(QStringLiteral("Width"), 4) + value(QStringLiteral("Height"), 2) +
                       point(QStringLiteral("RefPoint"), 0, 0, 0)),
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}), c.primitive);
        CFDTDSingle::Facets f;
        ASSERT_TRUE(p.single(0)->facet(c.maxEdge, -1, f));
        expectFacetsWithin(f, c.maxEdge);
    }
}

TEST(Faceting, BoxMeshIsClosedAndItsAreaIsExact)
{
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}), cuboid(0, 0, 0, 0, 0, 3, 2, 1));
    CFDTDSingle::Facets f;
    ASSERT_TRUE(p.single(0)->facet(0.7, -1, f));
    double area = 0.0;
    std::map<std::pair<int, int>, int> edgeUse;
    auto at = [&](int32_t i) {
        return Modeller::Vec3(f.vertices[3 * static_cast<size_t>(i)], f.vertices[3 * static_cast<size_t>(i) + 1],
                              f.vertices[3 * static_cast<size_t>(i) + 2]);
    };
    for (size_t t = 0; t < f.faces.size(); t += 4) {
        const int32_t a = f.faces[t + 1], b = f.faces[t + 2], c = f.faces[t + 3];
        area += 0.5 * (at(b) - at(a)).cross(at(c) - at(a)).length();
        const int32_t corner[3] = {a, b, c};
        for (int e = 0; e < 3; ++e) {
            const int u = corner[e], v = corner[(e + 1) % 3];
            ++edgeUse[{std::min(u, v), std::max(u, v)}];
        }
    }
    EXPECT_NEAR(area, 2 * (3 * 2 + 3 * 1 + 2 * 1), 1e-4);
    // A conforming closed mesh uses every edge exactly twice.
    for (const auto& e : edgeUse)
        ASSERT_EQ(e.second, 2);
}

TEST(Faceting, IndicesOutsideTheCopiesAndMissingBodiesGiveNothing)
{
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}), cuboid(0, 0, 0, 0, 0, 1, 1, 1));
    CFDTDSingle::Facets f;
    f.faces = {7};
    EXPECT_FALSE(p.single(0)->facet(0.5, 0, f)); // no copies prepared
    EXPECT_EQ(f.faces.size(), 1u);                // untouched
    EXPECT_FALSE(p.single(0)->facet(0.0, -1, f)); // no usable edge length
    p.single(0)->releaseBody();
    EXPECT_FALSE(p.single(0)->facet(0.5, -1, f));
}

TEST(Faceting, SurfaceCurrentEdgeLength)
{
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}), cuboid(0, 0, 0, 0, 0, 10, 10, 10));
    CFDTDSingle* a = p.single(0);
    const int32_t savedLevel = optFreqLevel;
    const int32_t savedUnit = g_projectLengthUnit;
    optFreqLevel = 4;
    g_projectLengthUnit = 3;
    struct Case {
        const char* what;
        std::vector<double> list;
        double to;
        int32_t unit;
        double expected;
    };
    const Case cases[] = {
        {"list up to 10 GHz", {1, 10, 5}, 0, 3, 299792458.0147872 / 10e9 / 4 / 1e-3},
        {"empty list: its to", {}, 10, 3, 299792458.0147872 / 10e9 / 4 / 1e-3},
        {"list in MHz", {3000}, 99, 2, 299792458.0147872 / 3e9 / 4 / 1e-3},
        {"values not above 0 only", {-5, 0}, 10, 3, 0.0},
        {"unit outside the table", {10}, 10, 6, 0.0},
    };
    for (const Case& c : cases) {
        fieldFreqSettings.reset();
        fieldFreqSettings.list = c.list;
        fieldFreqSettings.to = c.to;
        fieldFreqSettings.unit = c.unit;
        EXPECT_NEAR(a->surfaceCurrentEdgeLength(), c.expected, 1e-9) << c.what;
    }
    fieldFreqSettings.reset();
    fieldFreqSettings.to = 10;
    EXPECT_NEAR(a->surfaceCurrentEdgeLength(), 7.4948, 1e-4);
    // A maximum length of 2 cm is 20 mm, whatever the frequencies.
    a->surfaceCurrentSetting().maxLength.setStoredValue(2.0);
    a->surfaceCurrentSetting().maxLength.setUnit(4);
    EXPECT_NEAR(a->surfaceCurrentEdgeLength(), 20.0, 1e-12);
    // Neither: no length; faceting falls back to the body's size with a warning.
    a->surfaceCurrentSetting().maxLength.setStoredValue(-1.0);
    fieldFreqSettings.reset();
    EXPECT_EQ(a->surfaceCurrentEdgeLength(), 0.0);
    testing::internal::CaptureStdout();
    CFDTDSingle::Facets f;
    EXPECT_TRUE(a->facetForSurfaceCurrent(-1, f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no field-output frequency"), std::string::npos);
    optFreqLevel = savedLevel;
    g_projectLengthUnit = savedUnit;
}

TEST(Faceting, ACopyIsFacetedWhereItLies)
{
    Project p;
    p.addSystem(0, 0, 0, 0);
    const QString clones = QStringLiteral(
        "<Clones><Clone amplitude=\"1\"><Delta x=\"20\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone></Clones>");
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 1}),
           cuboid(0, 0, 0, 0, 0, 2, 2, 2) + operation(QStringLiteral("SoftClone"), 1, {0}, {}, QString(), clones, 0));
    CFDTDSingle* a = p.single(0);
    a->prepareCopies(Modeller::Vec3(-50, -50, -50), Modeller::Vec3(50, 50, 50));
    ASSERT_EQ(a->copyCount(), 1);
    CFDTDSingle::Facets f;
    ASSERT_TRUE(a->facet(0.9, 0, f));
    expectFacetsWithin(f, 0.9);
    float lowest = 1e9f, highest = -1e9f;
    for (size_t i = 0; i < f.vertices.size(); i += 3) {
        lowest = std::min(lowest, f.vertices[i]);
        highest = std::max(highest, f.vertices[i]);
    }
    EXPECT_NEAR(lowest, 20.0f, 1e-5f);
    EXPECT_NEAR(highest, 22.0f, 1e-5f);
}

TEST(SingleModel, ModelsThatUseEachOtherAreBuiltOnceWithAWarning)
{
    // A unites B into itself, and B subtracts A: building A must end.
    Project p;
    testing::internal::CaptureStdout();
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0, 2}) +
               model(QStringLiteral("Single"), 1, QStringLiteral("B"), {1, 3}),
           cuboid(0, 0, 0, 0, 0, 1, 1, 1) + cuboid(1, 1, 0, 0, 0, 2, 1, 1) +
               operation(QStringLiteral("Unite"), 2, {0}, {1}) + operation(QStringLiteral("Subtract"), 3, {1}, {0}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not built again"), std::string::npos) << out;
}

TEST(Faceting, EachFaceGetsAtLeastTheEdgeLevelOfLines)
{
    // With a generous maximum length, optEdgeLevel 5 still splits each face:
    // the 10 x 2 sides into edges of at most 2, the 2 x 2 ends into at most 0.4.
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}), cuboid(0, 0, 0, 0, 0, 10, 2, 2));
    const int32_t savedLevel = optEdgeLevel;
    optEdgeLevel = 5;
    CFDTDSingle::Facets f;
    const bool ok = p.single(0)->facet(100.0, -1, f);
    optEdgeLevel = savedLevel;
    ASSERT_TRUE(ok);
    expectFacetsWithin(f, 2.0);
    auto at = [&](int32_t i) {
        return Modeller::Vec3(f.vertices[3 * static_cast<size_t>(i)], f.vertices[3 * static_cast<size_t>(i) + 1],
                              f.vertices[3 * static_cast<size_t>(i) + 2]);
    };
    int endTriangles = 0;
    for (size_t t = 0; t < f.faces.size(); t += 4) {
        const Modeller::Vec3 a = at(f.faces[t + 1]), b = at(f.faces[t + 2]), c = at(f.faces[t + 3]);
        if (std::fabs(a.x) > 1e-6 || std::fabs(b.x) > 1e-6 || std::fabs(c.x) > 1e-6)
            continue;
        ++endTriangles;
        EXPECT_LE((a - b).length(), 0.4 + 1e-6);
        EXPECT_LE((b - c).length(), 0.4 + 1e-6);
        EXPECT_LE((c - a).length(), 0.4 + 1e-6);
    }
    EXPECT_GT(endTriangles, 8);
}

TEST(Faceting, AnEdgeLengthFarBelowTheBodySizeIsRefused)
{
    Project p;
    p.load(model(QStringLiteral("Single"), 0, QStringLiteral("A"), {0}), cuboid(0, 0, 0, 0, 0, 1000, 1000, 1000));
    CFDTDSingle::Facets f;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.single(0)->facet(0.01, -1, f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("too small"), std::string::npos) << out;
    EXPECT_TRUE(f.faces.empty());
}
