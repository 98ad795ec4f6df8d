#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>

#include "frame/CFDTDObject.h"
#include "frame/ExpressionValue.h"

class QDomDocument;
class QDomElement;

// The settings that every source-like accessory of a model shares: its
// excitation group, whether it is a hard source, its orientation, the delays
// of the main and the differential excitation, their phase delays and the
// shift of its reference plane. The settings live on the accessory's own
// element ("VoltageExcitation", "CurrentExcitation", ...).
//
// CFDTDObject is a virtual base, so that a class that is also a port has one
// object part; the most-derived class names it.
class CFDTDECommon : public virtual CFDTDObject {
public:
    // Group -1, soft, positive, both delays 0 ns, both phase delays 0 at
    // 0 GHz, reference plane shifted by 4 cells (mode 0; length 0 m).
    CFDTDECommon();
    ~CFDTDECommon() override;

    // The common settings make no copy of their own: null.
    std::unique_ptr<CFDTDObject> clone() const override;

    // Names of the project parameters the accessory's expression texts use,
    // ascending, each once. The delay, phase and shift texts take no part:
    // the common settings give none.
    virtual QStringList referencedParameters() const;

    // Rewrites parameter names in the accessory's expression texts; the
    // common settings rewrite none.
    virtual void substituteParameters(const QMap<QString, QString>& replacements);

    // Reads the attributes "group", "hard" and "positive" and the children
    // "TimeDelay", "DiffTimeDelay", "PhaseDelay" (with its "Frequency"
    // children), "DiffPhaseDelay" (likewise) and "OutShift" of the
    // accessory's element, in document order; a repeated child is read again
    // and the last one wins. A missing attribute reads as 0, false or an
    // empty text. Other children are left to the accessory.
    void readXml(const QDomElement& element) override;

    // A new "ECommon" element with the common attributes and the children
    // "TimeDelay", "DiffTimeDelay", "PhaseDelay", "DiffPhaseDelay" and
    // "OutShift"; the accessory renames it and adds its own children. The
    // shift length's expression text is not written.
    QDomElement writeXml(QDomDocument& document) const override;

    int32_t group() const { return m_group; }
    bool isHard() const { return m_hard; }
    bool isPositive() const { return m_positive; }
    const ExpressionValue& timeDelay() const { return m_timeDelay; }
    const ExpressionValue& diffTimeDelay() const { return m_diffTimeDelay; }

    // The reference-plane shift: mode (0 by cells, 1 by length), cell count
    // and length record.
    void outShift(int32_t& mode, int32_t& cells, ExpressionValue& length) const;

    // Copies every common setting (numbers, expression texts, units and unit
    // tables) into target; the object part (id, name) stays the target's.
    void copyCommonSettings(CFDTDECommon& target) const;

protected:
    // The parameter names that the non-empty expression texts of values use,
    // ascending, each once.
    static QStringList namesUsedBy(std::initializer_list<const ExpressionValue*> values);
    // Replaces a non-empty expression text by its rewritten text; the number
    // is not evaluated again.
    static void substituteIn(ExpressionValue& value, const QMap<QString, QString>& replacements);

private:
    int32_t m_group = -1;
    bool m_hard = false;
    bool m_positive = true;
    ExpressionValue m_timeDelay;
    ExpressionValue m_diffTimeDelay;
    double m_phaseDelay = 0.0;
    QString m_phaseDelayExpression;
    double m_diffPhaseDelay = 0.0;
    QString m_diffPhaseDelayExpression;
    ExpressionValue m_phaseDelayFrequency;
    ExpressionValue m_diffPhaseDelayFrequency;
    ExpressionValue m_outShiftLength;
    int32_t m_outShiftMode = 0;
    int32_t m_outShiftCells = 4;
};
