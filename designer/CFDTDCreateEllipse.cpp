#include "CFDTDCreateEllipse.h"

#include <QDomDocument>
#include <QDomElement>

#include "CFDTDCreateRound.h"
#include "CFDTDUtility.h"
#include "Modeller_Make.h"

CFDTDCreateEllipse::CFDTDCreateEllipse(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate2D(QStringLiteral("CreateEllipse"), relativeCS)
{
}

QStringList CFDTDCreateEllipse::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_center, names);
    collectNames(m_majorAxis, names);
    collectNames(m_ratioExpression, names);
    return nameList(names);
}

void CFDTDCreateEllipse::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_ratio = element.attribute(QStringLiteral("ratio")).toDouble();
    m_ratioExpression = element.attribute(QStringLiteral("sratio"));
    m_axis = element.attribute(QStringLiteral("axis")).toInt();
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Center"))
            m_center.readXml(e);
        else if (tag == QLatin1String("MajorAxis"))
            m_majorAxis.readXml(e);
    }
}

QDomElement CFDTDCreateEllipse::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    element.setAttribute(QStringLiteral("ratio"), numberText(m_ratio));
    element.setAttribute(QStringLiteral("sratio"), m_ratioExpression);
    element.setAttribute(QStringLiteral("axis"), m_axis);
    writePoint(document, element, QStringLiteral("Center"), m_center);
    writePoint(document, element, QStringLiteral("MajorAxis"), m_majorAxis);
    return element;
}

Modeller::Body CFDTDCreateEllipse::apply(CFDTDModel*, int)
{
    const Modeller::Vec3 n = CFDTDCreateRound::axisNormal(m_axis);
    double q = CFDTDUtility::scaledValue(m_ratio, m_ratioExpression, g_projectLengthUnit);
    Modeller::Vec3 m = evaluate(m_majorAxis);
    if (q > 1) {
        // "MajorAxis" gave the shorter semi-axis: the longer one lies at
        // right angles to it in the plane.
        m = m.cross(n) * q;
        q = 1 / q;
    }
    const Modeller::Vec3 c = evaluate(m_center);
    Modeller::Edge edge;
    if (!Modeller::makeEdgeEllipse(c, n, m, q, 0, 6.283185307179586, edge).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::coverPlanarEdges({edge}, body).ok())
        return Modeller::Body();
    return place(body);
}
