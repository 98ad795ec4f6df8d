#include "CFDTDCreateCylinder.h"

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
