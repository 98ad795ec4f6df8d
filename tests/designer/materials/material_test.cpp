/*
 * Checks one CFDTDMaterial at a time: reading it from XML, writing it back, comparing, cloning and
 * handing out values per axis. The helpers parse a text into an element, build a material from it
 * and compare a vector by component. Two rules run through the tests: an absent child differs from
 * a child with absent attributes, and sameness looks at the class, the vectors and the density but
 * not at the descriptive fields.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <memory>

#include "frame/SceneNumbers.h"
#include "materials/CFDTDMaterial.h"

namespace {

// The caller supplies the document so that it outlives the returned element. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value; the text is printed if
// parsing fails.
QDomElement parse(QDomDocument& document, const QString& text)
{
    const auto result = document.setContent(text);
    EXPECT_TRUE(bool(result)) << text.toStdString();
    return document.documentElement();
}

// The document ends with this function while the material is used afterwards. The name "temp" is
// only a start value, which readXml replaces, even with an empty name.
std::unique_ptr<CFDTDMaterial> readMaterial(const QString& text)
{
    QDomDocument document;
    auto material = std::make_unique<CFDTDMaterial>(QStringLiteral("temp"));
    material->readXml(parse(document, text));
    return material;
}

// EXPECT_DOUBLE_EQ allows a few rounding steps, not a free tolerance. A failure is reported at a
// line in this helper, so the call it came from is not named.
void expectVector(const MaterialVector& v, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

// A material kind of its own, as the loss-tangent and dispersive kinds are.
class OtherKindMaterial : public CFDTDMaterial {
public:
    // Adds no data, so in a comparison only its class can set it apart from a plain material.
    OtherKindMaterial() : CFDTDMaterial(QStringLiteral("other")) {}
};

} // namespace

TEST(Material, ElementWithoutAttributesReadsEmptyZeroAndFalse)
{
    auto m = readMaterial(QStringLiteral("<Material/>"));
    EXPECT_TRUE(m->name().isEmpty());
    EXPECT_TRUE(m->detail().isEmpty());
    EXPECT_EQ(m->id(), 0);
    EXPECT_EQ(m->priority(), 0.0);
    EXPECT_FALSE(m->isIsotropic());
    EXPECT_EQ(m->density(), 0.0);
    // Absent children keep the constructor's vectors.
    expectVector(m->epsilon(), 1, 1, 1);
    expectVector(m->sigma(), 0, 0, 0);
    expectVector(m->mu(), 1, 1, 1);
    expectVector(m->magneticSigma(), 0, 0, 0);
    // Absent attributes are not number errors; they simply read as zero.
    EXPECT_FALSE(SceneNumbers::hasErrors());
}

TEST(Material, ChildrenSetTheirVectorsMissingComponentsReadZeroLastChildWins)
{
    auto m = readMaterial(QStringLiteral(
        "<Material name=\"FR4\" id=\"12\" detail=\"board\" priority=\"2.5\" isotropic=\"3\" density=\"1850\">"
        "<Epsilon x=\"4.4\"/>"
        "<Sigma x=\"1\" y=\"2\" z=\"3\"/><Sigma x=\"0.5\" y=\"0.25\" z=\"0.125\"/>"
        "<Mu x=\"2\" y=\"3\" z=\"4\"/>"
        "<Musigma x=\"7\" y=\"8\" z=\"9\"/>"
        "<epsilon x=\"99\" y=\"99\" z=\"99\"/>"
        "</Material>"));
    EXPECT_EQ(m->name(), QStringLiteral("FR4"));
    EXPECT_EQ(m->id(), 12);
    EXPECT_EQ(m->detail(), QStringLiteral("board"));
    EXPECT_EQ(m->priority(), 2.5);
    // The attribute is "3", so any check for exactly 1 would fail here; a non-zero number reads as
    // true.
    EXPECT_TRUE(m->isIsotropic());
    EXPECT_EQ(m->density(), 1850.0);
    expectVector(m->epsilon(), 4.4, 0, 0); // only x given; the lower-case tag is ignored
    // The second Sigma replaces the first as a whole; nothing of 1, 2, 3 remains.
    expectVector(m->sigma(), 0.5, 0.25, 0.125);
    expectVector(m->mu(), 2, 3, 4);
    expectVector(m->magneticSigma(), 7, 8, 9);
}

TEST(Material, WrittenElementReadsBackToTheSameValues)
{
    CFDTDMaterial source(QStringLiteral("glass"));
    // The components within each vector differ, so a swapped axis or a mix-up of two vectors would
    // show after the round trip.
    source.setId(4);
    source.setEpsilon(4.5, 5.5, 6.5);
    source.setSigma(1e-3, 2e-3, 3e-3);
    source.setMu(1.5, 2.5, 3.5);
    source.setMagneticSigma(7, 8, 9);
    source.setDensity(2500);
    source.setPriority(3);
    source.setDetail(QStringLiteral("soda lime"));
    source.setIsotropic(false);

    QDomDocument document;
    QDomElement e = source.writeXml(document);
    EXPECT_EQ(e.tagName(), QStringLiteral("Material"));
    QStringList children;
    // Walks the direct child elements in document order, which fixes both the tag names and the
    // order in which they are written.
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName();
    EXPECT_EQ(children, (QStringList{"Epsilon", "Sigma", "Mu", "Musigma"}));
    // False is written out as "0", not left off.
    EXPECT_EQ(e.attribute("isotropic"), QStringLiteral("0"));

    CFDTDMaterial back(QStringLiteral("temp"));
    back.readXml(e);
    EXPECT_EQ(back.name(), source.name());
    EXPECT_EQ(back.id(), 4);
    EXPECT_EQ(back.detail(), source.detail());
    EXPECT_EQ(back.priority(), 3.0);
    EXPECT_FALSE(back.isIsotropic());
    EXPECT_EQ(back.density(), 2500.0);
    expectVector(back.epsilon(), 4.5, 5.5, 6.5);
    expectVector(back.sigma(), 1e-3, 2e-3, 3e-3);
    expectVector(back.mu(), 1.5, 2.5, 3.5);
    expectVector(back.magneticSigma(), 7, 8, 9);
}

TEST(Material, SamenessComparesValuesAndDensityOnly)
{
    // One row per changed field. The lambdas capture nothing, so they convert to the plain
    // function pointer in change.
    struct Case {
        const char* what;
        void (*change)(CFDTDMaterial&);
        bool same;
    };
    // The rows for magnetic sigma bracket the tolerance: a shift of 0.5e-5 still counts as the
    // same, 2e-5 does not. It is absolute, not relative: density 1000 and 1000 + 2e-5 differ,
    // though a relative limit of 1e-5 would allow 0.01. NaN compares false with everything, so a
    // test of the form "difference too large" alone would let it pass as equal.
    const Case cases[] = {
        {"name", [](CFDTDMaterial& m) { m.setName("other name"); }, true},
        {"priority", [](CFDTDMaterial& m) { m.setPriority(9); }, true},
        {"detail", [](CFDTDMaterial& m) { m.setDetail("other text"); }, true},
        {"isotropic", [](CFDTDMaterial& m) { m.setIsotropic(false); }, true},
        {"id", [](CFDTDMaterial& m) { m.setId(77); }, true},
        {"magnetic sigma z +0.5e-5", [](CFDTDMaterial& m) { m.setMagneticSigma(0.1, 0.2, 0.3 + 0.5e-5); }, true},
        {"magnetic sigma z +2e-5", [](CFDTDMaterial& m) { m.setMagneticSigma(0.1, 0.2, 0.3 + 2e-5); }, false},
        {"epsilon y", [](CFDTDMaterial& m) { m.setEpsilon(2, 3 + 2e-5, 4); }, false},
        {"sigma x", [](CFDTDMaterial& m) { m.setSigma(0.01 - 2e-5, 0.02, 0.03); }, false},
        {"mu z", [](CFDTDMaterial& m) { m.setMu(1, 1, 1 + 2e-5); }, false},
        {"density", [](CFDTDMaterial& m) { m.setDensity(1000 + 2e-5); }, false},
        {"density NaN", [](CFDTDMaterial& m) { m.setDensity(std::nan("")); }, false},
    };
    for (const Case& c : cases) {
        // Both materials are built anew for each row, so the change of one row cannot leak into
        // the next.
        auto make = [] {
            auto m = std::make_unique<CFDTDMaterial>(QStringLiteral("base"));
            m->setEpsilon(2, 3, 4);
            m->setSigma(0.01, 0.02, 0.03);
            m->setMagneticSigma(0.1, 0.2, 0.3);
            m->setDensity(1000);
            m->setPriority(1);
            m->setDetail(QStringLiteral("text"));
            return m;
        };
        auto a = make();
        auto b = make();
        c.change(*b);
        // Compared in both directions, since the result must not depend on which material is
        // asked.
        EXPECT_EQ(a->isSame(*b), c.same) << c.what;
        EXPECT_EQ(b->isSame(*a), c.same) << c.what;
    }
}

TEST(Material, PlainMaterialIsNeverTheSameAsAnotherKind)
{
    CFDTDMaterial plain(QStringLiteral("plain"));
    OtherKindMaterial other;
    // Both sides hold their constructor's vectors and density, so the class alone makes the
    // difference; the twin below differs in name only and is the same.
    EXPECT_FALSE(plain.isSame(other));
    EXPECT_TRUE(plain.isSame(CFDTDMaterial(QStringLiteral("twin"))));
}

TEST(Material, CloneCopiesValuesAppendsSuffixAndKeepsNoId)
{
    CFDTDMaterial source(QStringLiteral("copper"));
    source.setId(3);
    source.setEpsilon(1, 2, 3);
    source.setSigma(5.8e7, 5.7e7, 5.6e7);
    source.setMu(0.9, 0.8, 0.7);
    source.setMagneticSigma(1, 2, 3);
    source.setDensity(8960);
    source.setPriority(4);
    source.setDetail(QStringLiteral("metal"));
    source.setIsotropic(false);

    // clone returns the base type, so the cast is needed to reach the material's getters. object
    // keeps ownership and copy only borrows it.
    std::unique_ptr<CFDTDObject> object = source.clone();
    auto* copy = dynamic_cast<CFDTDMaterial*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), QStringLiteral("copper_1"));
    // Compared with the id of a new material instead of a literal, so the test holds whatever that
    // start value is; the source's 3 must not be carried over.
    EXPECT_EQ(copy->id(), CFDTDMaterial(QStringLiteral("fresh")).id());
    EXPECT_TRUE(copy->isSame(source));
    // isSame ignores priority, detail and the isotropic flag, so these need checks of their own.
    EXPECT_EQ(copy->priority(), 4.0);
    EXPECT_EQ(copy->detail(), QStringLiteral("metal"));
    EXPECT_FALSE(copy->isIsotropic());
    expectVector(copy->sigma(), 5.8e7, 5.7e7, 5.6e7);

    std::unique_ptr<CFDTDObject> second = copy->clone();
    // The suffix is appended, never counted up: a clone of copper_1 is copper_1_1, not copper_2.
    EXPECT_EQ(second->name(), QStringLiteral("copper_1_1"));
}

TEST(Material, CellValuesTakeTheirAxisInSinglePrecision)
{
    const CFDTDMaterial plain(QStringLiteral("air"));
    const ElectricCellValues air = plain.electricCellValues(1);
    EXPECT_EQ(air.epsilon, 1.0f);
    EXPECT_EQ(air.sigma, 0.0f);
    EXPECT_EQ(air.index, -1);
    EXPECT_EQ(air.density, 0.0f);
    EXPECT_EQ(air.flag, 0);

    CFDTDMaterial m(QStringLiteral("crystal"));
    m.setEpsilon(2.1, 3.1, 4.1);
    m.setSigma(0.1, 0.2, 0.3);
    m.setMu(5.1, 6.1, 7.1);
    m.setMagneticSigma(0.4, 0.5, 0.6);
    m.setDensity(1234.5);
    // These arrays repeat the values set above, indexed by axis: 0 is x, 1 is y and 2 is z.
    const double eps[] = {2.1, 3.1, 4.1}, sig[] = {0.1, 0.2, 0.3};
    const double mu[] = {5.1, 6.1, 7.1}, msig[] = {0.4, 0.5, 0.6};
    for (int axis = 0; axis < 3; ++axis) {
        const ElectricCellValues e = m.electricCellValues(axis);
        // The expected value has to be narrowed too, because 2.1 as a double is not equal to 2.1
        // as a float. The density 1234.5 is exact in both types and needs no cast.
        EXPECT_EQ(e.epsilon, static_cast<float>(eps[axis])) << axis;
        EXPECT_EQ(e.sigma, static_cast<float>(sig[axis])) << axis;
        EXPECT_EQ(e.index, -1);
        EXPECT_EQ(e.density, 1234.5f);
        const MagneticCellValues h = m.magneticCellValues(axis);
        EXPECT_EQ(h.mu, static_cast<float>(mu[axis])) << axis;
        EXPECT_EQ(h.sigma, static_cast<float>(msig[axis])) << axis;
    }
}
