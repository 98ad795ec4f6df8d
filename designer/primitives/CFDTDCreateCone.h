#pragma once

#include "CFDTDCreate3D.h"

// Frustum of a circular cone (a full cone when a radius is zero): bottom
// face of BottomRadius at "Center", top face of TopRadius at the centre
// plus the signed Height along the local axis "axis" selects.
class CFDTDCreateCone : public CFDTDCreate3D {
public:
    explicit CFDTDCreateCone(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    int32_t axis() const { return m_axis; }

    // Turns a solid made along z, centred on the origin, onto the axis
    // (0 x, 1 y, 2 z) and moves it by centre plus half the offset, which is
    // height along that axis (none for another axis value). Shared by the
    // cone and the cylinder; false when a move fails.
    static bool orientAlongAxis(Modeller::Body& body, int32_t axis, double height,
                                const Modeller::Vec3& centre);

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_center;
    ExpressionValue m_bottomRadius;
    ExpressionValue m_height;
    ExpressionValue m_topRadius;
    int32_t m_axis = 2;
};
