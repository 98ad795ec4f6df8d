/*
 * Holds the settings of an incident plane wave on top of a grid box, fills them from the project's
 * XML and checks that the wave suits the domain. Construction and reset share setDefaults, while
 * readXml changes only what its element mentions, so a reset is needed beforehand if older
 * settings must not survive. The periodic variant reuses all of this and only changes the outcome
 * of the periodicity check through isPeriodicWave.
 */
#include "CFDTDPlaneWave.h"

#include <QDomElement>

#include "frame/SceneNumbers.h"
#include "settings/domain/CFDTDDomain.h"

namespace {

BoxDirection readAngle(const QDomElement& angle)
{
    // The order of the braces matters: theta comes first in a BoxDirection, whereas directionAt
    // hands out phi first.
    return {SceneNumbers::number(angle, "theta"), SceneNumbers::number(angle, "phi")};
}

// "value" and "unit" of a value element, without an expression text.
void readValue(ExpressionValue& value, const QDomElement& element)
{
    value.setUnit(SceneNumbers::wholeNumber(element, "unit"));
    value.setStoredValue(SceneNumbers::number(element, "value"));
}

} // namespace

CFDTDPlaneWave::CFDTDPlaneWave() : CFDTDPlaneWave(QStringLiteral("PlaneWave")) {}

CFDTDPlaneWave::CFDTDPlaneWave(const QString& name)
    : CFDTDGridBox(name),
      m_timeDelay(1, g_timeUnitScale),
      m_phaseFrequency(3, g_frequencyUnitScale),
      m_radius(g_projectLengthUnit, g_lengthUnitScale)
{
    // The grid box is reset before the defaults are applied, here and in reset, so the tight box
    // setting made by setDefaults is the one that stands.
    CFDTDGridBox::reset();
    setDefaults();
}

CFDTDPlaneWave::~CFDTDPlaneWave() = default;

void CFDTDPlaneWave::setDefaults()
{
    setTightBox(true);
    m_ePhi = 0.0;
    m_eTheta = 1.0;
    m_phaseDelay = 0.0;
    m_gaussianBeam = false;
    m_refPoint.x = m_refPoint.y = m_refPoint.z = 0.0;
    m_refPoint.ux = m_refPoint.uy = m_refPoint.uz = g_projectLengthUnit;
    m_radius.setStoredValue(0.0);
    m_radius.setUnit(g_projectLengthUnit);
    m_scatteringFields = false;
}

void CFDTDPlaneWave::reset()
{
    CFDTDGridBox::reset();
    setDefaults();
}

void CFDTDPlaneWave::eValue(double& ePhi, double& eTheta) const
{
    ePhi = m_ePhi;
    eTheta = m_eTheta;
}

int CFDTDPlaneWave::flatAxis(int32_t minx, int32_t miny, int32_t minz, int32_t maxx, int32_t maxy,
                             int32_t maxz) const
{
    // All three axes need at least two lines before any is compared, so one missing list gives -1
    // even if another axis is flat.
    for (int axis = 0; axis < 3; ++axis) {
        if (lineCount(axis) < 2)
            return -1;
    }
    const int32_t mins[3] = {minx, miny, minz};
    const int32_t maxs[3] = {maxx, maxy, maxz};
    int flat = -1;
    for (int axis = 0; axis < 3; ++axis) {
        // The max index counts back from the last line, so it is converted before the comparison:
        // with 11 lines, min 4 and max 6, 11 - 1 - 6 = 4 and the axis is flat, while max 5 gives 5
        // and it is not. The loop runs on after a match, so a box flat in both x and z yields 2.
        if (lineCount(axis) - 1 - maxs[axis] == mins[axis])
            flat = axis;
    }
    return flat;
}

bool CFDTDPlaneWave::isPlanar() const
{
    // Indices 0 to 2 are the low corner in x, y, z and 3 to 5 the high corner, counted from the
    // far end.
    return flatAxis(index(0), index(1), index(2), index(3), index(4), index(5)) != -1;
}

void CFDTDPlaneWave::readXml(const QDomElement& element)
{
    CFDTDGridBox::readXml(element);
    m_scatteringFields = SceneNumbers::flag(element, "scatteringFields");
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Angle")) {
            directions().assign(1, readAngle(child));
        } else if (tag == QLatin1String("Angles")) {
            // Clearing first drops directions from earlier children, so the last "Angle" or
            // "Angles" child decides the list; an "Angles" without children leaves it empty.
            directions().clear();
            for (QDomElement angle = child.firstChildElement(QStringLiteral("Angle")); !angle.isNull();
                 angle = angle.nextSiblingElement(QStringLiteral("Angle")))
                directions().push_back(readAngle(angle));
        } else if (tag == QLatin1String("EValue")) {
            m_ePhi = SceneNumbers::number(child, "phi");
            m_eTheta = SceneNumbers::number(child, "theta");
        } else if (tag == QLatin1String("TimeDelay")) {
            readValue(m_timeDelay, child);
        } else if (tag == QLatin1String("PhaseDelay")) {
            m_phaseDelay = SceneNumbers::number(child, "value");
            for (QDomElement f = child.firstChildElement(QStringLiteral("Frequency")); !f.isNull();
                 f = f.nextSiblingElement(QStringLiteral("Frequency")))
                readValue(m_phaseFrequency, f);
        } else if (tag == QLatin1String("GaussianBeam")) {
            // The reference point and radius are read even when the beam is disabled. Where either
            // child is repeated, the last one wins.
            m_gaussianBeam = SceneNumbers::flag(child, "enabled");
            for (QDomElement p = child.firstChildElement(QStringLiteral("RefPoint")); !p.isNull();
                 p = p.nextSiblingElement(QStringLiteral("RefPoint"))) {
                m_refPoint.x = SceneNumbers::number(p, "x");
                m_refPoint.y = SceneNumbers::number(p, "y");
                m_refPoint.z = SceneNumbers::number(p, "z");
                m_refPoint.ux = SceneNumbers::wholeNumber(p, "ux");
                m_refPoint.uy = SceneNumbers::wholeNumber(p, "uy");
                m_refPoint.uz = SceneNumbers::wholeNumber(p, "uz");
            }
            for (QDomElement r = child.firstChildElement(QStringLiteral("Radius")); !r.isNull();
                 r = r.nextSiblingElement(QStringLiteral("Radius")))
                readValue(m_radius, r);
        }
    }
}

bool CFDTDPlaneWave::validate(int& code) const
{
    if (!validatePlacement(code))
        return false;
    const CFDTDDomain* d = domain();
    // validatePlacement has ensured a domain by now. The two tests exclude each other, and both
    // come before the grid box's check, so a periodicity mismatch is reported ahead of whatever
    // that check finds.
    if (!isPeriodicWave() && d->isPeriodicXY()) {
        code = 5;
        return false;
    }
    if (isPeriodicWave() && !d->isPeriodicXY()) {
        code = 4;
        return false;
    }
    return CFDTDGridBox::validate(code);
}
