#pragma once

#include "CFDTDCreate3D.h"

// Circular cylinder from the centre of its bottom face, a radius and a
// signed height along the local axis "axis" selects.
class CFDTDCreateCylinder : public CFDTDCreate3D {
public:
    explicit CFDTDCreateCylinder(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    int32_t axis() const { return m_axis; }

protected:
    Parameters parameters() const override;

private:
    int32_t m_axis = 2;
    ExpressionPoint m_center;
    ExpressionValue m_radius;
    ExpressionValue m_height;
};
