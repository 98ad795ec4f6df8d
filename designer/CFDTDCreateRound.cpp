#include "CFDTDCreateRound.h"

#include <QDomDocument>
#include <QDomElement>

#include "Modeller_Make.h"

CFDTDCreateRound::CFDTDCreateRound(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate2D(QStringLiteral("CreateRound"), relativeCS)
{
}

Modeller::Vec3 CFDTDCreateRound::axisNormal(int32_t axis)
{
    switch (axis) {
    case 0:
        return Modeller::Vec3(1, 0, 0);
    case 1:
        return Modeller::Vec3(0, 1, 0);
    case 2:
        return Modeller::Vec3(0, 0, 1);
    default:
        return Modeller::Vec3(0, 0, 0);
    }
}

QStringList CFDTDCreateRound::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_center, names);
    collectNames(m_radius.expression(), names);
    return nameList(names);
}

void CFDTDCreateRound::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_axis = element.attribute(QStringLiteral("axis")).toInt();
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Radius"))
            m_radius.readXml(e);
        else if (tag == QLatin1String("Center"))
            m_center.readXml(e);
    }
}

QDomElement CFDTDCreateRound::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    writeValue(document, element, QStringLiteral("Radius"), m_radius);
    writePoint(document, element, QStringLiteral("Center"), m_center);
    return element;
}

Modeller::Body CFDTDCreateRound::apply(CFDTDModel*, int)
{
    const Modeller::Vec3 n = axisNormal(m_axis);
    const Modeller::Vec3 c = evaluate(m_center);
    const double r = m_radius.value();
    if (!(r >= 1e-5))
        return Modeller::Body();
    Modeller::Face face;
    if (!Modeller::makePlanarDisk(c, n, r, face).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeBodyFromFaces({face}, body).ok() || !Modeller::bodyTo2d(body).ok())
        return Modeller::Body();
    return place(body);
}
