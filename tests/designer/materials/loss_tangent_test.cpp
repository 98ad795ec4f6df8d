/*
 * Checks how a material given by loss tangents becomes a one-pole Debye equivalent with
 * conductivity, then the fit functions themselves and the material's XML, comparison and clone.
 * convertToDebye leaves its results on the material: debyeMaterial(), a fitDeviation() per
 * direction and, when a direction has no fit, band-centre conductivities in sigma() and
 * magneticSigma(). The tests read these after the call. Model recomputes permittivity and loss
 * from the stored parameters of the equivalent, so the fit is judged without its own code.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <memory>
#include <string>

#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialFreq.h"
#include "materials/LossTangentFit.h"

namespace {

// Some fallback conductivities are compared to within a few units in the last place, so these
// constants must carry the digits the material uses.
constexpr double eps0 = 8.854817187e-12;
constexpr double mu0 = 1.256637016e-6;
constexpr double twoPi = 6.283185307179586;

// The loss-tangent material of one permittivity and loss tangent on every
// direction.
std::unique_ptr<CFDTDMaterialFreq> lossy(double epsilon, double tangent, bool isotropic = true)
{
    auto m = std::make_unique<CFDTDMaterialFreq>(QStringLiteral("board"));
    m->setEpsilon(epsilon, epsilon, epsilon);
    m->setElectricLossTangent(tangent, tangent, tangent);
    m->setIsotropic(isotropic);
    return m;
}

// The one-pole Debye model with conductivity of a direction of the
// equivalent, written out here from its stored parameters.
struct Model {
    double epsInf, epsS, tau, sigma;
    double real(double f) const
    {
        const double wt = twoPi * f * tau;
        return epsInf + (epsS - epsInf) / (1.0 + wt * wt);
    }
    double loss(double f) const
    {
        const double wt = twoPi * f * tau;
        // The relaxation part peaks at wt = 1 while the conductivity part falls as 1 / f; together
        // they can hold the tangent nearly flat over a band. f must not be 0.
        return (epsS - epsInf) * wt / (1.0 + wt * wt) + sigma / (eps0 * twoPi * f);
    }
    double tangent(double f) const { return loss(f) / real(f); }
};

Model modelOf(const CFDTDMaterialDebye& d, int axis)
{
    const double sigmas[3] = {d.sigma().x, d.sigma().y, d.sigma().z};
    return {d.relativePermittivityInfFreq(axis), d.rpAtZeroFreq(axis).at(0), d.prTime(axis).at(0), sigmas[axis]};
}

// The largest relative deviation of the model's loss tangent from t over a
// sweep of the band.
double sweptDeviation(const Model& m, double t, double fmin, double fmax, int points)
{
    double largest = 0.0;
    for (int i = 0; i < points; ++i) {
        // Both ends are included, so points must be at least 2; 2001 points over 1 to 3 GHz give
        // steps of 1 MHz.
        const double f = fmin + (fmax - fmin) * i / (points - 1);
        largest = std::fmax(largest, std::fabs(m.tangent(f) - t) / t);
    }
    return largest;
}

template <typename F>
std::string stdoutOf(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(LossTangentMaterial, BoardMaterialBecomesOneDebyePoleThatHoldsTheLossTangentOverTheBand)
{
    auto m = lossy(4.0, 0.01);
    ASSERT_TRUE(m->convertToDebye(1e9, 3e9));
    const CFDTDMaterialDebye* d = m->debyeMaterial();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name(), QStringLiteral("board:Debye"));
    EXPECT_NEAR(m->fitDeviation().x, 0.0156055, 1e-6);
    EXPECT_EQ(m->fitDeviation().y, m->fitDeviation().x);
    EXPECT_EQ(m->fitDeviation().z, m->fitDeviation().x);

    const Model x = modelOf(*d, 0);
    // Each tolerance is half a unit in the last digit written.
    EXPECT_NEAR(x.epsInf, 3.9531, 5e-5);
    EXPECT_NEAR(x.epsS, 4.0190, 5e-5);
    EXPECT_NEAR(x.tau, 51.175e-12, 5e-16);
    EXPECT_NEAR(x.sigma, 1.1654e-3, 5e-8);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(d->timeUnit(a), 4) << a;
        EXPECT_EQ(d->rpAtZeroFreq(a).size(), 1) << a;
        EXPECT_EQ(d->relativePermittivityInfFreq(a), x.epsInf) << a;
        EXPECT_EQ(d->prTime(a).at(0), x.tau) << a;
    }
    EXPECT_EQ(d->sigma().y, x.sigma);
    EXPECT_EQ(d->sigma().z, x.sigma);

    // At the band's ends the loss tangent is met and the real part is g e
    // and e / g of the accepted candidate, g = 1.0032.
    EXPECT_NEAR(x.tangent(1e9), 0.01, 1e-6);
    EXPECT_NEAR(x.tangent(3e9), 0.01, 1e-6);
    // 4 * 1.0032 = 4.0128 and 4 / 1.0032 = 3.9872, so the wanted permittivity is the geometric
    // mean of the values at the band's ends.
    EXPECT_NEAR(x.real(1e9), 4.0128, 5e-5);
    EXPECT_NEAR(x.real(3e9), 3.9872, 5e-5);
    EXPECT_NEAR(x.real(1e9) / 4.0, 1.0032, 1e-9);
    EXPECT_NEAR(4.0 / x.real(3e9), 1.0032, 1e-9);

    // The deviation checked at the ends and the stationary points is the
    // largest of the whole band.
    const double swept = sweptDeviation(x, 0.01, 1e9, 3e9, 2001);
    // Sampled points can miss a peak but cannot exceed it, so the sweep may fall slightly short of
    // the reported deviation and may pass it by rounding alone.
    EXPECT_NEAR(swept / m->fitDeviation().x, 1.0, 1e-3);
    EXPECT_LE(swept, m->fitDeviation().x * (1.0 + 1e-12));

    // The material's own conductivities are left alone.
    EXPECT_EQ(m->sigma().x, 0.0);
    EXPECT_EQ(m->magneticSigma().x, 0.0);
}

TEST(LossTangentMaterial, DeviationOfOtherBandsAndMaterials)
{
    struct Case {
        double epsilon, tangent, fmin, fmax, deviation;
    };
    // Widening the band of the board material from 1-3 GHz to 1-10 GHz raises the deviation from
    // 0.0156 to 0.1130, about seven times.
    const Case cases[] = {
        {4.0, 0.01, 1e9, 10e9, 0.1130},
        {2.2, 0.0009, 1e9, 3e9, 0.0222},
    };
    for (const Case& c : cases) {
        auto m = lossy(c.epsilon, c.tangent);
        ASSERT_TRUE(m->convertToDebye(c.fmin, c.fmax)) << c.epsilon;
        EXPECT_NEAR(m->fitDeviation().x, c.deviation, 5e-5) << c.epsilon << " " << c.fmax;
        const double swept = sweptDeviation(modelOf(*m->debyeMaterial(), 0), c.tangent, c.fmin, c.fmax, 2001);
        EXPECT_NEAR(swept / m->fitDeviation().x, 1.0, 1e-3) << c.epsilon << " " << c.fmax;
    }
}

TEST(LossTangentMaterial, WideBandIsCutToThreeDecadesBelowItsTop)
{
    // 1 kHz to 10 MHz is fitted as 10 kHz to 10 MHz, in the scale 1e4
    // (normalised band 1 to 1000): the same search to the last bit.
    auto wide = lossy(3.0, 0.02);
    auto cut = lossy(3.0, 0.02);
    const bool a = wide->convertToDebye(1e3, 1e7);
    const bool b = cut->convertToDebye(1e4, 1e7);
    // 1e7 / 1000 = 1e4 replaces the 1e3 given, so both calls must work on equal numbers and the
    // comparisons can be exact.
    EXPECT_EQ(a, b);
    EXPECT_EQ(wide->fitDeviation().x, cut->fitDeviation().x);
    ASSERT_TRUE(a);
    const Model mw = modelOf(*wide->debyeMaterial(), 0);
    const Model mc = modelOf(*cut->debyeMaterial(), 0);
    EXPECT_EQ(mw.epsInf, mc.epsInf);
    EXPECT_EQ(mw.tau, mc.tau);
    EXPECT_EQ(mw.sigma, mc.sigma);

    // The fallback uses the cut band too: centre (1e4 + 1e7) / 2.
    auto flat = lossy(3.0, 0.0);
    flat->setMu(2.0, 2.0, 2.0);
    flat->setMagneticLossTangent(0.02, 0.02, 0.02);
    EXPECT_FALSE(flat->convertToDebye(1e3, 1e7));
    // Zero electric loss rules out a fit and leads to the fallback. With the cut the value is 2 pi
    // * 5.005e6 * 2 mu0 * 0.02 = 1.5807; the centre of the uncut band, 5.0005e6, would give
    // 1.5793.
    EXPECT_NEAR(flat->magneticSigma().x, twoPi * (1e4 + 1e7) / 2.0 * 2.0 * mu0 * 0.02, 1e-15);
}

TEST(LossTangentMaterial, LosslessMaterialHasNoFitAndNoConductivity)
{
    auto m = lossy(4.0, 0.0);
    // Conductivities set beforehand do not survive a failed fit: the fallback overwrites them,
    // here with 0 because it is proportional to the loss tangent.
    m->setSigma(7.0, 7.0, 7.0);
    EXPECT_FALSE(m->convertToDebye(1e9, 3e9));
    EXPECT_EQ(m->debyeMaterial(), nullptr);
    EXPECT_EQ(m->sigma().x, 0.0);
    EXPECT_EQ(m->sigma().z, 0.0);
    EXPECT_EQ(m->fitDeviation().x, 1e99);
}

TEST(LossTangentMaterial, DirectionWithoutFitFailsTheWholeAnisotropicMaterial)
{
    // x and z fit; y (no loss) cannot: no equivalent, the band-centre
    // conductivities on all three directions.
    auto m = lossy(4.0, 0.01, false);
    m->setElectricLossTangent(0.01, 0.0, 0.02);
    m->setMu(1.0, 3.0, 1.0);
    m->setMagneticLossTangent(0.0, 0.05, 0.0);
    EXPECT_FALSE(m->convertToDebye(1e9, 3e9));
    EXPECT_EQ(m->debyeMaterial(), nullptr);
    // The centre is (1e9 + 3e9) / 2 = 2e9. For x this gives 2 pi * 2e9 * 4 eps0 * 0.01 =
    // 4.4509e-3, although x alone could have been fitted.
    const double wc = twoPi * 2e9;
    EXPECT_NEAR(m->sigma().x, 4.4509e-3, 5e-8);
    EXPECT_DOUBLE_EQ(m->sigma().x, wc * 4.0 * eps0 * 0.01);
    EXPECT_EQ(m->sigma().y, 0.0);
    EXPECT_DOUBLE_EQ(m->sigma().z, wc * 4.0 * eps0 * 0.02);
    EXPECT_EQ(m->magneticSigma().x, 0.0);
    EXPECT_DOUBLE_EQ(m->magneticSigma().y, wc * 3.0 * mu0 * 0.05);
    // x keeps the deviation of its own fit, so a small value here does not mean that an equivalent
    // exists; debyeMaterial() tells that.
    EXPECT_LT(m->fitDeviation().x, 1.0);
    EXPECT_EQ(m->fitDeviation().y, 1e99);

    // With every direction lossy, each gets its own pole.
    m->setElectricLossTangent(0.01, 0.005, 0.02);
    ASSERT_TRUE(m->convertToDebye(1e9, 3e9));
    const CFDTDMaterialDebye* d = m->debyeMaterial();
    ASSERT_NE(d, nullptr);
    const double tangents[3] = {0.01, 0.005, 0.02};
    for (int a = 0; a < 3; ++a) {
        const Model model = modelOf(*d, a);
        EXPECT_NEAR(model.tangent(1e9), tangents[a], 1e-6 * 4) << a;
        EXPECT_NEAR(model.tangent(3e9), tangents[a], 1e-6 * 4) << a;
    }
    EXPECT_NE(d->prTime(0).at(0), d->prTime(2).at(0));
}

TEST(LossTangentMaterial, SecondConversionReplacesTheFirstEquivalent)
{
    auto m = lossy(4.0, 0.01);
    m->setDensity(1850.0);
    ASSERT_TRUE(m->convertToDebye(1e9, 3e9));
    // Kept as a number, because the next conversion replaces the equivalent it was read from.
    const double first = m->debyeMaterial()->prTime(0).at(0);
    ASSERT_TRUE(m->convertToDebye(1e9, 10e9));
    ASSERT_NE(m->debyeMaterial(), nullptr);
    EXPECT_NE(m->debyeMaterial()->prTime(0).at(0), first);
    EXPECT_EQ(m->debyeMaterial()->density(), 1850.0);
    EXPECT_EQ(m->debyeMaterial()->name(), QStringLiteral("board:Debye"));
    // A failing conversion drops it.
    m->setElectricLossTangent(0.0, 0.0, 0.0);
    EXPECT_FALSE(m->convertToDebye(1e9, 3e9));
    EXPECT_EQ(m->debyeMaterial(), nullptr);
}

TEST(LossTangentMaterial, BandWithoutUpperFrequencyIsRefusedByValue)
{
    auto m = lossy(4.0, 0.01);
    m->setSigma(0.5, 0.5, 0.5);
    // NaN needs its own entry: fmax <= 0 is false for it, so a check written that way would let it
    // through.
    for (const double fmax : {0.0, -1e9, std::nan("")}) {
        bool result = true;
        const std::string out = stdoutOf([&] { result = m->convertToDebye(1e9, fmax); });
        EXPECT_FALSE(result) << fmax;
        // The text is matched up to the upper frequency, whose printed form differs between the
        // three values. The lower one must appear in plain digits, not as 1e+09.
        EXPECT_NE(out.find("Loss tangent material board: the band 1000000000 Hz to "), std::string::npos) << out;
        EXPECT_EQ(m->debyeMaterial(), nullptr);
        // Unlike a failed fit, a refused band leaves the conductivities as they were.
        EXPECT_EQ(m->sigma().x, 0.5);
    }
}

TEST(LossTangentFit, JacobianIsTheDerivativeOfTheResiduals)
{
    LossTangentFit::FitTargets t;
    // A band from 1 to 3 in normalised units, as 1 to 3 GHz is in the scale 1e9. The point x need
    // not solve the fit, since the derivative must agree wherever it is taken.
    t.w1 = twoPi * 1.0;
    t.w2 = twoPi * 3.0;
    t.e1 = 4.0;
    t.e2 = 0.04;
    t.g = 1.003;
    const double x[4] = {3.9, 4.1, 0.05, 0.002};
    double jac[16];
    LossTangentFit::fitJacobian(t, x, jac, 4);
    for (int j = 0; j < 4; ++j) {
        double xp[4] = {x[0], x[1], x[2], x[3]};
        double xm[4] = {x[0], x[1], x[2], x[3]};
        // The step follows the size of the parameter, 3.9e-6 for x[0] and 2e-9 for x[3]; the floor
        // of 1e-3 keeps it above zero for a parameter of 0.
        const double step = 1e-6 * std::fmax(std::fabs(x[j]), 1e-3);
        xp[j] += step;
        xm[j] -= step;
        double fp[4], fm[4];
        LossTangentFit::fitResiduals(t, xp, fp);
        LossTangentFit::fitResiduals(t, xm, fm);
        for (int i = 0; i < 4; ++i) {
            const double numeric = (fp[i] - fm[i]) / (2.0 * step);
            // The matrix is stored by columns: entry i + 4 * j is residual i derived by parameter
            // j. The tolerance is absolute for derivatives below 1 and relative above.
            EXPECT_NEAR(jac[i + 4 * j], numeric, 1e-6 * std::fmax(1.0, std::fabs(numeric))) << i << "," << j;
        }
    }
}

TEST(LossTangentFit, ExtremaAreStationaryPointsInsideTheBand)
{
    LossTangentFit::DebyeCandidate c{3.9531, 4.0190, 51.175e-12, 1.1654e-3};
    // The limits and the results are in Hz, while lossTangent takes an angular frequency, hence
    // the factor twoPi below.
    const auto all = LossTangentFit::lossTangentExtrema(c.epsInf, c.epsS, c.tau, c.sigma, 1.0, 1e12);
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(all.empty());
    for (const double f : all) {
        const double h = f * 1e-5;
        const double slope = (LossTangentFit::lossTangent(c, twoPi * (f + h)) - LossTangentFit::lossTangent(c, twoPi * (f - h)))
            / (2.0 * h);
        // Dividing by tangent / f makes the slope dimensionless, so one bound serves extrema at
        // quite different frequencies.
        const double scale = LossTangentFit::lossTangent(c, twoPi * f) / f;
        EXPECT_LT(std::fabs(slope) / scale, 1e-6) << f;
    }
    // A band that holds none of them gives none.
    EXPECT_TRUE(LossTangentFit::lossTangentExtrema(c.epsInf, c.epsS, c.tau, c.sigma, 1.0, 2.0).empty());
    // Without relaxation strength and conductivity the divisor is 0: none.
    EXPECT_TRUE(LossTangentFit::lossTangentExtrema(4.0, 4.0, 1e-12, 0.0, 1.0, 1e12).empty());
    // This is 2^-52, the spacing of doubles just above 1.
    EXPECT_EQ(LossTangentFit::machinePrecision(), 2.220446049250313e-16);
}

TEST(LossTangentMaterial, XmlRoundTripSameAndClone)
{
    // ETangent is given twice and the second lacks y, so a reader that merged the two would show y
    // = 0.6 instead of 0.
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(QStringLiteral(
        "<MaterialFreq name=\"fr4\" id=\"3\" isotropic=\"0\" density=\"1900\" priority=\"2\" detail=\"d\">"
        "<Epsilon x=\"4.3\" y=\"4.4\" z=\"4.5\"/><Sigma x=\"0.1\" y=\"0.2\" z=\"0.3\"/>"
        "<Mu x=\"1\" y=\"1.5\" z=\"2\"/><Musigma x=\"0.01\" y=\"0\" z=\"0\"/>"
        "<ETangent x=\"0.5\" y=\"0.6\" z=\"0.7\"/><ETangent x=\"0.02\" z=\"0.03\"/>"
        "<MTangent x=\"0.001\" y=\"0.002\" z=\"0.003\"/></MaterialFreq>"))));
    CFDTDMaterialFreq m(QStringLiteral("temp"));
    m.readXml(document.documentElement());
    EXPECT_EQ(m.name(), QStringLiteral("fr4"));
    EXPECT_FALSE(m.isIsotropic());
    EXPECT_EQ(m.electricLossTangent().x, 0.02); // the later child wins
    EXPECT_EQ(m.electricLossTangent().y, 0.0);  // a missing attribute reads 0
    EXPECT_EQ(m.electricLossTangent().z, 0.03);
    EXPECT_EQ(m.magneticLossTangent().y, 0.002);
    EXPECT_EQ(m.sigma().z, 0.3);

    QDomDocument out;
    const QDomElement e = m.writeXml(out);
    EXPECT_EQ(e.tagName(), QStringLiteral("MaterialFreq"));
    EXPECT_EQ(e.lastChildElement().tagName(), QStringLiteral("MTangent"));
    EXPECT_EQ(e.lastChildElement().previousSiblingElement().tagName(), QStringLiteral("ETangent"));
    CFDTDMaterialFreq back(QStringLiteral("temp"));
    back.readXml(e);
    EXPECT_TRUE(back.isSame(m));
    EXPECT_EQ(back.electricLossTangent().z, 0.03);
    EXPECT_EQ(back.magneticLossTangent().z, 0.003);
    // Density is outside isSame, so it needs its own check.
    EXPECT_EQ(back.density(), 1900.0);

    auto copy = std::unique_ptr<CFDTDMaterialFreq>(dynamic_cast<CFDTDMaterialFreq*>(m.clone().release()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), QStringLiteral("fr4_1"));
    // The copy has another name and still counts as the same, so the name is not compared.
    EXPECT_TRUE(copy->isSame(m));
    EXPECT_EQ(copy->sigma().y, 0.2);
    EXPECT_EQ(copy->magneticSigma().x, 0.01);
    EXPECT_EQ(copy->magneticLossTangent().x, 0.001);
    EXPECT_EQ(copy->priority(), 2.0);
    EXPECT_EQ(copy->detail(), QStringLiteral("d"));
    EXPECT_FALSE(copy->isIsotropic());
    EXPECT_EQ(copy->debyeMaterial(), nullptr);

    // Compared: epsilon, both loss tangents and mu; not sigma, magnetic
    // sigma or density; never a plain material.
    struct Change {
        const char* what;
        void (*apply)(CFDTDMaterialFreq&);
        bool same;
    };
    // The tolerance lies between 9e-6 and 2e-5: 4.300009 against 4.3 still counts as the same,
    // 4.50002 against 4.5 does not.
    const Change changes[] = {
        {"epsilon", [](CFDTDMaterialFreq& c) { c.setEpsilon(4.3, 4.4, 4.50002); }, false},
        {"electric tangent", [](CFDTDMaterialFreq& c) { c.setElectricLossTangent(0.02, 0.00002, 0.03); }, false},
        {"mu", [](CFDTDMaterialFreq& c) { c.setMu(1.00002, 1.5, 2); }, false},
        {"magnetic tangent", [](CFDTDMaterialFreq& c) { c.setMagneticLossTangent(0.001, 0.002, 0.00302); }, false},
        {"small change", [](CFDTDMaterialFreq& c) { c.setEpsilon(4.300009, 4.4, 4.5); }, true},
        {"sigma", [](CFDTDMaterialFreq& c) { c.setSigma(9, 9, 9); }, true},
        {"magnetic sigma", [](CFDTDMaterialFreq& c) { c.setMagneticSigma(9, 9, 9); }, true},
        {"density", [](CFDTDMaterialFreq& c) { c.setDensity(1); }, true},
    };
    for (const Change& c : changes) {
        // A fresh clone for each row keeps the changes from adding up.
        auto other = std::unique_ptr<CFDTDMaterialFreq>(dynamic_cast<CFDTDMaterialFreq*>(m.clone().release()));
        c.apply(*other);
        EXPECT_EQ(other->isSame(m), c.same) << c.what;
        EXPECT_EQ(m.isSame(*other), c.same) << c.what;
    }
    CFDTDMaterial plain(QStringLiteral("plain"));
    // Epsilon and mu equal those of m, so comparing the common properties alone would call the two
    // the same; the answer must be no from both sides.
    plain.setEpsilon(4.3, 4.4, 4.5);
    plain.setMu(1, 1.5, 2);
    EXPECT_FALSE(m.isSame(plain));
    EXPECT_FALSE(plain.isSame(m));
}
