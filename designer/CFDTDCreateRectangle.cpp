#include "CFDTDCreateRectangle.h"

#include <QDomDocument>
#include <QDomElement>

#include "Modeller_Make.h"

CFDTDCreateRectangle::CFDTDCreateRectangle(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate2D(QStringLiteral("CreateRectangle"), relativeCS)
{
}

QStringList CFDTDCreateRectangle::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_refPoint, names);
    collectNames(m_width.expression(), names);
    collectNames(m_height.expression(), names);
    return nameList(names);
}

void CFDTDCreateRectangle::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_axis = element.attribute(QStringLiteral("axis")).toInt();
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Width"))
            m_width.readXml(e);
        else if (tag == QLatin1String("Height"))
            m_height.readXml(e);
        else if (tag == QLatin1String("RefPoint"))
            m_refPoint.readXml(e);
    }
}

QDomElement CFDTDCreateRectangle::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    writeValue(document, element, QStringLiteral("Width"), m_width);
    writeValue(document, element, QStringLiteral("Height"), m_height);
    writePoint(document, element, QStringLiteral("RefPoint"), m_refPoint);
    return element;
}

Modeller::Body CFDTDCreateRectangle::apply(CFDTDModel*, int)
{
    const Modeller::Vec3 p = evaluate(m_refPoint);
    const double w = m_width.value(), h = m_height.value();
    Modeller::Vec3 b = p, c = p;
    switch (m_axis) {
    case 0:
        b.y += w;
        c.z += h;
        break;
    case 1:
        b.z += w;
        c.x += h;
        break;
    case 2:
        b.x += w;
        c.y += h;
        break;
    default:
        break; // no plane: the modeller gets three equal corners
    }
    Modeller::Face face;
    if (!Modeller::makePlanarFace(p, b, c, face).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeBodyFromFaces({face}, body).ok() || !Modeller::bodyTo2d(body).ok())
        return Modeller::Body();
    return place(body);
}
