/*
 * Describes a plasma by a resonant and a collision frequency per direction and derives its pole
 * records from them. Each frequency is an ExpressionValue with its own unit, so the two of one
 * direction may use different units. The helpers read and write both sets in the same layout, and
 * hertz brings a record to a common unit wherever values are compared or computed with.
 * computePoles fills the records from the current frequencies and has to be repeated after these
 * change.
 */
#include "CFDTDMaterialPlasma.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <cmath>

#include "DispersiveXml.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"

namespace {

// The frequency of a record in hertz; NaN when its unit is not in the table.
double hertz(const ExpressionValue& v)
{
    // The target index 0 is the hertz entry of the scale table. Callers rely on the NaN for an
    // unknown unit, which makes a comparison written as !(difference < limit) fail.
    return CFDTDUtility::convertUnit(v.storedValue(), g_frequencyUnitScale, v.unit(), 0);
}

void readRecords(const QDomElement& element, std::array<ExpressionValue, 3>& records)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const int a = DispersiveXml::axisOf(child);
        // Children that name no direction are skipped, and a direction without an element keeps
        // the record it had.
        if (a < 0)
            continue;
        ExpressionValue& v = records[static_cast<size_t>(a)];
        v.setUnit(SceneNumbers::wholeNumber(child, "unit"));
        v.setStoredValue(SceneNumbers::number(child, "value"));
    }
}

QDomElement recordsElement(QDomDocument& document, const char* tag, const std::array<ExpressionValue, 3>& records)
{
    QDomElement e = document.createElement(QLatin1String(tag));
    for (int a = 0; a < 3; ++a) {
        QDomElement direction = document.createElement(DispersiveXml::axisTag(a));
        // The stored number is written unconverted beside its unit, so readRecords gets back the
        // same pair: 5 in unit 3 stays 5 and 3.
        direction.setAttribute(QStringLiteral("value"), records[static_cast<size_t>(a)].storedValue());
        direction.setAttribute(QStringLiteral("unit"), records[static_cast<size_t>(a)].unit());
        e.appendChild(direction);
    }
    return e;
}

} // namespace

CFDTDMaterialPlasma::CFDTDMaterialPlasma(const QString& name)
    : CFDTDMaterialDispersive(name),
      m_resonantFreq{ExpressionValue(3, g_frequencyUnitScale), ExpressionValue(3, g_frequencyUnitScale),
                     ExpressionValue(3, g_frequencyUnitScale)},
      m_collisionFreq{ExpressionValue(3, g_frequencyUnitScale), ExpressionValue(3, g_frequencyUnitScale),
                      ExpressionValue(3, g_frequencyUnitScale)}
{
}

std::unique_ptr<CFDTDObject> CFDTDMaterialPlasma::clone() const
{
    auto copy = std::make_unique<CFDTDMaterialPlasma>(name() + QStringLiteral("_1"));
    // Both sets of records are copied with their units; the pole records are not copied here, so
    // the copy needs its own computePoles call.
    copy->m_resonantFreq = m_resonantFreq;
    copy->m_collisionFreq = m_collisionFreq;
    copyCommonValuesTo(*copy);
    return copy;
}

QDomElement CFDTDMaterialPlasma::writeXml(QDomDocument& document) const
{
    QDomElement e = CFDTDMaterialDispersive::writeXml(document);
    e.setTagName(QStringLiteral("MaterialPlasma"));
    e.appendChild(recordsElement(document, "ResonantFreq", m_resonantFreq));
    e.appendChild(recordsElement(document, "CollisionFreq", m_collisionFreq));
    return e;
}

void CFDTDMaterialPlasma::readXml(const QDomElement& element)
{
    CFDTDMaterialDispersive::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // The two sets are read independently, so an element holding only one of them leaves the
        // other unchanged.
        if (child.tagName() == QLatin1String("ResonantFreq"))
            readRecords(child, m_resonantFreq);
        else if (child.tagName() == QLatin1String("CollisionFreq"))
            readRecords(child, m_collisionFreq);
    }
}

bool CFDTDMaterialPlasma::isSame(const CFDTDMaterial& other) const
{
    const auto* plasma = dynamic_cast<const CFDTDMaterialPlasma*>(&other);
    if (!plasma)
        return false;
    for (int a = 0; a < 3; ++a) {
        // Comparing in hertz makes 1 in unit 3 equal to 1e9 in unit 0. The limit holds per
        // direction and excludes a difference of exactly 1 Hz. With an unknown unit the difference
        // is NaN, so such a material does not even match a copy of itself.
        if (!(std::fabs(hertz(m_resonantFreq[static_cast<size_t>(a)]) - hertz(plasma->m_resonantFreq[static_cast<size_t>(a)])) < 1.0))
            return false;
    }
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(hertz(m_collisionFreq[static_cast<size_t>(a)]) - hertz(plasma->m_collisionFreq[static_cast<size_t>(a)])) < 1.0))
            return false;
    }
    return CFDTDMaterialDispersive::isSame(other);
}

void CFDTDMaterialPlasma::computePoles()
{
    CFDTDMaterialDispersive::computePoles();
    bool refused = false;
    for (int a = 0; a < 3; ++a) {
        const ExpressionValue& resonant = m_resonantFreq[static_cast<size_t>(a)];
        const ExpressionValue& collision = m_collisionFreq[static_cast<size_t>(a)];
        DispersivePoleRecord& record = mutablePoleRecord(a);
        const bool resonantUnitKnown = CFDTDUtility::isFrequencyUnit(resonant.unit());
        // Both units are tested before any conversion, because a NaN from hertz would otherwise
        // reach plasmaPoles.
        if (!resonantUnitKnown || !CFDTDUtility::isFrequencyUnit(collision.unit())) {
            // With both units unknown, the message names that of the resonant frequency.
            const int badUnit = resonantUnitKnown ? collision.unit() : resonant.unit();
            const QByteArray line =
                QStringLiteral("Plasma Dispersive: Frequency unit %1 of axis %2 is not a known unit (0 to 5).\n")
                    .arg(badUnit)
                    .arg(DispersiveXml::axisTag(a))
                    .toLocal8Bit();
            DispersiveNumerics::printMessage(line.constData());
            // There is no permittivity at infinity to fall back on in this class, so the refused
            // direction is given 1.
            DispersiveNumerics::rejectAxis(record, 1.0);
            refused = true;
            continue;
        }
        // Hertz times two pi gives radians per second: 0.5 in unit 3 is 5e8 Hz, or about 3.142e9.
        const double wp = hertz(resonant) * Designer_TwoPi;
        const double g = hertz(collision) * Designer_TwoPi;
        if (!DispersiveNumerics::plasmaPoles(record, wp, g))
            refused = true;
    }
    // Refusals are collected over all three directions first, so the report is made once and after
    // every record has been handled.
    if (refused)
        reportInvalidParameters();
}
