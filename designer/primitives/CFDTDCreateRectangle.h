#pragma once

#include "CFDTDCreate2D.h"

// Rectangular sheet from a corner ("RefPoint") and two signed side lengths
// in the coordinate plane normal to "axis" (0 x, 1 y, 2 z).
class CFDTDCreateRectangle : public CFDTDCreate2D {
public:
    explicit CFDTDCreateRectangle(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    int32_t axis() const { return m_axis; }

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_refPoint;
    ExpressionValue m_width;
    ExpressionValue m_height;
    int32_t m_axis = 0;
};
