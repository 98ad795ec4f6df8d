#include "SceneNumbers.h"

#include <QDomElement>
#include <QLocale>
#include <cmath>

namespace SceneNumbers {

namespace {

// The driver reads one scene at a time on one thread.
QStringList& keptErrors()
{
    static QStringList errors;
    return errors;
}

void keep(const QDomElement& element, const char* name, const QString& text, const char* what)
{
    keptErrors().append(QStringLiteral("element %1 (line %2), attribute \"%3\": %4 is not %5")
                            .arg(element.tagName())
                            .arg(element.lineNumber())
                            .arg(QLatin1String(name), quoted(text), QLatin1String(what)));
}

// The attribute converted, the fallback when it is absent or malformed;
// convert returns null on success, else what the text is not.
template <typename T, typename Convert>
T read(const QDomElement& element, const char* name, T fallback, Convert convert)
{
    const QString key = QLatin1String(name);
    if (!element.hasAttribute(key))
        return fallback;
    const QString text = element.attribute(key);
    T value{};
    if (const char* what = convert(text, value)) {
        keep(element, name, text, what);
        return fallback;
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

bool hasErrors()
{
    return !keptErrors().isEmpty();
}

} // namespace SceneNumbers
