#pragma once

#include "operations/CFDTDOperationCreate.h"

// Base of the primitives that make sheets.
class CFDTDCreate2D : public CFDTDOperationCreate {
public:
    CFDTDCreate2D(const QString& name, CFDTDRelativeCS* relativeCS)
        : CFDTDOperationCreate(name, relativeCS)
    {
    }
};
