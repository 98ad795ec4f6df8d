#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QDomElement;

// One project parameter: its expression text and its optimisation data.
struct Argument {
    QString valueText;     // as read from the project; may use other parameters
    bool optimize = false; // swept in the optimisation variants
    QList<double> optValues;
};

// The project's parameters ("Arguments" element), evaluated into a name ->
// value map in dependency order.
class ParameterTable {
public:
    ParameterTable();
    ~ParameterTable();

    // Reads the "Arguments" element, replacing whatever the table held.
    void readXml(const QDomElement& element);

    // Sets the value text of a parameter (both trimmed; nothing changes when
    // either is empty).
    void setValue(const QString& name, const QString& valueText);

    // The value text of a parameter, a null text when there is none.
    QString valueText(const QString& name) const;

    // A copy of a parameter, a default Argument when there is none.
    Argument argument(const QString& name) const;

    // All names in ascending order.
    QStringList names() const;

    // Empties values and fills it with every parameter that can be evaluated.
    // Parameters that depend on themselves, on a cycle, on a name that is no
    // evaluable parameter, or whose text does not evaluate, are left out.
    void evaluateAll(QMap<QString, double>& values) const;

    // Like evaluateAll; afterwards unresolved holds the parameters that could
    // not be evaluated (in name order) and cyclic those of them that take part
    // in a reference cycle.
    void evaluateAll(QMap<QString, double>& values, QStringList* unresolved,
                     QStringList* cyclic) const;

    // Those of the given names whose parameter is swept and has values, in
    // the given order; empty when optimisation is off.
    QStringList optimizedParameters(const QStringList& names) const;

    bool optimizationEnabled() const { return m_optimizationEnabled; }

private:
    QMap<QString, Argument> m_arguments;
    bool m_optimizationEnabled = false;
};
