#include "CFDTDCreatePolygon.h"

#include <vector>

#include "Modeller_Make.h"

CFDTDCreatePolygon::CFDTDCreatePolygon(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate2D(QStringLiteral("CreatePolygon"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreatePolygon::parameters() const
{
    static const Parameter table[] = {
        {"Positions", &CFDTDCreatePolygon::m_vertices},
    };
    return table;
}

Modeller::Body CFDTDCreatePolygon::apply(CFDTDModel*, int)
{
    const int k = m_vertices.size();
    std::vector<Modeller::Edge> edges;
    for (int i = 0; i < k; ++i) {
        const Modeller::Vec3 a = evaluate(m_vertices.at(i));
        const Modeller::Vec3 b = evaluate(m_vertices.at(i + 1 < k ? i + 1 : 0));
        Modeller::Edge edge;
        // A side the modeller cannot make (zero length) is left out.
        if (Modeller::makeEdgeLine(a, b, edge).ok())
            edges.push_back(edge);
    }
    if (edges.size() < 3)
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::coverPlanarEdges(edges, body).ok())
        return Modeller::Body();
    return place(body);
}
