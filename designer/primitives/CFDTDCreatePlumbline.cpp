#include "CFDTDCreatePlumbline.h"

#include <utility>

#include "Modeller_Make.h"

CFDTDCreatePlumbline::CFDTDCreatePlumbline(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreatePlumbline"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreatePlumbline::parameters() const
{
    static const Parameter table[] = {
        {"inverse", &CFDTDCreatePlumbline::m_inverse},
        {"axis", &CFDTDCreatePlumbline::m_axis},
        {"Length", &CFDTDCreatePlumbline::m_length},
        {"RefPoint", &CFDTDCreatePlumbline::m_refPoint},
    };
    return table;
}

Modeller::Body CFDTDCreatePlumbline::apply(CFDTDModel*, int)
{
    Modeller::Vec3 p0 = evaluate(m_refPoint);
    Modeller::Vec3 p1 = p0;
    const double length = m_length.value();
    if (m_axis >= 0 && m_axis <= 2)
        p1[m_axis] += length;
    if (m_inverse)
        std::swap(p0, p1);
    Modeller::Body body;
    // A zero length (or an axis outside 0 to 2) gives two equal points and
    // no wire.
    if (!Modeller::makeWire({p0, p1}, body).ok())
        return Modeller::Body();
    return place(body);
}
