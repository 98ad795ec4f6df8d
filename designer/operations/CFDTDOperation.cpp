/*
 * Holds what the geometry operations have in common: their XML form, their links to models and a
 * coordinate system, and helpers for expressions and points. Loading takes two steps: readXml sets
 * the name and id, and resolveLinks later turns the stored ids into pointers, so the objects they
 * name must be in the lists by then. The source links then feed collectAffectedModels, and
 * writeXml turns the links back into ids.
 */
#include "CFDTDOperation.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <cstdio>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDUtility.h"
#include "frame/ExpressionValue.h"
#include "CFDTDRelativeCS.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

CFDTDOperation::CFDTDOperation(const QString& name, CFDTDRelativeCS* relativeCS)
    : CFDTDObject(name), m_relativeCS(relativeCS)
{
}

CFDTDOperation::~CFDTDOperation()
{
    // The lists hold references only, so they are emptied with false, as everywhere in this class.
    m_targets.clear(false);
    m_sources.clear(false);
}

QStringList CFDTDOperation::referencedParameters() const { return QStringList(); }

void CFDTDOperation::substituteParameters(const QMap<QString, QString>&) {}

void CFDTDOperation::readXml(const QDomElement& element)
{
    setName(SceneReading::attribute(element, QStringLiteral("name")));
    setId(SceneNumbers::wholeNumber(element, "id"));
}

namespace {

QDomElement writeModels(QDomDocument& document, const QString& listTag, const QString& itemTag,
                        const CFDTDObjectList& models)
{
    QDomElement list = document.createElement(listTag);
    for (int i = 0; i < models.count(); ++i) {
        QDomElement item = document.createElement(itemTag);
        item.setAttribute(QStringLiteral("id"), models.at(i)->id());
        list.appendChild(item);
    }
    return list;
}

// Goes through every listTag child, so the items of several such lists end up in out together, in
// document order. An id named twice is linked twice. Without models the elements are still walked,
// but nothing is linked.
void linkModels(const QDomElement& element, const QString& listTag, const QString& itemTag,
                CFDTDObjectList* models, CFDTDObjectList& out)
{
    for (QDomElement list = element.firstChildElement(listTag); !list.isNull();
         list = list.nextSiblingElement(listTag)) {
        SceneReading::take(list); // an empty list is read too
        for (QDomElement item = list.firstChildElement(itemTag); !item.isNull();
             item = item.nextSiblingElement(itemTag)) {
            if (!models)
                continue;
            if (CFDTDObject* model = models->findById(SceneNumbers::wholeNumber(item, "id")))
                out.append(model);
        }
    }
}

} // namespace

void CFDTDOperation::resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                                  CFDTDObjectList* models)
{
    // Emptying the lists first makes a repeated call replace the links instead of doubling them.
    m_sources.clear(false);
    m_targets.clear(false);

    const int32_t csId = SceneNumbers::wholeNumber(element, "relativeCS");
    m_relativeCS = nullptr;
    if (csId != -1 && coordinateSystems)
        m_relativeCS = dynamic_cast<CFDTDRelativeCS*>(coordinateSystems->findById(csId));
    // An id counts as unknown when no object has it, when the object found is not a
    // CFDTDRelativeCS, or when there is no list to search. Only -1 means that no system was asked
    // for.
    m_unknownSystem = csId != -1 && !m_relativeCS;
    m_unknownSystemId = csId;
    m_unknownSystemLine = element.lineNumber();
    // The search keeps the operation from being entered twice when links are resolved again.
    if (m_relativeCS && m_relativeCS->operations().indexOf(this) < 0)
        m_relativeCS->operations().append(this);

    linkModels(element, QStringLiteral("Sources"), QStringLiteral("Source"), models, m_sources);
    linkModels(element, QStringLiteral("Targets"), QStringLiteral("Target"), models, m_targets);
}

QDomElement CFDTDOperation::writeXml(QDomDocument& document) const
{
    QDomElement element = document.createElement(QStringLiteral("Operation"));
    element.setAttribute(QStringLiteral("name"), name());
    element.setAttribute(QStringLiteral("id"), id());
    element.setAttribute(QStringLiteral("relativeCS"), m_relativeCS ? m_relativeCS->id() : -1);
    element.appendChild(writeModels(document, QStringLiteral("Sources"), QStringLiteral("Source"), m_sources));
    element.appendChild(writeModels(document, QStringLiteral("Targets"), QStringLiteral("Target"), m_targets));
    return element;
}

// Each source is replaced by the models it ends up in, and the indexOf test keeps each model once,
// in order of first appearance: if two sources both end up in C, out holds C once.
void CFDTDOperation::collectAffectedModels(CFDTDObjectList& out)
{
    out.clear(false);
    CFDTDObjectList merged;
    for (int i = 0; i < m_sources.count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(m_sources.at(i));
        if (model) {
            model->collectSourceModels(merged);
        } else {
            // A source that is not a CFDTDModel stands for itself. The list may still hold the
            // models of the source before, so it is emptied first.
            merged.clear(false);
            merged.append(m_sources.at(i));
        }
        for (int k = 0; k < merged.count(); ++k) {
            if (out.indexOf(merged.at(k)) < 0)
                out.append(merged.at(k));
        }
    }
}

void CFDTDOperation::collectNames(const QString& text, QMap<QString, double>& names)
{
    if (text.isEmpty())
        return;
    // The names are a by-product of evaluating the text; the resulting number is not used.
    double ignored = 0.0;
    CFDTDUtility::evaluateExpression(text, names, ignored, true, false);
}

// Only the three coordinate texts are looked at, since the evaluated numbers beside them no longer
// show which parameters they came from.
void CFDTDOperation::collectNames(const ExpressionPoint& point, QMap<QString, double>& names)
{
    collectNames(point.sx, names);
    collectNames(point.sy, names);
    collectNames(point.sz, names);
}

QStringList CFDTDOperation::nameList(const QMap<QString, double>& names) const
{
    QStringList out;
    collectMapKeys(names, out);
    return out;
}

QString CFDTDOperation::numberText(double value)
{
    // The shortest form writes 0.1 as "0.1", where a fixed 17 digits would give
    // 0.10000000000000001.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Writes each coordinate as its number, its expression text and its unit, so the expression is
// kept beside the value it gave.
void CFDTDOperation::writePoint(QDomDocument& document, QDomElement& parent, const QString& tag,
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

void CFDTDOperation::consoleLine(const QString& text)
{
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // for the whole fputs call. Keeping the pointer in a variable for later use would leave it
    // dangling.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}
