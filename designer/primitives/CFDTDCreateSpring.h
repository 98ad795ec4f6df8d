#pragma once

#include <QList>
#include <QString>

#include "CFDTDCreate1D.h"

// A spring: helical sections in a row, each with its thread distance and
// rotation angle and followed by a transition of its own height and angle,
// wound on a cone of the taper angle about the local axis "axis" (0 x, 1 y,
// 2 z) through "AxisPos", starting at "StartPos". Made as one edge (see
// Modeller::makeEdgeSpring for the curve).
class CFDTDCreateSpring : public CFDTDCreate1D {
public:
    // One section as read from a "Helix" element; angles in degrees.
    struct Section {
        ExpressionValue threadDistance;
        ExpressionValue transitionHeight;
        double rotationAngle = 0.0;
        QString rotationExpression;
        double transitionAngle = 0.0;
        QString transitionExpression;
        int line = 0; // of its "Helix" element
    };

    explicit CFDTDCreateSpring(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    // The attributes and points of the table, then every "Helixes" element:
    // each empties the section list and appends one section per "Helix"
    // child, in document order.
    void readXml(const QDomElement& element) override;
    // The placed wire of the one spring edge; null when the modeller cannot
    // make it (no section, a thread distance of 0 or below, a start point
    // on the axis, an axis index outside 0 to 2).
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const QList<Section>& sections() const { return m_sections; }
    // The evaluated arguments of the spring edge: the axis point and
    // vector, the start point, the taper (radians) and the sections
    // (lengths in the project unit, angles in radians).
    struct Arguments {
        Modeller::Vec3 axisPoint;
        Modeller::Vec3 axis;
        Modeller::Vec3 start;
        double taper = 0.0;
        bool rightHanded = false;
        std::vector<double> threadDistances, rotationAngles, transitionHeights, transitionAngles;
    };
    Arguments arguments() const;

protected:
    Parameters parameters() const override;
    void visitLengths(const LengthVisitor& visit) const override;

private:
    ExpressionPoint m_axisPos;
    int32_t m_axis = 0;
    ExpressionPoint m_startPos;
    bool m_rightHanded = false;
    double m_taper = 0.0;
    QString m_taperExpression;
    QList<Section> m_sections;
};
