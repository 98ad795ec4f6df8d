#pragma once

#include <QList>

#include "CFDTDCreate1D.h"

// One smooth interpolating spline edge through the points ("Position" elements
// inside "Positions", in curve order); fewer than two points make none.
class CFDTDCreateSpline : public CFDTDCreate1D {
public:
    explicit CFDTDCreateSpline(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const QList<ExpressionPoint>& positions() const { return m_positions; }

protected:
    Parameters parameters() const override;

private:
    QList<ExpressionPoint> m_positions;
};
