#include "SceneNumbers.h"
#include "SceneReading.h"

#include <QDomElement>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace SceneNumbers {

namespace {

// The driver reads one scene at a time on one thread.
QStringList& keptErrors()
{
    static QStringList errors;
    return errors;
}

QStringList& keptDefaults()
{
    static QStringList defaults;
    return defaults;
}

// The unit attribute that goes with a value attribute, null for others.
const char* unitOfValue(const QString& name)
{
    if (name == QLatin1String("value"))
        return "unit";
    if (name == QLatin1String("x"))
        return "ux";
    if (name == QLatin1String("y"))
        return "uy";
    if (name == QLatin1String("z"))
        return "uz";
    return nullptr;
}

// The value attribute that goes with a unit attribute, null for others.
const char* valueOfUnit(const QString& name)
{
    if (name == QLatin1String("unit"))
        return "value";
    if (name == QLatin1String("ux"))
        return "x";
    if (name == QLatin1String("uy"))
        return "y";
    if (name == QLatin1String("uz"))
        return "z";
    return nullptr;
}

// The expression attribute that may stand for a value attribute.
QString expressionOf(const QString& value)
{
    return value == QLatin1String("value") ? QStringLiteral("svalue") : QLatin1Char('s') + value;
}

template <typename T>
QString fallbackText(T fallback)
{
    if constexpr (std::is_floating_point_v<T>)
        return numberText(fallback);
    else
        return QString::number(fallback);
}

// A unit that is not given, or a value not given beside its unit (and
// without an expression, "svalue" or "sx", "sy", "sz", in its place), is kept
// as a default that the driver reports: the number behind it is silently
// something the user did not write (a domain face without a unit lies in
// nanometres, the first length unit).
template <typename T>
void noteAbsent(const QDomElement& element, const QString& key, T fallback)
{
    const QString where = QStringLiteral("element %1 (line %2)").arg(element.tagName()).arg(element.lineNumber());
    if (const char* value = valueOfUnit(key)) {
        const QString valueName = QLatin1String(value);
        const bool noValue = !element.hasAttribute(valueName) && !element.hasAttribute(expressionOf(valueName));
        keptDefaults().append(noValue ? QStringLiteral("%1 has no attributes \"%2\" and \"%3\": the value is 0 "
                                                       "in unit index %4")
                                            .arg(where, QLatin1String(value), key, fallbackText(fallback))
                                      : QStringLiteral("%1 has no attribute \"%2\": unit index %3 is used")
                                            .arg(where, key, fallbackText(fallback)));
        return;
    }
    const char* unit = unitOfValue(key);
    if (unit && element.hasAttribute(QLatin1String(unit)) && !element.hasAttribute(expressionOf(key)))
        keptDefaults().append(QStringLiteral("%1 has no attribute \"%2\": %3 is used")
                                  .arg(where, key, fallbackText(fallback)));
}

void keep(const QDomElement& element, const char* name, const QString& text, const char* what)
{
    keptErrors().append(QStringLiteral("element %1 (line %2), attribute \"%3\": %4 is not %5")
                            .arg(element.tagName())
                            .arg(element.lineNumber())
                            .arg(QLatin1String(name), quoted(text), QLatin1String(what)));
}

// The range of an attribute whose value sizes, indexes or formats
// something: a value outside it would abort the builder, exhaust its memory
// or index past a table.
struct Range {
    const char* element;
    const char* attribute;
    double low;
    double high;
    const char* what; // what the value is, for the message
};

constexpr double kAnyLow = -2147483648.0;

// The case file counts the lines of an axis, padding cells included, in 16
// bits.
constexpr double kMaxAxisLines = 32767;

const Range kRanges[] = {
    {"Saving", "precision", 1, 17, "the digits of a saved number"},
    {"X0", "distance", kAnyLow, kMaxAxisLines, "the padding cells of a face (an axis holds at most 32767 lines)"},
    {"Y0", "distance", kAnyLow, kMaxAxisLines, "the padding cells of a face (an axis holds at most 32767 lines)"},
    {"Z0", "distance", kAnyLow, kMaxAxisLines, "the padding cells of a face (an axis holds at most 32767 lines)"},
    {"X1", "distance", kAnyLow, kMaxAxisLines, "the padding cells of a face (an axis holds at most 32767 lines)"},
    {"Y1", "distance", kAnyLow, kMaxAxisLines, "the padding cells of a face (an axis holds at most 32767 lines)"},
    {"Z1", "distance", kAnyLow, kMaxAxisLines, "the padding cells of a face (an axis holds at most 32767 lines)"},
    {"Domain", "pmlLayer", kAnyLow, kMaxAxisLines, "the layers of an absorbing layer (an axis holds at most 32767 lines)"},
};

// The range the attribute name of element must keep, null for none.
const Range* rangeOf(const QDomElement& element, const char* name)
{
    const QString tag = element.tagName();
    for (const Range& range : kRanges) {
        if (std::strcmp(range.attribute, name) == 0 && tag == QLatin1String(range.element))
            return &range;
    }
    return nullptr;
}

QString rangeText(double value)
{
    if (value == kAnyLow)
        return QString();
    return numberText(value);
}

// The attribute converted, the fallback when it is absent or malformed;
// convert returns null on success, else what the text is not.
template <typename T, typename Convert>
T read(const QDomElement& element, const char* name, T fallback, Convert convert)
{
    const QString key = QLatin1String(name);
    SceneReading::takeAttribute(element, key);
    if (!element.hasAttribute(key)) {
        noteAbsent(element, key, fallback);
        return fallback;
    }
    const QString text = element.attribute(key);
    T value{};
    if (const char* what = convert(text, value)) {
        keep(element, name, text, what);
        return fallback;
    }
    if (const Range* range = rangeOf(element, name)) {
        const double v = static_cast<double>(value);
        if (v < range->low || v > range->high) {
            const QString bound = range->low == kAnyLow
                ? QStringLiteral("above %1").arg(rangeText(range->high))
                : QStringLiteral("outside %1 to %2").arg(rangeText(range->low), rangeText(range->high));
            keptErrors().append(QStringLiteral("element %1 (line %2), attribute \"%3\": %4 is %5, %6")
                                    .arg(element.tagName())
                                    .arg(element.lineNumber())
                                    .arg(QLatin1String(name), quoted(text), bound, QLatin1String(range->what)));
            return fallback;
        }
    }
    return value;
}

} // namespace

int32_t wholeNumber(const QDomElement& element, const char* name, int32_t fallback)
{
    return read(element, name, fallback, [](const QString& text, int32_t& value) -> const char* {
        bool ok = false;
        value = text.toInt(&ok, 10);
        return ok ? nullptr : "a whole number";
    });
}

bool flag(const QDomElement& element, const char* name, bool fallback)
{
    return wholeNumber(element, name, fallback ? 1 : 0) != 0;
}

double number(const QDomElement& element, const char* name, double fallback)
{
    return read(element, name, fallback, [](const QString& text, double& value) -> const char* {
        bool ok = false;
        value = text.toDouble(&ok);
        if (!ok)
            return "a number";
        return std::isfinite(value) ? nullptr : "a finite number";
    });
}

QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString quoted(const QString& text)
{
    constexpr int kShown = 60;
    if (text.size() <= kShown)
        return QLatin1Char('"') + text + QLatin1Char('"');
    return QLatin1Char('"') + text.left(kShown) + QStringLiteral("...\" (%1 characters)").arg(text.size());
}

QStringList takeErrors()
{
    QStringList errors;
    errors.swap(keptErrors());
    return errors;
}

QStringList takeDefaults()
{
    QStringList defaults;
    defaults.swap(keptDefaults());
    return defaults;
}

bool hasErrors()
{
    return !keptErrors().isEmpty();
}

} // namespace SceneNumbers
