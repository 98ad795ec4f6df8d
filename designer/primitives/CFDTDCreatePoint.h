#pragma once

#include "CFDTDCreate0D.h"

// A body that is the single point "Position".
class CFDTDCreatePoint : public CFDTDCreate0D {
public:
    explicit CFDTDCreatePoint(CFDTDRelativeCS* relativeCS = nullptr);

    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

protected:
    Parameters parameters() const override;

private:
    ExpressionPoint m_position;
};
