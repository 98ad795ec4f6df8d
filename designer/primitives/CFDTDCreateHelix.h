#pragma once

#include "CFDTDCreate1D.h"

// A coil wound around the straight axis from "AxisStart" to "AxisEnd":
// radius "Radius", advancing "ThreadDistance" per turn, starting along
// "StartDirection" from the axis. Made of one edge per full turn and a last
// edge for the rest of the axis.
class CFDTDCreateHelix : public CFDTDCreate1D {
public:
    explicit CFDTDCreateHelix(CFDTDRelativeCS* relativeCS = nullptr);

    // Null for a thread distance of 0 or below; otherwise the edges the
    // modeller made, joined into one wire (null when it made none).
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_axisStart;
    ExpressionPoint m_axisEnd;
    ExpressionPoint m_startDirection;
    ExpressionValue m_radius;
    ExpressionValue m_threadDistance;
    bool m_rightHanded = false;
};
