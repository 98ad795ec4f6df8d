#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

#include "frame/CFDTDObject.h"
#include "frame/ExpressionValue.h"

class QDomElement;

// The settings of the optional engine configuration file, as the frequency
// object hands them out.
struct EngineConfig {
    ExpressionValue minFrequency{3, g_frequencyUnitScale};
    ExpressionValue maxFrequency{3, g_frequencyUnitScale};
    bool enabled = false;
    int32_t engine = 0;
    int32_t sampling = 21;
};

// The project's frequency band and the time signal that drives every
// source: the waveform kind with its parameters, the reference medium and
// the engine configuration settings. From these it computes the pulse's
// width and delay, the band edges of a modulated Gaussian, the highest
// significant frequency, the number of time steps the pulse needs and the
// normalised waveform table of the case file.
//
// Frequencies carry an index into g_frequencyUnitScale (0 Hz .. 5 PHz).
class CFDTDFrequency : public CFDTDObject {
public:
    // Waveform kinds: the child elements of "Pulse".
    enum Kind {
        Gaussian = 0,               // "Gaussian"
        DifferentiatedGaussian = 1, // "Differentiated_Gaussian"
        ModulatedGaussian = 2,      // "Modulated_Gaussian"
        UserCustom = 3,             // "User_Custom": samples, linearly interpolated
        SpecialSquare = 4,          // "Special_Square": periodic trapezoid
        SpecialSine = 5             // "Special_Sine": periodic sine
    };
    // Highest lossness (dB) for which the 1 % level of the differentiated and
    // modulated Gaussians lies above the band edge.
    static constexpr int32_t kMaxSearchLossness = 40;
    // An envelope width at or above this stands for "no envelope".
    static constexpr double kNoEnvelope = 1e80;

    CFDTDFrequency();
    CFDTDFrequency(const CFDTDFrequency& other);
    CFDTDFrequency& operator=(const CFDTDFrequency&) = delete;
    ~CFDTDFrequency() override;

    // Reads the "Frequency" element over the current values. Its children in
    // document order: "Pulse" ("kind", then the parameters of every kind
    // child present, whatever the kind), "Min", "Max", "Ref" ("value",
    // "unit"), "Epsilon", "Mu" ("value") and "QWEL" ("enabled", "sampling",
    // "engine", children "MinFreq" and "MaxFreq"). Missing attributes read 0;
    // a frequency element without "Pulse" leaves the kind as it was (-1 for a
    // new object).
    void readXml(const QDomElement& element) override;

    void setMinimum(double value, int32_t unit);
    void setMaximum(double value, int32_t unit);
    int32_t minimumUnit() const { return m_minUnit; }
    int32_t maximumUnit() const { return m_maxUnit; }

    // The frequency converted to the unit index (0 hertz, 3 gigahertz); NaN
    // when either index lies outside g_frequencyUnitScale.
    double minimumIn(int32_t unit) const;
    double maximumIn(int32_t unit) const;
    double tridBIn(int32_t unit) const;
    double modulationIn(int32_t unit) const;
    double referenceIn(int32_t unit) const;

    int32_t kind() const { return m_kind; }
    int32_t lossness() const { return m_lossness; }
    double epsilon() const { return m_epsilon; }
    double mu() const { return m_mu; }
    const std::vector<double>& samples() const { return m_samples; }
    double sampleSpacing() const { return m_deltaT; }

    // The periodic waveform's settings as stored.
    void squareWave(ExpressionValue& period, double& raise, double& fall, double& hold,
                    int32_t& cycle, bool& cycleForever) const;

    // Copies the engine settings out.
    void engineConfig(EngineConfig& config) const;

    // Computes the pulse width and delay, the peak frequency, the highest
    // significant frequency and, for the modulated Gaussian, the band edges
    // Min and Max (each kept in its own unit); the square and sine pulses
    // set Max to 1 / Period. Must run before pulseSteps, highestFrequency and
    // sampleWaveform. Returns false when the kind lies outside 0 .. 5 or its
    // parameters give no pulse: a lossness of 0 dB or less (kinds 0 .. 2) or
    // above kMaxSearchLossness (kinds 1 and 2; the plain sine of a modulated
    // Gaussian without envelope uses no lossness), no positive band edge or
    // carrier, a sample spacing or period that is not positive, a table
    // without a non-zero sample, a rise or fall that is not positive (kinds 4
    // and 5), a unit index outside its table, or a root search that finds no
    // root. A failure leaves Min and Max as they were and the pulse values at
    // 0, and marks the pulse as not computed; when reason is given it
    // receives a short text naming the value.
    bool computePulse(QString* reason = nullptr);

    // Whether the last computePulse succeeded.
    bool isPulseValid() const { return m_pulseValid; }

    // In seconds; 0 before a successful computePulse.
    double pulseWidth() const { return m_pulseWidth; }
    double pulseDelay() const { return m_pulseDelay; }
    // Hertz: the spectrum's maximum (kinds 1 and 2).
    double peakFrequency() const { return m_peakFrequency; }

    // The frequency above the band at which the spectrum has fallen to 1 % of
    // its peak, in hertz, as found by the last computePulse (1 / Period for
    // the square and sine pulses, 0 for user samples). 0, with *ok false,
    // when the pulse is not computed.
    double highestFrequency(bool* ok = nullptr) const;

    // Number of time steps of the sampled pulse for the time step dt
    // (seconds): truncate(2 delay / dt), times the cycle count for the square
    // and sine pulses with cycle > 0. 0 when the pulse is not computed, dt is
    // not positive or the count exceeds 32 bits.
    int32_t pulseSteps(double dt) const;
    // The same count without the 32-bit bound (a double, so that a time
    // step far too small still gives its count); -1 when the pulse is not
    // computed or dt is not positive.
    double pulseSampleCount(double dt) const;

    // Samples the waveform at the time step dt (seconds). count is the
    // requested length on entry (a request below pulseSteps(dt), such as -1,
    // gives exactly pulseSteps(dt) samples) and the table's length on exit.
    // Kinds 0 .. 3 are normalised to a peak magnitude of 1 with signs kept;
    // user samples read 0 beyond the last one. False, with an empty table
    // and count 0, when the pulse is not computed, dt is not positive, the
    // length exceeds 32 bits or a table to normalise holds only zeros.
    bool sampleWaveform(double dt, int32_t& count, std::vector<double>& table) const;

private:
    bool computeGaussian(QString* reason);
    bool computeDifferentiatedGaussian(QString* reason);
    bool computeModulatedGaussian(QString* reason);
    bool computeUserCustom(QString* reason);
    bool computePeriodic(QString* reason);
    double sampleAt(double t) const;
    int64_t tableLength(double dt) const;
    double periodSeconds() const;

    void readPulse(const QDomElement& pulse);
    // Keeps where a value was read ("element Max (line 21)") under its role
    // ("Max", "lossness", "Period", ...), for the reasons of computePulse.
    void notePlace(const char* role, const QDomElement& element);
    // "element Max (line 21), attribute \"value\"", or, for a role no
    // element gave, the attribute and the element tag (role when null)
    // that is missing.
    QString place(const char* role, const char* attribute, const char* tag = nullptr) const;
    // The place of the lossness of the kind's element.
    QString lossnessPlace() const;

    double m_min = 0.0;
    double m_peakFrequency = 0.0;
    double m_max = 0.0;
    double m_tridB = 0.0;
    double m_modulated = 0.0;
    double m_ref = 0.0;
    std::vector<double> m_samples;
    double m_deltaT = 0.0;
    int32_t m_minUnit = 3;
    int32_t m_maxUnit = 3;
    int32_t m_tridBUnit = 3;
    int32_t m_modulatedUnit = 3;
    int32_t m_refUnit = 3;
    int32_t m_kind = -1;
    int32_t m_lossness = 20;
    double m_epsilon = 1.0;
    double m_mu = 1.0;
    ExpressionValue m_period{1, g_timeUnitScale};
    double m_raise = 0.05;
    double m_fall = 0.05;
    double m_hold = 0.4;
    int32_t m_cycle = 1;
    int32_t m_cycleForever = 1;
    EngineConfig m_engine;
    double m_pulseWidth = 0.0;
    double m_pulseDelay = 0.0;
    double m_highestFrequency = 0.0;
    bool m_pulseValid = false;
    QHash<QString, QString> m_places;
};
