#pragma once

#include "CFDTDCreate3D.h"

// Box from a corner ("RefPoint") and signed extents along local x, y, z.
class CFDTDCreateCuboid : public CFDTDCreate3D {
public:
    explicit CFDTDCreateCuboid(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const ExpressionPoint& refPoint() const { return m_refPoint; }
    const ExpressionValue& width() const { return m_width; }
    const ExpressionValue& depth() const { return m_depth; }
    const ExpressionValue& height() const { return m_height; }

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_refPoint;
    ExpressionValue m_width;
    ExpressionValue m_depth;
    ExpressionValue m_height;
};
