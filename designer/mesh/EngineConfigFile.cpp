/*
 * Lists evenly spaced frequencies between two limits in a text file; hertz converts each limit
 * first, and number turns every frequency into text with six significant digits.
 */
#include "EngineConfigFile.h"

#include <QFile>
#include <QTextStream>

#include "frame/CFDTDUtility.h"
#include "settings/run/CFDTDFrequency.h"

namespace {

double hertz(const ExpressionValue& value)
{
    return CFDTDUtility::convertUnit(value.storedValue(), g_frequencyUnitScale, value.unit(), 0);
}

QString number(double value) { return QString::asprintf("%g", value); }

} // namespace

void writeEngineConfigFile(const QString& folder, const EngineConfig& config)
{
    const QString qwel = folder + QStringLiteral("/QWELConfig.txt");
    const QString pelora = folder + QStringLiteral("/PELORAConfig.txt");
    QFile::remove(qwel);
    QFile::remove(pelora);
    if (!config.enabled)
        return;

    QFile file(config.engine == 2 ? pelora : qwel);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    const double fmin = hertz(config.minFrequency);
    const double fmax = hertz(config.maxFrequency);
    const int n = config.sampling;
    // n samples span n - 1 gaps; the test keeps n = 1 from dividing by zero.
    const double step = n > 1 ? (fmax - fmin) / (n - 1) : fmax - fmin;

    QTextStream out(&file);
    out << "Engine = " << config.engine << '\n';
    out << "MinFreq = " << number(fmin) << '\n';
    out << "MaxFreq = " << number(fmax) << '\n';
    out << "Sampling = " << n << '\n';
    // A band starting at zero gets one hundredth of a step as its first frequency, though MinFreq
    // still says 0. With 0 to 1e10 and n = 11, the step is 1e9 and the list runs 1e+07, 1e+09 up
    // to 9e+09, then 1e+10.
    out << number(fmin == 0.0 ? 0.01 * step : fmin) << '\n';
    for (int i = 1; i <= n - 2; ++i)
        out << number(fmin + i * step) << '\n';
    if (n > 1)
        out << number(fmax) << '\n';
}
