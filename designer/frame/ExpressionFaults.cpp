/*
 * Gathers one-line descriptions of bad scene values from any thread until the driver takes them. A
 * caller gets the reason for a text from problem() and passes it to note(), which adds the place
 * and the quoted text; the line is then prefixed with the model current on that thread. The list
 * is shared and locked, while the current model is kept per thread and needs no lock.
 */
#include "ExpressionFaults.h"

#include <QMap>
#include <cmath>
#include <mutex>

#include "CFDTDUtility.h"
#include "SceneNumbers.h"

namespace {

std::mutex g_lock;
QStringList g_faults;
thread_local QString t_owner;
// Kept apart from the name, so a model with an empty name still counts as an owner.
thread_local bool t_hasOwner = false;

} // namespace

namespace ExpressionFaults {

// The previous owner is saved before the body overwrites it. Owners must therefore end on the
// thread that made them, in reverse order, as local variables do.
Owner::Owner(const QString& model) : m_previous(t_owner), m_hadPrevious(t_hasOwner)
{
    t_owner = model;
    t_hasOwner = true;
}

Owner::~Owner()
{
    t_owner = m_previous;
    t_hasOwner = m_hadPrevious;
}

namespace {

// Keeps a fault once, after the model it belongs to.
void append(const QString& text)
{
    // The prefix is part of the comparison below, so the same fault under two models is kept
    // twice.
    const QString line = t_hasOwner ? QStringLiteral("model \"%1\": ").arg(t_owner) + text : text;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_faults.contains(line))
        g_faults.append(line);
}

} // namespace

void note(const QString& where, const QString& text, const QString& why)
{
    const QString place = where.isEmpty() ? QString() : where + QStringLiteral(": ");
    append(place + SceneNumbers::quoted(text) + QLatin1Char(' ') + why);
}

void noteFault(const QString& where, const QString& why) { append(where + QStringLiteral(": ") + why); }

void noteFault(const QString& text) { append(text); }

QString problem(const QString& text, double& result)
{
    // The evaluator can fill the map it is given, as the name search below relies on; the copy
    // keeps the shared parameters unchanged.
    QMap<QString, double> values = g_parameterValues;
    bool tooDeep = false;
    if (CFDTDUtility::evaluateExpression(text, values, result, false, false, &tooDeep)) {
        // Evaluation can succeed and still give no usable number: 1/0 arrives here as an infinity.
        if (std::isfinite(result))
            return QString();
        return QStringLiteral("gives %1, not a finite number").arg(std::isnan(result) ? QStringLiteral("nan")
                                                                   : result > 0 ? QStringLiteral("inf")
                                                                                : QStringLiteral("-inf"));
    }
    if (tooDeep)
        return QStringLiteral("is nested too deep to evaluate (more than %1 levels)")
            .arg(CFDTDUtility::kMaxExpressionDepth);
    // The names it uses that are no parameter; a name that begins like a
    // number is a number out of range.
    QMap<QString, double> used;
    double ignored = 0.0;
    // A second run in another mode, started with an empty map, gathers the names used; its value
    // is of no interest.
    CFDTDUtility::evaluateExpression(text, used, ignored, true, false);
    QStringList unknown;
    for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
        if (g_parameterValues.contains(it.key()))
            continue;
        const QChar first = it.key().isEmpty() ? QChar() : it.key().at(0);
        if (first.isDigit() || first == QLatin1Char('.'))
            return QStringLiteral("does not evaluate: %1 is not a finite number").arg(it.key());
        unknown.append(it.key());
    }
    if (!unknown.isEmpty())
        return QStringLiteral("does not evaluate: %1 %2 not a parameter")
            .arg(unknown.join(QStringLiteral(", ")), unknown.size() == 1 ? QStringLiteral("is")
                                                                          : QStringLiteral("are"));
    // Every name found is a known parameter, so the cause lies elsewhere in the text.
    return QStringLiteral("does not evaluate (an unknown function or a malformed text)");
}

QStringList take()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Swapping under the lock means a fault noted meanwhile lands either in this list or in the
    // next one.
    QStringList out;
    out.swap(g_faults);
    return out;
}

} // namespace ExpressionFaults
