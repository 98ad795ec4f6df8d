#pragma once

#include "CFDTDCreate2D.h"

// Circular disk sheet from its centre and radius, normal to the coordinate
// axis "axis" selects; a radius below 1e-5 makes none.
class CFDTDCreateRound : public CFDTDCreate2D {
public:
    explicit CFDTDCreateRound(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    // (1, 0, 0), (0, 1, 0), (0, 0, 1) for axis 0, 1, 2; zero otherwise.
    static Modeller::Vec3 axisNormal(int32_t axis);

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_center;
    ExpressionValue m_radius;
    int32_t m_axis = 0;
};
