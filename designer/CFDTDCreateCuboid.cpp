#include "CFDTDCreateCuboid.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>

#include "Modeller_Make.h"

CFDTDCreateCuboid::CFDTDCreateCuboid(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateCuboid"), relativeCS)
{
}

QStringList CFDTDCreateCuboid::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_refPoint, names);
    collectNames(m_width.expression(), names);
    collectNames(m_depth.expression(), names);
    collectNames(m_height.expression(), names);
    return nameList(names);
}

void CFDTDCreateCuboid::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Width"))
            m_width.readXml(e);
        else if (tag == QLatin1String("Depth"))
            m_depth.readXml(e);
        else if (tag == QLatin1String("Height"))
            m_height.readXml(e);
        else if (tag == QLatin1String("RefPoint"))
            m_refPoint.readXml(e);
    }
}

QDomElement CFDTDCreateCuboid::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    writeValue(document, element, QStringLiteral("Width"), m_width);
    writeValue(document, element, QStringLiteral("Depth"), m_depth);
    writeValue(document, element, QStringLiteral("Height"), m_height);
    writePoint(document, element, QStringLiteral("RefPoint"), m_refPoint);
    return element;
}

Modeller::Body CFDTDCreateCuboid::apply(CFDTDModel*, int)
{
    const double w = m_width.value(), d = m_depth.value(), h = m_height.value();
    const Modeller::Vec3 r = evaluate(m_refPoint);
    Modeller::Body body;
    if (!Modeller::makeCuboid(std::fabs(w), std::fabs(d), std::fabs(h), body).ok())
        return Modeller::Body();
    if (!move(body, Modeller::Transform::translation(r + Modeller::Vec3(w / 2, d / 2, h / 2))))
        return Modeller::Body();
    return place(body);
}
