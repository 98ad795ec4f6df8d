#pragma once

#include <QList>
#include <QString>
#include <initializer_list>

class QDomDocument;
class QDomElement;

// Small helpers shared by the readers and writers of the dispersive
// materials.
namespace DispersiveXml {

// The direction (0, 1, 2) of an element tagged "X", "Y" or "Z"; -1 for any
// other tag.
int axisOf(const QDomElement& element);

// The tag of a direction: "X", "Y" or "Z".
QString axisTag(int axis);

// A new element of that tag with one attribute "value".
QDomElement valueElement(QDomDocument& document, const char* tag, double value);

// True when both lists have the same length and every pair of entries
// differs by at most 1e-5.
bool sameList(const QList<double>& a, const QList<double>& b);

// The smallest of the lengths.
int shortest(std::initializer_list<qsizetype> lengths);

} // namespace DispersiveXml
