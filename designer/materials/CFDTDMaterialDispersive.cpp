#include "CFDTDMaterialDispersive.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>

#include "frame/SceneNumbers.h"

namespace {

constexpr double kSameTolerance = 1e-5;

bool differs(double a, double b)
{
    return !(std::fabs(a - b) < kSameTolerance);
}

bool differs(const MaterialVector& a, const MaterialVector& b)
{
    return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

double& component(MaterialVector& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

CFDTDMaterialDispersive::CFDTDMaterialDispersive(const QString& name) : CFDTDMaterial(name) {}

void CFDTDMaterialDispersive::setSigma(double x, double y, double z)
{
    m_originSigma = {x, y, z};
}

MaterialVector CFDTDMaterialDispersive::sigma() const
{
    return m_originSigma;
}

QDomElement CFDTDMaterialDispersive::writeXml(QDomDocument& document) const
{
    QDomElement e = CFDTDMaterial::writeXml(document);
    QDomElement origin = document.createElement(QStringLiteral("OriginSigma"));
    origin.setAttribute(QStringLiteral("x"), m_originSigma.x);
    origin.setAttribute(QStringLiteral("y"), m_originSigma.y);
    origin.setAttribute(QStringLiteral("z"), m_originSigma.z);
    e.appendChild(origin);
    return e;
}

void CFDTDMaterialDispersive::readXml(const QDomElement& element)
{
    CFDTDMaterial::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("OriginSigma"))
            m_originSigma = {SceneNumbers::number(child, "x"), SceneNumbers::number(child, "y"),
                             SceneNumbers::number(child, "z")};
    }
}

bool CFDTDMaterialDispersive::isSame(const CFDTDMaterial& other) const
{
    if (!dynamic_cast<const CFDTDMaterialDispersive*>(&other))
        return false;
    return !differs(m_originSigma, other.sigma()) && !differs(mu(), other.mu())
        && !differs(magneticSigma(), other.magneticSigma()) && !differs(density(), other.density());
}

void CFDTDMaterialDispersive::computePoles()
{
    for (DispersivePoleRecord& axis : m_axes)
        axis.release();
}

void CFDTDMaterialDispersive::computeUpdateCoefficients(double dt)
{
    computePoles();
    MaterialVector eps = epsilon();
    MaterialVector sig = storedSigma();
    MaterialVector originSigma = m_originSigma;
    for (int a = 0; a < 3; ++a) {
        DispersivePoleRecord& r = m_axes[static_cast<size_t>(a)];
        DispersiveNumerics::zeroPoleTerms(r.zeroPoleFlag == 1 ? 1 : 0, r.zeroPoleResidue, dt, r.zeroPoleTerm,
                                          r.zeroPoleHalfTerm);
        DispersiveNumerics::complexPoleCoefficients(r, dt);
        const DispersiveNumerics::EffectiveValues v = DispersiveNumerics::effectiveUpdateValues(
            r.epsInfinity, component(originSigma, a), dt, r.zeroPoleTerm, r.zeroPoleHalfTerm, r.chiSum,
            r.xiSum);
        component(eps, a) = v.permittivity1 + v.permittivity2;
        component(sig, a) = v.conductivity1 + v.conductivity2;
    }
    setEpsilon(eps.x, eps.y, eps.z);
    setStoredSigma(sig);
}

void CFDTDMaterialDispersive::reportInvalidParameters() const
{
    const QByteArray text = (QStringLiteral("Invalid parameters for ") + name() + QStringLiteral(".\n")).toLocal8Bit();
    DispersiveNumerics::printMessage(text.constData());
}
