#include "CFDTDCreateTorus.h"

#include <QDomDocument>
#include <QDomElement>

#include "Modeller_Make.h"

CFDTDCreateTorus::CFDTDCreateTorus(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateTorus"), relativeCS)
{
}

QStringList CFDTDCreateTorus::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_center, names);
    collectNames(m_radius.expression(), names);
    collectNames(m_minorRadius.expression(), names);
    return nameList(names);
}

void CFDTDCreateTorus::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_axis = element.attribute(QStringLiteral("axis")).toInt();
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Radius"))
            m_radius.readXml(e);
        else if (tag == QLatin1String("MinorRadius"))
            m_minorRadius.readXml(e);
        else if (tag == QLatin1String("Center"))
            m_center.readXml(e);
    }
}

QDomElement CFDTDCreateTorus::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    writeValue(document, element, QStringLiteral("Radius"), m_radius);
    writeValue(document, element, QStringLiteral("MinorRadius"), m_minorRadius);
    writePoint(document, element, QStringLiteral("Center"), m_center);
    return element;
}

Modeller::Body CFDTDCreateTorus::apply(CFDTDModel*, int)
{
    const double major = m_radius.value(), minor = m_minorRadius.value();
    if (!(major >= 1e-5) || !(minor >= 1e-5))
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeTorus(major, minor, body).ok())
        return Modeller::Body();
    if (!move(body, axisRotation(m_axis)) ||
        !move(body, Modeller::Transform::translation(evaluate(m_center))))
        return Modeller::Body();
    return place(body);
}
