#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QDomElement;

// Numeric attributes of the scene. An absent attribute gives the fallback the
// caller names; an attribute that is present but does not hold a number of
// the asked kind (a unit written as "mm", "3.5" where a whole number belongs,
// an empty text, a NaN or an infinity) gives the fallback too, and its error
// is kept until the driver takes it: the driver stops before any work when a
// scene had one. One error line names the element, its line, the attribute
// and the text:
//   element Unit (line 2), attribute "value": "mm" is not a whole number
// A few attributes whose value sizes, indexes or formats something keep a
// range (the digits of Saving "precision", 1 to 17; the padding cells of a
// domain face, "distance", and the "pmlLayer" of Domain, at most 32767, the
// lines an axis holds); a value outside it is an error of the same kind:
//   element Saving (line 3), attribute "precision": "2147483647" is outside
//   1 to 17, the digits of a saved number
namespace SceneNumbers {

// A base-10 integer that fits 32 bits.
int32_t wholeNumber(const QDomElement& element, const char* name, int32_t fallback = 0);

// A whole number read as a switch: non-zero is true.
bool flag(const QDomElement& element, const char* name, bool fallback = false);

// A finite floating-point number (C locale: sign, digits, '.', exponent).
double number(const QDomElement& element, const char* name, double fallback = 0.0);

// A number as attribute text, in the shortest form that reads back to the
// same double.
QString numberText(double value);

// A text of the scene in quotes for a message; a long one is cut and its
// length given: "((((..." (601 characters)".
QString quoted(const QString& text);

// The errors kept since the last call, in reading order; the list is emptied.
QStringList takeErrors();

// The defaults taken since the last call, in reading order, one text each
// naming the element, its line and the attribute; the list is emptied.
// A default is kept for a unit attribute ("unit", "ux", "uy", "uz") that is
// absent, and for a value attribute ("value", "x", "y", "z") that is absent
// beside its unit:
//   element X0 (line 4) has no attribute "unit": unit index 0 is used
QStringList takeDefaults();

// Whether an error is kept.
bool hasErrors();

} // namespace SceneNumbers
