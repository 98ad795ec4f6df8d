#include "CFDTDEnvironment.h"
#include "SceneNumbers.h"
#include "SceneReading.h"

#include <QDomElement>
#include <QDomNode>

namespace {

int32_t intAttribute(const QDomElement& element, const char* name)
{
    return SceneNumbers::wholeNumber(element, name);
}

QStringList nameValues(const QDomElement& element)
{
    QStringList values;
    for (QDomElement child = element.firstChildElement(QStringLiteral("Name")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Name"))) {
        SceneReading::take(child);
        values.append(SceneReading::attribute(child, QStringLiteral("value")));
    }
    return values;
}

} // namespace

CFDTDEnvironment::CFDTDEnvironment(const QString& fileName) : m_fileName(fileName) {}

CFDTDEnvironment::~CFDTDEnvironment() = default;

void CFDTDEnvironment::readXml(const QDomNode& node)
{
    for (QDomElement child = node.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Units")) {
            SceneReading::take(child);
            for (QDomElement unit = child.firstChildElement(QStringLiteral("Unit")); !unit.isNull();
                 unit = unit.nextSiblingElement(QStringLiteral("Unit"))) {
                // A unit of another kind is known and not used.
                SceneReading::take(unit);
                if (SceneReading::attribute(unit, QStringLiteral("name")) == QLatin1String("length"))
                    m_lengthUnit = intAttribute(unit, "value");
            }
        } else if (tag == QLatin1String("Grid")) {
            m_gridSize = SceneNumbers::number(child, "size");
            m_gridUnit = intAttribute(child, "unit");
        } else if (tag == QLatin1String("WorkDir")) {
            SceneReading::take(child);
            m_workDir = SceneReading::attribute(child, QStringLiteral("value"));
        } else if (tag == QLatin1String("OpenHistory")) {
            m_openHistory = nameValues(child);
        } else if (tag == QLatin1String("Libraries")) {
            m_libraries = nameValues(child);
        } else if (tag == QLatin1String("Paste")) {
            for (QDomElement item = child.firstChildElement(QStringLiteral("Parameters")); !item.isNull();
                 item = item.nextSiblingElement(QStringLiteral("Parameters")))
                m_pasteCloneParameters = intAttribute(item, "clone") != 0;
        } else if (tag == QLatin1String("Engine")) {
            for (QDomElement item = child.firstChildElement(QStringLiteral("Compatibility")); !item.isNull();
                 item = item.nextSiblingElement(QStringLiteral("Compatibility"))) {
                m_compatibilityVersion = intAttribute(item, "version");
                if (m_compatibilityVersion < 16)
                    m_compatibilityVersion = 19;
            }
        } else if (tag == QLatin1String("Preview")) {
            for (QDomElement item = child.firstChildElement(QStringLiteral("MoveRotate")); !item.isNull();
                 item = item.nextSiblingElement(QStringLiteral("MoveRotate")))
                m_fastMoveRotate = intAttribute(item, "fast") != 0;
        }
    }
}
