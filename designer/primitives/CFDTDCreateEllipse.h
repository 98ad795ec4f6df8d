#pragma once

#include "CFDTDCreate2D.h"

// Elliptic sheet from its centre, one semi-axis as a vector ("MajorAxis")
// and the ratio of the other semi-axis to it, normal to the coordinate axis
// "axis" selects. The sheet is not marked two-dimensional.
class CFDTDCreateEllipse : public CFDTDCreate2D {
public:
    explicit CFDTDCreateEllipse(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_center;
    ExpressionPoint m_majorAxis;
    double m_ratio = 0.0;
    QString m_ratioExpression;
    int32_t m_axis = 0;
};
