#pragma once

#include "CFDTDCreate1D.h"

// One straight segment from "RefPoint" along the coordinate axis "axis"
// selects, of the signed "Length"; "inverse" runs it from the far end back
// to the reference point.
class CFDTDCreatePlumbline : public CFDTDCreate1D {
public:
    explicit CFDTDCreatePlumbline(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    bool isInverse() const { return m_inverse; }
    int32_t axis() const { return m_axis; }

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_refPoint;
    int32_t m_axis = 0;
    ExpressionValue m_length;
    bool m_inverse = true;
};
