/*
 * Tests the excitation pulse of a run from its XML description to the sampled waveform, against
 * closed formulas and a direct Fourier sum over the samples. Small builders write the XML,
 * readFrequency loads it, computePulse derives width, delay and band, and only after that do
 * pulseSteps, highestFrequency and sampleWaveform deliver results. A second read into the same
 * object replaces what the new text mentions and keeps the rest, which some tests rely on.
 * Waveforms come back scaled to a largest magnitude of 1, so spectra are compared as ratios.
 * Malformed numbers are collected in SceneNumbers, outside the object under test.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "settings/run/CFDTDFrequency.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Turns decibels of amplitude into an exponent: a drop of L dB is exp(-L * kLn10 / 20), so 20 dB
// is 0.1.
const double kLn10 = std::log(10.0);

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper only, and the
// calling test goes on with the object as it was. The object is passed in rather than created
// here, so a test can read several texts into it.
void readFrequency(CFDTDFrequency& frequency, const QString& text)
{
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(text))) << text.toStdString();
    frequency.readXml(document.documentElement());
}

// A "Frequency" element with a "Pulse" of the kind holding one kind child,
// and the band Min .. Max in GHz.
QString scene(int kind, const QString& kindChild, double maxGHz = 0.0, double minGHz = 0.0)
{
    // The child text is inserted before the band numbers, and each arg call fills the
    // lowest-numbered marker left, so kindChild must not contain markers such as %1. Seventeen
    // significant digits carry a double through text without loss.
    return QStringLiteral("<Frequency><Pulse kind=\"%1\">%2</Pulse>"
                          "<Min value=\"%3\" unit=\"3\"/><Max value=\"%4\" unit=\"3\"/></Frequency>")
        .arg(kind)
        .arg(kindChild)
        .arg(minGHz, 0, 'g', 17)
        .arg(maxGHz, 0, 'g', 17);
}

QString gaussian(int lossness)
{
    return QStringLiteral("<Gaussian lossness=\"%1\"/>").arg(lossness);
}

QString differentiated(int lossness)
{
    return QStringLiteral("<Differentiated_Gaussian lossness=\"%1\"/>").arg(lossness);
}

// Both frequencies are in GHz. A tridBGHz of 0 asks for a carrier without an envelope.
QString modulated(int lossness, double tridBGHz, double carrierGHz)
{
    return QStringLiteral("<Modulated_Gaussian lossness=\"%1\"><TridB value=\"%2\" unit=\"3\"/>"
                          "<Modulated value=\"%3\" unit=\"3\"/></Modulated_Gaussian>")
        .arg(lossness)
        .arg(tridBGHz, 0, 'g', 17)
        .arg(carrierGHz, 0, 'g', 17);
}

// The spacing deltaT is in seconds, and the order of the vector becomes the order of the "Pulse"
// children. The fixed lossness of 20 overrides one read from an earlier sibling, since the last
// child carrying the attribute wins.
QString userSamples(double deltaT, const std::vector<double>& samples)
{
    QString text = QStringLiteral("<User_Custom lossness=\"20\" deltaT=\"%1\">").arg(deltaT, 0, 'g', 17);
    for (const double s : samples)
        text += QStringLiteral("<Pulse value=\"%1\"/>").arg(s, 0, 'g', 17);
    return text + QStringLiteral("</User_Custom>");
}

// Square (4) or sine (5) with Period in ns.
QString periodic(int kind, double periodNs, int cycle, int repeats, double raise = 0.05,
                 double fall = 0.05, double hold = 0.4)
{
    // Any kind other than 4 gives the sine element. Raise, fall and hold are fractions of the
    // period, not times. Marker %1 stands twice in the text, and one arg call fills both places.
    return QStringLiteral("<%1 cycle=\"%2\" cycleforever=\"%3\"><Period value=\"%4\" unit=\"1\"/>"
                          "<Raise value=\"%5\"/><Fall value=\"%6\"/><Hold value=\"%7\"/></%1>")
        .arg(kind == 4 ? QStringLiteral("Special_Square") : QStringLiteral("Special_Sine"))
        .arg(cycle)
        .arg(repeats)
        .arg(periodNs, 0, 'g', 17)
        .arg(raise, 0, 'g', 17)
        .arg(fall, 0, 'g', 17)
        .arg(hold, 0, 'g', 17);
}

// Samples the waveform of an object whose pulse has been computed. The count goes in as the wanted
// length, with -1 for the pulse's own length, and comes back as the real one, which must match the
// vector. A larger request is padded with zeros. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value.
std::vector<double> table(const CFDTDFrequency& f, double dt, int32_t request = -1)
{
    std::vector<double> t;
    int32_t count = request;
    EXPECT_TRUE(f.sampleWaveform(dt, count, t));
    EXPECT_EQ(static_cast<size_t>(count), t.size());
    return t;
}

// |sum x_i exp(-j 2 pi f i dt)|: the magnitude of the sampled table's
// spectrum at f.
double spectrum(const std::vector<double>& x, double dt, double f)
{
    // The sum is not multiplied by dt, so the result depends on the sampling rate. Compare values
    // only for the same table and dt, as ratios. Each call walks the whole table once.
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar(1.0, -2.0 * kPi * f * dt * static_cast<double>(i));
    return std::abs(sum);
}

// The frequency of the largest spectrum magnitude on [lo, hi], by a scan
// of step and a golden-section refinement around the best point.
double spectrumPeak(const std::vector<double>& x, double dt, double lo, double hi, double step)
{
    // The scan has to be fine enough to land on the highest peak, because the refinement that
    // follows only looks one step to either side of the best point.
    double best = lo;
    for (double f = lo; f <= hi; f += step)
        if (spectrum(x, dt, f) > spectrum(x, dt, best))
            best = f;
    double a = best - step, b = best + step;
    // The golden ratio factor, about 0.618. Each round keeps that share of the interval, so 100
    // rounds shrink it to the limit of double precision.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 100; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (spectrum(x, dt, c) > spectrum(x, dt, d))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2.0;
}

// Rejects infinities as well as NaN. An empty table passes, so the caller checks the length
// separately.
bool allFinite(const std::vector<double>& x)
{
    for (const double v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Reader

TEST(FrequencyReader, NewObjectHoldsTheDefaults)
{
    CFDTDFrequency f;
    EXPECT_EQ(f.name(), QStringLiteral("Frequency"));
    EXPECT_EQ(f.kind(), -1);
    EXPECT_EQ(f.lossness(), 20);
    EXPECT_EQ(f.minimumUnit(), 3);
    EXPECT_EQ(f.maximumUnit(), 3);
    EXPECT_EQ(f.minimumIn(0), 0.0);
    EXPECT_EQ(f.epsilon(), 1.0);
    EXPECT_EQ(f.mu(), 1.0);
    EXPECT_TRUE(f.samples().empty());
    ExpressionValue period;
    double raise = 0, fall = 0, hold = 0;
    int32_t cycle = 0;
    bool repeats = false;
    f.squareWave(period, raise, fall, hold, cycle, repeats);
    EXPECT_EQ(period.storedValue(), 0.0);
    EXPECT_EQ(period.unit(), 1);
    // A unit number means something only together with its scale table: 1 is ns for a time but kHz
    // for a frequency.
    EXPECT_EQ(period.unitScale(), g_timeUnitScale);
    EXPECT_EQ(raise, 0.05);
    EXPECT_EQ(fall, 0.05);
    EXPECT_EQ(hold, 0.4);
    EXPECT_EQ(cycle, 1);
    EXPECT_TRUE(repeats);
    EngineConfig engine;
    // A value that cannot be mistaken for the default, so the 21 below proves that engineConfig
    // wrote the field.
    engine.sampling = -7;
    f.engineConfig(engine);
    EXPECT_FALSE(engine.enabled);
    EXPECT_EQ(engine.engine, 0);
    EXPECT_EQ(engine.sampling, 21);
    EXPECT_EQ(engine.minFrequency.unit(), 3);
    EXPECT_EQ(engine.maxFrequency.unitScale(), g_frequencyUnitScale);
    EXPECT_FALSE(f.isPulseValid());
    // No copy is to be had through clone; copying goes through the copy constructor, as the
    // FrequencyCopy test does.
    EXPECT_EQ(f.clone(), nullptr);
}

// Each row: a scene and the kind, lossness and Max (GHz) read from it.
struct KindRow {
    // The label also becomes part of the test name, so it must be unique among the rows and
    // consist of letters, digits and underscores.
    const char* label;
    const char* xml;
    int kind;
    int lossness;
};

// Rows print as their label in the test list.
void PrintTo(const KindRow& row, std::ostream* os) { *os << row.label; }

// Carries no state of its own; it ties the rows below to the test body, and each row runs as a
// separate test with a new CFDTDFrequency.
class FrequencyKindRead : public ::testing::TestWithParam<KindRow> {};

TEST_P(FrequencyKindRead, KindAndLossness)
{
    const KindRow& row = GetParam();
    CFDTDFrequency f;
    readFrequency(f, QString::fromLatin1(row.xml));
    EXPECT_EQ(f.kind(), row.kind);
    EXPECT_EQ(f.lossness(), row.lossness);
}

// The rows separate an absent element from an absent attribute. Without "Pulse" the kind stays -1,
// but a "Pulse" without "kind" reads as 0, which is the Gaussian. In the same way the lossness
// stays 20 without a kind child and becomes 0 when the child lacks the attribute. An unknown kind
// such as 9 is stored as it is; computePulse is where a bad kind is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrequencyKindRead,
    ::testing::Values(
        KindRow{"NoPulse", "<Frequency><Max value=\"1\" unit=\"3\"/></Frequency>", -1, 20},
        KindRow{"PulseWithoutKind", "<Frequency><Pulse/></Frequency>", 0, 20},
        KindRow{"LossnessWithoutAttribute", "<Frequency><Pulse kind=\"1\"><Differentiated_Gaussian/></Pulse></Frequency>", 1, 0},
        KindRow{"LastKindChildWins",
                "<Frequency><Pulse kind=\"2\"><Gaussian lossness=\"10\"/>"
                "<Modulated_Gaussian lossness=\"30\"/></Pulse></Frequency>", 2, 30},
        KindRow{"UnknownKindKept", "<Frequency><Pulse kind=\"9\"/></Frequency>", 9, 20},
        KindRow{"SecondPulseWins",
                "<Frequency><Pulse kind=\"1\"/><Pulse kind=\"3\"/></Frequency>", 3, 20}),
    [](const auto& info) { return std::string(info.param.label); });

// Fills the object from children of several kinds at once. Their units differ on purpose, so that
// a value converted with another field's unit would show up.
TEST(FrequencyReader, EveryKindChildIsReadWhateverTheKind)
{
    CFDTDFrequency f;
    readFrequency(f, QStringLiteral(
        "<Frequency><Pulse kind=\"0\">"
        "<Gaussian lossness=\"10\"/>"
        "<Special_Sine cycle=\"4\" cycleforever=\"0\"><Period value=\"2.5\" unit=\"0\" svalue=\"p*2\"/>"
        "<Raise value=\"0.1\"/><Fall value=\"0.2\"/><Hold value=\"0.3\"/></Special_Sine>"
        "<Modulated_Gaussian lossness=\"15\"><TridB value=\"2\" unit=\"2\"/>"
        "<Modulated value=\"7\" unit=\"4\"/></Modulated_Gaussian>"
        "<User_Custom lossness=\"12\" deltaT=\"1e-12\"><Pulse value=\"0.5\"/><Pulse value=\"-1\"/></User_Custom>"
        "</Pulse>"
        "<Min value=\"1.5\" unit=\"2\"/><Max value=\"6\" unit=\"3\"/><Ref value=\"3\" unit=\"1\"/>"
        "<Epsilon value=\"4.4\"/><Mu value=\"2\"/>"
        "<QWEL enabled=\"5\" sampling=\"31\" engine=\"2\"><MinFreq value=\"0.5\" unit=\"3\" svalue=\"a\"/>"
        "<MaxFreq value=\"800\" unit=\"2\"/></QWEL></Frequency>"));
    EXPECT_EQ(f.kind(), 0);
    EXPECT_EQ(f.lossness(), 12); // User_Custom is the last child carrying a lossness
    // Unit 2 is MHz and index 0 is Hz, so 1.5 becomes 1.5e6. The checks below convert in the same
    // way: 7 in unit 4, THz, is 7000 GHz.
    EXPECT_DOUBLE_EQ(f.minimumIn(0), 1.5e6);
    EXPECT_EQ(f.minimumUnit(), 2);
    EXPECT_DOUBLE_EQ(f.maximumIn(2), 6000.0);
    EXPECT_DOUBLE_EQ(f.referenceIn(0), 3e3);
    EXPECT_DOUBLE_EQ(f.tridBIn(0), 2e6);
    EXPECT_DOUBLE_EQ(f.modulationIn(3), 7000.0);
    EXPECT_EQ(f.epsilon(), 4.4);
    EXPECT_EQ(f.mu(), 2.0);
    EXPECT_EQ(f.samples(), (std::vector<double>{0.5, -1.0}));
    EXPECT_EQ(f.sampleSpacing(), 1e-12);

    ExpressionValue period;
    double raise = 0, fall = 0, hold = 0;
    int32_t cycle = 0;
    // Starts as true because the expected result is false; otherwise an unwritten output would go
    // unnoticed.
    bool repeats = true;
    f.squareWave(period, raise, fall, hold, cycle, repeats);
    EXPECT_EQ(period.storedValue(), 2.5);
    EXPECT_EQ(period.unit(), 0);
    EXPECT_TRUE(period.expression().isEmpty()); // no expression is read for Period
    EXPECT_EQ(raise, 0.1);
    EXPECT_EQ(fall, 0.2);
    EXPECT_EQ(hold, 0.3);
    EXPECT_EQ(cycle, 4);
    EXPECT_FALSE(repeats);

    EngineConfig engine;
    f.engineConfig(engine);
    // The attribute is 5, so any nonzero number would do here, not just 1.
    EXPECT_TRUE(engine.enabled);
    EXPECT_EQ(engine.sampling, 31);
    EXPECT_EQ(engine.engine, 2);
    EXPECT_EQ(engine.minFrequency.storedValue(), 0.5);
    EXPECT_TRUE(engine.minFrequency.expression().isEmpty());
    EXPECT_EQ(engine.maxFrequency.storedValue(), 800.0);
    EXPECT_EQ(engine.maxFrequency.unit(), 2);

    // The kind alone decides: a Gaussian at 12 dB below the peak at 6 GHz.
    ASSERT_TRUE(f.computePulse());
    // A Gaussian of width tau has the spectrum exp(-(pi f tau)^2). Setting this to 12 dB below the
    // peak at 6 GHz gives tau = sqrt(12 ln 10 / 20) / (pi 6e9), about 62.4 ps. The 12 comes from
    // User_Custom, although the selected Gaussian says 10, because the object holds one lossness
    // for all kinds.
    EXPECT_NEAR(f.pulseWidth(), std::sqrt(12 * kLn10 / 20) / (kPi * 6e9), 1e-24);
}

TEST(FrequencyReader, MissingAttributesReadZero)
{
    CFDTDFrequency f;
    // Elements that are present but bare are mixed with absent ones. A bare element overwrites its
    // value with 0, while an absent one such as "Fall", "Mu" or "MaxFreq" leaves the default
    // standing.
    readFrequency(f, QStringLiteral(
        "<Frequency><Pulse kind=\"4\"><Special_Square><Period/><Raise/></Special_Square>"
        "<User_Custom/></Pulse><Min/><Max/><Epsilon/><QWEL><MinFreq/></QWEL></Frequency>"));
    ExpressionValue period;
    // Raise, cycle and repeats start with values that differ from the expected ones, so each check
    // proves that squareWave wrote its output.
    double raise = 1, fall = 0, hold = 0;
    int32_t cycle = 9;
    bool repeats = true;
    f.squareWave(period, raise, fall, hold, cycle, repeats);
    EXPECT_EQ(period.unit(), 0);
    EXPECT_EQ(raise, 0.0);
    EXPECT_EQ(fall, 0.05); // absent child: the default stays
    EXPECT_EQ(cycle, 0);
    EXPECT_FALSE(repeats);
    EXPECT_EQ(f.minimumUnit(), 0);
    EXPECT_EQ(f.maximumUnit(), 0);
    EXPECT_EQ(f.epsilon(), 0.0);
    EXPECT_EQ(f.mu(), 1.0);
    EXPECT_EQ(f.sampleSpacing(), 0.0);
    // The bare User_Custom sets the shared lossness to 0; the square wave child carries none.
    EXPECT_EQ(f.lossness(), 0);
    EngineConfig engine;
    f.engineConfig(engine);
    EXPECT_FALSE(engine.enabled);
    EXPECT_EQ(engine.sampling, 0);
    EXPECT_EQ(engine.minFrequency.unit(), 0);
    EXPECT_EQ(engine.maxFrequency.unit(), 3);
}

TEST(FrequencyReader, UserTableIsReplacedAndKeepsDocumentOrder)
{
    CFDTDFrequency f;
    // Leaves three samples in the object. The second text has two, so appending to the old table
    // or keeping its tail would be seen.
    readFrequency(f, scene(3, userSamples(1e-12, {1, 2, 3})));
    readFrequency(f, QStringLiteral("<Frequency><Pulse kind=\"3\"><User_Custom deltaT=\"2e-12\">"
                                    "<Pulse value=\"4\"/><Other value=\"9\"/><Pulse value=\"-5\"/>"
                                    "</User_Custom></Pulse></Frequency>"));
    EXPECT_EQ(f.samples(), (std::vector<double>{4, -5}));
    EXPECT_EQ(f.sampleSpacing(), 2e-12);
}

TEST(FrequencyReader, MalformedNumberIsASceneError)
{
    // Discards errors left by earlier tests, because the list is shared and the count below would
    // otherwise depend on the order in which tests run.
    SceneNumbers::takeErrors();
    CFDTDFrequency f;
    readFrequency(f, QStringLiteral("<Frequency><Pulse kind=\"0\"><Gaussian lossness=\"2x\"/></Pulse>"
                                    "<Max value=\"ten\" unit=\"3\"/></Frequency>"));
    const QStringList errors = SceneNumbers::takeErrors();
    // An ASSERT, because the next two lines index into the list.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("lossness")));
    EXPECT_TRUE(errors[1].contains(QStringLiteral("\"ten\"")));
    // A malformed number reads as 0 in addition to being reported. Both the lossness and the
    // maximum are then 0, so no Gaussian pulse can be computed.
    EXPECT_EQ(f.lossness(), 0);
    EXPECT_FALSE(f.computePulse());
}

TEST(FrequencyCopy, CopiesEveryValueAndTheComputedPulse)
{
    CFDTDFrequency source;
    // Gives nearly every field a value other than its default, so a member forgotten in the copy
    // constructor would differ. Three kind children are used because the modulation, the sample
    // table and the periodic shape are held side by side.
    readFrequency(source, QStringLiteral("<Frequency><Pulse kind=\"2\">") + modulated(20, 1, 10) +
        userSamples(3e-12, {1, 2}) + periodic(4, 2, 3, 0, 0.1, 0.2, 0.3) + QStringLiteral(
        "</Pulse><Min value=\"1\" unit=\"2\"/><Max value=\"2\" unit=\"4\"/><Ref value=\"5\" unit=\"1\"/>"
        "<Epsilon value=\"2.2\"/><Mu value=\"3.3\"/>"
        "<QWEL enabled=\"1\" sampling=\"7\" engine=\"2\"><MinFreq value=\"4\" unit=\"2\"/>"
        "<MaxFreq value=\"9\" unit=\"3\"/></QWEL></Frequency>"));
    source.setId(17);
    // Must come before the copy: the computed width, delay and peak are among the values being
    // compared, and for this kind Min and Max have been overwritten by then.
    ASSERT_TRUE(source.computePulse());
    const CFDTDFrequency copy(source);

    EXPECT_EQ(copy.name(), source.name());
    EXPECT_EQ(copy.id(), 17);
    EXPECT_EQ(copy.kind(), source.kind());
    EXPECT_EQ(copy.lossness(), source.lossness());
    // Reading in all six units covers the stored number together with its unit; a copy with the
    // right number but a wrong unit would fail.
    for (int unit = 0; unit < 6; ++unit) {
        EXPECT_EQ(copy.minimumIn(unit), source.minimumIn(unit));
        EXPECT_EQ(copy.maximumIn(unit), source.maximumIn(unit));
        EXPECT_EQ(copy.tridBIn(unit), source.tridBIn(unit));
        EXPECT_EQ(copy.modulationIn(unit), source.modulationIn(unit));
        EXPECT_EQ(copy.referenceIn(unit), source.referenceIn(unit));
    }
    EXPECT_EQ(copy.minimumUnit(), 2);
    EXPECT_EQ(copy.maximumUnit(), 4);
    EXPECT_EQ(copy.epsilon(), 2.2);
    EXPECT_EQ(copy.mu(), 3.3);
    EXPECT_EQ(copy.samples(), source.samples());
    EXPECT_EQ(copy.sampleSpacing(), 3e-12);

    ExpressionValue p1, p2;
    double r1, f1, h1, r2, f2, h2;
    int32_t c1, c2;
    bool e1, e2;
    source.squareWave(p1, r1, f1, h1, c1, e1);
    copy.squareWave(p2, r2, f2, h2, c2, e2);
    EXPECT_EQ(p2.storedValue(), p1.storedValue());
    EXPECT_EQ(p2.unit(), p1.unit());
    EXPECT_EQ(std::vector<double>({r2, f2, h2}), std::vector<double>({r1, f1, h1}));
    EXPECT_EQ(c2, c1);
    EXPECT_EQ(e2, e1);

    EngineConfig g1, g2;
    source.engineConfig(g1);
    copy.engineConfig(g2);
    EXPECT_EQ(g2.enabled, g1.enabled);
    EXPECT_EQ(g2.sampling, 7);
    EXPECT_EQ(g2.engine, 2);
    EXPECT_EQ(g2.minFrequency.storedValue(), 4.0);
    EXPECT_EQ(g2.maxFrequency.unit(), 3);

    EXPECT_TRUE(copy.isPulseValid());
    EXPECT_EQ(copy.pulseWidth(), source.pulseWidth());
    EXPECT_EQ(copy.pulseDelay(), source.pulseDelay());
    EXPECT_EQ(copy.peakFrequency(), source.peakFrequency());
    EXPECT_EQ(copy.highestFrequency(), source.highestFrequency());
    const double dt = 1e-12;
    // The copy has not run computePulse itself. Equal tables show that the computed state came
    // along and is complete enough to sample from.
    EXPECT_EQ(table(copy, dt), table(source, dt));

    // The copy is independent of its source.
    CFDTDFrequency other(copy);
    // A second copy is changed rather than the source, so the first copy would reveal data shared
    // between the two.
    other.setMinimum(3, 0);
    EXPECT_EQ(copy.minimumIn(0), source.minimumIn(0));
}

// ---------------------------------------------------------------------------
// Band values

TEST(FrequencyBand, ConversionUsesTheSixFrequencyUnits)
{
    CFDTDFrequency f;
    f.setMinimum(2.5, 3);
    f.setMaximum(7, 2);
    EXPECT_EQ(f.minimumUnit(), 3);
    EXPECT_EQ(f.maximumUnit(), 2);
    const double scale[] = {1, 1e3, 1e6, 1e9, 1e12, 1e15};
    for (int unit = 0; unit < 6; ++unit) {
        // The value is converted to Hz by its own unit and then divided by the scale of the unit
        // asked for: 2.5 GHz is 2.5e9 Hz and 2500 MHz.
        EXPECT_DOUBLE_EQ(f.minimumIn(unit), 2.5e9 / scale[unit]) << unit;
        EXPECT_DOUBLE_EQ(f.maximumIn(unit), 7e6 / scale[unit]) << unit;
    }
    // A unit outside 0 to 5 gives NaN instead of a wrong number or a read past the scale table.
    for (const int unit : {-1, 6, 7, 100}) {
        EXPECT_TRUE(std::isnan(f.minimumIn(unit))) << unit;
        EXPECT_TRUE(std::isnan(f.maximumIn(unit))) << unit;
    }
    // The setter accepts unit 6 and stores it; the fault appears only at conversion. computePulse
    // therefore has to deal with units that have no scale.
    f.setMinimum(1, 6);
    EXPECT_EQ(f.minimumUnit(), 6);
    EXPECT_TRUE(std::isnan(f.minimumIn(0)));
}

// ---------------------------------------------------------------------------
// Pulse numbers

TEST(FrequencyPulse, GaussianWidthAndDelayAt20dBAnd1GHz)
{
    CFDTDFrequency f;
    readFrequency(f, scene(0, gaussian(20), 1.0));
    ASSERT_TRUE(f.computePulse());
    // The width is sqrt(ln 10) / (pi 1e9) = 0.48301 ns, since 20 dB turns the factor L ln 10 / 20
    // into ln 10.
    EXPECT_NEAR(f.pulseWidth(), 0.48301e-9, 0.000005e-9);
    EXPECT_NEAR(f.pulseDelay(), 1.46587e-9, 0.000005e-9);
    // The delay is the time at which the pulse has fallen to 1e-4 of its peak: exp(-(t0 / tau)^2)
    // = 1e-4 gives t0 / tau = sqrt(4 ln 10), about 3.035.
    EXPECT_NEAR(f.pulseDelay() / f.pulseWidth(), std::sqrt(4 * kLn10), 1e-12);
}

TEST(FrequencyPulse, GaussianAt30GHzGivesFiftySamplesStartingAtOneTenThousandth)
{
    CFDTDFrequency f;
    readFrequency(f, scene(0, gaussian(20), 30.0));
    ASSERT_TRUE(f.computePulse());
    // Chosen so that the pulse length is just below 51 steps. Rounding would give 51 samples,
    // truncation gives the expected 50.
    const double dt = 1.916204e-12;
    EXPECT_NEAR(2 * f.pulseDelay() / dt, 50.999, 0.0005);
    EXPECT_EQ(f.pulseSteps(dt), 50);
    const std::vector<double> t = table(f, dt);
    ASSERT_EQ(t.size(), 50u);
    // Before normalisation the first sample is 1e-4 of the pulse's peak.
    double rawLargest = 0;
    // Works out the raw pulse at the same sample times. The centre lies at step 25.4995, between
    // two samples, so the largest raw sample is a little below 1, and the table was divided by
    // that number, not by the true peak.
    for (size_t i = 0; i < t.size(); ++i) {
        const double u = (i * dt - f.pulseDelay()) / f.pulseWidth();
        rawLargest = std::max(rawLargest, std::exp(-u * u));
    }
    EXPECT_NEAR(t[0] * rawLargest, 1e-4, 1e-12);
    double largest = 0;
    for (const double v : t)
        largest = std::max(largest, v);
    EXPECT_EQ(largest, 1.0);
    EXPECT_NEAR(f.highestFrequency(), 42.426e9, 0.0005e9);
    // The highest frequency is where the spectrum is 1 % of its peak, or 40 dB down. The exponent
    // grows with the square of the frequency, so from 20 dB at 30 GHz the factor is sqrt(40 / 20).
    EXPECT_NEAR(f.highestFrequency(), std::sqrt(2.0) * 30e9, 1.0);
}

// The parameter is the lossness in dB.
class GaussianSpectrum : public ::testing::TestWithParam<int> {};

// The sampled table's spectrum is 1/A of its peak at Max and 1 % of it at the
// highest frequency.
TEST_P(GaussianSpectrum, BandEdgeAndHighestFrequency)
{
    const int lossness = GetParam();
    const double fmax = 1e9;
    CFDTDFrequency f;
    readFrequency(f, scene(0, gaussian(lossness), fmax / 1e9));
    ASSERT_TRUE(f.computePulse());
    // Forty samples per period of the band edge, fine enough that the sum over samples stands in
    // for the continuous spectrum.
    const double dt = 1.0 / (40 * fmax);
    const std::vector<double> t = table(f, dt);
    const double s0 = spectrum(t, dt, 0.0);
    const double edge = spectrum(t, dt, fmax) / s0;
    const double expected = std::pow(10.0, -lossness / 20.0);
    // The half percent leaves room for the pulse starting and ending abruptly at 1e-4 of its peak,
    // which the closed formula does not include.
    EXPECT_NEAR(edge / expected - 1.0, 0.0, 0.005) << "measured " << edge;
    // sqrt(ln 100) / pi = 0.68308. The product does not depend on the lossness; a larger lossness
    // widens the pulse and lowers the highest frequency in proportion.
    EXPECT_NEAR(f.highestFrequency() * f.pulseWidth(), 0.68308, 0.000005);
    EXPECT_NEAR(spectrum(t, dt, f.highestFrequency()) / s0 / 0.01 - 1.0, 0.0, 0.01);
    std::printf("Gaussian %d dB: |S(fmax)|/|S(0)| = %.6g (closed %.6g, error %.3g %%), 1 %% level %.6g\n",
                lossness, edge, expected, 100 * (edge / expected - 1), spectrum(t, dt, f.highestFrequency()) / s0);
}

INSTANTIATE_TEST_SUITE_P(Levels, GaussianSpectrum, ::testing::Values(10, 20, 30));

TEST(FrequencyPulse, DifferentiatedGaussianAt10GHzAnd20dB)
{
    const double fmax = 10e9;
    CFDTDFrequency f;
    readFrequency(f, scene(1, differentiated(20), fmax / 1e9));
    ASSERT_TRUE(f.computePulse());
    EXPECT_NEAR(f.pulseWidth(), 62.206e-12, 0.0005e-12);
    // The spectrum is proportional to f exp(-(pi f tau)^2). Its derivative is zero at f = 1 /
    // (sqrt(2) pi tau), which is 3.618 GHz for 62.206 ps.
    const double peak = 1.0 / (std::sqrt(2.0) * kPi * f.pulseWidth());
    EXPECT_NEAR(f.peakFrequency(), peak, 1.0);
    EXPECT_NEAR(peak, 3.618e9, 0.0005e9);
    // The pulse starts at 1e-4 of its peak magnitude.
    const double t0 = f.pulseDelay(), tau = f.pulseWidth();
    // The pulse magnitude follows u exp(-u^2) with u = (t - t0) / tau and is largest at u = 1 /
    // sqrt(2). Dividing the value at t = 0 by that maximum gives this expression.
    const double start = t0 / (tau / std::sqrt(2.0)) * std::exp(0.5 - t0 * t0 / (tau * tau));
    EXPECT_NEAR(start, 1e-4, 1e-8);

    const double dt = 1.0 / (40 * fmax);
    const std::vector<double> t = table(f, dt);
    double largest = 0;
    for (const double v : t)
        largest = std::max(largest, std::fabs(v));
    EXPECT_EQ(largest, 1.0);
    EXPECT_GT(t.front(), 0.0); // signs kept: -2 (t - t0) is positive before the centre
    const double measuredPeak = spectrumPeak(t, dt, 0.5e9, 10e9, 0.01e9);
    EXPECT_NEAR(measuredPeak / peak - 1.0, 0.0, 0.002) << measuredPeak;
    // The reference is the measured peak, not the value at 0 Hz as for the plain Gaussian: this
    // spectrum goes to zero there.
    const double sPeak = spectrum(t, dt, measuredPeak);
    const double edge = spectrum(t, dt, fmax) / sPeak;
    EXPECT_NEAR(edge / 0.1 - 1.0, 0.0, 0.005) << edge;
    const double fh = f.highestFrequency();
    // The band edge is at 10 % of the peak and the highest frequency at 1 %, so on the falling
    // side it must lie above Max.
    EXPECT_GT(fh, fmax);
    EXPECT_NEAR(spectrum(t, dt, fh) / sPeak / 0.01 - 1.0, 0.0, 0.01);
    std::printf("Differentiated: tau %.6g ps, peak %.6g GHz (DFT %.6g), |S(10 GHz)|/peak %.6g, highest %.6g GHz at %.6g\n",
                tau * 1e12, peak / 1e9, measuredPeak / 1e9, edge, fh / 1e9, spectrum(t, dt, fh) / sPeak);
}

// The width search starts at 1 s whatever the band; it ends within its cap
// from 1 MHz to 0.5 PHz, and the width scales as 1 / Max.
TEST(FrequencyPulse, DifferentiatedGaussianWidthScalesWithTheBand)
{
    struct Band { double value; int unit; };
    for (const Band& band : {Band{1, 2}, Band{10, 3}, Band{1, 4}, Band{0.5, 5}}) {
        CFDTDFrequency f;
        // Builds the XML here because scene() writes the band in GHz, while this test needs each
        // band in its own unit.
        readFrequency(f, QStringLiteral("<Frequency><Pulse kind=\"1\">%1</Pulse><Max value=\"%2\" unit=\"%3\"/>"
                                        "</Frequency>").arg(differentiated(20)).arg(band.value).arg(band.unit));
        ASSERT_TRUE(f.computePulse()) << band.value << " " << band.unit;
        // The same product as in the 10 GHz test, 62.206 ps times 10 GHz = 0.62206, so one
        // constant serves all four bands.
        EXPECT_NEAR(f.pulseWidth() * f.maximumIn(0), 0.62206, 0.00001) << band.unit;
        EXPECT_NEAR(f.highestFrequency() / f.maximumIn(0), 12.9224 / 10, 0.0005) << band.unit;
    }
}

TEST(FrequencyPulse, ModulatedGaussianBandEdgesOverwriteMinAndMax)
{
    CFDTDFrequency f;
    // Min and Max start far from the result, at 1 MHz and 99 GHz, and in different units. This
    // shows that computePulse replaces the numbers but converts them into the units already
    // stored.
    readFrequency(f, QStringLiteral("<Frequency><Pulse kind=\"2\">%1</Pulse>"
                                    "<Min value=\"1\" unit=\"2\"/><Max value=\"99\" unit=\"3\"/></Frequency>")
                         .arg(modulated(20, 1, 10)));
    ASSERT_TRUE(f.computePulse());
    EXPECT_NEAR(f.pulseWidth(), 187.4e-12, 1e-18);
    EXPECT_EQ(f.minimumUnit(), 2); // kept in their own units
    EXPECT_EQ(f.maximumUnit(), 3);
    EXPECT_NEAR(f.minimumIn(3), 7.4221, 0.0005);
    EXPECT_NEAR(f.maximumIn(3), 12.5781, 0.0005);
    EXPECT_NEAR(f.minimumIn(2), f.minimumIn(0) / 1e6, 1e-6);
    // Distance from the carrier at which the Gaussian envelope's spectrum is 20 dB down: about
    // 2.578 GHz for 187.4 ps, hence a band of roughly 7.422 to 12.578 GHz.
    const double halfBand = std::sqrt(kLn10) / (kPi * f.pulseWidth());
    EXPECT_NEAR(f.minimumIn(0), 10e9 - halfBand, 0.001e9);
    EXPECT_NEAR(f.maximumIn(0), 10e9 + halfBand, 0.001e9);

    const double dt = 1.0 / (40 * f.maximumIn(0));
    const std::vector<double> t = table(f, dt);
    // The scan stays around the 10 GHz carrier, where the spectrum of this pulse has its maximum.
    const double measuredPeak = spectrumPeak(t, dt, 8e9, 12e9, 0.01e9);
    EXPECT_NEAR(measuredPeak / f.peakFrequency() - 1.0, 0.0, 0.0005);
    const double sPeak = spectrum(t, dt, measuredPeak);
    const double low = spectrum(t, dt, f.minimumIn(0)) / sPeak;
    const double high = spectrum(t, dt, f.maximumIn(0)) / sPeak;
    EXPECT_NEAR(low / 0.1 - 1.0, 0.0, 0.005) << low;
    EXPECT_NEAR(high / 0.1 - 1.0, 0.0, 0.005) << high;
    const double fh = f.highestFrequency();
    EXPECT_GT(fh, f.maximumIn(0));
    // The 1 % level is taken on the upper side of the carrier, at about 13.65 GHz for this width.
    EXPECT_NEAR(spectrum(t, dt, fh) / sPeak / 0.01 - 1.0, 0.0, 0.01);
    std::printf("Modulated: tau %.6g ps, Min %.6g GHz, Max %.6g GHz, levels %.6g %.6g, highest %.6g GHz at %.6g\n",
                f.pulseWidth() * 1e12, f.minimumIn(3), f.maximumIn(3), low, high, fh / 1e9,
                spectrum(t, dt, fh) / sPeak);
}

TEST(FrequencyPulse, ModulatedGaussianWithoutEnvelopeIsTwoCarrierPeriods)
{
    CFDTDFrequency f;
    // Min and Max again start with values and units unlike the expected ones; without an envelope
    // both must end up at the 2 GHz carrier, each in its own unit.
    readFrequency(f, QStringLiteral("<Frequency><Pulse kind=\"2\">%1</Pulse>"
                                    "<Min value=\"1\" unit=\"2\"/><Max value=\"99\" unit=\"1\"/></Frequency>")
                         .arg(modulated(0, 0, 2)));
    ASSERT_TRUE(f.computePulse()); // the plain sine uses no lossness
    // A width at or above kNoEnvelope marks the pulse as unwindowed, so code using the width has
    // to test for it.
    EXPECT_GE(f.pulseWidth(), CFDTDFrequency::kNoEnvelope);
    // The delay is one carrier period, 0.5 ns, which makes the whole pulse two periods long.
    EXPECT_DOUBLE_EQ(f.pulseDelay(), 0.5e-9);
    EXPECT_DOUBLE_EQ(f.minimumIn(2), 2000.0);
    EXPECT_DOUBLE_EQ(f.maximumIn(1), 2e6);
    EXPECT_DOUBLE_EQ(f.highestFrequency(), 2e9);
    // Avoids a whole number of steps: 1 ns / 7.03125 ps is 142.2, so the length cannot tip over
    // through rounding error.
    const double dt = 0.9 / (2e9 * 64);
    const std::vector<double> t = table(f, dt);
    ASSERT_EQ(t.size(), 142u); // trunc(2 periods / dt) = trunc(142.2)
    // An unwindowed sine, normalised by its largest sample.
    std::vector<double> sine(t.size());
    double largest = 0;
    // The phase counts from the delay, and the divisor is the largest sample found, not 1, because
    // no sample has to fall on the crest of the sine.
    for (size_t i = 0; i < t.size(); ++i) {
        sine[i] = std::sin(2 * kPi * 2e9 * (i * dt - 0.5e-9));
        largest = std::max(largest, std::fabs(sine[i]));
    }
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(t[i], sine[i] / largest, 1e-9) << i;
}

TEST(FrequencyPulse, LossnessOf40dBIsStillSearchable)
{
    // At 40 dB the band edge and the 1 % level are the same frequency, so this is the largest
    // lossness for which a highest frequency at or above Max can exist. 41 dB is among the failing
    // rows of BadWaveform.
    for (const QString& child : {differentiated(40), modulated(40, 1, 10)}) {
        CFDTDFrequency f;
        readFrequency(f, scene(child.contains(QStringLiteral("Modulated")) ? 2 : 1, child, 10));
        QString reason;
        EXPECT_TRUE(f.computePulse(&reason)) << reason.toStdString();
        EXPECT_TRUE(std::isfinite(f.highestFrequency()));
        // The two frequencies coincide here, so the bound allows the result to fall 0.1 % short of
        // Max.
        EXPECT_GE(f.highestFrequency(), 0.999 * f.maximumIn(0));
    }
}

// ---------------------------------------------------------------------------
// User samples and periodic pulses

struct UserRow {
    // One row is a user table, its spacing, the requested length and the full expected waveform.
    const char* label;
    std::vector<double> samples;
    double spacingPerStep; // deltaT / dt
    int32_t request;
    std::vector<double> expected;
};

// Rows print as their label in the test list.
void PrintTo(const UserRow& row, std::ostream* os) { *os << row.label; }

class UserTable : public ::testing::TestWithParam<UserRow> {};

TEST_P(UserTable, LinearBetweenSamplesAndZeroBeyond)
{
    const UserRow& row = GetParam();
    const double dt = 1e-12;
    CFDTDFrequency f;
    // The row gives the spacing in time steps, so it is multiplied by dt to get the deltaT in
    // seconds that the XML holds.
    readFrequency(f, scene(3, userSamples(row.spacingPerStep * dt, row.samples)));
    ASSERT_TRUE(f.computePulse());
    // The pulse spans one spacing per sample, including the one after the last, and the delay is
    // half of that. Two samples spaced 2 ps apart give 4 ps and a delay of 2 ps.
    EXPECT_DOUBLE_EQ(f.pulseDelay(), row.samples.size() * row.spacingPerStep * dt / 2);
    // A user table has no highest frequency, so 0 is returned for a valid pulse too. The value
    // alone cannot tell a failure.
    EXPECT_EQ(f.highestFrequency(), 0.0);
    const std::vector<double> t = table(f, dt, row.request);
    ASSERT_EQ(t.size(), row.expected.size());
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(t[i], row.expected[i], 1e-12) << i;
}

// A request below the pulse's own length is raised to it, so asking for 1 still gives 2 samples.
// With two steps per sample, {0, 1} becomes 0, 0.5, 1 and then falls over one more spacing through
// 0.5 to 0. Scaling divides by the largest magnitude and keeps the sign: {1, -4, 2} becomes 0.25,
// -1, 0.5.
INSTANTIATE_TEST_SUITE_P(
    Rows, UserTable,
    ::testing::Values(
        UserRow{"RequestFour", {0, 1}, 1, 4, {0, 1, 0, 0}},
        UserRow{"RequestMinusOne", {0, 1}, 1, -1, {0, 1}},
        UserRow{"RequestBelowLength", {0, 1}, 1, 1, {0, 1}},
        UserRow{"HalfSpacing", {0, 1}, 2, 6, {0, 0.5, 1, 0.5, 0, 0}},
        UserRow{"NormalisedWithSign", {1, -4, 2}, 1, 5, {0.25, -1, 0.5, 0, 0}},
        UserRow{"RampsToZeroAfterLast", {2, 2}, 2, 7, {1, 1, 1, 0.5, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FrequencyPeriodic, SquareDefaultsRiseFlatFallAndRest)
{
    CFDTDFrequency f;
    readFrequency(f, scene(4, periodic(4, 1.0, 1, 1)));
    ASSERT_TRUE(f.computePulse());
    const double period = 1e-9;
    EXPECT_DOUBLE_EQ(f.pulseDelay(), period / 2);
    // For a periodic pulse the highest frequency is the repetition rate 1 / Period. The harmonics
    // that the edges add are not counted.
    EXPECT_DOUBLE_EQ(f.highestFrequency(), 1e9);
    EXPECT_DOUBLE_EQ(f.maximumIn(3), 1.0); // Max = 1 / Period
    // Division by a power of two is exact, so the pulse length is 256 steps with no rounding error
    // that truncation could turn into 255.
    const double dt = period / 256;
    const std::vector<double> t = table(f, dt);
    ASSERT_EQ(t.size(), 256u);
    // Phases i / 256: rise to 5 % (i <= 12), flat to 45 % (i <= 115), fall to
    // 50 % (i <= 128), zero for the rest of the period.
    struct Point { int i; double value; };
    for (const Point& p : {Point{0, 0.0}, Point{6, (6.0 / 256) / 0.05}, Point{12, (12.0 / 256) / 0.05},
                           Point{13, 1.0}, Point{64, 1.0}, Point{115, 1.0},
                           Point{116, 1 - (116.0 / 256 - 0.45) / 0.05}, Point{122, 1 - (122.0 / 256 - 0.45) / 0.05},
                           Point{129, 0.0}, Point{200, 0.0}, Point{255, 0.0}})
        EXPECT_NEAR(t[p.i], p.value, 1e-9) << p.i;
    for (int i = 1; i <= 12; ++i)
        EXPECT_GT(t[i], t[i - 1]) << i;
    // Rise 0.05 plus hold 0.4 puts the end of the flat part at 0.45 of the period. Step 115 is at
    // 0.449 and still flat, step 116 at 0.453 is already falling.
    for (int i = 13; i <= 115; ++i)
        EXPECT_EQ(t[i], 1.0) << i;
    // Starts at 117 because each sample is compared with the one before it, and 116 is the first
    // on the falling edge.
    for (int i = 117; i <= 128; ++i)
        EXPECT_LT(t[i], t[i - 1]) << i;
    for (int i = 129; i < 256; ++i)
        EXPECT_EQ(t[i], 0.0) << i;
}

TEST(FrequencyPeriodic, CycleThreeGivesThreePeriods)
{
    for (const int kind : {4, 5}) {
        CFDTDFrequency f;
        readFrequency(f, scene(kind, periodic(kind, 2.0, 3, 0)));
        ASSERT_TRUE(f.computePulse());
        const double dt = 2e-9 / 64;
        // 2 ns / 64 gives 64 steps per period, times three cycles.
        EXPECT_EQ(f.pulseSteps(dt), 192) << kind;
        const std::vector<double> t = table(f, dt);
        ASSERT_EQ(t.size(), 192u) << kind;
        for (size_t i = 0; i < 64; ++i) {
            // Compares the second and third period with the first, so an error in phase that
            // builds up over the cycles would be found.
            EXPECT_NEAR(t[i + 64], t[i], 1e-9) << kind << " " << i;
            EXPECT_NEAR(t[i + 128], t[i], 1e-9) << kind << " " << i;
        }
        // Sample 16 falls exactly on the crest, so the scaling divides by 1 and the table can be
        // compared with the plain sine.
        if (kind == 5) {
            for (size_t i = 0; i < 64; ++i)
                EXPECT_NEAR(t[i], std::sin(2 * kPi * i / 64.0), 1e-9) << i;
        }
    }
}

// pulseSteps and the table length agree for every kind; a cycle below 1
// gives one period.
struct StepsRow {
    // One row is a pulse kind with its XML child, the band maximum and the time step in seconds.
    // The maximum is 0 for the kinds whose length does not depend on it.
    const char* label;
    int kind;
    QString child;
    double maxGHz;
    double dt;
};

// Rows print as their label in the test list.
void PrintTo(const StepsRow& row, std::ostream* os) { *os << row.label; }

class StepsAgree : public ::testing::TestWithParam<StepsRow> {};

TEST_P(StepsAgree, PulseStepsIsTheTableLength)
{
    const StepsRow& row = GetParam();
    CFDTDFrequency f;
    readFrequency(f, scene(row.kind, row.child, row.maxGHz));
    ASSERT_TRUE(f.computePulse());
    const int32_t steps = f.pulseSteps(row.dt);
    // The length of one period is truncated first and then multiplied by the cycle count. With 1
    // ns and 3 ps this is 333 * 3 = 999, whereas truncating the total of 3 ns would give 1000. The
    // cycle count is recognised by its text in the XML child, so a row with another count above 1
    // needs this expression extended.
    EXPECT_EQ(steps, static_cast<int32_t>(std::trunc(2 * f.pulseDelay() / row.dt)) *
                         (row.kind >= 4 && row.child.contains(QStringLiteral("cycle=\"3\"")) ? 3 : 1));
    EXPECT_GT(steps, 0);
    const std::vector<double> t = table(f, row.dt);
    EXPECT_EQ(t.size(), static_cast<size_t>(steps));
    EXPECT_TRUE(allFinite(t));
    // A zero or negative time step gives no steps instead of a division by zero or a negative
    // length.
    EXPECT_EQ(f.pulseSteps(0.0), 0);
    EXPECT_EQ(f.pulseSteps(-1e-12), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StepsAgree,
    ::testing::Values(StepsRow{"Gaussian", 0, gaussian(20), 5, 1.3e-12},
                      StepsRow{"Differentiated", 1, differentiated(30), 5, 1.3e-12},
                      StepsRow{"Modulated", 2, modulated(20, 1, 5), 0, 1.3e-12},
                      StepsRow{"User", 3, userSamples(1e-12, {1, 2, 3, 4, 5}), 0, 0.7e-12},
                      StepsRow{"SquareThreeCycles", 4, periodic(4, 1, 3, 0), 0, 3e-12},
                      StepsRow{"SquareNoCycle", 4, periodic(4, 1, 0, 0), 0, 3e-12},
                      StepsRow{"SineNegativeCycle", 5, periodic(5, 1, -2, 1), 0, 3e-12},
                      StepsRow{"SineThreeCycles", 5, periodic(5, 1, 3, 1), 0, 3e-12}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Bad waveform input: each row is a failed pulse, with nothing computed and
// no NaN. Each row is its own test under the test time limit, so a search
// that does not end fails its row.

struct BadRow {
    // The label names the fault and the XML holds a whole "Frequency" element, since some rows
    // need units that scene() cannot write.
    const char* label;
    QString xml;
};

// Rows print as their label in the test list.
void PrintTo(const BadRow& row, std::ostream* os) { *os << row.label; }

// Every row goes through the same checks, so a new kind of bad input needs only a row and no test
// of its own.
class BadWaveform : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadWaveform, ReportsAFailedPulse)
{
    CFDTDFrequency f;
    // A good pulse first, so that nothing of it survives the failure.
    readFrequency(f, scene(0, gaussian(20), 1.0, 0.5));
    ASSERT_TRUE(f.computePulse());
    // Values the bad text leaves out are still those of the good pulse. The rows without "Max",
    // for example, keep 1 GHz and have to fail for their own fault, not for a missing band.
    readFrequency(f, GetParam().xml);
    // Read in the value's own unit, so that no rounding comes in between the two comparisons. The
    // result is NaN when that unit has no scale.
    const double minBefore = f.minimumIn(f.minimumUnit());
    const double maxBefore = f.maximumIn(f.maximumUnit());

    QString reason;
    EXPECT_FALSE(f.computePulse(&reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(f.isPulseValid());
    // Starts as true because highestFrequency has to set it to false. This flag is what tells a
    // failure from the valid 0 of a user table.
    bool ok = true;
    EXPECT_EQ(f.highestFrequency(&ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(f.pulseWidth(), 0.0);
    EXPECT_EQ(f.pulseDelay(), 0.0);
    EXPECT_EQ(f.peakFrequency(), 0.0);
    EXPECT_EQ(f.pulseSteps(1e-12), 0);
    // A filled table and a nonzero count go in, so the checks below prove that a failed call
    // clears both.
    std::vector<double> t{1.0};
    int32_t count = 8;
    EXPECT_FALSE(f.sampleWaveform(1e-12, count, t));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(t.empty());
    // Min and Max keep their values (both finite where their units are).
    EXPECT_EQ(std::isnan(f.minimumIn(f.minimumUnit())), std::isnan(minBefore));
    // NaN is unequal to itself, so the equality check would fail for rows with a unit outside the
    // scale even though nothing had changed.
    if (!std::isnan(minBefore)) {
        EXPECT_EQ(f.minimumIn(f.minimumUnit()), minBefore);
    }
    if (!std::isnan(maxBefore)) {
        EXPECT_EQ(f.maximumIn(f.maximumUnit()), maxBefore);
    }
    std::printf("%s: %s\n", GetParam().label, reason.toUtf8().constData());
}

// A lossness of 0 or less gives no positive width. A table of zeros has no peak to scale by, and a
// carrier of 0 without an envelope has an endless period. Unit 5 is a valid frequency unit but not
// a time unit, so it fails for the period. For the modulated pulse even the unit of Min matters,
// because the result is written back in it. The sine refuses a raise of 0 as well, although its
// samples are those of a plain sine.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadWaveform,
    ::testing::Values(
        BadRow{"GaussianLossnessZero", scene(0, gaussian(0), 1)},
        BadRow{"GaussianLossnessMinusFive", scene(0, gaussian(-5), 1)},
        BadRow{"DifferentiatedLossnessZero", scene(1, differentiated(0), 1)},
        BadRow{"DifferentiatedLossnessMinusFive", scene(1, differentiated(-5), 1)},
        BadRow{"DifferentiatedLossness50", scene(1, differentiated(50), 1)},
        BadRow{"DifferentiatedLossness41", scene(1, differentiated(41), 1)},
        BadRow{"ModulatedLossnessZero", scene(2, modulated(0, 1, 10), 1)},
        BadRow{"ModulatedLossnessMinusFive", scene(2, modulated(-5, 1, 10), 1)},
        BadRow{"ModulatedLossness50", scene(2, modulated(50, 1, 10), 1)},
        BadRow{"ModulatedCarrierZero", scene(2, modulated(20, 1, 0), 1)},
        BadRow{"ModulatedCarrierZeroNoEnvelope", scene(2, modulated(20, 0, 0), 1)},
        BadRow{"GaussianMaxZero", scene(0, gaussian(20), 0)},
        BadRow{"DifferentiatedMaxNegative", scene(1, differentiated(20), -3)},
        BadRow{"GaussianMaxUnitOutside",
               QStringLiteral("<Frequency><Pulse kind=\"0\"><Gaussian lossness=\"20\"/></Pulse>"
                              "<Max value=\"1\" unit=\"6\"/></Frequency>")},
        BadRow{"ModulatedMinUnitOutside",
               QStringLiteral("<Frequency><Pulse kind=\"2\">") + modulated(20, 1, 10) +
                   QStringLiteral("</Pulse><Min value=\"1\" unit=\"7\"/></Frequency>")},
        BadRow{"UserSpacingZero", scene(3, userSamples(0, {0, 1, 0}))},
        BadRow{"UserSpacingNegative", scene(3, userSamples(-1e-12, {0, 1, 0}))},
        BadRow{"UserTableOfZeros", scene(3, userSamples(1e-12, {0, 0, 0}))},
        BadRow{"UserTableEmpty", scene(3, userSamples(1e-12, {}))},
        BadRow{"SquareRaiseZero", scene(4, periodic(4, 1, 1, 0, 0.0))},
        BadRow{"SquareFallZero", scene(4, periodic(4, 1, 1, 0, 0.05, 0.0))},
        BadRow{"SquarePeriodZero", scene(4, periodic(4, 0, 1, 0))},
        BadRow{"SinePeriodZero", scene(5, periodic(5, 0, 1, 0))},
        BadRow{"SineRaiseZero", scene(5, periodic(5, 1, 1, 0, 0.0))},
        BadRow{"SquarePeriodUnitOutside",
               QStringLiteral("<Frequency><Pulse kind=\"4\"><Special_Square cycle=\"1\">"
                              "<Period value=\"1\" unit=\"5\"/></Special_Square></Pulse></Frequency>")},
        BadRow{"KindSix", QStringLiteral("<Frequency><Pulse kind=\"6\"/></Frequency>")},
        BadRow{"KindMinusOne", QStringLiteral("<Frequency><Pulse kind=\"-1\"/></Frequency>")}),
    [](const auto& info) { return std::string(info.param.label); });

// Reading alone yields no pulse. The second half shows that a computed pulse is still refused when
// the time step is unusable.
TEST(FrequencyPulse, NoPulseBeforeComputePulse)
{
    CFDTDFrequency f;
    readFrequency(f, scene(0, gaussian(20), 1));
    EXPECT_EQ(f.pulseSteps(1e-12), 0);
    bool ok = true;
    EXPECT_EQ(f.highestFrequency(&ok), 0.0);
    EXPECT_FALSE(ok);
    std::vector<double> t;
    int32_t count = -1;
    EXPECT_FALSE(f.sampleWaveform(1e-12, count, t));
    ASSERT_TRUE(f.computePulse());
    // The count is set anew before each call because it is also an output, and a failed call
    // leaves 0 in it.
    count = -1;
    EXPECT_FALSE(f.sampleWaveform(0.0, count, t)); // no time step
    EXPECT_TRUE(t.empty());
    count = -1;
    // The pulse lasts about 2.93 ns, so this step would need about 2.9e21 samples. The length has
    // to be checked before it is narrowed to int32_t and before memory is reserved.
    EXPECT_FALSE(f.sampleWaveform(1e-30, count, t)); // more than 32 bits of samples
    EXPECT_EQ(f.pulseSteps(1e-30), 0);
}

} // namespace
