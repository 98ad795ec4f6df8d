#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_set>
#include <vector>

// An ordered array of pointers with one built-in cursor.
//
// The cursor is shared by every walk over the list: first()/next() and
// last()/previous() move it, and so do indexOf(). A walk nested inside
// another walk over the same list changes where the outer walk goes on, so
// nested walks use different lists.
//
// A list constructed with owns == true deletes its entries when it is
// destroyed or cleared with deletion; each distinct pointer is deleted once,
// even when it stands in the list more than once. A list that does not own
// its entries never deletes them. An untyped list (T = void) cannot know how
// its entries were made and never deletes them.
template <typename T>
class CFDTDList {
public:
    explicit CFDTDList(bool owns) : m_owns(owns) {}
    CFDTDList(const CFDTDList&) = delete;
    CFDTDList& operator=(const CFDTDList&) = delete;
    virtual ~CFDTDList() { destroyOwned(); }

    // Reorders the entries; the plain list keeps its order.
    virtual void sort() {}

    bool ownsItems() const { return m_owns; }
    int count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // Entry at a position, null outside 0 .. count()-1. Leaves the cursor.
    T* at(int index) const
    {
        if (index < 0 || index >= count())
            return nullptr;
        return m_items[static_cast<std::size_t>(index)];
    }

    T* first()
    {
        m_cursor = 0;
        return m_items.empty() ? nullptr : m_items.front();
    }

    T* last()
    {
        if (m_items.empty()) {
            m_cursor = 0;
            return nullptr;
        }
        m_cursor = m_items.size() - 1;
        return m_items.back();
    }

    // The entry after the cursor; null (cursor unchanged) when the cursor is
    // on the last entry or at the end.
    T* next()
    {
        if (m_cursor + 1 >= m_items.size())
            return nullptr;
        ++m_cursor;
        return m_items[m_cursor];
    }

    // The entry before the cursor; null (cursor unchanged) when the cursor is
    // on the first entry. From the end position it returns the last entry.
    T* previous()
    {
        if (m_cursor == 0 || m_items.empty())
            return nullptr;
        if (m_cursor > m_items.size())
            m_cursor = m_items.size();
        --m_cursor;
        return m_items[m_cursor];
    }

    // Position of the first entry equal to item, -1 when absent. The cursor
    // ends on the found entry, or at the end.
    int indexOf(const T* item)
    {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i] == item) {
                m_cursor = i;
                return static_cast<int>(i);
            }
        }
        m_cursor = m_items.size();
        return -1;
    }

    void append(T* item)
    {
        m_items.push_back(item);
        m_cursor = m_items.size();
    }

    // Empties the list. With deleteItems the entries are deleted too, but only
    // when the list owns them.
    void clear(bool deleteItems)
    {
        if (deleteItems)
            destroyOwned();
        m_items.clear();
        m_cursor = 0;
    }

protected:
    // Direct access for subclasses that reorder the entries (sort).
    std::vector<T*>& items() { return m_items; }

    // Cursor placement for the walks built on top of the list.
    void setCursor(std::size_t position) { m_cursor = position; }

private:
    void destroyOwned()
    {
        if constexpr (!std::is_void_v<T>) {
            if (!m_owns)
                return;
            std::unordered_set<T*> done;
            for (T* item : m_items) {
                if (item && done.insert(item).second)
                    delete item;
            }
        }
        m_items.clear();
        m_cursor = 0;
    }

    std::vector<T*> m_items;
    bool m_owns;
    std::size_t m_cursor = 0; // == m_items.size() means "at the end"
};
