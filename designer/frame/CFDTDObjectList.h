#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "CFDTDList.h"
#include "CFDTDObject.h"

class QDomDocument;
class QDomElement;

// A collection of project objects: an array of references with one cursor
// (see CFDTDList).
//
// A list holds references to objects that live elsewhere, and may also be
// the owner of objects handed to it with appendOwned(). It never deletes an
// object it does not own: clear(true) deletes the owned objects (each once)
// and drops every reference; destroying the list deletes its owned objects
// only. The same object may be referenced by several lists, but owned by one.
class CFDTDObjectList {
public:
    CFDTDObjectList();
    virtual ~CFDTDObjectList();

    CFDTDObjectList(const CFDTDObjectList&) = delete;
    CFDTDObjectList& operator=(const CFDTDObjectList&) = delete;

    // Empties the list; with deleteItems the objects the list owns are
    // deleted as well. References to objects owned elsewhere are only dropped.
    virtual void clear(bool deleteItems);

    // Adds a reference at the end (a null object is ignored). The cursor is
    // at the end afterwards.
    virtual void append(CFDTDObject* object);

    // Reserved for writing the list into a project document; the base builds
    // an empty element named "NULL".
    virtual QDomElement writeXml(QDomDocument& document) const;

    // Takes ownership of object and appends it (through append()). A null
    // object is ignored.
    void appendOwned(std::unique_ptr<CFDTDObject> object);

    // True when this list owns object.
    bool ownsObject(const CFDTDObject* object) const;

    int count() const { return m_items.count(); }
    CFDTDObject* at(int index) const { return m_items.at(index); }
    CFDTDObject* first() { return m_items.first(); }
    CFDTDObject* next() { return m_items.next(); }
    CFDTDObject* last() { return m_items.last(); }
    CFDTDObject* previous() { return m_items.previous(); }
    int indexOf(const CFDTDObject* object) { return m_items.indexOf(object); }

    // Sets the id of every entry to its position; the cursor ends on the last
    // entry.
    void numberItems();

    // The first entry with the given id, null when none. The cursor ends on
    // the found entry, or on the last entry when none matches.
    CFDTDObject* findById(int32_t id);

protected:
    // The elements read so far, the first of each id with its place.
    using FirstOfId = std::vector<std::pair<int32_t, QString>>;
    // Notes the element at place as a second one of its id in faults,
    // naming the first one and why (the rest of the sentence) the id must be
    // unique; the first of an id is remembered instead.
    static void noteRepeatedId(FirstOfId& firstOfId, int32_t id, const QString& place, const QString& why,
                               QStringList& faults);

private:
    CFDTDList<CFDTDObject> m_items{false};
    std::vector<std::unique_ptr<CFDTDObject>> m_owned;
};
