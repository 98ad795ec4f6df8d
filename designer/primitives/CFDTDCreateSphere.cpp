#include "CFDTDCreateSphere.h"

#include "Modeller_Make.h"

CFDTDCreateSphere::CFDTDCreateSphere(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateSphere"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateSphere::parameters() const
{
    static const Parameter table[] = {
        {"Radius", &CFDTDCreateSphere::m_radius},
        {"Center", &CFDTDCreateSphere::m_center},
    };
    return table;
}

Modeller::Body CFDTDCreateSphere::apply(CFDTDModel*, int)
{
    const double r = m_radius.value();
    if (!(r >= 1e-5))
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeSphere(r, body).ok())
        return Modeller::Body();
    if (!move(body, Modeller::Transform::translation(evaluate(m_center))))
        return Modeller::Body();
    return place(body);
}
