// The case builder's records against the independent test encoder: for each
// small project of the table every byte of the written case, the box
// records 50-53 included, equals what Case_Writer writes for the same
// values.
#include <gtest/gtest.h>

#include <QBuffer>
#include <array>
#include <cmath>
#include <cstring>

#include "casewriter/Case_Writer.h"
#include "case_support.h"
#include "mesh/CaseGlobalRecords.h"
#include "mesh/CaseStream.h"
#include "ports/PortFreqSettings.h"
#include "solver/base/Data_Stream.h"

using CaseTest::Project;
using CaseTest::faces;

namespace {

// The time step check further down allows a relative error of 1e-12. Rounding this to 299792458
// shifts the result by about 5e-11, enough to fail it, so the decimals must stay.
constexpr double kC = 299792458.0147872;

// The table fills these fields by position, so a new field belongs at the end with a default.
// Inserted in the middle, it would shift the values of the existing rows.
struct Row {
    const char* name;
    int collapsedAxis = -1;       // this axis gets one line
    bool pml = false;             // PML with 8 cells on every face, x graded by ratio type 1
    bool window = false;
    int maxPeriod = 250;
    bool endless = false;         // periodic square wave with endless cycles
    bool extras = false;          // power and major checks, magnetic materials, fine mesh
    bool boxes = false;           // the plane wave and the Huygens box enabled (placed in the padding)
};

// Sums and products are done in double and narrowed once here, so rounding does not build up
// before the byte comparison.
std::vector<float> asFloats(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

} // namespace

class CaseRecordTable : public ::testing::TestWithParam<Row> {};

// Each row builds a project from XML snippets, has it write a case, then feeds hand-derived values
// to the encoder in record order. The encoder calls must keep that order, since the two byte
// streams are compared whole.
TEST_P(CaseRecordTable, EveryRecordEqualsTheTestEncoder)
{
    const Row row = GetParam();
    Project p;
    // This variable lives outside the test, so every row assigns it; otherwise one row's cap would
    // carry over into the next.
    optMaxPeriod = row.maxPeriod;
    p.readPcf(QStringLiteral("<TimeStepExtension wfunEnabled=\"%1\"/>"
                             "<Convergence enabled=\"1\" checkInterval=\"100\" checkAccuracy=\"-30\" %2>"
                             "<FreqList unit=\"3\"><Freq value=\"1\"/><Freq value=\"2.5\"/></FreqList></Convergence>%3")
                  .arg(row.window ? 1 : 0)
                  .arg(row.extras ? QStringLiteral("powercheck=\"1\" majorcheck=\"1\"") : QString())
                  .arg(row.extras ? QStringLiteral("<FineMesh enabled=\"1\"/><MagneticMaterial enabled=\"1\"/>"
                                                   "<TimeStep enabled=\"1\" value=\"5000\"/>")
                                  : QString()));
    if (row.pml) {
        p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"2.5\" "
                                    "pmlAlpha=\"0.1\" kvalue=\"0\">%1</Domain>").arg(faces(8, 4)));
        p.readKeys(0, QStringLiteral("direction=\"X\" maximum=\"3\" maxUnit=\"3\" ratiotype=\"1\""));
    } else {
        p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" "
                                    "pmlAlpha=\"0\">%1</Domain>").arg(faces(0, 0)));
    }
    // A single line leaves no cell on the axis. Its expected cell count is 0 even with PML on,
    // because such an axis gets no padding.
    if (row.collapsedAxis >= 0)
        p.lines[row.collapsedAxis] = {4.0};
    if (row.boxes) {
        p.wave.setEnabled(true);
        p.huygens.setEnabled(true);
    }
    if (row.endless)
        p.readFrequency(QStringLiteral(
            "<Frequency><Pulse kind=\"4\"><Special_Square cycle=\"3\" cycleforever=\"1\">"
            "<Period value=\"2\" unit=\"1\"/><Raise value=\"0.1\"/><Fall value=\"0.2\"/><Hold value=\"0.3\"/>"
            "</Special_Square></Pulse><Min value=\"0\" unit=\"3\"/><Max value=\"1\" unit=\"3\"/></Frequency>"));

    const std::vector<uint8_t> bytes = p.write();
    ASSERT_FALSE(bytes.empty()) << p.thread.failureReason().toStdString();

    // The same values through the test encoder.
    Case_Writer w;
    w.header().nullWarnings().stamp("s1");
    Case_Writer::RunSettings run;
    run.dft = 1;
    run.steps = row.extras ? 5000 : -1;
    run.stepFixed = row.extras ? 1 : 0;
    run.magnetic = row.extras ? 1 : 0;
    run.fineMesh = row.extras ? 1 : 0;
    run.powerCheck = row.extras ? 1 : -1;
    run.majorCheck = row.extras ? 1 : -1;
    run.convergence = 1;
    run.checkInterval = 100;
    // The -30 given as checkAccuracy is in decibels of amplitude: 10^(-30/20) = 10^-1.5, about
    // 0.0316.
    run.threshold = float(std::pow(10.0, -1.5));
    run.frequencies = {1e9f, 2.5e9f};
    // The expected value depends on both settings: window on with a cap of 50 gives -1, window on
    // with 250 gives 1, and window off gives 0 whatever the cap.
    run.windowRequested = row.window && row.maxPeriod == 50 ? -1 : (row.window ? 1 : 0);
    run.transitCap = row.maxPeriod;
    w.runSettings(run).lengthUnit(1e-3f);

    const int pad = row.pml ? 8 : 0;
    std::array<int, 3> cells{};
    // The expected 10 cells are the project's own; PML adds 8 at each end, so 10 + 16 = 26.
    for (int axis = 0; axis < 3; ++axis)
        cells[axis] = axis == row.collapsedAxis ? 0 : 10 + 2 * pad;
    w.cellCounts(cells[0], cells[1], cells[2]);
    w.boundaryFaces(row.pml ? std::array<int, 6>{4, 4, 4, 4, 4, 4} : std::array<int, 6>{0, 0, 0, 0, 0, 0}, 1, 8,
                    row.pml ? 2.5f : 1.0f, row.pml ? 0.1f : 0.0f, 0.0f);
    ASSERT_EQ(p.parallel.areas().size(), 1u);
    // One area spans the whole grid. Its limits run low, high axis by axis, unlike the box arrays
    // below, which hold the three lows before the three highs.
    w.parallelDivision({{0, cells[0], 0, cells[1], 0, cells[2]}});

    for (int axis = 0; axis < 3; ++axis) {
        if (axis == row.collapsedAxis) {
            w.gridAxis(axis, 4.0f, {});
            continue;
        }
        // Outermost first: x grows by 1.2 up to 3 mm, y and z by 1.05 up to
        // their edge cell (1 mm).
        const std::vector<double> xLow = {3, 3, 2.985984, 2.48832, 2.0736, 1.728, 1.44, 1.2};
        const std::vector<double> low = !row.pml ? std::vector<double>() : axis == 0 ? xLow : std::vector<double>(8, 1.0);
        std::vector<double> widths;
        // The first grid line lies below zero by the sum of the low padding: -17.915904 on the
        // graded x axis, -8 on y and z, and 0 without PML.
        double start = 0.0;
        for (double x : low) {
            start -= x;
            widths.push_back(x);
        }
        for (int i = 0; i < 10; ++i)
            widths.push_back(1.0);
        // The high side mirrors the low one, so the list is reversed to put the 1.2 mm cell next
        // to the project and the 3 mm cells outermost.
        for (auto it = low.rbegin(); it != low.rend(); ++it)
            widths.push_back(*it);
        w.gridAxis(axis, float(start), asFloats(widths));
    }
    // A collapsed axis drops out of the stability limit, leaving sqrt(2) instead of sqrt(3).
    // Graded padding does not change the step, since no cell is smaller than 1 mm.
    const double dt = row.collapsedAxis >= 0 ? 0.995 / std::sqrt(2.0) / kC * 1e-3
                                             : 0.995 / std::sqrt(3.0) / kC * 1e-3;
    EXPECT_NEAR(p.thread.timeStep(), dt, dt * 1e-12);
    if (row.endless) {
        // The shape values go in as period, raise, hold, fall, while the XML lists fall before
        // hold. Endless cycling is expected as -1 in place of the cycle count 3.
        w.analyticWaveform(float(dt), float(p.frequency.maximumIn(0)), float(p.frequency.highestFrequency()), 4,
                           {2e-9f, 0.1f, 0.3f, 0.2f}, -1, row.window ? 1 : -1);
    } else {
        int32_t count = -1;
        std::vector<double> samples;
        // The samples come from the project's own frequency object, so this branch checks how they
        // are stored, not the shape of the pulse. The size check below keeps a nearly empty
        // waveform from passing.
        ASSERT_TRUE(p.frequency.sampleWaveform(dt, count, samples));
        ASSERT_GT(samples.size(), 10u);
        w.sampledWaveform(float(dt), float(p.frequency.maximumIn(0)), float(p.frequency.highestFrequency()),
                          asFloats(samples), row.window ? 1 : -1);
    }
    // Records 50-53: the boxes of the project in its padded cells (indices
    // all 0 unless placed).
    std::array<int, 6> full{};
    // With PML an axis runs from 8 to 8 + 11 - 1 = 18 in padded cell indices; a collapsed axis has
    // 0 for both ends.
    for (int axis = 0; axis < 3; ++axis) {
        const int padding = axis == row.collapsedAxis ? 0 : pad;
        full[std::size_t(axis)] = padding;
        full[std::size_t(axis + 3)] = padding + int(p.lines[axis].size()) - 1;
    }
    Case_Writer::HuygensBox h = CaseTest::resetHuygensRecord(full);
    Case_Writer::PlaneWave wave;
    wave.box = full;
    if (row.boxes) {
        // 8 padding cells, two boxes: the plane wave (tight) one cell out,
        // the Huygens box five.
        h.enabled = 1;
        // Five cells out from 8..18 gives 3..23, and one cell out gives 7..19. Both fit within the
        // 26 padded cells.
        h.box = {3, 3, 3, 23, 23, 23};
        wave.enabled = 1;
        wave.box = {7, 7, 7, 19, 19, 19};
    }
    w.huygensBox(h);
    // This box and the periodic plane wave below keep the full project extent even in the row that
    // moves the other two boxes.
    w.pbcRtBox(0, full, 0, 0, 1, 0, 0);
    w.planeWave(wave);
    Case_Writer::PlaneWave periodic;
    periodic.box = full;
    w.pbcPlaneWave(periodic);

    w.dispersiveEMaterials({}).eMaterials({});
    // The magnetic material and subgrid entries are expected only when the run settings above
    // switch those features on.
    if (row.extras)
        w.mMaterials({}).subgridCount(0);
    w.endOfCase();
    EXPECT_EQ(bytes, w.bytes()) << CaseTest::firstDifference(bytes, w.bytes());
    // The padding counts are the project's again.
    EXPECT_EQ(p.domain.distanceX0(), pad);
    EXPECT_EQ(p.domain.distanceZ1(), pad);
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Projects, CaseRecordTable,
    ::testing::Values(Row{"pec_uniform"}, Row{"collapsed_x", 0}, Row{"collapsed_y", 1},
                      Row{"pml_graded", -1, true}, Row{"pml_collapsed_x", 0, true}, Row{"window_max50", -1, false, true, 50},
                      Row{"window_max250", -1, false, true, 250},
                      Row{"window_off_max50", -1, false, false, 50},
                      Row{"periodic_endless", -1, false, true, 250, true},
                      Row{"checks_magnetic_finemesh", -1, false, false, 250, false, true},
                      Row{"pml_plane_wave_huygens", -1, true, false, 250, false, false, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Records 112, 186 and 187 from their values.
TEST(CaseRecords, ExcitationGroupsAndPortFrequenciesEqualTheTestEncoder)
{
    struct PortRow {
        const char* name;
        PortFreqSettings settings;
        float step;
    };
    PortFreqSettings range;
    range.from = 1.0;
    range.to = 3.0;
    range.num = 5;
    range.unit = 3;
    range.list = {1.5, 2.5};
    range.tdr = true;
    // The copies are taken after range is filled, so they inherit its list and tdr flag and must
    // reset what they do not want. The automatic one keeps its list on purpose of the check: none
    // of it may reach the output.
    PortFreqSettings automatic = range;
    automatic.autoMode = true;
    automatic.tdr = false;
    PortFreqSettings single = range;
    single.num = 1;
    single.list.clear();
    single.tdr = false;
    // The step is (3 - 1) / (5 - 1) = 0.5, scaled by 1e9. Automatic mode expects -1e9, and a
    // single frequency expects 0, where the same division would have a zero divisor.
    const PortRow rows[] = {{"range", range, 0.5e9f}, {"auto", automatic, -1e9f}, {"one frequency", single, 0.0f}};
    for (const PortRow& r : rows) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Data_Stream stream(&buffer);
        CaseStream out(stream);
        CaseGlobalRecords::writeExcitationGroups(out, 2);
        CaseGlobalRecords::writePortFrequencies(out, r.settings);
        ASSERT_TRUE(out.ok()) << out.error().toStdString();
        Case_Writer w;
        w.portScan(2);
        std::vector<float> list;
        if (!r.settings.autoMode)
            for (double f : r.settings.list)
                list.push_back(float(f * 1e9));
        w.resultFrequencies(1e9f, 3e9f, r.step, list);
        if (r.settings.tdr)
            w.tdrRequest(1);
        // QByteArray holds char, which may be signed; converting to uint8_t makes values above 127
        // compare equal to the encoder's bytes.
        const std::vector<uint8_t> bytes(buffer.data().begin(), buffer.data().end());
        EXPECT_EQ(bytes, w.bytes()) << r.name << ": " << CaseTest::firstDifference(bytes, w.bytes());
    }
}

// The figures of a 1 mm grid: the time step, the convergence threshold.
TEST(CaseRecords, TimeStepAndThresholdBytes)
{
    const double dt = CaseGlobalRecords::timeStep(1.0f, 1.0f, 1.0f, 0.995, 1e-3, 0.0);
    EXPECT_NEAR(dt, 1.916204035e-12, 1e-21);
    // A width of -1 marks an axis without cells, so the result is larger than the three-axis step
    // by sqrt(3/2), about 1.22.
    const double dt2 = CaseGlobalRecords::timeStep(-1.0f, 1.0f, 1.0f, 0.995, 1e-3, 0.0);
    EXPECT_NEAR(dt2, 2.346861065e-12, 1e-21);
    const float f = float(dt);
    const float threshold = float(std::pow(10.0, -30.0 / 20.0));
    uint32_t bits;
    // Copying the bytes exposes the exact float pattern that would be stored, so a difference in
    // the last bit fails where a tolerance would hide it.
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, 0x2C06D743u);
    std::memcpy(&bits, &threshold, 4);
    EXPECT_EQ(bits, 0x3D0186E2u);
}
