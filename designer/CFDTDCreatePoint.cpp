#include "CFDTDCreatePoint.h"

#include <QDomDocument>
#include <QDomElement>

#include "Modeller_Make.h"

CFDTDCreatePoint::CFDTDCreatePoint(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate0D(QStringLiteral("CreatePoint"), relativeCS)
{
}

QStringList CFDTDCreatePoint::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_position, names);
    return nameList(names);
}

void CFDTDCreatePoint::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("Position"))
            m_position.readXml(e);
    }
}

QDomElement CFDTDCreatePoint::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    writePoint(document, element, QStringLiteral("Position"), m_position);
    return element;
}

Modeller::Body CFDTDCreatePoint::apply(CFDTDModel*, int)
{
    Modeller::Body body;
    if (!Modeller::makeWire({evaluate(m_position)}, body).ok())
        return Modeller::Body();
    return place(body);
}
