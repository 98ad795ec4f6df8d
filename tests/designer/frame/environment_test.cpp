#include <gtest/gtest.h>

#include <QDomDocument>

#include "frame/CFDTDEnvironment.h"
#include "mesh/MeshOptions.h"

namespace {

CFDTDEnvironment read(const char* xml)
{
    CFDTDEnvironment environment(QStringLiteral("designer.env"));
    QDomDocument document;
    EXPECT_TRUE(document.setContent(QByteArray(xml))) << xml;
    environment.readXml(document.documentElement());
    return environment;
}

} // namespace

TEST(Environment, Defaults)
{
    const CFDTDEnvironment e = read("<Environment/>");
    EXPECT_EQ(e.fileName(), QString("designer.env"));
    EXPECT_TRUE(e.workDir().isNull());
    EXPECT_EQ(e.lengthUnit(), 3);
    EXPECT_DOUBLE_EQ(e.gridSize(), 0.2);
    EXPECT_EQ(e.gridUnit(), 3);
    EXPECT_TRUE(e.openHistory().isEmpty());
    EXPECT_TRUE(e.libraries().isEmpty());
    EXPECT_FALSE(e.pasteCloneParameters());
    EXPECT_FALSE(e.fastMoveRotate());
    EXPECT_EQ(e.compatibilityVersion(), 21);
}

TEST(Environment, LengthUnitTable)
{
    struct Case {
        const char* xml;
        int unit;
    };
    const Case cases[] = {
        {R"(<Environment><Units><Unit name="length" value="7"/></Units></Environment>)", 7},
        {R"(<Environment><Units><Unit name="Length" value="7"/></Units></Environment>)", 3},
        {R"(<Environment><Units><Unit name="length"/></Units></Environment>)", 0},
        {R"(<Environment><Units><Unit name="time" value="2"/><Unit name="length" value="4"/></Units></Environment>)", 4},
        {R"(<Environment><Units><Unit name="length" value="1"/></Units><Units><Unit name="length" value="6"/></Units></Environment>)", 6},
        {R"(<Environment><units><Unit name="length" value="7"/></units></Environment>)", 3},
        {R"(<Environment><Units><Unit name="length" value="42"/></Units></Environment>)", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.xml).lengthUnit(), c.unit) << c.xml;
}

TEST(Environment, CompatibilityVersion)
{
    struct Case {
        const char* xml;
        int version;
    };
    const Case cases[] = {
        {R"(<Environment><Engine><Compatibility version="12"/></Engine></Environment>)", 19},
        {R"(<Environment><Engine><Compatibility/></Engine></Environment>)", 19},
        {R"(<Environment><Engine><Compatibility version="16"/></Engine></Environment>)", 16},
        {R"(<Environment><Engine/></Environment>)", 21},
        {R"(<Environment/>)", 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.xml).compatibilityVersion(), c.version) << c.xml;
}

TEST(Environment, OtherSettingsAndLastOccurrenceWins)
{
    const CFDTDEnvironment e = read(R"(<Environment>
        <Grid size="0.5"/>
        <WorkDir value="/work"/>
        <OpenHistory><Name value="one"/><Name value="two"/></OpenHistory>
        <OpenHistory><Name value="three"/><Other value="x"/></OpenHistory>
        <Libraries><Name value="lib"/></Libraries>
        <Paste><Parameters clone="1"/></Paste>
        <Preview><MoveRotate fast="2"/></Preview>
      </Environment>)");
    EXPECT_DOUBLE_EQ(e.gridSize(), 0.5);
    EXPECT_EQ(e.gridUnit(), 0); // Grid without unit
    EXPECT_EQ(e.workDir(), QString("/work"));
    EXPECT_EQ(e.openHistory(), QStringList{"three"});
    EXPECT_EQ(e.libraries(), QStringList{"lib"});
    EXPECT_TRUE(e.pasteCloneParameters());
    EXPECT_TRUE(e.fastMoveRotate());
}

TEST(MeshOptions, DefaultsAndAttributeByAttributeOverwrite)
{
    resetMeshOptions();
    EXPECT_EQ(optSavingPrecision, 7);
    EXPECT_EQ(optFreqLevel, 4);
    EXPECT_EQ(optEdgeLevel, 3);
    EXPECT_EQ(optBoxingOptions, 0);

    QDomDocument first;
    ASSERT_TRUE(first.setContent(QByteArray(
        R"(<Options><SurfMesh edgeLevel="5"/><MeshSearching mode="1"/><Saving precision="10"/></Options>)")));
    readMeshOptions(first.documentElement());
    QDomDocument second;
    ASSERT_TRUE(second.setContent(QByteArray(R"(<Options><SurfMesh freqLevel="6"/><Unknown/></Options>)")));
    readMeshOptions(second.documentElement());
    EXPECT_EQ(optEdgeLevel, 5);
    EXPECT_EQ(optFreqLevel, 6);
    EXPECT_EQ(optBoxingOptions, 5);
    EXPECT_EQ(optSavingPrecision, 10);

    QDomDocument third;
    ASSERT_TRUE(third.setContent(QByteArray(R"(<Options><MeshSearching mode="2"/></Options>)")));
    readMeshOptions(third.documentElement());
    EXPECT_EQ(optBoxingOptions, 0);
    resetMeshOptions();
    EXPECT_EQ(optSavingPrecision, 7);
}
