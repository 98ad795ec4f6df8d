#pragma once

#include "CFDTDOperationSelf.h"
#include "frame/ExpressionValue.h"

// "Move": translates the body (or every body of a group) by a vector given
// in the operation's coordinate system (child "Delta").
class CFDTDOperationMove : public CFDTDOperationSelf {
public:
    explicit CFDTDOperationMove(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void substituteParameters(const QMap<QString, QString>& replacements) override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    // The translation in global axes and project units.
    Modeller::Vec3 globalDelta() const;

    const ExpressionPoint& delta() const { return m_delta; }

private:
    ExpressionPoint m_delta;
};
