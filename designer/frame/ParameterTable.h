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

// Why a parameter has no value.
struct ParameterFault {
    enum class Kind {
        Malformed,      // its text does not evaluate
        TooDeep,        // its text nests beyond the evaluator's depth limit
        UnknownName,    // its text uses a name that is no parameter (detail)
        NotFinite,      // it evaluates to NaN or an infinity (detail: "NaN", "infinity", "-infinity")
        Cycle,          // it takes part in a reference cycle
        DependsOnFault, // it uses a parameter that has no value (detail)
    };
    QString name;
    QString text; // its value text
    Kind kind = Kind::Malformed;
    QString detail;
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
    // evaluable parameter, whose text does not evaluate or evaluates to NaN
    // or an infinity, are left out. Each parameter is evaluated once, after
    // the parameters it uses (and its text is read once before, to learn
    // them); time grows linearly with the parameters and their texts.
    void evaluateAll(QMap<QString, double>& values) const;

    // Like evaluateAll; faults (when given) receives one entry for every
    // parameter left out, in name order.
    void evaluateAll(QMap<QString, double>& values, QList<ParameterFault>* faults) const;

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
