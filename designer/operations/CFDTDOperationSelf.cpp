#include "CFDTDOperationSelf.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>

#include "frame/CFDTDGroup.h"
#include "CFDTDRelativeCS.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/ExpressionValue.h"
#include "Modeller_Ops.h"

Modeller::Matrix3 CFDTDOperationSelf::systemRotation() const
{
    return relativeCS() ? relativeCS()->rotation() : Modeller::Matrix3::identity();
}

Modeller::Vec3 CFDTDOperationSelf::systemOrigin() const
{
    return relativeCS() ? relativeCS()->globalOrigin() : Modeller::Vec3();
}

bool CFDTDOperationSelf::transformModel(CFDTDModel* model, const Modeller::Transform& transform)
{
    bool ok = true;
    if (auto* single = dynamic_cast<CFDTDSingle*>(model)) {
        if (!single->hasBody())
            return true;
        Modeller::Body moved = single->body();
        ok = Modeller::transformEntity(moved, transform).ok();
        if (ok)
            single->setBody(moved);
    } else if (auto* group = dynamic_cast<CFDTDGroup*>(model)) {
        for (Modeller::Body* body : group->bodies())
            ok = Modeller::transformEntity(*body, transform).ok() && ok;
    }
    return ok;
}

void CFDTDOperationSelf::substitute(QString& text, const QMap<QString, QString>& replacements)
{
    if (!text.isEmpty())
        text = CFDTDUtility::substituteParameters(text, replacements);
}

void CFDTDOperationSelf::substitute(ExpressionPoint& point, const QMap<QString, QString>& replacements)
{
    substitute(point.sx, replacements);
    substitute(point.sy, replacements);
    substitute(point.sz, replacements);
}
