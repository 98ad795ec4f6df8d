#include "SceneNumbers.h"

#include <QDomElement>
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
    keptErrors().append(QStringLiteral("element %1 (line %2), attribute \"%3\": \"%4\" is not %5")
                            .arg(element.tagName())
                            .arg(element.lineNumber())
                            .arg(QLatin1String(name), text, QLatin1String(what)));
}

} // namespace

int32_t wholeNumber(const QDomElement& element, const char* name, int32_t fallback)
{
    const QString key = QLatin1String(name);
    if (!element.hasAttribute(key))
        return fallback;
    const QString text = element.attribute(key);
    bool ok = false;
    const int32_t value = text.toInt(&ok, 10);
    if (ok)
        return value;
    keep(element, name, text, "a whole number");
    return fallback;
}

bool flag(const QDomElement& element, const char* name, bool fallback)
{
    return wholeNumber(element, name, fallback ? 1 : 0) != 0;
}

double number(const QDomElement& element, const char* name, double fallback)
{
    const QString key = QLatin1String(name);
    if (!element.hasAttribute(key))
        return fallback;
    const QString text = element.attribute(key);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    keep(element, name, text, ok ? "a finite number" : "a number");
    return fallback;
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
