#include "CFDTDCreateRectangle.h"

#include "Modeller_Make.h"

CFDTDCreateRectangle::CFDTDCreateRectangle(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate2D(QStringLiteral("CreateRectangle"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateRectangle::parameters() const
{
    static const Parameter table[] = {
        {"axis", &CFDTDCreateRectangle::m_axis},
        {"Width", &CFDTDCreateRectangle::m_width},
        {"Height", &CFDTDCreateRectangle::m_height},
        {"RefPoint", &CFDTDCreateRectangle::m_refPoint},
    };
    return table;
}

Modeller::Body CFDTDCreateRectangle::apply(CFDTDModel*, int)
{
    const Modeller::Vec3 p = evaluate(m_refPoint);
    const double w = m_width.value(), h = m_height.value();
    Modeller::Vec3 b = p, c = p;
    switch (m_axis) {
    case 0:
        b.y += w;
        c.z += h;
        break;
    case 1:
        b.z += w;
        c.x += h;
        break;
    case 2:
        b.x += w;
        c.y += h;
        break;
    default:
        break; // no plane: the modeller gets three equal corners
    }
    Modeller::Face face;
    if (!Modeller::makePlanarFace(p, b, c, face).ok())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeBodyFromFaces({face}, body).ok() || !Modeller::bodyTo2d(body).ok())
        return Modeller::Body();
    return place(body);
}
