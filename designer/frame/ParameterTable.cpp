#include "ParameterTable.h"

#include <QDomElement>
#include <QSet>

#include "CFDTDUtility.h"

ParameterTable::ParameterTable() = default;
ParameterTable::~ParameterTable() = default;

void ParameterTable::readXml(const QDomElement& element)
{
    m_optimizationEnabled = element.attribute(QStringLiteral("enabled")).toInt() != 0;
    m_arguments.clear();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() != QLatin1String("Argument"))
            continue;
        const QString key = child.attribute(QStringLiteral("key")).trimmed();
        Argument argument;
        argument.valueText = child.attribute(QStringLiteral("value"));
        argument.optimize = child.attribute(QStringLiteral("optimize")).toInt() != 0;
        for (QDomElement value = child.firstChildElement(); !value.isNull();
             value = value.nextSiblingElement()) {
            if (value.tagName() == QLatin1String("OptValue"))
                argument.optValues.append(value.attribute(QStringLiteral("value")).toDouble());
        }
        if (!key.isEmpty())
            m_arguments.insert(key, argument);
    }
}

void ParameterTable::setValue(const QString& name, const QString& valueText)
{
    const QString key = name.trimmed();
    const QString text = valueText.trimmed();
    if (key.isEmpty() || text.isEmpty())
        return;
    m_arguments[key].valueText = text;
}

QString ParameterTable::valueText(const QString& name) const
{
    const auto it = m_arguments.constFind(name.trimmed());
    if (it == m_arguments.constEnd())
        return QString();
    return it.value().valueText;
}

Argument ParameterTable::argument(const QString& name) const
{
    return m_arguments.value(name.trimmed(), Argument());
}

QStringList ParameterTable::names() const
{
    return m_arguments.keys();
}

void ParameterTable::evaluateAll(QMap<QString, double>& values) const
{
    evaluateAll(values, nullptr, nullptr);
}

void ParameterTable::evaluateAll(QMap<QString, double>& values, QStringList* unresolved,
                                 QStringList* cyclic) const
{
    values.clear();
    // Every pass inserts at least one parameter or ends the loop, so there are
    // at most count() + 1 passes.
    bool added = true;
    while (added) {
        added = false;
        for (auto it = m_arguments.constBegin(); it != m_arguments.constEnd(); ++it) {
            if (values.contains(it.key()))
                continue;
            QMap<QString, double> used;
            double ignored = 0.0;
            if (!CFDTDUtility::evaluateExpression(it.value().valueText, used, ignored, true, false))
                continue;
            bool ready = true;
            for (auto u = used.constBegin(); u != used.constEnd(); ++u) {
                if (!values.contains(u.key())) {
                    ready = false;
                    break;
                }
            }
            if (!ready)
                continue;
            double value = 0.0;
            if (CFDTDUtility::evaluateExpression(it.value().valueText, values, value, false, false)) {
                values.insert(it.key(), value);
                added = true;
            }
        }
    }

    if (!unresolved && !cyclic)
        return;
    QStringList missing;
    for (auto it = m_arguments.constBegin(); it != m_arguments.constEnd(); ++it) {
        if (!values.contains(it.key()))
            missing.append(it.key());
    }
    if (unresolved)
        *unresolved = missing;
    if (!cyclic)
        return;
    cyclic->clear();
    // A parameter is in a cycle when following the references of unresolved
    // parameters leads back to it.
    QMap<QString, QStringList> references;
    for (const QString& name : missing) {
        QMap<QString, double> used;
        double ignored = 0.0;
        CFDTDUtility::evaluateExpression(m_arguments.value(name).valueText, used, ignored, true, false);
        QStringList edges;
        for (auto u = used.constBegin(); u != used.constEnd(); ++u) {
            if (m_arguments.contains(u.key()) && !values.contains(u.key()))
                edges.append(u.key());
        }
        references.insert(name, edges);
    }
    for (const QString& start : missing) {
        QSet<QString> seen;
        QStringList stack = references.value(start);
        bool found = false;
        while (!stack.isEmpty() && !found) {
            const QString current = stack.takeLast();
            if (current == start) {
                found = true;
                break;
            }
            if (seen.contains(current))
                continue;
            seen.insert(current);
            stack.append(references.value(current));
        }
        if (found)
            cyclic->append(start);
    }
}

QStringList ParameterTable::optimizedParameters(const QStringList& names) const
{
    QStringList result;
    if (!m_optimizationEnabled)
        return result;
    for (const QString& name : names) {
        const auto it = m_arguments.constFind(name);
        if (it != m_arguments.constEnd() && it.value().optimize && !it.value().optValues.isEmpty())
            result.append(name);
    }
    return result;
}
