/*
 * Carries a current probe's orientation flag between memory, XML and clones.
 */
#include "CFDTDOutputCurrent.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

// CFDTDObject is a virtual base, so the name has to be passed here and not through CFDTDOutput.
CFDTDOutputCurrent::CFDTDOutputCurrent(bool positive) : CFDTDObject(QStringLiteral("Current")), m_positive(positive) {}

CFDTDOutputCurrent::~CFDTDOutputCurrent() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputCurrent::clone() const
{
    return std::make_unique<CFDTDOutputCurrent>(m_positive);
}

void CFDTDOutputCurrent::readXml(const QDomElement& element)
{
    CFDTDOutput::readXml(element);
    // Replaces the constructor's orientation, even when the attribute is absent.
    m_positive = SceneNumbers::flag(element, "positive");
}

QDomElement CFDTDOutputCurrent::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutput::writeXml(document);
    element.setTagName(QStringLiteral("CurrentOutput"));
    element.setAttribute(QStringLiteral("positive"), m_positive ? 1 : 0);
    return element;
}
