#include "CFDTDCreateSpline.h"

#include <vector>

#include "Modeller_Make.h"

CFDTDCreateSpline::CFDTDCreateSpline(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateSpline"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateSpline::parameters() const
{
    static const Parameter table[] = {
        {"Positions", &CFDTDCreateSpline::m_positions},
    };
    return table;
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
