#include "CFDTDCreatePlumbline.h"

#include <QDomDocument>
#include <QDomElement>
#include <utility>

#include "Modeller_Make.h"

CFDTDCreatePlumbline::CFDTDCreatePlumbline(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreatePlumbline"), relativeCS)
{
}

QStringList CFDTDCreatePlumbline::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_refPoint, names);
    collectNames(m_length.expression(), names);
    return nameList(names);
}

void CFDTDCreatePlumbline::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_inverse = element.attribute(QStringLiteral("inverse")).toInt() != 0;
    m_axis = element.attribute(QStringLiteral("axis")).toInt();
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Length"))
            m_length.readXml(e);
        else if (tag == QLatin1String("RefPoint"))
            m_refPoint.readXml(e);
    }
}

QDomElement CFDTDCreatePlumbline::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    element.setAttribute(QStringLiteral("inverse"), m_inverse ? 1 : 0);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    writeValue(document, element, QStringLiteral("Length"), m_length);
    writePoint(document, element, QStringLiteral("RefPoint"), m_refPoint);
    return element;
}

Modeller::Body CFDTDCreatePlumbline::apply(CFDTDModel*, int)
{
    Modeller::Vec3 p0 = evaluate(m_refPoint);
    Modeller::Vec3 p1 = p0;
    const double length = m_length.value();
    if (m_axis >= 0 && m_axis <= 2)
        p1[m_axis] += length;
    if (m_inverse)
        std::swap(p0, p1);
    Modeller::Body body;
    // A zero length (or an axis outside 0 to 2) gives two equal points and
    // no wire.
    if (!Modeller::makeWire({p0, p1}, body).ok())
        return Modeller::Body();
    return place(body);
}
