/*
 * Reads the mesh settings a model can carry: a key-point lock mode, or the switch, division,
 * overlap and processor text of a fine-mesh region. Children are matched by tag in document order,
 * so a repeated one overwrites the earlier.
 */
#include "CFDTDMeshAccessory.h"

#include <QDomElement>

#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

void CFDTDMeshAccessory::readXml(const QDomElement&) {}

void CFDTDMeshKeyPoint::readXml(const QDomElement& element)
{
    CFDTDMeshAccessory::readXml(element);
    m_lockMode = SceneNumbers::wholeNumber(element, "lockMode");
}

void CFDTDFineMesh::readXml(const QDomElement& element)
{
    CFDTDMeshAccessory::readXml(element);
    m_enabled = SceneNumbers::wholeNumber(element, "enabled") != 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Division")) {
            // All three counts are replaced together: a Division holding only x = 5 gives 5, 0, 0
            // and not 5, 3, 3.
            m_division = {SceneNumbers::wholeNumber(child, "x"), SceneNumbers::wholeNumber(child, "y"),
                          SceneNumbers::wholeNumber(child, "z")};
        }
        if (tag == QLatin1String("OverlapLayer")) {
            // The order fixes the index: low faces take 0 to 2, high faces 3 to 5.
            const char* names[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
            for (int i = 0; i < 6; ++i)
                m_overlap[static_cast<std::size_t>(i)] = SceneNumbers::wholeNumber(child, names[i]);
        }
        if (tag == QLatin1String("Processor")) {
            SceneReading::take(child);
            m_processor = SceneReading::attribute(child, QStringLiteral("value"), QString());
        }
    }
}
