#include "CFDTDCreateCone.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>

#include "Modeller_Make.h"

namespace {
constexpr double kPi = 3.141592653589793;
}

CFDTDCreateCone::CFDTDCreateCone(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateCone"), relativeCS)
{
}

QStringList CFDTDCreateCone::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_center, names);
    collectNames(m_bottomRadius.expression(), names);
    collectNames(m_height.expression(), names);
    collectNames(m_topRadius.expression(), names);
    return nameList(names);
}

void CFDTDCreateCone::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_axis = element.attribute(QStringLiteral("axis")).toInt();
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("BottomRadius"))
            m_bottomRadius.readXml(e);
        else if (tag == QLatin1String("TopRadius"))
            m_topRadius.readXml(e);
        else if (tag == QLatin1String("Height"))
            m_height.readXml(e);
        else if (tag == QLatin1String("Center"))
            m_center.readXml(e);
    }
}

bool CFDTDCreateCone::orientAlongAxis(Modeller::Body& body, int32_t axis, double height,
                                      const Modeller::Vec3& centre)
{
    Modeller::Vec3 offset;
    if (axis == 0)
        offset = Modeller::Vec3(height, 0, 0);
    else if (axis == 1)
        offset = Modeller::Vec3(0, height, 0);
    else if (axis == 2)
        offset = Modeller::Vec3(0, 0, height);
    if (axis == 0 || axis == 1) {
        if (!move(body, axisRotation(axis)))
            return false;
    }
    return move(body, Modeller::Transform::translation(centre + offset / 2));
}

QDomElement CFDTDCreateCone::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    writeValue(document, element, QStringLiteral("BottomRadius"), m_bottomRadius);
    writeValue(document, element, QStringLiteral("TopRadius"), m_topRadius);
    writeValue(document, element, QStringLiteral("Height"), m_height);
    writePoint(document, element, QStringLiteral("Center"), m_center);
    return element;
}

Modeller::Body CFDTDCreateCone::apply(CFDTDModel*, int)
{
    const double h = m_height.value(), rt = m_topRadius.value(), rb = m_bottomRadius.value();
    const Modeller::Transform flip = Modeller::Transform::rotation(kPi, Modeller::Vec3(1, 0, 0));
    Modeller::Body body;
    if (rb < 1e-5) {
        // The modeller wants the point end on top: make it the other way up
        // and turn it over.
        if (!Modeller::makeFrustum(std::fabs(h), rt, rt, rb, body).ok() || !move(body, flip))
            return Modeller::Body();
    } else if (!Modeller::makeFrustum(std::fabs(h), rb, rb, rt, body).ok()) {
        return Modeller::Body();
    }
    if (h < 0 && !move(body, flip))
        return Modeller::Body();
    if (!orientAlongAxis(body, m_axis, h, evaluate(m_center)))
        return Modeller::Body();
    return place(body);
}
