#include "CFDTDOperationMove.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDOperationMove::CFDTDOperationMove(CFDTDRelativeCS* relativeCS)
    : CFDTDOperationSelf(QStringLiteral("Move"), relativeCS)
{
}

QStringList CFDTDOperationMove::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_delta, names);
    return nameList(names);
}

void CFDTDOperationMove::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    for (QDomElement child = element.firstChildElement(QStringLiteral("Delta")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Delta")))
        m_delta.readXml(child);
}

Modeller::Vec3 CFDTDOperationMove::globalDelta() const
{
    const Modeller::Vec3 d(m_delta.valueX(), m_delta.valueY(), m_delta.valueZ());
    return systemRotation() * d;
}

Modeller::Body CFDTDOperationMove::apply(CFDTDModel* model, int)
{
    if (sources().indexOf(model) < 0)
        return Modeller::Body();
    transformModel(model, Modeller::Transform::translation(globalDelta()));
    return Modeller::Body();
}

QDomElement CFDTDOperationMove::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationSelf::writeXml(document);
    writePoint(document, element, QStringLiteral("Delta"), m_delta);
    return element;
}

void CFDTDOperationMove::substituteParameters(const QMap<QString, QString>& replacements)
{
    substitute(m_delta, replacements);
}
