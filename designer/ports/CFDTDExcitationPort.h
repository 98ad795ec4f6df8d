#pragma once

#include "CFDTDPort.h"
#include "settings/sources/CFDTDExcitation.h"

// A waveguide-port source, named "Port": an excitation (the common settings,
// a main and a differential amplitude) whose place is a port cross-section
// with its modes. One element ("PortExcitation") carries both halves and one
// object part (name, id) serves both.
//
// Both halves read "positive" from the same element, so their flags agree
// after reading; the port half writes it last, so its flag is the one the
// element keeps. An unqualified isPositive() is the port's.
class CFDTDExcitationPort : public CFDTDExcitation, public CFDTDPort {
public:
    // Amplitude 1, differential amplitude 0, the common and the port
    // defaults.
    CFDTDExcitationPort();
    ~CFDTDExcitationPort() override;

    // A new port source (named "Port", no id) with both amplitudes, every
    // common setting and every port setting of this one; no model.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The common settings, the attributes "amp" and "diffAmp" (a missing one
    // reads 0), then the port part from the same element.
    void readXml(const QDomElement& element) override;
    // The common element renamed "PortExcitation", "amp" and "diffAmp", then
    // the port part into the same element.
    QDomElement writeXml(QDomDocument& document) const override;

    double amplitude() const { return m_amp; }
    double diffAmplitude() const { return m_diffAmp; }
    void setAmplitude(double amp) { m_amp = amp; }
    void setDiffAmplitude(double diffAmp) { m_diffAmp = diffAmp; }

    using CFDTDPort::isPositive;

private:
    double m_amp = 1.0;
    double m_diffAmp = 0.0;
};
