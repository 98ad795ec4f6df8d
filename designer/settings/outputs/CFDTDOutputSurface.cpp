/*
 * Stores the surface current request and its threshold beside the shared field settings, and moves
 * them through cloning and XML. They live in a Current child element rather than in attributes of
 * the output itself.
 */
#include "CFDTDOutputSurface.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

CFDTDOutputSurface::CFDTDOutputSurface() : CFDTDObject(QString()) {}

CFDTDOutputSurface::~CFDTDOutputSurface() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputSurface::clone() const
{
    auto copy = std::make_unique<CFDTDOutputSurface>();
    copySettings(*copy);
    copy->m_currentEnabled = m_currentEnabled;
    copy->m_threshold = m_threshold;
    return copy;
}

void CFDTDOutputSurface::readXml(const QDomElement& element)
{
    CFDTDOutputField::readXml(element);
    // Each Current child overwrites both values, so the last one wins. The loop leaves the members
    // as they were when there is none.
    for (QDomElement current = element.firstChildElement(QStringLiteral("Current")); !current.isNull();
         current = current.nextSiblingElement(QStringLiteral("Current"))) {
        m_currentEnabled = SceneNumbers::flag(current, "enabled");
        m_threshold = SceneNumbers::number(current, "threshold");
    }
}

QDomElement CFDTDOutputSurface::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutputField::writeXml(document);
    element.setTagName(QStringLiteral("SurfaceOutput"));
    QDomElement current = document.createElement(QStringLiteral("Current"));
    current.setAttribute(QStringLiteral("enabled"), m_currentEnabled ? 1 : 0);
    current.setAttribute(QStringLiteral("threshold"), SceneNumbers::numberText(m_threshold));
    // Appended after the base class has built its children, which keeps Current last.
    element.appendChild(current);
    return element;
}
