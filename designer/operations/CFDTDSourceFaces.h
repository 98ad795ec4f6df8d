#pragma once

#include <QVector>
#include <cstdint>

class QDomElement;
class CFDTDObjectList;

// The face chosen for each source model of an operation: the "face"
// attribute of each "Source" child of "Sources", one entry per source, in
// document order. Entries stay paired with the operation's source list: a
// "Source" whose id names no model drops its face along with the model.
class CFDTDSourceFaces {
public:
    // Every "Source" of every "Sources" child: its "face" (0 when absent).
    void read(const QDomElement& element);
    // Keeps the entries of the "Source" elements whose "id" names a model of
    // models (as the link pass keeps the models themselves).
    void pair(const QDomElement& element, CFDTDObjectList* models);
    // Sets "face" on each "Source" child of element's "Sources" child, in
    // order: the next entry, or -1 once the entries are used up.
    void write(QDomElement& element) const;

    const QVector<int32_t>& indices() const { return m_indices; }
    int count() const { return m_indices.size(); }
    int32_t at(int i) const { return m_indices.at(i); }

private:
    QVector<int32_t> m_indices;
};
