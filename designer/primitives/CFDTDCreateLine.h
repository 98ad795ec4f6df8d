#pragma once

#include <QList>

#include "CFDTDCreate1D.h"

// Polyline of straight edges through the points ("Position" elements
// inside "Positions", in curve order); fewer than two points make none.
class CFDTDCreateLine : public CFDTDCreate1D {
public:
    explicit CFDTDCreateLine(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const QList<ExpressionPoint>& positions() const { return m_positions; }

protected:
    Parameters parameters() const override;

private:
    QList<ExpressionPoint> m_positions;
};
