#include "CFDTDCreateHelix.h"

#include <vector>

#include "Modeller_Curves.h"
#include "Modeller_Make.h"

CFDTDCreateHelix::CFDTDCreateHelix(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateHelix"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateHelix::parameters() const
{
    static const Parameter table[] = {
        {"handiness", &CFDTDCreateHelix::m_rightHanded},
        {"AxisStart", &CFDTDCreateHelix::m_axisStart},
        {"AxisEnd", &CFDTDCreateHelix::m_axisEnd},
        {"StartDirection", &CFDTDCreateHelix::m_startDirection},
        {"Radius", &CFDTDCreateHelix::m_radius},
        {"ThreadDistance", &CFDTDCreateHelix::m_threadDistance},
    };
    return table;
}

Modeller::Body CFDTDCreateHelix::apply(CFDTDModel*, int)
{
    const Modeller::Vec3 start = evaluate(m_axisStart);
    const Modeller::Vec3 end = evaluate(m_axisEnd);
    const double thread = m_threadDistance.value();
    if (!(thread > 0.0))
        return Modeller::Body();
    const Modeller::Vec3 direction = evaluate(m_startDirection);
    const Modeller::Vec3 axis = end - start;
    const double length = axis.length();
    // No axis, or more turns than any coil needs (the edge count stays
    // well inside 32 bits).
    if (!(length > 0.0) || !(length / thread < 1e6))
        return Modeller::Body();
    const Modeller::Vec3 u = axis / length;
    const double radius = m_radius.value();

    // One edge per full turn; the last one takes what is left of the axis,
    // less than a thread distance and 1e-5. Each turn ends where the next
    // begins, at the angle of the start direction.
    std::vector<Modeller::Edge> edges;
    Modeller::Vec3 current = start;
    for (;;) {
        const bool last = (end - current).length() < thread + 1e-5;
        const Modeller::Vec3 next = last ? end : current + u * thread;
        Modeller::Edge edge;
        if (Modeller::makeEdgeHelix(current, next, direction, radius, thread, m_rightHanded, edge).ok())
            edges.push_back(edge);
        if (last)
            break;
        current = next;
    }
    if (edges.empty())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeEdgeWire(edges, body).ok())
        return Modeller::Body();
    return place(body);
}
