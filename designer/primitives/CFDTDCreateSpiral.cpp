#include "CFDTDCreateSpiral.h"

#include <cstdio>
#include <vector>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "Modeller_Curves.h"
#include "Modeller_Make.h"

CFDTDCreateSpiral::CFDTDCreateSpiral(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate1D(QStringLiteral("CreateSpiral"), relativeCS)
{
}

CFDTDOperationCreate::Parameters CFDTDCreateSpiral::parameters() const
{
    static const Parameter table[] = {
        {"angle", &CFDTDCreateSpiral::m_angle},
        {"sangle", &CFDTDCreateSpiral::m_angleExpression},
        {"axis", &CFDTDCreateSpiral::m_axis},
        {"handiness", &CFDTDCreateSpiral::m_rightHanded},
        {"Center", &CFDTDCreateSpiral::m_centre},
        {"StartDirection", &CFDTDCreateSpiral::m_startDirection},
        {"Width", &CFDTDCreateSpiral::m_width},
        {"StartRadius", &CFDTDCreateSpiral::m_startRadius},
    };
    return table;
}

Modeller::Body CFDTDCreateSpiral::apply(CFDTDModel* model, int)
{
    const Modeller::Vec3 normal = CFDTDUtility::axisDirection(m_axis, 0.0);
    double angle = CFDTDUtility::scaledValue(m_angle, m_angleExpression, g_projectLengthUnit);
    if (!(angle > 0.0)) {
        const QString line = QStringLiteral("Warning: the spiral of model %1 has the angle %2, which is not above 0; "
                                            "the model has no body.")
                                 .arg(model ? model->name() : QString())
                                 .arg(angle);
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
        return Modeller::Body();
    }
    if (!(angle / 360.0 < 1e6))
        return Modeller::Body(); // more turns than any coil needs
    const Modeller::Vec3 centre = evaluate(m_centre);
    const Modeller::Vec3 direction = evaluate(m_startDirection);
    double radius = m_startRadius.value();
    const double width = m_width.value();

    // One edge per full turn, each starting one width further out at the
    // angle of the start direction; a rest of 1e-5 degrees or less is
    // dropped.
    std::vector<Modeller::Edge> edges;
    do {
        const double piece = angle > 360.0 ? 360.0 : angle;
        angle -= piece;
        Modeller::Edge edge;
        if (Modeller::makeEdgeSpiral(centre, normal, direction, width, piece * Designer_Pi / 180.0, m_rightHanded, radius,
                                     edge)
                .ok())
            edges.push_back(edge);
        radius += width;
    } while (angle > 1e-5);
    if (edges.empty())
        return Modeller::Body();
    Modeller::Body body;
    if (!Modeller::makeEdgeWire(edges, body).ok())
        return Modeller::Body();
    return place(body);
}
