#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "frame/CFDTDObject.h"
#include "frame/ExpressionValue.h"

class QDomElement;

// The run settings of a project that go into the solver's case file: the
// case-file path, the step count, the time-step factor, the convergence test
// with its frequency list, the magnetic-material and fine-mesh switches, the
// band over which loss-tangent materials are converted, and the time-step
// extension. Read from the "PCFSetting" element, never written back; the
// validation report and the case writer each work on a copy.
class CFDTDPCFSetting : public CFDTDObject {
public:
    // Named "PCFSetting", then reset.
    CFDTDPCFSetting();
    // A copy of every setting under an empty name; the window switch is
    // copied as 1 when set, else 0.
    CFDTDPCFSetting(const CFDTDPCFSetting& other);
    CFDTDPCFSetting& operator=(const CFDTDPCFSetting&) = delete;
    ~CFDTDPCFSetting() override;

    // Every default: no fixed step count (-1), convergence on, checked every
    // 200 steps down to -30 dB, factor 0.995 (not the user's), an empty
    // frequency list in GHz, reserved flag set, magnetic materials and fine
    // mesh off, no path, a band of 0 to 0 GHz, window off, propagation
    // times 10, propagation time 0 ns, termination type 0, power and major
    // checks off.
    void reset();

    // Reads the "PCFSetting" element over the current settings. Each child
    // present sets every attribute it names, a missing one as 0, false or an
    // empty text; an absent child leaves its settings alone; a repeated
    // child overwrites the earlier one (a second "FreqList" replaces the
    // list). Other tags are skipped.
    //   PCFName "value"; TimeStep "enabled" "value";
    //   Convergence "enabled" "checkInterval" "checkAccuracy" "powercheck"
    //     "majorcheck", children FreqList "unit" with children Freq "value";
    //   TimeStepFactor "enabled" "value"; FineMesh "enabled";
    //   MagneticMaterial "enabled"; BandWidth children Min, Max "value" "unit";
    //   TimeStepExtension "wfunEnabled" "propagationTimes" "terminationType",
    //     child PropagationTime "unit" "value".
    void readXml(const QDomElement& element) override;

    bool isTimeStepEnabled() const { return m_timeStepEnabled; }
    void setTimeStepCount(int32_t count) { m_timeStepCount = count; }
    // The count given on caseforge's command line, which replaces the
    // project's.
    void setCommandLineTimeStepCount(int32_t count)
    {
        m_timeStepCount = count;
        m_commandLineCount = true;
    }
    bool isCommandLineTimeStepCount() const { return m_commandLineCount; }
    int32_t timeStepCount() const { return m_timeStepCount; }
    bool isTimeStepFactorEnabled() const { return m_timeStepFactorEnabled; }
    void setTimeStepFactor(double factor) { m_timeStepFactor = factor; }
    double timeStepFactor() const { return m_timeStepFactor; }
    bool isConvergenceEnabled() const { return m_convergenceEnabled; }
    // The lines of the TimeStep, Convergence and TimeStepFactor elements
    // read; 0 for an element the project does not have.
    int timeStepLine() const { return m_timeStepLine; }
    int convergenceLine() const { return m_convergenceLine; }
    int timeStepFactorLine() const { return m_timeStepFactorLine; }
    int32_t checkInterval() const { return m_checkInterval; }
    // The convergence threshold in dB.
    double checkAccuracy() const { return m_checkAccuracy; }
    // The convergence frequencies, in freqListUnit (g_frequencyUnitScale).
    const std::vector<double>& freqList() const { return m_freqList; }
    int32_t freqListUnit() const { return m_freqListUnit; }
    void setPcfName(const QString& name) { m_pcfName = name; }
    const QString& pcfName() const { return m_pcfName; }
    bool reservedFlag() const { return m_reservedFlag; }
    bool isMagneticMaterial() const { return m_magneticMaterialEnabled; }
    bool isFineMesh() const { return m_fineMeshEnabled; }
    // Copies the two ends of the material-conversion band (number,
    // expression, unit and unit table) into min and max.
    void bandWidth(ExpressionValue& min, ExpressionValue& max) const;
    bool isWindowFunction() const { return m_wfunEnabled != 0; }
    bool isPowerCheck() const { return m_powercheck; }
    bool isMajorCheck() const { return m_majorcheck; }

    // Kept only to be copied.
    int32_t propagationTimes() const { return m_propagationTimes; }
    const ExpressionValue& propagationTime() const { return m_propagationTime; }
    int32_t terminationType() const { return m_terminationType; }

private:
    bool m_timeStepEnabled = false;
    bool m_convergenceEnabled = true;
    int32_t m_timeStepCount = -1;
    bool m_timeStepFactorEnabled = false;
    double m_timeStepFactor = 0.995;
    int32_t m_freqListUnit = 3;
    std::vector<double> m_freqList;
    int32_t m_checkInterval = 200;
    double m_checkAccuracy = -30.0;
    bool m_reservedFlag = true;
    bool m_magneticMaterialEnabled = false;
    bool m_fineMeshEnabled = false;
    QString m_pcfName;
    ExpressionValue m_bandWidthMin;
    ExpressionValue m_bandWidthMax;
    int32_t m_wfunEnabled = 0;
    int32_t m_propagationTimes = 10;
    ExpressionValue m_propagationTime;
    int32_t m_terminationType = 0;
    bool m_powercheck = false;
    bool m_majorcheck = false;
    int m_timeStepLine = 0;
    int m_convergenceLine = 0;
    int m_timeStepFactorLine = 0;
    bool m_commandLineCount = false;
};
