#include "CFDTDCreateLine.h"

#include <QDomDocument>
#include <QDomElement>
#include <vector>

#include "Modeller_Make.h"

CFDTDCreateLine::CFDTDCreateLine(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateLine"), relativeCS)
{
}

QStringList CFDTDCreateLine::referencedParameters() const
{
    QMap<QString, double> names;
    for (const ExpressionPoint& p : m_positions)
        collectNames(p, names);
    return nameList(names);
}

void CFDTDCreateLine::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    m_positions = readPositions(element);
}

QDomElement CFDTDCreateLine::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOperation::writeXml(document);
    writePositions(document, element, m_positions);
    return element;
}

Modeller::Body CFDTDCreateLine::apply(CFDTDModel*, int)
{
    if (m_positions.size() < 2)
        return Modeller::Body();
    std::vector<Modeller::Vec3> points;
    for (const ExpressionPoint& p : m_positions)
        points.push_back(evaluate(p));
    Modeller::Body body;
    if (!Modeller::makeWire(points, body).ok())
        return Modeller::Body();
    return place(body);
}
