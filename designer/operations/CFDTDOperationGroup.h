#pragma once

#include "CFDTDOperationMulti.h"

// "Group": names a group model (the source) and its members (the targets).
// It changes no body; the group's build reads its lists.
class CFDTDOperationGroup : public CFDTDOperationMulti {
public:
    CFDTDOperationGroup() : CFDTDOperationMulti(QStringLiteral("Group"), nullptr) {}

    Modeller::Body apply(CFDTDModel*, int = -1) override { return Modeller::Body(); }
};
