/*
 * Turns two plane positions, each counted from the bottom or the top of the domain, into one box
 * whose lower and upper z faces carry the reflection and transmission planes. The setters and
 * readXml only store the wanted sides and positions; placePlanes, called directly or through
 * fitToDomain, converts them into box indices and a face mask. After a change to any of them the
 * planes have to be placed again, since the stored values alone do not move the box.
 */
#include "CFDTDPBCRTBox.h"

#include <QDomElement>

#include "frame/SceneNumbers.h"
#include "settings/domain/CFDTDDomain.h"
#include "frame/SceneReading.h"

CFDTDPBCRTBox::CFDTDPBCRTBox() : CFDTDGridBox(QStringLiteral("PBCRTBox"))
{
    setDefaults();
    CFDTDGridBox::reset();
}

CFDTDPBCRTBox::~CFDTDPBCRTBox() = default;

void CFDTDPBCRTBox::setDefaults()
{
    m_floquetX = m_floquetY = 0;
    m_reflection = m_transmission = false;
    m_reflectionTop = m_transmissionTop = false;
    m_reflectionPos = m_transmissionPos = 0;
    // Cleared along with the positions, so that a "pos" read before a reset no longer counts as
    // given by the project.
    m_reflectionPlaced = m_transmissionPlaced = false;
    m_scattering = true;
}

void CFDTDPBCRTBox::reset()
{
    setDefaults();
    CFDTDGridBox::reset();
}

void CFDTDPBCRTBox::floquetModes(int32_t& x, int32_t& y) const
{
    x = m_floquetX;
    y = m_floquetY;
}

void CFDTDPBCRTBox::sides(bool& reflection, bool& transmission) const
{
    reflection = m_reflection;
    transmission = m_transmission;
}

void CFDTDPBCRTBox::setSides(bool reflection, bool transmission)
{
    m_reflection = reflection;
    m_transmission = transmission;
}

void CFDTDPBCRTBox::setReflection(bool isTop, int32_t pos)
{
    m_reflectionTop = isTop;
    m_reflectionPos = pos;
}

void CFDTDPBCRTBox::setTransmission(bool isTop, int32_t pos)
{
    m_transmissionTop = isTop;
    m_transmissionPos = pos;
}

CFDTDPBCRTBox::ZRanges CFDTDPBCRTBox::zRanges() const
{
    ZRanges z;
    indexRange(2, false, z.fromLow, z.toLow);
    indexRange(2, true, z.fromHigh, z.toHigh);
    return z;
}

int32_t CFDTDPBCRTBox::placePlanes()
{
    if (!domain())
        return 0;
    pinXYToLowest();
    const ZRanges z = zRanges();
    // R and S are both counted from the bottom, whatever side each plane was given on, so they can
    // be compared. With both ranges 2 to 10, reflection on top at 3 gives R = 12 - 3 = 9 and
    // transmission at the bottom at 4 gives S = 4; the box then gets index(2) = 4 and index(5) =
    // 12 - 9 = 3.
    const int32_t R = m_reflectionTop ? z.fromTop(m_reflectionPos) : z.fromBottom(m_reflectionPos);
    const int32_t S = m_transmissionTop ? z.fromTop(m_transmissionPos) : z.fromBottom(m_transmissionPos);
    int32_t mask = 0;
    // The mask follows the planes as they swap faces. When both fall on the same layer the else
    // branch runs, and transmission takes the lower face.
    if (R < S) {
        index(2) = R;
        index(5) = z.fromHigh + z.toLow - S;
        mask |= m_reflection ? FaceZ0 : 0;
        mask |= m_transmission ? FaceZ1 : 0;
    } else {
        index(2) = S;
        index(5) = z.fromHigh + z.toLow - R;
        mask |= m_reflection ? FaceZ1 : 0;
        mask |= m_transmission ? FaceZ0 : 0;
    }
    setFaceMask(mask);
    return S;
}

int32_t CFDTDPBCRTBox::planeOrder() const
{
    const ZRanges z = zRanges();
    // The swapped sense reverses the comparison: in the example of placePlanes, R2 is 3 and S2 is
    // 12 - 4 = 8, so the result is 2 although the reflection plane lies higher. Equal layers give
    // 1.
    const int32_t R2 = m_reflectionTop ? z.fromBottom(m_reflectionPos) : z.fromTop(m_reflectionPos);
    const int32_t S2 = m_transmissionTop ? z.fromBottom(m_transmissionPos) : z.fromTop(m_transmissionPos);
    return R2 < S2 ? 2 : 1;
}

void CFDTDPBCRTBox::fitToDomain()
{
    if (domain() && domain()->isPeriodicXY())
        placePlanes();
    fitToMesh();
}

bool CFDTDPBCRTBox::validate(int& code) const
{
    if (!validatePlacement(code))
        return false;
    const CFDTDDomain* d = domain();
    // The domain can be used without a null test because validatePlacement has already refused a
    // box that has none.
    if (!d->isPeriodicXY()) {
        code = 4;
        return false;
    }
    return CFDTDGridBox::validate(code);
}

void CFDTDPBCRTBox::readXml(const QDomElement& element)
{
    CFDTDGridBox::readXml(element);
    m_scattering = SceneNumbers::flag(element, "scattering");
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Reflection")) {
            m_reflection = SceneNumbers::flag(child, "enabled");
            m_reflectionTop = SceneNumbers::flag(child, "isTop");
            m_reflectionPos = SceneNumbers::wholeNumber(child, "pos");
            // The number alone cannot tell a missing "pos" from one of 0, so the presence of the
            // attribute is recorded separately.
            m_reflectionPlaced = SceneReading::hasAttribute(child, QStringLiteral("pos"));
        } else if (tag == QLatin1String("Transmission")) {
            m_transmission = SceneNumbers::flag(child, "enabled");
            m_transmissionTop = SceneNumbers::flag(child, "isTop");
            m_transmissionPos = SceneNumbers::wholeNumber(child, "pos");
            m_transmissionPlaced = SceneReading::hasAttribute(child, QStringLiteral("pos"));
        } else if (tag == QLatin1String("FloquentMode")) {
            m_floquetX = SceneNumbers::wholeNumber(child, "x");
            m_floquetY = SceneNumbers::wholeNumber(child, "y");
        }
    }
}
