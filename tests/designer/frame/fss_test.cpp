// The FSS form of the case builder: the checks of the layer stack and the
// files written for the external analysis, run through the driver.
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "frame/CFDTDFSS.h"
#include "frame/CFDTDUtility.h"
#include "frame/GenerateCase.h"
#include "mesh/MeshOptions.h"
#include "support/xml_test_support.h"

namespace {

QString point(const char* tag, double x, double y, double z)
{
    return QStringLiteral("<%1 x=\"%2\" ux=\"3\" y=\"%3\" uy=\"3\" z=\"%4\" uz=\"3\"/>")
        .arg(QLatin1String(tag))
        .arg(x)
        .arg(y)
        .arg(z);
}

// A model with its one primitive: a slab (cuboid from corner) or a sheet
// (rectangle normal to z).
struct Body {
    QString name;
    QString material; // id, or empty for none
    bool pec = false;
    bool sheet = false;
    double x = 0, y = 0, z = 0, w = 10, d = 10, h = 1.6;
};

QByteArray scene(const std::vector<Body>& bodies, const QString& fss)
{
    QString models, operations;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = bodies[i];
        const int id = static_cast<int>(i) + 1;
        models += QStringLiteral("<Single name=\"%1\" id=\"%2\"%3%4><Operations><Operation id=\"%2\"/></Operations></Single>")
                      .arg(b.name)
                      .arg(id)
                      .arg(b.material.isEmpty() ? QString() : QStringLiteral(" material=\"%1\"").arg(b.material))
                      .arg(b.pec ? QStringLiteral(" pec=\"1\"") : QString());
        const QString head = QStringLiteral("<Operation name=\"%1\" id=\"%2\" relativeCS=\"0\"%3><Sources><Source id=\"%2\"/>"
                                            "</Sources><Targets/>")
                                 .arg(b.sheet ? QStringLiteral("CreateRectangle") : QStringLiteral("CreateCuboid"))
                                 .arg(id)
                                 .arg(b.sheet ? QStringLiteral(" axis=\"2\"") : QString());
        if (b.sheet)
            operations += head + QStringLiteral("<Width value=\"%1\" unit=\"3\"/><Height value=\"%2\" unit=\"3\"/>")
                                     .arg(b.w)
                                     .arg(b.d)
                + point("RefPoint", b.x, b.y, b.z) + QStringLiteral("</Operation>");
        else
            operations += head + QStringLiteral("<Width value=\"%1\" unit=\"3\"/><Depth value=\"%2\" unit=\"3\"/>"
                                                "<Height value=\"%3\" unit=\"3\"/>")
                                     .arg(b.w)
                                     .arg(b.d)
                                     .arg(b.h)
                + point("RefPoint", b.x, b.y, b.z) + QStringLiteral("</Operation>");
    }
    const QString text = QStringLiteral("<Document type=\"scene\" version=\"1.00.00\">"
                                        "<Materials><Material name=\"sub\" id=\"1\"><Epsilon x=\"3\" y=\"3\" z=\"3\"/>"
                                        "</Material><Material name=\"lossy\" id=\"2\"><Epsilon x=\"2\" y=\"2\" z=\"2\"/>"
                                        "<Sigma x=\"0.01\" y=\"0.01\" z=\"0.01\"/></Material></Materials>"
                                        "<Coordinates><Coordinate name=\"Global\" id=\"0\"/></Coordinates>"
                                        "<Models>%1</Models><Operations>%2</Operations>%3</Document>")
                             .arg(models, operations, fss);
    return text.toUtf8();
}

QString cell(int sampling = 4, const QString& skew = QStringLiteral("90"))
{
    return QStringLiteral("<FSS><Dimemsion skewAngle=\"%2\"><X sampling=\"%1\"><Min value=\"0\" unit=\"3\"/>"
                          "<Max value=\"10\" unit=\"3\"/></X><Y sampling=\"%1\"><Min value=\"0\" unit=\"3\"/>"
                          "<Max value=\"10\" unit=\"3\"/></Y></Dimemsion></FSS>")
        .arg(sampling)
        .arg(skew);
}

struct FssTest : ::testing::Test {
    QTemporaryDir dir;
    int32_t savedUnit = g_projectLengthUnit;
    QString savedFolder = QDir::currentPath();
    void SetUp() override { QDir::setCurrent(dir.path()); }
    void TearDown() override
    {
        QDir::setCurrent(savedFolder);
        g_projectLengthUnit = savedUnit;
        g_parameterValues.clear();
        resetMeshOptions();
    }
    // Runs the FSS form on the scene; the console text.
    std::string run(const QByteArray& text, GenerationResult* result = nullptr)
    {
        const QString path = dir.filePath("cell.fss");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        testing::internal::CaptureStdout();
        const GenerationResult r = generateCase(true, path, QString(), -1, QString());
        if (result)
            *result = r;
        return testing::internal::GetCapturedStdout();
    }
    std::string read(const QString& relative)
    {
        QFile file(dir.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        return file.readAll().toStdString();
    }
};

const Body kSlab{QStringLiteral("slab"), QStringLiteral("1")};
Body patch(double z)
{
    Body b{QStringLiteral("patch"), QString(), true, true, 2.5, 2.5, z, 5, 5, 0};
    return b;
}

} // namespace

TEST_F(FssTest, SlabWithACentredPecPatch)
{
    GenerationResult result = GenerationResult::NoOutput;
    EXPECT_EQ(run(scene({kSlab, patch(1.6)}, cell()), &result), "Validation OK.\n\n");
    EXPECT_EQ(result, GenerationResult::OutputWritten);
    EXPECT_EQ(read("FSS/FSS/FSS.ip1"),
              "1\n1\n1\t10\t1\n1\t0\n0\n1\n2\n0\n1 0 1 0 0.0001\n1\n10e20\nfss_layer0.dat\n0\n3 0 1 0 0.16\n"
              "1\t1\n4\t4\nFSS\n90\n");
    EXPECT_EQ(read("FSS/FSS/fss_layer0.dat"), "0 0 0 0 \n0 1 1 0 \n0 1 1 0 \n0 0 0 0 \n");
    const std::string folder = dir.path().toStdString() + "/FSS/FSS/";
    const std::string names = folder + "\n" + folder + "\nFSS.iff\nFSS.ip1\nCENTIMETER\n";
    EXPECT_EQ(read("FSS/projectname.txt"), names);
    EXPECT_EQ(read("FSS/FSS/projectname.txt"), names);
    EXPECT_FALSE(QFile::exists(dir.filePath("validation.html")));
}

TEST_F(FssTest, ChecksOfTheStack)
{
    Body lossy = kSlab;
    lossy.material = QStringLiteral("2");
    Body pecSlab = kSlab;
    pecSlab.material.clear();
    pecSlab.pec = true;
    Body upper{QStringLiteral("upper"), QStringLiteral("1")};
    const std::string invalid = "All of the dielectrical materials should be defined as Regular(Freq.).\n";
    struct Row {
        const char* what;
        std::vector<Body> bodies;
        std::string texts;
    } rows[] = {
        {"a gap", {kSlab, [&] { Body b = upper; b.z = 2.0; return b; }()}, "Gap between slab and upper\n\nFail.\n"},
        {"an overlap", {kSlab, [&] { Body b = upper; b.z = 1.0; return b; }()}, "slab conflicts with upper\n\nFail.\n"},
        {"a sheet inside a slab", {kSlab, patch(0.8)}, "slab conflicts with patch\n\nFail.\n"},
        {"a conductive slab", {lossy}, "Layer 0 : ; slab; Dielectric ---- invalid material\n\nFail.\n" + invalid},
        {"a sheet at the bottom", {kSlab, patch(0.0)},
         "Layer 0 : ; patch; FSS\nLayer 1 : ; slab; Dielectric\nThe first layer must be dielectric.\n\nFail.\n"},
        {"no layer body", {}, "No layer body.\n\nFail.\n"},
        {"a PEC slab without material", {pecSlab},
         "Layer 0 : ; slab; Dielectric ---- invalid material\n\nFail.\n" + invalid},
    };
    for (const Row& row : rows) {
        GenerationResult result = GenerationResult::OutputWritten;
        EXPECT_EQ(run(scene(row.bodies, cell()), &result), "Validation ERROR.\n\n" + row.texts) << row.what;
        EXPECT_EQ(result, GenerationResult::NoOutput) << row.what;
        EXPECT_FALSE(QFile::exists(dir.filePath("FSS"))) << row.what;
    }
    // Slabs meeting within 1e-5 pass; two sheets side by side share a layer.
    Body touching = upper;
    touching.z = 1.6 + 5e-6;
    Body left = patch(1.6), right = patch(1.6);
    left.name = QStringLiteral("left");
    left.x = 0.5;
    left.w = 2;
    right.name = QStringLiteral("right");
    right.x = 6;
    right.w = 3;
    EXPECT_EQ(run(scene({kSlab, touching}, cell())), "Validation OK.\n\n");
    EXPECT_EQ(run(scene({kSlab, left, right}, cell())), "Validation OK.\n\n");
    const std::string ip1 = read("FSS/FSS/FSS.ip1");
    EXPECT_NE(ip1.find("\n1\n2\n0\n"), std::string::npos) << ip1;
    EXPECT_EQ(read("FSS/FSS/fss_layer0.dat"), "0 0 0 0 \n1 0 1 1 \n1 0 1 1 \n0 0 0 0 \n");
}

TEST_F(FssTest, SkewAngleAndRasterFailure)
{
    for (const char* skew : {"-30", "0", "45.7"}) {
        EXPECT_EQ(run(scene({kSlab, patch(1.6)}, cell(4, QLatin1String(skew)))), "Validation OK.\n\n");
        const std::string ip1 = read("FSS/FSS/FSS.ip1");
        const std::string last = ip1.substr(ip1.rfind("FSS\n") + 4);
        EXPECT_EQ(last, std::string(skew) == "45.7" ? "45\n" : "0\n") << skew;
    }
    // A raster that cannot be written fails the generation.
    QFile::remove(dir.filePath("FSS/FSS/fss_layer0.dat"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("FSS/FSS/fss_layer0.dat")));
    GenerationResult result = GenerationResult::OutputWritten;
    const std::string out = run(scene({kSlab, patch(1.6)}, cell()), &result);
    EXPECT_EQ(out.substr(0, 16), "Validation OK.\n\n");
    EXPECT_NE(out.find("fss_layer0.dat"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 20), "Generation failed.\n\n");
    EXPECT_EQ(result, GenerationResult::NoOutput);
    // A sampling the rasters cannot be made with is a check failure.
    EXPECT_EQ(run(scene({kSlab}, cell(0))), "Validation ERROR.\n\nX sampling 0 is not between 1 and 1024.\n"
                                            "Y sampling 0 is not between 1 and 1024.\nLayer 0 : ; slab; Dielectric\n\nFail.\n");
}

TEST(FssSettings, ReaderDefaults)
{
    CFDTDFSS fresh;
    EXPECT_EQ(fresh.excitedMode(), 1);
    EXPECT_EQ(fresh.scanMode(), 1);
    EXPECT_EQ(fresh.skewAngle(), 90);
    EXPECT_EQ(fresh.xSampling(), 64);
    QDomDocument d;
    CFDTDFSS fss;
    fss.readXml(XmlTest::parse(d, QStringLiteral("<FSS><Excited/><Scan mode=\"2\" fix1=\"3\"><Vary start=\"2\" end=\"4\" "
                                                 "step=\"0.5\"/></Scan><GND enabled=\"1\"/><Dimension skewAngle=\"5\"/>"
                                                 "<Dimemsion skewAngle=\"-12.9\"><Y sampling=\"8\"/></Dimemsion></FSS>")));
    EXPECT_EQ(fss.excitedMode(), 0) << "an Excited without mode";
    EXPECT_EQ(fss.scanMode(), 2);
    EXPECT_EQ(fss.fix1(), 3.0);
    EXPECT_EQ(fss.fix2(), 0.0);
    double start = 0, end = 0, step = 0;
    fss.vary(start, end, step);
    EXPECT_EQ(start, 2.0);
    EXPECT_EQ(end, 4.0);
    EXPECT_EQ(step, 0.5);
    EXPECT_EQ(fss.groundEnabled(), 1);
    EXPECT_EQ(fss.skewAngle(), -12) << "truncated toward zero; the correct spelling is not read";
    EXPECT_EQ(fss.ySampling(), 8);
    EXPECT_EQ(fss.xSampling(), 64);
}
