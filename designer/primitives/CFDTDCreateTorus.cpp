#include "CFDTDCreateTorus.h"

#include "Modeller_Make.h"

CFDTDCreateTorus::CFDTDCreateTorus(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateTorus"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateTorus::parameters() const
{
    static const Parameter table[] = {
        {"axis", &CFDTDCreateTorus::m_axis},
        {"Radius", &CFDTDCreateTorus::m_radius},
        {"MinorRadius", &CFDTDCreateTorus::m_minorRadius},
        {"Center", &CFDTDCreateTorus::m_center},
    };
    return table;
}

Modeller::Body CFDTDCreateTorus::apply(CFDTDModel*, int)
{
    const double major = m_radius.value(), minor = m_minorRadius.value();
    if (!(major >= 1e-5) || !(minor >= 1e-5))
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeTorus(major, minor, body).ok())
        return Modeller::Body();
    if (!move(body, axisRotation(m_axis)) ||
        !move(body, Modeller::Transform::translation(evaluate(m_center))))
        return Modeller::Body();
    return place(body);
}
