#pragma once

#include "operations/CFDTDOperationCreate.h"

// Base of the primitives that make points.
class CFDTDCreate0D : public CFDTDOperationCreate {
public:
    CFDTDCreate0D(const QString& name, CFDTDRelativeCS* relativeCS)
        : CFDTDOperationCreate(name, relativeCS)
    {
    }
};
