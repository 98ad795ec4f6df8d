#include "CFDTDSourceFaces.h"

#include <QDomElement>

#include "frame/CFDTDObjectList.h"
#include "frame/SceneNumbers.h"

void CFDTDSourceFaces::read(const QDomElement& element)
{
    m_indices.clear();
    for (QDomElement list = element.firstChildElement(QStringLiteral("Sources")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("Sources"))) {
        for (QDomElement item = list.firstChildElement(QStringLiteral("Source")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("Source")))
            m_indices.append(SceneNumbers::wholeNumber(item, "face"));
    }
}

void CFDTDSourceFaces::pair(const QDomElement& element, CFDTDObjectList* models)
{
    m_indices.clear();
    for (QDomElement list = element.firstChildElement(QStringLiteral("Sources")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("Sources"))) {
        for (QDomElement item = list.firstChildElement(QStringLiteral("Source")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("Source"))) {
            if (models && models->findById(SceneNumbers::wholeNumber(item, "id")))
                m_indices.append(SceneNumbers::wholeNumber(item, "face"));
        }
    }
}

void CFDTDSourceFaces::write(QDomElement& element) const
{
    int next = 0;
    QDomElement list = element.firstChildElement(QStringLiteral("Sources"));
    for (QDomElement item = list.firstChildElement(QStringLiteral("Source")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("Source")), ++next)
        item.setAttribute(QStringLiteral("face"), next < m_indices.size() ? m_indices.at(next) : -1);
}
