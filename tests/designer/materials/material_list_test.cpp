#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <memory>
#include <vector>

#include "frame/ProjectRefusal.h"
#include "materials/CFDTDMaterial.h"
#include "materials/CFDTDMaterialList.h"

namespace {

// A "Material" element with a file id and a permittivity.
QString material(int id, double epsilon, const QString& name = QStringLiteral("m"))
{
    return QStringLiteral("<Material name=\"%1\" id=\"%2\"><Epsilon x=\"%3\" y=\"%3\" z=\"%3\"/></Material>")
        .arg(name)
        .arg(id)
        .arg(epsilon);
}

void read(CFDTDMaterialList& list, const QString& children, bool append = true)
{
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(QStringLiteral("<Materials>%1</Materials>").arg(children))));
    list.readXml(document.documentElement(), append);
}

std::vector<int32_t> listIds(CFDTDMaterialList& list)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < list.count(); ++i)
        ids.push_back(list.at(i)->id());
    return ids;
}

using Pairs = std::vector<MaterialIdPair>;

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
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 3)->epsilon().x, 3.0);
    EXPECT_FALSE(ProjectRefusal::isRefused());
}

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
        list.appendOwned(std::move(m));
    }
    read(list, material(40, 2));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.duplicateIds(), (Pairs{{40, 1}}));
}

TEST_F(MaterialListTest, MaterialWithoutIdPairsFromZero)
{
    read(list, material(4, 2) + QStringLiteral("<Material name=\"noid\"><Epsilon x=\"5\" y=\"5\" z=\"5\"/></Material>"));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{4, 0}, {0, 1}}));
}

TEST_F(MaterialListTest, SecondReadRenumbersAndDropsEarlierPairs)
{
    read(list, material(7, 2) + material(3, 3));
    list.at(0)->setId(50);
    list.at(1)->setId(60);
    read(list, material(8, 3) + material(2, 9));
    EXPECT_EQ(listIds(list), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{8, 1}, {2, 2}}));

    read(list, material(1, 11), false); // without append the list starts empty
    EXPECT_EQ(listIds(list), (std::vector<int32_t>{0}));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{1, 0}}));
}

TEST_F(MaterialListTest, UnknownTagsAndOtherNodesLeaveNoPair)
{
    read(list, QStringLiteral("<!-- note -->text<materialfreq name=\"x\" id=\"1\"/><Matter id=\"2\"/>") + material(3, 2));
    EXPECT_EQ(list.duplicateIds(), (Pairs{{3, 0}}));
    EXPECT_FALSE(ProjectRefusal::isRefused());
}

TEST_F(MaterialListTest, MaterialKindsNotBuiltYetAreRefusedByName)
{
    const char* kinds[] = {"MaterialFreq",  "MaterialPlasma",  "MaterialDebye",
                           "MaterialDrude", "MaterialLorentz", "MaterialParametric"};
    for (const char* kind : kinds) {
        list.clear(true);
        const QString text = material(1, 2) + QStringLiteral("<%1 name=\"lossy\" id=\"2\"><Epsilon x=\"2\" y=\"2\" z=\"2\"/></%1>").arg(QLatin1String(kind));
        testing::internal::CaptureStdout();
        read(list, text, false);
        const std::string out = testing::internal::GetCapturedStdout();
        const QString line = QStringLiteral("Material lossy: %1 is not supported yet.").arg(QLatin1String(kind));
        EXPECT_EQ(out, line.toStdString() + "\n");
        EXPECT_TRUE(ProjectRefusal::isRefused()) << kind;
        EXPECT_EQ(ProjectRefusal::takeLines(), QStringList{line});
        EXPECT_EQ(list.count(), 1) << kind;
        EXPECT_EQ(list.duplicateIds(), (Pairs{{1, 0}})) << kind;
    }
}

TEST_F(MaterialListTest, FileIdWithoutPairFindsNoMaterial)
{
    read(list, material(0, 2) + material(7, 3));
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), -1), nullptr);
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 5), nullptr);
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 0), list.at(0)); // a model without the attribute
    EXPECT_EQ(list.findMaterial(list.duplicateIds(), 7), list.at(1));
    // A pair whose list id names no listed material finds none.
    EXPECT_EQ(list.findMaterial(Pairs{{7, 9}}, 7), nullptr);
}
