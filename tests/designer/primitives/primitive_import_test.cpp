// Imported bodies: BREP and STEP texts from a file or from the project file
// itself, scaled into the project unit, refused names and formats, and the
// geometry kind of the model.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/stat.h>
#include <string>

#include "support/model_test_support.h"
#include "support/primitive_test_support.h"
#include "frame/GenerateCase.h"
#include "frame/CFDTDSingle.h"
#include "primitives/CFDTDCreateCustom.h"

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Vec3;

namespace {

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(PRIMITIVE_BODIES_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

class ImportPrimitive : public PrimitiveFixture {
protected:
    void SetUp() override
    {
        PrimitiveFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        m_savedFolder = g_projectFolder;
        g_projectFolder = m_folder.path();
        for (const char* name : {"box.brep", "box_metres.step", "sheet.brep", "wire.brep"}) {
            QFile f(m_folder.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(fixture(name));
        }
    }
    void TearDown() override
    {
        g_projectFolder = m_savedFolder;
        PrimitiveFixture::TearDown();
    }

    QTemporaryDir m_folder;
    QString m_savedFolder;
};

QString named(const QString& file)
{
    return operation(QStringLiteral("CreateCustom"), QStringLiteral("satName=\"%1\"").arg(file), QString());
}

QString embedded(const QByteArray& text)
{
    return operation(QStringLiteral("CreateCustom"), QString(),
                     QStringLiteral("<![CDATA[") + QString::fromUtf8(text) + QStringLiteral("]]>"));
}

TEST_F(ImportPrimitive, BoxFromBrepAndStepInEveryForm)
{
    // 20 x 10 x 5 mm from (1, 2, 3); the STEP file holds it in metres.
    const struct {
        const char* what;
        QString xml;
        int unit;
        double scale;
    } rows[] = {
        {"BREP file", named(QStringLiteral("box.brep")), 3, 1},
        {"STEP file", named(QStringLiteral("box_metres.step")), 3, 1},
        {"BREP text", embedded(fixture("box.brep")), 3, 1},
        {"STEP text", embedded(fixture("box_metres.step")), 3, 1},
        {"STEP in cm", named(QStringLiteral("box_metres.step")), 4, 0.1},
        {"BREP in cm (no unit: as written)", named(QStringLiteral("box.brep")), 4, 1},
    };
    for (const auto& r : rows) {
        g_projectLengthUnit = r.unit;
        const Body body = build(r.xml);
        ASSERT_FALSE(body.isNull()) << r.what;
        const double s = r.scale;
        EXPECT_NEAR(volumeOf(body), 1000 * s * s * s, 1e-9 * 1000 * s * s * s) << r.what;
        EXPECT_TRUE(sameBox(boxOf(body), Vec3(1, 2, 3) * s, Vec3(21, 12, 8) * s, 1e-9)) << r.what;
    }
}

TEST_F(ImportPrimitive, EveryBuildIsADistinctCopy)
{
    auto p = readPrimitive(named(QStringLiteral("box.brep")));
    Body first = p->apply(nullptr);
    const Body second = p->apply(nullptr);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_FALSE(first.isSame(second));
    first.release();
    EXPECT_NEAR(volumeOf(second), 1000, 1e-6);
    EXPECT_NEAR(volumeOf(p->apply(nullptr)), 1000, 1e-6);
}

TEST_F(ImportPrimitive, RefusedNamesAndFormats)
{
    QFile other(m_folder.filePath(QStringLiteral("body.sat")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("700 0 1 0\n@33 Some modeller text\n");
    other.close();
    const struct {
        const char* what;
        QString xml;
        const char* reason;
    } rows[] = {
        {"other format", named(QStringLiteral("body.sat")), "is neither a BREP nor a STEP body"},
        {"other format embedded", embedded("700 0 1 0"), "is neither a BREP nor a STEP body"},
        {"..", named(QStringLiteral("../box.brep")), "leaves the project folder"},
        {"absolute", named(m_folder.filePath(QStringLiteral("box.brep"))), "is absolute"},
        {"missing", named(QStringLiteral("none.brep")), "does not exist"},
        {"broken BREP", embedded("CASCADE Topology V3\nnonsense"), "cannot be read"},
    };
    for (const auto& r : rows) {
        auto p = readPrimitive(r.xml);
        auto* custom = dynamic_cast<CFDTDCreateCustom*>(p.get());
        ASSERT_NE(custom, nullptr);
        EXPECT_FALSE(custom->hasBody()) << r.what;
        EXPECT_TRUE(custom->readError().contains(QLatin1String(r.reason))) << r.what << ": "
                                                                            << custom->readError().toStdString();
        EXPECT_TRUE(p->apply(nullptr).isNull()) << r.what;
    }
    // The model's line names the model and the reason, once.
    const struct {
        const char* file;
        const char* reason;
    } named_[] = {{"../box.brep", "the body file name \"../box.brep\" is absolute or leaves the project folder"},
                  {"body.sat", "is neither a BREP nor a STEP body"}};
    for (const auto& r : named_) {
        ModelTest::Project project;
        testing::internal::CaptureStdout();
        project.load(ModelTest::model(QStringLiteral("Single"), 0, QStringLiteral("Imported"), {0}),
                     ModelTest::operation(QStringLiteral("CreateCustom"), 0, {0}, {},
                                          QStringLiteral("satName=\"%1\"").arg(QLatin1String(r.file))));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(project.single(0)->hasBody()) << r.file;
        EXPECT_NE(printed.find("Model Imported: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(r.reason), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
}

// A body file that cannot give a body: what is wrong with it is named, and
// a FIFO or a device is never opened (the test would wait for a writer, or
// read for ever).
TEST_F(ImportPrimitive, UnreadableBodyFilesAreNamed)
{
    const QByteArray box = fixture("box.brep");
    const QByteArray step = fixture("box_metres.step");
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(m_folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
        f.write(bytes);
    };
    write("empty.brep", QByteArray());
    write("blank.brep", "\n  \r\n\t\n");
    write("garbage.brep", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    write("cut_tables.brep", box.left(box.indexOf("Surfaces")));
    write("cut_shapes.brep", box.left(box.indexOf("Sh\n")));
    write("cut_reference.brep", box.left(box.lastIndexOf("+1 0")));
    write("no_shapes.brep", box.left(box.indexOf("TShapes")) + "TShapes 0\n\n+1 0\n");
    write("huge_count.brep", box.left(box.indexOf("TShapes")) + "TShapes 99999999999\n");
    write("cut.step", step.left(step.size() / 2));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder.brep")));
    const QByteArray fifo = QFile::encodeName(m_folder.filePath(QStringLiteral("fifo.brep")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), m_folder.filePath(QStringLiteral("device.brep"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("folder.brep"), m_folder.filePath(QStringLiteral("to_folder.brep"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("gone.brep"), m_folder.filePath(QStringLiteral("dangling.brep"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("box.brep"), m_folder.filePath(QStringLiteral("link.brep"))));

    const struct {
        const char* file;
        const char* reason; // null: the body is read
    } rows[] = {
        {"none.brep", "does not exist"},
        {"folder.brep", "is a folder, not a regular file"},
        {"to_folder.brep", "is a link to a folder, not a regular file"},
        {"empty.brep", "is empty"},
        {"blank.brep", "is empty"},
        {"garbage.brep", "is neither a BREP nor a STEP body"},
        {"cut_tables.brep", "the text is not whole: it ends before its table \"Surfaces\""},
        {"cut_shapes.brep", "the text is not whole: it ends after 32 of its 34 shapes"},
        {"cut_reference.brep", "the text is not whole: it ends without the reference to its shape"},
        {"no_shapes.brep", "the text is not whole: it holds no shape"},
        {"huge_count.brep", "counts more entries than the text can hold"},
        {"cut.step", "cannot be read"},
        {"fifo.brep", "is a FIFO, not a regular file"},
        {"device.brep", "is a link to a device, not a regular file"},
        {"dangling.brep", "is a link to nothing"},
        {"link.brep", nullptr},
    };
    for (const auto& r : rows) {
        auto p = readPrimitive(named(QLatin1String(r.file)));
        auto* custom = dynamic_cast<CFDTDCreateCustom*>(p.get());
        ASSERT_NE(custom, nullptr);
        if (!r.reason) {
            EXPECT_TRUE(custom->hasBody()) << r.file << ": " << custom->readError().toStdString();
            EXPECT_TRUE(custom->readError().isEmpty()) << r.file;
            continue;
        }
        EXPECT_FALSE(custom->hasBody()) << r.file;
        const QString error = custom->readError();
        EXPECT_TRUE(error.contains(QLatin1String(r.reason))) << r.file << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(m_folder.filePath(QLatin1String(r.file)))) << r.file << ": " << error.toStdString();
    }
}

TEST_F(ImportPrimitive, GeometryKindFollowsTheBody)
{
    const struct {
        const char* file;
        int kind;
    } rows[] = {{"box.brep", 3}, {"sheet.brep", 2}, {"wire.brep", 1}};
    for (const auto& r : rows) {
        ModelTest::Project project;
        project.load(ModelTest::model(QStringLiteral("Single"), 0, QStringLiteral("M"), {0}),
                     ModelTest::operation(QStringLiteral("CreateCustom"), 0, {0}, {},
                                          QStringLiteral("satName=\"%1\"").arg(QLatin1String(r.file))));
        ASSERT_TRUE(project.single(0)->hasBody()) << r.file;
        EXPECT_EQ(project.single(0)->geometryKind(), r.kind) << r.file;
    }
}

} // namespace
