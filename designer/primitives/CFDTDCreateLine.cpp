#include "CFDTDCreateLine.h"

#include <vector>

#include "Modeller_Make.h"

CFDTDCreateLine::CFDTDCreateLine(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateLine"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateLine::parameters() const
{
    static const Parameter table[] = {
        {"Positions", &CFDTDCreateLine::m_positions},
    };
    return table;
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
