#pragma once

#include "CFDTDCreate3D.h"

// Solid sphere from its centre and radius; a radius below 1e-5 makes none.
class CFDTDCreateSphere : public CFDTDCreate3D {
public:
    explicit CFDTDCreateSphere(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_center;
    ExpressionValue m_radius;
};
