#pragma once

#include <vector>

#include "CFDTDOutput.h"
#include "frame/ExpressionValue.h"

// What every field output shares: how the field is sampled in the time
// domain (time-step indices) and in the frequency domain (frequencies in the
// unit of g_frequencyUnitScale given by frequencyUnit), and the request of
// the specific absorption rate (SAR) with heating and its resolution. The
// six kinds (point, line, plane, area, power flow, surface) derive from it.
class CFDTDOutputField : public virtual CFDTDOutput {
public:
    CFDTDOutputField();
    ~CFDTDOutputField() override;

    // The children "TimeDomain" and "FrequencyDomain" in document order (a
    // repeated child is read again). "enabled" when present decides whether
    // that domain is recorded, else a non-zero "tdEnabled" / "fdEnabled"
    // does; a missing "unit" is 0 (Hz). Missing numbers read 0.
    void readXml(const QDomElement& element) override;
    // "Output" with the children "TimeDomain" (DownSampling, TimeList) and
    // "FrequencyDomain" (SAR with Resolution, DownSampling, FrequencyList);
    // each kind renames it.
    QDomElement writeXml(QDomDocument& document) const override;

    // The project's time sampling (fieldTimeSettings, its step indices as
    // computed last) becomes this output's.
    void takeFieldTimes();
    // The project's frequency range and unit (fieldFreqSettings) become this
    // output's; the project list is generated when empty, then copied.
    void takeFieldFrequencies();

    bool isTimeDomain() const { return m_isTimeDomain; }
    int32_t timeDomainSetting() const { return m_timeDomainSetting; }
    void timeDownSampling(int32_t& first, int32_t& last, int32_t& interval) const;
    const std::vector<int32_t>& timeList() const { return m_timeList; }
    bool isFrequencyDomain() const { return m_isFrequencyDomain; }
    int32_t frequencyDomainSetting() const { return m_frequencyDomainSetting; }
    int32_t frequencyUnit() const { return m_frequencyUnit; }
    void frequencyDownSampling(double& from, double& to, double& step) const;
    const std::vector<double>& frequencies() const { return m_frequencies; }
    bool isSar() const { return m_isSar; }
    // "element FrequencyDomain (line N)" when the output's FrequencyDomain
    // child gives no "unit", else empty: its frequencies are the project's
    // (takeFieldFrequencies), so the unit is not needed, and validation says
    // what the output records instead.
    const QString& frequencyDomainWithoutUnit() const { return m_frequencyDomainWithoutUnit; }
    bool isHeat() const { return m_isHeat; }
    void resolution(bool& enabled, ExpressionValue& x, ExpressionValue& y, ExpressionValue& z) const;

protected:
    // Copies every setting of this part into target (the kind's clone).
    void copySettings(CFDTDOutputField& target) const;

    bool m_isTimeDomain = false;
    int32_t m_timeDomainSetting = 0;
    int32_t m_timeFrom = -1;
    int32_t m_timeTo = -1;
    int32_t m_timeStep = 500;
    std::vector<int32_t> m_timeList;
    bool m_isFrequencyDomain = false;
    int32_t m_frequencyDomainSetting = 0;
    double m_frequencyFrom = -1.0;
    double m_frequencyTo = -1.0;
    double m_frequencyStep = 1.0;
    int32_t m_frequencyUnit = 3; // GHz
    std::vector<double> m_frequencies;
    bool m_isSar = false;
    bool m_isHeat = false;
    bool m_resolutionEnabled = false;
    ExpressionValue m_resolutionX;
    ExpressionValue m_resolutionY;
    ExpressionValue m_resolutionZ;
    QString m_frequencyDomainWithoutUnit;
};
