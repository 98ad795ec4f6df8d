#pragma once

#include "operations/CFDTDOperationCreate.h"

// Base of the primitives that make solids.
class CFDTDCreate3D : public CFDTDOperationCreate {
public:
    CFDTDCreate3D(const QString& name, CFDTDRelativeCS* relativeCS)
        : CFDTDOperationCreate(name, relativeCS)
    {
    }
};
