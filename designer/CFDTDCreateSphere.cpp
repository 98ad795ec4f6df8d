#include "CFDTDCreateSphere.h"

#include <QDomDocument>
#include <QDomElement>

#include "Modeller_Make.h"

CFDTDCreateSphere::CFDTDCreateSphere(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateSphere"), relativeCS)
{
}

QStringList CFDTDCreateSphere::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_center, names);
    collectNames(m_radius.expression(), names);
    return nameList(names);
}

void CFDTDCreateSphere::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Radius"))
            m_radius.readXml(e);
        else if (tag == QLatin1String("Center"))
            m_center.readXml(e);
    }
}

QDomElement CFDTDCreateSphere::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    writeValue(document, element, QStringLiteral("Radius"), m_radius);
    writePoint(document, element, QStringLiteral("Center"), m_center);
    return element;
}

Modeller::Body CFDTDCreateSphere::apply(CFDTDModel*, int)
{
    const double r = m_radius.value();
    if (!(r >= 1e-5))
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeSphere(r, body).ok())
        return Modeller::Body();
    if (!move(body, Modeller::Transform::translation(evaluate(m_center))))
        return Modeller::Body();
    return place(body);
}
