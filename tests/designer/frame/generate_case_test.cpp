#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "frame/CFDTDUtility.h"
#include "frame/GenerateCase.h"
#include "mesh/MeshOptions.h"
#include "mesh/ProgressLine.h"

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
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Validation OK.\n\n" + progress + "100%\n");
    EXPECT_GT(QFileInfo(dir.filePath("out.pcf")).size(), 0);

    const QString missing = dir.filePath("no_such_folder/out.pcf");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(false, path, missing, -1, QString()), GenerationResult::NoOutput);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Validation OK.\n\nThe case folder " + dir.filePath("no_such_folder").toStdString() +
                       " does not exist.\nThe case file " + missing.toStdString() + " could not be written.\n");
    EXPECT_FALSE(QFile::exists(missing));

    // A mesh-data file that cannot be opened is no mesh-data file: the case
    // is cut as without one, and nothing is said about it.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(false, path, dir.filePath("again.pcf"), -1, dir.filePath("old.pmd")),
              GenerationResult::OutputWritten);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Validation OK.\n\n" + progress + "100%\n");
    QFile first(dir.filePath("out.pcf")), again(dir.filePath("again.pcf"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && again.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), again.readAll());
}

// A port source is read with its model and goes to the validation: without
// an amplitude it is listed Disabled, and as the project's only source it
// leaves no source; the report is written and no case file.
TEST_F(DriverTest, PortSourceWithoutAmplitudeReachesTheValidationDisabled)
{
    QByteArray scene = bareBoxesScene();
    scene.replace(R"(<PlaneWave enabled="1">)", R"(<PlaneWave enabled="0">)");
    scene.replace("</Document>",
                  R"(<Models><Single name="m" id="1"><PortExcitation><SelectModes><ModeIdx/></SelectModes>)"
                  R"(</PortExcitation><Operations><Operation id="1"/></Operations></Single></Models>)"
                  R"(<Operations><Operation name="CreateLine" id="1" relativeCS="0"><Sources><Source id="1"/>)"
                  R"(</Sources><Targets/><Positions><Position x="2" ux="3" y="2" uy="3" z="2" uz="3"/>)"
                  R"(<Position x="2" ux="3" y="2" uy="3" z="8" uz="3"/></Positions></Operation></Operations>)"
                  R"(</Document>)");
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

TEST_F(DriverTest, FssFormWithoutLayerBodiesFails)
{
    // In the FSS form a project without layer bodies fails its checks.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(generateCase(true, write("boxes.scn", bareBoxesScene()), QString(), -1, QString()),
              GenerationResult::NoOutput);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Validation ERROR.\n\nNo layer body.\n\nFail.\n");
}
