/*
 * Keeps a plane wave one cell layer thick near one z end of a periodic cell and supplies its
 * time-step factors. Reading or setTop only records the side, so it must be known before placeAt
 * or fitToDomain turns it into box indices.
 */
#include "CFDTDPBCPlaneWave.h"

#include <QDomElement>
#include <cmath>

#include "frame/SceneNumbers.h"
#include "settings/domain/CFDTDDomain.h"

CFDTDPBCPlaneWave::CFDTDPBCPlaneWave() : CFDTDPlaneWave(QStringLiteral("PBCPlaneWave")) {}

CFDTDPBCPlaneWave::~CFDTDPBCPlaneWave() = default;

void CFDTDPBCPlaneWave::reset()
{
    CFDTDPlaneWave::reset();
    m_top = false;
    m_factorEnabled = false;
    m_factor = 0.5;
}

double CFDTDPBCPlaneWave::pbcFactor(bool& enabled) const
{
    enabled = m_factorEnabled;
    return m_factor;
}

double CFDTDPBCPlaneWave::angleFactor() const
{
    double phi = 0.0, theta = 0.0;
    directionAt(phi, theta, 0);
    // The sign and whole half-turns drop out first, then angles above 90 are mirrored: theta -120
    // gives 120, then 60, and a factor of 0.5 / (60 / 45 + 1), about 0.214.
    double t = std::fmod(std::fabs(theta), 180.0);
    if (t > 90.0)
        t = 180.0 - t;
    return 0.5 / (t / 45.0 + 1.0);
}

void CFDTDPBCPlaneWave::placeAt(int32_t a)
{
    if (!domain())
        return;
    pinXYToLowest();
    int32_t fromLow = 0, toLow = 0, fromHigh = 0, toHigh = 0;
    indexRange(2, false, fromLow, toLow);
    indexRange(2, true, fromHigh, toHigh);
    // The index of the chosen side is clamped and the opposite one derived from it, so both name
    // the same layer: with both ranges 2 to 10, a = 3 on top gives index(5) = 3 and index(2) = 9.
    if (m_top) {
        index(5) = clamp(a, fromHigh, toHigh);
        index(2) = toHigh + fromLow - index(5);
    } else {
        index(2) = clamp(a, fromLow, toLow);
        index(5) = fromHigh + toLow - index(2);
    }
}

void CFDTDPBCPlaneWave::fitToDomain()
{
    if (domain() && domain()->isPeriodicXY())
        placeAt(m_top ? index(5) : index(2));
    fitToMesh();
}

void CFDTDPBCPlaneWave::readXml(const QDomElement& element)
{
    CFDTDPlaneWave::readXml(element);
    m_top = SceneNumbers::flag(element, "isTop");
    for (QDomElement f = element.firstChildElement(QStringLiteral("PBCFactor")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("PBCFactor"))) {
        m_factorEnabled = SceneNumbers::flag(f, "enabled");
        m_factor = SceneNumbers::number(f, "value");
    }
}
