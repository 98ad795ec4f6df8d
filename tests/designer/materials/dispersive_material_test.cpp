/*
 * Checks the Debye, Drude, Lorentz and plasma materials by feeding them small XML elements and
 * comparing what they hold, compute, print and write back. Text goes through readAs into a
 * material, computePoles or computeUpdateCoefficients fills one pole record per axis, and the
 * tests look at these records and at the cell values. roundTrip sends a material through writeXml
 * and readXml, and isSame then judges the result. Messages on standard output are part of the
 * checked behaviour, so calls that may report something run inside stdoutOf. Coefficients have to
 * be computed before effective cell values are read, because until then the cells hold the stored
 * numbers.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "frame/SceneNumbers.h"
#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialDrude.h"
#include "materials/CFDTDMaterialLorentz.h"
#include "materials/CFDTDMaterialPlasma.h"

namespace {

// Several checks compare with products of this constant by EXPECT_EQ, for example 3 * eps0, so it
// has to be the very value the materials calculate with; a more precise one would break them.
constexpr double eps0 = 8.854e-12;
constexpr double twoPi = 6.283185307179586;

// Builds a material with a placeholder name and lets it read the root element, so the name
// attribute, where present, comes from the text. The parse check is an EXPECT because ASSERT
// macros need a void function; after a parse failure the test goes on with a null root element.
template <typename M>
std::unique_ptr<M> readAs(const QString& text)
{
    QDomDocument document;
    EXPECT_TRUE(bool(document.setContent(text))) << text.toStdString();
    auto material = std::make_unique<M>(QStringLiteral("temp"));
    material->readXml(document.documentElement());
    return material;
}

// Writes the material, and reads the written element into a new one.
template <typename M>
std::unique_ptr<M> roundTrip(const M& material, QDomDocument& document)
{
    // The caller supplies the document so that it outlives this call and the test can walk the
    // written element through documentElement(). A document takes one root element, so each round
    // trip needs a fresh one.
    QDomElement e = material.writeXml(document);
    document.appendChild(e);
    auto copy = std::make_unique<M>(QStringLiteral("temp"));
    copy->readXml(e);
    return copy;
}

// Runs f and returns all that was printed to standard output meanwhile. Captures cannot be nested,
// so f must not call stdoutOf itself. An empty string as result proves that a calculation had
// nothing to report.
template <typename F>
std::string stdoutOf(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A number written with every digit it needs.
QString text(double v)
{
    // Seventeen significant digits bring any double back unchanged, which the exact comparisons
    // after reading rely on, as do cases such as 2.000004 against 2.
    return QString::number(v, 'g', 17);
}

// The axis element of a Debye material with its poles (es, tau) and unit.
QString debyeAxis(const char* tag, const QString& unitAttribute, double epsInf,
                  const std::vector<std::pair<double, double>>& poles)
{
    // With no poles this stays empty and the axis gets an empty Poles element, which the
    // comparison cases for the permittivity at infinity use.
    QString p;
    for (const auto& pole : poles)
        p += QStringLiteral("<Pole rpAtZeroFreq=\"%1\" prTime=\"%2\"/>").arg(text(pole.first), text(pole.second));
    // An empty unitAttribute yields an axis element without a unit, which is how the tests reach
    // the default for a missing unit. %1 stands in both the opening and the closing tag, so one
    // argument fills both.
    return QStringLiteral("<%1 %2><RelativePermittivityInfFreq value=\"%3\"/><Poles>%4</Poles></%1>")
        .arg(QLatin1String(tag), unitAttribute, text(epsInf), p);
}

// The name Glass matters: the refusal test expects it in the printed name line. The extra
// elements, such as OriginSigma or Mu, go in front of the axes.
QString debyeElement(const QString& axes, const QString& extra = QString())
{
    return QStringLiteral("<MaterialDebye name=\"Glass\" id=\"4\">%1%2</MaterialDebye>").arg(extra, axes);
}

} // namespace

// Two conductivities are kept apart here: sigma() and setSigma work on OriginSigma, while
// electricCellValues holds the stored one, first read from Sigma and then replaced by the
// effective value.
TEST(DispersiveMaterial, OriginSigmaIsTheProjectsConductivity)
{
    // Sigma is 0.5 and OriginSigma is absent, so the cell value starts at 0.5 and falls to 0 once
    // the coefficients are computed, there being no pole to add to it.
    auto m = readAs<CFDTDMaterialDebye>(debyeElement(QString(), QStringLiteral("<Sigma x=\"0.5\" y=\"0.5\" z=\"0.5\"/>")));
    EXPECT_EQ(m->sigma().x, 0.0); // no OriginSigma: 0, whatever Sigma holds
    EXPECT_EQ(m->electricCellValues(0).sigma, 0.5f);
    m->computeUpdateCoefficients(1e-12);
    EXPECT_EQ(m->electricCellValues(0).sigma, 0.0f); // the effective value replaced it
    EXPECT_EQ(m->electricCellValues(1).epsilon, 1.0f);

    // The y attribute of OriginSigma is left out and has to read as 0 rather than take the 9 from
    // Sigma.
    auto o = readAs<CFDTDMaterialLorentz>(QStringLiteral(
        "<MaterialLorentz><OriginSigma x=\"0.25\" z=\"2\"/><Sigma x=\"9\" y=\"9\" z=\"9\"/></MaterialLorentz>"));
    EXPECT_EQ(o->sigma().x, 0.25);
    EXPECT_EQ(o->sigma().y, 0.0);
    EXPECT_EQ(o->sigma().z, 2.0);
    // Three different values make a mix-up of axes visible in the loop below, where axis a must
    // end with conductivity a + 1. The cells still show the 9 until the coefficients are computed.
    o->setSigma(1, 2, 3); // sets OriginSigma, not the stored conductivity
    EXPECT_EQ(o->sigma().y, 2.0);
    EXPECT_EQ(o->electricCellValues(1).sigma, 9.0f);
    o->computeUpdateCoefficients(1e-12);
    // No poles: the permittivity at infinity (default 1) and OriginSigma.
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(o->electricCellValues(a).epsilon, 1.0f);
        EXPECT_EQ(o->electricCellValues(a).sigma, float(a + 1));
        EXPECT_EQ(o->poleRecord(a).poleCount, 0);
    }

    // Written: OriginSigma after Musigma; Sigma still written as read.
    QDomDocument document;
    QDomElement e = o->writeXml(document);
    EXPECT_EQ(e.tagName(), QStringLiteral("MaterialLorentz"));
    QStringList tags;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        tags << c.tagName();
    // The whole list is compared, so both the order and the set of children are fixed. X, Y and Z
    // are written although the element that was read had none of them.
    EXPECT_EQ(tags, (QStringList{"Epsilon", "Sigma", "Mu", "Musigma", "OriginSigma", "X", "Y", "Z"}));
    // The 3 comes from setSigma; the value read for z was 2.
    EXPECT_EQ(e.firstChildElement(QStringLiteral("OriginSigma")).attribute(QStringLiteral("z")), QStringLiteral("3"));
}

// Follows three differently filled axes through reading, pole calculation and writing: X without a
// unit, Y with two poles in unit 1, and Z with measured data but no poles.
TEST(DispersiveMaterial, DebyeAxesReadWriteAndPoles)
{
    const QString text = debyeElement(
        debyeAxis("X", QString(), 2, {{4, 10}}) // no unit: picoseconds
        + debyeAxis("Y", QStringLiteral("unit=\"1\""), 3, {{5, 0.01}, {4, 1}})
        + QStringLiteral("<Z unit=\"0\"><CalcDebye><Data freq=\"1e9\" permittivity=\"3\" losstangent=\"0.01\"/>"
                         "</CalcDebye></Z><W unit=\"4\"/>"));
    auto m = readAs<CFDTDMaterialDebye>(text);
    EXPECT_EQ(m->timeUnit(0), 0);
    EXPECT_EQ(m->timeUnit(1), 1);
    EXPECT_EQ(m->relativePermittivityInfFreq(2), 1.0); // the Z element gave none
    EXPECT_EQ(m->prTime(1), (QList<double>{0.01, 1}));
    ASSERT_EQ(m->calcDebyeData(2).size(), 1);
    EXPECT_EQ(m->calcDebyeData(2)[0].losstangent, 0.01);
    // The extra W element, with a unit of its own, must not lead to a number error.
    EXPECT_FALSE(SceneNumbers::hasErrors());

    // An axis that has data but no poles is no error, so nothing may be printed for Z.
    EXPECT_EQ(stdoutOf([&] { m->computePoles(); }), "");
    ASSERT_EQ(m->poleRecord(0).poleCount, 1);
    // A Debye pole lies on the imaginary axis at 1/tau: 10 ps gives 1e11 per second.
    EXPECT_EQ(m->poleRecord(0).poles[0], std::complex<double>(0, 1 / 10e-12));
    ASSERT_EQ(m->poleRecord(1).poleCount, 2);
    // 0.01 ns is the same 10 ps, but scaling 0.01 by the nanosecond factor can round differently
    // from the literal 10e-12, so this check has a tolerance where the one for X is exact.
    EXPECT_NEAR(m->poleRecord(1).poles[0].imag(), 1 / 10e-12, 1e-3); // 0.01 ns
    // The record holds the absolute permittivity, that is the relative 3 times eps0, unlike
    // relativePermittivityInfFreq.
    EXPECT_EQ(m->poleRecord(1).epsInfinity, 3 * eps0);
    // A count of 0 means calculated without poles; a record that has not been calculated holds -1
    // instead.
    EXPECT_EQ(m->poleRecord(2).poleCount, 0);

    QDomDocument document;
    auto back = roundTrip(*m, document);
    EXPECT_TRUE(back->isSame(*m));
    EXPECT_EQ(back->calcDebyeData(2).size(), 1);
    QDomElement e = document.documentElement();
    EXPECT_EQ(e.tagName(), QStringLiteral("MaterialDebye"));
    // CalcDebye only where there is data.
    EXPECT_TRUE(e.firstChildElement(QStringLiteral("X")).firstChildElement(QStringLiteral("CalcDebye")).isNull());
    const QDomElement data = e.firstChildElement(QStringLiteral("Z"))
                                 .firstChildElement(QStringLiteral("CalcDebye"))
                                 .firstChildElement(QStringLiteral("Data"));
    // Exactly three attributes: freq, permittivity and losstangent, with nothing added in writing.
    // The values are compared as numbers because their text form may differ from the input's 1e9.
    EXPECT_EQ(data.attributes().count(), 3);
    EXPECT_EQ(data.attribute(QStringLiteral("freq")).toDouble(), 1e9);
    EXPECT_EQ(data.attribute(QStringLiteral("permittivity")).toDouble(), 3.0);

    // Three static permittivities with two relaxation times: two poles, two
    // written poles.
    m->setRpAtZeroFreq({4, 5, 6}, {}, {});
    // The shorter list decides here: 4 pairs with 1 and 5 with 2, while the 6 has no partner and
    // is neither calculated nor written.
    m->setPrTime({1, 2}, {}, {});
    m->computePoles();
    EXPECT_EQ(m->poleRecord(0).poleCount, 2);
    QDomDocument again;
    const QDomElement x = m->writeXml(again).firstChildElement(QStringLiteral("X"));
    EXPECT_EQ(x.firstChildElement(QStringLiteral("Poles")).elementsByTagName(QStringLiteral("Pole")).count(), 2);
    // The X element had no unit when read; the unit is now written out as 0, so the file states
    // picoseconds explicitly.
    EXPECT_EQ(x.attribute(QStringLiteral("unit")), QStringLiteral("0"));
}

// In these materials unit 3 stands for GHz and 0 for hertz. The records hold angular frequencies,
// so each value is multiplied by its unit's scale and by 2 pi.
TEST(DispersiveMaterial, DrudeAndLorentzReadTheirUnitsAndConvertToRadiansPerSecond)
{
    // X and Y carry the same pole numbers and differ in the unit alone, so their poles must lie a
    // factor of 1e9 apart. Z is absent.
    auto drude = readAs<CFDTDMaterialDrude>(QStringLiteral(
        "<MaterialDrude><X unit=\"3\"><Poles><Pole resonantFreq=\"2\" relaxationFreq=\"0.5\"/></Poles></X>"
        "<Y><Poles><Pole resonantFreq=\"2\" relaxationFreq=\"0.5\"/></Poles></Y></MaterialDrude>"));
    // A present axis without a unit and an absent axis are different cases: the first reads as 0,
    // the second keeps the default 3.
    EXPECT_EQ(drude->frequencyUnit(1), 0); // no unit: hertz
    EXPECT_EQ(drude->frequencyUnit(2), 3); // absent axis: the default GHz
    drude->computePoles();
    ASSERT_EQ(drude->poleRecord(0).poleCount, 1);
    ASSERT_EQ(drude->poleRecord(1).poleCount, 1);
    // 0.5 GHz is 5e8 Hz, or about 3.14e9 rad/s, and becomes the imaginary part of the pole.
    EXPECT_EQ(drude->poleRecord(0).poles[0], std::complex<double>(0, 5e8 * twoPi));
    // The residue is eps0 wp^2 / g. With wp = 2 pi * 2e9 = 1.257e10 and g = 3.14e9 it comes to
    // about 0.445. The comparison is exact, so even a regrouping of the factors in the calculation
    // could make it fail through rounding.
    EXPECT_EQ(drude->poleRecord(0).residues[0], std::complex<double>(0, eps0 * std::pow(2e9 * twoPi, 2) / (5e8 * twoPi)));
    EXPECT_EQ(drude->poleRecord(1).poles[0], std::complex<double>(0, 0.5 * twoPi));
    // A Drude axis with poles also has a pole at zero frequency besides the damped one. It is
    // marked by this flag and does not count in poleCount, which is 1 here.
    EXPECT_EQ(drude->poleRecord(0).zeroPoleFlag, 1);
    EXPECT_EQ(drude->poleRecord(2).zeroPoleFlag, 0); // no poles

    // X has damping, Y is absent, and Z has no unit, no damping and two Poles elements.
    auto lorentz = readAs<CFDTDMaterialLorentz>(QStringLiteral(
        "<MaterialLorentz><X unit=\"3\"><RelativePermittivityInfFreq value=\"1.5\"/><Poles>"
        "<Pole rpAtZeroFreq=\"3\" rFreq=\"5\" dCoef=\"0.5\" gFactor=\"1\"/></Poles></X>"
        "<Z><Poles><Pole rpAtZeroFreq=\"3\" rFreq=\"5\" dCoef=\"0\" gFactor=\"1\"/></Poles>"
        "<Poles><Pole rpAtZeroFreq=\"3\" rFreq=\"50\" dCoef=\"0\" gFactor=\"2\"/></Poles></Z></MaterialLorentz>"));
    EXPECT_EQ(lorentz->unit(2), 0);
    EXPECT_EQ(lorentz->rFreq(2), (QList<double>{50})); // the second Poles replaced the first
    EXPECT_EQ(stdoutOf([&] { lorentz->computePoles(); }), "");
    ASSERT_EQ(lorentz->poleRecord(0).poleCount, 1);
    ASSERT_EQ(lorentz->poleRecord(2).poleCount, 1);
    // The damped pole has the real part sqrt(w0^2 - d^2): with 5 and 0.5 GHz that is 2 pi *
    // 4.975e9, about 3.126e10 rad/s, and the imaginary part is d itself.
    const double w0 = 5e9 * twoPi, d = 0.5e9 * twoPi;
    // Doubles of this size are about 3.8e-6 apart, so a tolerance of 1e-6 accepts no value but the
    // expected one.
    EXPECT_NEAR(lorentz->poleRecord(0).poles[0].real(), std::sqrt(w0 * w0 - d * d), 1e-6);
    EXPECT_EQ(lorentz->poleRecord(0).poles[0].imag(), d);
    // Without damping the pole is real, at 50 Hz times 2 pi, again from the second Poles element.
    EXPECT_EQ(lorentz->poleRecord(2).poles[0], std::complex<double>(50 * twoPi, 0));
    EXPECT_EQ(lorentz->poleRecord(1).poleCount, 0);

    QDomDocument document;
    auto back = roundTrip(*lorentz, document);
    EXPECT_TRUE(back->isSame(*lorentz));
    EXPECT_EQ(back->gFactor(2), (QList<double>{2}));
    const QDomElement pole = document.documentElement()
                                 .firstChildElement(QStringLiteral("X"))
                                 .firstChildElement(QStringLiteral("Poles"))
                                 .firstChildElement(QStringLiteral("Pole"));
    EXPECT_EQ(pole.attribute(QStringLiteral("dCoef")).toDouble(), 0.5);
    // The first document already has the Lorentz element as its root, so the Drude material needs
    // its own.
    QDomDocument drudeDocument;
    EXPECT_TRUE(roundTrip(*drude, drudeDocument)->isSame(*drude));
}

TEST(DispersiveMaterial, PlasmaReadsValueAndUnitPerAxis)
{
    // All three axes describe the same plasma in different units: 1 GHz, 1000 MHz and 1e9 Hz, with
    // collisions at 0.1 GHz, 100 MHz and 1e8 Hz. One pair of expected values therefore serves the
    // whole loop.
    auto m = readAs<CFDTDMaterialPlasma>(QStringLiteral(
        "<MaterialPlasma name=\"ion\"><ResonantFreq><X value=\"1\" unit=\"3\"/><Y value=\"1000\" unit=\"2\"/>"
        "<Z value=\"1e9\"/></ResonantFreq><CollisionFreq><X value=\"0.1\" unit=\"3\"/><Y value=\"100\" unit=\"2\"/>"
        "<Z value=\"1e8\" unit=\"0\"/></CollisionFreq></MaterialPlasma>"));
    EXPECT_EQ(m->resonantFreq(2).unit(), 0);
    EXPECT_TRUE(m->resonantFreq(0).expression().isEmpty());
    const double dt = 1e-12;
    EXPECT_EQ(stdoutOf([&] { m->computeUpdateCoefficients(dt); }), "");
    const double wp = twoPi * 1e9, g = twoPi * 1e8;
    for (int a = 0; a < 3; ++a) {
        const DispersivePoleRecord& r = m->poleRecord(a);
        ASSERT_EQ(r.poleCount, 1);
        EXPECT_NEAR(r.poles[0].imag(), g, 1e-6);
        // The residue is about 0.556, so the tolerance is given relative to it.
        EXPECT_NEAR(r.residues[0].imag(), eps0 * wp * wp / g, 1e-12 * eps0 * wp * wp / g);
        // The effective conductivity: eps0 wp^2 / g from the zero-frequency
        // pole plus the complex pole's first-step term.
        EXPECT_NEAR(m->electricCellValues(a).sigma, 0.556313 + r.chiSum / dt, 1e-6);
        // The effective permittivity is the one at infinity, here 1, plus (chiSum / 2 - xiSum) /
        // eps0. Only the x component is read on each pass, which works because the three records
        // describe the same plasma.
        EXPECT_NEAR(m->epsilon().x, 1.0 + (r.chiSum / 2 - r.xiSum) / eps0, 1e-12);
    }
    QDomDocument document;
    QDomElement e = m->writeXml(document);
    EXPECT_EQ(e.tagName(), QStringLiteral("MaterialPlasma"));
    const QDomElement y = e.firstChildElement(QStringLiteral("ResonantFreq")).firstChildElement(QStringLiteral("Y"));
    // Value and unit are written as they were given, 1000 with unit 2, and not converted to hertz.
    // As no expression was read, no svalue attribute appears.
    EXPECT_EQ(y.attribute(QStringLiteral("value")), QStringLiteral("1000"));
    EXPECT_EQ(y.attribute(QStringLiteral("unit")), QStringLiteral("2"));
    EXPECT_FALSE(y.hasAttribute(QStringLiteral("svalue")));
    document.appendChild(e);
    auto back = std::make_unique<CFDTDMaterialPlasma>(QStringLiteral("temp"));
    back->readXml(e);
    EXPECT_TRUE(back->isSame(*m));
}

// A refused axis loses its poles but keeps a usable medium made of its permittivity at infinity
// and its OriginSigma. The reason is printed for each refused axis, and the name line follows once
// at the end of the call.
TEST(DispersiveMaterial, RefusedAxesAreReportedOncePerMaterialAndCall)
{
    const std::string nameLine = "Invalid parameters for Glass.\n";
    // One material with exactly one refused axis, counted 0 to 2 for X to Z, and what must be left
    // of that axis.
    struct Case {
        const char* what;
        QString element;
        std::string messages; // the builders' lines, before the name line
        int refusedAxis;
        double epsInf; // the refused axis's relative permittivity at infinity
    };
    const char* tau = "Debye Dispersive: All relaxation time should have positive value.\n";
    // The first case shows that a missing prTime fails the positivity check. Unit numbers end at 4
    // for time and at 5 for frequency, and a negative one is refused too. The last case has no
    // poles at all, so the unit is checked even when no pole would use it.
    const Case cases[] = {
        {"Debye pole without prTime on y",
         debyeElement(debyeAxis("X", "unit=\"0\"", 2, {{4, 10}})
                      + QStringLiteral("<Y unit=\"0\"><RelativePermittivityInfFreq value=\"3\"/><Poles>"
                                       "<Pole rpAtZeroFreq=\"4\"/></Poles></Y>")
                      + debyeAxis("Z", "unit=\"0\"", 2, {{4, 10}})),
         tau, 1, 3},
        {"Debye time unit outside the table",
         debyeElement(debyeAxis("X", "unit=\"0\"", 2, {{4, 10}}) + debyeAxis("Y", "unit=\"5\"", 2.5, {{4, 10}})
                      + debyeAxis("Z", "unit=\"0\"", 2, {{4, 10}})),
         "Debye Dispersive: Time unit 5 of axis Y is not a known unit (0 to 4).\n", 1, 2.5},
        {"Drude frequency unit outside the table",
         QStringLiteral("<MaterialDrude name=\"Glass\"><Z unit=\"6\"><RelativePermittivityInfFreq value=\"4\"/>"
                        "<Poles><Pole resonantFreq=\"1\" relaxationFreq=\"1\"/></Poles></Z></MaterialDrude>"),
         "Drude Dispersive: Frequency unit 6 of axis Z is not a known unit (0 to 5).\n", 2, 4},
        {"Drude relaxation 0",
         QStringLiteral("<MaterialDrude name=\"Glass\"><X unit=\"3\"><Poles><Pole resonantFreq=\"1\" relaxationFreq=\"0\"/>"
                        "</Poles></X></MaterialDrude>"),
         "Drude Dispersive: All relaxation frequencies should have positive value.\n", 0, 1},
        {"Lorentz pole without gFactor",
         QStringLiteral("<MaterialLorentz name=\"Glass\"><Y unit=\"3\"><RelativePermittivityInfFreq value=\"2\"/>"
                        "<Poles><Pole rpAtZeroFreq=\"3\" rFreq=\"5\" dCoef=\"1\"/></Poles></Y></MaterialLorentz>"),
         "Lorentz Dispersive: Gain factor cannot be zero.\n", 1, 2},
        {"Lorentz frequency unit outside the table",
         QStringLiteral("<MaterialLorentz name=\"Glass\"><X unit=\"-1\"><RelativePermittivityInfFreq value=\"2\"/>"
                        "</X></MaterialLorentz>"),
         "Lorentz Dispersive: Frequency unit -1 of axis X is not a known unit (0 to 5).\n", 0, 2},
    };
    for (const Case& c : cases) {
        QDomDocument document;
        ASSERT_TRUE(bool(document.setContent(c.element))) << c.what;
        const QString tag = document.documentElement().tagName();
        // The base class pointer lets one loop serve three kinds of material; the root tag chooses
        // the class to create before anything is read.
        std::unique_ptr<CFDTDMaterialDispersive> m;
        if (tag == QLatin1String("MaterialDebye"))
            m = std::make_unique<CFDTDMaterialDebye>(QStringLiteral("temp"));
        else if (tag == QLatin1String("MaterialDrude"))
            m = std::make_unique<CFDTDMaterialDrude>(QStringLiteral("temp"));
        else
            m = std::make_unique<CFDTDMaterialLorentz>(QStringLiteral("temp"));
        m->readXml(document.documentElement());
        // Each axis gets another conductivity, so the check below also proves that the refused
        // axis takes its own value: axis 2, for example, must show 0.3.
        m->setSigma(0.1, 0.2, 0.3);
        const double dt = 1e-12;
        // The complete output is compared, so an additional line for one of the other axes or a
        // second name line would fail here.
        EXPECT_EQ(stdoutOf([&] { m->computeUpdateCoefficients(dt); }), c.messages + nameLine) << c.what;
        const DispersivePoleRecord& refused = m->poleRecord(c.refusedAxis);
        // The refused record reads like that of an axis without poles: count 0 rather than the -1
        // of a record not yet calculated, and no coefficients left in it.
        EXPECT_EQ(refused.poleCount, 0) << c.what;
        EXPECT_EQ(refused.zeroPoleFlag, 0) << c.what;
        EXPECT_TRUE(refused.chiCoefficients.empty()) << c.what;
        const ElectricCellValues cell = m->electricCellValues(c.refusedAxis);
        EXPECT_FLOAT_EQ(cell.epsilon, float(c.epsInf)) << c.what;
        // 0.1f times 3 need not round to the same float as 0.3, hence the comparison within a few
        // units in the last place.
        EXPECT_FLOAT_EQ(cell.sigma, 0.1f * float(c.refusedAxis + 1)) << c.what;
        // The other axes keep their poles.
        if (tag == QLatin1String("MaterialDebye")) {
            // The refused Y lies between the two good axes, so this also shows that Z is still
            // processed after the refusal.
            for (int a : {0, 2}) {
                EXPECT_EQ(m->poleRecord(a).poleCount, 1) << c.what;
                // With permittivities 4 and 2, tau = 10 ps and a step of 1 ps, chi is 2 (1 -
                // e^-0.1) = 0.1903252 and xi is 20 (1 - 1.1 e^-0.1) = 0.0935768, both relative to
                // eps0. The result is 2 + 0.0951626 - 0.0935768 = 2.0015858.
                EXPECT_NEAR(m->electricCellValues(a).epsilon, 2.0015858, 1e-6) << c.what;
            }
        }
    }
    // A new plasma material fails on every axis with the first check.
    CFDTDMaterialPlasma plasma(QStringLiteral("Glass"));
    const std::string p = "Plasma Dispersive: Plasma frequency should have positive value.\n";
    // The message names no axis, so three equal lines are the evidence that each axis was checked,
    // and the first failure did not end the call. The single name line closes the output.
    EXPECT_EQ(stdoutOf([&] { plasma.computeUpdateCoefficients(1e-12); }), p + p + p + nameLine);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(plasma.poleRecord(a).poleCount, 0);
        EXPECT_EQ(plasma.electricCellValues(a).epsilon, 1.0f);
        EXPECT_EQ(plasma.electricCellValues(a).sigma, 0.0f);
    }
    // A unit outside the table refuses a plasma axis too.
    auto bad = readAs<CFDTDMaterialPlasma>(QStringLiteral(
        "<MaterialPlasma name=\"Glass\"><ResonantFreq><X value=\"1\" unit=\"3\"/><Y value=\"1\" unit=\"3\"/>"
        "<Z value=\"1\" unit=\"3\"/></ResonantFreq><CollisionFreq><X value=\"1\" unit=\"3\"/>"
        "<Y value=\"1\" unit=\"9\"/><Z value=\"1\" unit=\"3\"/></CollisionFreq></MaterialPlasma>"));
    // computePoles alone reports as well, name line included; no time step is needed for it. The
    // faulty unit belongs to the collision frequency, while the resonant frequency of that axis is
    // valid.
    EXPECT_EQ(stdoutOf([&] { bad->computePoles(); }),
              "Plasma Dispersive: Frequency unit 9 of axis Y is not a known unit (0 to 5).\n" + nameLine);
    EXPECT_EQ(bad->poleRecord(0).poleCount, 1);
    EXPECT_EQ(bad->poleRecord(1).poleCount, 0);
    // Even a refused axis has a valid permittivity at infinity in its record: eps0, for a relative
    // value of 1.
    EXPECT_EQ(bad->poleRecord(1).epsInfinity, eps0);
}

// Repeating the calculation must replace the results and not add to them. Otherwise the arrays
// would grow, and permittivity and conductivity would drift with each call.
TEST(DispersiveMaterial, CoefficientsTwiceWithOneStepGiveOneSetOfArrays)
{
    auto m = readAs<CFDTDMaterialDebye>(debyeElement(debyeAxis("X", "unit=\"0\"", 2, {{4, 10}, {3, 100}})));
    m->computeUpdateCoefficients(1e-12);
    // This is a copy on purpose. The next call rewrites the record inside the material, and a
    // reference would compare the new arrays with themselves.
    const DispersivePoleRecord first = m->poleRecord(0);
    const MaterialVector eps = m->epsilon();
    const float sigma = m->electricCellValues(0).sigma;
    m->computeUpdateCoefficients(1e-12);
    const DispersivePoleRecord& second = m->poleRecord(0);
    EXPECT_EQ(second.poleCount, 2);
    EXPECT_EQ(second.chiCoefficients, first.chiCoefficients);
    EXPECT_EQ(second.xiCoefficients, first.xiCoefficients);
    EXPECT_EQ(second.recursionFactors, first.recursionFactors);
    EXPECT_EQ(second.residues.size(), 2u);
    // Equal results show that the second call starts again from the permittivity at infinity and
    // OriginSigma, not from the effective values the first call stored.
    EXPECT_EQ(m->epsilon().x, eps.x);
    EXPECT_EQ(m->electricCellValues(0).sigma, sigma);
    // Another step replaces them.
    m->computeUpdateCoefficients(2e-12);
    ASSERT_EQ(m->poleRecord(0).chiCoefficients.size(), 2u);
    ASSERT_EQ(m->poleRecord(0).recursionFactors.size(), 2u);
    // The recursion factors depend on the time step, so going from 1 ps to 2 ps has to change
    // them, while their number stays at two.
    EXPECT_NE(m->poleRecord(0).recursionFactors[0], first.recursionFactors[0]);
    // The poles alone release the coefficients.
    m->CFDTDMaterialDispersive::computePoles();
    // The qualified call above runs the base class version and not the Debye one. It resets the
    // record to -1, the state of poles not yet calculated, and drops residues and coefficients
    // with it.
    EXPECT_EQ(m->poleRecord(0).poleCount, -1);
    EXPECT_TRUE(m->poleRecord(0).chiCoefficients.empty() && m->poleRecord(0).residues.empty());
}

// Lists which differences isSame counts. Sigma, Epsilon and the name are ignored; OriginSigma, Mu,
// density, units, poles, measured data and the kind of material all matter.
TEST(DispersiveMaterial, SameMaterialTables)
{
    const QString x = debyeAxis("X", "unit=\"1\"", 2, {{4, 10}});
    // Each entry gives two elements and the expected answer, which has to hold in both directions.
    struct Case {
        const char* what;
        QString a, b;
        bool same;
    };
    // The limit for OriginSigma lies between the two cases that use this: 5e-6 apart is still the
    // same, 1e-5 apart is not.
    const QString debyeOrigin = QStringLiteral("<OriginSigma x=\"0\" y=\"0\" z=\"0.5\"/>");
    // Permittivity differences are added over the axes: 4e-6 on two axes makes 8e-6 and passes,
    // 6e-6 on two makes 1.2e-5 and fails, though neither axis alone exceeds 1e-5. Debye, Lorentz
    // and Drude compare units as they stand, so 1 ns differs from 1000 ps. Plasma compares in
    // hertz: 1 GHz equals 1000 MHz, 0.5 Hz apart is the same and 1 Hz is not. A plasma unit
    // outside the table equals nothing, not even an identical element.
    const Case cases[] = {
        {"Debye differing in Sigma only", debyeElement(x, "<Sigma x=\"1\"/>"), debyeElement(x, "<Sigma x=\"2\"/>"), true},
        {"Debye OriginSigma 1e-5 apart", debyeElement(x, debyeOrigin),
         debyeElement(x, "<OriginSigma x=\"1e-5\" y=\"0\" z=\"0.5\"/>"), false},
        {"Debye OriginSigma 5e-6 apart", debyeElement(x, debyeOrigin),
         debyeElement(x, "<OriginSigma x=\"5e-6\" y=\"0\" z=\"0.5\"/>"), true},
        {"Debye epsilon differs only", debyeElement(x, "<Epsilon x=\"7\"/>"), debyeElement(x), true},
        {"Debye units 1 and 2", debyeElement(x), debyeElement(debyeAxis("X", "unit=\"2\"", 2, {{4, 10}})), false},
        {"Debye 1 ns and 1000 ps", debyeElement(debyeAxis("X", "unit=\"1\"", 2, {{4, 1}})),
         debyeElement(debyeAxis("X", "unit=\"0\"", 2, {{4, 1000}})), false},
        {"Debye one pole more", debyeElement(x), debyeElement(debyeAxis("X", "unit=\"1\"", 2, {{4, 10}, {3, 1}})), false},
        {"Debye density", debyeElement(x), QStringLiteral("<MaterialDebye density=\"1\">%1</MaterialDebye>").arg(x), false},
        {"Debye mu", debyeElement(x), debyeElement(x, "<Mu x=\"2\" y=\"1\" z=\"1\"/>"), false},
        {"Debye data", debyeElement(x), debyeElement(x + "<Y><CalcDebye><Data freq=\"1\"/></CalcDebye></Y>"), false},
        {"Debye eps_inf split over axes within 1e-5",
         debyeElement(debyeAxis("X", "unit=\"1\"", 2.000004, {}) + debyeAxis("Y", "unit=\"1\"", 2.000004, {})),
         debyeElement(debyeAxis("X", "unit=\"1\"", 2, {}) + debyeAxis("Y", "unit=\"1\"", 2, {})), true},
        {"Debye eps_inf split over axes above 1e-5",
         debyeElement(debyeAxis("X", "unit=\"1\"", 2.000006, {}) + debyeAxis("Y", "unit=\"1\"", 2.000006, {})),
         debyeElement(debyeAxis("X", "unit=\"1\"", 2, {}) + debyeAxis("Y", "unit=\"1\"", 2, {})), false},
        {"Lorentz 1 GHz and 1000 MHz",
         "<MaterialLorentz><X unit=\"3\"><Poles><Pole rpAtZeroFreq=\"3\" rFreq=\"1\" dCoef=\"0\" gFactor=\"1\"/></Poles></X></MaterialLorentz>",
         "<MaterialLorentz><X unit=\"2\"><Poles><Pole rpAtZeroFreq=\"3\" rFreq=\"1000\" dCoef=\"0\" gFactor=\"1\"/></Poles></X></MaterialLorentz>",
         false},
        {"Lorentz gain", "<MaterialLorentz><X><Poles><Pole gFactor=\"1\"/></Poles></X></MaterialLorentz>",
         "<MaterialLorentz><X><Poles><Pole gFactor=\"-1\"/></Poles></X></MaterialLorentz>", false},
        {"Drude units", "<MaterialDrude><X unit=\"3\"/></MaterialDrude>", "<MaterialDrude><X unit=\"2\"/></MaterialDrude>", false},
        {"Drude relaxation", "<MaterialDrude><X><Poles><Pole resonantFreq=\"1\" relaxationFreq=\"1\"/></Poles></X></MaterialDrude>",
         "<MaterialDrude><X><Poles><Pole resonantFreq=\"1\" relaxationFreq=\"1.1\"/></Poles></X></MaterialDrude>", false},
        {"Drude equal", "<MaterialDrude><X><Poles><Pole resonantFreq=\"1\" relaxationFreq=\"1\"/></Poles></X></MaterialDrude>",
         "<MaterialDrude name=\"other\"><X><Poles><Pole resonantFreq=\"1\" relaxationFreq=\"1\"/></Poles></X></MaterialDrude>", true},
        {"plasma 1 GHz and 1000 MHz", "<MaterialPlasma><ResonantFreq><X value=\"1\" unit=\"3\"/></ResonantFreq></MaterialPlasma>",
         "<MaterialPlasma><ResonantFreq><X value=\"1000\" unit=\"2\"/></ResonantFreq></MaterialPlasma>", true},
        {"plasma 1 Hz apart", "<MaterialPlasma><CollisionFreq><Z value=\"1000\" unit=\"0\"/></CollisionFreq></MaterialPlasma>",
         "<MaterialPlasma><CollisionFreq><Z value=\"1001\" unit=\"0\"/></CollisionFreq></MaterialPlasma>", false},
        {"plasma resonance 1 Hz apart", "<MaterialPlasma><ResonantFreq><Y value=\"1e9\" unit=\"0\"/></ResonantFreq></MaterialPlasma>",
         "<MaterialPlasma><ResonantFreq><Y value=\"1000000001\" unit=\"0\"/></ResonantFreq></MaterialPlasma>", false},
        {"plasma resonance 0.5 Hz apart", "<MaterialPlasma><ResonantFreq><Y value=\"1\" unit=\"3\"/></ResonantFreq></MaterialPlasma>",
         "<MaterialPlasma><ResonantFreq><Y value=\"1000000000.5\" unit=\"0\"/></ResonantFreq></MaterialPlasma>", true},
        {"plasma 0.5 Hz apart", "<MaterialPlasma><CollisionFreq><Z value=\"1000\" unit=\"0\"/></CollisionFreq></MaterialPlasma>",
         "<MaterialPlasma><CollisionFreq><Z value=\"1000.5\" unit=\"0\"/></CollisionFreq></MaterialPlasma>", true},
        {"plasma unit outside the table", "<MaterialPlasma><ResonantFreq><X value=\"1\" unit=\"8\"/></ResonantFreq></MaterialPlasma>",
         "<MaterialPlasma><ResonantFreq><X value=\"1\" unit=\"8\"/></ResonantFreq></MaterialPlasma>", false},
        {"Debye and Drude", debyeElement(QString()), "<MaterialDrude/>", false},
        {"Lorentz and Drude", "<MaterialLorentz/>", "<MaterialDrude/>", false},
        {"plain and Debye", "<Material/>", debyeElement(QString()), false},
    };
    // Creates the class that belongs to the root tag. Any other tag gives a plain CFDTDMaterial,
    // which the case of a plain material against a Debye one needs.
    auto make = [](const QString& text) -> std::unique_ptr<CFDTDMaterial> {
        QDomDocument document;
        EXPECT_TRUE(bool(document.setContent(text))) << text.toStdString();
        const QString tag = document.documentElement().tagName();
        std::unique_ptr<CFDTDMaterial> m;
        if (tag == QLatin1String("MaterialDebye"))
            m = std::make_unique<CFDTDMaterialDebye>(QStringLiteral("temp"));
        else if (tag == QLatin1String("MaterialDrude"))
            m = std::make_unique<CFDTDMaterialDrude>(QStringLiteral("temp"));
        else if (tag == QLatin1String("MaterialLorentz"))
            m = std::make_unique<CFDTDMaterialLorentz>(QStringLiteral("temp"));
        else if (tag == QLatin1String("MaterialPlasma"))
            m = std::make_unique<CFDTDMaterialPlasma>(QStringLiteral("temp"));
        else
            m = std::make_unique<CFDTDMaterial>(QStringLiteral("temp"));
        m->readXml(document.documentElement());
        return m;
    };
    for (const Case& c : cases) {
        auto a = make(c.a);
        auto b = make(c.b);
        // Both directions are asked, because a mixed pair has to be told apart whichever of the
        // two materials does the comparing.
        EXPECT_EQ(a->isSame(*b), c.same) << c.what;
        EXPECT_EQ(b->isSame(*a), c.same) << c.what;
    }
}

// A clone takes over the parameters, but its pole records start uncalculated, so computePoles or
// computeUpdateCoefficients has to run on the copy before its poles are used.
TEST(DispersiveMaterial, ClonesCopyTheModelButNotThePoles)
{
    // The numbers for Epsilon and Sigma differ from anything the calculation yields, so it can be
    // seen which value reached the copy.
    auto debye = readAs<CFDTDMaterialDebye>(QStringLiteral(
        "<MaterialDebye name=\"Glass\" id=\"3\" detail=\"d\" priority=\"2\" isotropic=\"1\" density=\"5\">"
        "<Epsilon x=\"9\" y=\"9\" z=\"9\"/><Sigma x=\"7\" y=\"7\" z=\"7\"/><Mu x=\"2\" y=\"2\" z=\"2\"/>"
        "<Musigma x=\"1\" y=\"1\" z=\"1\"/><OriginSigma x=\"0.5\" y=\"0.5\" z=\"0.5\"/>%1</MaterialDebye>")
                                                     .arg(debyeAxis("X", "unit=\"0\"", 2, {{4, 10}})));
    // Calculating first gives the source poles and effective values; without them the checks for
    // what is left behind would prove nothing.
    debye->computeUpdateCoefficients(1e-12);
    std::unique_ptr<CFDTDObject> object = debye->clone();
    // The cast gives a plain view of the copy; the unique_ptr above still owns it.
    auto* copy = dynamic_cast<CFDTDMaterialDebye*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), QStringLiteral("Glass_1"));
    // The source has id 3. The copy does not take it over and gets -1 instead.
    EXPECT_EQ(copy->id(), -1);
    EXPECT_TRUE(copy->isSame(*debye));
    // The effective permittivity is copied, here the calculated one and not the 9 that was read.
    // The conductivity behaves differently, as the check two lines down shows.
    EXPECT_EQ(copy->epsilon().x, debye->epsilon().x);
    EXPECT_EQ(copy->sigma().x, 0.5);
    EXPECT_EQ(copy->electricCellValues(0).sigma, 0.0f); // the stored conductivity is not copied
    EXPECT_EQ(copy->detail(), QStringLiteral("d"));
    EXPECT_EQ(copy->priority(), 2.0);
    EXPECT_EQ(copy->density(), 5.0);
    EXPECT_EQ(copy->poleRecord(0).poleCount, -1);
    EXPECT_EQ(copy->prTime(0), (QList<double>{10}));

    auto lorentz = readAs<CFDTDMaterialLorentz>(QStringLiteral(
        "<MaterialLorentz name=\"Glass\"><OriginSigma x=\"1\" y=\"2\" z=\"3\"/><Y unit=\"2\"><Poles>"
        "<Pole rpAtZeroFreq=\"3\" rFreq=\"5\" dCoef=\"1\" gFactor=\"1\"/></Poles></Y></MaterialLorentz>"));
    auto drude = readAs<CFDTDMaterialDrude>(QStringLiteral(
        "<MaterialDrude name=\"Glass\"><Z unit=\"1\"><Poles><Pole resonantFreq=\"3\" relaxationFreq=\"1\"/></Poles></Z>"
        "</MaterialDrude>"));
    auto plasma = readAs<CFDTDMaterialPlasma>(QStringLiteral(
        "<MaterialPlasma name=\"Glass\"><ResonantFreq><Y value=\"5\" unit=\"1\"/></ResonantFreq></MaterialPlasma>"));
    // Each of these materials has its poles or frequency on one axis and a unit that is not the
    // default, so a clone that lost the unit or swapped axes would fail isSame.
    for (CFDTDMaterial* m : std::initializer_list<CFDTDMaterial*>{lorentz.get(), drude.get(), plasma.get()}) {
        std::unique_ptr<CFDTDObject> c = m->clone();
        auto* material = dynamic_cast<CFDTDMaterial*>(c.get());
        ASSERT_NE(material, nullptr);
        // Compares the dynamic types, which catches a clone that builds only a base class object.
        EXPECT_EQ(typeid(*material), typeid(*m));
        EXPECT_EQ(material->name(), QStringLiteral("Glass_1"));
        EXPECT_TRUE(material->isSame(*m));
        EXPECT_TRUE(m->isSame(*material));
        // The suffix is appended to the current name rather than counted up, so the copy of
        // Glass_1 is Glass_1_1 and not Glass_2.
        std::unique_ptr<CFDTDObject> again = material->clone();
        EXPECT_EQ(again->name(), QStringLiteral("Glass_1_1"));
    }
    // release takes the copy out of its unique_ptr, so the test owns it from here and deletes it
    // at the end.
    auto* plasmaCopy = dynamic_cast<CFDTDMaterialPlasma*>(plasma->clone().release());
    ASSERT_NE(plasmaCopy, nullptr);
    EXPECT_EQ(plasmaCopy->resonantFreq(1).unit(), 1);
    // A unit number means nothing without its scale table, so the copied frequency must refer to
    // the frequency table as well as keep unit 1.
    EXPECT_EQ(plasmaCopy->resonantFreq(1).unitScale(), g_frequencyUnitScale);
    delete plasmaCopy;
}
