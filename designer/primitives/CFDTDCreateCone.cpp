#include "CFDTDCreateCone.h"

#include <cmath>

#include "Modeller_Make.h"

#include "frame/Designer_Constants.h"

CFDTDCreateCone::CFDTDCreateCone(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateCone"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateCone::parameters() const
{
    static const Parameter table[] = {
        {"axis", &CFDTDCreateCone::m_axis},
        {"BottomRadius", &CFDTDCreateCone::m_bottomRadius},
        {"TopRadius", &CFDTDCreateCone::m_topRadius},
        {"Height", &CFDTDCreateCone::m_height},
        {"Center", &CFDTDCreateCone::m_center},
    };
    return table;
}

bool CFDTDCreateCone::orientAlongAxis(Modeller::Body& body, int32_t axis, double height,
                                      const Modeller::Vec3& centre)
{
    Modeller::Vec3 offset;
    if (axis == 0)
        offset = Modeller::Vec3(height, 0, 0);
    else if (axis == 1)
        offset = Modeller::Vec3(0, height, 0);
    else if (axis == 2)
        offset = Modeller::Vec3(0, 0, height);
    if (axis == 0 || axis == 1) {
        if (!move(body, axisRotation(axis)))
            return false;
    }
    return move(body, Modeller::Transform::translation(centre + offset / 2));
}

Modeller::Body CFDTDCreateCone::apply(CFDTDModel*, int)
{
    const double h = m_height.value(), rt = m_topRadius.value(), rb = m_bottomRadius.value();
    const Modeller::Transform flip = Modeller::Transform::rotation(Designer_Pi, Modeller::Vec3(1, 0, 0));
    Modeller::Body body;
    if (rb < 1e-5) {
        // The modeller wants the point end on top: make it the other way up
        // and turn it over.
        if (!Modeller::makeFrustum(std::fabs(h), rt, rt, rb, body).ok() || !move(body, flip))
            return Modeller::Body();
    } else if (!Modeller::makeFrustum(std::fabs(h), rb, rb, rt, body).ok()) {
        return Modeller::Body();
    }
    if (h < 0 && !move(body, flip))
        return Modeller::Body();
    if (!orientAlongAxis(body, m_axis, h, evaluate(m_center)))
        return Modeller::Body();
    return place(body);
}
