#include "CFDTDCreateSpline.h"

#include <QDomDocument>
#include <QDomElement>
#include <vector>

#include "Modeller_Make.h"

CFDTDCreateSpline::CFDTDCreateSpline(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateSpline"), relativeCS)
{
}

QStringList CFDTDCreateSpline::referencedParameters() const
{
    QMap<QString, double> names;
    for (const ExpressionPoint& p : m_positions)
        collectNames(p, names);
    return nameList(names);
}

void CFDTDCreateSpline::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_positions = readPositions(element);
}

QDomElement CFDTDCreateSpline::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    writePositions(document, element, m_positions);
    return element;
}

Modeller::Body CFDTDCreateSpline::apply(CFDTDModel*, int)
{
    if (m_positions.size() < 2)
        return Modeller::Body();
    std::vector<Modeller::Vec3> points;
    for (const ExpressionPoint& p : m_positions)
        points.push_back(evaluate(p));
    Modeller::Edge edge;
    if (!Modeller::makeEdgeSpline(points, nullptr, nullptr, edge).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeEdgeWire({edge}, body).ok())
        return Modeller::Body();
    return place(body);
}
