#pragma once

#include "CFDTDCreate3D.h"

// Circular cylinder from the centre of its bottom face, a radius and a
// signed height along the local axis "axis" selects.
class CFDTDCreateCylinder : public CFDTDCreate3D {
public:
    explicit CFDTDCreateCylinder(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    int32_t axis() const { return m_axis; }

private:
    int32_t m_axis = 2;
    ExpressionPoint m_center;
    ExpressionValue m_radius;
    ExpressionValue m_height;
};
