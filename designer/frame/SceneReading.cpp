/*
 * Keeps one process-wide record of the elements and attributes that readers asked for, then
 * compares the parsed document with it. The take functions add marks keyed by where an element
 * starts, and noteUnread walks the tree and reports what carries no mark, so it has to run after
 * the last reader. The key is a position and not a node, so marks left from one document would
 * also match another document's elements at the same positions; reset() belongs between two
 * scenes. Structure faults go a separate way, from refuse to takeErrors.
 */
#include "SceneReading.h"

#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QHash>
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

// Every place in whole is in elements too, since takeTree inserts both.
struct Marks {
    QSet<Place> elements;
    QSet<Place> whole;                    // taken with all they hold
    QHash<Place, QSet<QString>> attributes; // the attributes read, by element
    QStringList errors;
};

// Built on first use, so a reader can mark without any set-up call. There is no lock around it.
Marks& marks()
{
    static Marks kept;
    return kept;
}

// " \"name\"" for an element with a name attribute, else empty.
QString nameOf(const QDomElement& element)
{
    return element.hasAttribute(QStringLiteral("name"))
        ? QLatin1Char(' ') + SceneNumbers::quoted(element.attribute(QStringLiteral("name")))
        : QString();
}

// The three texts go into one arg call, which fills all markers in a single pass: a "%3" inside a
// scene's name stays plain text.
QString described(const QDomElement& element)
{
    return QStringLiteral("%1%2 (line %3)")
        .arg(element.tagName(), nameOf(element), QString::number(element.lineNumber()));
}

// An element without attributes, children or text carries no value to
// lose (an empty list a reader found empty).
bool holdsSomething(const QDomElement& element)
{
    return element.attributes().count() > 0 || element.hasChildNodes();
}

// The leading space and the trailing comma and space let it join the text before it to the "so
// ..." clause each caller adds.
constexpr char kUnknown[] = " is read by nothing (no reader knows it there: a misspelling?), ";

void noteAttributes(const QDomElement& element, Place place, QStringList& warnings)
{
    if (marks().whole.contains(place))
        return;
    // value() gives an empty set when no attribute of the element was read, and adds no entry to
    // the hash; all its attributes are then listed.
    const QSet<QString> read = marks().attributes.value(place);
    const QDomNamedNodeMap attributes = element.attributes();
    // The map keeps no order: the names are sorted, so a scene gives its
    // lines in one order on every run.
    QStringList unread;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).toAttr().name();
        if (!read.contains(name))
            unread.append(name);
    }
    unread.sort();
    for (const QString& name : unread)
        warnings.append(QStringLiteral("element %1, attribute \"%2\": %3")
                            .arg(described(element), name, SceneNumbers::quoted(element.attribute(name)))
                        + QLatin1String(kUnknown) + QStringLiteral("so its value is not used"));
}

// Goes down only into marked elements. A mark covers the ancestors too, so an unmarked element
// cannot hold a marked one, and one line for it stands for its whole subtree.
void walk(const QDomElement& parent, QStringList& warnings, QStringList& errors)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        Place place = 0;
        if (!placeOf(child, place))
            continue;
        if (marks().elements.contains(place)) {
            noteAttributes(child, place, warnings);
            walk(child, warnings, errors);
            continue;
        }
        const QString head = QStringLiteral("element %1 in %2").arg(described(child), described(parent));
        const bool inGroup = parent.tagName() == QLatin1String("Group")
            && parent.parentNode().toElement().tagName() == QLatin1String("Models");
        // Tested before holdsSomething, so inside a group even an empty element is an error.
        if (inGroup)
            errors.append(head + QStringLiteral(" is read by nothing: a group reads only its own settings (its "
                                                "members are models of Models that its Group operation lists as "
                                                "targets), so what the element holds would be lost"));
        else if (holdsSomething(child))
            warnings.append(head + QLatin1String(kUnknown) + QStringLiteral("so what it holds is not used"));
    }
}

// Does not stop at an element that is already marked: take() may have marked it alone, with its
// children still unmarked.
void takeTree(const QDomElement& element)
{
    Place place = 0;
    if (placeOf(element, place)) {
        marks().elements.insert(place);
        marks().whole.insert(place);
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        takeTree(child);
}

} // namespace

void take(const QDomElement& element)
{
    // The parent of the top element is the document, which toElement() turns into a null element,
    // and that ends the loop.
    for (QDomElement e = element; !e.isNull(); e = e.parentNode().toElement()) {
        Place place = 0;
        // Its ancestors were marked with it.
        if (!placeOf(e, place) || marks().elements.contains(place))
            return;
        marks().elements.insert(place);
    }
}

void takeAll(const QDomElement& element)
{
    // take() must run first. takeTree marks the element itself, and take() would then stop at once
    // and leave the ancestors unmarked.
    take(element);
    takeTree(element);
}

void takeAttribute(const QDomElement& element, const QString& name)
{
    take(element);
    Place place = 0;
    if (placeOf(element, place))
        marks().attributes[place].insert(name);
}

QString attribute(const QDomElement& element, const QString& name, const QString& fallback)
{
    takeAttribute(element, name);
    return element.attribute(name, fallback);
}

bool hasAttribute(const QDomElement& element, const QString& name)
{
    takeAttribute(element, name);
    return element.hasAttribute(name);
}

bool taken(const QDomElement& element)
{
    Place place = 0;
    return placeOf(element, place) && marks().elements.contains(place);
}

void refuse(const QString& error)
{
    marks().errors.append(error);
}

QStringList takeErrors()
{
    QStringList errors;
    // The swap hands the list over and leaves an empty one behind in one step.
    errors.swap(marks().errors);
    return errors;
}

void noteUnread(const QDomElement& root, QStringList& warnings, QStringList& errors)
{
    take(root);
    Place place = 0;
    // walk starts at the children of root, so the attributes of root itself are checked here.
    if (placeOf(root, place))
        noteAttributes(root, place, warnings);
    walk(root, warnings, errors);
}

void reset()
{
    marks() = Marks();
}

} // namespace SceneReading
