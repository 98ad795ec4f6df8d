// Analytic port modes: the cut-offs of a rectangular and a circular guide
// against their closed forms, the sampled and scaled fields of TE10, the
// normalisation integral, and the circle's recognition and symmetry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "materials/CFDTDMaterial.h"
#include "port_fixture.h"
#include "ports/CFDTDPort.h"

using namespace PortTest;

namespace {

constexpr double kEps0 = 8.854817187e-12;
constexpr double kMu0 = 1.256637016e-6;
constexpr double kPi = 3.141592653589793;

double rectCutoff(int m, int n, double a, double b, double c)
{
    return 0.5 * c * std::sqrt((m / a) * (m / a) + (n / b) * (n / b));
}

// WR-90 (22.86 mm x 10.16 mm) on a grid that spans it exactly: 20 cells of
// 1.143 mm by 8 cells of 1.27 mm, the port face at z = 5 mm facing +z.
struct Wr90 : Grid {
    CFDTDSingle* face;
    Wr90() : Grid(uniform(0, 1.143, 20), uniform(0, 1.27, 8), uniform(0, 1, 10))
    {
        face = add(QStringLiteral("face"), rectangleZ(0, 0, 22.86, 10.16, 5));
    }
};

std::vector<double> teCutoffs(const CFDTDPort& port)
{
    int count = 0;
    std::vector<double> f;
    port.teCutoffs(count, f);
    EXPECT_EQ(count, static_cast<int>(f.size()));
    return f;
}

std::vector<double> tmCutoffs(const CFDTDPort& port)
{
    int count = 0;
    std::vector<double> f;
    port.tmCutoffs(count, f);
    return f;
}

} // namespace

TEST(RectangularModes, Wr90CutoffsInOrderAgainstTheClosedForm)
{
    Wr90 g;
    CFDTDPort port;
    read(port, analytic(5, 18));
    g.place(port, g.face);
    EXPECT_EQ(port.shape(), 1);
    EXPECT_EQ(port.direction(), 2);
    const double a = 22.86e-3, b = 10.16e-3, c = 1.0 / std::sqrt(kEps0 * kMu0);
    int count = 0;
    std::vector<double> fc;
    std::vector<int32_t> mn;
    port.teModes(count, fc, mn);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(mn, (std::vector<int32_t>{1, 0, 2, 0, 0, 1, 1, 1}));
    const double printed[4] = {6.556907e9, 13.113815e9, 14.753042e9, 16.144512e9};
    const int pairs[4][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        const double closed = rectCutoff(pairs[k][0], pairs[k][1], a, b, c);
        EXPECT_NEAR(fc[k] / closed, 1.0, 1e-9) << k;
        EXPECT_NEAR(fc[k] / printed[k], 1.0, 1e-6) << k;
        // The textbook speed of light gives values 3.55e-5 higher: the
        // comparison above must not pass on them.
        const double textbook = rectCutoff(pairs[k][0], pairs[k][1], a, b, 299792458.0);
        EXPECT_NEAR(textbook / fc[k] - 1.0, 3.55e-5, 0.01e-5) << k;
        EXPECT_GT(std::fabs(textbook / fc[k] - 1.0), 1e-9) << k;
    }
    port.tmModes(count, fc, mn);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(mn, (std::vector<int32_t>{1, 1}));
    EXPECT_NEAR(fc[0] / rectCutoff(1, 1, a, b, c), 1.0, 1e-9);
    // TEM tables are emptied by the analytic computation.
    EXPECT_EQ(port.distributionCount(), 0);
    // The guide: lower corner and the two widths.
    float origin[3];
    double w1 = 0, w2 = 0;
    int32_t symmetry = 9;
    port.guideGeometry(origin, w1, w2, symmetry);
    EXPECT_FLOAT_EQ(origin[0], 0.0f);
    EXPECT_FLOAT_EQ(origin[1], 0.0f);
    EXPECT_FLOAT_EQ(origin[2], 5.0f);
    EXPECT_NEAR(w1, 22.86, 1e-12);
    EXPECT_NEAR(w2, 10.16, 1e-12);
    EXPECT_EQ(symmetry, 0);
}

// A band of 40 THz admits millions of modes: the tables that would take
// them (tens of gigabytes) are refused before they are allocated, with the
// count, and the port has no analytic modes; a band the tables hold has
// no refusal.
TEST(RectangularModes, ABandBeyondWhatATableHoldsIsRefusedBeforeAllocating)
{
    Wr90 g;
    CFDTDPort port;
    read(port, analytic(5, 40000));
    g.place(port, g.face);
    const QString why = port.modeRefusal();
    EXPECT_TRUE(why.contains(QStringLiteral("more than the 65536 modes and 134217728 samples a mode table holds")))
        << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral(" TE modes of "))) << why.toStdString();
    EXPECT_TRUE(teCutoffs(port).empty());
    EXPECT_TRUE(tmCutoffs(port).empty());
    CFDTDPort small;
    read(small, analytic(5, 18));
    g.place(small, g.face);
    EXPECT_TRUE(small.modeRefusal().isEmpty()) << small.modeRefusal().toStdString();
    EXPECT_EQ(teCutoffs(small).size(), 4u);
}

TEST(RectangularModes, Te10FieldsAfterScaling)
{
    Wr90 g;
    CFDTDPort port;
    read(port, analytic(5, 18));
    g.place(port, g.face);
    const double eta = std::sqrt(kMu0 / kEps0);
    EXPECT_NEAR(eta, 376.7169, 1e-4);
    struct Case {
        int code;
        int rows, cols;
        bool centres1, centres2;
        double (*expected)(double x, double eta);
    };
    const Case cases[] = {
        {0, 20, 9, true, false, [](double, double) { return 0.0; }},                                 // TEE1
        {1, 21, 8, false, true, [](double x, double) { return -std::sin(kPi * x / 22.86); }},       // TEE2
        {3, 21, 8, false, true, [](double x, double) { return std::sin(kPi * x / 22.86); }},        // TEH1
        {4, 20, 9, true, false, [](double, double) { return 0.0; }},                                 // TEH2
        {5, 20, 8, true, true, [](double x, double e) { return -std::cos(kPi * x / 22.86) / e; }}, // TEH3
    };
    for (const Case& c : cases) {
        int rows = 0, cols = 0;
        std::vector<double> c1, c2;
        std::vector<float> v;
        ASSERT_TRUE(port.teModeField(0, c.code, rows, cols, c1, c2, v)) << c.code;
        EXPECT_EQ(rows, c.rows) << c.code;
        EXPECT_EQ(cols, c.cols) << c.code;
        ASSERT_EQ(static_cast<int>(c1.size()), rows);
        ASSERT_EQ(static_cast<int>(c2.size()), cols);
        ASSERT_EQ(v.size(), std::size_t(rows) * cols);
        // Staggered positions: grid lines or cell centres.
        EXPECT_NEAR(c1[0], c.centres1 ? 1.143 / 2 : 0.0, 1e-12) << c.code;
        EXPECT_NEAR(c2[0], c.centres2 ? 1.27 / 2 : 0.0, 1e-12) << c.code;
        double worst = 0.0;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                worst = std::max(worst, std::fabs(v[std::size_t(i) * cols + j] - c.expected(c1[i], eta)));
        EXPECT_LT(worst, 1e-6) << c.code;
    }
}

TEST(RectangularModes, NormalisationIsHalfTheAreaInVacuumAndInAFilledGuide)
{
    for (double epsr : {1.0, 4.0}) {
        Wr90 g;
        CFDTDMaterial fill(QStringLiteral("fill"));
        fill.setEpsilon(epsr, epsr, epsr);
        fill.setMu(1, 1, 1);
        if (epsr != 1.0) {
            Modeller::Body block;
            ASSERT_TRUE(Modeller::makeBlock({0, 0, 0}, {22.86, 10.16, 10}, block).ok());
            g.add(QStringLiteral("fill"), block)->setMaterial(&fill);
        }
        CFDTDPort port;
        read(port, analytic(1, 40));
        g.place(port, g.face);
        std::vector<double> fc = teCutoffs(port);
        ASSERT_FALSE(fc.empty());
        // The medium at the face centre lowers the cut-off by sqrt(epsr).
        EXPECT_NEAR(fc[0] * std::sqrt(epsr) / rectCutoff(1, 0, 22.86e-3, 10.16e-3, 1 / std::sqrt(kEps0 * kMu0)),
                    1.0, 1e-7)
            << epsr;
        bool ok = false;
        const double n = port.modeNormalization(kModeTE, 0, &ok);
        EXPECT_TRUE(ok);
        EXPECT_NEAR(n / (22.86e-3 * 10.16e-3 / 2), 1.0, 1e-6) << epsr;
        EXPECT_NEAR(n / 1.161288e-4, 1.0, 1e-6) << epsr;
        // A mode index outside the list fails and gives no value.
        EXPECT_EQ(port.modeNormalization(kModeTE, static_cast<int>(fc.size()), &ok), 0.0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(port.modeNormalization(kModeTM, -1, &ok), 0.0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(port.modeNormalization(3, 0, &ok), 0.0);
        int rows = 0, cols = 0;
        std::vector<double> c1, c2;
        std::vector<float> v;
        EXPECT_FALSE(port.teModeField(static_cast<int>(fc.size()), 3, rows, cols, c1, c2, v));
        EXPECT_FALSE(port.teModeField(0, 2, rows, cols, c1, c2, v)); // no such TE component
        EXPECT_TRUE(v.empty());
    }
}

TEST(RectangularModes, KindsBandAndMirrorSides)
{
    struct Case {
        const char* attributes;
        const char* children;
        double fmin, fmax;
        std::size_t te, tm;
        double w1, w2, o1;
    };
    const Case cases[] = {
        {"enabledMode=\"1\"", "", 5, 18, 4, 0, 22.86, 10.16, 0},
        {"enabledMode=\"2\"", "", 5, 18, 0, 1, 22.86, 10.16, 0},
        {"enabledMode=\"0\"", "", 5, 18, 0, 0, 22.86, 10.16, 0},
        // Both ends of the band admit a mode exactly on it; below all: none.
        {"", "", 1, 6, 0, 0, 22.86, 10.16, 0},
        // Mirror codes on both sides of the first axis: four widths, the
        // origin one width below.
        {"", "<Boundary bc1N=\"2\" bc1P=\"3\"/>", 1, 4, 2, 0, 4 * 22.86, 10.16, -22.86},
        {"", "<Boundary bc2P=\"3\"/>", 5, 7.5, 2, 0, 22.86, 2 * 10.16, 0},
    };
    for (const Case& c : cases) {
        Wr90 g;
        CFDTDPort port;
        read(port, analytic(c.fmin, c.fmax, QLatin1String(c.attributes), QLatin1String(c.children)));
        g.place(port, g.face);
        EXPECT_EQ(teCutoffs(port).size(), c.te) << c.attributes << c.children;
        EXPECT_EQ(tmCutoffs(port).size(), c.tm) << c.attributes << c.children;
        EXPECT_NEAR(port.guideWidth1(), c.w1, 1e-9) << c.children;
        EXPECT_NEAR(port.guideWidth2(), c.w2, 1e-9) << c.children;
        EXPECT_NEAR(port.guideOrigin().x, c.o1, 1e-9) << c.children;
    }
    // The band's ends are inclusive.
    Wr90 g;
    CFDTDPort probe;
    read(probe, analytic(5, 18));
    g.place(probe, g.face);
    const double f10 = teCutoffs(probe)[0];
    CFDTDPort exact;
    read(exact, QStringLiteral("<P analytic=\"1\"><Frequency><Min value=\"%1\" unit=\"0\"/>"
                               "<Max value=\"%1\" unit=\"0\"/></Frequency></P>")
                    .arg(f10, 0, 'g', 17));
    g.place(exact, g.face);
    EXPECT_EQ(teCutoffs(exact).size(), 1u);
    // A port without a band admits nothing, and a second run with a
    // narrower band keeps only the new modes.
    CFDTDPort none;
    read(none, QStringLiteral("<P analytic=\"1\"/>"));
    g.place(none, g.face);
    EXPECT_TRUE(teCutoffs(none).empty());
    read(probe, analytic(5, 10));
    g.place(probe, g.face);
    EXPECT_EQ(teCutoffs(probe).size(), 1u);
}

TEST(RectangularModes, ASquareGuideKeepsTheGenerationOrderOfEqualCutoffs)
{
    Grid g(uniform(0, 1, 10), uniform(0, 1, 10), uniform(0, 1, 4));
    CFDTDSingle* face = g.add(QStringLiteral("face"), rectangleZ(0, 0, 10, 10, 2));
    CFDTDPort port;
    read(port, analytic(1, 20));
    g.place(port, face);
    int count = 0;
    std::vector<double> fc;
    std::vector<int32_t> mn;
    port.teModes(count, fc, mn);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(fc[0], fc[1]);
    EXPECT_EQ(mn, (std::vector<int32_t>{0, 1, 1, 0}));
}

namespace {

// A circular guide of radius 10 mm on 0.5 mm lines, faces at z = 5 mm.
struct Circle : Grid {
    Circle() : Grid(uniform(0, 0.5, 42), uniform(0, 0.5, 42), uniform(0, 1, 10)) {}
};

double circCutoff(double zero) { return zero / (2 * kPi * 10e-3 * std::sqrt(kEps0 * kMu0)); }

// Every sample outside the circle is 0 and every sample is finite.
void expectZeroOutside(const CFDTDPort& port, double c1, double c2)
{
    struct Sampler {
        bool (CFDTDPort::*get)(int, int, int&, int&, std::vector<double>&, std::vector<double>&,
                               std::vector<float>&) const;
        std::vector<int> codes;
        int modes;
    };
    int teCount = 0, tmCount = 0;
    std::vector<double> f;
    port.teCutoffs(teCount, f);
    port.tmCutoffs(tmCount, f);
    const Sampler samplers[] = {{&CFDTDPort::teModeField, {0, 1, 3, 4, 5}, teCount},
                                {&CFDTDPort::tmModeField, {0, 1, 2, 3, 4}, tmCount}};
    for (const Sampler& s : samplers)
        for (int mode = 0; mode < s.modes; ++mode)
            for (int code : s.codes) {
                int rows = 0, cols = 0;
                std::vector<double> p1, p2;
                std::vector<float> v;
                ASSERT_TRUE((port.*s.get)(mode, code, rows, cols, p1, p2, v));
                for (int i = 0; i < rows; ++i)
                    for (int j = 0; j < cols; ++j) {
                        const float value = v[std::size_t(i) * cols + j];
                        ASSERT_TRUE(std::isfinite(value)) << mode << " " << code;
                        if (std::hypot(p1[i] - c1, p2[j] - c2) >= 10.0) {
                            ASSERT_EQ(value, 0.0f) << mode << " " << code << " at " << p1[i] << ", " << p2[j];
                        }
                    }
            }
}

} // namespace

TEST(CircularModes, FullDisc)
{
    Circle g;
    CFDTDSingle* face = g.add(QStringLiteral("disc"), disc({10, 10, 5}, 10));
    CFDTDPort port;
    read(port, analytic(5, 15));
    g.place(port, face);
    EXPECT_EQ(port.shape(), 2);
    EXPECT_EQ(port.circleSymmetry(), 0);
    EXPECT_NEAR(port.guideOrigin().x, 10, 1e-6);
    EXPECT_NEAR(port.guideOrigin().y, 10, 1e-6);
    EXPECT_NEAR(port.guideOrigin().z, 5, 1e-6);
    EXPECT_NEAR(port.guideWidth1(), 20, 1e-12);
    int count = 0;
    std::vector<double> fc;
    std::vector<int32_t> mn;
    port.teModes(count, fc, mn);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(mn, (std::vector<int32_t>{1, 1, 2, 1}));
    EXPECT_NEAR(fc[0] / circCutoff(1.8412), 1.0, 1e-9);
    EXPECT_NEAR(fc[0] / 8.784689e9, 1.0, 1e-6);
    EXPECT_NEAR(fc[1] / 14.572125e9, 1.0, 1e-6);
    port.tmModes(count, fc, mn);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(mn, (std::vector<int32_t>{0, 1}));
    EXPECT_NEAR(fc[0] / circCutoff(2.4049), 1.0, 1e-9);
    EXPECT_NEAR(fc[0] / 11.474200e9, 1.0, 1e-6);
    expectZeroOutside(port, 10, 10);
    // TM01's longitudinal field peaks at the centre (a grid node).
    int rows = 0, cols = 0;
    std::vector<double> p1, p2;
    std::vector<float> v;
    ASSERT_TRUE(port.tmModeField(0, 2, rows, cols, p1, p2, v));
    EXPECT_NEAR(p1[20], 10, 1e-12);
    EXPECT_NEAR(p2[20], 10, 1e-12);
    EXPECT_TRUE(std::isfinite(v[20 * cols + 20]));
    float peak = 0;
    for (float x : v)
        peak = std::max(peak, std::fabs(x));
    EXPECT_EQ(std::fabs(v[20 * cols + 20]), peak);
}

TEST(CircularModes, TheCentreSampleIsFiniteAndOnlyOrderOneIsNonZeroThere)
{
    // The centre on a line of x and a cell centre of y: TEE2 samples it
    // exactly.
    Circle g;
    CFDTDSingle* face = g.add(QStringLiteral("disc"), disc({10, 10.25, 5}, 10));
    CFDTDPort port;
    read(port, analytic(5, 15));
    g.place(port, face);
    ASSERT_EQ(port.shape(), 2);
    EXPECT_NEAR(port.guideWidth1(), 20, 1e-12);
    expectZeroOutside(port, 10, 10.25);
    int count = 0;
    std::vector<double> fc;
    std::vector<int32_t> mn;
    port.teModes(count, fc, mn);
    ASSERT_EQ(count, 2);
    for (int mode = 0; mode < 2; ++mode) {
        int rows = 0, cols = 0;
        std::vector<double> p1, p2;
        std::vector<float> v;
        ASSERT_TRUE(port.teModeField(mode, 1, rows, cols, p1, p2, v));
        int ci = -1, cj = -1;
        for (int i = 0; i < rows; ++i)
            if (std::fabs(p1[i] - 10) < 1e-12)
                ci = i;
        for (int j = 0; j < cols; ++j)
            if (std::fabs(p2[j] - 10.25) < 1e-12)
                cj = j;
        ASSERT_GE(ci, 0);
        ASSERT_GE(cj, 0);
        const float centre = v[std::size_t(ci) * cols + cj];
        EXPECT_TRUE(std::isfinite(centre));
        if (mn[2 * mode] == 1) {
            EXPECT_GT(std::fabs(centre), 0.5f) << "TE11 is largest at the centre";
        } else {
            EXPECT_EQ(centre, 0.0f) << "order " << mn[2 * mode];
        }
    }
}

TEST(CircularModes, HalfAndQuarterDiscs)
{
    const double h = kPi / 2;
    struct Case {
        const char* name;
        std::vector<Modeller::Edge> edges;
        const char* boundary;
        int symmetry;
        double w1, w2;
        std::vector<int32_t> te, tm;
    };
    const Modeller::Vec3 c{10, 10, 5};
    std::vector<Case> cases;
    // Straight side on the low side of the first axis.
    cases.push_back({"half, bc1N 0", {arc(c, 10, -h, h), line({10, 20, 5}, {10, 0, 5})}, "", 2, 20, 20,
                     {1, 1, 2, 1}, {0, 1}});
    // Straight side on the low side of the second axis, a mirror code.
    cases.push_back({"half, bc2N 2", {arc(c, 10, 0, 2 * h), line({0, 10, 5}, {20, 10, 5})},
                     "<Boundary bc2N=\"2\"/>", 2, 20, 20, {1, 1, 2, 1}, {0, 1}});
    // Quarter disc, both straight sides on conductor codes 0: odd orders.
    cases.push_back({"quarter", {arc(c, 10, 0, h), line({10, 20, 5}, {10, 10, 5}), line({10, 10, 5}, {20, 10, 5})},
                     "", -2, 20, 20, {1, 1}, {}});
    for (const Case& k : cases) {
        Circle g;
        CFDTDSingle* face = g.add(QStringLiteral("face"), covered(k.edges));
        CFDTDPort port;
        read(port, analytic(5, 15, QString(), QLatin1String(k.boundary)));
        g.place(port, face);
        ASSERT_EQ(port.shape(), 2) << k.name;
        EXPECT_EQ(port.circleSymmetry(), k.symmetry) << k.name;
        EXPECT_NEAR(port.guideWidth1(), k.w1, 1e-9) << k.name;
        EXPECT_NEAR(port.guideWidth2(), k.w2, 1e-9) << k.name;
        EXPECT_NEAR(port.guideOrigin().x, 10, 1e-6) << k.name;
        EXPECT_NEAR(port.guideOrigin().y, 10, 1e-6) << k.name;
        int count = 0;
        std::vector<double> fc;
        std::vector<int32_t> mn;
        port.teModes(count, fc, mn);
        EXPECT_EQ(mn, k.te) << k.name;
        if (!fc.empty()) {
            EXPECT_NEAR(fc[0] / 8.784689e9, 1.0, 1e-6) << k.name;
        }
        port.tmModes(count, fc, mn);
        EXPECT_EQ(mn, k.tm) << k.name;
        expectZeroOutside(port, 10, 10);
    }
}

// Each mode's transverse components are scaled by the largest of their
// kind (electric or magnetic), and the longitudinal component of a TM mode
// by the magnetic one: TM01's longitudinal field at the centre is then
// -eta / max J1, where the electric scale would give a value near 1e-8.
TEST(CircularModes, ScaledAmplitudesOfBothKinds)
{
    Circle g;
    CFDTDSingle* face = g.add(QStringLiteral("disc"), disc({10, 10, 5}, 10));
    CFDTDPort port;
    read(port, analytic(5, 15));
    g.place(port, face);
    const auto peak = [&](bool te, int mode, int code) {
        int rows = 0, cols = 0;
        std::vector<double> p1, p2;
        std::vector<float> v;
        EXPECT_TRUE(te ? port.teModeField(mode, code, rows, cols, p1, p2, v)
                       : port.tmModeField(mode, code, rows, cols, p1, p2, v));
        float m = 0;
        for (float x : v)
            m = std::max(m, std::fabs(x));
        return m;
    };
    // TE: E1, E2 and H1, H2 (codes 0, 1 and 3, 4); TM: E1, E2 and H1, H2
    // (codes 0, 1 and 3, 4).
    for (bool te : {true, false}) {
        int count = 0;
        std::vector<double> fc;
        te ? port.teCutoffs(count, fc) : port.tmCutoffs(count, fc);
        ASSERT_GT(count, 0);
        for (int mode = 0; mode < count; ++mode) {
            EXPECT_FLOAT_EQ(std::max(peak(te, mode, 0), peak(te, mode, 1)), 1.0f) << te << " " << mode;
            EXPECT_FLOAT_EQ(std::max(peak(te, mode, 3), peak(te, mode, 4)), 1.0f) << te << " " << mode;
        }
    }
    int rows = 0, cols = 0;
    std::vector<double> p1, p2;
    std::vector<float> v;
    ASSERT_TRUE(port.tmModeField(0, 2, rows, cols, p1, p2, v));
    ASSERT_NEAR(p1[20], 10, 1e-12);
    ASSERT_NEAR(p2[20], 10, 1e-12);
    const double eta = std::sqrt(kMu0 / kEps0);
    EXPECT_NEAR(v[20 * cols + 20] / (-eta / 0.5818652), 1.0, 5e-3);
}
