#include "CFDTDOperationSweep.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"

CFDTDOperationSweep::CFDTDOperationSweep(const QString& name) : CFDTDOperationMulti(name, nullptr) {}

void CFDTDOperationSweep::readXml(const QDomElement& element)
{
    CFDTDOperationMulti::readXml(element);
    m_draftAngle = SceneNumbers::number(element, "draft_angle");
    m_twistAngle = SceneNumbers::number(element, "twist_angle");
    m_rigid = SceneNumbers::flag(element, "rigid");
    m_faces.read(element);
    m_faceUsed = QVector<bool>(m_faces.count(), false);
}

void CFDTDOperationSweep::resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                                       CFDTDObjectList* models)
{
    CFDTDOperationMulti::resolveLinks(element, coordinateSystems, models);
    m_faces.pair(element, models);
    m_faceUsed = QVector<bool>(m_faces.count(), false);
}

QDomElement CFDTDOperationSweep::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationMulti::writeXml(document);
    element.setAttribute(QStringLiteral("draft_angle"), numberText(m_draftAngle));
    element.setAttribute(QStringLiteral("twist_angle"), numberText(m_twistAngle));
    element.setAttribute(QStringLiteral("rigid"), m_rigid ? 1 : 0);
    m_faces.write(element);
    return element;
}

int32_t CFDTDOperationSweep::sourceFaceIndex(const CFDTDModel* model)
{
    CFDTDObjectList& list = sources();
    const int n = std::min(list.count(), static_cast<int>(m_faceUsed.size()));
    bool met = false;
    bool free = false;
    for (int i = 0; i < n && !free; ++i) {
        if (list.at(i) == model) {
            met = true;
            free = !m_faceUsed[i];
        }
    }
    if (!met)
        return -1;
    if (!free) {
        for (int i = 0; i < n; ++i) {
            if (list.at(i) == model)
                m_faceUsed[i] = false;
        }
    }
    for (int i = 0; i < n && i < m_faces.count(); ++i) {
        if (list.at(i) == model && !m_faceUsed[i]) {
            m_faceUsed[i] = true;
            return m_faces.at(i);
        }
    }
    return -1;
}

Modeller::SweepOptions CFDTDOperationSweep::sweepOptions(bool solid) const
{
    constexpr double kDegree = Designer_Pi / 180.0;
    Modeller::SweepOptions options;
    options.solid = solid;
    options.rigid = m_rigid;
    options.draftAngle = m_draftAngle * kDegree;
    options.twistAngle = m_twistAngle * kDegree;
    return options;
}
