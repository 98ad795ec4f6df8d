#include "CFDTDOperationSubtract.h"

Modeller::Body CFDTDOperationSubtract::apply(CFDTDModel* model, int)
{
    combineTargets(model, Combination::Subtract);
    return Modeller::Body();
}
