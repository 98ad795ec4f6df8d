#include "CFDTDCreateCylinder.h"

#include <cmath>

#include "CFDTDCreateCone.h"
#include "Modeller_Make.h"

CFDTDCreateCylinder::CFDTDCreateCylinder(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateCylinder"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateCylinder::parameters() const
{
    static const Parameter table[] = {
        {"axis", &CFDTDCreateCylinder::m_axis},
        {"Radius", &CFDTDCreateCylinder::m_radius},
        {"Height", &CFDTDCreateCylinder::m_height},
        {"Center", &CFDTDCreateCylinder::m_center},
    };
    return table;
}

Modeller::Body CFDTDCreateCylinder::apply(CFDTDModel*, int)
{
    const double h = m_height.value(), r = m_radius.value();
    Modeller::Body body;
    if (!Modeller::makeFrustum(std::fabs(h), r, r, r, body).ok())
        return Modeller::Body();
    if (!CFDTDCreateCone::orientAlongAxis(body, m_axis, h, evaluate(m_center)))
        return Modeller::Body();
    return place(body);
}
