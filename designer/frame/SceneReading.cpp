#include "SceneReading.h"

#include <QDomElement>
#include <QSet>

#include "SceneNumbers.h"

namespace SceneReading {

namespace {

// An element of a parsed document is known by where it starts.
using Place = quint64;

bool placeOf(const QDomElement& element, Place& place)
{
    const int line = element.lineNumber();
    const int column = element.columnNumber();
    if (line < 0 || column < 0)
        return false;
    place = (static_cast<Place>(static_cast<quint32>(line)) << 32) | static_cast<quint32>(column);
    return true;
}

QSet<Place>& takenPlaces()
{
    static QSet<Place> places;
    return places;
}

QStringList& keptErrors()
{
    static QStringList errors;
    return errors;
}

// " \"name\"" for an element with a name attribute, else empty.
QString nameOf(const QDomElement& element)
{
    return element.hasAttribute(QStringLiteral("name"))
        ? QLatin1Char(' ') + SceneNumbers::quoted(element.attribute(QStringLiteral("name")))
        : QString();
}

QString described(const QDomElement& element)
{
    return QStringLiteral("%1%2 (line %3)").arg(element.tagName(), nameOf(element), QString::number(element.lineNumber()));
}

// An element without attributes, children or text carries no value to
// lose (an empty list a reader found empty).
bool holdsSomething(const QDomElement& element)
{
    return element.attributes().count() > 0 || element.hasChildNodes();
}

void walk(const QDomElement& parent, QStringList& warnings, QStringList& errors)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        Place place = 0;
        if (!placeOf(child, place))
            continue;
        if (takenPlaces().contains(place)) {
            walk(child, warnings, errors);
            continue;
        }
        const QString head = QStringLiteral("element %1 in %2").arg(described(child), described(parent));
        if (parent.tagName() == QLatin1String("Group") && parent.parentNode().toElement().tagName() == QLatin1String("Models"))
            errors.append(head + QStringLiteral(" is read by nothing: a group reads only its own settings (its "
                                                "members are models of Models that its Group operation lists as "
                                                "targets), so what the element holds would be lost"));
        else if (holdsSomething(child))
            warnings.append(head + QStringLiteral(" is read by nothing (no reader knows it there: a misspelling?), "
                                                  "so what it holds is not used"));
    }
}

void takeTree(const QDomElement& element)
{
    Place place = 0;
    if (placeOf(element, place))
        takenPlaces().insert(place);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        takeTree(child);
}

} // namespace

void take(const QDomElement& element)
{
    for (QDomElement e = element; !e.isNull(); e = e.parentNode().toElement()) {
        Place place = 0;
        // Its ancestors were marked with it.
        if (!placeOf(e, place) || takenPlaces().contains(place))
            return;
        takenPlaces().insert(place);
    }
}

void takeAll(const QDomElement& element)
{
    take(element);
    takeTree(element);
}

bool taken(const QDomElement& element)
{
    Place place = 0;
    return placeOf(element, place) && takenPlaces().contains(place);
}

void refuse(const QString& error)
{
    keptErrors().append(error);
}

QStringList takeErrors()
{
    QStringList errors;
    errors.swap(keptErrors());
    return errors;
}

void noteUnread(const QDomElement& root, QStringList& warnings, QStringList& errors)
{
    take(root);
    walk(root, warnings, errors);
}

void reset()
{
    takenPlaces().clear();
    keptErrors().clear();
}

} // namespace SceneReading
