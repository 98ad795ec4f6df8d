#pragma once

#include "CFDTDOperationMulti.h"

// "Unite": the body of the source model becomes its union with the bodies of the targets.
// The targets' bodies are used up (the building model releases them).
class CFDTDOperationUnite : public CFDTDOperationMulti {
public:
    CFDTDOperationUnite() : CFDTDOperationMulti(QStringLiteral("Unite"), nullptr) {}

    Modeller::Body apply(CFDTDModel* model, int faceIndex = -1) override;
};
