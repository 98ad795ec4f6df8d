#pragma once

#include <QList>

#include "CFDTDCreate2D.h"

// Planar polygon sheet through its corners ("Position" elements inside
// "Positions", in boundary order; the closing side is implied). Fewer than
// three sides make none. The sheet is not marked two-dimensional.
class CFDTDCreatePolygon : public CFDTDCreate2D {
public:
    explicit CFDTDCreatePolygon(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const QList<ExpressionPoint>& vertices() const { return m_vertices; }

private:
    QList<ExpressionPoint> m_vertices;
};
