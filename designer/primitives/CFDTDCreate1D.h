#pragma once

#include "operations/CFDTDOperationCreate.h"

// Base of the primitives that make wires.
class CFDTDCreate1D : public CFDTDOperationCreate {
public:
    CFDTDCreate1D(const QString& name, CFDTDRelativeCS* relativeCS)
        : CFDTDOperationCreate(name, relativeCS)
    {
    }
};
