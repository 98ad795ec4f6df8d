#include "CFDTDOperationMulti.h"

#include <cstdio>

#include "frame/CFDTDGroup.h"
#include "frame/CFDTDSingle.h"
#include "Modeller_Ops.h"

namespace {

void warn(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

} // namespace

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
        Modeller::Outcome outcome = Modeller::Outcome::success();
        switch (combination) {
        case Combination::Unite: outcome = Modeller::unite(tool, blank); break;
        case Combination::Subtract: outcome = Modeller::subtract(tool, blank); break;
        case Combination::Intersect: outcome = Modeller::intersect(tool, blank); break;
        }
        if (!outcome.ok())
            warn(QStringLiteral("Warning: combining model %1 into model %2 failed: %3; model %1 is passed over.")
                     .arg(target->name(), single->name(), QString::fromStdString(outcome.message())));
    }
    single->setBody(blank);
}
