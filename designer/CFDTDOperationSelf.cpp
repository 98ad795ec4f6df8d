#include "CFDTDOperationSelf.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>

#include "CFDTDGroup.h"
#include "CFDTDRelativeCS.h"
#include "CFDTDSingle.h"
#include "CFDTDUtility.h"
#include "ExpressionValue.h"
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

void CFDTDOperationSelf::collectNames(const QString& text, QMap<QString, double>& names)
{
    if (text.isEmpty())
        return;
    double ignored = 0.0;
    CFDTDUtility::evaluateExpression(text, names, ignored, true, false);
}

void CFDTDOperationSelf::collectNames(const ExpressionPoint& point, QMap<QString, double>& names)
{
    collectNames(point.sx, names);
    collectNames(point.sy, names);
    collectNames(point.sz, names);
}

QStringList CFDTDOperationSelf::nameList(const QMap<QString, double>& names) const
{
    QStringList out;
    collectMapKeys(names, out);
    return out;
}

QString CFDTDOperationSelf::numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void CFDTDOperationSelf::writePoint(QDomDocument& document, QDomElement& parent, const QString& tag,
                                    const ExpressionPoint& point)
{
    QDomElement e = document.createElement(tag);
    e.setAttribute(QStringLiteral("x"), numberText(point.x));
    e.setAttribute(QStringLiteral("sx"), point.sx);
    e.setAttribute(QStringLiteral("ux"), point.ux);
    e.setAttribute(QStringLiteral("y"), numberText(point.y));
    e.setAttribute(QStringLiteral("sy"), point.sy);
    e.setAttribute(QStringLiteral("uy"), point.uy);
    e.setAttribute(QStringLiteral("z"), numberText(point.z));
    e.setAttribute(QStringLiteral("sz"), point.sz);
    e.setAttribute(QStringLiteral("uz"), point.uz);
    parent.appendChild(e);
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
