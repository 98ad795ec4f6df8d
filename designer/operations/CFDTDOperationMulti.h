#pragma once

#include "frame/CFDTDModel.h"
#include "CFDTDOperation.h"

// Branch of the operations that combine models: the booleans and grouping.
// apply(model, faceIndex) changes the body of the given model (one of the
// sources) using the freshly built bodies of the targets, and returns a null
// body. The building model releases the target bodies right afterwards.
class CFDTDOperationMulti : public CFDTDOperation {
public:
    CFDTDOperationMulti(const QString& name, CFDTDRelativeCS* relativeCS)
        : CFDTDOperation(name, relativeCS)
    {
    }

    // Releases the bodies of every target: a single model's body, a group's
    // member bodies.
    void releaseTargetBodies();

protected:
    enum class Combination { Unite, Subtract, Intersect };

    // The boolean of the three boolean operations: when model is a single
    // model among the sources, a copy of each single target's body in turn
    // is combined, as the tool, into the model's body; the model then keeps
    // the result. Targets without a body and group targets are passed over;
    // a combination the modeller refuses leaves the body as it was and is
    // reported (a console warning naming both models and the reason).
    void combineTargets(CFDTDModel* model, Combination combination);
};
