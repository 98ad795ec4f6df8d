/*
 * Feeds dispersive materials built from XML text to the pole fit and compares the outcome with
 * known answers. Small generators write the XML: a sampled relaxation curve with known parameters
 * for an axis, and a material element that wraps such axes. Reading fills the per-direction
 * tables, the fit turns them into pole records, and the update coefficients of a time step follow
 * from those. The tests walk this path, then cover refused input, reported number errors, writing
 * back to XML, comparison and cloning.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "frame/SceneNumbers.h"
#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialParametric.h"

namespace {

// The tests divide the absolute permittivity epsInfinity by this constant. The ratio meets its
// 1e-8 tolerance only when the material scales by the same rounded value: with 8.8541878e-12 on
// one side, a relative value of 2 would come out about 4e-5 off.
constexpr double eps0 = 8.854e-12;
constexpr double twoPi = 6.283185307179586;

std::unique_ptr<CFDTDMaterialParametric> readParametric(const QString& text)
{
    // The parse check is an EXPECT because an ASSERT does not compile in a function that returns a
    // value; after bad XML a material is therefore still returned. The name "temp" gives way to
    // the name attribute.
    QDomDocument document;
    EXPECT_TRUE(bool(document.setContent(text))) << text.toStdString();
    auto material = std::make_unique<CFDTDMaterialParametric>(QStringLiteral("temp"));
    material->readXml(document.documentElement());
    return material;
}

// Runs f with standard output diverted and returns what it printed. googletest allows one such
// capture at a time, so f must not start another.
template <typename F>
std::string stdoutOf(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A direction element of a Debye-like table (es 5, eps_inf 2, relaxation at
// 2 GHz) of n samples from 1 GHz on, the frequencies in GHz (unit 3).
QString debyeAxis(const char* tag, int n, const QString& attributes)
{
    QString text = QStringLiteral("<%1 %2><Permittivities>").arg(QLatin1String(tag), attributes);
    for (int i = 0; i < n; ++i) {
        // At 1 GHz the value is 2 + 3 / (1 + 0.5j) = 4.4 - 1.2j, at 2 GHz 3.5 - 1.5j, so losses
        // have a negative imaginary part. Seventeen significant digits let a double survive the
        // trip through text; fewer would disturb the tight tolerances below.
        const double f = 1.0 + i;
        const std::complex<double> e = 2.0 + 3.0 / (1.0 + std::complex<double>(0.0, f / 2.0));
        text += QStringLiteral("<Permittivity freq=\"%1\" real=\"%2\" imag=\"%3\"/>")
                    .arg(f, 0, 'g', 17)
                    .arg(e.real(), 0, 'g', 17)
                    .arg(e.imag(), 0, 'g', 17);
    }
    return text + QStringLiteral("</Permittivities></%1>").arg(QLatin1String(tag));
}

QString element(const QString& axes)
{
    // The three conductivities differ so that a mix-up of axes shows in the results.
    return QStringLiteral("<MaterialParametric name=\"soil\" id=\"4\" isotropic=\"0\" density=\"1600\">"
                          "<Mu x=\"1\" y=\"1\" z=\"1\"/><OriginSigma x=\"0.01\" y=\"0.02\" z=\"0.03\"/>")
        + axes + QStringLiteral("</MaterialParametric>");
}

} // namespace

TEST(ParametricMaterial, ReadsTablesAndFitsEachDirection)
{
    // The attribute order varies between the axes and an unknown W element follows them; neither
    // may disturb the reading.
    auto m = readParametric(element(debyeAxis("X", 6, "maxpole=\"1\" unit=\"3\"")
                                    + debyeAxis("Y", 5, "unit=\"3\" maxpole=\"2\"")
                                    + debyeAxis("Z", 5, "maxpole=\"3\" unit=\"3\"") + QStringLiteral("<W/>")));
    EXPECT_EQ(m->name(), QStringLiteral("soil"));
    EXPECT_EQ(m->freq(0).size(), 6);
    EXPECT_EQ(m->freq(1).size(), 5);
    EXPECT_EQ(m->maxpole(1), 2);
    EXPECT_EQ(m->unit(2), 3);
    EXPECT_EQ(m->sigma().z, 0.03);

    const std::string out = stdoutOf([&] { m->computePoles(); });
    EXPECT_EQ(out, "");
    // Y and Z allow two and three poles, but the data holds one relaxation: the limit is an upper
    // bound and the fit must stop at one. The imaginary part of the pole is the angular relaxation
    // frequency, 2 pi x 2e9 = 1.2566e10 rad/s.
    for (int a = 0; a < 3; ++a) {
        const DispersivePoleRecord& r = m->poleRecord(a);
        ASSERT_EQ(r.poleCount, 1) << a;
        EXPECT_NEAR(r.epsInfinity / eps0, 2.0, 1e-8) << a;
        EXPECT_NEAR(r.poles[0].imag(), twoPi * 2e9, twoPi * 2e9 * 1e-8) << a;
    }

    // The effective values of a time step follow from the poles as for a
    // Debye material of the same parameters.
    CFDTDMaterialDebye d(QStringLiteral("d"));
    d.setRelativePermittivityInfFreq(2.0, 2.0, 2.0);
    d.setRpAtZeroFreq({5.0}, {5.0}, {5.0});
    d.setTimeUnits(4, 4, 4);
    // The relaxation time is the inverse of that angular frequency, about 7.96e-11 s.
    const double tau = 1.0 / (twoPi * 2e9);
    d.setPrTime({tau}, {tau}, {tau});
    d.setSigma(0.01, 0.02, 0.03);
    m->computeUpdateCoefficients(1e-12);
    d.computeUpdateCoefficients(1e-12);
    EXPECT_NEAR(m->epsilon().x, d.epsilon().x, 1e-7);
    EXPECT_NEAR(m->electricCellValues(2).sigma, d.electricCellValues(2).sigma, 1e-6);
}

TEST(ParametricMaterial, RefusedDirectionsAreNamedAndLeftPlain)
{
    struct Case {
        const char* what;
        QString axis;
        std::string message;
    };
    // An axis element without maxpole or unit does not get the defaults 1 and 3 of an absent axis:
    // the pole limit is refused as not positive, and the unit is taken as 0, hertz.
    const Case cases[] = {
        {"empty table", QStringLiteral("<X maxpole=\"1\" unit=\"3\"><Permittivities/></X>"),
         "Parametric Dispersive: Too few data are given.\n"},
        {"no table", QStringLiteral("<X maxpole=\"1\" unit=\"3\"/>"), "Parametric Dispersive: Too few data are given.\n"},
        {"maxpole missing", debyeAxis("X", 4, "unit=\"3\""),
         "Parametric Dispersive: Maximum number of pole must be positive.\n"},
        {"unit outside the table", debyeAxis("X", 4, "maxpole=\"1\" unit=\"6\""),
         "Parametric Dispersive: Frequency unit 6 of axis X is not a known unit (0 to 5).\n"},
        {"unit missing reads hertz", debyeAxis("X", 4, "maxpole=\"1\""), ""},
    };
    for (const Case& c : cases) {
        auto m = readParametric(element(c.axis + debyeAxis("Y", 5, "maxpole=\"1\" unit=\"3\"")
                                        + debyeAxis("Z", 5, "maxpole=\"1\" unit=\"3\"")));
        const std::string out = stdoutOf([&] { m->computeUpdateCoefficients(1e-12); });
        // A refusal prints two lines, the cause and then one naming the material. Y and Z are
        // valid in each row, so further output would mean that the fault in X had spread.
        const std::string expected = c.message.empty() ? "" : c.message + "Invalid parameters for soil.\n";
        EXPECT_EQ(out, expected) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(m->poleRecord(0).poleCount, 0) << c.what;
            EXPECT_EQ(m->poleRecord(0).zeroPoleFlag, 0) << c.what;
            // A refused direction is vacuum with its own conductivity.
            EXPECT_DOUBLE_EQ(m->epsilon().x, 1.0) << c.what;
            EXPECT_FLOAT_EQ(m->electricCellValues(0).sigma, 0.01f) << c.what;
        }
        EXPECT_EQ(m->poleRecord(1).poleCount, 1) << c.what;
    }
    // The same numbers read in hertz: the relaxation at 2 Hz.
    auto hz = readParametric(element(debyeAxis("X", 5, "maxpole=\"1\" unit=\"0\"")));
    stdoutOf([&] { hz->computePoles(); });
    ASSERT_EQ(hz->poleRecord(0).poleCount, 1);
    EXPECT_NEAR(hz->poleRecord(0).poles[0].imag(), twoPi * 2.0, twoPi * 2.0 * 1e-8);
}

TEST(ParametricMaterial, BadNumbersInTheTableAreReportedWithTheirText)
{
    // Entries left by earlier tests are taken out first, so the two counted below come from this
    // read. The bad sample keeps its place in the table, which still has two rows.
    SceneNumbers::takeErrors();
    auto m = readParametric(QStringLiteral(
        "<MaterialParametric name=\"soil\"><X maxpole=\"two\" unit=\"3\"><Permittivities>"
        "<Permittivity freq=\"1\" real=\"4\" imag=\"-0.1\"/>\n<Permittivity freq=\"2GHz\" real=\"4\" imag=\"-0.1\"/>"
        "</Permittivities></X></MaterialParametric>"));
    const QStringList errors = SceneNumbers::takeErrors();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("\"maxpole\""))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("\"two\""))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(QStringLiteral("\"2GHz\""))) << errors[1].toStdString();
    EXPECT_EQ(m->freq(0).size(), 2);
}

TEST(ParametricMaterial, WritesTheTableBackAsRead)
{
    auto m = readParametric(element(debyeAxis("X", 3, "maxpole=\"2\" unit=\"2\"")
                                    + QStringLiteral("<Y maxpole=\"1\" unit=\"3\"><Permittivities>"
                                                     "<Permittivity freq=\"1.5\" real=\"3.25\"/><Other/>"
                                                     "</Permittivities><Permittivities>"
                                                     "<Permittivity freq=\"2.5\" real=\"4\" imag=\"-1e-3\"/>"
                                                     "</Permittivities></Y>")));
    EXPECT_EQ(m->freq(1), QList<double>{2.5}); // the later table replaces the earlier
    EXPECT_EQ(m->imag(1), QList<double>{-1e-3});
    QDomDocument out;
    const QDomElement e = m->writeXml(out);
    EXPECT_EQ(e.tagName(), QStringLiteral("MaterialParametric"));
    const QDomElement x = e.firstChildElement(QStringLiteral("X"));
    EXPECT_EQ(x.attribute(QStringLiteral("maxpole")), QStringLiteral("2"));
    EXPECT_EQ(x.attribute(QStringLiteral("unit")), QStringLiteral("2"));
    EXPECT_EQ(x.firstChildElement().childNodes().size(), 3);
    const QDomElement z = e.firstChildElement(QStringLiteral("Z"));
    EXPECT_EQ(z.attribute(QStringLiteral("unit")), QStringLiteral("3")); // defaults
    EXPECT_EQ(z.attribute(QStringLiteral("maxpole")), QStringLiteral("1"));
    EXPECT_EQ(z.firstChildElement(QStringLiteral("Permittivities")).childNodes().size(), 0);

    CFDTDMaterialParametric back(QStringLiteral("temp"));
    back.readXml(e);
    EXPECT_TRUE(back.isSame(*m));
    // isSame skips the pole limit and tolerates small differences, so the fields are compared
    // again one by one. These comparisons are exact: the written text must give back the same
    // doubles.
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(back.freq(a), m->freq(a)) << a;
        EXPECT_EQ(back.real(a), m->real(a)) << a;
        EXPECT_EQ(back.imag(a), m->imag(a)) << a;
        EXPECT_EQ(back.unit(a), m->unit(a)) << a;
        EXPECT_EQ(back.maxpole(a), m->maxpole(a)) << a;
    }
    EXPECT_EQ(back.sigma().y, 0.02);
}

TEST(ParametricMaterial, SameIgnoresThePoleLimitAndCloneCopiesTheTables)
{
    auto m = readParametric(element(debyeAxis("X", 5, "maxpole=\"1\" unit=\"3\"")));
    auto copy = std::unique_ptr<CFDTDMaterialParametric>(
        dynamic_cast<CFDTDMaterialParametric*>(m->clone().release()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), QStringLiteral("soil_1"));
    EXPECT_EQ(copy->freq(0), m->freq(0));
    EXPECT_EQ(copy->sigma().z, 0.03);
    EXPECT_EQ(copy->density(), 1600.0);
    EXPECT_FALSE(copy->isIsotropic());
    // -1 stands for a direction that has not been fitted yet, distinct from the 0 of a refused
    // one.
    EXPECT_EQ(copy->poleRecord(0).poleCount, -1);
    EXPECT_TRUE(copy->isSame(*m));

    struct Change {
        const char* what;
        void (*apply)(CFDTDMaterialParametric&);
        bool same;
    };
    // The steps 2e-5 and 9e-6 lie on either side of the tolerance for table values. The unit
    // change hits Y, which has no samples, and still counts as a difference. In the row with one
    // sample fewer the frequencies shrink to four while the other two lists keep five values.
    const Change changes[] = {
        {"maxpole", [](CFDTDMaterialParametric& c) { c.setMaxpole(0, 9); }, true},
        {"unit", [](CFDTDMaterialParametric& c) { c.setUnit(1, 2); }, false},
        {"a real part",
         [](CFDTDMaterialParametric& c) {
             QList<double> r = c.real(0);
             r[2] += 2e-5;
             c.setTable(0, c.freq(0), r, c.imag(0));
         },
         false},
        {"a small change",
         [](CFDTDMaterialParametric& c) {
             QList<double> f = c.freq(0);
             f[4] += 9e-6;
             c.setTable(0, f, c.real(0), c.imag(0));
         },
         true},
        {"one sample fewer",
         [](CFDTDMaterialParametric& c) { c.setTable(0, c.freq(0).mid(0, 4), c.real(0), c.imag(0)); }, false},
        {"origin sigma", [](CFDTDMaterialParametric& c) { c.setSigma(0.01, 0.02, 0.04); }, false},
    };
    for (const Change& c : changes) {
        auto other = std::unique_ptr<CFDTDMaterialParametric>(
            dynamic_cast<CFDTDMaterialParametric*>(m->clone().release()));
        c.apply(*other);
        EXPECT_EQ(other->isSame(*m), c.same) << c.what;
        EXPECT_EQ(m->isSame(*other), c.same) << c.what;
    }
    CFDTDMaterialDebye debye(QStringLiteral("d"));
    EXPECT_FALSE(m->isSame(debye));
    EXPECT_FALSE(debye.isSame(*m));
}
