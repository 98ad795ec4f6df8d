#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "version/CFDTDVersionControl.h"

namespace {

// Loads a record from the given file text.
CFDTDVersionControl loadText(const QByteArray& text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("VEXOVC.xml");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    CFDTDVersionControl record;
    record.load(path);
    return record;
}

QByteArray document(const char* body, const char* root = R"(type="versioncontrol" version="1.00.00")")
{
    return QByteArray("<?xml version=\"1.0\"?>\n<Document ") + root + ">" + body + "</Document>";
}

QByteArray caseforge(const char* major, const char* minor, const char* release)
{
    return document(QString(R"(<Modules><CASEFORGE><Version major="%1" minor="%2" release="%3"/></CASEFORGE></Modules>)")
                        .arg(major, minor, release)
                        .toUtf8()
                        .constData());
}

void expectDefaults(const CFDTDVersionControl& record)
{
    EXPECT_EQ(record.platform(), QString("Unknown"));
    EXPECT_TRUE(record.url().isEmpty());
    EXPECT_EQ(record.lastUpdateDate(), QDate(1900, 1, 1));
    EXPECT_EQ(record.updateInterval(), -1);
    EXPECT_TRUE(record.modules().isEmpty());
}

} // namespace

TEST(VersionControl, WithoutFileEverythingStaysDefault)
{
    CFDTDVersionControl record;
    record.load(QStringLiteral("/nonexistent/VEXOVC.xml"));
    expectDefaults(record);
    EXPECT_EQ(record.moduleVersion("CASEFORGE", true), QString("7.90.01"));
    EXPECT_EQ(record.moduleVersion("CASEFORGE", false), QString("7.90"));
    EXPECT_EQ(record.moduleVersion("SOLVER", true), QString("Not Available"));
}

TEST(VersionControl, RejectedFilesLeaveDefaults)
{
    const QByteArray files[] = {
        "this is not xml <",
        document("<Platform value=\"Linux\"/>", R"(type="versioncontrol" version="1.00.01")"),
        document("<Platform value=\"Linux\"/>", R"(type="VersionControl" version="1.00.00")"),
        document("<Platform value=\"Linux\"/>", R"(version="1.00.00")"),
        "<document type=\"versioncontrol\" version=\"1.00.00\"><Platform value=\"Linux\"/></document>",
    };
    for (const QByteArray& text : files) {
        const CFDTDVersionControl record = loadText(text);
        expectDefaults(record);
    }
}

TEST(VersionControl, ReadsFieldsAndLaterElementsWin)
{
    const CFDTDVersionControl record = loadText(document(R"(
        <Platform value="Win"/><Platform value="Linux"/>
        <URL value="http://example.invalid/"/>
        <UpdateInterval value="30"/>
        <LastUpdateDate year="2020" month="2" day="29"/>
        <!-- a comment --> text
        <Unknown value="1"/>
        <Modules>
          <SOLVER><Filename value="a.exe"/><Version major="2" minor="3" release="4"/>
                  <ReleaseDate year="2019" month="12" day="1"/></SOLVER>
          <SOLVER><Filename value="b.exe"/></SOLVER>
          <EMPTY><Other/></EMPTY>
        </Modules>)"));
    EXPECT_EQ(record.platform(), QString("Linux"));
    EXPECT_EQ(record.url(), QString("http://example.invalid/"));
    EXPECT_EQ(record.updateInterval(), 30);
    EXPECT_EQ(record.lastUpdateDate(), QDate(2020, 2, 29));
    ASSERT_EQ(record.modules().keys(), QStringList{"SOLVER"});
    const ModuleVersionInfo solver = record.modules().value("SOLVER");
    EXPECT_EQ(solver.filename, QString("b.exe"));
    EXPECT_EQ(solver.major, 2);
    EXPECT_EQ(solver.minor, 3);
    EXPECT_EQ(solver.release, 4);
    EXPECT_EQ(solver.releaseDate, QDate(2019, 12, 1));
    EXPECT_EQ(record.moduleVersion("SOLVER", false), QString("2.03"));
    EXPECT_EQ(record.moduleVersion("SOLVER", true), QString("2.03.04"));
    EXPECT_EQ(record.moduleVersion("solver", true), QString("Not Available"));
}

TEST(VersionControl, MissingAttributesReadAsEmptyOrZero)
{
    const CFDTDVersionControl record = loadText(document(R"(<Platform/><UpdateInterval/>
        <Modules><TOOL><Filename value="t"/></TOOL><OTHER><Version/></OTHER></Modules>)"));
    EXPECT_TRUE(record.platform().isEmpty());
    EXPECT_EQ(record.updateInterval(), 0);
    // A module without a Version element has no version.
    EXPECT_EQ(record.moduleVersion("TOOL", true), QString("Not Available"));
    EXPECT_EQ(record.moduleVersion("OTHER", true), QString("0.00.00"));
}

TEST(VersionControl, CaseforgeFloorsAndFormatting)
{
    struct Case {
        const char* major;
        const char* minor;
        const char* release;
        const char* withRelease;
        const char* without;
    };
    const Case cases[] = {
        {"8", "5", "3", "8.90.03", "8.90"},     {"7", "95", "12", "7.95.12", "7.95"},
        {"-4", "-1", "-9", "7.90.01", "7.90"},  {"12", "123", "100", "12.123.100", "12.123"},
        {"7", "90", "0", "7.90.01", "7.90"},
    };
    for (const Case& c : cases) {
        const CFDTDVersionControl record = loadText(caseforge(c.major, c.minor, c.release));
        EXPECT_EQ(record.moduleVersion("CASEFORGE", true), QString(c.withRelease));
        EXPECT_EQ(record.moduleVersion("CASEFORGE", false), QString(c.without));
    }
}

TEST(VersionControl, OtherModulesPlainFormatAndNegatives)
{
    struct Case {
        const char* version;
        const char* withRelease;
        const char* without;
    };
    const Case cases[] = {
        {R"(major="3" minor="0" release="0")", "3.00.00", "3.00"},
        {R"(major="2" minor="123" release="10")", "2.123.10", "2.123"},
        {R"(major="1" minor="2" release="-1")", "Not Available", "Not Available"},
        {R"(major="-1" minor="2" release="3")", "Not Available", "Not Available"},
        {R"(major="x" minor="" release="9")", "0.00.09", "0.00"},
    };
    for (const Case& c : cases) {
        const CFDTDVersionControl record =
            loadText(document(QString("<Modules><TOOL><Version %1/></TOOL></Modules>").arg(c.version).toUtf8().constData()));
        EXPECT_EQ(record.moduleVersion("TOOL", true), QString(c.withRelease)) << c.version;
        EXPECT_EQ(record.moduleVersion("TOOL", false), QString(c.without)) << c.version;
    }
}
