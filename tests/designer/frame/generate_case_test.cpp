#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frame/CFDTDUtility.h"
#include "frame/GenerateCase.h"
#include "mesh/MeshOptions.h"

namespace {

struct DriverTest : ::testing::Test {
    QTemporaryDir dir;
    int32_t savedUnit = g_projectLengthUnit;
    void TearDown() override
    {
        g_projectLengthUnit = savedUnit;
        g_parameterValues.clear();
        resetMeshOptions();
    }
    QString write(const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    GenerationResult run(const QString& path)
    {
        return generateCase(false, path, dir.filePath("out.pcf"), -1, QString());
    }
};

} // namespace

TEST_F(DriverTest, UnreadableOrForeignProjectsAreRefused)
{
    EXPECT_EQ(run(dir.filePath("missing.scn")), GenerationResult::ProjectUnreadable);
    const QByteArray refused[] = {
        "<Document type=\"scene\" version=\"1.00.00\">",
        "",
        "<Document type=\"Scene\" version=\"1.00.00\"/>",
        "<Document type=\"scene\" version=\"1.00.01\"/>",
        "<document type=\"scene\" version=\"1.00.00\"/>",
        "<Document version=\"1.00.00\"/>",
    };
    for (const QByteArray& text : refused)
        EXPECT_EQ(run(write("p.scn", text)), GenerationResult::ProjectUnreadable) << text.constData();
    // Not regular files: a folder, and a FIFO, which an open would wait on
    // for a writer.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.scn"));
    EXPECT_EQ(run(dir.filePath("folder.scn")), GenerationResult::ProjectUnreadable);
    ASSERT_EQ(::mkfifo(dir.filePath("fifo.scn").toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(run(dir.filePath("fifo.scn")), GenerationResult::ProjectUnreadable);
    EXPECT_FALSE(QFile::exists(dir.filePath("out.pcf")));
}

TEST_F(DriverTest, ReadsEnvironmentParametersAndOptions)
{
    const QString path = write("p.scn", R"(<Document type="scene" version="1.00.00">
        <Stamp value="s"/>
        <Arguments><Argument key="w" value="h*2"/><Argument key="h" value="1.5"/></Arguments>
        <Environment><Units><Unit name="length" value="7"/></Units></Environment>
        <Options><Saving precision="9"/></Options>
      </Document>)");
    EXPECT_EQ(run(path), GenerationResult::NoOutput);
    EXPECT_EQ(g_projectLengthUnit, 7);
    EXPECT_EQ(g_parameterValues.value("w"), 3.0);
    EXPECT_EQ(optSavingPrecision, 9);
    EXPECT_EQ(g_projectFolder, QDir(dir.path()).absolutePath());
}

TEST_F(DriverTest, InvalidLengthUnitIsRefusedAndNotUsed)
{
    g_projectLengthUnit = 3;
    const QString path = write("p.scn", R"(<Document type="scene" version="1.00.00">
        <Environment><Units><Unit name="length" value="8"/></Units></Environment></Document>)");
    EXPECT_EQ(run(path), GenerationResult::NoOutput);
    EXPECT_EQ(g_projectLengthUnit, 3);
}
