#include "CFDTDOperationUnite.h"

Modeller::Body CFDTDOperationUnite::apply(CFDTDModel* model, int)
{
    combineTargets(model, Combination::Unite);
    return Modeller::Body();
}
