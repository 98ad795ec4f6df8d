#pragma once

#include "CFDTDOperationMulti.h"
#include "frame/ExpressionValue.h"

// "Wrap": lays the outlines of the single targets onto one face of the
// source model's body ("Face" "id": its index in the body's face list),
// starting at the point of the face nearest "BeginPosition" and running
// along "WrapDirection" (its units are not used); the wrapped wires become
// the model's body. Only planar, cylindrical and conical faces take a wrap:
// onto any other face, or when nothing was wrapped, the model keeps its
// body and a console line says so.
class CFDTDOperationWrap : public CFDTDOperationMulti {
public:
    CFDTDOperationWrap();

    QStringList referencedParameters() const override;
    void substituteParameters(const QMap<QString, QString>& replacements) override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    int32_t wrapFace() const { return m_wrapFace; }
    const ExpressionPoint& beginPosition() const { return m_begin; }
    const ExpressionPoint& wrapDirection() const { return m_direction; }

private:
    int32_t m_wrapFace = -1;
    ExpressionPoint m_begin;
    ExpressionPoint m_direction;
};
