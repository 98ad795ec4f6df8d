#pragma once

#include "operations/CFDTDOperationCreate.h"

// Head of a group model's history; makes no body (the group's body comes
// from its members).
class CFDTDCreateGroup : public CFDTDOperationCreate {
public:
    CFDTDCreateGroup() : CFDTDOperationCreate(QStringLiteral("CreateGroup"), nullptr) {}

    Modeller::Body apply(CFDTDModel*, int = -1) override { return Modeller::Body(); }
};
