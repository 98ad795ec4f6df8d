#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "frame/CFDTDUtility.h"
#include "frame/GenerateCase.h"
#include "mesh/MeshOptions.h"
#include "mesh/ProgressLine.h"
#include "format/Material_PECOrigin.h"

namespace {

struct DriverTest : ::testing::Test {
    QTemporaryDir dir;
    int32_t savedUnit = g_projectLengthUnit;
    QString savedFolder = QDir::currentPath();
    // validation.html goes to the working folder: one of its own per test.
    void SetUp() override { QDir::setCurrent(dir.path()); }
    void TearDown() override
    {
        QDir::setCurrent(savedFolder);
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

// A number attribute that holds no number, or a parameter without a value,
// stops the run with a line that names it; absent attributes keep their
// defaults and are no error.
TEST_F(DriverTest, BadNumbersAndParametersStopTheRun)
{
    struct Case {
        const char* body;
        const char* line; // expected on the standard output
    };
    const Case cases[] = {
        {"<Environment><Units>\n<Unit name=\"length\" value=\"mm\"/></Units></Environment>",
         "p.scn: element Unit (line 3), attribute \"value\": \"mm\" is not a whole number.\n"},
        {"<Options><Saving precision=\"3.5\"/></Options>",
         "p.scn: element Saving (line 2), attribute \"precision\": \"3.5\" is not a whole number.\n"},
        {"<Environment><Grid size=\"\" unit=\"3\"/></Environment>",
         "p.scn: element Grid (line 2), attribute \"size\": \"\" is not a number.\n"},
        {"<Arguments enabled=\"yes\"/>",
         "p.scn: element Arguments (line 2), attribute \"enabled\": \"yes\" is not a whole number.\n"},
        {"<Arguments><Argument key=\"w\" value=\"log(0-1)\"/></Arguments>", "Parameter w = \"log(0-1)\" gives NaN.\n"},
        {"<Arguments><Argument key=\"w\" value=\"1/0\"/></Arguments>", "Parameter w = \"1/0\" gives infinity.\n"},
        {"<Arguments><Argument key=\"w\" value=\"2*-3\"/></Arguments>", "Parameter w = \"2*-3\" does not evaluate.\n"},
        {"<Arguments><Argument key=\"w\" value=\"h*2\"/></Arguments>",
         "Parameter w = \"h*2\" uses h, which is not a parameter.\n"},
        {"<Arguments><Argument key=\"a\" value=\"b\"/><Argument key=\"b\" value=\"a\"/></Arguments>",
         "Parameters in a reference cycle: a, b.\n"},
        {"<Arguments><Argument key=\"a\" value=\"b+1\"/><Argument key=\"b\" value=\"x\"/></Arguments>",
         "Parameters without a value because of the errors above: a.\n"},
    };
    for (const Case& c : cases) {
        const QString path =
            write("p.scn", QByteArray("<Document type=\"scene\" version=\"1.00.00\">\n") + c.body + "</Document>");
        ::testing::internal::CaptureStdout();
        const GenerationResult result = run(path);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, GenerationResult::NoOutput) << c.body;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.body << "\n" << out;
    }
    // A long text is cut in the message.
    const QString path = write("p.scn", QByteArray("<Document type=\"scene\" version=\"1.00.00\"><Arguments>"
                                                   "<Argument key=\"w\" value=\"") +
                                            QByteArray(300, '(') + "1" + QByteArray(300, ')') +
                                            "\"/></Arguments></Document>");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(path), GenerationResult::NoOutput);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Parameter w = \"" + std::string(60, '(') +
                       "...\" (601 characters) is nested too deep to evaluate (more than 256 levels).\n");

    // Absent attributes are no error: the run goes on to the models and the
    // validation (this project has neither models nor mesh lines).
    const QString fine = write("p.scn", R"(<Document type="scene" version="1.00.00">
        <Environment><Units><Unit name="length"/></Units><Grid/></Environment><Options><Saving/></Options>
        <Arguments><Argument key="w" value="2"/></Arguments></Document>)");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(fine), GenerationResult::NoOutput);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "The project has no root coordinate system; every model is built in the global frame.\n"
              // Each error of the report, then the warnings.
              "Error: Type : Void: no Pulse element (in the Frequency element) gives a waveform kind.\n"
              "Error: Simulation Range : ( Void ).\nError: X-direction has no mesh line.\n"
              "Error: Y-direction has no mesh line.\nError: Z-direction has no mesh line.\n"
              "Error: No source available.\nError: No output available.\n"
              "Warning: element Grid (line 2) has no attributes \"value\" and \"unit\": the value is 0 in unit "
              "index 0.\n"
              "Validation ERROR.\nPlease check the validation.html.\n\n"
              "The validation report is " + QFileInfo(dir.filePath("validation.html")).absoluteFilePath().toStdString()
                  + ".\n");
    EXPECT_EQ(g_parameterValues.value("w"), 2.0);
    EXPECT_TRUE(QFile::exists(dir.filePath("validation.html")));
}

namespace {

// A 10 mm box of 1 mm cells with PML of 4 layers and 6 padding cells on
// every face, a plane-wave source box and a Huygens box: a project the
// case-file writer takes.
QByteArray bareBoxesScene()
{
    QByteArray text = R"(<Document type="scene" version="1.00.00">
        <Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/><Max value="30" unit="3"/></Frequency>
        <PCFSetting><TimeStep enabled="1" value="200"/><Convergence enabled="0"/><TimeStepFactor enabled="1" value="0.995"/></PCFSetting>
        <Domain autorange="0" autoaddspace="0" pmlAuto="0" pmlLayer="4" pmlK="1" pmlAlpha="0">
          <X0 value="0" unit="3" distance="6" condition="4"/><Y0 value="0" unit="3" distance="6" condition="4"/>
          <Z0 value="0" unit="3" distance="6" condition="4"/><X1 value="10" unit="3" distance="6" condition="4"/>
          <Y1 value="10" unit="3" distance="6" condition="4"/><Z1 value="10" unit="3" distance="6" condition="4"/>
        </Domain>
        <PlaneWave enabled="1"><Angle theta="0" phi="0"/><EValue phi="0" theta="1"/></PlaneWave>
        <HuygensBox enabled="1"/><FieldFreqs from="1" to="10" step="1" unit="3"/>
        <Coordinates><Coordinate name="Global" id="0"/></Coordinates>)";
    for (const char* axis : {"X", "Y", "Z"}) {
        text += QByteArray("<MeshPoints direction=\"") + axis + "\">";
        for (int i = 0; i <= 10; ++i)
            text += "<MeshPoint value=\"" + QByteArray::number(i) + "\"/>";
        text += "</MeshPoints>";
    }
    return text + "</Document>";
}

// bareBoxesScene with its plane wave off and a model "m" drawn as a line
// from (2, 2, 2) to (2, 2, 8) mm carrying the given source (its XML): the
// project's only source.
QByteArray lineSourceScene(const char* source)
{
    QByteArray scene = bareBoxesScene();
    scene.replace(R"(<PlaneWave enabled="1">)", R"(<PlaneWave enabled="0">)");
    scene.replace(
        "</Document>",
        QByteArray(R"(<Models><Single name="m" id="1">)") + source
            + R"(<Operations><Operation id="1"/></Operations></Single></Models>)"
              R"(<Operations><Operation name="CreateLine" id="1" relativeCS="0"><Sources><Source id="1"/>)"
              R"(</Sources><Targets/><Positions><Position x="2" ux="3" y="2" uy="3" z="2" uz="3"/>)"
              R"(<Position x="2" ux="3" y="2" uy="3" z="8" uz="3"/></Positions></Operation></Operations>)"
              R"(</Document>)");
    return scene;
}

} // namespace

// The writer's result decides the run's: a case file that cannot be written
// names its reason and the file, and the run has no output.
TEST_F(DriverTest, CaseFileWrittenOrItsFailureReported)
{
    const QString path = write("boxes.scn", bareBoxesScene());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(false, path, dir.filePath("out.pcf"), -1, QString()), GenerationResult::OutputWritten);
    // Progress over the 11 + 11 planes of the conformal section into a
    // file: a line every few percent, then 100.
    std::string progress;
    for (int b = 0, printed = -1; b < 22; ++b)
        if (printed < 0 || 100 * b / 22 >= printed + ProgressLine::kFileStep) {
            printed = 100 * b / 22;
            progress += std::to_string(printed) + "%\n";
        }
    // A valid project writes no report: the verdict gives the time step,
    // the pulse's length and the run's step count.
    const std::string ok = "Validation OK.\nTime step (DeltaT) 0.001916204ns; the pulse lasts 50 steps (40dB Step); "
                           "the run takes 200 steps.\n\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ok + progress + "100%\n");
    EXPECT_GT(QFileInfo(dir.filePath("out.pcf")).size(), 0);

    const QString missing = dir.filePath("no_such_folder/out.pcf");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(false, path, missing, -1, QString()), GenerationResult::NoOutput);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, ok + "The case folder " + dir.filePath("no_such_folder").toStdString() +
                       " does not exist.\nThe case file " + missing.toStdString() + " could not be written.\n");
    EXPECT_FALSE(QFile::exists(missing));

    // A mesh-data file that cannot be opened is no mesh-data file: the case
    // is cut as without one, and nothing is said about it.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(false, path, dir.filePath("again.pcf"), -1, dir.filePath("old.pmd")),
              GenerationResult::OutputWritten);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ok + progress + "100%\n");
    QFile first(dir.filePath("out.pcf")), again(dir.filePath("again.pcf"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && again.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), again.readAll());
}

// A port source is read with its model and goes to the validation: without
// an amplitude it is listed Disabled, and as the project's only source it
// leaves no source; the report is written and no case file.
TEST_F(DriverTest, PortSourceWithoutAmplitudeReachesTheValidationDisabled)
{
    const QByteArray scene
        = lineSourceScene(R"(<PortExcitation><SelectModes><ModeIdx/></SelectModes></PortExcitation>)");
    const QString path = write("port.scn", scene);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(false, path, dir.filePath("out.pcf"), -1, QString()), GenerationResult::NoOutput);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error: No source available.\n"
              "Warning: source \"m\" disabled: its amplitude is 0 (below 1e-5).\n"
              "Validation ERROR.\nPlease check the validation.html.\n\n"
              "The validation report is " + QFileInfo(dir.filePath("validation.html")).absoluteFilePath().toStdString()
                  + ".\n");
    QFile report(dir.filePath("validation.html"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray html = report.readAll();
    EXPECT_TRUE(html.contains(R"(m : <font color="#ff0000">Disabled</font><br>)")) << html.toStdString();
    EXPECT_TRUE(html.contains("No source available")) << html.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out.pcf")));
}

// The source section's last error and a port's error after it are two
// lines of the report and two errors on the console, not one.
TEST_F(DriverTest, NoSourceAndAPortErrorAreSeparateLines)
{
    const QByteArray scene
        = lineSourceScene(R"(<LumpedPort positive="1" excitedMode="0">)"
                          R"(<Resistance value="-5" unit="0"/><Voltage value="1" unit="1"/>)"
                          R"(</LumpedPort>)");
    const QString path = write("port.scn", scene);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(false, path, dir.filePath("out.pcf"), -1, QString()), GenerationResult::NoOutput);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error: No source available.\n"
                       "Error: Lumped port \"m\" : the lumped port's resistance -5 ohm is negative.\n"),
              std::string::npos)
        << out;
    QFile report(dir.filePath("validation.html"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray html = report.readAll();
    EXPECT_TRUE(html.contains("No source available</font></b><br><b><font color=\"#ff0000\">Lumped port \"m\""))
        << html.toStdString();
}

TEST_F(DriverTest, FssFormWithoutLayerBodiesFails)
{
    // In the FSS form a project without layer bodies fails its checks.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(true, write("boxes.scn", bareBoxesScene()), QString(), -1, QString()),
              GenerationResult::NoOutput);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Validation ERROR.\n\nNo layer body.\n\nFail.\n");
}

namespace {

// A scene of 1 mm cells from (-10, -10, -5) to (30, 20, 8) mm with 10 PML
// cells on every face, a Gaussian to 10 GHz, 8000 steps, the models and
// operations given.
QByteArray joinScene(const QString& models, const QString& operations)
{
    QString mesh;
    const char* axes[3] = {"X", "Y", "Z"};
    const int low[3] = {-10, -10, -5}, high[3] = {30, 20, 8};
    for (int a = 0; a < 3; ++a) {
        mesh += QStringLiteral("<MeshPoints direction=\"%1\">").arg(QLatin1String(axes[a]));
        for (int v = low[a]; v <= high[a]; ++v)
            mesh += QStringLiteral("<MeshPoint value=\"%1\"/>").arg(v);
        mesh += QStringLiteral("</MeshPoints>");
    }
    return (QStringLiteral(
                R"(<?xml version="1.0"?><Document type="scene" version="1.00.00"><Stamp value="joins"/>)"
                R"(<Environment><Units><Unit name="length" value="3"/></Units></Environment>)"
                R"(<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/>)"
                R"(<Max value="10" unit="3"/></Frequency><PortFreqs from="1" to="10" num="10" unit="3"/>)"
                R"(<PCFSetting><TimeStep enabled="1" value="8000"/><Convergence enabled="0" checkInterval="100")"
                R"( checkAccuracy="-30"/></PCFSetting>)"
                R"(<Domain autoaddspace="0" pmlAuto="0" pmlLayer="8" pmlK="1" pmlAlpha="0">)"
                R"(<X0 value="-10" unit="3" distance="10" condition="4"/><Y0 value="-10" unit="3" distance="10")"
                R"( condition="4"/><Z0 value="-5" unit="3" distance="10" condition="4"/><X1 value="30" unit="3")"
                R"( distance="10" condition="4"/><Y1 value="20" unit="3" distance="10" condition="4"/>)"
                R"(<Z1 value="8" unit="3" distance="10" condition="4"/></Domain>)"
                R"(<Coordinates><Coordinate name="global" id="0"><Origin x="0" ux="3" y="0" uy="3" z="0" uz="3"/>)"
                R"(<AxisX x="1" ux="3" y="0" uy="3" z="0" uz="3"/><AxisY x="0" ux="3" y="1" uy="3" z="0" uz="3"/>)"
                R"(</Coordinate></Coordinates><Materials></Materials><Models>)")
            + models + QStringLiteral("</Models><Operations>") + operations + QStringLiteral("</Operations>") + mesh
            + QStringLiteral("</Document>"))
        .toUtf8();
}

// Polyline or polygon points of an operation, in the plane z = 0.
QString positions(std::initializer_list<std::pair<double, double>> points)
{
    QString text = QStringLiteral("<Positions>");
    for (const auto& [x, y] : points)
        text += QStringLiteral("<Position x=\"%1\" ux=\"3\" y=\"%2\" uy=\"3\" z=\"0\" uz=\"3\"/>").arg(x).arg(y);
    return text + QStringLiteral("</Positions>");
}

QString joinOperation(const char* name, int id, const QString& children)
{
    return QStringLiteral("<Operation name=\"%1\" id=\"%2\" relativeCS=\"0\"><Sources><Source id=\"%2\"/></Sources>"
                          "<Targets/>%3</Operation>")
        .arg(QLatin1String(name))
        .arg(id)
        .arg(children);
}

QString joinModel(const char* name, int id, const QString& inside, const QString& operations)
{
    return QStringLiteral("<Single name=\"%1\" id=\"%2\"%3>%4<Operations>%5</Operations></Single>")
        .arg(QLatin1String(name))
        .arg(id)
        .arg(inside.isEmpty() ? QStringLiteral(" pec=\"1\"") : QString(), inside, operations);
}

// The electric section's line records read back: per node (padded indices)
// the solver's mark (1 for a thin-metal crossing, -1 for one behind a later
// model) and its origin bits; the crossing marks the nearer node of its
// 1 mm cell.
struct CaseNodes {
    std::map<std::array<int, 3>, std::pair<int, unsigned char>> nodes;

    bool read(const QByteArray& bytes)
    {
        const QByteArray start = QByteArray::fromHex("500000ffff5effff");
        qsizetype p = bytes.indexOf(start);
        if (p < 0)
            return false;
        p += start.size();
        auto u8 = [&]() -> int { return p < bytes.size() ? static_cast<uint8_t>(bytes[p++]) : -1; };
        auto i16 = [&] {
            const int v = (u8() << 8) | u8();
            return v >= 32768 ? v - 65536 : v;
        };
        auto f32 = [&] {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                v = (v << 8) | static_cast<uint32_t>(u8());
            float f;
            std::memcpy(&f, &v, 4);
            return f;
        };
        for (;;) {
            const int letter = u8();
            if (letter == 95)
                return true;
            const int axis = letter - 'Q';
            if (axis < 0 || axis > 2)
                return false;
            std::array<int, 3> node{};
            node[std::size_t((axis + 1) % 3)] = i16();
            node[std::size_t((axis + 2) % 3)] = i16();
            if (u8() != 0xFF)
                return false;
            for (;;) {
                const int kind = u8();
                if (kind == 3) {
                    if (u8() != 0xFF || u8() != 0xFF || u8() != 0xFF)
                        return false;
                    break;
                }
                if (kind != 1 && kind != 2 && kind != 4)
                    return false;
                const int cell = i16();
                const double offset = f32();
                bool pec = false;
                if (kind == 1) {
                    pec = u8() == 1;
                    f32();
                    f32();
                    i16();
                    f32();
                    f32();
                }
                if (u8() != 0xFF)
                    return false;
                const int upper = 1.0 - offset < offset ? 1 : 0;
                node[std::size_t(axis)] = cell + (kind == 1 ? 0 : upper);
                auto& [mark, bits] = nodes[node];
                if (kind == 1) {
                    if (pec)
                        bits |= kPECOriginEdgeMetal;
                    continue;
                }
                bits |= PEC_CrossingOrigin(axis, upper == 0, upper == 0 ? offset : 1.0 - offset, 1.0 / 40.0);
                if (kind == 2)
                    mark = 1;
                else if (mark == 0)
                    mark = -1;
            }
        }
    }
    int mark(int i, int j, int k) const
    {
        const auto it = nodes.find({i, j, k});
        return it == nodes.end() ? 0 : it->second.first;
    }
    unsigned char origin(int i, int j, int k) const
    {
        const auto it = nodes.find({i, j, k});
        return it == nodes.end() ? 0 : it->second.second;
    }
};

} // namespace

// The join warning and the case the writer produces agree.  For a scene of
// each kind (two wires that meet at one end and run one cell apart, one
// sheet with a slot one cell wide, a strip and its copy one cell apart) the
// warning counts, and names the lowest of, the cell edges of the written
// case that the solver makes metal across the gap the scene draws: both
// nodes marked by the line records, one by a thin-metal crossing, and the
// node rule not keeping them apart (the port's own edge aside).  The same
// slot two cells wide leaves no such edge and no warning.
TEST_F(DriverTest, JoinWarningCountsTheEdgesTheCaseCloses)
{
    const QString port = joinModel("port", 1,
                                   QStringLiteral("<LumpedPort positive=\"1\" excitedMode=\"1\"><Resistance value=\"50\" "
                                                  "unit=\"0\"/><Voltage value=\"1\" unit=\"1\"/></LumpedPort>"),
                                   QStringLiteral("<Operation id=\"1\"/>"));
    auto slot = [&](double width) {
        return joinOperation("CreatePolygon", 0,
                             positions({{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 5 + width}, {8, 5 + width}, {8, 5},
                                        {0, 5}}))
            + joinOperation("CreateLine", 1, positions({{1, 5}, {1, 5 + width}}));
    };
    // The sheet (operation 0) 0.4 mm above the plane z = 0.
    auto between = [](QString operations) {
        const qsizetype end = operations.indexOf(QStringLiteral("</Operation>"));
        return operations.left(end).replace(QStringLiteral("z=\"0\""), QStringLiteral("z=\"0.4\""))
            + operations.mid(end);
    };
    const struct Row {
        const char* what;
        QString models, operations;
        // Whom the warning names.
        const char* who;
        // The gap: the edges whose middles lie in the box, the port's
        // middle aside.
        std::array<double, 6> gap;
        std::array<double, 3> portMiddle;
    } rows[] = {
        {"two wires that meet at one end",
         joinModel("left", 0, QString(), QStringLiteral("<Operation id=\"0\"/>")) + port
             + joinModel("right", 2, QString(), QStringLiteral("<Operation id=\"2\"/>")),
         joinOperation("CreateLine", 0, positions({{0, -5}, {0, 5}, {1, 5}}))
             + joinOperation("CreateLine", 1, positions({{0, 0}, {1, 0}}))
             + joinOperation("CreateLine", 2, positions({{1, -5}, {1, 5}})),
         "models \"left\" and \"right\": conductors",
         {0.1, -5, 0, 0.9, 4.9, 0},
         {0.5, 0, 0}},
        {"one sheet with a slot one cell wide",
         joinModel("plate", 0, QString(), QStringLiteral("<Operation id=\"0\"/>")) + port, slot(1),
         "model \"plate\": two parts of the conductor",
         {0, 5.1, 0, 7.9, 5.9, 0}, {1, 5.5, 0}},
        {"one sheet with a slot two cells wide",
         joinModel("plate", 0, QString(), QStringLiteral("<Operation id=\"0\"/>")) + port, slot(2), "",
         {0, 5.1, 0, 7.9, 6.9, 0}, {1, 6, 0}},
        // Between the mesh planes z = 0 and 1 the sheet marks the nodes of
        // z = 0 where the lines across it cross it.
        {"a sheet between mesh planes with a slot one cell wide",
         joinModel("plate", 0, QString(), QStringLiteral("<Operation id=\"0\"/>")) + port, between(slot(1)),
         "model \"plate\": two parts of the conductor", {0, 5.1, 0, 7.9, 5.9, 0}, {1, 5.5, 0}},
        {"a sheet between mesh planes with a slot two cells wide",
         joinModel("plate", 0, QString(), QStringLiteral("<Operation id=\"0\"/>")) + port, between(slot(2)), "",
         {0, 5.1, 0, 7.9, 6.9, 0}, {1, 6, 0}},
        {"a strip and its copy one cell apart",
         joinModel("strip", 0, QString(), QStringLiteral("<Operation id=\"0\"/><Operation id=\"2\"/>")) + port,
         QStringLiteral("<Operation name=\"CreateRectangle\" id=\"0\" relativeCS=\"0\" axis=\"2\"><Sources><Source "
                        "id=\"0\"/></Sources><Targets/><Width value=\"10\" unit=\"3\"/><Height value=\"4\" unit=\"3\"/>"
                        "<RefPoint x=\"0\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Operation>")
             + joinOperation("CreateLine", 1, positions({{5, 4}, {5, 5}}))
             + QStringLiteral("<Operation name=\"SoftClone\" id=\"2\" relativeCS=\"0\" axis1=\"0\" axis2=\"1\" axis3=\"2\">"
                              "<Sources><Source id=\"0\"/></Sources><Targets/><RefPoint x=\"0\" ux=\"3\" y=\"0\" uy=\"3\" "
                              "z=\"0\" uz=\"3\"/><Clones><Clone amplitude=\"1\" phi1=\"0\" phi2=\"0\" phi3=\"0\"><Delta "
                              "x=\"0\" ux=\"3\" y=\"5\" uy=\"3\" z=\"0\" uz=\"3\"/><Delay value=\"0\" unit=\"0\"/></Clone>"
                              "</Clones></Operation>"),
         "model \"strip\": two parts of the conductor",
         {0, 4.1, 0, 10, 4.9, 0}, {5, 4.5, 0}},
    };
    // Padded node index to mm: 10 padding cells below each face.
    const double origin[3] = {-10, -10, -5};
    auto at = [&](int axis, int index) { return origin[axis] + (index - 10); };
    const QRegularExpression warned(QStringLiteral(
        "Warning: ([^\n]*) one cell apart that the solver joins: the cell edge from \\(([-0-9., ]+)\\)mm to "
        "\\(([-0-9., ]+)\\)mm(?: \\(([0-9]+) such edges in all\\))? becomes metal[^\n]*\n"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = write("joins.scn", joinScene(row.models, row.operations));
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(run(path), GenerationResult::OutputWritten);
        const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
        QFile file(dir.filePath("out.pcf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        CaseNodes nodes;
        ASSERT_TRUE(nodes.read(file.readAll()));

        // The metal edges of the case across the gap.
        int count = 0;
        std::array<double, 6> lowest{};
        for (const auto& [node, value] : nodes.nodes) {
            if (value.first == 0)
                continue;
            for (int axis = 0; axis < 3; ++axis) {
                std::array<int, 3> next = node;
                ++next[std::size_t(axis)];
                const int other = nodes.mark(next[0], next[1], next[2]);
                if (other == 0 || (value.first < 0 && other < 0)
                    || PEC_JoinsSeparateConductors([&](int a, int b, int c) { return nodes.origin(a, b, c); },
                                                   node[0], node[1], node[2], axis))
                    continue;
                std::array<double, 6> edge{};
                bool inside = true, port = true;
                for (int a = 0; a < 3; ++a) {
                    edge[std::size_t(a)] = at(a, node[std::size_t(a)]);
                    edge[std::size_t(a) + 3] = at(a, next[std::size_t(a)]);
                    const double middle = 0.5 * (edge[std::size_t(a)] + edge[std::size_t(a) + 3]);
                    inside = inside && middle >= row.gap[std::size_t(a)] - 1e-9
                        && middle <= row.gap[std::size_t(a) + 3] + 1e-9;
                    port = port && std::fabs(middle - row.portMiddle[std::size_t(a)]) < 1e-9;
                }
                if (!inside || port)
                    continue;
                if (count++ == 0 || std::make_tuple(edge[0], edge[1], edge[2])
                        < std::make_tuple(lowest[0], lowest[1], lowest[2]))
                    lowest = edge;
            }
        }
        const QRegularExpressionMatch match = warned.match(out);
        // A row that names whom the warning names closes edges.
        EXPECT_EQ(count > 0, *row.who != '\0') << count;
        if (count == 0) {
            EXPECT_FALSE(match.hasMatch()) << out.toStdString();
            continue;
        }
        ASSERT_TRUE(match.hasMatch()) << out.toStdString();
        EXPECT_EQ(match.captured(1).toStdString(), row.who);
        EXPECT_EQ(match.captured(4).isEmpty() ? 1 : match.captured(4).toInt(), count) << out.toStdString();
        const QString from = QStringLiteral("%1, %2, %3").arg(lowest[0]).arg(lowest[1]).arg(lowest[2]);
        const QString to = QStringLiteral("%1, %2, %3").arg(lowest[3]).arg(lowest[4]).arg(lowest[5]);
        EXPECT_EQ(match.captured(2).toStdString(), from.toStdString());
        EXPECT_EQ(match.captured(3).toStdString(), to.toStdString());
    }
}
