#pragma once

#include "CFDTDExcitation.h"

// A lumped current source: a current impressed on the cells the model's body
// covers, with a main and a differential amplitude. The differential one is
// driven with the differential delay of the common settings; the time signal
// is the project's waveform. The object is named "Current".
class CFDTDExcitationCurrent : public CFDTDExcitation {
public:
    // Current 1 A, differential current 0 A, the common defaults.
    CFDTDExcitationCurrent();
    ~CFDTDExcitationCurrent() override;

    // A new source with both amplitudes and every common setting of this
    // one; its object part is new (named "Current", no id).
    std::unique_ptr<CFDTDObject> clone() const override;

    // The parameter names used by the two amplitude texts, ascending, each
    // once.
    QStringList referencedParameters() const override;
    // Rewrites the two amplitude texts that are not empty.
    void substituteParameters(const QMap<QString, QString>& replacements) override;

    // The common settings, then the children "Current" and "DiffCurrent"
    // ("value", "svalue", "unit"; a missing unit is 0, microamperes).
    void readXml(const QDomElement& element) override;
    // The common element renamed "CurrentExcitation", with the children
    // "Current" and "DiffCurrent".
    QDomElement writeXml(QDomDocument& document) const override;

    // Amplitudes, in the units of g_currentUnitScale.
    const ExpressionValue& current() const { return m_current; }
    const ExpressionValue& diffCurrent() const { return m_diffCurrent; }

private:
    ExpressionValue m_current;
    ExpressionValue m_diffCurrent;
};
