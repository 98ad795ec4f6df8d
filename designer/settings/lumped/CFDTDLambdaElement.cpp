/*
 * Carries the axis of a lumped element and the helpers through which derived elements read, write
 * and check their values. Reading stores numbers unchecked, so isValid must be asked before a
 * direction or unit is used as an index.
 */
#include "CFDTDLambdaElement.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/ExpressionValue.h"
#include "frame/SceneNumbers.h"

CFDTDLambdaElement::CFDTDLambdaElement(const QString& name) : CFDTDObject(name) {}

CFDTDLambdaElement::~CFDTDLambdaElement() = default;

std::unique_ptr<CFDTDObject> CFDTDLambdaElement::clone() const
{
    // A derived element has to override this to be copied.
    return nullptr;
}

void CFDTDLambdaElement::readXml(const QDomElement& element)
{
    // No range check here: a direction of 7 is kept and written back as 7, and isValid then
    // returns false.
    m_direction = SceneNumbers::wholeNumber(element, "direction");
}

QDomElement CFDTDLambdaElement::writeXml(QDomDocument& document) const
{
    QDomElement element = document.createElement(QStringLiteral("LambdaElement"));
    element.setAttribute(QStringLiteral("direction"), m_direction);
    return element;
}

bool CFDTDLambdaElement::isValid() const
{
    return m_direction >= 0 && m_direction <= 2;
}

void CFDTDLambdaElement::readValue(const QDomElement& element, const char* tag, ExpressionValue& value)
{
    const QString name = QLatin1String(tag);
    // Repeated children overwrite one another, so the last one counts; with none, value is left
    // untouched.
    for (QDomElement child = element.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name)) {
        value.setStoredValue(SceneNumbers::number(child, "value"));
        value.setUnit(SceneNumbers::wholeNumber(child, "unit"));
    }
}

void CFDTDLambdaElement::writeValue(QDomDocument& document, QDomElement& element, const char* tag,
                                    const ExpressionValue& value)
{
    QDomElement child = document.createElement(QLatin1String(tag));
    value.writeXml(child, false);
    element.appendChild(child);
}

bool CFDTDLambdaElement::hasValidUnit(const ExpressionValue& value)
{
    // Unit indices start at 0, so a table of 4 units accepts 0 to 3 and refuses -1 and 4.
    return value.unit() >= 0 && value.unit() < CFDTDUtility::unitTableSize(value.unitScale());
}
