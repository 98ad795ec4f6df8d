#pragma once

#include <QString>

#include "CFDTDCreate1D.h"

// A flat spiral around "Center" in the plane normal to the local axis
// "axis" (0 x, 1 y, 2 z), starting along "StartDirection" at radius
// "StartRadius" and growing by "Width" per turn, over "angle" degrees. Made
// of one edge per full turn and a last edge for the rest of the angle.
class CFDTDCreateSpiral : public CFDTDCreate1D {
public:
    explicit CFDTDCreateSpiral(CFDTDRelativeCS* relativeCS = nullptr);

    // Null, with a warning naming the model, for an angle of 0 or below;
    // otherwise the edges the modeller made, joined into one wire (null
    // when it made none).
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_centre;
    ExpressionPoint m_startDirection;
    ExpressionValue m_width;
    ExpressionValue m_startRadius;
    double m_angle = 0.0;
    QString m_angleExpression;
    bool m_rightHanded = false;
    int32_t m_axis = 0;
};
