#pragma once

#include "CFDTDOperationMulti.h"

// "Subtract": the body of the source model loses what the bodies of the targets cover.
// The targets' bodies are used up (the building model releases them).
class CFDTDOperationSubtract : public CFDTDOperationMulti {
public:
    CFDTDOperationSubtract() : CFDTDOperationMulti(QStringLiteral("Subtract"), nullptr) {}

    Modeller::Body apply(CFDTDModel* model, int faceIndex = -1) override;
};
