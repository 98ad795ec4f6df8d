#include "CFDTDMaterialFreq.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <array>
#include <cmath>

#include "CFDTDMaterialDebye.h"
#include "DispersiveNumerics.h"
#include "LossTangentFit.h"
#include "frame/SceneNumbers.h"

namespace {

using LossTangentFit::DebyeCandidate;

constexpr double kSameTolerance = 1e-5;
constexpr double kNoFit = 1e99;

bool differs(double a, double b)
{
    return !(std::fabs(a - b) < kSameTolerance);
}

bool differs(const MaterialVector& a, const MaterialVector& b)
{
    return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

double component(const MaterialVector& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

double& component(MaterialVector& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

MaterialVector readVector(const QDomElement& child)
{
    return {SceneNumbers::number(child, "x"), SceneNumbers::number(child, "y"),
            SceneNumbers::number(child, "z")};
}

QDomElement vectorElement(QDomDocument& document, const char* tag, const MaterialVector& v)
{
    QDomElement e = document.createElement(QLatin1String(tag));
    e.setAttribute(QStringLiteral("x"), v.x);
    e.setAttribute(QStringLiteral("y"), v.y);
    e.setAttribute(QStringLiteral("z"), v.z);
    return e;
}

// The largest relative deviation of the candidate's loss tangent from t at
// the band's ends and at the stationary points inside the band.
double deviation(const DebyeCandidate& c, double t, double fmin, double fmax)
{
    double largest = 0.0;
    auto consider = [&](double f) {
        const double d = std::fabs(LossTangentFit::lossTangent(c, Designer_TwoPi * f) - t) / std::fabs(t);
        // A deviation that is not a number anywhere is no fit at all.
        if (!(d <= largest) && !std::isnan(largest))
            largest = d;
    };
    consider(fmin);
    consider(fmax);
    for (const double f : LossTangentFit::lossTangentExtrema(c.epsInf, c.epsS, c.tau, c.sigma, fmin, fmax))
        consider(f);
    return largest;
}

} // namespace

CFDTDMaterialFreq::CFDTDMaterialFreq(const QString& name) : CFDTDMaterial(name) {}

CFDTDMaterialFreq::~CFDTDMaterialFreq() = default;

std::unique_ptr<CFDTDObject> CFDTDMaterialFreq::clone() const
{
    auto copy = std::make_unique<CFDTDMaterialFreq>(name() + QStringLiteral("_1"));
    copy->setEpsilon(epsilon().x, epsilon().y, epsilon().z);
    const MaterialVector s = sigma();
    copy->setSigma(s.x, s.y, s.z);
    copy->m_electricLossTangent = m_electricLossTangent;
    copy->setMu(mu().x, mu().y, mu().z);
    const MaterialVector ms = magneticSigma();
    copy->setMagneticSigma(ms.x, ms.y, ms.z);
    copy->m_magneticLossTangent = m_magneticLossTangent;
    copy->setDensity(density());
    copy->setIsotropic(isIsotropic());
    copy->setDetail(detail());
    copy->setPriority(priority());
    return copy;
}

QDomElement CFDTDMaterialFreq::writeXml(QDomDocument& document) const
{
    QDomElement e = CFDTDMaterial::writeXml(document);
    e.setTagName(QStringLiteral("MaterialFreq"));
    e.appendChild(vectorElement(document, "ETangent", m_electricLossTangent));
    e.appendChild(vectorElement(document, "MTangent", m_magneticLossTangent));
    return e;
}

void CFDTDMaterialFreq::readXml(const QDomElement& element)
{
    CFDTDMaterial::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("ETangent"))
            m_electricLossTangent = readVector(child);
        else if (tag == QLatin1String("MTangent"))
            m_magneticLossTangent = readVector(child);
    }
}

bool CFDTDMaterialFreq::isSame(const CFDTDMaterial& other) const
{
    const auto* freq = dynamic_cast<const CFDTDMaterialFreq*>(&other);
    if (!freq)
        return false;
    return !differs(epsilon(), freq->epsilon()) && !differs(m_electricLossTangent, freq->m_electricLossTangent)
        && !differs(mu(), freq->mu()) && !differs(m_magneticLossTangent, freq->m_magneticLossTangent);
}

bool CFDTDMaterialFreq::convertToDebye(double fmin, double fmax)
{
    m_fitDeviation = {kNoFit, kNoFit, kNoFit};
    std::array<DebyeCandidate, 3> fit{};
    std::array<bool, 3> fitted{false, false, false};
    const int directions = isIsotropic() ? 1 : 3;

    const bool band = fmax > 0.0 && std::isfinite(fmax) && std::isfinite(fmin);
    if (!band) {
        const QByteArray line = QStringLiteral("Loss tangent material %1: the band %2 Hz to %3 Hz cannot be fitted.\n")
                                    .arg(name(), QString::number(fmin, 'g', 10), QString::number(fmax, 'g', 10))
                                    .toLocal8Bit();
        DispersiveNumerics::printMessage(line.constData());
    } else {
        if (fmin / fmax < 0.001)
            fmin = 0.001 * fmax;
        const double E = std::pow(10.0, std::floor(std::log10(fmin)));
        const double f1 = fmin / E;
        const double f2 = fmax / E;
        LossTangentFit::FitTargets targets;
        targets.w1 = Designer_TwoPi * f1;
        targets.w2 = Designer_TwoPi * f2;
        const double tol = LossTangentFit::machinePrecision();

        for (int a = 0; a < directions; ++a) {
            const double t = component(m_electricLossTangent, a);
            targets.e1 = component(epsilon(), a);
            targets.e2 = t * targets.e1;
            double& best = component(m_fitDeviation, a);
            for (double g = 1.0001; g < 1.01; g += 1e-4) {
                targets.g = g;
                for (double h = 0.95; h > 0.7; h -= 0.05) {
                    double x[4] = {targets.e1 * h, targets.e2 / h, h / targets.w2, 0.0};
                    double f[4] = {0.0, 0.0, 0.0, 0.0};
                    LossTangentFit::solve(targets, x, f, tol);
                    bool accepted = true;
                    for (int k = 0; k < 4; ++k) {
                        // Written so that a value that is not a number refuses too.
                        if (!(x[k] >= 0.0) || !(std::fabs(f[k]) < 1e-6))
                            accepted = false;
                    }
                    if (!accepted)
                        continue;
                    DebyeCandidate c;
                    c.epsInf = x[0];
                    c.epsS = x[1];
                    c.tau = x[2] / E;
                    c.sigma = x[3] * Designer_Eps0 / c.tau;
                    const double d = deviation(c, t, fmin, fmax);
                    if (d < best) {
                        best = d;
                        fit[static_cast<size_t>(a)] = c;
                        fitted[static_cast<size_t>(a)] = true;
                    }
                }
            }
        }
    }

    m_debye.reset();

    // A direction searched without a fit fails the whole material: an
    // equivalent with undefined directions would be written otherwise.
    bool all = band;
    for (int a = 0; a < directions; ++a)
        all = all && fitted[static_cast<size_t>(a)];

    if (all) {
        if (isIsotropic()) {
            fit[1] = fit[2] = fit[0];
            m_fitDeviation.y = m_fitDeviation.z = m_fitDeviation.x;
        }
        m_debye = std::make_unique<CFDTDMaterialDebye>(name() + QStringLiteral(":Debye"));
        m_debye->setRelativePermittivityInfFreq(fit[0].epsInf, fit[1].epsInf, fit[2].epsInf);
        m_debye->setRpAtZeroFreq({fit[0].epsS}, {fit[1].epsS}, {fit[2].epsS});
        m_debye->setTimeUnits(4, 4, 4);
        m_debye->setPrTime({fit[0].tau}, {fit[1].tau}, {fit[2].tau});
        m_debye->setSigma(fit[0].sigma, fit[1].sigma, fit[2].sigma);
        m_debye->setDensity(density());
        return true;
    }

    // A band that cannot be fitted leaves the project's conductivities.
    if (!band)
        return false;
    // No fit: constant conductivities at the band centre.
    const double wc = Designer_TwoPi * (fmin + fmax) / 2.0;
    MaterialVector s, ms;
    for (int a = 0; a < 3; ++a) {
        component(s, a) = wc * component(epsilon(), a) * Designer_Eps0 * component(m_electricLossTangent, a);
        component(ms, a) = wc * component(mu(), a) * Designer_Mu0 * component(m_magneticLossTangent, a);
    }
    setSigma(s.x, s.y, s.z);
    setMagneticSigma(ms.x, ms.y, ms.z);
    return false;
}
