#include "CFDTDCreateSpline.h"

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
    m_positions.clear();
    for (QDomElement list = element.firstChildElement(QStringLiteral("Positions")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("Positions"))) {
        for (QDomElement e = list.firstChildElement(QStringLiteral("Position")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Position"))) {
            ExpressionPoint p;
            p.readXml(e);
            m_positions.append(p);
        }
    }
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
