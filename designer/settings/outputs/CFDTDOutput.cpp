/*
 * Maps an XML tag to a new output object and supplies the base steps of reading and writing. The
 * object from create holds defaults until its own readXml is called with the element. On writing,
 * a kind takes the plain element made here and turns it into its own.
 */
#include "CFDTDOutput.h"

#include <QDomDocument>
#include <QDomElement>

#include "CFDTDOutputCurrent.h"
#include "CFDTDOutputFieldOnArea.h"
#include "CFDTDOutputFieldOnLine.h"
#include "CFDTDOutputFieldOnPlane.h"
#include "CFDTDOutputFieldOnPoint.h"
#include "CFDTDOutputPoyntingVector.h"
#include "CFDTDOutputSurface.h"
#include "CFDTDOutputVoltage.h"
#include "ports/CFDTDOutputPort.h"

CFDTDOutput::CFDTDOutput() = default;

CFDTDOutput::~CFDTDOutput() = default;

std::unique_ptr<CFDTDOutput> CFDTDOutput::create(const QString& tag)
{
    // Tags are compared exactly, including case. The true passed to the voltage and current probes
    // is a starting orientation.
    if (tag == QLatin1String("VoltageOutput"))
        return std::make_unique<CFDTDOutputVoltage>(true);
    if (tag == QLatin1String("CurrentOutput"))
        return std::make_unique<CFDTDOutputCurrent>(true);
    if (tag == QLatin1String("FieldOnPointOutput"))
        return std::make_unique<CFDTDOutputFieldOnPoint>();
    if (tag == QLatin1String("FieldOnLineOutput"))
        return std::make_unique<CFDTDOutputFieldOnLine>();
    if (tag == QLatin1String("FieldOnPlaneOutput"))
        return std::make_unique<CFDTDOutputFieldOnPlane>();
    if (tag == QLatin1String("FieldOnAreaOutput"))
        return std::make_unique<CFDTDOutputFieldOnArea>();
    if (tag == QLatin1String("PoyntingVectorOutput"))
        return std::make_unique<CFDTDOutputPoyntingVector>();
    if (tag == QLatin1String("SurfaceOutput"))
        return std::make_unique<CFDTDOutputSurface>();
    if (tag == QLatin1String("PortOutput"))
        return std::make_unique<CFDTDOutputPort>();
    return nullptr;
}

// Empty, yet derived readers can call it as their first step.
void CFDTDOutput::readXml(const QDomElement&) {}

QDomElement CFDTDOutput::writeXml(QDomDocument& document) const
{
    return document.createElement(QStringLiteral("Output"));
}
