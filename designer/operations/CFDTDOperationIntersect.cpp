#include "CFDTDOperationIntersect.h"

Modeller::Body CFDTDOperationIntersect::apply(CFDTDModel* model, int)
{
    combineTargets(model, Combination::Intersect);
    return Modeller::Body();
}
