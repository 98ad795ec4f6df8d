/*
 * Holds the far-field requests of a project and derives how densely the box faces are sampled.
 * readXml fills the shared grid-box state first, then the requests from the child elements;
 * whatever an element does not mention keeps its earlier value. The sampling counts combine three
 * inputs: the frequency list, the mesh lines and the cell indices, so they should be derived after
 * all of these are current. One private helper does that work, and its two callers either return
 * the counts or store them.
 */
#include "CFDTDHuygensBox.h"

#include <QDomElement>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "format/Case_Records.h"
#include "format/FarField_Sweep.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/run/FieldFreqSettings.h"
#include "frame/SceneReading.h"

namespace {

// The line number is kept so that a range from the project can be told from a default, whose line
// is 0.
void readRange(double range[3], int& line, const QDomElement& element)
{
    range[0] = SceneNumbers::number(element, "from");
    range[1] = SceneNumbers::number(element, "to");
    range[2] = SceneNumbers::number(element, "step");
    line = element.lineNumber();
}

void giveRange(const double range[3], double& from, double& to, double& step)
{
    from = range[0];
    to = range[1];
    step = range[2];
}

void setRange(double range[3], double from, double to, double step)
{
    range[0] = from;
    range[1] = to;
    range[2] = step;
}

// A count computed in double, as a 32-bit value.
int32_t countOf(double value)
{
    // The negated comparison also catches NaN, which would make the cast undefined, as would a
    // value that is too large: 3e9 gives 2147483647.
    if (!(value < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

} // namespace

CFDTDHuygensBox::CFDTDHuygensBox() : CFDTDGridBox(QStringLiteral("HuygensBox"))
{
    // The lists of phi and theta cuts have no defaults in the header; this call fills them. The
    // qualified name states that this class's own version runs, as it would anyway during
    // construction.
    CFDTDHuygensBox::reset();
}

CFDTDHuygensBox::~CFDTDHuygensBox() = default;

void CFDTDHuygensBox::reset()
{
    m_mcOnly = false;
    m_threeD = false;
    m_phiPlane = true;
    m_thetaPlane = true;
    m_refPointAuto = false;
    m_refPoint.x = m_refPoint.y = m_refPoint.z = 0.0;
    m_refPoint.sx.clear();
    m_refPoint.sy.clear();
    m_refPoint.sz.clear();
    // The unit in force at the moment of the reset is copied; a later change of the project unit
    // does not reach the point.
    m_refPoint.ux = m_refPoint.uy = m_refPoint.uz = g_projectLengthUnit;
    m_frequencyUnit = 3;
    m_frequencies.clear();
    m_phiPlaneValues = {0.0, 90.0, 180.0, 270.0};
    m_thetaPlaneValues = {90.0};
    setRange(m_thetaPlanePhi, 0, 360, 1);
    setRange(m_phiPlaneTheta, 0, 180, 1);
    setRange(m_threeDPhi, 0, 360, 10);
    setRange(m_threeDTheta, 0, 180, 10);
    std::fill(std::begin(m_rangeLines), std::end(m_rangeLines), 0);
    m_spaceDownSampling = true;
    m_ssr[0] = m_ssr[1] = m_ssr[2] = 10;
    m_farFieldPattern = true;
    m_bistaticRcs = true;
    m_monostaticRcs = true;
    m_polarization = true;
    m_axialRatio = true;
    m_directivity = true;
    m_apertureField = false;
    m_timeDomainAngles.clear();
    m_timeDomain = false;
    m_tiltAngle = true;
    m_crossPolarization = true;
    m_outputEachExcitation = true;
    m_autoSpaceDownSampling = true;
    if (domain())
        fitToMesh();
    CFDTDGridBox::reset();
}

int64_t CFDTDHuygensBox::angleCount(Range range, double from, double to, double step)
{
    // The ranges are narrowed first so that the count rests on the same rounded values as the
    // stored case, not on the more exact doubles.
    const float f = static_cast<float>(from), t = static_cast<float>(to), s = static_cast<float>(step);
    constexpr int64_t limit = CaseRecord::kFarFieldMaxAngles;
    // The extra 1 counts the start angle, and the 0.001 absorbs a quotient that rounds to just
    // below a whole number. From 0 to 360 in steps of 10 gives 36 + 1.001, so 37 angles; from 0 to
    // 95 gives 9.5 + 1.001, so 10, the last at 90.
    if (range == ThreeDPhi || range == ThreeDTheta) {
        // The quotient in single precision, the sum in double, truncated.
        const double n = static_cast<double>((t - f) / s) + 1.001;
        // Written as a negation so that a step of 0 ends here too: the quotient is then infinite,
        // or NaN when both ends are equal, and neither may reach the cast.
        if (!(n < static_cast<double>(limit + 1)))
            return limit + 1;
        // A range that runs backwards by more than about two steps gives -1; one that runs back a
        // single step gives 0.001, truncated to 0.
        return n > -1.0 ? static_cast<int64_t>(n) : -1;
    }
    // A cut's sweep, counted as the solver walks it.
    return FarField_SweepAngles(f, t, s, limit);
}

void CFDTDHuygensBox::thetaPlanePhiRange(double& from, double& to, double& step) const
{
    giveRange(m_thetaPlanePhi, from, to, step);
}

void CFDTDHuygensBox::phiPlaneThetaRange(double& from, double& to, double& step) const
{
    giveRange(m_phiPlaneTheta, from, to, step);
}

void CFDTDHuygensBox::threeDPhiRange(double& from, double& to, double& step) const
{
    giveRange(m_threeDPhi, from, to, step);
}

void CFDTDHuygensBox::threeDThetaRange(double& from, double& to, double& step) const
{
    giveRange(m_threeDTheta, from, to, step);
}

void CFDTDHuygensBox::spaceDownSampling(int32_t& x, int32_t& y, int32_t& z) const
{
    // The stored counts may be 0 or negative, since readXml takes them as they stand; the limit is
    // applied on the way out.
    x = std::max(1, m_ssr[0]);
    y = std::max(1, m_ssr[1]);
    z = std::max(1, m_ssr[2]);
}

void CFDTDHuygensBox::takeFieldFrequencies()
{
    m_frequencyUnit = fieldFreqSettings.unit;
    // The list must be generated before it is copied. The copy is independent, so later changes to
    // the settings need another call.
    fieldFreqSettings.generateList();
    m_frequencies = fieldFreqSettings.list;
}

ExpressionPoint CFDTDHuygensBox::domainCenter(int32_t ux, int32_t uy, int32_t uz) const
{
    ExpressionPoint centre;
    centre.ux = ux;
    centre.uy = uy;
    centre.uz = uz;
    // Only the units are filled in when there is no domain to ask.
    if (!domain())
        return centre;
    Modeller::Vec3 low, high;
    domain()->modelBounds(low, high, 1);
    // The bounds are in the project unit, and each axis is converted on its own because the three
    // units may differ. Bounds of -2 and 6 give a centre of 2 before conversion.
    centre.x = CFDTDUtility::fromProjectUnit(0.5 * (low.x + high.x), ux);
    centre.y = CFDTDUtility::fromProjectUnit(0.5 * (low.y + high.y), uy);
    centre.z = CFDTDUtility::fromProjectUnit(0.5 * (low.z + high.z), uz);
    return centre;
}

// Returns false before writing to rates, so a caller must not read the array in that case. The
// stored counts are not changed here.
bool CFDTDHuygensBox::deriveRates(int32_t rates[3]) const
{
    if (m_frequencies.empty())
        return false;
    // The highest frequency has the shortest wavelength and so needs the densest sampling; counts
    // that suit it suit the lower ones too.
    const double fmax = *std::max_element(m_frequencies.begin(), m_frequencies.end());
    const double fHz = CFDTDUtility::convertUnit(fmax, g_frequencyUnitScale, m_frequencyUnit, 0);
    // The negated test rejects NaN as well as zero and negative values, which would give no usable
    // wavelength below.
    if (!(fHz > 0.0) || !std::isfinite(fHz))
        return false;
    // The wavelength is brought to the project length unit because it is divided by cell sizes and
    // box lengths taken from the mesh lines.
    const double lambda = CFDTDUtility::toProjectUnit(Designer_LightSpeed / fHz, 7);
    if (!(lambda > 0.0) || !std::isfinite(lambda))
        return false;

    for (int axis = 0; axis < 3; ++axis) {
        // An axis without mesh lines keeps this stored count, while the other axes are still
        // derived.
        rates[axis] = std::max(1, m_ssr[axis]);
        const std::vector<double>* lines = this->lines(axis);
        if (!lines || lines->empty())
            continue;
        const std::vector<double>& L = *lines;
        const int32_t n = static_cast<int32_t>(L.size());
        const int32_t lo = index(axis), hi = index(axis + 3);
        // The value 1 is only a placeholder for a single line: both ends then fall on that line,
        // the length is 0, and the axis is settled before h is used as a divisor.
        double h = 1.0;
        if (n >= 2) {
            h = L[1] - L[0];
            for (int32_t k = 1; k + 1 < n; ++k)
                h = std::min(h, L[static_cast<size_t>(k + 1)] - L[static_cast<size_t>(k)]);
        }
        // Negative indices extend into the padding as in fitToMesh, but indices past the far end
        // stop at the outermost line instead of extrapolating. With lines {0, 1, 3}, a minimum of
        // -2 and a maximum of -1 give -2 and 5, a length of 7.
        double start, end;
        if (lo >= 0)
            start = L[static_cast<size_t>(std::min(n - 1, lo))];
        else
            start = n < 2 ? L[0] : L[0] + lo * (L[1] - L[0]);
        if (hi >= 0)
            end = L[static_cast<size_t>(n - 1 - std::min(n - 1, hi))];
        else
            end = n > 1 ? L[static_cast<size_t>(n - 1)] - hi * (L[static_cast<size_t>(n - 1)] - L[static_cast<size_t>(n - 2)])
                        : L[static_cast<size_t>(n - 1)];
        const double length = std::fabs(end - start);
        if (!(length > 0.0) || !(h > 0.0)) {
            rates[axis] = 1; // no length along the axis: every cell counts
            continue;
        }
        // The number of smallest cells in a wavelength caps the count, since finer sampling than
        // the mesh gains nothing. For a wavelength of 30 and a box 60 long, cells of 1 give
        // min(20, 30) = 20, and cells of 2 give min(20, 15) = 15.
        const int32_t perWavelength = countOf(std::ceil(lambda / h));
        int32_t low = 10, high = 20;
        // A box shorter than a wavelength gets a higher count, so that it still has about 20
        // samples along its length. For a wavelength of 30 and a length of 15 the aim is 40, which
        // cells of 1 cap at 30. A very short box makes the quotient huge, which countOf limits.
        if (length / lambda < 1.0) {
            low = countOf(10.0 * lambda / length);
            high = countOf(20.0 * lambda / length);
        }
        low = std::min(low, perWavelength);
        high = std::max(high, low);
        high = std::min(high, perWavelength);
        rates[axis] = std::max(1, high);
    }
    return true;
}

void CFDTDHuygensBox::sampledRates(int32_t& x, int32_t& y, int32_t& z) const
{
    // Works on a local array, so asking for the counts does not alter the stored ones, unlike
    // autoSpaceDownSampling.
    int32_t rates[3];
    if (deriveRates(rates)) {
        x = rates[0];
        y = rates[1];
        z = rates[2];
        return;
    }
    spaceDownSampling(x, y, z);
}

void CFDTDHuygensBox::autoSpaceDownSampling()
{
    int32_t rates[3];
    // Copied only on success, because the array is not filled otherwise. A stored count that was
    // below 1 is then replaced by at least 1.
    if (deriveRates(rates))
        std::copy(rates, rates + 3, m_ssr);
}

void CFDTDHuygensBox::readXml(const QDomElement& element)
{
    // The base reads the enabled flag and the cell indices first. The base does not reset
    // anything, so a box that is read twice keeps the values of elements absent the second time.
    CFDTDGridBox::readXml(element);
    m_mcOnly = SceneNumbers::flag(element, "mconly");
    m_crossPolarization = SceneNumbers::flag(element, "crosspolarization");
    m_outputEachExcitation = SceneNumbers::flag(element, "outputeachexcitation");

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("RefPoint")) {
            m_refPointAuto = SceneNumbers::flag(child, "auto");
            // Only numbers and units are read; the expression texts of the point are left as they
            // were.
            m_refPoint.x = SceneNumbers::number(child, "x");
            m_refPoint.ux = SceneNumbers::wholeNumber(child, "ux");
            m_refPoint.y = SceneNumbers::number(child, "y");
            m_refPoint.uy = SceneNumbers::wholeNumber(child, "uy");
            m_refPoint.z = SceneNumbers::number(child, "z");
            m_refPoint.uz = SceneNumbers::wholeNumber(child, "uz");
        } else if (tag == QLatin1String("ThreeD")) {
            m_threeD = SceneNumbers::flag(child, "enabled");
            for (QDomElement c = child.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() == QLatin1String("Phi"))
                    readRange(m_threeDPhi, m_rangeLines[ThreeDPhi], c);
                else if (c.tagName() == QLatin1String("Theta"))
                    readRange(m_threeDTheta, m_rangeLines[ThreeDTheta], c);
            }
        } else if (tag == QLatin1String("TwoD")) {
            for (QDomElement plane = child.firstChildElement(); !plane.isNull();
                 plane = plane.nextSiblingElement()) {
                // In a phi plane the Phi children are the fixed cut angles and Theta is the sweep;
                // in a theta plane the roles are swapped. The cut list is cleared as soon as the
                // element exists, so one without cut children leaves no cuts rather than the
                // defaults, whereas a missing sweep keeps its earlier range.
                if (plane.tagName() == QLatin1String("PhiPlane")) {
                    m_phiPlane = SceneNumbers::flag(plane, "enabled");
                    m_phiPlaneValues.clear();
                    for (QDomElement c = plane.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                        if (c.tagName() == QLatin1String("Phi"))
                            m_phiPlaneValues.push_back(SceneNumbers::number(c, "value"));
                        else if (c.tagName() == QLatin1String("Theta"))
                            readRange(m_phiPlaneTheta, m_rangeLines[PhiPlaneTheta], c);
                    }
                } else if (plane.tagName() == QLatin1String("ThetaPlane")) {
                    m_thetaPlane = SceneNumbers::flag(plane, "enabled");
                    m_thetaPlaneValues.clear();
                    for (QDomElement c = plane.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                        if (c.tagName() == QLatin1String("Theta"))
                            m_thetaPlaneValues.push_back(SceneNumbers::number(c, "value"));
                        else if (c.tagName() == QLatin1String("Phi"))
                            readRange(m_thetaPlanePhi, m_rangeLines[ThetaPlanePhi], c);
                    }
                }
            }
        } else if (tag == QLatin1String("SpaceDownSampling")) {
            m_spaceDownSampling = SceneNumbers::flag(child, "enabled");
            m_autoSpaceDownSampling = SceneReading::hasAttribute(child, QStringLiteral("autossr"))
                ? SceneNumbers::flag(child, "autossr")
                : true;
            m_ssr[0] = SceneNumbers::wholeNumber(child, "ssrx");
            m_ssr[1] = SceneNumbers::wholeNumber(child, "ssry");
            m_ssr[2] = SceneNumbers::wholeNumber(child, "ssrz");
        } else if (tag == QLatin1String("FrequencyList")) {
            m_frequencyUnit = SceneNumbers::wholeNumber(child, "unit");
            // Cleared first, so the element replaces the list. An empty element leaves no
            // frequencies, and the sampling then falls back to the stored counts.
            m_frequencies.clear();
            for (QDomElement f = child.firstChildElement(QStringLiteral("Frequency")); !f.isNull();
                 f = f.nextSiblingElement(QStringLiteral("Frequency")))
                m_frequencies.push_back(SceneNumbers::number(f, "value"));
        } else if (tag == QLatin1String("FarFieldPattern")) {
            m_farFieldPattern = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("BistaticRCS")) {
            m_bistaticRcs = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("MonostaticRCS")) {
            m_monostaticRcs = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("Polarization")) {
            m_polarization = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("AxialRatio")) {
            m_axialRatio = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("Directivity")) {
            m_directivity = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("TiltAngle")) {
            m_tiltAngle = SceneNumbers::flag(child, "enabled");
        } else if (tag == QLatin1String("TimeDomain")) {
            m_timeDomain = SceneNumbers::flag(child, "enabled");
            m_timeDomainAngles.clear();
            // The directions of all Angles groups go into one list in document order; the grouping
            // itself is not kept.
            for (QDomElement angles = child.firstChildElement(QStringLiteral("Angles")); !angles.isNull();
                 angles = angles.nextSiblingElement(QStringLiteral("Angles"))) {
                for (QDomElement a = angles.firstChildElement(QStringLiteral("Angle")); !a.isNull();
                     a = a.nextSiblingElement(QStringLiteral("Angle")))
                    m_timeDomainAngles.emplace_back(SceneNumbers::number(a, "phi"),
                                                    SceneNumbers::number(a, "theta"));
            }
        } else if (tag == QLatin1String("ApertureField")) {
            // The mask applies until placeBoxes runs with this box enabled, which overwrites it
            // with the faces it has chosen.
            CFDTDBox::setFaceMask(SceneNumbers::wholeNumber(child, "value"));
            m_apertureField = SceneNumbers::flag(child, "outEnabled");
        }
    }
}

bool CFDTDHuygensBox::validate(int& code) const
{
    // Has to come first: it guarantees a domain for the dereference below. The final grid-box
    // check then sets the code to 0, or to 1 when mesh lines are missing.
    if (!validatePlacement(code))
        return false;
    const CFDTDDomain* d = domain();
    // The same condition makes placeBoxes disable this box, so both agree on when it may be used.
    if (d->isPeriodicXY()) {
        code = 5;
        return false;
    }
    return CFDTDGridBox::validate(code);
}
