#pragma once

#include "CFDTDPort.h"
#include "settings/outputs/CFDTDOutput.h"

// A waveguide-port output, named "Port": an output whose place is a port
// cross-section with its modes. One object part serves both halves.
class CFDTDOutputPort : public CFDTDOutput, public CFDTDPort {
public:
    CFDTDOutputPort();
    ~CFDTDOutputPort() override;

    // A new port output (named "Port", no id) with every port setting of
    // this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The output's element, then the port part from the same element.
    void readXml(const QDomElement& element) override;
    // "PortOutput" filled by the port part.
    QDomElement writeXml(QDomDocument& document) const override;
};
