#include "CFDTDCreateCuboid.h"

#include <cmath>

#include "Modeller_Make.h"

CFDTDCreateCuboid::CFDTDCreateCuboid(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateCuboid"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateCuboid::parameters() const
{
    static const Parameter table[] = {
        {"Width", &CFDTDCreateCuboid::m_width},
        {"Depth", &CFDTDCreateCuboid::m_depth},
        {"Height", &CFDTDCreateCuboid::m_height},
        {"RefPoint", &CFDTDCreateCuboid::m_refPoint},
    };
    return table;
}

Modeller::Body CFDTDCreateCuboid::apply(CFDTDModel*, int)
{
    const double w = m_width.value(), d = m_depth.value(), h = m_height.value();
    const Modeller::Vec3 r = evaluate(m_refPoint);
    Modeller::Body body;
    if (!Modeller::makeCuboid(std::fabs(w), std::fabs(d), std::fabs(h), body).ok())
        return Modeller::Body();
    if (!move(body, Modeller::Transform::translation(r + Modeller::Vec3(w / 2, d / 2, h / 2))))
        return Modeller::Body();
    return place(body);
}
