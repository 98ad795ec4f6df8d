/*
 * Keeps measured permittivity tables per direction and obtains dispersive poles from them by a
 * rational fit. Tables arrive through readXml or setTable and stay in the direction's own
 * frequency unit; computePoles converts a working copy to radians per second and hands it to
 * ParametricFit::parametricPoles together with the pole limit. gainFrequencies looks at the same
 * samples as the fit but needs no fit to have run. Changing a table, unit or pole limit does not
 * touch existing pole records, so computePoles must be called again afterwards.
 */
#include "CFDTDMaterialParametric.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <vector>

#include "DispersiveXml.h"
#include "ParametricFit.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"

CFDTDMaterialParametric::CFDTDMaterialParametric(const QString& name) : CFDTDMaterialDispersive(name) {}

std::unique_ptr<CFDTDObject> CFDTDMaterialParametric::clone() const
{
    auto copy = std::make_unique<CFDTDMaterialParametric>(name() + QStringLiteral("_1"));
    copy->m_axes = m_axes;
    copyCommonValuesTo(*copy);
    return copy;
}

QDomElement CFDTDMaterialParametric::writeXml(QDomDocument& document) const
{
    QDomElement e = CFDTDMaterialDispersive::writeXml(document);
    e.setTagName(QStringLiteral("MaterialParametric"));
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        QDomElement direction = document.createElement(DispersiveXml::axisTag(a));
        direction.setAttribute(QStringLiteral("maxpole"), axis.maxpole);
        direction.setAttribute(QStringLiteral("unit"), axis.unit);
        QDomElement table = document.createElement(QStringLiteral("Permittivities"));
        // The frequency list sets the number of samples written, unlike the fit, which stops at
        // the shortest list. The bounds checks below write 0 for a real or imaginary part that is
        // not there.
        for (qsizetype i = 0; i < axis.freq.size(); ++i) {
            QDomElement sample = document.createElement(QStringLiteral("Permittivity"));
            sample.setAttribute(QStringLiteral("freq"), axis.freq[i]);
            sample.setAttribute(QStringLiteral("real"), i < axis.real.size() ? axis.real[i] : 0.0);
            sample.setAttribute(QStringLiteral("imag"), i < axis.imag.size() ? axis.imag[i] : 0.0);
            table.appendChild(sample);
        }
        direction.appendChild(table);
        e.appendChild(direction);
    }
    return e;
}

void CFDTDMaterialParametric::readXml(const QDomElement& element)
{
    CFDTDMaterialDispersive::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const int a = DispersiveXml::axisOf(child);
        if (a < 0)
            continue;
        Axis& axis = m_axes[static_cast<size_t>(a)];
        // Both attributes are assigned unconditionally, so an element without them replaces the
        // defaults of unit 3 and one pole with 0.
        axis.unit = SceneNumbers::wholeNumber(child, "unit");
        axis.maxpole = SceneNumbers::wholeNumber(child, "maxpole");
        for (QDomElement table = child.firstChildElement(QStringLiteral("Permittivities")); !table.isNull();
             table = table.nextSiblingElement(QStringLiteral("Permittivities"))) {
            // The lists are emptied per table, so with several Permittivities children the last
            // one is kept, and an empty one leaves the direction without samples.
            axis.freq.clear();
            axis.real.clear();
            axis.imag.clear();
            for (QDomElement sample = table.firstChildElement(QStringLiteral("Permittivity")); !sample.isNull();
                 sample = sample.nextSiblingElement(QStringLiteral("Permittivity"))) {
                axis.freq.append(SceneNumbers::number(sample, "freq"));
                axis.real.append(SceneNumbers::number(sample, "real"));
                axis.imag.append(SceneNumbers::number(sample, "imag"));
            }
        }
    }
}

bool CFDTDMaterialParametric::isSame(const CFDTDMaterial& other) const
{
    const auto* parametric = dynamic_cast<const CFDTDMaterialParametric*>(&other);
    if (!parametric)
        return false;
    // Since the pole limit is not compared, a list that merges equal materials keeps the limit of
    // the one already listed, even if the dropped one had another.
    for (int a = 0; a < 3; ++a) {
        const Axis& mine = m_axes[static_cast<size_t>(a)];
        const Axis& theirs = parametric->m_axes[static_cast<size_t>(a)];
        if (mine.unit != theirs.unit)
            return false;
        // The lists are compared entry by entry in stored order, so the same samples in another
        // order count as a different table.
        if (!DispersiveXml::sameList(mine.freq, theirs.freq) || !DispersiveXml::sameList(mine.real, theirs.real)
            || !DispersiveXml::sameList(mine.imag, theirs.imag))
            return false;
    }
    // Matching tables are not enough: the values held by the base class must agree as well.
    return CFDTDMaterialDispersive::isSame(other);
}

void CFDTDMaterialParametric::computePoles()
{
    CFDTDMaterialDispersive::computePoles();
    bool refused = false;
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = m_axes[static_cast<size_t>(a)];
        DispersivePoleRecord& record = mutablePoleRecord(a);
        // The unit is checked before it serves as an index into the scale table; a refused
        // direction is skipped and the remaining ones are still fitted.
        if (!CFDTDUtility::isFrequencyUnit(axis.unit)) {
            const QByteArray line =
                QStringLiteral("Parametric Dispersive: Frequency unit %1 of axis %2 is not a known unit (0 to 5).\n")
                    .arg(axis.unit)
                    .arg(DispersiveXml::axisTag(a))
                    .toLocal8Bit();
            DispersiveNumerics::printMessage(line.constData());
            DispersiveNumerics::rejectAxis(record, 1.0);
            refused = true;
            continue;
        }
        const double multiplier = g_frequencyUnitScale[axis.unit];
        // Cutting to the shortest list keeps the three parts of each sample together: 5
        // frequencies with 4 real and 5 imaginary parts give 4 samples.
        const int n = DispersiveXml::shortest({axis.freq.size(), axis.real.size(), axis.imag.size()});
        std::vector<double> w(static_cast<size_t>(n));
        std::vector<DispersiveComplex> y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Only the frequency is scaled: 10 in unit 3 (GHz) becomes 1e10 * 6.2832, about
            // 6.283e10 radians per second. The complex value is passed on with its sign unchanged,
            // a negative imaginary part meaning loss.
            w[static_cast<size_t>(i)] = multiplier * axis.freq[i] * Designer_TwoPi;
            y[static_cast<size_t>(i)] = DispersiveComplex{axis.real[i], axis.imag[i]};
        }
        if (!ParametricFit::parametricPoles(record, n, w.data(), y.data(), axis.maxpole)) {
            // Left a plain medium rather than a zero permittivity.
            DispersiveNumerics::rejectAxis(record, 1.0);
            refused = true;
        }
    }
    // One call covers the whole material, however many directions were refused for their unit or
    // by the fit.
    if (refused)
        reportInvalidParameters();
}

QList<double> CFDTDMaterialParametric::gainFrequencies(int axis) const
{
    QList<double> frequencies;
    // An axis outside 0 to 2 yields an empty list, the same answer as a table without gain.
    if (axis < 0 || axis > 2)
        return frequencies;
    const Axis& a = m_axes[static_cast<size_t>(axis)];
    // The same cut as in computePoles, so a positive imaginary part beyond the shortest list is
    // not reported.
    const int n = DispersiveXml::shortest({a.freq.size(), a.real.size(), a.imag.size()});
    for (int i = 0; i < n; ++i) {
        // Zero counts as lossless, not as gain: imaginary parts -0.2, 0 and 0.1 at 1, 2 and 3
        // return only the frequency 3.
        if (a.imag[i] > 0.0)
            frequencies.append(a.freq[i]);
    }
    return frequencies;
}

void CFDTDMaterialParametric::setTable(int axis, const QList<double>& freq, const QList<double>& real,
                                       const QList<double>& imag)
{
    Axis& a = m_axes[static_cast<size_t>(axis)];
    // Cutting all three lists here keeps the stored table parallel, whatever lengths the caller
    // passes. The axis itself is not checked and must be 0 to 2.
    const qsizetype n = DispersiveXml::shortest({freq.size(), real.size(), imag.size()});
    a.freq = freq.mid(0, n);
    a.real = real.mid(0, n);
    a.imag = imag.mid(0, n);
}
