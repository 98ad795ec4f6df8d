#pragma once

#include <QStringList>
#include <memory>

#include "frame/CFDTDObjectList.h"

class CFDTDModelList;
class CFDTDOperation;
class QDomElement;

// The operations of a project, in document order; the list owns them.
class CFDTDOperationList : public CFDTDObjectList {
public:
    CFDTDOperationList();
    ~CFDTDOperationList() override;

    // The operation of a tag ("CreateCuboid", "Move", "Unite", ...), with
    // its defaults; null for a tag this builder does not make (tags compare
    // case-sensitively).
    static std::unique_ptr<CFDTDOperation> createOperation(const QString& tag);

    // The factory: empties the list (deleting nothing), then creates one operation for every
    // "Operation" child whose "name" is a known tag, reads it from the
    // element and appends it. Other elements are skipped.
    void readXml(const QDomElement& operations);
    // One text for every operation of the last read whose id an earlier
    // operation of the read already has, naming both elements and their
    // lines.
    const QStringList& idFaults() const { return m_idFaults; }

    // Stores the two lists, then links every operation from the element it
    // was read from (its coordinate system, sources and targets).
    void resolveLinks(const QDomElement& operations, CFDTDObjectList* relativeCSList,
                      CFDTDModelList* modelList);

    // The names of every parameter the operations use, directly or through
    // other parameters (the value texts of the model list's parameter
    // table), in order of first appearance.
    QStringList referencedParameters() const;

    // Fills out (emptied first) with the models to rebuild when the named
    // parameters change.
    void affectedModels(const QStringList& changedNames, CFDTDObjectList& out);

    CFDTDModelList* modelList() const { return m_modelList; }
    CFDTDObjectList* relativeCSList() const { return m_relativeCSList; }

private:
    QStringList extendedNames(const CFDTDOperation* operation) const;

    CFDTDModelList* m_modelList = nullptr;
    CFDTDObjectList* m_relativeCSList = nullptr;
    QStringList m_idFaults;
};
