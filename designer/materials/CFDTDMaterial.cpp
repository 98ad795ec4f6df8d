/*
 * Holds the per-direction values of a material, copies and compares them, moves them to and from
 * XML, and hands out one axis at a time in single precision for the cells. Reading goes through
 * SceneNumbers and SceneReading, so what is asked for is also marked as read, and a bad number is
 * kept as an error while reading goes on. The conductivity accessors are virtual:
 * copyCommonValuesTo goes through them, whereas writeXml and the cell getters use the stored
 * fields. A change to either path has to keep that difference, since derived materials may answer
 * sigma() from other data.
 */
#include "CFDTDMaterial.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <typeinfo>

#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

namespace {

// An absolute bound, not a relative one: 1e-6 and 5e-6 differ by 4e-6 and count as equal.
constexpr double kSameTolerance = 1e-5;

double component(const MaterialVector& v, int axis)
{
    switch (axis) {
    case 1: return v.y;
    case 2: return v.z;
    default: return v.x;
    }
}

MaterialVector readVector(const QDomElement& child)
{
    // A braced list is evaluated from left to right, so errors in the components are kept in the
    // order x, y, z.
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

// Written as a negated "less than" so that a NaN counts as different: every comparison with NaN is
// false.
bool differs(double a, double b)
{
    return !(std::fabs(a - b) < kSameTolerance);
}

bool differs(const MaterialVector& a, const MaterialVector& b)
{
    return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

} // namespace

CFDTDMaterial::CFDTDMaterial(const QString& name) : CFDTDObject(name) {}

// Builds the plain type from the stored fields. A derived class that did not override this would
// lose its own data in the copy.
std::unique_ptr<CFDTDObject> CFDTDMaterial::clone() const
{
    auto copy = std::make_unique<CFDTDMaterial>(name() + QStringLiteral("_1"));
    copy->setEpsilon(m_epsilon.x, m_epsilon.y, m_epsilon.z);
    copy->setSigma(m_sigma.x, m_sigma.y, m_sigma.z);
    copy->setMu(m_mu.x, m_mu.y, m_mu.z);
    copy->setMagneticSigma(m_magneticSigma.x, m_magneticSigma.y, m_magneticSigma.z);
    copy->setDensity(m_density);
    copy->setIsotropic(m_isotropic);
    copy->setDetail(m_detail);
    copy->setPriority(m_priority);
    return copy;
}

void CFDTDMaterial::copyCommonValuesTo(CFDTDMaterial& copy) const
{
    copy.setEpsilon(m_epsilon.x, m_epsilon.y, m_epsilon.z);
    // Asked through the virtual getter and passed to the virtual setter, so a source that works
    // out its conductivity hands over the result, and the copy decides how to keep it.
    const MaterialVector origin = sigma();
    copy.setSigma(origin.x, origin.y, origin.z);
    copy.setMu(m_mu.x, m_mu.y, m_mu.z);
    const MaterialVector ms = magneticSigma();
    copy.setMagneticSigma(ms.x, ms.y, ms.z);
    copy.setDensity(m_density);
    copy.setIsotropic(m_isotropic);
    copy.setDetail(m_detail);
    copy.setPriority(m_priority);
}

void CFDTDMaterial::setSigma(double x, double y, double z)
{
    m_sigma = {x, y, z};
}

MaterialVector CFDTDMaterial::sigma() const
{
    return m_sigma;
}

void CFDTDMaterial::setMagneticSigma(double x, double y, double z)
{
    m_magneticSigma = {x, y, z};
}

MaterialVector CFDTDMaterial::magneticSigma() const
{
    return m_magneticSigma;
}

// A derived material can extend the returned element and rename its tag, as the Debye one does.
QDomElement CFDTDMaterial::writeXml(QDomDocument& document) const
{
    QDomElement e = document.createElement(QStringLiteral("Material"));
    e.setAttribute(QStringLiteral("name"), name());
    e.setAttribute(QStringLiteral("id"), id());
    e.setAttribute(QStringLiteral("detail"), m_detail);
    e.setAttribute(QStringLiteral("priority"), m_priority);
    // Written as 1 or 0 because SceneNumbers::flag reads a whole number; the word "true" would be
    // an error on reading.
    e.setAttribute(QStringLiteral("isotropic"), m_isotropic ? 1 : 0);
    e.setAttribute(QStringLiteral("density"), m_density);
    e.appendChild(vectorElement(document, "Epsilon", m_epsilon));
    // The stored conductivity is written, whatever sigma() answers, and readXml puts it back into
    // the same field.
    e.appendChild(vectorElement(document, "Sigma", m_sigma));
    e.appendChild(vectorElement(document, "Mu", m_mu));
    e.appendChild(vectorElement(document, "Musigma", m_magneticSigma));
    return e;
}

void CFDTDMaterial::readXml(const QDomElement& element)
{
    setName(SceneReading::attribute(element, QStringLiteral("name")));
    setId(SceneNumbers::wholeNumber(element, "id"));
    m_detail = SceneReading::attribute(element, QStringLiteral("detail"));
    m_priority = SceneNumbers::number(element, "priority");
    // Without the attribute this becomes false, although a newly built material starts as
    // isotropic.
    m_isotropic = SceneNumbers::flag(element, "isotropic");
    m_density = SceneNumbers::number(element, "density");

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // Tags not listed here are passed over without an error, so a derived reader can go
        // through the same children again for its own.
        const QString tag = child.tagName();
        if (tag == QLatin1String("Epsilon"))
            m_epsilon = readVector(child);
        else if (tag == QLatin1String("Sigma"))
            m_sigma = readVector(child);
        else if (tag == QLatin1String("Mu"))
            m_mu = readVector(child);
        else if (tag == QLatin1String("Musigma"))
            m_magneticSigma = readVector(child);
    }
}

bool CFDTDMaterial::isSame(const CFDTDMaterial& other) const
{
    // The loss-tangent and dispersive materials are never the same as a
    // plain one: only a plain material compares by values here.
    if (typeid(other) != typeid(CFDTDMaterial))
        return false;
    // Past the type test, other is exactly the plain class, so its virtual getters answer the
    // stored values and stored is compared with stored. Permittivities 4.3 and 4.300001 are the
    // same (1e-6 apart); 4.3 and 4.301 are not.
    return !differs(m_epsilon, other.epsilon()) && !differs(m_sigma, other.sigma())
        && !differs(m_mu, other.mu()) && !differs(m_magneticSigma, other.magneticSigma())
        && !differs(m_density, other.density());
}

// Not virtual, and it reads the fields directly, so a derived class cannot change the result by
// overriding sigma(). The density is the same for all three axes, and flag keeps its initial 0.
ElectricCellValues CFDTDMaterial::electricCellValues(int axis) const
{
    ElectricCellValues values;
    values.index = -1;
    values.density = static_cast<float>(m_density);
    values.epsilon = static_cast<float>(component(m_epsilon, axis));
    values.sigma = static_cast<float>(component(m_sigma, axis));
    return values;
}

MagneticCellValues CFDTDMaterial::magneticCellValues(int axis) const
{
    MagneticCellValues values;
    values.mu = static_cast<float>(component(m_mu, axis));
    // The stored value again: an override of magneticSigma() has no effect on the cells.
    values.sigma = static_cast<float>(component(m_magneticSigma, axis));
    return values;
}
