#pragma once

#include <cstdint>
#include <memory>

#include "frame/CFDTDObject.h"

class ExpressionValue;

// Base of the lumped elements a model can carry (resistor, capacitor,
// inductor): the axis along which the element acts.
class CFDTDLambdaElement : public CFDTDObject {
public:
    // Along x (direction 0).
    explicit CFDTDLambdaElement(const QString& name = QString());
    ~CFDTDLambdaElement() override;

    // The base makes no copy: null.
    std::unique_ptr<CFDTDObject> clone() const override;

    // Reads "direction" (missing: 0).
    void readXml(const QDomElement& element) override;
    // A new "LambdaElement" element with "direction"; each element renames
    // it and adds its own attributes and children.
    QDomElement writeXml(QDomDocument& document) const override;

    // 0 x, 1 y, 2 z; any other number is kept as read.
    int32_t direction() const { return m_direction; }
    void setDirection(int32_t direction) { m_direction = direction; }

    // Whether the element can be placed: its direction is 0, 1 or 2 and the
    // unit index of every value lies in its table. A value outside these has
    // no meaning and is never used to index a table.
    virtual bool isValid() const;

protected:
    // Reads "value" and "unit" (missing: 0) of every child of element whose
    // tag is tag, into value; the expression text stays.
    static void readValue(const QDomElement& element, const char* tag, ExpressionValue& value);
    // Appends a child tag with "value" and "unit" of value.
    static void writeValue(QDomDocument& document, QDomElement& element, const char* tag, const ExpressionValue& value);
    // Whether the value's unit index lies in its table.
    static bool hasValidUnit(const ExpressionValue& value);

private:
    int32_t m_direction = 0;
};
