#pragma once

#include <QList>

#include "CFDTDCreate1D.h"

// Polyline of straight edges through the points ("Position" elements
// inside "Positions", in curve order); fewer than two points make none.
class CFDTDCreateLine : public CFDTDCreate1D {
public:
    explicit CFDTDCreateLine(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const QList<ExpressionPoint>& positions() const { return m_positions; }

private:
    QList<ExpressionPoint> m_positions;
};
