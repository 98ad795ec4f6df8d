#include "CFDTDObject.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDObject::CFDTDObject(const QString& name) : m_name(name) {}

CFDTDObject::~CFDTDObject() = default;

std::unique_ptr<CFDTDObject> CFDTDObject::clone() const
{
    return nullptr;
}

void CFDTDObject::readXml(const QDomElement&) {}

QDomElement CFDTDObject::writeXml(QDomDocument&) const
{
    return QDomElement();
}

void CFDTDObject::collectMapKeys(const QMap<QString, double>& map, QStringList& out) const
{
    out.clear();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.append(it.key());
}
