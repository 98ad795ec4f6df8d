#include "CFDTDOperationCover.h"

#include "frame/CFDTDGroup.h"
#include "frame/CFDTDSingle.h"
#include "Modeller_Advanced.h"
#include "Modeller_Ops.h"

CFDTDOperationCover::CFDTDOperationCover() : CFDTDOperationSelf(QStringLiteral("Cover"), nullptr) {}

namespace {

// Covers a trial copy; the body takes the copy only when it gained a face.
void cover(Modeller::Body& body)
{
    if (body.isNull())
        return;
    Modeller::Body trial;
    if (!Modeller::copyBody(body, trial).ok())
        return;
    bool covered = false;
    if (Modeller::coverPlanarWires(trial, covered).ok() && covered)
        body = trial;
}

} // namespace

Modeller::Body CFDTDOperationCover::apply(CFDTDModel* model, int)
{
    if (auto* single = dynamic_cast<CFDTDSingle*>(model)) {
        if (!single->hasBody())
            return Modeller::Body();
        Modeller::Body body = single->body();
        cover(body);
        single->setBody(body);
    } else if (auto* group = dynamic_cast<CFDTDGroup*>(model)) {
        for (Modeller::Body* body : group->bodies())
            cover(*body);
    }
    return Modeller::Body();
}
