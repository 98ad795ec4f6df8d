// The thirteen mesh options and the key points of a "KeyPoints" element.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>

#include "frame/CFDTDUtility.h"
#include "mesh/CFDTDKeyPointList.h"
#include "mesh/MeshOptions.h"

namespace {

void readOptions(const char* text)
{
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(QString::fromLatin1(text)))) << text;
    readMeshOptions(document.documentElement());
}

} // namespace

TEST(MeshOptions, DefaultsAndEveryAttribute)
{
    resetMeshOptions();
    EXPECT_EQ(optMaxEdgeRatio, 5.0);
    EXPECT_EQ(optBoxingOptions, 0);
    EXPECT_EQ(optMaxRatio, 10.0);
    EXPECT_EQ(optMaxGlobalRatio, 20.0);
    EXPECT_EQ(optMaxGlobalDRatio, 10.0);
    EXPECT_EQ(optMaxCellsPerWavelength, 200.0);
    EXPECT_EQ(optMinCellsPerWavelength, 20.0);
    EXPECT_EQ(optCellsInFinestStructure, 2.0);
    EXPECT_EQ(optMaxPeriod, 250);
    EXPECT_EQ(optConductorLevel, 1000.0);
    EXPECT_EQ(optEdgeLevel, 3);
    EXPECT_EQ(optFreqLevel, 4);
    EXPECT_EQ(optSavingPrecision, 7);

    readOptions("<Options><MeshSearching mode=\"1\" maxratio=\"11\" maxglobalratio=\"21\" maxglobaldratio=\"12\""
                " maxncellsperwavelength=\"150\" minncellsperwavelength=\"15\" ncellsinfineststructure=\"3\"/>"
                "<AutoConvergentCondition maxPeriod=\"50\"/><Conductor level=\"5e6\"/><Unknown level=\"1\"/></Options>");
    EXPECT_EQ(optBoxingOptions, 5);
    EXPECT_EQ(optMaxRatio, 11.0);
    EXPECT_EQ(optMaxGlobalRatio, 21.0);
    EXPECT_EQ(optMaxGlobalDRatio, 12.0);
    EXPECT_EQ(optMaxCellsPerWavelength, 150.0);
    EXPECT_EQ(optMinCellsPerWavelength, 15.0);
    EXPECT_EQ(optCellsInFinestStructure, 3.0);
    EXPECT_EQ(optMaxPeriod, 50);
    EXPECT_EQ(optConductorLevel, 5e6);

    // Mode 2 is boxing mode 0 like no mode; absent attributes keep values.
    readOptions("<Options><MeshSearching mode=\"2\"/></Options>");
    EXPECT_EQ(optBoxingOptions, 0);
    EXPECT_EQ(optMaxRatio, 11.0);
    resetMeshOptions();
    EXPECT_EQ(optMaxPeriod, 250);
    EXPECT_EQ(optConductorLevel, 1000.0);
}

TEST(MeshOptions, LaterElementsOverwriteAttributeByAttribute)
{
    resetMeshOptions();
    readOptions("<Options><SurfMesh edgeLevel=\"5\"/></Options>");
    readOptions("<Options><SurfMesh freqLevel=\"6\"/></Options>");
    EXPECT_EQ(optEdgeLevel, 5);
    EXPECT_EQ(optFreqLevel, 6);
    resetMeshOptions();
}

TEST(KeyPoints, ReadAppendedAndSortedByValue)
{
    g_projectLengthUnit = 3;
    CFDTDKeyPointList list;
    EXPECT_TRUE(list.ownsItems());
    QDomDocument first;
    ASSERT_TRUE(bool(first.setContent(QStringLiteral(
        "<KeyPoints direction=\"Y\"><KeyPoint value=\"5\" ratio=\"1.5\" min=\"0.1\" max=\"2\" status=\"3\""
        " ignore=\"1\" permanence=\"0\" priority=\"7\"/><Other value=\"0\"/><KeyPoint value=\"-1\"/>"
        "<KeyPoint value=\"2\" permanence=\"1\"/></KeyPoints>"))));
    list.readXml(first.documentElement());
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.direction(), 1);
    EXPECT_EQ(list.keyPoints()[0].value, -1.0);
    EXPECT_EQ(list.keyPoints()[1].value, 2.0);
    EXPECT_TRUE(list.keyPoints()[1].permanence);
    const CFDTDKeyPoint& last = list.keyPoints()[2];
    EXPECT_EQ(last.value, 5.0);
    EXPECT_EQ(last.ratio, 1.5);
    EXPECT_EQ(last.min, 0.1);
    EXPECT_EQ(last.max, 2.0);
    EXPECT_EQ(last.status, 3);
    EXPECT_EQ(last.priority, 7);
    EXPECT_TRUE(last.ignore);
    EXPECT_FALSE(last.permanence);

    // A second element of the axis appends its key points to the first's.
    QDomDocument second;
    ASSERT_TRUE(bool(second.setContent(QStringLiteral("<KeyPoints><KeyPoint value=\"3\"/></KeyPoints>"))));
    list.readXml(second.documentElement());
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.keyPoints()[2].value, 3.0);
    EXPECT_EQ(list.direction(), 0);
}
