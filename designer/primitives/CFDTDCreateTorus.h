#pragma once

#include "CFDTDCreate3D.h"

// Solid ring torus from its centre, major radius ("Radius") and tube radius
// ("MinorRadius"), around the local axis "axis" selects; either radius
// below 1e-5 makes none.
class CFDTDCreateTorus : public CFDTDCreate3D {
public:
    explicit CFDTDCreateTorus(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    int32_t axis() const { return m_axis; }

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_center;
    ExpressionValue m_radius;
    ExpressionValue m_minorRadius;
    int32_t m_axis = 2;
};
