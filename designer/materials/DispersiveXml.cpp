/*
 * Maps direction indices to XML tags and back, and gives the material readers and writers their
 * value elements and list comparisons.
 */
#include "DispersiveXml.h"

#include <QDomDocument>
#include <QDomElement>
#include <algorithm>
#include <cmath>

namespace DispersiveXml {

int axisOf(const QDomElement& element)
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("X"))
        return 0;
    if (tag == QLatin1String("Y"))
        return 1;
    if (tag == QLatin1String("Z"))
        return 2;
    return -1;
}

QString axisTag(int axis)
{
    // Any index other than 0 or 1 yields "Z", so callers must pass a valid direction.
    return axis == 0 ? QStringLiteral("X") : axis == 1 ? QStringLiteral("Y") : QStringLiteral("Z");
}

QDomElement valueElement(QDomDocument& document, const char* tag, double value)
{
    QDomElement e = document.createElement(QLatin1String(tag));
    e.setAttribute(QStringLiteral("value"), value);
    return e;
}

bool sameList(const QList<double>& a, const QList<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Written as a negated comparison so that a NaN entry makes the lists differ, even from
        // itself.
        if (!(std::fabs(a[i] - b[i]) <= 1e-5))
            return false;
    }
    return true;
}

int shortest(std::initializer_list<qsizetype> lengths)
{
    // The list must hold at least one length, since std::min needs an element.
    return static_cast<int>(std::min(lengths));
}

} // namespace DispersiveXml
