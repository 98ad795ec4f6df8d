#pragma once

#include <QString>
#include <QStringList>

class QDomElement;

// Which elements and attributes of the scene a reader took. Every reader
// marks what it reads: the number readers (SceneNumbers) and the text
// readers below mark the attribute they read and its element; an element
// counts as read with all its ancestors. After the whole scene is read, the
// elements and attributes no reader took are named: a misspelt or unknown
// one would otherwise leave its value at a default without a word. Only
// elements of a parsed document (with a line number) are followed. The
// driver reads one scene at a time on one thread.
namespace SceneReading {

// The element and its ancestors are read.
void take(const QDomElement& element);

// The element, its ancestors and all it holds (attributes, children) are
// read, or skipped on purpose: nothing in it is to be named.
void takeAll(const QDomElement& element);

// The attribute name of the element is read (whether present or not), and
// the element with it.
void takeAttribute(const QDomElement& element, const QString& name);

// QDomElement::attribute and hasAttribute, marking what they read.
QString attribute(const QDomElement& element, const QString& name, const QString& fallback = QString());
bool hasAttribute(const QDomElement& element, const QString& name);

// Whether a reader took the element.
bool taken(const QDomElement& element);

// A fault of the scene's structure that a reader found (a second accessory
// in one model): kept until takeErrors().
void refuse(const QString& error);

// The kept faults in reading order; the list is emptied.
QStringList takeErrors();

// Walks the document of root and names each element no reader took (the
// outermost one of an unread part), and each attribute no reader took of
// an element that was read: a warning for each, or an error where the
// element's content is lost for certain (inside a Group, which reads only
// its own settings). An element that holds nothing (no attribute, child or
// text) outside a Group is passed over: no value is lost with it. One text
// each:
//   element Resistanse (line 12) in LumpedPort (line 10) is read by nothing
//   (no reader knows it there: a misspelling?), so what it holds is not used
//   element Resistance (line 12), attribute "vaule": "75" is read by nothing
//   (no reader knows it there: a misspelling?), so its value is not used
void noteUnread(const QDomElement& root, QStringList& warnings, QStringList& errors);

// Forgets every mark and kept fault.
void reset();

} // namespace SceneReading
