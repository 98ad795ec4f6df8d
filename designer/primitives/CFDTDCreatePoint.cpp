#include "CFDTDCreatePoint.h"

#include "Modeller_Make.h"

CFDTDCreatePoint::CFDTDCreatePoint(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate0D(QStringLiteral("CreatePoint"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreatePoint::parameters() const
{
    static const Parameter table[] = {
        {"Position", &CFDTDCreatePoint::m_position},
    };
    return table;
}

Modeller::Body CFDTDCreatePoint::apply(CFDTDModel*, int)
{
    Modeller::Body body;
    if (!Modeller::makeWire({evaluate(m_position)}, body).ok())
        return Modeller::Body();
    return place(body);
}
