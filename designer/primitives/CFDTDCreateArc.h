#pragma once

#include <QList>
#include <QString>

#include "CFDTDCreate1D.h"

// A chain of circular arcs. Starting from "Start", each arc turns the
// current point by its angle (degrees; the sign gives the sense) about its
// coordinate axis taken through its own centre, and the next arc starts
// where this one ends. Arc i pairs centre i with angle i and axis i, by
// position in the three lists, whatever "Arc" element each came from.
class CFDTDCreateArc : public CFDTDCreate1D {
public:
    explicit CFDTDCreateArc(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void readXml(const QDomElement& element) override;
    // One edge per arc that the modeller can make (a zero radius, a zero
    // angle or an axis index outside 0 to 2 makes none), joined into one
    // wire; null when no edge was made.
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    struct Angle {
        double value = 0.0;
        QString expression;
    };
    const ExpressionPoint& start() const { return m_start; }
    const QList<ExpressionPoint>& centres() const { return m_centres; }
    const QList<Angle>& angles() const { return m_angles; }
    const QList<int32_t>& axes() const { return m_axes; }

protected:
    void visitLengths(const LengthVisitor& visit) const override;

private:
    ExpressionPoint m_start;
    QList<ExpressionPoint> m_centres;
    QList<Angle> m_angles;
    QList<int32_t> m_axes;
};
