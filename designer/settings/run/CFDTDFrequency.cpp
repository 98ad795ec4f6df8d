/*
 * Reads a frequency band and an excitation pulse from XML, derives the pulse's timing and spectrum
 * figures, and samples its waveform into a table. Reading keeps the values in their stored units
 * and notes where they stood, so that a failed computation can name the element. computePulse then
 * picks the calculation for the waveform kind; for modulated and periodic pulses it also
 * overwrites band values. Sampling and highestFrequency depend on its success. Neither reading nor
 * setting the band renews the results, so computePulse has to run after them.
 */
#include "CFDTDFrequency.h"

#include <QDomElement>
#include <QLatin1String>
#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"

namespace {

constexpr double kPiSquared = 9.869604401089358;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kLn10 = 2.302585092994046;
// The pulse starts at 1e-4 of its peak: exp(-(t0 / tau)^2) = 1e-4.
const double kDelayPerWidth = std::sqrt(4.0 * kLn10);
// The highest significant frequency is where the spectrum has fallen to 1 %.
constexpr double kHighestLevel = 0.01;
// The modulated Gaussian's envelope width per 3 dB half-width.
constexpr double kEnvelopeWidthPerTridB = 0.1874;
// Below this TridB (hertz) the modulated Gaussian is a plain sine.
constexpr double kMinTridB = 1e-5;
// Most doublings of an upper bracket end.
constexpr int kMaxDoublings = 64;

bool isTag(const QDomElement& element, const char* tag)
{
    return element.tagName() == QLatin1String(tag);
}

// Callers that do not want a message pass null.
void setReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

// Doubles hi from 2 lo until f changes sign between lo and hi; false when it
// does not within kMaxDoublings (or the values break down).
bool bracketAbove(CFDTDUtility::Equation f, const double* params, double lo, double& hi)
{
    // lo must be above zero, as doubling zero would never move hi. From lo = 3 the ends tried are
    // 6, 12, 24 and so on, up to 3 times 2^64.
    const double atLo = f(params, lo);
    hi = 2.0 * lo;
    for (int doubling = 0; doubling < kMaxDoublings; ++doubling) {
        const double atHi = f(params, hi);
        if (!std::isfinite(atHi) || !std::isfinite(hi))
            return false;
        // A product of zero also ends the search, so a root lying exactly on an end is accepted.
        if (!(atHi * atLo > 0.0))
            return true;
        hi *= 2.0;
    }
    return false;
}

// The first frequency above lo at which the falling spectrum f (spectrum
// minus the level) reaches the level. At a lossness of 40 dB the band edge
// lo lies on the 1 % level only within the root finders' precision; when f
// is not positive there, lo is the answer.
bool levelAbove(CFDTDUtility::Equation f, const double* params, double lo, double& x)
{
    const double atLo = f(params, lo);
    if (!std::isfinite(atLo))
        return false;
    if (atLo <= 0.0) {
        x = lo;
        return true;
    }
    // f is positive at lo from here on, so the sign change found is the fall through the level.
    double hi = 0.0;
    if (!bracketAbove(f, params, lo, hi))
        return false;
    bool ok = false;
    x = CFDTDUtility::bisectSolve(f, params, lo, hi, &ok);
    return ok;
}

} // namespace

CFDTDFrequency::CFDTDFrequency() : CFDTDObject(QStringLiteral("Frequency")) {}

// The members are listed by hand, so a new one has to be added here or copies will take its
// default. The pulse results and the noted places are copied as well, which lets a copy be sampled
// without another computePulse.
CFDTDFrequency::CFDTDFrequency(const CFDTDFrequency& other)
    : CFDTDObject(other.name()),
      m_min(other.m_min),
      m_peakFrequency(other.m_peakFrequency),
      m_max(other.m_max),
      m_tridB(other.m_tridB),
      m_modulated(other.m_modulated),
      m_ref(other.m_ref),
      m_samples(other.m_samples),
      m_deltaT(other.m_deltaT),
      m_minUnit(other.m_minUnit),
      m_maxUnit(other.m_maxUnit),
      m_tridBUnit(other.m_tridBUnit),
      m_modulatedUnit(other.m_modulatedUnit),
      m_refUnit(other.m_refUnit),
      m_kind(other.m_kind),
      m_lossness(other.m_lossness),
      m_epsilon(other.m_epsilon),
      m_mu(other.m_mu),
      m_period(other.m_period),
      m_raise(other.m_raise),
      m_fall(other.m_fall),
      m_hold(other.m_hold),
      m_cycle(other.m_cycle),
      m_cycleForever(other.m_cycleForever),
      m_engine(other.m_engine),
      m_pulseWidth(other.m_pulseWidth),
      m_pulseDelay(other.m_pulseDelay),
      m_highestFrequency(other.m_highestFrequency),
      m_pulseValid(other.m_pulseValid),
      m_places(other.m_places)
{
    setId(other.id());
}

CFDTDFrequency::~CFDTDFrequency() = default;

// ---------------------------------------------------------------------------
// Reading

void CFDTDFrequency::readXml(const QDomElement& element)
{
    // Children may come in any order. A repeated element overwrites the earlier values, an unknown
    // one is skipped, and a value whose element is absent keeps what it had.
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (isTag(child, "Pulse")) {
            readPulse(child);
        } else if (isTag(child, "Min")) {
            notePlace("Min", child);
            m_min = SceneNumbers::number(child, "value");
            m_minUnit = SceneNumbers::wholeNumber(child, "unit");
        } else if (isTag(child, "Max")) {
            notePlace("Max", child);
            m_max = SceneNumbers::number(child, "value");
            m_maxUnit = SceneNumbers::wholeNumber(child, "unit");
        } else if (isTag(child, "Ref")) {
            m_ref = SceneNumbers::number(child, "value");
            m_refUnit = SceneNumbers::wholeNumber(child, "unit");
        } else if (isTag(child, "Epsilon")) {
            m_epsilon = SceneNumbers::number(child, "value");
        } else if (isTag(child, "Mu")) {
            m_mu = SceneNumbers::number(child, "value");
        } else if (isTag(child, "QWEL")) {
            m_engine.enabled = SceneNumbers::flag(child, "enabled");
            m_engine.sampling = SceneNumbers::wholeNumber(child, "sampling");
            m_engine.engine = SceneNumbers::wholeNumber(child, "engine");
            for (QDomElement e = child.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                // One pointer picks the limit to fill, so both are read by the same two lines
                // below.
                ExpressionValue* target = isTag(e, "MinFreq")   ? &m_engine.minFrequency
                                          : isTag(e, "MaxFreq") ? &m_engine.maxFrequency
                                                                : nullptr;
                if (!target)
                    continue;
                target->setStoredValue(SceneNumbers::number(e, "value"));
                target->setUnit(SceneNumbers::wholeNumber(e, "unit"));
            }
        }
    }
}

void CFDTDFrequency::readPulse(const QDomElement& pulse)
{
    notePlace("Pulse", pulse);
    // The kind only selects the calculation later. The children below are read whatever the kind
    // is.
    m_kind = SceneNumbers::wholeNumber(pulse, "kind");
    for (QDomElement child = pulse.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // The three Gaussian variants share one lossness, so with several present the last one in
        // the document counts. Its place is noted under the same role, so a message points at the
        // element that gave the value.
        if (isTag(child, "Gaussian") || isTag(child, "Differentiated_Gaussian")) {
            notePlace("lossness", child);
            m_lossness = SceneNumbers::wholeNumber(child, "lossness");
        }
        if (isTag(child, "Modulated_Gaussian")) {
            notePlace("lossness", child);
            m_lossness = SceneNumbers::wholeNumber(child, "lossness");
            for (QDomElement e = child.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                if (isTag(e, "TridB")) {
                    notePlace("TridB", e);
                    m_tridB = SceneNumbers::number(e, "value");
                    m_tridBUnit = SceneNumbers::wholeNumber(e, "unit");
                } else if (isTag(e, "Modulated")) {
                    notePlace("Modulated", e);
                    m_modulated = SceneNumbers::number(e, "value");
                    m_modulatedUnit = SceneNumbers::wholeNumber(e, "unit");
                }
            }
        }
        if (isTag(child, "User_Custom")) {
            notePlace("User_Custom", child);
            m_lossness = SceneNumbers::wholeNumber(child, "lossness");
            m_deltaT = SceneNumbers::number(child, "deltaT");
            // Cleared first so that reading again replaces the table instead of extending it. The
            // samples are Pulse elements too, but lie inside User_Custom and are reached only from
            // there.
            m_samples.clear();
            for (QDomElement e = child.firstChildElement(QStringLiteral("Pulse")); !e.isNull();
                 e = e.nextSiblingElement(QStringLiteral("Pulse")))
                m_samples.push_back(SceneNumbers::number(e, "value"));
        }
        // Both periodic kinds fill the same members. Raise, Fall and Hold have no unit because
        // they are fractions of the period, which sampleAt multiplies out.
        if (isTag(child, "Special_Square") || isTag(child, "Special_Sine")) {
            m_cycle = SceneNumbers::wholeNumber(child, "cycle");
            m_cycleForever = SceneNumbers::wholeNumber(child, "cycleforever");
            for (QDomElement e = child.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                if (isTag(e, "Period")) {
                    notePlace("Period", e);
                    m_period.setUnit(SceneNumbers::wholeNumber(e, "unit"));
                    m_period.setStoredValue(SceneNumbers::number(e, "value"));
                } else if (isTag(e, "Raise")) {
                    notePlace("Raise", e);
                    m_raise = SceneNumbers::number(e, "value");
                } else if (isTag(e, "Fall")) {
                    notePlace("Fall", e);
                    m_fall = SceneNumbers::number(e, "value");
                } else if (isTag(e, "Hold")) {
                    m_hold = SceneNumbers::number(e, "value");
                }
            }
        }
    }
}

// The key is the role and not the tag, since several elements can fill the same role, as with
// lossness.
void CFDTDFrequency::notePlace(const char* role, const QDomElement& element)
{
    m_places.insert(QLatin1String(role),
                    QStringLiteral("element %1 (line %2)").arg(element.tagName()).arg(element.lineNumber()));
}

QString CFDTDFrequency::place(const char* role, const char* attribute, const char* tag) const
{
    const auto found = m_places.constFind(QLatin1String(role));
    if (found == m_places.constEnd())
        return QStringLiteral("attribute \"%1\" (the scene has no %2 element)")
            .arg(QLatin1String(attribute), QLatin1String(tag ? tag : role));
    return QStringLiteral("%1, attribute \"%2\"").arg(found.value(), QLatin1String(attribute));
}

QString CFDTDFrequency::lossnessPlace() const
{
    // Kinds 0 to 2 index this list, so its order has to follow the kinds. The tag appears only
    // when no lossness was read.
    const char* const tags[3] = {"Gaussian", "Differentiated_Gaussian", "Modulated_Gaussian"};
    return place("lossness", "lossness", m_kind >= 0 && m_kind < 3 ? tags[m_kind] : "Gaussian");
}

// ---------------------------------------------------------------------------
// Band values

void CFDTDFrequency::setMinimum(double value, int32_t unit)
{
    m_min = value;
    m_minUnit = unit;
}

void CFDTDFrequency::setMaximum(double value, int32_t unit)
{
    m_max = value;
    m_maxUnit = unit;
}

double CFDTDFrequency::minimumIn(int32_t unit) const
{
    // Unit 0 is hertz, the unit in which the pulse calculations below work.
    return CFDTDUtility::convertUnit(m_min, g_frequencyUnitScale, m_minUnit, unit);
}

double CFDTDFrequency::maximumIn(int32_t unit) const
{
    return CFDTDUtility::convertUnit(m_max, g_frequencyUnitScale, m_maxUnit, unit);
}

double CFDTDFrequency::tridBIn(int32_t unit) const
{
    return CFDTDUtility::convertUnit(m_tridB, g_frequencyUnitScale, m_tridBUnit, unit);
}

double CFDTDFrequency::modulationIn(int32_t unit) const
{
    return CFDTDUtility::convertUnit(m_modulated, g_frequencyUnitScale, m_modulatedUnit, unit);
}

double CFDTDFrequency::referenceIn(int32_t unit) const
{
    return CFDTDUtility::convertUnit(m_ref, g_frequencyUnitScale, m_refUnit, unit);
}

void CFDTDFrequency::squareWave(ExpressionValue& period, double& raise, double& fall, double& hold,
                                int32_t& cycle, bool& cycleForever) const
{
    // Hands out the settings as read, so it needs no computed pulse. Any cycleforever value other
    // than 0 counts as true.
    period = m_period;
    raise = m_raise;
    fall = m_fall;
    hold = m_hold;
    cycle = m_cycle;
    cycleForever = m_cycleForever != 0;
}

void CFDTDFrequency::engineConfig(EngineConfig& config) const
{
    config = m_engine;
}

double CFDTDFrequency::periodSeconds() const
{
    // Index 4 is seconds, so a stored 2 with unit 1 (ns) gives 2e-9.
    return CFDTDUtility::convertUnit(m_period.storedValue(), g_timeUnitScale, m_period.unit(), 4);
}

// ---------------------------------------------------------------------------
// Pulse set-up

bool CFDTDFrequency::computePulse(QString* reason)
{
    // Everything derived is cleared before the calculation, so no figure of an earlier pulse
    // survives a failure or a kind that does not set it.
    m_pulseValid = false;
    m_pulseWidth = 0.0;
    m_pulseDelay = 0.0;
    m_peakFrequency = 0.0;
    m_highestFrequency = 0.0;
    bool ok = false;
    switch (m_kind) {
    case Gaussian:
        ok = computeGaussian(reason);
        break;
    case DifferentiatedGaussian:
        ok = computeDifferentiatedGaussian(reason);
        break;
    case ModulatedGaussian:
        ok = computeModulatedGaussian(reason);
        break;
    case UserCustom:
        ok = computeUserCustom(reason);
        break;
    case SpecialSquare:
    case SpecialSine:
        ok = computePeriodic(reason);
        break;
    default:
        // Tells a wrong kind from a missing Pulse element, for which there is no line to name.
        setReason(reason, m_places.contains(QStringLiteral("Pulse"))
                              ? QStringLiteral("%1: %2 is not a waveform kind (0 to 5)").arg(place("Pulse", "kind")).arg(m_kind)
                              : QStringLiteral("no Pulse element (in the Frequency element) gives a waveform "
                                               "kind"));
        return false;
    }
    // Whatever a helper may have written before failing is dropped, so an invalid pulse has all
    // four figures at zero.
    if (!ok) {
        m_pulseWidth = 0.0;
        m_pulseDelay = 0.0;
        m_peakFrequency = 0.0;
        m_highestFrequency = 0.0;
        return false;
    }
    m_pulseValid = true;
    return true;
}

namespace {

// where names the element and attribute of the value ("element Gaussian
// (line 4), attribute \"lossness\"").
bool positiveLossness(int32_t lossness, const QString& where, QString* reason)
{
    // The widths are derived from the logarithm of the attenuation. At 0 dB that is 0, which would
    // give a width of zero, by which sampleAt would divide.
    if (lossness > 0)
        return true;
    setReason(reason, QStringLiteral("%1: %2 dB is not above 0 dB, so the pulse has no width").arg(where).arg(lossness));
    return false;
}

bool searchableLossness(int32_t lossness, const QString& where, QString* reason)
{
    // Adds an upper limit for the two kinds whose figures come from root searches. The plain
    // Gaussian has a closed form and needs only the positive check.
    if (!positiveLossness(lossness, where, reason))
        return false;
    if (lossness <= CFDTDFrequency::kMaxSearchLossness)
        return true;
    setReason(reason, QStringLiteral("%1: %2 dB is above %3 dB")
                          .arg(where)
                          .arg(lossness)
                          .arg(CFDTDFrequency::kMaxSearchLossness));
    return false;
}

// where names the element and its unit attribute.
bool validUnit(const QString& where, int32_t unit, QString* reason)
{
    // Has to pass before an index is used to read g_frequencyUnitScale directly, as the modulated
    // and periodic calculations do when they store the band.
    if (CFDTDUtility::isFrequencyUnit(unit))
        return true;
    setReason(reason, QStringLiteral("%1: the unit index %2 lies outside the frequency units (0 to %3)")
                          .arg(where)
                          .arg(unit)
                          .arg(kFrequencyUnitCount - 1));
    return false;
}

// A frequency that must be positive: its stored value and unit index, and
// where it was read from (element, without the attribute).
bool positiveFrequency(const QString& element, const QString& unitWhere, double value, int32_t unit,
                       QString* reason)
{
    // The unit goes first because both the conversion and the message below depend on it.
    if (!validUnit(unitWhere, unit, reason))
        return false;
    const double hz = CFDTDUtility::convertUnit(value, g_frequencyUnitScale, unit, 0);
    // Tests the converted value, so an overflow to infinity is refused like zero, a negative
    // number or NaN.
    if (std::isfinite(hz) && hz > 0.0)
        return true;
    setReason(reason, QStringLiteral("%1: %2 %3 is not a positive frequency")
                          .arg(element, SceneNumbers::numberText(value), CFDTDUtility::frequencyUnitText(unit)));
    return false;
}

} // namespace

bool CFDTDFrequency::computeGaussian(QString* reason)
{
    const double fmax = maximumIn(0);
    if (!positiveLossness(m_lossness, lossnessPlace(), reason)
        || !positiveFrequency(place("Max", "value"), place("Max", "unit"), m_max, m_maxUnit, reason))
        return false;
    // Turns decibels into the natural logarithm of the amplitude ratio A: 20 dB is A = 10 and lnA
    // = 2.303.
    const double lnA = m_lossness * kLn10 / 20.0;
    // The spectrum exp(-(pi tau f)^2) has to be 1/A at fmax, which solved for tau gives this line.
    // For 1 GHz and 20 dB, tau is about 0.483 ns and the delay below about 1.47 ns.
    m_pulseWidth = std::sqrt(lnA) / (Designer_Pi * fmax);
    m_pulseDelay = kDelayPerWidth * m_pulseWidth;
    // The same relation solved for the frequency at the 1 % level. At 20 dB it lies at sqrt(2)
    // times fmax and at 40 dB on fmax itself. The peak frequency stays 0, where this spectrum is
    // largest.
    m_highestFrequency = std::sqrt(-std::log(kHighestLevel)) / (Designer_Pi * m_pulseWidth);
    return true;
}

bool CFDTDFrequency::computeDifferentiatedGaussian(QString* reason)
{
    const double fmax = maximumIn(0);
    if (!searchableLossness(m_lossness, lossnessPlace(), reason)
        || !positiveFrequency(place("Max", "value"), place("Max", "unit"), m_max, m_maxUnit, reason))
        return false;
    const double lnA = m_lossness * kLn10 / 20.0;

    // The normalised spectrum sqrt(2) pi tau f exp(1/2 - (pi tau f)^2) is 1/A
    // at fmax on its falling side.
    bool ok = false;
    // Taking logarithms gives pi^2 f^2 tau^2 - ln(tau) - lnA - ln(sqrt(2) pi f) - 1/2 = 0. The
    // parameters are the factor of tau^2 and the constant part.
    const double widthParams[2] = {kPiSquared * fmax * fmax,
                                   -lnA - std::log(kSqrt2 * Designer_Pi * fmax) - 0.5};
    // The equation has two roots, and the falling side belongs to the larger tau. For a band such
    // as 1 GHz the start of 1 s lies far above both, so the steps come down on the larger one.
    const double tau = CFDTDUtility::newtonSolve(CFDTDUtility::gaussianLogEquation,
                                                 CFDTDUtility::gaussianLogEquationSlope,
                                                 widthParams, 1.0, &ok);
    if (!ok || !(tau > 0.0)) {
        setReason(reason, QStringLiteral("no pulse width found for Max %1 Hz").arg(fmax));
        return false;
    }
    // The normalised pulse is 1e-4 of its peak t0 before its centre.
    const double delayParams[2] = {1.0 / (tau * tau), std::log(tau / kSqrt2) - 4.0 * kLn10 - 0.5};
    // The equation's slope is zero at tau / sqrt(2), where the pulse itself is largest. Starting
    // just above avoids dividing by that slope and stays on the side of the larger root, the early
    // tail of the pulse.
    const double t0 = CFDTDUtility::newtonSolve(CFDTDUtility::gaussianLogEquation,
                                                CFDTDUtility::gaussianLogEquationSlope,
                                                delayParams, 1.001 * tau / kSqrt2, &ok);
    if (!ok || !(t0 > 0.0)) {
        setReason(reason, QStringLiteral("no pulse delay found for Max %1 Hz").arg(fmax));
        return false;
    }
    // f exp(-(pi tau f)^2) is largest here: a tau of 1 ns gives about 225 MHz.
    const double peak = 1.0 / (kSqrt2 * Designer_Pi * tau);

    // 1 % of the peak above the band.
    const double levelParams[2] = {
        tau, -kHighestLevel * peak * std::exp(-kPiSquared * tau * tau * peak * peak)};
    double highest = 0.0;
    // The search starts at the band edge, so the result is never below fmax. At 20 dB the spectrum
    // there is still 10 % of its peak and the search goes on upwards; once it is at 1 % or less,
    // fmax is the answer.
    if (!levelAbove(CFDTDUtility::diffGaussianSpectrumEquation, levelParams, fmax, highest)) {
        setReason(reason, QStringLiteral("no 1 % level found above Max %1 Hz").arg(fmax));
        return false;
    }
    // Stored only after every search has succeeded.
    m_pulseWidth = tau;
    m_pulseDelay = t0;
    m_peakFrequency = peak;
    m_highestFrequency = highest;
    return true;
}

bool CFDTDFrequency::computeModulatedGaussian(QString* reason)
{
    const double fm = modulationIn(0);
    const double f3 = tridBIn(0);
    if (!positiveFrequency(place("Modulated", "value"), place("Modulated", "unit"), m_modulated, m_modulatedUnit,
                           reason))
        return false;
    // Only the unit of TridB is checked, as a value of zero is allowed and selects the plain sine
    // below.
    if (!validUnit(place("TridB", "unit"), m_tridBUnit, reason))
        return false;
    // The band edges are stored in the units of Min and Max.
    if (!validUnit(place("Min", "unit"), m_minUnit, reason) || !validUnit(place("Max", "unit"), m_maxUnit, reason))
        return false;

    if (f3 < kMinTridB) {
        // No envelope: a plain sine over two carrier periods.
        m_pulseWidth = 1e90;
        m_peakFrequency = fm;
        // The table covers twice the delay, so one carrier period of delay gives two periods: at 1
        // GHz the delay is 1 ns and the table 2 ns long. With so large a width the envelope factor
        // is 1 throughout.
        m_pulseDelay = 1.0 / fm;
        m_highestFrequency = fm;
        // Without an envelope the band shrinks to the carrier, written in each edge's own unit.
        m_min = fm / g_frequencyUnitScale[m_minUnit];
        m_max = fm / g_frequencyUnitScale[m_maxUnit];
        return true;
    }
    // Checked only now because the plain sine has no use for a lossness.
    if (!searchableLossness(m_lossness, lossnessPlace(), reason))
        return false;

    // With this width the envelope's spectrum exp(-(pi tau f)^2) is about 0.707 at f3, which is 3
    // dB down. A TridB of 100 MHz gives 1.874 ns.
    const double tau = kEnvelopeWidthPerTridB / f3;
    bool ok = false;
    const double peakParams[2] = {2.0 * kPiSquared * tau * tau * fm, fm};
    // A sine carrier also has a mirrored spectral part around -fm, which is subtracted and takes
    // more away below the carrier than above. The peak therefore lies at or above fm, and the
    // bracket starts there.
    const double peak = CFDTDUtility::bisectSolve(CFDTDUtility::modulatedGaussianPeakEquation,
                                                  peakParams, fm, fm + 2.0 * f3, &ok);
    if (!ok || !(peak > 0.0)) {
        setReason(reason, QStringLiteral("no spectrum peak found near Modulated %1 Hz").arg(fm));
        return false;
    }

    const double lnA = m_lossness * kLn10 / 20.0;
    // The third entry is an offset added to the spectrum. It must be 0 while the peak level is
    // measured; set to minus a level afterwards, it turns the points at that level into roots. For
    // 20 dB the level is a tenth of the peak.
    double spectrum[3] = {tau, fm, 0.0};
    const double peakLevel = CFDTDUtility::modulatedGaussianSpectrumEquation(spectrum, peak);
    spectrum[2] = -peakLevel * std::exp(-lnA);
    // The spectrum is 0 at 0 Hz and above the level at the peak, so these two ends enclose the
    // lower edge.
    const double lower = CFDTDUtility::bisectSolve(CFDTDUtility::modulatedGaussianSpectrumEquation,
                                                   spectrum, 0.0, peak, &ok);
    double upper = 0.0;
    if (ok) {
        // No upper limit is known in advance, so the bracket is widened from the peak until the
        // spectrum has dropped below the level.
        double hi = 0.0;
        ok = bracketAbove(CFDTDUtility::modulatedGaussianSpectrumEquation, spectrum, peak, hi);
        if (ok)
            upper = CFDTDUtility::bisectSolve(CFDTDUtility::modulatedGaussianSpectrumEquation,
                                              spectrum, peak, hi, &ok);
    }
    // Also refuses roots that coincide with the ends of their brackets, since such a band would
    // have no extent on that side.
    if (!ok || !(lower > 0.0) || !(upper > peak)) {
        setReason(reason, QStringLiteral("no band edges found %1 dB below the peak").arg(m_lossness));
        return false;
    }

    // 1 % of the peak above the upper band edge.
    spectrum[2] = -kHighestLevel * peakLevel;
    double highest = 0.0;
    if (!levelAbove(CFDTDUtility::modulatedGaussianSpectrumEquation, spectrum, upper, highest)) {
        setReason(reason, QStringLiteral("no 1 % level found above %1 Hz").arg(upper));
        return false;
    }

    m_pulseWidth = tau;
    m_pulseDelay = kDelayPerWidth * tau;
    m_peakFrequency = peak;
    m_highestFrequency = highest;
    // The band is a result for this kind and replaces the stored edges, keeping their units. Since
    // neither edge enters the calculation, running it again gives the same band.
    m_min = lower / g_frequencyUnitScale[m_minUnit];
    m_max = upper / g_frequencyUnitScale[m_maxUnit];
    return true;
}

bool CFDTDFrequency::computeUserCustom(QString* reason)
{
    if (!std::isfinite(m_deltaT) || !(m_deltaT > 0.0)) {
        setReason(reason, QStringLiteral("%1: the sample spacing %2 s is not positive")
                              .arg(place("User_Custom", "deltaT"), SceneNumbers::numberText(m_deltaT)));
        return false;
    }
    // A table of zeros could not be scaled to a largest value of 1 in sampleWaveform.
    const bool anyNonZero =
        std::any_of(m_samples.begin(), m_samples.end(), [](double s) { return s != 0.0; });
    if (!anyNonZero) {
        setReason(reason, (m_samples.empty() ? QStringLiteral("the waveform table has no samples (Pulse elements of %1)")
                                             : QStringLiteral("every sample of the waveform table (Pulse elements of "
                                                              "%1) is 0"))
                              .arg(m_places.value(QStringLiteral("User_Custom"), QStringLiteral("User_Custom"))));
        return false;
    }
    // Half the table's duration, because the sample count is taken from twice the delay: 8 samples
    // 0.5 s apart give 2 s, and sampling at 0.25 s then yields 16 entries. The other figures stay
    // at zero.
    m_pulseDelay = static_cast<double>(m_samples.size()) * m_deltaT / 2.0;
    return true;
}

bool CFDTDFrequency::computePeriodic(QString* reason)
{
    const double period = periodSeconds();
    if (!CFDTDUtility::isTimeUnit(m_period.unit())) {
        setReason(reason, QStringLiteral("%1: the unit index %2 lies outside the time units (0 to %3)")
                              .arg(place("Period", "unit"))
                              .arg(m_period.unit())
                              .arg(kTimeUnitCount - 1));
        return false;
    }
    if (!std::isfinite(period) || !(period > 0.0)) {
        // Listed in the order of the unit indices, and indexed only after the unit has passed the
        // check above.
        const char* const units[kTimeUnitCount] = {"ps", "ns", "us", "ms", "s"};
        setReason(reason, QStringLiteral("%1: %2 %3 is not a positive period")
                              .arg(place("Period", "value"), SceneNumbers::numberText(m_period.storedValue()),
                                   QLatin1String(units[m_period.unit()])));
        return false;
    }
    // sampleAt divides by the rising and falling times, so neither may be zero. Hold is not a
    // divisor and is not checked. Both kinds pass through this test, though the sine uses neither
    // value.
    if (!(m_raise > 0.0) || !(m_fall > 0.0)) {
        setReason(reason, QStringLiteral("%1: %2 of the period is not positive")
                              .arg(m_raise > 0.0 ? place("Fall", "value") : place("Raise", "value"),
                                   SceneNumbers::numberText(m_raise > 0.0 ? m_fall : m_raise)));
        return false;
    }
    if (!validUnit(place("Max", "unit"), m_maxUnit, reason))
        return false;
    // Twice the delay is then exactly one cycle. A period of 2 ns gives a delay of 1 ns and a
    // highest frequency of 500 MHz, which also replaces Max; Min stays as it was.
    m_pulseDelay = period / 2.0;
    m_highestFrequency = 1.0 / period;
    m_max = 1.0 / period / g_frequencyUnitScale[m_maxUnit];
    return true;
}

double CFDTDFrequency::highestFrequency(bool* ok) const
{
    if (ok)
        *ok = m_pulseValid;
    // Zero goes with ok = false, but a custom table also reports 0 with ok = true, so callers
    // should look at ok.
    return m_pulseValid ? m_highestFrequency : 0.0;
}

// ---------------------------------------------------------------------------
// Sampling

int64_t CFDTDFrequency::tableLength(double dt) const
{
    // The count stays a double until it has been compared with the int32 limit, as converting too
    // large a value first would be undefined. An invalid pulse or step and an excessive count both
    // end as -1.
    const double length = pulseSampleCount(dt);
    if (length < 0.0)
        return -1;
    if (!(length <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        return -1;
    return static_cast<int64_t>(length);
}

double CFDTDFrequency::pulseSampleCount(double dt) const
{
    if (!m_pulseValid || !std::isfinite(dt) || !(dt > 0.0))
        return -1.0;
    // The cycle is truncated to whole steps before it is multiplied: 100.7 steps and 3 cycles make
    // 300, not 302. A cycle count below 1 leaves a single cycle.
    double length = std::trunc(2.0 * m_pulseDelay / dt);
    if ((m_kind == SpecialSquare || m_kind == SpecialSine) && m_cycle >= 1)
        length *= m_cycle;
    return length;
}

int32_t CFDTDFrequency::pulseSteps(double dt) const
{
    const int64_t length = tableLength(dt);
    // A failure becomes 0, the same answer as for a step longer than the whole pulse; tableLength
    // keeps the two apart.
    return length < 0 ? 0 : static_cast<int32_t>(length);
}

double CFDTDFrequency::sampleAt(double t) const
{
    // Gives the unscaled waveform at t seconds from the start of the table. Validity is not
    // checked here although the width, spacing and period are divisors, so callers first need a
    // successful computePulse.
    const double tau = m_pulseWidth;
    const double t0 = m_pulseDelay;
    switch (m_kind) {
    case Gaussian: {
        const double u = (t - t0) / tau;
        // Reaches 1 at t0 and begins with 1e-4 at t = 0, as the delay was chosen for that.
        return std::exp(-u * u);
    }
    case DifferentiatedGaussian: {
        const double u = (t - t0) / tau;
        // The time derivative of the Gaussian: positive before t0, 0 at t0 and negative after. Its
        // size goes with 1 / tau, which the scaling in sampleWaveform removes.
        return std::exp(-u * u) * (-2.0 * (t - t0)) / (tau * tau);
    }
    case ModulatedGaussian: {
        const double u = (t - t0) / tau;
        const double envelope = tau >= kNoEnvelope ? 1.0 : std::exp(-u * u);
        // The phase counts from t0, so the sine crosses zero at the centre of the envelope.
        return envelope * std::sin(2.0 * Designer_Pi * modulationIn(0) * (t - t0));
    }
    case UserCustom: {
        // Linear between the samples; the table reads 0 beyond its end.
        const size_t n = m_samples.size();
        const auto s = [&](size_t k) { return k < n ? m_samples[k] : 0.0; };
        const double g = t / m_deltaT;
        // Positions past the table are held at n, where both neighbours read 0, which also keeps a
        // huge quotient from being converted to an index.
        const size_t h = g < static_cast<double>(n) + 1.0 ? static_cast<size_t>(std::floor(g)) : n;
        const double sh = s(h);
        // With samples 0, 2, 4 spaced 1 s, t = 1.5 gives 2 + 0.5 * 2 = 3. After the last sample
        // the value runs down to 0 within one spacing, so t = 2.5 gives 2.
        return sh + (t - static_cast<double>(h) * m_deltaT) * (s(h + 1) - sh) / m_deltaT;
    }
    case SpecialSquare: {
        const double period = periodSeconds();
        // Folds t into one period. With a period of 10 and fractions 0.2 raise, 0.3 hold and 0.2
        // fall, the value climbs until 2, stays 1 until 5, drops until 7 and is 0 for the rest; at
        // 6 it is 0.5.
        const double v = std::fmod(t, period);
        const double rise = m_raise * period;
        const double flatEnd = rise + m_hold * period;
        const double fallEnd = flatEnd + m_fall * period;
        if (v <= rise)
            return v / rise;
        if (v <= flatEnd)
            return 1.0;
        if (v <= fallEnd)
            return 1.0 - (v - flatEnd) / (m_fall * period);
        return 0.0;
    }
    case SpecialSine:
        // Starts at phase 0 and does not use the delay.
        return std::sin(2.0 * Designer_Pi * t / periodSeconds());
    default:
        return 0.0;
    }
}

bool CFDTDFrequency::sampleWaveform(double dt, int32_t& count, std::vector<double>& table) const
{
    table.clear();
    const int64_t length = tableLength(dt);
    if (length < 0) {
        count = 0;
        return false;
    }
    // count comes in as the least length wanted and goes out as the length used. For a pulse of
    // 300 steps, 500 stays 500 and 100 becomes 300, so a pulse is never cut short.
    if (count < length)
        count = static_cast<int32_t>(length);
    table.assign(static_cast<size_t>(count), 0.0);
    for (int32_t i = 0; i < count; ++i)
        table[static_cast<size_t>(i)] = sampleAt(i * dt);

    // Both periodic shapes are already bounded by 1 and are returned unscaled.
    if (m_kind == SpecialSquare || m_kind == SpecialSine)
        return true;
    double largest = 0.0;
    for (const double v : table)
        largest = std::max(largest, std::fabs(v));
    // Only zeros were hit, so there is nothing to divide by and the call fails with an empty
    // table. A table of length 0 is not a failure: it returns true.
    if (count > 0 && !(largest > 0.0)) {
        table.clear();
        count = 0;
        return false;
    }
    // Scales by the largest magnitude actually sampled, not by the waveform's true peak, so the
    // biggest entry is 1 or -1 even with a coarse step.
    for (double& v : table)
        v /= largest;
    return true;
}
