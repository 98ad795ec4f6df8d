#pragma once

#include <QString>
#include <QStringList>

#include "frame/CFDTDObjectList.h"

class CFDTDRelativeCS;
class QDomDocument;
class QDomElement;

// The project's coordinate systems, every parent before its children. The
// list owns the systems it reads.
class CFDTDRelativeCSList : public CFDTDObjectList {
public:
    CFDTDRelativeCSList();
    ~CFDTDRelativeCSList() override;

    // Reads the "Coordinates" element (a null element gives an empty list)
    // and returns the root system: the last "Coordinate" in document order
    // without a "reference". A reference to an unknown system and a cycle of
    // references are reported (warnings(), and a console line each); the
    // system whose link is dropped is a root in the global frame, and it is
    // returned when the project has no other root. Null when the list is
    // empty.
    CFDTDRelativeCS* readXml(const QDomElement& coordinates);

    // The "Coordinates" element: one "Coordinate" per system in list order,
    // with the values as read.
    QDomElement writeXml(QDomDocument& document) const override;

    // The problems the last readXml found, one line each.
    const QStringList& warnings() const { return m_warnings; }

private:
    void warn(const QString& text);
    QStringList m_warnings;
};
