#pragma once

#include "CFDTDCreate0D.h"

// A body that is the single point "Position".
class CFDTDCreatePoint : public CFDTDCreate0D {
public:
    explicit CFDTDCreatePoint(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

private:
    ExpressionPoint m_position;
};
