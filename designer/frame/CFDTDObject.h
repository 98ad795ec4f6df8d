#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "CFDTDList.h"

class QDomDocument;
class QDomElement;

// Base of every project object of the case builder: an integer id, a name
// and the ability to copy itself and to read (and, reserved, write) its own
// XML element.
class CFDTDObject {
public:
    explicit CFDTDObject(const QString& name = QString());
    virtual ~CFDTDObject();

    CFDTDObject(const CFDTDObject&) = delete;
    CFDTDObject& operator=(const CFDTDObject&) = delete;

    // A new object that copies this one; null when the class makes no copies.
    virtual std::unique_ptr<CFDTDObject> clone() const;

    // Reads the object from its element. The base reads nothing; each class
    // reads its own element.
    virtual void readXml(const QDomElement& element);

    // Reserved for writing the object into a project document; the case
    // builder only reads projects. The base returns a null element.
    virtual QDomElement writeXml(QDomDocument& document) const;

    int32_t id() const { return m_id; }
    void setId(int32_t id) { m_id = id; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Untyped attachments; nothing in the case builder puts anything here.
    CFDTDList<void>& attachments() { return m_attachments; }

    // Empties out, then appends every key of map in ascending key order.
    void collectMapKeys(const QMap<QString, double>& map, QStringList& out) const;

private:
    int32_t m_id = -1;
    CFDTDList<void> m_attachments{false};
    QString m_name;
};
