#pragma once

#include <vector>

#include "settings/sources/CFDTDECommon.h"

// The common part of the ports and the terminator of a model: the common
// excitation settings, whether and how the accessory is excited, its
// key-point mode and a frequency setting of its own (read, written and
// copied; nothing else uses it).
class CFDTDSimulationAccessory : public CFDTDECommon {
public:
    // Excited by its voltage (mode 1), frequencies -1 to -1 step 1 GHz
    // without nodes, key-point mode 0.
    CFDTDSimulationAccessory();
    ~CFDTDSimulationAccessory() override;

    // The common settings, then "excitedMode" and "keyptMode" (missing: 0)
    // and each "Frequency" child ("from", "to", "step", "unit"; each "List"
    // of it replaces the nodes by the "value" of its "Node" children).
    void readXml(const QDomElement& element) override;
    // The common element renamed "SimulationAccessory", with "excitedMode",
    // "keyptMode" and a child "Frequency" holding a "List" (also when it is
    // empty).
    QDomElement writeXml(QDomDocument& document) const override;

    // 0: not excited (measured only); 1: excited by its voltage; 2: by its
    // current.
    int32_t excitedMode() const { return m_excitedMode; }
    int32_t keyptMode() const { return m_keyptMode; }
    void frequencySetting(double& from, double& to, double& step, int32_t& unit) const;
    const std::vector<double>& frequencyNodes() const { return m_nodes; }

    // The common settings and every setting of this part into target.
    void copyAccessorySettings(CFDTDSimulationAccessory& target) const;

protected:
    // For accessories that start out not excited.
    void setExcitedMode(int32_t mode) { m_excitedMode = mode; }

private:
    int32_t m_excitedMode = 1;
    double m_from = -1.0;
    double m_to = -1.0;
    double m_step = 1.0;
    int32_t m_unit = 3; // GHz
    std::vector<double> m_nodes;
    int32_t m_keyptMode = 0;
};
