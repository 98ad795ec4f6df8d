#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>

#include "frame/CFDTDUtility.h"
#include "mesh/CFDTDKeyPointList.h"
#include "mesh/MeshOptions.h"

namespace {

CFDTDKeyPointList readList(const QString& attributes)
{
    QDomDocument document;
    EXPECT_TRUE(bool(document.setContent(QStringLiteral("<KeyPoints %1/>").arg(attributes))));
    CFDTDKeyPointList list;
    list.readXml(document.documentElement());
    return list;
}

} // namespace

TEST(KeyPointList, AxisWithoutElementKeepsItsDefaults)
{
    const CFDTDKeyPointList list;
    EXPECT_EQ(list.maximum().storedValue(), 0.0);
    EXPECT_EQ(list.ratio(), 1.05);
    EXPECT_FALSE(list.isUniform());
    EXPECT_EQ(list.precision(), 1);
    EXPECT_EQ(list.direction(), 0);
}

TEST(KeyPointList, RatioFollowsItsTypeAndTheMissingTypeRule)
{
    struct Case {
        const char* attributes;
        double ratio;
    };
    const Case cases[] = {
        {"ratio=\"1.5\"", 3.0},
        {"ratio=\"1.5\" ratiotype=\"3\"", 1.5},
        {"ratio=\"1.5\" ratiotype=\"1\"", 1.2},
        {"ratio=\"1.5\" ratiotype=\"0\"", 1.05},
        {"ratio=\"1.5\" ratiotype=\"2\"", 2.0},
        {"ratio=\"-2\" ratiotype=\"7\"", 1.0},
        {"ratiotype=\"7\"", 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readList(QLatin1String(c.attributes)).ratio(), c.ratio) << c.attributes;
}

TEST(KeyPointList, EmptyUnitTakesTheProjectUnitOfReadingTime)
{
    const int32_t saved = g_projectLengthUnit;
    g_projectLengthUnit = 3;
    const CFDTDKeyPointList mm = readList(QStringLiteral("maximum=\"2\" maxUnit=\"\" direction=\"Z\" uniform=\"1\""));
    g_projectLengthUnit = 1;
    const CFDTDKeyPointList um = readList(QStringLiteral("maximum=\"2\" direction=\"Y\""));
    const CFDTDKeyPointList cm = readList(QStringLiteral("maximum=\"2\" maxUnit=\"4\" direction=\"y\" precision=\"3\""));
    g_projectLengthUnit = saved;
    EXPECT_EQ(mm.maximum().unit(), 3);
    EXPECT_EQ(mm.maximum().storedValue(), 2.0);
    EXPECT_EQ(mm.direction(), 2);
    EXPECT_TRUE(mm.isUniform());
    EXPECT_EQ(um.maximum().unit(), 1);
    EXPECT_EQ(um.direction(), 1);
    EXPECT_EQ(cm.maximum().unit(), 4);
    EXPECT_EQ(cm.direction(), 0); // only upper-case letters name an axis
    EXPECT_EQ(cm.precision(), 3);
}

TEST(MeshOptionsDomain, MaxEdgeRatioIsReadFromTheDomainChild)
{
    resetMeshOptions();
    EXPECT_EQ(optMaxEdgeRatio, 5.0);
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(QStringLiteral("<Options><Domain maxedgeratio=\"2.5\"/></Options>"))));
    readMeshOptions(document.documentElement());
    EXPECT_EQ(optMaxEdgeRatio, 2.5);
    ASSERT_TRUE(bool(document.setContent(QStringLiteral("<Options><Domain/></Options>"))));
    readMeshOptions(document.documentElement());
    EXPECT_EQ(optMaxEdgeRatio, 2.5); // an absent attribute leaves the option
    resetMeshOptions();
    EXPECT_EQ(optMaxEdgeRatio, 5.0);
}
