#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "frame/CFDTDObject.h"
#include "frame/CFDTDObjectList.h"
#include "Modeller_Entity.h"

class QDomDocument;
class QDomElement;
struct ExpressionPoint;
class CFDTDModel;
class CFDTDRelativeCS;

// Base of every geometry operation: an operation name and id, the Sources
// and Targets model lists (references only) and the relative coordinate
// system the operation is placed in (not owned; may be null).
class CFDTDOperation : public CFDTDObject {
public:
    CFDTDOperation(const QString& name, CFDTDRelativeCS* relativeCS);
    ~CFDTDOperation() override;

    // Names of the project parameters the operation's expressions use; the
    // base uses none.
    virtual QStringList referencedParameters() const;

    // Rewrites parameter names in the operation's expressions; the base has
    // none.
    virtual void substituteParameters(const QMap<QString, QString>& replacements);

    // Reads "name" and "id" of the "Operation" element (a missing or
    // malformed id reads as 0).
    void readXml(const QDomElement& element) override;

    // The "Operation" element of the operation: "name", "id", "relativeCS"
    // (the system's id, -1 without one), then a "Sources" child with one
    // "Source" per source model and a "Targets" child with one "Target" per
    // target model, each with the model's "id", in list order. Derived
    // classes call this first and add their own attributes and children.
    QDomElement writeXml(QDomDocument& document) const override;

    // Links the operation: "relativeCS" names its coordinate system in
    // coordinateSystems (-1: none; an unknown id: none), and the "Source"
    // children of "Sources" and "Target" children of "Targets" name models
    // of models by id (unknown ids are skipped). A system that is found
    // records the operation as placed in it.
    virtual void resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                              CFDTDObjectList* models);

    // Builds or changes geometry. Primitives return a new body, which the
    // caller owns, and ignore model and index.
    virtual Modeller::Body apply(CFDTDModel* model, int index = -1) = 0;

    // Appends to out (emptied first), for every Source model of the
    // operation, the models it is finally merged into
    // (CFDTDModel::collectSourceModels) that out does not hold yet.
    virtual void collectAffectedModels(CFDTDObjectList& out);

    CFDTDRelativeCS* relativeCS() const { return m_relativeCS; }
    // Whether resolveLinks found a "relativeCS" id that names no system of
    // the project (the operation is then placed in none, and nothing builds
    // it); the id and the element's line.
    bool hasUnknownSystem() const { return m_unknownSystem; }
    int32_t unknownSystemId() const { return m_unknownSystemId; }
    int unknownSystemLine() const { return m_unknownSystemLine; }
    void setRelativeCS(CFDTDRelativeCS* relativeCS) { m_relativeCS = relativeCS; }
    CFDTDObjectList& sources() { return m_sources; }
    CFDTDObjectList& targets() { return m_targets; }

protected:
    // Adds the parameter names a text (when not empty) or a point's texts
    // use to names.
    static void collectNames(const QString& text, QMap<QString, double>& names);
    static void collectNames(const ExpressionPoint& point, QMap<QString, double>& names);
    // The collected names, ascending.
    QStringList nameList(const QMap<QString, double>& names) const;

    // A number as text, in the shortest form that reads back to the same
    // double.
    static QString numberText(double value);
    // Appends a point element with "x", "sx", "ux", "y", "sy", "uy", "z",
    // "sz", "uz" to parent.
    static void writePoint(QDomDocument& document, QDomElement& parent, const QString& tag,
                           const ExpressionPoint& point);
    // Prints one line on the console (the text is not a format).
    static void consoleLine(const QString& text);

private:
    CFDTDObjectList m_sources;
    CFDTDObjectList m_targets;
    CFDTDRelativeCS* m_relativeCS;
    bool m_unknownSystem = false;
    int32_t m_unknownSystemId = -1;
    int m_unknownSystemLine = 0;
};
