#include "CFDTDOperationRotate.h"

#include <QDomDocument>
#include <QDomElement>
#include <cstdio>

#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

CFDTDOperationRotate::CFDTDOperationRotate(CFDTDRelativeCS* relativeCS)
    : CFDTDOperationSelf(QStringLiteral("Rotate"), relativeCS)
{
}

QStringList CFDTDOperationRotate::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_angleText, names);
    return nameList(names);
}

void CFDTDOperationRotate::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    m_angle = SceneNumbers::number(element, "angle");
    m_angleText = SceneReading::attribute(element, QStringLiteral("sangle"));
    m_axis = SceneNumbers::wholeNumber(element, "axis");
}

bool CFDTDOperationRotate::globalTransform(Modeller::Transform& out) const
{
    if (m_axis < 0 || m_axis > 2)
        return false;
    Modeller::Vec3 local;
    local[m_axis] = 1.0;
    const Modeller::Vec3 axis = systemRotation() * local;
    const Modeller::Vec3 origin = systemOrigin();
    const double degrees = CFDTDUtility::scaledValue(m_angle, m_angleText, g_projectLengthUnit);
    out = Modeller::Transform::translation(-origin)
              .then(Modeller::Transform::rotation(degrees * Designer_Pi / 180.0, axis))
              .then(Modeller::Transform::translation(origin));
    return true;
}

Modeller::Body CFDTDOperationRotate::apply(CFDTDModel* model, int)
{
    if (sources().indexOf(model) < 0)
        return Modeller::Body();
    Modeller::Transform transform;
    if (!globalTransform(transform)) {
        std::fprintf(stdout, "Warning: a rotation names the axis %d, which is none of 0, 1 and 2; it turns nothing.\n",
                     static_cast<int>(m_axis));
        std::fflush(stdout);
        return Modeller::Body();
    }
    transformModel(model, transform);
    return Modeller::Body();
}

QDomElement CFDTDOperationRotate::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationSelf::writeXml(document);
    element.setAttribute(QStringLiteral("angle"), numberText(m_angle));
    element.setAttribute(QStringLiteral("sangle"), m_angleText);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    return element;
}

void CFDTDOperationRotate::substituteParameters(const QMap<QString, QString>& replacements)
{
    substitute(m_angleText, replacements);
}
