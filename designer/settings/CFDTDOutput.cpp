#include "CFDTDOutput.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDOutput::CFDTDOutput() = default;

CFDTDOutput::~CFDTDOutput() = default;

void CFDTDOutput::readXml(const QDomElement&) {}

QDomElement CFDTDOutput::writeXml(QDomDocument& document) const
{
    return document.createElement(QStringLiteral("Output"));
}
