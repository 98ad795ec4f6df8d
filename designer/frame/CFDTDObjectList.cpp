#include "CFDTDObjectList.h"

#include <QDomDocument>
#include <QDomElement>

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
