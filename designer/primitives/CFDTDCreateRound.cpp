#include "CFDTDCreateRound.h"

#include "Modeller_Make.h"

CFDTDCreateRound::CFDTDCreateRound(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate2D(QStringLiteral("CreateRound"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateRound::parameters() const
{
    static const Parameter table[] = {
        {"axis", &CFDTDCreateRound::m_axis},
        {"Radius", &CFDTDCreateRound::m_radius},
        {"Center", &CFDTDCreateRound::m_center},
    };
    return table;
}

Modeller::Vec3 CFDTDCreateRound::axisNormal(int32_t axis)
{
    switch (axis) {
    case 0:
        return Modeller::Vec3(1, 0, 0);
    case 1:
        return Modeller::Vec3(0, 1, 0);
    case 2:
        return Modeller::Vec3(0, 0, 1);
    default:
        return Modeller::Vec3(0, 0, 0);
    }
}

Modeller::Body CFDTDCreateRound::apply(CFDTDModel*, int)
{
    const Modeller::Vec3 n = axisNormal(m_axis);
    const Modeller::Vec3 c = evaluate(m_center);
    const double r = m_radius.value();
    if (!(r >= 1e-5))
        return Modeller::Body();
    Modeller::Face face;
    if (!Modeller::makePlanarDisk(c, n, r, face).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeBodyFromFaces({face}, body).ok() || !Modeller::bodyTo2d(body).ok())
        return Modeller::Body();
    return place(body);
}
