// The pre-calculation thread: graded padding and the nearest line, the case
// stream's fields, the engine file, and the refusals that leave no case
// file behind.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cmath>

#include "case_support.h"
#include "Modeller_Make.h"
#include "frame/CFDTDModel.h"
#include "frame/CFDTDSingle.h"
#include "mesh/ProgressLine.h"
#include "frame/ParameterTable.h"
#include "mesh/CFDTDMeshAccessory.h"
#include "mesh/CaseStream.h"
#include "mesh/EngineConfigFile.h"
#include "ports/CFDTDOutputPort.h"
#include "settings/lumped/CFDTDResistor.h"
#include "../../solver/support/scratch_path.h"
#include "solver/base/Data_Stream.h"

using CaseTest::Project;

namespace {

std::vector<uint8_t> bytesOf(const QBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data().begin(), buffer.data().end());
}

float f32At(const std::vector<uint8_t>& b, std::size_t at)
{
    const uint32_t bits = uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A folder of its own for one test, removed afterwards.
struct Scratch {
    QString folder;
    explicit Scratch(const char* name) : folder(QString::fromStdString(probe::ScratchPath(name)))
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    ~Scratch() { QDir(folder).removeRecursively(); }
    QString path(const char* file) const { return folder + QLatin1Char('/') + QLatin1String(file); }
};

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

} // namespace

TEST(MeshLines, GradedPaddingGrowsFromTheEdgeCellUpToTheMaximum)
{
    Project p;
    p.lines[0] = {0.0, 1.0, 2.0, 4.0};
    p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\"><X0 value=\"0\" unit=\"3\" distance=\"8\" condition=\"4\"/>"
                                "<X1 value=\"4\" unit=\"3\" distance=\"2\" condition=\"4\"/></Domain>"));
    p.readKeys(0, QStringLiteral("maximum=\"3\" maxUnit=\"3\" ratiotype=\"1\""));
    p.connect();
    p.domain.normalizePadding();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    float smallest = -1.0f;
    p.thread.writeMeshLines(0, smallest, out);
    ASSERT_TRUE(out.ok());
    const std::vector<uint8_t> b = bytesOf(buffer);
    // Start, 8 low widths, 3 interior, 2 high widths (from the 2 mm edge
    // cell: 2.4, then capped at 3).
    ASSERT_EQ(b.size(), 4u * (1 + 8 + 3 + 2));
    EXPECT_FLOAT_EQ(f32At(b, 0), float(0.0 - 17.915904));
    const float expected[] = {3, 3, 2.985984f, 2.48832f, 2.0736f, 1.728f, 1.44f, 1.2f, 1, 1, 2, 2.4f, 2.88f};
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_FLOAT_EQ(f32At(b, 4 * (i + 1)), expected[i]) << "width " << i;
    EXPECT_EQ(smallest, 1.0f);
    // One more centre than lines: the first padding cell's, the interior
    // ones, the first high padding cell's.
    const std::vector<double> centres = p.thread.cellCentres(0);
    const std::vector<double> want = {-0.6, 0.5, 1.5, 3.0, 5.2};
    ASSERT_EQ(centres.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(centres[i], want[i], 1e-12);
}

TEST(MeshLines, WithoutPaddingTheOuterCentresMirrorTheEdgeCells)
{
    Project p;
    p.lines[1] = {0.0, 2.0, 3.0};
    p.connect();
    p.domain.normalizePadding();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    float smallest = -1.0f;
    p.thread.writeMeshLines(1, smallest, out);
    EXPECT_EQ(smallest, 1.0f);
    const std::vector<double> want = {-1.0, 1.0, 2.5, 3.5};
    EXPECT_EQ(p.thread.cellCentres(1), want);
}

TEST(MeshLines, NearestLineTiesGoToTheHigherLine)
{
    Project p;
    p.lines[0] = {0.0, 1.0, 2.0};
    p.connect();
    const struct {
        double x;
        int index;
    } rows[] = {{-3, 0}, {0.5, 1}, {1.5, 2}, {7, 2}, {0.49, 0}, {1.0, 1}};
    for (const auto& r : rows)
        EXPECT_EQ(p.thread.nearestLineIndex(0, r.x), r.index) << r.x;
    EXPECT_EQ(p.thread.nearestLineIndex(3, 0.0), -1);
    EXPECT_EQ(CFDTDPreCalThread::nearestLineIndex(std::vector<double>{}, 1.0), -1);
}

TEST(CaseStreamFields, TextsNameFieldAndRefusedValues)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    out.text(QString());
    out.text(QStringLiteral(""));
    out.text(QStringLiteral("A\u00e9"));
    out.nameField(QStringLiteral("p\u00e9\u4e2d"));
    const std::vector<uint8_t> b = bytesOf(buffer);
    const std::vector<uint8_t> head = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 4, 0, 'A', 0, 0xE9,
                                       0, 0, 1, 0, 'p', 0xE9, '?'};
    ASSERT_EQ(b.size(), head.size() - 3 + 256);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
    EXPECT_TRUE(std::all_of(b.begin() + long(head.size()), b.end(), [](uint8_t c) { return c == 0; }));

    // A name of 300 characters fills the field without terminator.
    QBuffer longBuffer;
    longBuffer.open(QIODevice::WriteOnly);
    Data_Stream longStream(&longBuffer);
    CaseStream longOut(longStream);
    longOut.nameField(QString(300, QLatin1Char('n')));
    EXPECT_EQ(longBuffer.size(), 260);
    EXPECT_EQ(uint8_t(longBuffer.data().back()), uint8_t('n'));

    // Values outside their fields are refused, naming the record and the
    // value, and nothing more is written.
    const struct {
        int kind;
        int64_t value;
        const char* text;
    } rows[] = {{8, 128, "record 16: the count 128 does not fit its 8-bit field"},
                {8, -129, "the count -129 does not fit"},
                {16, 32768, "the count 32768 does not fit its 16-bit field"},
                {17, -1, "the count -1 does not fit its unsigned 16-bit field"},
                {17, 65536, "the count 65536"},
                {32, int64_t(1) << 31, "the count 2147483648"}};
    for (const auto& r : rows) {
        QBuffer b2;
        b2.open(QIODevice::WriteOnly);
        Data_Stream s2(&b2);
        CaseStream o2(s2);
        o2.begin(16);
        if (r.kind == 8)
            o2.i8(r.value, "the count");
        else if (r.kind == 16)
            o2.i16(r.value, "the count");
        else if (r.kind == 17)
            o2.u16(r.value, "the count");
        else
            o2.i32(r.value, "the count");
        o2.end();
        EXPECT_FALSE(o2.ok());
        EXPECT_NE(o2.error().indexOf(QLatin1String(r.text)), -1) << o2.error().toStdString();
        EXPECT_EQ(b2.size(), 1) << "only the tag was written";
    }
    // The stamp's length byte keeps its low 8 bits.
    QBuffer b3;
    b3.open(QIODevice::WriteOnly);
    Data_Stream s3(&b3);
    CaseStream o3(s3);
    o3.i8LowBits(300);
    EXPECT_TRUE(o3.ok());
    EXPECT_EQ(uint8_t(b3.data()[0]), 300 & 0xFF);
}

TEST(EngineFile, LinesNamesAndRemoval)
{
    Scratch dir("engine_file");
    EngineConfig config;
    config.enabled = true;
    config.engine = 0;
    config.sampling = 3;
    config.minFrequency.setStoredValue(0.0);
    config.maxFrequency.setStoredValue(1.0); // GHz
    QFile(dir.path("PELORAConfig.txt")).open(QIODevice::WriteOnly);
    writeEngineConfigFile(dir.folder, config);
    EXPECT_EQ(readLines(dir.path("QWELConfig.txt")),
              (QStringList{"Engine = 0", "MinFreq = 0", "MaxFreq = 1e+09", "Sampling = 3", "5e+06", "5e+08", "1e+09"}));
    EXPECT_FALSE(QFile::exists(dir.path("PELORAConfig.txt")));

    config.engine = 2;
    config.sampling = 0;
    writeEngineConfigFile(dir.folder, config);
    EXPECT_FALSE(QFile::exists(dir.path("QWELConfig.txt")));
    // n = 0: the sampling line and one frequency line.
    EXPECT_EQ(readLines(dir.path("PELORAConfig.txt")),
              (QStringList{"Engine = 2", "MinFreq = 0", "MaxFreq = 1e+09", "Sampling = 0", "1e+07"}));

    config.enabled = false;
    writeEngineConfigFile(dir.folder, config);
    EXPECT_FALSE(QFile::exists(dir.path("QWELConfig.txt")));
    EXPECT_FALSE(QFile::exists(dir.path("PELORAConfig.txt")));
}

// The progress of a case without magnetic materials into a file: of the
// percentages per plane of the conformal section (z planes, then x planes),
// the first and every one at least ProgressLine::kFileStep above the last
// printed, then 100.
inline std::string progressLines(int planes)
{
    std::string out;
    int printed = -1;
    for (int b = 0; b < planes; ++b) {
        const int p = 100 * b / planes;
        if (printed < 0 || p >= printed + ProgressLine::kFileStep) {
            out += std::to_string(p) + "%\n";
            printed = p;
        }
    }
    return out + "100%\n";
}

// A run writes the case file named after the PCF name up to its first dot,
// prints its progress up to 100 % and refreshes the engine file.
TEST(CaseRun, WritesTheCaseFileAndTheEngineFile)
{
    Scratch dir("case_run");
    Project p;
    p.readPcf(QStringLiteral("<PCFName value=\"%1\"/>").arg(dir.path("ant.new.pcf")));
    p.readFrequency(QStringLiteral("<Frequency><QWEL enabled=\"1\" sampling=\"3\" engine=\"1\">"
                                   "<MinFreq value=\"0\" unit=\"3\"/><MaxFreq value=\"1\" unit=\"3\"/></QWEL></Frequency>"));
    p.connect();
    testing::internal::CaptureStdout();
    p.thread.start();
    p.thread.wait();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(p.thread.succeeded()) << p.thread.failureReason().toStdString();
    EXPECT_EQ(printed, progressLines(static_cast<int>(p.lines[2].size() + p.lines[0].size())));
    EXPECT_EQ(p.thread.casePath(), dir.path("ant.pcf"));
    QFile file(dir.path("ant.pcf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_EQ(data.left(8), QByteArray("PCL\x01\x00\x01\xFF\xFF", 8));
    EXPECT_EQ(data.right(3), QByteArray("\xF0\xFF\xFF", 3));
    EXPECT_EQ(readLines(dir.path("QWELConfig.txt")).value(0), QStringLiteral("Engine = 1"));
}

namespace {

// A device that accepts a number of bytes, then refuses every write.
class ShortDevice : public QIODevice {
public:
    explicit ShortDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray data;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 n) override
    {
        if (qint64(data.size()) + n > m_room)
            return -1;
        data.append(bytes, n);
        return n;
    }

private:
    qint64 m_room;
};

// A cube marked as a fine-mesh region (children of its "FineMesh"
// element as given), with fine mesh on in the case settings.
void addRegion(Project& p, const QString& children)
{
    auto* model = new CFDTDSingle(QStringLiteral("fm"));
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makeCuboid(2, 2, 2, body).ok());
    model->setBody(body);
    QDomDocument document;
    auto fine = std::make_unique<CFDTDFineMesh>();
    fine->readXml(CaseTest::element(document, QStringLiteral("<FineMesh enabled=\"1\">%1</FineMesh>").arg(children)));
    model->setMeshAccessory(std::move(fine));
    p.models.append(model);
    p.readPcf(QStringLiteral("<FineMesh enabled=\"1\"/>"));
}

} // namespace

TEST(CaseRefusal, ADeviceThatRefusesWritesEndsTheCase)
{
    for (qint64 room : {0, 5, 40, 300}) {
        Project p;
        p.connect();
        ShortDevice device(room);
        EXPECT_FALSE(p.thread.writeCase(device)) << room;
        EXPECT_TRUE(p.thread.failureReason().contains(QLatin1String("failed"))) << p.thread.failureReason().toStdString();
        EXPECT_LE(device.data.size(), room);
    }
}

// Each refusal: one line naming the file or the value, no case file, the
// engine file of an earlier run left alone.
TEST(CaseRefusal, BadProjectsLeaveNoCaseFile)
{
    struct Row {
        const char* name;
        const char* reason;
        void (*damage)(Project&);
    };
    const Row rows[] = {
        {"missing folder", "does not exist",
         [](Project& p) { p.pcf->setPcfName(QString(p.pcf->pcfName()).replace(QLatin1String("/c.pcf"), QLatin1String("/none/c.pcf"))); }},
        {"40000 lines", "record 16: the x cell count 39999 does not fit its 16-bit field",
         [](Project& p) { p.lines[0] = CaseTest::uniformLines(0.0, 0.01, 40000); }},
        {"no line", "The y axis has no mesh line.", [](Project& p) { p.lines[1].clear(); }},
        // Every case holds the four boxes' records: a driver that hands over
        // none of one is refused, naming it.
        {"no Huygens box", "The project has no Huygens box.", [](Project& p) { p.thread.setHuygensBox(nullptr); }},
        {"no periodic reflection/transmission box", "The project has no periodic reflection/transmission box.",
         [](Project& p) { p.thread.setPbcRtBox(nullptr); }},
        {"no plane wave", "The project has no plane wave.", [](Project& p) { p.thread.setPlaneWave(nullptr); }},
        {"no periodic plane wave", "The project has no periodic plane wave.",
         [](Project& p) { p.thread.setPbcPlaneWave(nullptr); }},
        {"descending", "The z mesh lines are not strictly ascending: 3 follows 4.",
         [](Project& p) { p.lines[2] = {1.0, 4.0, 3.0}; }},
        {"equal", "The x mesh lines are not strictly ascending: 1 follows 1.",
         [](Project& p) { p.lines[0] = {0.0, 1.0, 1.0}; }},
        {"accessory", "Model \"feed\": an accessory is not supported yet.",
         [](Project& p) {
             auto* model = new CFDTDModel(QStringLiteral("feed"));
             model->setAccessory(std::make_unique<CFDTDObject>(QStringLiteral("v1")));
             p.models.append(model);
         }},
        // A port output whose face is normal to no axis would silently lose
        // its S-parameters: it stops the case.
        {"port output off the axes", "Model \"guide\": the port's face is not perpendicular to the x, y or z axis",
         [](Project& p) {
             auto* model = new CFDTDSingle(QStringLiteral("guide"));
             Modeller::Face face;
             Modeller::Body body;
             EXPECT_TRUE(Modeller::makePlanarFace({1, 1, 1}, {5, 1, 5}, {1, 5, 1}, face).ok());
             EXPECT_TRUE(Modeller::makeBodyFromFaces({face}, body).ok());
             model->setBody(body);
             auto port = std::make_unique<CFDTDOutputPort>();
             QDomDocument document;
             port->readXml(CaseTest::element(document, QStringLiteral(
                 "<PortOutput analytic=\"1\"><SelectModes><ModeIdx type=\"0\" idx=\"0\"/></SelectModes>"
                 "</PortOutput>")));
             model->setAccessory(std::move(port));
             p.models.append(model);
         }},
        // The element record holds one direction byte: none for a
        // direction off the axes.
        {"lumped element off the axes", "Model \"r1\": the lumped element's direction 3 is none of 0, 1 and 2",
         [](Project& p) {
             auto* model = new CFDTDSingle(QStringLiteral("r1"));
             Modeller::Body body;
             EXPECT_TRUE(Modeller::makeWire({{1, 1, 1}, {1, 1, 3}}, body).ok());
             model->setBody(body);
             auto resistor = std::make_unique<CFDTDResistor>();
             resistor->setDirection(3);
             model->setLumpedElement(std::move(resistor));
             p.models.append(model);
         }},
        // The solver refines by odd counts only, and its sub-grids hold no
        // magnetic material.
        {"even division", "Model \"fm\": the fine-mesh division 2 along y is not a positive odd number.",
         [](Project& p) { addRegion(p, QStringLiteral("<Division x=\"3\" y=\"2\" z=\"3\"/>")); }},
        {"zero division", "Model \"fm\": the fine-mesh division 0 along x is not a positive odd number.",
         [](Project& p) { addRegion(p, QStringLiteral("<Division x=\"0\" y=\"3\" z=\"3\"/>")); }},
        {"fine mesh with magnetic materials",
         "Model \"fm\": a fine-mesh region cannot be combined with magnetic materials.",
         [](Project& p) {
             addRegion(p, QString());
             p.readPcf(QStringLiteral("<PCFName value=\"%1\"/><FineMesh enabled=\"1\"/>"
                                      "<MagneticMaterial enabled=\"1\"/>")
                           .arg(p.pcf->pcfName()));
         }},
    };
    for (const Row& row : rows) {
        Scratch dir("case_refusal");
        QFile(dir.path("QWELConfig.txt")).open(QIODevice::WriteOnly);
        Project p;
        p.readPcf(QStringLiteral("<PCFName value=\"%1\"/>").arg(dir.path("c.pcf")));
        p.connect();
        row.damage(p);
        p.thread.start();
        p.thread.wait();
        EXPECT_FALSE(p.thread.succeeded()) << row.name;
        const QString reason = p.thread.failureReason();
        EXPECT_NE(reason.indexOf(QLatin1String(row.reason)), -1) << row.name << ": " << reason.toStdString();
        EXPECT_FALSE(reason.contains(QLatin1Char('\n'))) << row.name;
        EXPECT_FALSE(QFile::exists(dir.path("c.pcf"))) << row.name;
        EXPECT_FALSE(QFile::exists(dir.folder + QStringLiteral("/none/c.pcf"))) << row.name;
        EXPECT_TRUE(QFile::exists(dir.path("QWELConfig.txt"))) << row.name;
    }
}
