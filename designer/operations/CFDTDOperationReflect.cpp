#include "CFDTDOperationReflect.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

CFDTDOperationReflect::CFDTDOperationReflect(CFDTDRelativeCS* relativeCS)
    : CFDTDOperationSelf(QStringLiteral("Reflect"), relativeCS)
{
}

QStringList CFDTDOperationReflect::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_refPoint, names);
    for (const QString& text : m_normalText)
        collectNames(text, names);
    return nameList(names);
}

void CFDTDOperationReflect::readXml(const QDomElement& element)
{
    CFDTDOperationSelf::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("RefPt")) {
            m_refPoint.readXml(child);
        } else if (child.tagName() == QLatin1String("Normal")) {
            static const char* const kNames[3][2] = {{"x", "sx"}, {"y", "sy"}, {"z", "sz"}};
            for (int i = 0; i < 3; ++i) {
                m_normal[i] = SceneNumbers::number(child, kNames[i][0]);
                m_normalText[i] = SceneReading::attribute(child, QLatin1String(kNames[i][1]));
            }
        }
    }
}

Modeller::Transform CFDTDOperationReflect::globalTransform() const
{
    const Modeller::Matrix3 rotation = systemRotation();
    const Modeller::Vec3 p = rotation * Modeller::Vec3(m_refPoint.valueX(), m_refPoint.valueY(), m_refPoint.valueZ());
    Modeller::Vec3 n;
    for (int i = 0; i < 3; ++i)
        n[i] = CFDTDUtility::scaledValue(m_normal[i], m_normalText[i], g_projectLengthUnit);
    return Modeller::Transform::translation(-p)
        .then(Modeller::Transform::reflection(rotation * n))
        .then(Modeller::Transform::translation(p));
}

Modeller::Body CFDTDOperationReflect::apply(CFDTDModel* model, int)
{
    if (sources().indexOf(model) < 0)
        return Modeller::Body();
    transformModel(model, globalTransform());
    return Modeller::Body();
}

QDomElement CFDTDOperationReflect::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperationSelf::writeXml(document);
    writePoint(document, element, QStringLiteral("RefPt"), m_refPoint);
    QDomElement normal = document.createElement(QStringLiteral("Normal"));
    static const char* const kNames[3][2] = {{"x", "sx"}, {"y", "sy"}, {"z", "sz"}};
    for (int i = 0; i < 3; ++i) {
        normal.setAttribute(QLatin1String(kNames[i][0]), numberText(m_normal[i]));
        normal.setAttribute(QLatin1String(kNames[i][1]), m_normalText[i]);
    }
    element.appendChild(normal);
    return element;
}

void CFDTDOperationReflect::substituteParameters(const QMap<QString, QString>& replacements)
{
    substitute(m_refPoint, replacements);
    for (QString& text : m_normalText)
        substitute(text, replacements);
}
