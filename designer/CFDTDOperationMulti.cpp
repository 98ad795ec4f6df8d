#include "CFDTDOperationMulti.h"

#include "CFDTDGroup.h"
#include "CFDTDSingle.h"
#include "Modeller_Ops.h"

void CFDTDOperationMulti::releaseTargetBodies()
{
    CFDTDObjectList& list = targets();
    for (int i = 0; i < list.count(); ++i) {
        if (auto* single = dynamic_cast<CFDTDSingle*>(list.at(i)))
            single->releaseBody();
        else if (auto* group = dynamic_cast<CFDTDGroup*>(list.at(i)))
            group->releaseBodies();
    }
}

void CFDTDOperationMulti::combineTargets(CFDTDModel* model, Combination combination)
{
    if (!model || sources().indexOf(model) < 0)
        return;
    CFDTDObjectList& list = targets();
    if (list.count() == 0)
        return;
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!single)
        return; // a group model is never combined
    Modeller::Body blank = single->body();
    for (int i = 0; i < list.count(); ++i) {
        auto* target = dynamic_cast<CFDTDSingle*>(list.at(i));
        if (!target || !target->hasBody() || blank.isNull())
            continue;
        Modeller::Body tool;
        if (!Modeller::copyBody(target->body(), tool).ok())
            continue;
        switch (combination) {
        case Combination::Unite: Modeller::unite(tool, blank); break;
        case Combination::Subtract: Modeller::subtract(tool, blank); break;
        case Combination::Intersect: Modeller::intersect(tool, blank); break;
        }
    }
    single->setBody(blank);
}
