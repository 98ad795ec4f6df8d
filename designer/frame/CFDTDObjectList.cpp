#include "CFDTDObjectList.h"

#include <QDomDocument>
#include <QDomElement>
#include <algorithm>

CFDTDObjectList::CFDTDObjectList() = default;

CFDTDObjectList::~CFDTDObjectList()
{
    m_items.clear(false);
    m_owned.clear();
}

void CFDTDObjectList::clear(bool deleteItems)
{
    m_items.clear(false);
    if (deleteItems)
        m_owned.clear();
}

void CFDTDObjectList::append(CFDTDObject* object)
{
    if (object)
        m_items.append(object);
}

QDomElement CFDTDObjectList::writeXml(QDomDocument& document) const
{
    return document.createElement(QStringLiteral("NULL"));
}

void CFDTDObjectList::appendOwned(std::unique_ptr<CFDTDObject> object)
{
    if (!object)
        return;
    CFDTDObject* raw = object.get();
    if (!ownsObject(raw))
        m_owned.push_back(std::move(object));
    else
        object.release(); // already ours: keep the one owner
    append(raw);
}

bool CFDTDObjectList::ownsObject(const CFDTDObject* object) const
{
    if (!object)
        return false;
    for (const auto& owned : m_owned) {
        if (owned.get() == object)
            return true;
    }
    return false;
}

void CFDTDObjectList::numberItems()
{
    int32_t position = 0;
    for (CFDTDObject* object = m_items.first(); object; object = m_items.next())
        object->setId(position++);
}

CFDTDObject* CFDTDObjectList::findById(int32_t id)
{
    for (CFDTDObject* object = m_items.first(); object; object = m_items.next()) {
        if (object->id() == id)
            return object;
    }
    return nullptr;
}

void CFDTDObjectList::noteRepeatedId(FirstOfId& firstOfId, int32_t id, const QString& place, const QString& why,
                                     QStringList& faults)
{
    const auto first =
        std::find_if(firstOfId.begin(), firstOfId.end(), [&](const auto& entry) { return entry.first == id; });
    if (first != firstOfId.end())
        faults.append(
            QStringLiteral("%1, attribute \"id\": %2 is also the id of %3; %4").arg(place).arg(id).arg(first->second, why));
    else
        firstOfId.emplace_back(id, place);
}
