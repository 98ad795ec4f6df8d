#pragma once

#include <QList>

#include "CFDTDCreate2D.h"

// Planar polygon sheet through its corners ("Position" elements inside
// "Positions", in boundary order; the closing side is implied). Fewer than
// three sides make none. The sheet is not marked two-dimensional.
class CFDTDCreatePolygon : public CFDTDCreate2D {
public:
    explicit CFDTDCreatePolygon(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const QList<ExpressionPoint>& vertices() const { return m_vertices; }

protected:
    Parameters parameters() const override;

private:
    QList<ExpressionPoint> m_vertices;
};
