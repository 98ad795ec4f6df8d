#include "CFDTDCreateEllipse.h"

#include "CFDTDCreateRound.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "Modeller_Make.h"

CFDTDCreateEllipse::CFDTDCreateEllipse(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate2D(QStringLiteral("CreateEllipse"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateEllipse::parameters() const
{
    static const Parameter table[] = {
        {"ratio", &CFDTDCreateEllipse::m_ratio},
        {"sratio", &CFDTDCreateEllipse::m_ratioExpression},
        {"axis", &CFDTDCreateEllipse::m_axis},
        {"Center", &CFDTDCreateEllipse::m_center},
        {"MajorAxis", &CFDTDCreateEllipse::m_majorAxis},
    };
    return table;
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
    if (!Modeller::makeEdgeEllipse(c, n, m, q, 0, Designer_TwoPi, edge).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::coverPlanarEdges({edge}, body).ok())
        return Modeller::Body();
    return place(body);
}
