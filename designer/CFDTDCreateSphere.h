#pragma once

#include "CFDTDCreate3D.h"

// Solid sphere from its centre and radius; a radius below 1e-5 makes none.
class CFDTDCreateSphere : public CFDTDCreate3D {
public:
    explicit CFDTDCreateSphere(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

private:
    ExpressionPoint m_center;
    ExpressionValue m_radius;
};
