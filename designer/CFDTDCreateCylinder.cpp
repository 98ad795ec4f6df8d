#include "CFDTDCreateCylinder.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>

#include "CFDTDCreateCone.h"
#include "Modeller_Make.h"

CFDTDCreateCylinder::CFDTDCreateCylinder(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateCylinder"), relativeCS)
{
}

QStringList CFDTDCreateCylinder::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_center, names);
    collectNames(m_radius.expression(), names);
    collectNames(m_height.expression(), names);
    return nameList(names);
}

void CFDTDCreateCylinder::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_axis = element.attribute(QStringLiteral("axis")).toInt();
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Radius"))
            m_radius.readXml(e);
        else if (tag == QLatin1String("Height"))
            m_height.readXml(e);
        else if (tag == QLatin1String("Center"))
            m_center.readXml(e);
    }
}

QDomElement CFDTDCreateCylinder::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    writeValue(document, element, QStringLiteral("Radius"), m_radius);
    writeValue(document, element, QStringLiteral("Height"), m_height);
    writePoint(document, element, QStringLiteral("Center"), m_center);
    return element;
}

Modeller::Body CFDTDCreateCylinder::apply(CFDTDModel*, int)
{
    const double h = m_height.value(), r = m_radius.value();
    Modeller::Body body;
    if (!Modeller::makeFrustum(std::fabs(h), r, r, r, body).ok())
        return Modeller::Body();
    if (!CFDTDCreateCone::orientAlongAxis(body, m_axis, h, evaluate(m_center)))
        return Modeller::Body();
    return place(body);
}
