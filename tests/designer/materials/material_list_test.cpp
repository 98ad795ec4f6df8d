/*
 * Feeds small XML fragments to a CFDTDMaterialList and checks which materials it keeps, which ids
 * they get and how ids from the file map to ids in the list. The material() helper writes one
 * element, read() wraps the elements in a root and hands it to readXml, and listIds() and
 * duplicateIds() expose the outcome. In each pair the file id comes first and the list id second,
 * and findMaterial follows such a pair to the material. The later tests do the same with the
 * loss-tangent, parametric and dispersive kinds, where the class decides along with the values.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <memory>
#include <typeinfo>
#include <vector>

#include "frame/ProjectRefusal.h"
#include "materials/CFDTDMaterial.h"
#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialDrude.h"
#include "materials/CFDTDMaterialFreq.h"
#include "materials/CFDTDMaterialList.h"
#include "materials/CFDTDMaterialLorentz.h"
#include "materials/CFDTDMaterialParametric.h"
#include "materials/CFDTDMaterialPlasma.h"

namespace {

// A "Material" element with a file id and a permittivity.
QString material(int id, double epsilon, const QString& name = QStringLiteral("m"))
{
    // The marker %3 stands three times but is filled by one arg call, so x, y and z are equal:
    // material(7, 2) gives id="7" and 2 on all three axes. The name goes in first, so it must not
    // hold a marker such as %2, which a later arg would fill.
    return QStringLiteral("<Material name=\"%1\" id=\"%2\"><Epsilon x=\"%3\" y=\"%3\" z=\"%3\"/></Material>")
        .arg(name)
        .arg(id)
        .arg(epsilon);
}

// Must return void because of the ASSERT inside. A failed ASSERT leaves only this helper; the
// calling test goes on with a list that was not read.
void read(CFDTDMaterialList& list, const QString& children, bool append = true)
{
    QDomDocument document;
    // XML allows one root element, so the fragments need the wrapper before they can be parsed
    // together.
    ASSERT_TRUE(bool(document.setContent(QStringLiteral("<Materials>%1</Materials>").arg(children))));
    list.readXml(document.documentElement(), append);
}

// Collects the ids stored in the materials, in list order, so a comparison with {0, 1, 2} shows
// that each id equals its position.
std::vector<int32_t> listIds(CFDTDMaterialList& list)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < list.count(); ++i)
        ids.push_back(list.at(i)->id());
    return ids;
}

using Pairs = std::vector<MaterialIdPair>;

// The list is new for every test, but the refusal lines are reached without an object and would
// outlast it, so they are taken both before and after each test.
struct MaterialListTest : ::testing::Test {
    void SetUp() override { ProjectRefusal::takeLines(); }
    void TearDown() override { ProjectRefusal::takeLines(); }
    CFDTDMaterialList list;
};

} // namespace

TEST_F(MaterialListTest, DistinctMaterialsTakeTheirPositionsAsIds)
{
    read(list, material(7, 2) + material(3, 3) + material(9, 4));
    EXPECT_EQ(listIds(list), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{7, 0}, {3, 1}, {9, 2}}));
    // File id 3 leads through the pair {3, 1} to the material at position 1, whose permittivity is
    // 3.
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 3)->epsilon().x, 3.0);
    EXPECT_FALSE(ProjectRefusal::isRefused());
}

// The names differ and the values agree, so the name plays no part in merging. The first entry
// keeps its name, and both file ids lead to it.
TEST_F(MaterialListTest, IdenticalMaterialsAreMergedIntoTheFirst)
{
    read(list, material(5, 2, "a") + material(9, 2, "b"));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0)->name(), QStringLiteral("a"));
    EXPECT_EQ(list.at(0)->id(), 0);
    EXPECT_EQ(list.duplicateIds(), (Pairs{{5, 0}, {9, 0}}));
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 9), list.at(0));
}

TEST_F(MaterialListTest, LastMatchingMaterialWins)
{
    // Two equal materials already listed (handed to the list directly).
    for (const char* name : {"first", "second"}) {
        auto m = std::make_unique<CFDTDMaterial>(QLatin1String(name));
        m->setEpsilon(2, 2, 2);
        // appendOwned does not merge, which is how two equal entries come to stand side by side.
        // The list takes over ownership of the material.
        list.appendOwned(std::move(m));
    }
    read(list, material(40, 2));
    EXPECT_EQ(list.count(), 2);
    // Both entries match the element; the pair names position 1, not 0, and nothing is added.
    EXPECT_EQ(list.duplicateIds(), (Pairs{{40, 1}}));
}

TEST_F(MaterialListTest, MaterialWithoutIdPairsFromZero)
{
    read(list, material(4, 2) + QStringLiteral("<Material name=\"noid\"><Epsilon x=\"5\" y=\"5\" z=\"5\"/></Material>"));
    // A missing id attribute reads as 0 and is paired like a written one: here 0 is the file id
    // and 1 the position.
    EXPECT_EQ(list.duplicateIds(), (Pairs{{4, 0}, {0, 1}}));
}

TEST_F(MaterialListTest, SecondReadRenumbersAndDropsEarlierPairs)
{
    read(list, material(7, 2) + material(3, 3));
    // Ids that fit no position make it visible that the next read numbers the old entries again,
    // not just the new ones.
    list.at(0)->setId(50);
    list.at(1)->setId(60);
    // Permittivity 3 matches the entry at position 1, giving {8, 1}; permittivity 9 is new and
    // lands at position 2, giving {2, 2}. The pairs for 7 and 3 are gone.
    read(list, material(8, 3) + material(2, 9));
    EXPECT_EQ(listIds(list), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{8, 1}, {2, 2}}));

    read(list, material(1, 11), false); // without append the list starts empty
    EXPECT_EQ(listIds(list), (std::vector<int32_t>{0}));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{1, 0}}));
}

TEST_F(MaterialListTest, UnknownTagsAndOtherNodesLeaveNoPair)
{
    // Tag names are case-sensitive, so materialfreq is not MaterialFreq. Skipped nodes use up no
    // position, which is why the real material still gets 0, and they do not count as a refusal.
    read(list, QStringLiteral("<!-- note -->text<materialfreq name=\"x\" id=\"1\"/><Matter id=\"2\"/>") + material(3, 2));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{3, 0}}));
    EXPECT_FALSE(ProjectRefusal::isRefused());
}

TEST_F(MaterialListTest, LossTangentAndTableKindsAreReadAndMergedOnlyWithTheirOwnKind)
{
    // A plain material, a loss-tangent and a parametric one of the same
    // common values; then copies of the two, the parametric one with another
    // pole limit, and a loss-tangent material of another tangent.
    const QString common = QStringLiteral("<Epsilon x=\"2\" y=\"2\" z=\"2\"/>");
    const QString freq = QStringLiteral("<MaterialFreq name=\"fr4\" id=\"%1\">%2<ETangent x=\"%3\" y=\"%3\" z=\"%3\"/>"
                                        "</MaterialFreq>");
    const QString table = QStringLiteral("<MaterialParametric name=\"soil\" id=\"%1\">%2<X maxpole=\"%3\" unit=\"3\">"
                                         "<Permittivities><Permittivity freq=\"1\" real=\"4\" imag=\"-0.5\"/>"
                                         "</Permittivities></X></MaterialParametric>");
    // Each arg call fills the lowest marker left, so the order has to be id, common children, then
    // tangent or pole limit.
    const QString text = QStringLiteral("<Material name=\"plain\" id=\"10\">%1</Material>").arg(common)
        + freq.arg(11).arg(common).arg(0.02) + table.arg(12).arg(common).arg(1) + freq.arg(13).arg(common).arg(0.02)
        + table.arg(14).arg(common).arg(5) + freq.arg(15).arg(common).arg(0.03);
    read(list, text, false);
    EXPECT_FALSE(ProjectRefusal::isRefused());
    ASSERT_EQ(list.count(), 4);
    // typeid on the dereferenced pointer compares the exact class; a dynamic_cast to the base
    // would accept every derived kind as well.
    EXPECT_EQ(typeid(*list.at(0)), typeid(CFDTDMaterial));
    EXPECT_EQ(typeid(*list.at(1)), typeid(CFDTDMaterialFreq));
    EXPECT_EQ(typeid(*list.at(2)), typeid(CFDTDMaterialParametric));
    EXPECT_EQ(typeid(*list.at(3)), typeid(CFDTDMaterialFreq));
    EXPECT_EQ(list.at(1)->name(), QStringLiteral("fr4"));
    EXPECT_EQ(list.at(2)->name(), QStringLiteral("soil"));
    // 13 repeats 11 and joins position 1. 14 joins 12 at position 2 although its maxpole is 5
    // instead of 1, so the limit is not compared. 15 has tangent 0.03 instead of 0.02 and becomes
    // entry 3.
    EXPECT_EQ(list.duplicateIds(), (Pairs{{10, 0}, {11, 1}, {12, 2}, {13, 1}, {14, 2}, {15, 3}}));
    EXPECT_EQ(dynamic_cast<CFDTDMaterialFreq*>(list.at(3))->electricLossTangent().y, 0.03);
    EXPECT_EQ(dynamic_cast<CFDTDMaterialParametric*>(list.at(2))->real(0), (QList<double>{4}));
}

TEST_F(MaterialListTest, DispersiveKindsAreReadAndMergedOnlyWithTheirOwnKind)
{
    // One element of each kind, every one with the same common values, the
    // plain material first; then a second copy of each dispersive element.
    const QString common = QStringLiteral("<Epsilon x=\"2\" y=\"2\" z=\"2\"/>");
    const QString debye = QStringLiteral("<MaterialDebye name=\"d\" id=\"%1\">%2<X unit=\"0\"><Poles>"
                                         "<Pole rpAtZeroFreq=\"4\" prTime=\"10\"/></Poles></X></MaterialDebye>");
    const QString drude = QStringLiteral("<MaterialDrude name=\"r\" id=\"%1\">%2<X unit=\"3\"><Poles>"
                                         "<Pole resonantFreq=\"10\" relaxationFreq=\"1\"/></Poles></X></MaterialDrude>");
    const QString lorentz = QStringLiteral("<MaterialLorentz name=\"l\" id=\"%1\">%2<X unit=\"3\"><Poles>"
                                           "<Pole rpAtZeroFreq=\"3\" rFreq=\"5\" dCoef=\"0.5\" gFactor=\"1\"/>"
                                           "</Poles></X></MaterialLorentz>");
    const QString plasma = QStringLiteral("<MaterialPlasma name=\"p\" id=\"%1\">%2<ResonantFreq>"
                                          "<X value=\"1\" unit=\"3\"/></ResonantFreq></MaterialPlasma>");
    QString text = QStringLiteral("<Material name=\"plain\" id=\"10\">%1</Material>").arg(common);
    int id = 11;
    for (int copy = 0; copy < 2; ++copy) {
        // arg returns a new string and leaves the template as it is, so the second round can reuse
        // it. The first round takes ids 11 to 14, the second 15 to 18.
        for (const QString& kind : {debye, drude, lorentz, plasma})
            text += kind.arg(id++).arg(common);
    }
    read(list, text, false);
    EXPECT_FALSE(ProjectRefusal::isRefused());
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(typeid(*list.at(0)), typeid(CFDTDMaterial));
    EXPECT_EQ(typeid(*list.at(1)), typeid(CFDTDMaterialDebye));
    EXPECT_EQ(typeid(*list.at(2)), typeid(CFDTDMaterialDrude));
    EXPECT_EQ(typeid(*list.at(3)), typeid(CFDTDMaterialLorentz));
    EXPECT_EQ(typeid(*list.at(4)), typeid(CFDTDMaterialPlasma));
    EXPECT_EQ(list.at(1)->name(), QStringLiteral("d")); // the name comes from the element
    // Nine elements leave five entries. Each id of the second round maps like the one four below
    // it: 16 goes to position 2, as 12 does.
    EXPECT_EQ(list.duplicateIds(),
              (Pairs{{10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 1}, {16, 2}, {17, 3}, {18, 4}}));
    auto* readDebye = dynamic_cast<CFDTDMaterialDebye*>(list.at(1));
    ASSERT_NE(readDebye, nullptr);
    EXPECT_EQ(readDebye->prTime(0), (QList<double>{10}));
}

TEST_F(MaterialListTest, FileIdWithoutPairFindsNoMaterial)
{
    read(list, material(0, 2) + material(7, 3));
    // Neither -1 nor 5 was read, so no pair matches and the result is null, not a default
    // material.
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), -1), nullptr);
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 5), nullptr);
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 0), list.at(0)); // a model without the attribute
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 7), list.at(1));
    // A pair whose list id names no listed material finds none.
    EXPECT_EQ(list.findMaterial(Pairs{{7, 9}}, 7), nullptr);
}
