#include <gtest/gtest.h>

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <complex>
#include <memory>
#include <vector>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDUtility.h"
#include "frame/CFDTDValidationReport.h"
#include "frame/ProjectObjects.h"
#include "mesh/MeshOptions.h"
#include "ports/PortFreqSettings.h"
#include "settings/outputs/CFDTDOutputField.h"
#include "settings/run/FieldFreqSettings.h"
#include "settings/run/FieldTimeSettings.h"

namespace {

// A 20 x 24 x 28 mm cavity of 1 mm cells, PEC faces, a Gaussian to 30 GHz
// at 20 dB, 4000 steps, a z-directed voltage source on a line at
// (10, 12, 13 .. 15) and a point probe at (5, 5, 5), plus the given extra
// models, operations and top-level elements.
struct CavityScene {
    QString factor = QStringLiteral("<TimeStepFactor enabled=\"1\" value=\"0.995\"/>");
    QString models;
    QString operations;
    QString topLevel;
    QString faces[6] = {};
    QString domainAttributes = QStringLiteral("autorange=\"0\" autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"6\" pmlK=\"1\" pmlAlpha=\"0\"");
    QString sourceName = QStringLiteral("Source");
    // Mesh lines of an axis in place of its 1 mm lines, when not empty.
    std::vector<double> meshLines[3];

    static QString point(const char* tag, double x, double y, double z)
    {
        return QStringLiteral("<%1 x=\"%2\" ux=\"3\" y=\"%3\" uy=\"3\" z=\"%4\" uz=\"3\"/>")
            .arg(QLatin1String(tag))
            .arg(x)
            .arg(y)
            .arg(z);
    }
    static QString operation(const char* tag, int id, int model, const QString& children)
    {
        return QStringLiteral("<Operation name=\"%1\" id=\"%2\" relativeCS=\"0\"><Sources><Source id=\"%3\"/></Sources>"
                              "<Targets/>%4</Operation>")
            .arg(QLatin1String(tag))
            .arg(id)
            .arg(model)
            .arg(children);
    }
    static QString line(int id, int model, double x0, double y0, double z0, double x1, double y1, double z1)
    {
        return operation("CreateLine", id, model,
                         QStringLiteral("<Positions>") + point("Position", x0, y0, z0) + point("Position", x1, y1, z1)
                             + QStringLiteral("</Positions>"));
    }
    static QString cuboid(int id, int model, double x, double y, double z, double w, double d, double h)
    {
        return operation("CreateCuboid", id, model,
                         QStringLiteral("<Width value=\"%1\" unit=\"3\"/><Depth value=\"%2\" unit=\"3\"/>"
                                        "<Height value=\"%3\" unit=\"3\"/>")
                                 .arg(w)
                                 .arg(d)
                                 .arg(h)
                             + point("RefPoint", x, y, z));
    }
    static QString single(const QString& name, int id, const QString& accessory, int operationId)
    {
        return QStringLiteral("<Single name=\"%1\" id=\"%2\">%3<Operations><Operation id=\"%4\"/></Operations></Single>")
            .arg(name.toHtmlEscaped())
            .arg(id)
            .arg(accessory)
            .arg(operationId);
    }

    QString text() const
    {
        QString domain = QStringLiteral("<Domain %1>").arg(domainAttributes);
        const char* tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
        const int values[6] = {0, 0, 0, 20, 24, 28};
        for (int f = 0; f < 6; ++f)
            domain += faces[f].isEmpty()
                ? QStringLiteral("<%1 value=\"%2\" unit=\"3\" distance=\"0\" condition=\"0\"/>")
                      .arg(QLatin1String(tags[f]))
                      .arg(values[f])
                : faces[f];
        domain += QStringLiteral("</Domain>");
        QString mesh;
        const char* axes[3] = {"X", "Y", "Z"};
        for (int a = 0; a < 3; ++a) {
            mesh += QStringLiteral("<MeshPoints direction=\"%1\">").arg(QLatin1String(axes[a]));
            for (int i = 0; i <= values[a + 3] && meshLines[a].empty(); ++i)
                mesh += QStringLiteral("<MeshPoint value=\"%1\"/>").arg(i);
            for (double v : meshLines[a])
                mesh += QStringLiteral("<MeshPoint value=\"%1\"/>").arg(v, 0, 'g', 17);
            mesh += QStringLiteral("</MeshPoints>");
        }
        return QStringLiteral("<Document type=\"scene\" version=\"1.00.00\">")
            + QStringLiteral("<Frequency><Pulse kind=\"0\"><Gaussian lossness=\"20\"/></Pulse>"
                             "<Min value=\"0\" unit=\"3\"/><Max value=\"30\" unit=\"3\"/></Frequency>")
            + QStringLiteral("<PCFSetting><TimeStep enabled=\"1\" value=\"4000\"/><Convergence enabled=\"0\"/>%1"
                             "</PCFSetting>")
                  .arg(factor)
            + domain + topLevel + QStringLiteral("<Coordinates><Coordinate name=\"Global\" id=\"0\"/></Coordinates>")
            + QStringLiteral("<Models>")
            + single(sourceName, 1, QStringLiteral("<VoltageExcitation group=\"0\"><Voltage value=\"1\" unit=\"1\"/>"
                                                   "</VoltageExcitation>"),
                     1)
            + single(QStringLiteral("Probe"), 2, QStringLiteral("<FieldOnPointOutput/>"), 2) + models
            + QStringLiteral("</Models><Operations>") + line(1, 1, 10, 12, 13, 10, 12, 15)
            + operation("CreatePoint", 2, 2, point("Position", 5, 5, 5)) + operations + QStringLiteral("</Operations>")
            + mesh + QStringLiteral("</Document>");
    }
};

struct ValidationTest : ::testing::Test {
    QDomDocument document;
    std::unique_ptr<ProjectObjects> run;
    QStringList texts;

    void SetUp() override { resetProjectRecords(); }
    void TearDown() override
    {
        run.reset();
        resetProjectRecords();
    }
    // Loads the scene as the driver does, up to the validation.
    void load(const CavityScene& scene)
    {
        ASSERT_TRUE(bool(document.setContent(scene.text())));
        resetProjectRecords();
        run = std::make_unique<ProjectObjects>();
        ASSERT_TRUE(loadProject(*run, document.documentElement(), QStringLiteral("cavity.scn")));
        completeCaseSettings(*run, QString(), -1);
    }
    bool validate() { return validateProject(*run, texts); }
    // Validates the loaded scene; its warnings that hold text, one a line.
    std::string warningsWith(const char* text)
    {
        QStringList warnings, kept;
        validateProject(*run, texts, &warnings);
        for (const QString& w : warnings)
            if (w.contains(QLatin1String(text)))
                kept.append(w);
        return kept.join(QStringLiteral("\n")).toStdString();
    }
    CFDTDModel* model(int i) { return dynamic_cast<CFDTDModel*>(run->models->at(i)); }
};

const QString kBlue = QStringLiteral("<b><font color=\"#0000ff\">");

} // namespace

TEST_F(ValidationTest, CavitySectionsReadAsTheReportRulesGive)
{
    load(CavityScene());
    ASSERT_FALSE(validate()) << texts.join(QStringLiteral("\n")).toStdString();
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts[0], kBlue + "Excitation Source :</font></b><br>Type : Gaussian<br>"
                                "Maximum working frequency : 30GHz<br>Working frequency bandwidth : 20dB<br>"
                                "Factor : 0.995<br>DeltaT : 0.001916204ns<br>40dB Step : 50<br>Time Step : 4000<br>"
                                "Window function : not applied<br>");
    for (const char* axis : {"X-direction :</b><br>Number of Cells : 20<br>", "Y-direction :</b><br>Number of Cells : 24<br>",
                             "Z-direction :</b><br>Number of Cells : 28<br>"})
        EXPECT_TRUE(texts[2].contains(QLatin1String(axis))) << axis;
    EXPECT_EQ(texts[3], kBlue + "Parallel :</font></b><br>Number of processors : 1<br>Balance of parallel : 1<br>");
    EXPECT_EQ(texts[6], kBlue + "Source : </font></b><br>Source : Enabled<br>");
    EXPECT_EQ(texts[7], kBlue + "Output : </font></b><br>Probe : Enabled<br>");
}

TEST_F(ValidationTest, FactorOneWithMillimetreCells)
{
    CavityScene scene;
    scene.factor = QStringLiteral("<TimeStepFactor enabled=\"1\" value=\"1\"/>");
    load(scene);
    ASSERT_FALSE(validate());
    EXPECT_TRUE(texts[0].contains(QLatin1String("<br>Factor : 1<br>DeltaT : 0.001925833ns<br>"))) << texts[0].toStdString();
}

// The field times reach a line output in the domain as step indices of the
// report's time step, with the project's frequencies; an output outside the
// domain takes neither.
TEST_F(ValidationTest, FieldOutputsInTheDomainTakeTheProjectSampling)
{
    CavityScene scene;
    scene.topLevel = QStringLiteral("<FieldTimes><TimeSampling from=\"0\" to=\"10\" unit=\"1\" nsampling=\"21\"/>"
                                    "</FieldTimes><FieldFreqs from=\"1\" to=\"3\" step=\"1\" unit=\"3\"/>");
    scene.models = CavityScene::single(QStringLiteral("Line"), 3, QStringLiteral("<FieldOnLineOutput/>"), 3)
        + CavityScene::single(QStringLiteral("Outside"), 4, QStringLiteral("<FieldOnLineOutput/>"), 4);
    scene.operations = CavityScene::line(3, 3, 2, 2, 2, 2, 2, 20) + CavityScene::line(4, 4, 2, 2, 20, 2, 2, 40);
    load(scene);
    ASSERT_FALSE(validate());
    auto* inside = dynamic_cast<CFDTDOutputField*>(model(2)->accessory());
    auto* outside = dynamic_cast<CFDTDOutputField*>(model(3)->accessory());
    ASSERT_TRUE(inside && outside);
    int32_t first = 0, last = 0, interval = 0;
    inside->timeDownSampling(first, last, interval);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5218);
    EXPECT_EQ(interval, 260);
    EXPECT_EQ(inside->frequencies(), (std::vector<double>{1, 2, 3}));
    outside->timeDownSampling(first, last, interval);
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(outside->frequencies().empty());
    EXPECT_TRUE(texts[7].contains(QLatin1String("Outside : <font color=\"#ff0000\">Disabled</font><br>")));
}

// A port output in the domain is enabled only with a selected mode.
TEST_F(ValidationTest, APortOutputWithoutSelectedModesIsDisabled)
{
    CavityScene scene;
    scene.models = CavityScene::single(QStringLiteral("Guide"), 3,
                                       QStringLiteral("<PortOutput><SelectModes><ModeIdx/></SelectModes></PortOutput>"), 3)
        + CavityScene::single(QStringLiteral("Empty"), 4, QStringLiteral("<PortOutput/>"), 4);
    scene.operations = CavityScene::line(3, 3, 2, 2, 2, 2, 2, 20) + CavityScene::line(4, 4, 4, 2, 2, 4, 2, 20);
    load(scene);
    ASSERT_FALSE(validate());
    EXPECT_TRUE(texts[7].contains(QLatin1String("Guide : Enabled<br>"))) << texts[7].toStdString();
    EXPECT_TRUE(texts[7].contains(QLatin1String("Empty : <font color=\"#ff0000\">Disabled</font><br>")))
        << texts[7].toStdString();
}

// Without a TimeStepFactor the factor follows the smallest refractive index.
TEST_F(ValidationTest, AutomaticFactorFollowsTheSlowestMaterial)
{
    CavityScene scene;
    scene.factor.clear();
    scene.topLevel = QStringLiteral("<Materials><Material name=\"low\" id=\"1\"><Epsilon x=\"0.5\" y=\"0.5\" z=\"0.5\"/>"
                                    "<Mu x=\"1\" y=\"1\" z=\"1\"/></Material></Materials>");
    scene.models = QStringLiteral("<Single name=\"Slab\" id=\"3\" material=\"1\"><Operations><Operation id=\"3\"/>"
                                  "</Operations></Single>");
    scene.operations = CavityScene::cuboid(3, 3, 2, 2, 2, 4, 4, 4);
    load(scene);
    EXPECT_NEAR(run->pcfSetting->timeStepFactor(), 0.995 * std::sqrt(0.5), 1e-12);
    ASSERT_FALSE(validate());
    EXPECT_TRUE(texts[0].contains(QLatin1String("<br>Factor : 0.7035712<br>")));
}

TEST_F(ValidationTest, NearestLineTiesGoToTheHigherLine)
{
    std::vector<double> x{0, 1, 2}, empty;
    CFDTDValidationReport report;
    report.setMeshLines(&x, &empty, &x);
    EXPECT_EQ(report.nearestMeshLine(0, -3), 0);
    EXPECT_EQ(report.nearestMeshLine(0, 0.5), 1);
    EXPECT_EQ(report.nearestMeshLine(0, 1.5), 2);
    EXPECT_EQ(report.nearestMeshLine(0, 7), 2);
    EXPECT_EQ(report.nearestMeshLine(1, 0), -1);
    EXPECT_EQ(report.nearestMeshLine(3, 0), -1);
}

// Grids the case file cannot hold or the writer would misread are errors
// with one red line in the Cell section naming the axis and the value.
TEST_F(ValidationTest, BadMeshLinesAreCellSectionErrors)
{
    struct Case {
        const char* what;
        int axis;
        std::vector<double> lines;
        double maxEdgeRatio;
        const char* line;
    };
    std::vector<double> many(40000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = double(i) * 1e-3;
    const Case cases[] = {
        {"empty axis", 1, {}, 10, "Y-direction has no mesh line"},
        {"descending", 0, {0, 1, 3, 2, 4}, 10, "X-direction mesh lines are not strictly ascending: 2 follows 3"},
        {"repeated", 2, {0, 1, 1, 2}, 10, "Z-direction mesh lines are not strictly ascending: 1 follows 1"},
        {"too many", 0, many, 10, "X-direction has 40000 mesh lines with the padding (at most 32767)"},
        {"edge ratio", 0, {0, 1, 2}, 0, "Domain maxedgeratio : 0 is not above 0"},
    };
    for (const Case& c : cases) {
        load(CavityScene());
        run->meshLines[c.axis] = c.lines;
        optMaxEdgeRatio = c.maxEdgeRatio;
        EXPECT_TRUE(validate()) << c.what;
        EXPECT_TRUE(texts[2].contains(QStringLiteral("<b><font color=\"#ff0000\">%1</font></b><br>")
                                          .arg(QLatin1String(c.line))))
            << c.what << ": " << texts[2].toStdString();
    }
    // One collapsed axis is a two-dimensional case; two are not.
    load(CavityScene());
    run->meshLines[2] = {13};
    run->meshLines[1] = {12};
    EXPECT_TRUE(validate());
    EXPECT_TRUE(texts[2].contains(QLatin1String("Y-direction has 1 mesh line; only one axis may be collapsed")));
    EXPECT_TRUE(texts[2].contains(QLatin1String("Z-direction has 1 mesh line; only one axis may be collapsed")));
}

TEST_F(ValidationTest, FaceRows)
{
    CFDTDValidationReport report;
    struct Case {
        int32_t code, padding;
        bool periodic;
        const char* text;
        bool error;
    };
    const Case cases[] = {
        {0, 0, false, "PEC, 0 cell(s)<br>", false},
        {4, 6, false, "PML, 6 cell(s)<br>", false},
        {6, 0, true, "PBC, 0 cell(s)<br>", false},
        {5, 0, true, "<b><font color=\"#ff0000\">MUR</font></b>, 0 cell(s)<br>", true},
        {6, 0, false, "<b><font color=\"#ff0000\">PBC</font></b>, 0 cell(s)<br>", true},
        {4, -2, false, "PML, <b><font color=\"#ff0000\">-2 cell(s)</font></b><br>", true},
        {9, 0, false, "<b><font color=\"#ff0000\">Unknown (9)</font></b>, 0 cell(s)<br>", true},
        {-1, 0, true, "<b><font color=\"#ff0000\">Unknown (-1)</font></b>, 0 cell(s)<br>", true},
    };
    for (const Case& c : cases) {
        bool error = false;
        EXPECT_EQ(report.boundaryFaceText(c.code, c.padding, c.periodic, error), QLatin1String(c.text));
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Model names are shown as text, never as markup.
TEST_F(ValidationTest, ModelNamesAreEscaped)
{
    CavityScene scene;
    scene.sourceName = QStringLiteral("a<b>&\"c\"");
    load(scene);
    ASSERT_FALSE(validate());
    EXPECT_EQ(texts[6], kBlue + "Source : </font></b><br>a&lt;b&gt;&amp;\"c\" : Enabled<br>");
    EXPECT_EQ(CFDTDValidationReport::escapeHtml(QStringLiteral("plain name")), QStringLiteral("plain name"));
}

// The solver measures the power flow across a face against its outer
// neighbour plane: a face on the grid's first or last plane is refused.
TEST_F(ValidationTest, PowerFlowBoxOnTheGridEdgeIsAnError)
{
    CavityScene scene;
    scene.models = CavityScene::single(QStringLiteral("Flux"), 3, QStringLiteral("<PoyntingVectorOutput surface=\"63\"/>"), 3);
    scene.operations = CavityScene::cuboid(3, 3, 0, 4, 4, 5, 5, 5);
    load(scene);
    EXPECT_TRUE(validate());
    EXPECT_TRUE(texts[7].contains(QLatin1String(
        "<b><font color=\"#ff0000\">Flux : a face of the power-flow box lies on the first or last grid plane</font></b><br>")))
        << texts[7].toStdString();
    // One cell in from the edge it is accepted.
    scene.operations = CavityScene::cuboid(3, 3, 1, 4, 4, 5, 5, 5);
    load(scene);
    EXPECT_FALSE(validate()) << texts[7].toStdString();
}

TEST_F(ValidationTest, WaveformWithoutPulseIsAnError)
{
    load(CavityScene());
    QDomDocument d;
    ASSERT_TRUE(bool(d.setContent(QStringLiteral("<Frequency><Pulse kind=\"0\"><Gaussian lossness=\"0\"/></Pulse></Frequency>"))));
    run->frequency->readXml(d.documentElement());
    EXPECT_TRUE(validate());
    // The line names the element, its line, the attribute and the value.
    EXPECT_TRUE(texts[0].contains(QLatin1String("<b><font color=\"#ff0000\">Invalid waveform parameters: element Gaussian "
                                                "(line 1), attribute \"lossness\": 0 dB is not above 0 dB, so the "
                                                "pulse has no width</font></b><br>")))
        << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains(QLatin1String("40dB Step")));
    EXPECT_FALSE(texts[0].contains(QLatin1String("Time Step")));
}

TEST_F(ValidationTest, UnitIndexOutsideItsTableIsAnError)
{
    CavityScene scene;
    scene.faces[3] = QStringLiteral("<X1 value=\"20\" unit=\"9\" distance=\"0\" condition=\"0\"/>");
    load(scene);
    EXPECT_TRUE(validate());
    EXPECT_TRUE(texts[1].contains(QLatin1String("Domain face X1 : length unit index 9 does not exist")));

    CavityScene voltage;
    voltage.models = CavityScene::single(QStringLiteral("Odd"), 3,
                                         QStringLiteral("<VoltageExcitation><Voltage value=\"1\" unit=\"7\"/></VoltageExcitation>"), 3);
    voltage.operations = CavityScene::line(3, 3, 3, 3, 3, 3, 3, 5);
    load(voltage);
    EXPECT_TRUE(validate());
    EXPECT_TRUE(texts[6].contains(QLatin1String("Odd : Voltage unit index 7 does not exist")));

    CavityScene lumped;
    lumped.models = QStringLiteral("<Single name=\"R\" id=\"3\"><Resistor direction=\"2\"><Resistance value=\"50\" "
                                   "unit=\"5\"/></Resistor><Operations><Operation id=\"3\"/></Operations></Single>");
    lumped.operations = CavityScene::line(3, 3, 3, 3, 3, 3, 3, 5);
    load(lumped);
    EXPECT_TRUE(validate());
    EXPECT_TRUE(texts[6].contains(QLatin1String("R : Resistance unit index 5 does not exist"))) << texts[6].toStdString();

    // The project's field times, taken by a line output, in a unit that
    // does not exist.
    CavityScene times;
    times.topLevel = QStringLiteral("<FieldTimes><TimeSampling from=\"0\" to=\"10\" unit=\"9\"/></FieldTimes>");
    times.models = CavityScene::single(QStringLiteral("Line"), 3, QStringLiteral("<FieldOnLineOutput/>"), 3);
    times.operations = CavityScene::line(3, 3, 2, 2, 2, 2, 2, 20);
    load(times);
    EXPECT_TRUE(validate());
    EXPECT_TRUE(texts[7].contains(QLatin1String("FieldTimes : time unit index 9 does not exist")));
}

// Nothing of one run reaches the next: every project-wide record starts at
// its initial value.
TEST_F(ValidationTest, ProjectRecordsStartEachRunAtTheirInitialValues)
{
    g_projectLengthUnit = 7;
    g_parameterValues.insert(QStringLiteral("w"), 1.0);
    fieldFreqSettings.list = {5.0};
    fieldTimeSettings.times = {1.0};
    portFreqSettings.list = {2.0};
    optSavingPrecision = 3;
    resetProjectRecords();
    EXPECT_EQ(g_projectLengthUnit, 3);
    EXPECT_TRUE(g_parameterValues.isEmpty());
    EXPECT_TRUE(fieldFreqSettings.list.empty());
    EXPECT_TRUE(fieldTimeSettings.times.empty());
    EXPECT_TRUE(portFreqSettings.list.empty());
    EXPECT_EQ(optSavingPrecision, 7);
}

// KeyPoints and MeshPoints take an upper-case direction only.
TEST_F(ValidationTest, LowerCaseDirectionsAreSkipped)
{
    CavityScene scene;
    scene.topLevel = QStringLiteral("<KeyPoints direction=\"x\" ratiotype=\"1\"/><KeyPoints direction=\"Y\" ratiotype=\"2\"/>"
                                    "<MeshPoints direction=\"z\"><MeshPoint value=\"99\"/></MeshPoints>"
                                    "<MeshPoints direction=\"Z\"><MeshPoint value=\"nan-text\"/></MeshPoints>");
    load(scene);
    EXPECT_EQ(run->keyPoints[0]->ratioType(), CFDTDKeyPointList(true).ratioType());
    EXPECT_EQ(run->keyPoints[1]->ratioType(), 2);
    // The Z lines: the appended value that is not a number first (the scene
    // puts its top-level elements before the mesh lines), then 0 .. 28.
    ASSERT_EQ(run->meshLines[2].size(), 30u);
    EXPECT_EQ(run->meshLines[2].front(), 0.0);
    EXPECT_EQ(run->meshLines[2][1], 0.0);
    EXPECT_EQ(run->meshLines[2].back(), 28.0);
}

// A Huygens box in a domain with periodic x faces is switched off and shown
// in red; a time-domain request without angles is switched off, one that was
// never on is not shown red.
TEST_F(ValidationTest, HuygensBoxThatCannotWorkIsSwitchedOff)
{
    CavityScene scene;
    scene.faces[0] = QStringLiteral("<X0 value=\"0\" unit=\"3\" distance=\"0\" condition=\"6\"/>");
    scene.faces[3] = QStringLiteral("<X1 value=\"20\" unit=\"3\" distance=\"0\" condition=\"6\"/>");
    scene.faces[2] = QStringLiteral("<Z0 value=\"0\" unit=\"3\" distance=\"6\" condition=\"4\"/>");
    scene.faces[5] = QStringLiteral("<Z1 value=\"28\" unit=\"3\" distance=\"6\" condition=\"4\"/>");
    scene.topLevel = QStringLiteral("<HuygensBox enabled=\"1\"><TimeDomain enabled=\"1\"/></HuygensBox>");
    load(scene);
    ASSERT_TRUE(run->huygensBox->isTimeDomain());
    EXPECT_TRUE(validate()); // the Y rows are not periodic
    EXPECT_FALSE(run->huygensBox->isEnabled());
    EXPECT_FALSE(run->huygensBox->isTimeDomain());
    EXPECT_TRUE(texts[7].contains(QLatin1String(
        "<b><font color=\"#00ff00\">HuygensBox : </font></b><font color=\"#ff0000\">Disabled</font><br>"
        "<b>Geometry :</b><br><font color=\"#ff0000\">X Min : ")))
        << texts[7].toStdString();
    EXPECT_TRUE(texts[7].contains(QLatin1String(
        "<b>Time Domain : </b><font color=\"#ff0000\">Disabled</font><br>Num of Angles : 0<br>")));
    EXPECT_TRUE(texts[7].contains(QLatin1String("3D Pattern : Disabled<br>")));
}

// A sheet source is listed by its amplitude; a table entry whose unit
// index lies outside its table is an error.
TEST_F(ValidationTest, SheetSourceLinesFollowTheAmplitudeAndTheTableUnits)
{
    struct Row {
        const char* what;
        const char* sheet;
        const char* line;
        bool error;
    } rows[] = {
        {"amplitude 0.5", "<PlaneExcitation amplitude=\"0.5\"/>", "Sheet : Enabled<br>", false},
        {"amplitude 1e-6", "<PlaneExcitation amplitude=\"0.000001\"/>",
         "Sheet : <font color=\"#ff0000\">Disabled</font><br>", false},
        {"table unit 9",
         "<PlaneExcitation amplitude=\"1\" customized=\"1\"><CustomData rowNum=\"1\" colNum=\"2\"><CustomDatum hori=\"0\" "
         "hUnit=\"3\" vert=\"0\" vUnit=\"3\" amplitude=\"1\" delay=\"0\" dUnit=\"0\"/><CustomDatum hori=\"1\" hUnit=\"9\" "
         "vert=\"0\" vUnit=\"3\" amplitude=\"1\" delay=\"0\" dUnit=\"0\"/></CustomData></PlaneExcitation>",
         "Sheet : CustomData record 2 has a unit index that does not exist (hUnit 9, vUnit 3, dUnit 0; 1 such records)",
         true},
    };
    for (const Row& row : rows) {
        CavityScene scene;
        scene.models = CavityScene::single(QStringLiteral("Sheet"), 3, QLatin1String(row.sheet), 3);
        scene.operations = CavityScene::line(3, 3, 3, 3, 3, 3, 3, 5);
        load(scene);
        EXPECT_EQ(validate(), row.error) << row.what;
        EXPECT_TRUE(texts[6].contains(QLatin1String(row.line))) << row.what << ": " << texts[6].toStdString();
    }
}

// A port source is listed under Source by its amplitude and its selected
// modes, and under Output (by its body and its modes) only while the project
// gives port frequencies.
TEST_F(ValidationTest, PortSourceLinesFollowAmplitudeModesAndPortFrequencies)
{
    const QString enabled = QStringLiteral("Feed : Enabled<br>");
    const QString disabled = QStringLiteral("Feed : <font color=\"#ff0000\">Disabled</font><br>");
    const QString mode = QStringLiteral("<SelectModes><ModeIdx/></SelectModes>");
    enum Frequencies { Range, NoRange, ListOnly };
    struct Row {
        const char* what;
        QString port;
        Frequencies frequencies;
        QString source; // the Source line, empty when none
        QString output; // the Output line, empty when none
        QStringList warnings; // what the report says was disabled, and why
    } rows[] = {
        {"no amp", QStringLiteral("<PortExcitation positive=\"1\">%1</PortExcitation>").arg(mode), Range, disabled,
         enabled, {QStringLiteral("source \"Feed\" disabled: its amplitude is 0 (below 1e-5)")}},
        {"amp 1", QStringLiteral("<PortExcitation amp=\"1\">%1</PortExcitation>").arg(mode), Range, enabled, enabled,
         {}},
        {"amp 1e-6", QStringLiteral("<PortExcitation amp=\"0.000001\">%1</PortExcitation>").arg(mode), Range, disabled,
         enabled, {QStringLiteral("source \"Feed\" disabled: its amplitude is 0 (below 1e-5)")}},
        {"no mode", QStringLiteral("<PortExcitation amp=\"1\"/>"), Range, disabled, disabled,
         {QStringLiteral("source \"Feed\" disabled: it selects no mode"),
          QStringLiteral("port output \"Feed\" disabled: it selects no mode")}},
        {"empty selection", QStringLiteral("<PortExcitation amp=\"1\"><SelectModes/></PortExcitation>"), Range,
         disabled, disabled,
         {QStringLiteral("source \"Feed\" disabled: it selects no mode"),
          QStringLiteral("port output \"Feed\" disabled: it selects no mode")}},
        {"no port frequencies", QStringLiteral("<PortExcitation amp=\"1\">%1</PortExcitation>").arg(mode), NoRange,
         enabled, QString(), {}},
        {"a list without a range", QStringLiteral("<PortExcitation amp=\"1\">%1</PortExcitation>").arg(mode), ListOnly,
         enabled, enabled, {}},
    };
    for (const Row& row : rows) {
        CavityScene scene;
        scene.models = CavityScene::single(QStringLiteral("Feed"), 3, row.port, 3);
        scene.operations = CavityScene::line(3, 3, 2, 2, 2, 2, 2, 20);
        load(scene);
        if (row.frequencies != Range) {
            portFreqSettings.from = -1;
            portFreqSettings.to = -1;
        }
        if (row.frequencies == ListOnly)
            portFreqSettings.list = {1e9, 2e9};
        // The cavity's own source and probe keep the project valid.
        EXPECT_FALSE(validate()) << row.what;
        ASSERT_EQ(texts.size(), row.warnings.isEmpty() ? 8 : 9) << row.what;
        if (!row.warnings.isEmpty()) {
            EXPECT_EQ(texts[8], CFDTDValidationReport::warningSection(row.warnings)) << row.what;
        }
        EXPECT_TRUE(texts[6].contains(row.source)) << row.what << ": " << texts[6].toStdString();
        if (row.output.isEmpty())
            EXPECT_FALSE(texts[7].contains(QStringLiteral("Feed :"))) << row.what << ": " << texts[7].toStdString();
        else
            EXPECT_TRUE(texts[7].contains(row.output)) << row.what << ": " << texts[7].toStdString();
    }
}

// A body of a tabulated material: a Debye-like table (eps_s 5, eps_inf 2,
// relaxation at 2 GHz, samples at 1 .. 6 GHz, lossy: negative imaginary
// parts) on every direction, with the imaginary parts of the listed samples
// of one direction replaced. A positive imaginary part (a gain, or a table
// of the other sign convention) has no pole in the fit, so the material
// would become lossless: the report refuses it, naming the material, the
// direction and the frequencies.
TEST_F(ValidationTest, TabulatedPermittivityWithGainIsAnError)
{
    struct Row {
        const char* what;
        int axis;                  // the direction whose samples change
        std::vector<int> samples;  // their indices
        double imag;               // their new imaginary part
        const char* line;          // the error line, or null
    };
    const Row rows[] = {
        {"lossy everywhere", 0, {}, 0.0, nullptr},
        {"lossless samples", 1, {0, 5}, 0.0, nullptr},
        {"gain at two samples along X", 0, {1, 4}, 0.3,
         "Material \"table\" : the imaginary part of its permittivity along X is positive (a gain; a lossy "
         "medium has a negative one) at 2, 5 GHz"},
        {"every sample of Z with the other sign", 2, {0, 1, 2, 3, 4, 5}, 1e-3,
         "along Z is positive (a gain; a lossy medium has a negative one) at 1, 2, 3, 4, 5, 6 GHz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QString axes;
        for (int a = 0; a < 3; ++a) {
            const char* tag = a == 0 ? "X" : (a == 1 ? "Y" : "Z");
            axes += QStringLiteral("<%1 maxpole=\"1\" unit=\"3\"><Permittivities>").arg(QLatin1String(tag));
            for (int i = 0; i < 6; ++i) {
                const double f = 1.0 + i;
                const std::complex<double> e = 2.0 + 3.0 / (1.0 + std::complex<double>(0.0, f / 2.0));
                double imag = e.imag();
                if (a == row.axis && std::find(row.samples.begin(), row.samples.end(), i) != row.samples.end())
                    imag = row.imag;
                axes += QStringLiteral("<Permittivity freq=\"%1\" real=\"%2\" imag=\"%3\"/>")
                            .arg(f)
                            .arg(e.real(), 0, 'g', 17)
                            .arg(imag, 0, 'g', 17);
            }
            axes += QStringLiteral("</Permittivities></%1>").arg(QLatin1String(tag));
        }
        CavityScene scene;
        scene.topLevel = QStringLiteral("<Materials><MaterialParametric name=\"table\" id=\"1\" isotropic=\"0\">"
                                        "<Mu x=\"1\" y=\"1\" z=\"1\"/>")
            + axes + QStringLiteral("</MaterialParametric></Materials>");
        scene.models = QStringLiteral("<Single name=\"Slab\" id=\"3\" material=\"1\"><Operations><Operation id=\"3\"/>"
                                      "</Operations></Single>");
        scene.operations = CavityScene::cuboid(3, 3, 2, 2, 2, 4, 4, 4);
        load(scene);
        const bool invalid = validate();
        const QString& material = texts[4];
        EXPECT_TRUE(material.startsWith(kBlue + QStringLiteral("Material :"))) << material.toStdString();
        EXPECT_EQ(invalid, row.line != nullptr) << material.toStdString();
        EXPECT_EQ(material.contains(QLatin1String("is positive (a gain")), row.line != nullptr)
            << material.toStdString();
        if (row.line) {
            EXPECT_TRUE(material.contains(QLatin1String(row.line))) << material.toStdString();
        }
    }
}

// Wave ports the solver would refuse (it stops the job) or the writer
// cannot place are validation errors naming the port and the reason. A PEC
// strip of 10 x W x 1 mm at z = 10 mm, fed from below by a wave port on the
// line (5, 12, 8) .. (5, 12, 10) mm with its current along +z.
TEST_F(ValidationTest, WavePortsTheSolverRefusesAreErrors)
{
    struct Row {
        const char* what;
        double stripY0, stripWidth, stripZ; // the strip's y extent and lower face
        const char* port;    // the WavePort element's attributes and children
        double feedZ0, feedZ1; // the port line's ends
        const char* reason;  // the reason in the report, or null
        bool periodic;       // the x faces periodic
    };
    const char* const good = "positive=\"1\" excitedMode=\"1\"><Resistance value=\"50\" unit=\"0\"/>"
                             "<Voltage value=\"1\" unit=\"1\"/><CurrentDirection value=\"2\"/>";
    const Row rows[] = {
        {"a strip clear of the walls", 10, 4, 10, good, 8, 10, nullptr, false},
        {"a strip across the whole cavity", 0, 24, 10, good, 8, 10,
         "the wave port's current loop point along y is 25, outside the grid's nodes 0 to 24: its conductor "
         "reaches the edge of the grid there", false},
        {"excitation mode 3", 10, 4, 10,
         "positive=\"1\" excitedMode=\"3\"><Resistance value=\"50\" unit=\"0\"/><CurrentDirection value=\"2\"/>", 8, 10,
         "the wave port's excitation mode 3 is none of 0 (passive), 1 (voltage) and 2 (current)", false},
        {"negative resistance", 10, 4, 10,
         "positive=\"1\" excitedMode=\"0\"><Resistance value=\"-50\" unit=\"0\"/><CurrentDirection value=\"2\"/>", 8, 10,
         "the wave port's resistance -50 ohm is negative", false},
        {"a voltage beyond the single floats", 10, 4, 10,
         "positive=\"1\" excitedMode=\"1\"><Resistance value=\"50\" unit=\"0\"/><Voltage value=\"1e39\" unit=\"1\"/>"
         "<CurrentDirection value=\"2\"/>",
         8, 10, "the wave port's voltage 1e+39 is beyond the range of the case file's single floats", false},
        {"a voltage source shorter than half a cell", 10, 4, 10, good, 9.8, 10,
         "both ends of the wave port's voltage source come to the grid node (5, 12, 11): it has no length", false},
        {"a voltage source of one cell at the floor, its current down", 10, 4, 0,
         "positive=\"1\" excitedMode=\"1\"><Resistance value=\"50\" unit=\"0\"/><Voltage value=\"1\" unit=\"1\"/>"
         "<CurrentDirection value=\"5\"/>",
         0, 1, "both ends of the wave port's voltage source come to the grid node (5, 12, 1): it has no length", false},
        {"current direction 7", 10, 4, 10,
         "positive=\"1\" excitedMode=\"1\"><Resistance value=\"50\" unit=\"0\"/><CurrentDirection value=\"7\"/>", 8, 10,
         "CurrentDirection 7 is none of 0 to 5", false},
        {"no conductor at the port's end", 10, 4, 10, good, 4, 6,
         "the wave port's current cells cannot be found: no conductor touches the point (5, 12, 6.01)", false},
        {"a periodic domain", 10, 4, 10, good, 8, 10, "the domain has periodic faces, and a periodic case runs no wave port",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CavityScene scene;
        if (row.periodic) {
            scene.faces[0] = QStringLiteral("<X0 value=\"0\" unit=\"3\" distance=\"0\" condition=\"6\"/>");
            scene.faces[3] = QStringLiteral("<X1 value=\"20\" unit=\"3\" distance=\"0\" condition=\"6\"/>");
        }
        scene.models = QStringLiteral("<Single name=\"strip\" id=\"3\" pec=\"1\"><Operations><Operation id=\"3\"/>"
                                      "</Operations></Single>")
            + CavityScene::single(QStringLiteral("feed <1>"), 4,
                                  QStringLiteral("<WavePort %1</WavePort>").arg(QLatin1String(row.port)), 4);
        scene.operations = CavityScene::cuboid(3, 3, 5, row.stripY0, row.stripZ, 10, row.stripWidth, 1)
            + CavityScene::line(4, 4, 5, 12, row.feedZ0, 5, 12, row.feedZ1);
        load(scene);
        const bool invalid = validate();
        const QString& source = texts[6];
        EXPECT_TRUE(source.startsWith(kBlue + QStringLiteral("Source : "))) << source.toStdString();
        EXPECT_EQ(invalid, row.reason != nullptr) << source.toStdString();
        EXPECT_EQ(source.contains(QLatin1String("Wave port \"feed &lt;1&gt;\" : ")), row.reason != nullptr)
            << source.toStdString();
        if (row.reason) {
            EXPECT_TRUE(source.contains(QLatin1String(row.reason))) << source.toStdString();
        }
    }
}

// Conductors without thickness one cell apart: where the solver's node rule
// makes the edge between them metal, the report warns, naming both models
// and the first such edge; where the rule keeps them apart (a wire over a
// plate), or a mesh line lies between them, it says nothing.  The scenes
// lie above the cavity's source and probe, on its 1 mm lines.
TEST_F(ValidationTest, ConductorsOneCellApartThatTheSolverJoinsAreWarned)
{
    auto wire = [](const char* name, int id) {
        return QStringLiteral("<Single name=\"%1\" id=\"%2\" pec=\"1\"><Operations><Operation id=\"%2\"/></Operations>"
                              "</Single>")
            .arg(QLatin1String(name))
            .arg(id);
    };
    auto polyline = [](int id, std::initializer_list<std::array<double, 3>> points) {
        QString positions;
        for (const auto& p : points)
            positions += CavityScene::point("Position", p[0], p[1], p[2]);
        return CavityScene::operation("CreateLine", id, id,
                                      QStringLiteral("<Positions>") + positions + QStringLiteral("</Positions>"));
    };
    // A plate across z at z = 20 from (x, y) over w by h.
    auto plate = [](int id, double x, double y, double w, double h) {
        return QStringLiteral("<Operation name=\"CreateRectangle\" id=\"%1\" relativeCS=\"0\" axis=\"2\"><Sources>"
                              "<Source id=\"%1\"/></Sources><Targets/><Width value=\"%2\" unit=\"3\"/>"
                              "<Height value=\"%3\" unit=\"3\"/>")
                   .arg(id)
                   .arg(w)
                   .arg(h)
            + CavityScene::point("RefPoint", x, y, 20) + QStringLiteral("</Operation>");
    };
    // A sheet across 'axis' from p over w by h (along y and z, z and x, x
    // and y).
    auto sheet = [](int id, int axis, double x, double y, double z, double w, double h) {
        return QStringLiteral("<Operation name=\"CreateRectangle\" id=\"%1\" relativeCS=\"0\" axis=\"%2\"><Sources>"
                              "<Source id=\"%1\"/></Sources><Targets/><Width value=\"%3\" unit=\"3\"/>"
                              "<Height value=\"%4\" unit=\"3\"/>")
                   .arg(id)
                   .arg(axis)
                   .arg(w)
                   .arg(h)
            + CavityScene::point("RefPoint", x, y, z) + QStringLiteral("</Operation>");
    };
    auto polygon = [](int id, std::initializer_list<std::array<double, 2>> points) {
        QString positions;
        for (const auto& p : points)
            positions += CavityScene::point("Position", p[0], p[1], 20);
        return CavityScene::operation("CreatePolygon", id, id,
                                      QStringLiteral("<Positions>") + positions + QStringLiteral("</Positions>"));
    };
    // A plate at z = 20 with a slot of the given width along x from its
    // left edge at y = 6 to x = 8.
    auto slotted = [&](int id, double width) {
        return polygon(id, {{{2, 2}}, {{14, 2}}, {{14, 10}}, {{2, 10}}, {{2, 6 + width}}, {{8, 6 + width}},
                            {{8, 6}}, {{2, 6}}});
    };
    // The same plate at height z (between two mesh planes), its slot from
    // y = y0 to y1.
    auto slottedAt = [&](int id, double z, double y0, double y1) {
        return QString(polygon(id, {{{2, 2}}, {{14, 2}}, {{14, 10}}, {{2, 10}}, {{2, y1}}, {{8, y1}}, {{8, y0}},
                                    {{2, y0}}}))
            .replace(QStringLiteral("z=\"20\""), QStringLiteral("z=\"%1\"").arg(z));
    };
    // A plate at z = 20 over x 2 to 10, y 2 to 10, with a notch from its top
    // edge down to y = 4, from x = x0 to x1.
    auto notched = [&](int id, double x0, double x1) {
        return polygon(id, {{{2, 2}}, {{10, 2}}, {{10, 10}}, {{x1, 10}}, {{x1, 4}}, {{x0, 4}}, {{x0, 10}}, {{2, 10}}});
    };
    const QString closed = QStringLiteral(" less than a cell apart that the solver joins: the gap from %1 to %2 "
                                          "closes at the grid node %3%4; mesh lines on its two sides and one "
                                          "between keep them apart");
    auto nodes = [](int n) { return QStringLiteral(" (%1 such nodes in all)").arg(n); };
    // The model's copy shifted dy along y (operation id + 1).
    auto copied = [](const char* name, int id) {
        return QStringLiteral("<Single name=\"%1\" id=\"%2\" pec=\"1\"><Operations><Operation id=\"%2\"/>"
                              "<Operation id=\"%3\"/></Operations></Single>")
            .arg(QLatin1String(name))
            .arg(id)
            .arg(id + 1);
    };
    auto copy = [](int id, int model, double dy) {
        return CavityScene::operation("SoftClone", id, model,
                                      CavityScene::point("RefPoint", 0, 0, 0)
                                          + QStringLiteral("<Clones><Clone amplitude=\"1\">")
                                          + CavityScene::point("Delta", 0, dy, 0) + QStringLiteral("</Clone></Clones>"));
    };
    // A box one cell tall: plates at z = 20 and 21 over (2, 2) to (10, 8)
    // and four walls.
    const QString box = sheet(3, 2, 2, 2, 20, 8, 6) + sheet(4, 2, 2, 2, 21, 8, 6) + sheet(5, 0, 2, 2, 20, 6, 1)
        + sheet(6, 0, 10, 2, 20, 6, 1) + sheet(7, 1, 2, 2, 20, 1, 8) + sheet(8, 1, 2, 8, 20, 1, 8);
    const QString joined = QStringLiteral(" one cell apart%1 that the solver joins: the cell edge from %2 to %3%4 "
                                          "becomes metal; a mesh line between them keeps them apart");
    auto edges = [](int n) { return QStringLiteral(" (%1 such edges in all)").arg(n); };
    const QString pair = QStringLiteral("models \"A\" and \"B\": conductors");
    const struct Row {
        const char* what;
        QString models;
        QString operations;
        bool fine;
        QString warning;
    } rows[] = {
        {"two wires one cell apart", wire("A", 3) + wire("B", 4),
         polyline(3, {{{3, 3, 20}}, {{3, 8, 20}}}) + polyline(4, {{{4, 3, 20}}, {{4, 8, 20}}}), false,
         pair + joined.arg(QString(), QStringLiteral("(3, 3, 20)mm"), QStringLiteral("(4, 3, 20)mm"), edges(6))},
        {"two wires two cells apart", wire("A", 3) + wire("B", 4),
         polyline(3, {{{3, 3, 20}}, {{3, 8, 20}}}) + polyline(4, {{{5, 3, 20}}, {{5, 8, 20}}}), false, QString()},
        {"a folded wire, its legs one cell apart", wire("fold", 3),
         polyline(3, {{{3, 3, 18}}, {{3, 3, 24}}, {{4, 3, 24}}, {{4, 3, 18}}}), false,
         QStringLiteral("model \"fold\": two parts of the conductor")
             + joined.arg(QString(), QStringLiteral("(3, 3, 18)mm"), QStringLiteral("(4, 3, 18)mm"), edges(6))},
        {"a wire one cell above a plate", wire("A", 3) + wire("B", 4),
         polyline(3, {{{3, 3, 21}}, {{3, 8, 21}}}) + plate(4, 1, 1, 8, 10), false, QString()},
        {"a hook: along the plate one cell above it, then up", wire("A", 3) + wire("B", 4),
         polyline(3, {{{3, 3, 21}}, {{3, 8, 21}}, {{3, 8, 26}}}) + plate(4, 1, 1, 8, 10), false, QString()},
        {"a wire's end one cell above a plate's edge on the wire's own line", wire("A", 3) + wire("B", 4),
         polyline(3, {{{6, 5, 21}}, {{6, 5, 25}}}) + plate(4, 2, 2, 4, 6), false,
         pair + joined.arg(QString(), QStringLiteral("(6, 5, 20)mm"), QStringLiteral("(6, 5, 21)mm"), QString())},
        {"a wire in a plate's plane one cell beyond its edge", wire("A", 3) + wire("B", 4),
         polyline(3, {{{7, 2, 20}}, {{7, 8, 20}}}) + plate(4, 2, 2, 4, 6), false,
         pair + joined.arg(QString(), QStringLiteral("(6, 2, 20)mm"), QStringLiteral("(7, 2, 20)mm"), edges(7))},
        {"a wire one cell above a strip narrower than a cell", wire("A", 3) + wire("B", 4),
         polyline(3, {{{2, 2, 21}}, {{2, 8, 21}}}) + plate(4, 2.2, 2, 0.5, 6), false,
         pair + joined.arg(QString(), QStringLiteral("(2, 2, 20)mm"), QStringLiteral("(2, 2, 21)mm"), edges(7))},
        {"two equal plates one cell apart", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 20, 8, 6) + sheet(4, 2, 2, 2, 21, 8, 6), false,
         pair + joined.arg(QString(), QStringLiteral("(2, 2, 20)mm"), QStringLiteral("(2, 2, 21)mm"), edges(28))},
        // The writer cuts no model that carries a mesh key point.
        {"two equal plates one cell apart, one carrying a mesh key point",
         wire("A", 3)
             + QStringLiteral("<Single name=\"B\" id=\"4\" pec=\"1\"><MeshKeyPoint lockMode=\"0\"/><Operations>"
                              "<Operation id=\"4\"/></Operations></Single>"),
         sheet(3, 2, 2, 2, 20, 8, 6) + sheet(4, 2, 2, 2, 21, 8, 6), false, QString()},
        {"a line of two strips one cell apart as wide as the domain", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 0, 10, 20, 20, 4) + sheet(4, 2, 0, 10, 21, 20, 4), false,
         pair + joined.arg(QString(), QStringLiteral("(0, 10, 20)mm"), QStringLiteral("(0, 10, 21)mm"), edges(48))},
        {"two plates side by side in one plane, a slot one cell wide", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 20, 6, 6) + sheet(4, 2, 9, 2, 20, 6, 6), false,
         pair + joined.arg(QString(), QStringLiteral("(8, 2, 20)mm"), QStringLiteral("(9, 2, 20)mm"), edges(7))},
        {"a box one cell tall closed by four walls", wire("A", 3) + wire("B", 4) + wire("C", 5) + wire("D", 6)
             + wire("E", 7) + wire("F", 8),
         box, false, QString()},
        {"a plate one cell above a larger plate, inside its outline", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 20, 8, 6) + sheet(4, 2, 4, 4, 21, 4, 2), false, QString()},
        {"two plates that touch along an edge", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 20, 6, 6) + sheet(4, 2, 8, 2, 20, 6, 6), false, QString()},
        // Conductors that touch somewhere are one there, but where they
        // run one cell apart elsewhere the edges between them join them.
        {"two wires that meet at one end and run one cell apart", wire("A", 3) + wire("B", 4),
         polyline(3, {{{3, 3, 20}}, {{3, 8, 20}}, {{4, 8, 20}}}) + polyline(4, {{{4, 3, 20}}, {{4, 8, 20}}}), false,
         pair + joined.arg(QString(), QStringLiteral("(3, 3, 20)mm"), QStringLiteral("(4, 3, 20)mm"), edges(5))},
        // The writer first puts vertices drawn a rounding off the lines on
        // them: the same wires written 4e-6 mm above the plane z = 20.
        {"two wires that meet at one end, drawn a rounding above their lines", wire("A", 3) + wire("B", 4),
         QString(polyline(3, {{{3, 3, 20}}, {{3, 8, 20}}, {{4, 8, 20}}}) + polyline(4, {{{4, 3, 20}}, {{4, 8, 20}}}))
             .replace(QStringLiteral("z=\"20\""), QStringLiteral("z=\"20.000004\"")),
         false, pair + joined.arg(QString(), QStringLiteral("(3, 3, 20)mm"), QStringLiteral("(4, 3, 20)mm"), edges(5))},
        {"a folded dipole drawn as three wires, its feed the source", wire("A", 3) + wire("B", 4) + wire("C", 5),
         polyline(3, {{{10, 12, 8}}, {{10, 12, 13}}}) + polyline(4, {{{10, 12, 15}}, {{10, 12, 20}}})
             + polyline(5, {{{10, 12, 20}}, {{11, 12, 20}}, {{11, 12, 8}}, {{10, 12, 8}}}),
         false,
         QStringLiteral("models \"A\" and \"C\": conductors")
             + joined.arg(QString(), QStringLiteral("(10, 12, 9)mm"), QStringLiteral("(11, 12, 9)mm"), edges(5))
             + QStringLiteral("\nmodels \"B\" and \"C\": conductors")
             + joined.arg(QString(), QStringLiteral("(10, 12, 15)mm"), QStringLiteral("(11, 12, 15)mm"), edges(5))},
        {"a plate and a wall along its edge", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 20, 8, 6) + sheet(4, 0, 10, 2, 20, 6, 6), false, QString()},
        {"a wire that feeds a plate from below", wire("A", 3) + wire("B", 4),
         polyline(3, {{{5, 5, 16}}, {{5, 5, 20}}}) + plate(4, 2, 2, 8, 6), false, QString()},
        {"a wire along a plate, in it", wire("A", 3) + wire("B", 4),
         polyline(3, {{{3, 5, 20}}, {{9, 5, 20}}}) + plate(4, 2, 2, 8, 6), false, QString()},
        // One sheet: a slot or notch one cell wide is closed by the edges
        // across it; two cells wide it stays open, and a strip one cell
        // wide is its own.
        {"one sheet with a slot one cell wide", wire("S", 3), slotted(3, 1), false,
         QStringLiteral("model \"S\": two parts of the conductor")
             + joined.arg(QString(), QStringLiteral("(2, 6, 20)mm"), QStringLiteral("(2, 7, 20)mm"), edges(6))},
        {"one sheet with a slot two cells wide", wire("S", 3), slotted(3, 2), false, QString()},
        // A gap narrower than a cell whose two sides come to one node
        // closes there; 0.6 mm off the middle its sides come to two nodes
        // one cell apart; 1.8 mm wide it keeps a node free between them.
        {"one sheet with a notch 0.8 mm wide centred on a line", wire("S", 3), notched(3, 4.6, 5.4), false,
         QStringLiteral("model \"S\": two parts of the conductor")
             + closed.arg(QStringLiteral("(4.6, 5, 20)mm"), QStringLiteral("(5.4, 5, 20)mm"),
                          QStringLiteral("(5, 5, 20)mm"), nodes(6))},
        {"one sheet with a notch 0.8 mm wide, 0.6 mm off a line's middle", wire("S", 3), notched(3, 5.2, 6), false,
         QStringLiteral("model \"S\": two parts of the conductor")
             + joined.arg(QString(), QStringLiteral("(5, 5, 20)mm"), QStringLiteral("(6, 5, 20)mm"), edges(6))},
        {"one sheet with a notch 1.8 mm wide centred on a line", wire("S", 3), notched(3, 4.1, 5.9), false,
         QString()},
        {"two plates side by side 0.8 mm apart, the gap centred on a line", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 20, 2.6, 6) + sheet(4, 2, 5.4, 2, 20, 4.6, 6), false,
         pair + closed.arg(QStringLiteral("(4.6, 2, 20)mm"), QStringLiteral("(5.4, 2, 20)mm"),
                           QStringLiteral("(5, 2, 20)mm"), nodes(7))},
        {"two plates 0.8 mm apart across z, both nearer the plane z = 20", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 19.6, 8, 6) + sheet(4, 2, 2, 2, 20.4, 8, 6), false,
         pair + closed.arg(QStringLiteral("(2, 2, 19.6)mm"), QStringLiteral("(2, 2, 20.4)mm"),
                           QStringLiteral("(2, 2, 20)mm"), nodes(63))},
        // A sheet between two mesh planes is seen by the lines across it
        // only: a slot one cell wide, or narrower without a line in it, is
        // closed by the edges of the plane its nodes lie on.
        {"a sheet between mesh planes with a slot one cell wide", wire("S", 3), slottedAt(3, 20.5, 6, 7), false,
         QStringLiteral("model \"S\": two parts of the conductor")
             + joined.arg(QString(), QStringLiteral("(2, 6, 20)mm"), QStringLiteral("(2, 7, 20)mm"), edges(6))},
        {"a sheet between mesh planes with a slot 0.8 mm wide between two lines", wire("S", 3),
         slottedAt(3, 20.3, 6.1, 6.9), false,
         QStringLiteral("model \"S\": two parts of the conductor")
             + joined.arg(QString(), QStringLiteral("(2, 6, 20)mm"), QStringLiteral("(2, 7, 20)mm"), edges(6))},
        {"a sheet between mesh planes with a slot two cells wide", wire("S", 3), slottedAt(3, 20.5, 6, 8), false,
         QString()},
        {"a sheet between mesh planes", wire("S", 3), sheet(3, 2, 2, 2, 20.5, 8, 6), false, QString()},
        {"a strip one cell wide", wire("S", 3), plate(3, 2, 6, 10, 1), false, QString()},
        // Each copy the writer takes is a conductor of its own.
        {"a plate and its copy one cell apart", copied("P", 3), plate(3, 2, 2, 6, 4) + copy(4, 3, 5), false,
         QStringLiteral("model \"P\": two parts of the conductor")
             + joined.arg(QString(), QStringLiteral("(2, 6, 20)mm"), QStringLiteral("(2, 7, 20)mm"), edges(7))},
        {"a plate and its copy two cells apart", copied("P", 3), plate(3, 2, 2, 6, 4) + copy(4, 3, 6), false,
         QString()},
        // The pairs the node rule keeps apart: a wire's end one cell above
        // a plate whose edge lies 0.2 or 2 mm beyond it, a plate one cell
        // above another that overhangs its edge, two strips crossing one
        // cell apart, a wire or a strip one cell above a plate and across
        // its edges.
        {"a wire's end one cell above a plate, its edge 0.2 mm beyond", wire("A", 3) + wire("B", 4),
         polyline(3, {{{1, 5, 21}}, {{6, 5, 21}}}) + plate(4, 3, 2, 3.2, 6), false, QString()},
        {"a wire's end one cell above a plate, its edge 2 mm beyond", wire("A", 3) + wire("B", 4),
         polyline(3, {{{1, 5, 21}}, {{6, 5, 21}}}) + plate(4, 3, 2, 5, 6), false, QString()},
        {"a plate one cell above another, overhanging its edge", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 2, 20, 8, 6) + sheet(4, 2, 6, 4, 21, 8, 2), false, QString()},
        {"two strips crossing one cell apart", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 2, 4, 20, 12, 2) + sheet(4, 2, 7, 1, 21, 2, 11), false, QString()},
        {"a wire one cell above a plate and across its edges", wire("A", 3) + wire("B", 4),
         polyline(3, {{{1, 5, 21}}, {{14, 5, 21}}}) + plate(4, 2, 2, 8, 6), false, QString()},
        {"a strip one cell above a plate and across its edges", wire("A", 3) + wire("B", 4),
         sheet(3, 2, 1, 4, 21, 13, 2) + plate(4, 2, 2, 8, 6), false, QString()},
        // The sub-grid closes every edge between two marked nodes: a third
        // of a cell apart is one fine cell there.
        {"two wires one fine cell apart inside a fine-mesh region",
         wire("A", 3) + wire("B", 4)
             + QStringLiteral("<Single name=\"R\" id=\"5\"><FineMesh enabled=\"1\"><Division x=\"3\" y=\"3\" z=\"3\"/>"
                              "</FineMesh><Operations><Operation id=\"5\"/></Operations></Single>"),
         polyline(3, {{{4, 3, 20}}, {{4, 8, 20}}}) + polyline(4, {{{4 + 1.0 / 3, 3, 20}}, {{4 + 1.0 / 3, 8, 20}}})
             + CavityScene::cuboid(5, 5, 2, 2, 17, 8, 8, 6),
         true,
         pair + joined.arg(QStringLiteral(" inside the fine-mesh region of model \"R\""), QStringLiteral("(4, 3, 20)mm"),
                           QStringLiteral("(4.333333, 3, 20)mm"), edges(16))},
        // A side with overlap cells gives the region one fine line beyond
        // it: a wire there is one fine cell from a wire on the side.
        {"a wire on a fine-mesh region's side and one a fine cell beyond it, in its overlap",
         wire("A", 3) + wire("B", 4)
             + QStringLiteral("<Single name=\"R\" id=\"5\"><FineMesh enabled=\"1\"><Division x=\"3\" y=\"3\" z=\"3\"/>"
                              "<OverlapLayer xMin=\"1\" yMin=\"0\" zMin=\"0\" xMax=\"0\" yMax=\"0\" zMax=\"0\"/>"
                              "</FineMesh><Operations><Operation id=\"5\"/></Operations></Single>"),
         polyline(3, {{{2, 3, 20}}, {{2, 8, 20}}}) + polyline(4, {{{2 - 1.0 / 3, 3, 20}}, {{2 - 1.0 / 3, 8, 20}}})
             + CavityScene::cuboid(5, 5, 2, 2, 17, 8, 8, 6),
         true,
         pair + joined.arg(QStringLiteral(" inside the fine-mesh region of model \"R\""), QStringLiteral("(1.666667, 3, 20)mm"),
                           QStringLiteral("(2, 3, 20)mm"), edges(16))},
    };
    for (const Row& row : rows) {
        CavityScene scene;
        if (row.fine)
            scene.factor += QStringLiteral("<FineMesh enabled=\"1\"/>");
        scene.models = row.models;
        scene.operations = row.operations;
        load(scene);
        EXPECT_EQ(warningsWith("that the solver joins"), row.warning.toStdString()) << row.what;
        // The report's Warnings section holds each too.
        if (row.warning.isEmpty()) {
            EXPECT_FALSE(texts.last().contains(QStringLiteral("that the solver joins"))) << row.what;
        }
        for (const QString& line : row.warning.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_TRUE(texts.last().contains(CFDTDValidationReport::escapeHtml(line) + QStringLiteral("<br>")))
                << row.what;
    }
}

// A point monitor midway between two mesh lines is read at the upper one,
// which may be a plate's: the builder says so, naming the monitor, the axis,
// the two lines and the line it is read at.  Far from the origin (x lines
// of 0.1 mm from 100 mm on, "far") midway holds to the float the point
// becomes.
TEST_F(ValidationTest, PointMonitorMidwayBetweenTwoMeshLinesIsWarned)
{
    const QString move = QStringLiteral("; move it off the middle, towards the line it should be read at");
    const struct Row {
        double x, y, z;
        QString warning;
        bool far = false;
    } rows[] = {
        {100.05, 9, 20,
         QStringLiteral("model \"Mid\": the point monitor lies midway between two mesh lines of x (x = 100mm and "
                        "x = 100.1mm) and is read at x = 100.1mm")
             + move,
         true},
        {100.15, 9, 20,
         QStringLiteral("model \"Mid\": the point monitor lies midway between two mesh lines of x (x = 100.1mm and "
                        "x = 100.2mm) and is read at x = 100.2mm")
             + move,
         true},
        {100.051, 9, 20, QString(), true},  // a hundredth of the cell off the middle
        {100.049, 9, 20, QString(), true},
        {100.1, 9, 20, QString(), true},
        {7, 9, 20.5,
         QStringLiteral("model \"Mid\": the point monitor lies midway between two mesh lines of z (z = 20mm and "
                        "z = 21mm) and is read at z = 21mm")
             + move},
        {3.5, 9, 20.5,
         QStringLiteral("model \"Mid\": the point monitor lies midway between two mesh lines of x (x = 3mm and "
                        "x = 4mm) and of z (z = 20mm and z = 21mm) and is read at x = 4mm, z = 21mm")
             + move},
        {7, 9, 20.4, QString()},
        {7, 9, 21, QString()},
    };
    for (const Row& row : rows) {
        CavityScene scene;
        if (row.far) {
            for (int i = 0; i <= 20; ++i)
                scene.meshLines[0].push_back(i);
            for (int i = 3; i <= 10; ++i)
                scene.meshLines[0].push_back(10.0 * i);
            scene.meshLines[0].insert(scene.meshLines[0].end(), {100.1, 100.2, 101, 102});
            scene.faces[3] = QStringLiteral("<X1 value=\"102\" unit=\"3\" distance=\"0\" condition=\"0\"/>");
        }
        scene.models = CavityScene::single(QStringLiteral("Mid"), 3, QStringLiteral("<FieldOnPointOutput/>"), 3);
        scene.operations = CavityScene::operation("CreatePoint", 3, 3, CavityScene::point("Position", row.x, row.y, row.z));
        load(scene);
        EXPECT_EQ(warningsWith("midway"), row.warning.toStdString())
            << row.x << ", " << row.y << ", " << row.z;
        EXPECT_EQ(texts.last().contains(row.warning.isEmpty() ? QStringLiteral("midway")
                                                              : CFDTDValidationReport::escapeHtml(row.warning)),
                  !row.warning.isEmpty())
            << row.x << ", " << row.y << ", " << row.z;
    }
}

// A lumped port writes its load over the material of its edges: inside a
// PEC body (the model the writer's walk from the last model back finds at
// its edges) the metal around them shorts it.  The builder says so, naming
// the port and the body or bodies; a port that only ends on the metal, or
// whose edges a later model with a material covers, is not warned.
TEST_F(ValidationTest, LumpedPortInsideMetalIsWarned)
{
    const QString port = QStringLiteral("<LumpedPort positive=\"1\" excitedMode=\"0\"><Resistance value=\"50\" "
                                        "unit=\"0\"/><Voltage value=\"1\" unit=\"1\"/></LumpedPort>");
    auto body = [](const char* name, int id, const char* kind) {
        return QStringLiteral("<Single name=\"%1\" id=\"%2\" %3><Operations><Operation id=\"%2\"/></Operations>"
                              "</Single>")
            .arg(QLatin1String(name))
            .arg(id)
            .arg(QLatin1String(kind));
    };
    const QString shorted = QStringLiteral("model \"Feed\": the lumped port lies inside the PEC %1: the metal around "
                                           "its edges shorts it, so it sends in and measures nothing; move it out of "
                                           "the metal (a port may end on it)");
    struct Row {
        const char* what;
        QString models;
        QString operations;
        double z0, z1;
        QString warning;
    } const rows[] = {
        {"inside a PEC block", body("Housing", 4, "pec=\"1\""), CavityScene::cuboid(4, 4, 5, 7, 18, 6, 6, 6), 20, 22,
         shorted.arg(QStringLiteral("model \"Housing\""))},
        {"ending on its top face", body("Housing", 4, "pec=\"1\""), CavityScene::cuboid(4, 4, 5, 7, 18, 6, 6, 6), 24,
         26, QString()},
        {"across its top face", body("Housing", 4, "pec=\"1\""), CavityScene::cuboid(4, 4, 5, 7, 18, 6, 6, 6), 23, 25,
         QString()},
        {"in two PEC blocks on top of each other",
         body("Lower", 4, "pec=\"1\"") + body("Upper", 5, "pec=\"1\""),
         CavityScene::cuboid(4, 4, 5, 7, 18, 6, 6, 3) + CavityScene::cuboid(5, 5, 5, 7, 21, 6, 6, 3), 20, 23,
         shorted.arg(QStringLiteral("models \"Lower\" and \"Upper\""))},
        {"in a PEC block under a later dielectric one",
         body("Housing", 4, "pec=\"1\"") + body("Cover", 5, "material=\"1\""),
         CavityScene::cuboid(4, 4, 5, 7, 18, 6, 6, 6) + CavityScene::cuboid(5, 5, 5, 7, 18, 6, 6, 6), 20, 22,
         QString()},
        {"in a dielectric block", body("Block", 4, "material=\"1\""), CavityScene::cuboid(4, 4, 5, 7, 18, 6, 6, 6),
         20, 22, QString()},
    };
    for (const Row& row : rows) {
        CavityScene scene;
        scene.topLevel = QStringLiteral("<Materials><Material name=\"sub\" id=\"1\" isotropic=\"1\">"
                                        "<Epsilon x=\"3\" y=\"3\" z=\"3\"/><Sigma x=\"0\" y=\"0\" z=\"0\"/>"
                                        "<Mu x=\"1\" y=\"1\" z=\"1\"/></Material></Materials>");
        scene.models = row.models + CavityScene::single(QStringLiteral("Feed"), 3, port, 3);
        scene.operations = row.operations + CavityScene::line(3, 3, 7, 9, row.z0, 7, 9, row.z1);
        load(scene);
        EXPECT_EQ(warningsWith("lumped port lies inside"), row.warning.toStdString()) << row.what;
    }
}

// Scenes in which the builder used to drop or assume something without a
// word: each now gives its warning, naming the object and why, in the
// report's Warnings section (the driver prints the same lines). A scene
// without such a case has no Warnings section.
TEST_F(ValidationTest, SilentDropsAndDefaultsBecomeWarnings)
{
    auto faces = [](const char* condition, int distance) {
        const char* tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
        const int values[6] = {0, 0, 0, 20, 24, 28};
        std::vector<QString> out;
        for (int f = 0; f < 6; ++f)
            out.push_back(QStringLiteral("<%1 value=\"%2\" unit=\"3\" distance=\"%3\" condition=\"%4\"/>")
                              .arg(QLatin1String(tags[f]))
                              .arg(values[f])
                              .arg(distance)
                              .arg(QLatin1String(condition)));
        return out;
    };
    const QString huygens = QStringLiteral("<HuygensBox enabled=\"1\"/>");
    const QString wire = QStringLiteral("<Single name=\"Wire\" id=\"3\" pec=\"1\"><Operations><Operation id=\"3\"/>"
                                        "</Operations></Single>");
    const QString offGrid = QStringLiteral("model \"Wire\": a conductor without thickness; %1 of its length %2 (%3 %) "
                                           "runs along mesh lines (or parallel to them, moved to the nearest) and becomes "
                                           "cell edges; of the rest only the points where it crosses mesh planes are "
                                           "kept");
    const QString ball = CavityScene::operation(
        "CreateSphere", 3, 3,
        QStringLiteral("<Radius value=\"2\" unit=\"3\"/>") + CavityScene::point("Center", 10, 12, 20));
    const QString dielectric = QStringLiteral("<Materials><Material name=\"sub\" id=\"1\" isotropic=\"1\">"
                                              "<Epsilon x=\"3.38\" y=\"3.38\" z=\"3.38\"/><Sigma x=\"0\" y=\"0\" z=\"0\"/>"
                                              "<Mu x=\"1\" y=\"1\" z=\"1\"/></Material></Materials>");
    const QString plate = QStringLiteral("<Single name=\"Plate\" id=\"3\" pec=\"1\"><Operations><Operation id=\"3\"/>"
                                         "</Operations></Single>");
    // An 8 x 6 mm sheet at height z from (4, 4).
    auto plateOn = [](double z) {
        return QStringLiteral("<Operation name=\"CreateRectangle\" id=\"3\" relativeCS=\"0\" axis=\"2\"><Sources>"
                              "<Source id=\"3\"/></Sources><Targets/><Width value=\"8\" unit=\"3\"/>"
                              "<Height value=\"6\" unit=\"3\"/>")
            + CavityScene::point("RefPoint", 4, 4, z) + QStringLiteral("</Operation>");
    };
    auto block = [](const QString& pec) {
        return QStringLiteral("<Single name=\"Block\" id=\"4\" %1><Operations><Operation id=\"4\"/></Operations>"
                              "</Single>")
            .arg(pec.isEmpty() ? QStringLiteral("material=\"1\"") : pec);
    };
    const QString covered = QStringLiteral("model \"%1\": a conductor without thickness under the later model "
                                           "\"Block\": %2 lies in or on that body, where the model listed later gives "
                                           "the material, and is no metal; list \"%1\" after \"Block\" to keep it a "
                                           "conductor");
    struct Row {
        const char* what;
        std::vector<QString> faces; // all six, or none for the cavity's PEC faces
        QString topLevel;
        QString models;
        QString operations;
        QStringList warnings;
    } rows[] = {
        {"the cavity", {}, QString(), QString(), QString(), {}},
        {"Huygens box with Mur faces", faces("5", 0), huygens, QString(), QString(),
         {QStringLiteral("Huygens box switched off: no domain face is an absorbing layer (PML) with padding cells, and "
                         "the box lies in the padding inside the layer")}},
        {"Mur faces with padding", faces("5", 6), QString(), QString(), QString(),
         {QStringLiteral("domain face X0: its padding of 6 cells is dropped: only a PML face has padding"),
          QStringLiteral("domain face Y0: its padding of 6 cells is dropped: only a PML face has padding"),
          QStringLiteral("domain face Z0: its padding of 6 cells is dropped: only a PML face has padding"),
          QStringLiteral("domain face X1: its padding of 6 cells is dropped: only a PML face has padding"),
          QStringLiteral("domain face Y1: its padding of 6 cells is dropped: only a PML face has padding"),
          QStringLiteral("domain face Z1: its padding of 6 cells is dropped: only a PML face has padding")}},
        {"Huygens box with PML faces without padding", faces("4", 0), huygens, QString(), QString(),
         {QStringLiteral("Huygens box switched off: no domain face is an absorbing layer (PML) with padding cells, and "
                         "the box lies in the padding inside the layer")}},
        // The absorbing layer lies beyond the padding: a padding thinner
        // than its 6 layers is named, face by face; none (above) and as
        // much as the layer are not.
        {"a PML face padded thinner than the layer",
         [&] {
             std::vector<QString> f = faces("4", 8);
             f[4] = QStringLiteral("<Y1 value=\"24\" unit=\"3\" distance=\"3\" condition=\"4\"/>");
             return f;
         }(),
         QString(), QString(), QString(),
         {QStringLiteral("domain face Y1: its padding of 3 cells is thinner than its absorbing layer (PML) of 6 cells, "
                         "which starts beyond the padding, 3 cells out from the outermost mesh line: the fields near "
                         "the models reach into it; give the face at least 6 cells of padding")}},
        {"PML faces padded as thick as the layer", faces("4", 6), QString(), QString(), QString(), {}},
        {"three PML faces padded thinner than the layer, two alike",
         [&] {
             std::vector<QString> f = faces("4", 8);
             f[0] = QStringLiteral("<X0 value=\"0\" unit=\"3\" distance=\"2\" condition=\"4\"/>");
             f[2] = QStringLiteral("<Z0 value=\"0\" unit=\"3\" distance=\"5\" condition=\"4\"/>");
             f[5] = QStringLiteral("<Z1 value=\"28\" unit=\"3\" distance=\"5\" condition=\"4\"/>");
             return f;
         }(),
         QString(), QString(), QString(),
         {QStringLiteral("domain face X0: its padding of 2 cells is thinner than its absorbing layer (PML) of 6 cells, "
                         "which starts beyond the padding, 2 cells out from the outermost mesh line: the fields near "
                         "the models reach into it; give the face at least 6 cells of padding"),
          QStringLiteral("domain faces Z0 and Z1: their padding of 5 cells is thinner than their absorbing layer (PML) "
                         "of 6 cells, which starts beyond the padding, 5 cells out from the outermost mesh line: the "
                         "fields near the models reach into it; give each at least 6 cells of padding")}},
        {"Huygens box with padded PML faces", faces("4", 8),
         huygens + QStringLiteral("<FieldFreqs from=\"1\" to=\"2\" step=\"1\" unit=\"3\"/>"), QString(), QString(), {}},
        {"phi cut whose theta range runs backwards", faces("4", 8),
         QStringLiteral("<HuygensBox enabled=\"1\"><TwoD><PhiPlane enabled=\"1\"><Phi value=\"0\"/>"
                        "<Theta from=\"180\" to=\"0\" step=\"1\"/></PhiPlane></TwoD></HuygensBox>"),
         QString(), QString(),
         {QStringLiteral("Huygens box: the project has no FieldFreqs element, so its far field is evaluated at 0 GHz "
                         "only, which gives no far field"),
          QStringLiteral("Huygens box: the phi cut switched off: its angle range ends before it starts")}},
        // A far field at 0 Hz means nothing: the box says which frequency
        // it gets.
        {"Huygens box without FieldFreqs", faces("4", 8), huygens, QString(), QString(),
         {QStringLiteral("Huygens box: the project has no FieldFreqs element, so its far field is evaluated at 0 GHz "
                         "only, which gives no far field")}},
        {"Huygens box whose FieldFreqs start at 0", faces("4", 8),
         huygens + QStringLiteral("<FieldFreqs from=\"0\" to=\"2\" step=\"1\" unit=\"2\"/>"), QString(), QString(),
         {QStringLiteral("Huygens box: its far-field frequencies (FieldFreqs) include 0 MHz, where the far field "
                         "means nothing")}},
        // A conductor without thickness becomes the cell edges it runs
        // along, and only those.
        {"a wire along a mesh line", {}, QString(), wire, CavityScene::line(3, 3, 4, 4, 2, 4, 4, 8), {}},
        // Past the last (or first) mesh line a wire has no cell edge to
        // become: the warning says so and counts only that part.
        {"a wire running past the last mesh line", {}, QString(), wire, CavityScene::line(3, 3, 4, 4, 20, 4, 4, 34),
         {QStringLiteral("model \"Wire\": a conductor without thickness; 6mm of its length 14mm runs past the last "
                         "mesh line of z (z = 28mm), outside the mesh lines, and becomes no cell edge there")}},
        {"a wire running past both ends of the mesh lines", {}, QString(), wire,
         CavityScene::line(3, 3, 4, 4, -2, 4, 4, 31),
         {QStringLiteral("model \"Wire\": a conductor without thickness; 5mm of its length 33mm runs past the first "
                         "mesh line of z (z = 0mm) and the last mesh line of z (z = 28mm), outside the mesh lines, and "
                         "becomes no cell edge there")}},
        // Parallel to an axis between mesh lines: it moves to the nearest
        // line, where it runs as the wire on that line does.
        {"a wire parallel to mesh lines, between them", {}, QString(), wire,
         CavityScene::line(3, 3, 4.4, 4.3, 2, 4.4, 4.3, 8), {}},
        {"a polyline partly along mesh lines", {}, QString(), wire,
         CavityScene::operation("CreateLine", 3, 3,
                                QStringLiteral("<Positions>") + CavityScene::point("Position", 4, 4, 2)
                                    + CavityScene::point("Position", 4, 4, 8) + CavityScene::point("Position", 7, 8, 8)
                                    + QStringLiteral("</Positions>")),
         {offGrid.arg(QStringLiteral("6mm"), QStringLiteral("11mm"), QStringLiteral("54.5"))}},
        // Off its line in one coordinate a piece marks nodes only where it
        // crosses mesh planes: the corner at (6, 4) of the mesh lines
        // nearest this one, 0.4 mm off in y and x, stays unmarked, and the
        // two edges at it do not conduct.
        {"a corner off the lines in one coordinate", {}, QString(), wire,
         CavityScene::operation("CreateLine", 3, 3,
                                QStringLiteral("<Positions>") + CavityScene::point("Position", 2, 4.4, 5)
                                    + CavityScene::point("Position", 5.6, 4.4, 5)
                                    + CavityScene::point("Position", 5.6, 8, 5) + QStringLiteral("</Positions>")),
         {QStringLiteral("model \"Wire\": a conductor without thickness; 2 of its pieces parallel to mesh lines lose "
                         "2mm of the 8mm of cell edges between the mesh lines nearest their ends: a piece off its mesh "
                         "line in one coordinate marks nodes only where it crosses mesh planes, and an edge conducts "
                         "only between two marked nodes")}},
        // Moved onto the line at x = 4, but 3e-5 mm off the one at y = 4.
        {"a wire moved onto a mesh line in one coordinate and left off in the other", {}, QString(), wire,
         CavityScene::operation("CreateLine", 3, 3,
                                QStringLiteral("<Positions><Position x=\"4.0000004\" ux=\"3\" y=\"4.00003\" uy=\"3\" "
                                               "z=\"2\" uz=\"3\"/><Position x=\"4.0000004\" ux=\"3\" y=\"4.00003\" "
                                               "uy=\"3\" z=\"8\" uz=\"3\"/></Positions>")),
         {QStringLiteral("model \"Wire\": a conductor without thickness; 2 of its vertices lie within 1e-06mm (or a "
                         "millionth of the coordinate, where larger) of a mesh line in one coordinate and are moved onto "
                         "it, but stay up to 3e-05mm off the mesh lines in another, across a piece parallel to an axis: "
                         "(4, 4.00003, 2), (4, 4.00003, 8)")}},
        // The copies are written too: one turned off the mesh line.
        {"a wire on a mesh line with a turned copy", {}, QString(),
         QStringLiteral("<Single name=\"Wire\" id=\"3\" pec=\"1\"><Operations><Operation id=\"3\"/>"
                        "<Operation id=\"4\"/></Operations></Single>"),
         CavityScene::line(3, 3, 4, 4, 2, 4, 4, 8)
             + CavityScene::operation("SoftClone", 4, 3,
                                      CavityScene::point("RefPoint", 4, 4, 5)
                                          + QStringLiteral("<Clones><Clone amplitude=\"1\" phi1=\"45\">")
                                          + CavityScene::point("Delta", 0, 0, 0)
                                          + QStringLiteral("</Clone></Clones>")),
         {QStringLiteral("model \"Wire\": a conductor without thickness; 6mm of its length 12mm with its copies "
                         "(50.0 %) runs along mesh lines (or parallel to them, moved to the nearest) and becomes "
                         "cell edges; of the rest only the points where it crosses mesh planes are kept")}},
        {"a helix", {}, QString(), wire,
         CavityScene::operation("CreateHelix", 3, 3,
                                CavityScene::point("AxisStart", 10, 12, 4) + CavityScene::point("AxisEnd", 10, 12, 20)
                                    + CavityScene::point("StartDirection", 1, 0, 0)
                                    + QStringLiteral("<Radius value=\"3\" unit=\"3\"/>"
                                                     "<ThreadDistance value=\"4\" unit=\"3\"/>")),
         // Four turns of 6 pi mm around, 4 mm up each.
         {offGrid.arg(QStringLiteral("0mm"), QStringLiteral("77.07718mm"), QStringLiteral("0.0"))}},
        // The case writer takes the later model where models overlap: a
        // conductor without thickness on the face of (or inside) a later
        // dielectric is no metal there. A later conductor keeps it metal.
        {"a sheet on the face of a later dielectric", {}, dielectric, plate + block(QString()),
         plateOn(4) + CavityScene::cuboid(4, 4, 2, 2, 0, 14, 14, 4),
         {covered.arg(QStringLiteral("Plate"), QStringLiteral("100.0 % of its area"))}},
        {"a sheet on the face of a dielectric listed before it", {}, dielectric, block(QString()) + plate,
         plateOn(4) + CavityScene::cuboid(4, 4, 2, 2, 0, 14, 14, 4), {}},
        {"a sheet half inside a later dielectric", {}, dielectric, plate + block(QString()),
         plateOn(2) + CavityScene::cuboid(4, 4, 8, 2, 0, 10, 14, 4),
         {covered.arg(QStringLiteral("Plate"), QStringLiteral("50.0 % of its area"))}},
        {"a sheet on the face of a later PEC block", {}, dielectric, plate + block(QStringLiteral("pec=\"1\"")),
         plateOn(4) + CavityScene::cuboid(4, 4, 2, 2, 0, 14, 14, 4), {}},
        {"a wire half inside a later dielectric", {}, dielectric, wire + block(QString()),
         CavityScene::line(3, 3, 5, 5, 1, 5, 5, 7) + CavityScene::cuboid(4, 4, 2, 2, 0, 14, 14, 4),
         {covered.arg(QStringLiteral("Wire"), QStringLiteral("3mm of its length 6mm (50.0 %)"))}},
        {"a sphere under no operation's sources",
         {}, QString(),
         QStringLiteral("<Single name=\"Ball\" id=\"3\"><Operations><Operation id=\"3\"/></Operations></Single>"),
         CavityScene::operation("CreateSphere", 3, 1,
                                QStringLiteral("<Radius value=\"2\" unit=\"3\"/>") + CavityScene::point("Center", 10, 12, 20)),
         {QStringLiteral("model \"Ball\" is in no operation's sources, so nothing builds it: it has no body and is left "
                         "out of the case")}},
        {"a sphere that lists no operation", {}, QString(), QStringLiteral("<Single name=\"Ball\" id=\"3\"/>"), ball,
         {QStringLiteral("model \"Ball\" lists no operation, so nothing builds it: it has no body and is left out of "
                         "the case")}},
        {"a sphere that is built", {}, QString(), CavityScene::single(QStringLiteral("Ball"), 3, QString(), 3), ball,
         {}},
        // The tool of a subtraction loses its body on purpose.
        {"a sphere used up by a subtraction", {}, QString(),
         CavityScene::single(QStringLiteral("Ball"), 3, QString(), 3)
             + QStringLiteral("<Single name=\"Block\" id=\"4\"><Operations><Operation id=\"4\"/><Operation id=\"5\"/>"
                              "</Operations></Single>"),
         ball + CavityScene::cuboid(4, 4, 8, 10, 18, 4, 4, 4)
             + QStringLiteral("<Operation name=\"Subtract\" id=\"5\" relativeCS=\"0\"><Sources><Source id=\"4\"/>"
                              "</Sources><Targets><Target id=\"3\"/></Targets></Operation>"),
         {}},
        {"a domain face without its unit",
         [&] {
             std::vector<QString> f = faces("0", 0);
             f[3] = QStringLiteral("<X1 value=\"20\" distance=\"0\" condition=\"0\"/>");
             return f;
         }(),
         QString(), QString(), QString(),
         // x ends at 20 nm: the source and the probe now lie outside.
         {QStringLiteral("element X1 (line 1) has no attribute \"unit\": unit index 0 is used"),
          QStringLiteral("source \"Source\" disabled: it does not lie inside the domain"),
          QStringLiteral("output \"Probe\" disabled: it does not lie inside the domain")}},
        {"a position without its unit and value", {}, QString(),
         CavityScene::single(QStringLiteral("Dot"), 3, QStringLiteral("<FieldOnPointOutput/>"), 3),
         CavityScene::operation("CreatePoint", 3, 3,
                                QStringLiteral("<Position x=\"5\" ux=\"3\" y=\"5\" uy=\"3\" uz=\"3\"/>")),
         {QStringLiteral("element Position (line 1) has no attribute \"z\": 0 is used")}},
        {"a probe outside the domain", {}, QString(),
         CavityScene::single(QStringLiteral("Far"), 3, QStringLiteral("<FieldOnPointOutput/>"), 3),
         CavityScene::operation("CreatePoint", 3, 3, CavityScene::point("Position", 5, 5, 40)),
         {QStringLiteral("output \"Far\" disabled: it does not lie inside the domain")}},
        {"a source without voltage", {}, QString(),
         CavityScene::single(QStringLiteral("Weak"), 3,
                             QStringLiteral("<VoltageExcitation group=\"0\"><Voltage value=\"0\" unit=\"1\"/>"
                                            "</VoltageExcitation>"),
                             3),
         CavityScene::line(3, 3, 5, 5, 2, 5, 5, 4),
         {QStringLiteral("source \"Weak\" disabled: its Voltage is 0 (below 1e-5)")}},
        {"a voltage source within one cell", {}, QString(),
         CavityScene::single(QStringLiteral("Short"), 3,
                             QStringLiteral("<VoltageExcitation group=\"0\"><Voltage value=\"1\" unit=\"1\"/>"
                                            "</VoltageExcitation>"),
                             3),
         CavityScene::line(3, 3, 5, 5, 5, 5.1, 5.1, 5.2),
         {QStringLiteral("source \"Short\" disabled: its ends meet at one mesh node")}},
    };
    for (const Row& row : rows) {
        CavityScene scene;
        for (std::size_t f = 0; f < row.faces.size() && f < 6; ++f)
            scene.faces[f] = row.faces[f];
        scene.topLevel = row.topLevel;
        scene.models = row.models;
        scene.operations = row.operations;
        load(scene);
        QStringList warnings;
        validateProject(*run, texts, &warnings);
        EXPECT_EQ(warnings.join(QStringLiteral("\n")).toStdString(), row.warnings.join(QStringLiteral("\n")).toStdString())
            << row.what << ": " << texts.value(7).toStdString();
        if (row.warnings.isEmpty()) {
            EXPECT_EQ(texts.size(), 8) << row.what;
        } else {
            ASSERT_EQ(texts.size(), 9) << row.what;
            EXPECT_EQ(texts[8].toStdString(), CFDTDValidationReport::warningSection(row.warnings).toStdString())
                << row.what;
        }
    }
    // Names are escaped in the report, not in the console text.
    EXPECT_EQ(CFDTDValidationReport::warningSection({QStringLiteral("model \"a<b\" lists no operation")}),
              QStringLiteral("<b><font color=\"#ff8000\">Warnings :</font></b><br>model \"a&lt;b\" lists no "
                             "operation<br>"));
}
