#pragma once

#include "CFDTDOperationMulti.h"

// "Intersect": the body of the source model keeps only the part that lies in every target body.
// The targets' bodies are used up (the building model releases them).
class CFDTDOperationIntersect : public CFDTDOperationMulti {
public:
    CFDTDOperationIntersect() : CFDTDOperationMulti(QStringLiteral("Intersect"), nullptr) {}

    Modeller::Body apply(CFDTDModel* model, int faceIndex = -1) override;
};
