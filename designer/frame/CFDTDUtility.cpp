/*
 * Converts quantities between units, evaluates and rewrites parameter expressions, classifies file
 * paths, and offers root finders, pulse equations and Bessel functions. A length read for a case
 * passes through scaledValue, which prefers a working expression over the stored number and hands
 * the outcome to toProjectUnit. Expressions are read by an Evaluator built afresh for each
 * evaluateExpression call, while substituteParameters walks the same grammar on copied strings to
 * produce new text. Shared state is the project unit, the parameter values and an evaluation
 * counter. The project unit has to be set before lengths are converted, because results are plain
 * doubles that do not follow a later change.
 */
#include "CFDTDUtility.h"

#include <QFile>
#include <atomic>
#include <sys/stat.h>
#include <cmath>
#include <limits>
#include <vector>

#include "Designer_Constants.h"
#include "ExpressionFaults.h"
#include "mesh/MeshOptions.h"
#include "Modeller_Make.h"
#include "Modeller_Query.h"
#include "ParameterTable.h"

// Position in a table is the unit index itself, so the entries here and in the text table below
// must keep the same order; inserting a unit in the middle would change the meaning of every later
// index.
const double g_lengthUnitScale[kLengthUnitCount] = {1e-9, 1e-6, 2.54e-5, 1e-3, 1e-2, 0.0254, 0.3048, 1.0};
const char* const g_lengthUnitText[kLengthUnitCount] = {"nm", "um", "mil", "mm", "cm", "in", "ft", "m"};
const double g_timeUnitScale[kTimeUnitCount] = {1e-12, 1e-9, 1e-6, 1e-3, 1.0};
const double g_frequencyUnitScale[kFrequencyUnitCount] = {1.0, 1e3, 1e6, 1e9, 1e12, 1e15};
const char* const g_frequencyUnitText[kFrequencyUnitCount] = {"Hz", "kHz", "MHz", "GHz", "THz", "PHz"};
const double g_currentUnitScale[kCurrentUnitCount] = {1e-6, 1e-3, 1.0, 1e3};
const double g_voltageUnitScale[kVoltageUnitCount] = {1e-3, 1.0, 1e3, 1e6};
const double g_resistanceUnitScale[kResistanceUnitCount] = {1.0, 1e3, 1e6};
const double g_capacitanceUnitScale[kCapacitanceUnitCount] = {1e-12, 1e-9, 1e-6, 1e-3, 1.0};
const double g_inductanceUnitScale[kInductanceUnitCount] = {1e-6, 1e-3, 1.0};

int32_t g_projectLengthUnit = 3;
QMap<QString, double> g_parameterValues;

namespace CFDTDUtility {

namespace {

constexpr double kPiSquared = 9.869604401089358;

// Looks the name up in lower case, so "SIN" and "sin" are the same function although parameter
// names are case-sensitive. An unknown name returns false and leaves result untouched. Arguments
// outside a function's domain, such as asin(2) or log(-1), still return true, with NaN as the
// result. "log" is the natural logarithm. Degree variants convert around the radian call: sind(30)
// takes the sine of 30 * pi / 180 = 0.5236 and gives 0.5.
bool applyFunction(const QString& name, double a, double& result)
{
    const QString f = name.toLower();
    if (f == QLatin1String("sin"))
        result = std::sin(a);
    else if (f == QLatin1String("cos"))
        result = std::cos(a);
    else if (f == QLatin1String("tan"))
        result = std::tan(a);
    else if (f == QLatin1String("sind"))
        result = std::sin(a * Designer_Pi / 180.0);
    else if (f == QLatin1String("cosd"))
        result = std::cos(a * Designer_Pi / 180.0);
    else if (f == QLatin1String("tand"))
        result = std::tan(a * Designer_Pi / 180.0);
    else if (f == QLatin1String("asin"))
        result = std::asin(a);
    else if (f == QLatin1String("acos"))
        result = std::acos(a);
    else if (f == QLatin1String("atan"))
        result = std::atan(a);
    else if (f == QLatin1String("asind"))
        result = std::asin(a) * 180.0 / Designer_Pi;
    else if (f == QLatin1String("acosd"))
        result = std::acos(a) * 180.0 / Designer_Pi;
    else if (f == QLatin1String("atand"))
        result = std::atan(a) * 180.0 / Designer_Pi;
    else if (f == QLatin1String("abs"))
        result = std::fabs(a);
    else if (f == QLatin1String("log"))
        result = std::log(a);
    else if (f == QLatin1String("log10"))
        result = std::log10(a);
    else if (f == QLatin1String("exp"))
        result = std::exp(a);
    else
        return false;
    return true;
}

// The position of the last top-level operator of the lowest class ('+'/'-',
// then '*'/'/', then '^'), -1 for none; false for unbalanced parentheses.
bool splitPosition(const QString& text, int& position)
{
    int level = 0;
    int addPos = -1, mulPos = -1, powPos = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(')) {
            ++level;
        } else if (c == QLatin1Char(')')) {
            if (--level < 0)
                return false;
        }
        // Operators inside parentheses belong to a deeper level and are left for the recursion
        // that later opens that parenthesis.
        if (level != 0)
            continue;
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            // A sign directly after 'e' or 'E' counts as part of an exponent, so "1e-3" has no
            // operator. The test for i == 0 comes first because there is no character before the
            // first one.
            if (i == 0 || (text.at(i - 1) != QLatin1Char('e') && text.at(i - 1) != QLatin1Char('E')))
                addPos = i;
        } else if (c == QLatin1Char('*') || c == QLatin1Char('/')) {
            mulPos = i;
        } else if (c == QLatin1Char('^')) {
            powPos = i;
        }
    }
    if (level != 0)
        return false;
    // Later operators overwrite earlier ones, so splitting at the last one groups from the left:
    // "a-b-c" gives position 3, which leaves "a-b" and "c". The lowest class wins even when
    // another operator stands further right, as in "a+b*c", which splits at 1.
    position = addPos >= 0 ? addPos : (mulPos >= 0 ? mulPos : powPos);
    return true;
}

// The evaluator works on positions into the one text: a range [begin, end)
// is evaluated in place and no part of the text is copied, except an atom
// (a number or a name) once when it is read. The text is split at its
// top-level operators of the lowest class present ('+'/'-', then '*'/'/',
// then '^'); the operands are combined from the left, so every operator
// groups from the left. What has no top-level operator is a function call,
// a parenthesis, a number or a name.
//
// The depth of each operand is the depth it has when the text is split at
// its last operator and the left part is split again, level by level: with
// k operators in a range of depth d, the part holding operands 0..i is at
// depth d + k - i, operand i (i >= 1) at d + k - i + 1 and operand 0 at
// d + k. A part deeper than kMaxExpressionDepth fails without looking
// inside, so a long flat sum fails just as deep parentheses do, and only
// the operands above the limit are looked at.
class Evaluator {
public:
    // Keeps references to the text and the map and a raw pointer into the text, so both must
    // outlive the evaluator and the text must not change while it runs.
    Evaluator(const QString& text, QMap<QString, double>& map, bool collect)
        : m_text(text), m_data(text.constData()), m_map(map), m_collect(collect)
    {
    }

    // The parentheses are matched before anything is evaluated, since the later scans jump through
    // m_match and rely on each range being balanced.
    bool run(bool allowEmpty, double& result)
    {
        result = 0.0;
        // Positions are held in 32 bits.
        if (m_text.size() > std::numeric_limits<int>::max() || !matchParentheses())
            return false;
        return evaluate(0, static_cast<int>(m_text.size()), allowEmpty, 0, result);
    }

    bool tooDeep() const { return m_tooDeep; }

private:
    // The values index the counters in lowestClass and run from the weakest binding to the
    // strongest; the search there depends on this order.
    enum OperatorClass { Add = 0, Multiply = 1, Power = 2 };

    // For every '(' the position of its ')'; false for unbalanced text. The
    // table is built only when the text holds a parenthesis.
    bool matchParentheses()
    {
        const int n = static_cast<int>(m_text.size());
        int level = 0;
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const QChar c = m_data[i];
            if (c == QLatin1Char('(')) {
                ++level;
                any = true;
            } else if (c == QLatin1Char(')') && --level < 0) {
                return false;
            }
        }
        if (level != 0)
            return false;
        if (!any)
            return true;
        m_match.assign(static_cast<size_t>(n), -1);
        std::vector<int> open;
        for (int i = 0; i < n; ++i) {
            const QChar c = m_data[i];
            if (c == QLatin1Char('(')) {
                open.push_back(i);
            } else if (c == QLatin1Char(')')) {
                m_match[static_cast<size_t>(open.back())] = i;
                open.pop_back();
            }
        }
        return true;
    }

    // A sign at the start of the range is an operator whose left operand is empty; this test also
    // keeps the look back from reading before the text. Elsewhere a sign after 'e' or 'E' belongs
    // to a number such as "2.5e-3". This must agree with the rule in splitPosition, or
    // substitution would cut a text differently from evaluation.
    bool isAddOperator(int begin, int i) const
    {
        const QChar c = m_data[i];
        if (c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
        return i == begin || (m_data[i - 1] != QLatin1Char('e') && m_data[i - 1] != QLatin1Char('E'));
    }

    static int operatorClass(QChar c)
    {
        if (c == QLatin1Char('*') || c == QLatin1Char('/'))
            return Multiply;
        if (c == QLatin1Char('^'))
            return Power;
        return -1;
    }

    // The lowest operator class at the top level of a balanced range, -1 for
    // none, with the number of its operators.
    int lowestClass(int begin, int end, int& count) const
    {
        int counts[3] = {0, 0, 0};
        for (int i = begin; i < end; ++i) {
            const QChar c = m_data[i];
            if (c == QLatin1Char('(')) {
                // Jumps to the matching ')', and the loop's increment then moves past it, so
                // nested operators are not counted and a long argument is skipped in one step.
                i = m_match[static_cast<size_t>(i)];
                continue;
            }
            if (isAddOperator(begin, i)) {
                ++counts[Add];
            } else {
                const int k = operatorClass(c);
                if (k >= 0)
                    ++counts[k];
            }
        }
        // The first class with a count decides the split. "a*b+c" counts one Add and one Multiply
        // and is therefore a sum of two operands, the first of which is split again at '*' by the
        // recursion.
        for (int k = Add; k <= Power; ++k) {
            if (counts[k] > 0) {
                count = counts[k];
                return k;
            }
        }
        count = 0;
        return -1;
    }

    bool isOperatorOf(int cls, int begin, int i) const
    {
        return cls == Add ? isAddOperator(begin, i) : operatorClass(m_data[i]) == cls;
    }

    static double apply(QChar op, double left, double right)
    {
        // Follows floating-point rules without reporting errors: dividing by zero yields an
        // infinity or NaN, and the evaluation still counts as successful.
        switch (op.unicode()) {
        case '+': return left + right;
        case '-': return left - right;
        case '*': return left * right;
        case '/': return left / right;
        default: return std::pow(left, right);
        }
    }

    // Calls itself through evaluateChain and evaluateOperand until atoms remain. The limit is
    // tested before the range is scanned, which bounds both the recursion and the work spent on
    // text that is too deep. On failure result carries no meaning.
    bool evaluate(int begin, int end, bool allowEmpty, int depth, double& result)
    {
        result = 0.0;
        if (depth > kMaxExpressionDepth) {
            m_tooDeep = true;
            return false;
        }
        int count = 0;
        const int cls = lowestClass(begin, end, count);
        if (cls >= 0)
            return evaluateChain(begin, end, cls, count, depth, result);
        return evaluateOperand(begin, end, allowEmpty, depth, result);
    }

    // A range with count top-level operators of class cls. Only the operands
    // whose parts lie within the depth limit are looked at; those are the
    // last ones (all of them when the chain is short enough).
    bool evaluateChain(int begin, int end, int cls, int count, int depth, double& result)
    {
        // Parts holding operands 0..i with i >= first lie within the limit.
        const long long deepest = static_cast<long long>(depth) + count - 1;
        const int first = deepest <= kMaxExpressionDepth
                              ? 1
                              : static_cast<int>(static_cast<long long>(depth) + count - kMaxExpressionDepth);
        const bool complete = first == 1;
        if (!complete)
            m_tooDeep = true;

        // Operator positions from operator `first` on (1-based: operator i
        // stands before operand i).
        std::vector<int> ops;
        ops.reserve(static_cast<size_t>(count - first + 1));
        int index = 0;
        for (int i = begin; i < end; ++i) {
            if (m_data[i] == QLatin1Char('(')) {
                i = m_match[static_cast<size_t>(i)];
                continue;
            }
            // The index advances for each operator of the class, including those before first that
            // are not stored, so the numbering stays that of the whole chain.
            if (isOperatorOf(cls, begin, i) && ++index >= first)
                ops.push_back(i);
        }

        bool ok = complete;
        double left = 0.0;
        if (complete) {
            // Operand 0; it may be empty before a sign.
            ok = evaluate(begin, ops.front(), cls == Add, depth + count, left);
        }
        for (size_t j = 0; j < ops.size(); ++j) {
            const int i = first + static_cast<int>(j);
            const int from = ops[j] + 1;
            const int to = j + 1 < ops.size() ? ops[j + 1] : end;
            double right = 0.0;
            // Operands after the first may not be empty, so "2*-3" fails: it splits at the '-',
            // and its left part "2*" lacks a right operand. "2*(-3)" evaluates to -6.
            const bool rightOk = evaluate(from, to, false, depth + count - i + 1, right);
            // The loop goes on after a failure so that collect mode still gathers the names in the
            // remaining operands and an operand that is too deep is still recorded. The map may
            // therefore hold names even when false is returned.
            ok = ok && rightOk;
            if (ok && !m_collect)
                left = apply(m_data[ops[j]], left, right);
        }
        if (!ok)
            return false;
        result = m_collect ? 0.0 : left;
        return true;
    }

    void trim(int& begin, int& end) const
    {
        while (begin < end && m_data[begin].isSpace())
            ++begin;
        while (end > begin && m_data[end - 1].isSpace())
            --end;
    }

    // A range without top-level operators: a call or parenthesis, or an atom.
    bool evaluateOperand(int begin, int end, bool allowEmpty, int depth, double& result)
    {
        // The range is balanced: no ')' comes before the first '(', and
        // the last ')' is found from the end; the text between is not read.
        int open = begin;
        while (open < end && m_data[open] != QLatin1Char('('))
            ++open;
        int close = end - 1;
        while (close > open && m_data[close] != QLatin1Char(')'))
            --close;
        if (open < end) {
            // The argument runs from the first '(' to the last ')'; when
            // those do not pair up the argument is unbalanced and fails.
            double value = 0.0;
            bool ok = false;
            if (depth + 1 > kMaxExpressionDepth)
                m_tooDeep = true;
            else if (m_match[static_cast<size_t>(open)] == close)
                ok = evaluate(open + 1, close, false, depth + 1, value);
            int tailBegin = close + 1;
            int tailEnd = end;
            trim(tailBegin, tailEnd);
            // White space may follow the closing parenthesis, but other text may not: "sin(1) " is
            // accepted and "sin(1)x" fails.
            if (!ok || tailBegin != tailEnd)
                return false;
            result = value;
            int nameBegin = begin;
            int nameEnd = open;
            trim(nameBegin, nameEnd);
            // Without a name the parenthesis just passes its value on. Collect mode neither checks
            // the function name nor adds it to the map, so a text with an unknown function can
            // succeed there and still fail in value mode.
            if (!m_collect && nameBegin != nameEnd)
                return applyFunction(QString(m_data + nameBegin, nameEnd - nameBegin), value, result);
            return true;
        }

        trim(begin, end);
        if (begin == end)
            return allowEmpty;
        const QString atom(m_data + begin, end - begin);
        bool isNumber = false;
        // Numbers are tried before names, so an atom that reads as a number is never looked up in
        // the map. The conversion uses the C locale, with '.' as the decimal point whatever the
        // user's settings.
        const double number = atom.toDouble(&isNumber);
        if (isNumber) {
            result = number;
            return true;
        }
        if (m_collect) {
            // QMap::insert would overwrite an existing entry with 0, hence the test first.
            if (!m_map.contains(atom))
                m_map.insert(atom, 0.0);
            return true;
        }
        const auto it = m_map.constFind(atom);
        if (it == m_map.constEnd())
            return false;
        result = it.value();
        return true;
    }

    const QString& m_text;
    const QChar* m_data;
    QMap<QString, double>& m_map;
    // Fixed for the life of the evaluator: true gathers names, false computes a value.
    const bool m_collect;
    // Indexed by text position; entries other than those at a '(' stay -1.
    std::vector<int> m_match;
    // Set once and never cleared, which is enough because an evaluator serves a single text.
    bool m_tooDeep = false;
};

// Atomic so that evaluations on several threads are all counted. Relaxed ordering suffices because
// no other data is published through the counter.
std::atomic<unsigned long long> g_evaluationCount{0};

} // namespace

bool isLengthUnit(int32_t unit)
{
    return unit >= 0 && unit < kLengthUnitCount;
}

bool isTimeUnit(int32_t unit) { return unit >= 0 && unit < kTimeUnitCount; }
bool isFrequencyUnit(int32_t unit) { return unit >= 0 && unit < kFrequencyUnitCount; }
bool isCurrentUnit(int32_t unit) { return unit >= 0 && unit < kCurrentUnitCount; }
bool isVoltageUnit(int32_t unit) { return unit >= 0 && unit < kVoltageUnitCount; }
bool isResistanceUnit(int32_t unit) { return unit >= 0 && unit < kResistanceUnitCount; }
bool isCapacitanceUnit(int32_t unit) { return unit >= 0 && unit < kCapacitanceUnitCount; }
bool isInductanceUnit(int32_t unit) { return unit >= 0 && unit < kInductanceUnitCount; }

// Recognises a table by its address, not its contents, so a copy of a table or a pointer into its
// middle gives 0.
int unitTableSize(const double* table)
{
    struct Entry {
        const double* table;
        int size;
    };
    static const Entry entries[] = {
        {g_lengthUnitScale, kLengthUnitCount},         {g_timeUnitScale, kTimeUnitCount},
        {g_frequencyUnitScale, kFrequencyUnitCount},   {g_currentUnitScale, kCurrentUnitCount},
        {g_voltageUnitScale, kVoltageUnitCount},       {g_resistanceUnitScale, kResistanceUnitCount},
        {g_capacitanceUnitScale, kCapacitanceUnitCount}, {g_inductanceUnitScale, kInductanceUnitCount},
    };
    for (const Entry& entry : entries)
        if (entry.table == table)
            return entry.size;
    return 0;
}

double convertUnit(double x, const double* table, int32_t from, int32_t to)
{
    // An unknown table has size 0, so the range test below rejects every index and the table is
    // never read. For a known one, 2 in converted to mm is 2 * 0.0254 / 1e-3 = 50.8.
    const int size = unitTableSize(table);
    if (from < 0 || from >= size || to < 0 || to >= size)
        return std::numeric_limits<double>::quiet_NaN();
    return x * table[from] / table[to];
}

bool evaluateExpression(const QString& text, QMap<QString, double>& map, double& result,
                        bool collect, bool allowEmpty, bool* tooDeep)
{
    g_evaluationCount.fetch_add(1, std::memory_order_relaxed);
    Evaluator evaluator(text, map, collect);
    const bool ok = evaluator.run(allowEmpty, result);
    // Unbalanced parentheses, unknown names and other syntax failures leave this false unless the
    // depth limit was met as well.
    if (tooDeep)
        *tooDeep = !ok && evaluator.tooDeep();
    return ok;
}

unsigned long long expressionEvaluationCount()
{
    return g_evaluationCount.load(std::memory_order_relaxed);
}

// A bad unit is noted but does not end the call: the expression is still examined, so both
// problems can be reported at once, and toProjectUnit then turns the result into NaN. With w = 3,
// the expression "w*2", unit 5 (in) and a project in mm, the stored value is ignored and the
// answer is 6 * 25.4 = 152.4.
double scaledValue(double value, const QString& expression, int32_t unit, const QString& where,
                   const QString& unitWhere)
{
    if (!isLengthUnit(unit) && !unitWhere.isEmpty())
        ExpressionFaults::noteFault(unitWhere, QStringLiteral("the unit index %1 lies outside the length units "
                                                              "(0 to %2)")
                                                   .arg(unit)
                                                   .arg(kLengthUnitCount - 1));
    // The stored number is the fallback when the expression is empty or has a problem.
    double v = value;
    if (!expression.isEmpty()) {
        double evaluated = 0.0;
        const QString why = ExpressionFaults::problem(expression, evaluated);
        if (why.isEmpty())
            v = evaluated;
        else
            ExpressionFaults::note(where, expression, why);
    }
    return toProjectUnit(v, unit);
}

double toProjectUnit(double x, int32_t unit)
{
    // Both indices are tested because the project unit is a writable global and is used as an
    // array index just below.
    if (!isLengthUnit(unit) || !isLengthUnit(g_projectLengthUnit))
        return std::numeric_limits<double>::quiet_NaN();
    return (g_lengthUnitScale[unit] / g_lengthUnitScale[g_projectLengthUnit]) * x;
}

double fromProjectUnit(double x, int32_t unit)
{
    if (!isLengthUnit(unit) || !isLengthUnit(g_projectLengthUnit))
        return std::numeric_limits<double>::quiet_NaN();
    // The factor is the inverse of the one in toProjectUnit, so the two undo each other up to
    // rounding.
    return (g_lengthUnitScale[g_projectLengthUnit] / g_lengthUnitScale[unit]) * x;
}

QString regularFileProblem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat own {};
    // lstat looks at the entry itself and stat follows links. Asking in this order separates a
    // missing entry from a link whose target cannot be reached.
    if (::lstat(native.constData(), &own) != 0)
        return QStringLiteral("does not exist");
    struct stat target {};
    if (::stat(native.constData(), &target) != 0)
        return QStringLiteral("is a link to nothing");
    if (S_ISREG(target.st_mode))
        return QString();
    // The kind comes from the target and the link prefix from the entry itself, so a link to a
    // directory reads "is a link to a folder, not a regular file".
    const QString link = S_ISLNK(own.st_mode) ? QStringLiteral("a link to ") : QString();
    QString kind;
    if (S_ISDIR(target.st_mode))
        kind = QStringLiteral("a folder");
    else if (S_ISFIFO(target.st_mode))
        kind = QStringLiteral("a FIFO");
    else if (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode))
        kind = QStringLiteral("a device");
    else if (S_ISSOCK(target.st_mode))
        kind = QStringLiteral("a socket");
    else
        return QStringLiteral("is not a regular file");
    return QStringLiteral("is %1%2, not a regular file").arg(link, kind);
}

QString lengthText(double x, int32_t unit)
{
    QString text = QString::number(x, 'g', optSavingPrecision);
    if (isLengthUnit(unit))
        text += QLatin1String(g_lengthUnitText[unit]);
    return text;
}

QString frequencyUnitText(int32_t unit)
{
    return isFrequencyUnit(unit) ? QLatin1String(g_frequencyUnitText[unit]) : QStringLiteral("(unit %1)").arg(unit);
}

// Repeats passes over the list until one adds nothing. With names [a], a = "b*2" and b = "c+1",
// the first pass appends b, the second c, and the third ends the loop if c uses no new name.
// Parameters that refer to each other in a circle also come to an end, because a name already
// listed is not appended again.
void addParameterDependencies(const ParameterTable* table, QStringList& names)
{
    if (!table)
        return;
    bool appended = true;
    while (appended) {
        appended = false;
        // Iterates over a copy, since appending to names inside the loop would invalidate its
        // iterators. Names found in this pass are examined in the next.
        const QStringList snapshot = names;
        for (const QString& name : snapshot) {
            QMap<QString, double> used;
            double ignored = 0.0;
            // The return value is ignored on purpose: even a text that fails to evaluate yields
            // the names gathered from its readable operands.
            evaluateExpression(table->valueText(name), used, ignored, true, false);
            for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
                if (!names.contains(it.key(), Qt::CaseSensitive)) {
                    names.append(it.key());
                    appended = true;
                }
            }
        }
    }
}

namespace {

// Decides whether a replacement can stand without parentheses. "1e-3" and "w" can; "-3" cannot,
// because its sign is an operator at position 0, and without parentheses "2*w" would become
// "2*-3", which does not evaluate.
bool isSingleAtom(const QString& text)
{
    int position = -1;
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && splitPosition(trimmed, position) && position < 0 &&
           !trimmed.contains(QLatin1Char('(')) && !trimmed.contains(QLatin1Char(')')) &&
           !trimmed.contains(QLatin1Char(' '));
}

// Splits as the evaluator does, rewrites both sides and joins them around the unchanged operator.
// Inserted text is not searched again, so a parameter may be replaced by text holding its own
// name, and exchanging a and b turns "a-b" into "b-a". When false is returned, out is not to be
// used.
bool substitute(const QString& text, const QMap<QString, QString>& replacements, QString& out, int depth)
{
    if (depth > kMaxExpressionDepth)
        return false;
    int position = -1;
    if (!splitPosition(text, position))
        return false;
    if (position >= 0) {
        QString left, right;
        if (!substitute(text.left(position), replacements, left, depth + 1) ||
            !substitute(text.mid(position + 1), replacements, right, depth + 1))
            return false;
        out = left + text.at(position) + right;
        return true;
    }
    if (text.contains(QLatin1Char(')'))) {
        const int open = text.indexOf(QLatin1Char('('));
        const int close = text.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || open > close)
            return false;
        QString argument;
        if (!substitute(text.mid(open + 1, close - open - 1), replacements, argument, depth + 1))
            return false;
        // The part up to '(' is copied as it stands, so a function name is kept even when
        // replacements holds the same word. The part from ')' on keeps any trailing white space.
        out = text.left(open + 1) + argument + text.mid(close);
        return true;
    }
    // An atom: keep the white space around it.
    const QString atom = text.trimmed();
    const auto it = replacements.constFind(atom);
    // An empty atom is normal here: it is the left side of a leading sign, as in "-w".
    if (atom.isEmpty() || it == replacements.constEnd()) {
        out = text;
        return true;
    }
    // Nothing but white space precedes the atom, so the first match is its true start.
    const int start = text.indexOf(atom);
    const QString replacement =
        isSingleAtom(it.value()) ? it.value().trimmed() : QStringLiteral("(") + it.value() + QStringLiteral(")");
    out = text.left(start) + replacement + text.mid(start + atom.size());
    return true;
}

} // namespace

// An empty input also gives an empty text, so that answer alone does not prove a failure.
QString substituteParameters(const QString& text, const QMap<QString, QString>& replacements)
{
    QString out;
    if (!substitute(text, replacements, out, 0))
        return QString();
    return out;
}

// ---------------------------------------------------------------------------

Modeller::Vec3 axisDirection(int32_t axis, double x)
{
    Modeller::Vec3 v;
    // Zero of either sign gives +1, while NaN fails the comparison and gives -1.
    const double sign = x >= 0.0 ? 1.0 : -1.0;
    if (axis == 0)
        v.x = sign;
    else if (axis == 1)
        v.y = sign;
    else if (axis == 2)
        v.z = sign;
    return v;
}

bool pointTouchesEntity(const Modeller::Vec3& position, const Modeller::Entity& entity, double tolerance)
{
    if (tolerance < 0.0) {
        // The vertex is released when its handle goes out of scope.
        Modeller::Vertex vertex;
        if (!Modeller::makeVertex(position, vertex))
            return false;
        bool touch = false;
        if (!Modeller::entitiesTouch(vertex, entity, touch))
            return false;
        return touch;
    }
    double distance = 0.0;
    if (!Modeller::entityPointDistance(entity, position, distance))
        return false;
    // With a tolerance of 0 even a point at distance 0 does not touch, since 0 > 0 is false; the
    // modeller's own test is chosen by a negative tolerance.
    return tolerance > distance;
}

double newtonSolve(Equation f, Equation df, const double* params, double x0, bool* ok)
{
    double x = x0;
    for (int iteration = 0; iteration < kNewtonMaxIterations; ++iteration) {
        const double x1 = x - f(params, x) / df(params, x);
        // Measured against the sum of both magnitudes, so the limit does not depend on the scale
        // of x: a step from 100 to 100.01 gives 0.01 / 200.01 = 5e-5 and ends the iteration.
        const double change = std::fabs(x1 - x) / (std::fabs(x) + std::fabs(x1));
        // Written as a negation so that NaN also leaves the loop. A zero slope can send x1 to
        // infinity, which makes change inf / inf and is then caught by isfinite. Two iterates of
        // exactly 0 give 0 / 0 as well, but x1 is finite and counts as settled.
        if (!(change > 1e-4)) {
            // Also reached when the step broke down (NaN).
            const bool settled = std::isfinite(x1);
            if (ok)
                *ok = settled;
            return x1;
        }
        x = x1;
    }
    if (ok)
        *ok = false;
    return std::numeric_limits<double>::quiet_NaN();
}

double bisectSolve(Equation f, const double* params, double a, double b, bool* ok)
{
    double lo = a;
    double hi = b;
    for (int iteration = 0; iteration < kBisectMaxIterations; ++iteration) {
        const double mid = (lo + hi) * 0.5;
        // Opposite signs at mid and hi place the root in the upper half. For f = x - 2.9 on [0,
        // 8], mid 4 has the same sign as 8, so hi becomes 4; mid 2 then differs from 4, so lo
        // becomes 2 and the width is 2 / 6 = 0.33.
        if (f(params, mid) * f(params, hi) < 0.0)
            lo = mid;
        else
            hi = mid;
        // While lo and hi have opposite signs this ratio is 1 up to rounding, so the loop cannot
        // settle until both ends lie on one side of zero.
        const double width = std::fabs(lo - hi) / (std::fabs(lo) + std::fabs(hi));
        if (!(width > 1e-4)) {
            const bool settled = std::isfinite(mid);
            if (ok)
                *ok = settled;
            return mid;
        }
    }
    if (ok)
        *ok = false;
    return std::numeric_limits<double>::quiet_NaN();
}

// Needs x > 0 for the logarithm. gaussianLogEquationSlope is its derivative in x for use with
// newtonSolve, so a change to one requires the matching change to the other.
double gaussianLogEquation(const double* p, double x)
{
    return p[0] * x * x + p[1] - std::log(x);
}

double gaussianLogEquationSlope(const double* p, double x)
{
    return 2.0 * p[0] * x - 1.0 / x;
}

double diffGaussianSpectrumEquation(const double* p, double x)
{
    return x * std::exp(-kPiSquared * p[0] * p[0] * x * x) + p[1];
}

// Both logarithms need positive arguments, so x must exceed the magnitude of p[1]; outside that
// range the result is not finite.
double modulatedGaussianPeakEquation(const double* p, double x)
{
    return std::log(x - p[1]) + 2.0 * p[0] * x - std::log(x + p[1]);
}

// Reads three parameters, unlike the equations above, which read two. At x = 0 the two
// exponentials are equal and cancel, leaving p[2].
double modulatedGaussianSpectrumEquation(const double* p, double x)
{
    const double a = kPiSquared * p[0] * p[0];
    return std::exp(-a * (x - p[1]) * (x - p[1])) - std::exp(-a * (x + p[1]) * (x + p[1])) + p[2];
}

// ---------------------------------------------------------------------------
// Bessel functions: rational approximations below 8, asymptotic forms above,
// and recurrences for higher orders (upward when x > n, else Miller's
// downward recurrence normalised by the sum rule).

float besselJ0(float x)
{
    // J0 is even: the lower branch uses x squared and the upper one the magnitude, so the sign of
    // x has no effect. Doubles carry the large coefficients, and the result is rounded to float at
    // the end.
    const double ax = std::fabs(static_cast<double>(x));
    if (ax < 8.0) {
        const double y = static_cast<double>(x) * x;
        const double p = 57568490574.0 +
                         y * (-13362590354.0 +
                              y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 + y * (-184.9052456)))));
        const double q = 57568490411.0 +
                         y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y * 1.0))));
        return static_cast<float>(p / q);
    }
    const double z = 8.0 / ax;
    const double y = z * z;
    const double t = ax - 0.785398164;
    const double p = 1.0 + y * (-0.1098628627e-2 + y * (0.2734510407e-4 + y * (-0.2073370639e-5 + y * 0.2093887211e-6)));
    const double q = -0.1562499995e-1 +
                     y * (0.1430488765e-3 + y * (-0.6911147651e-5 + y * (0.7621095161e-6 - y * 0.934935152e-7)));
    return static_cast<float>(std::sqrt(0.636619772 / ax) * (std::cos(t) * p - z * std::sin(t) * q));
}

float besselJ1(float x)
{
    const double ax = std::fabs(static_cast<double>(x));
    if (ax < 8.0) {
        const double y = static_cast<double>(x) * x;
        const double p =
            x * (72362614232.0 +
                 y * (-7895059235.0 + y * (242396853.1 + y * (-2972611.439 + y * (15704.48260 + y * (-30.16036606))))));
        const double q = 144725228442.0 +
                         y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y * 1.0))));
        return static_cast<float>(p / q);
    }
    const double z = 8.0 / ax;
    const double y = z * z;
    const double t = ax - 2.356194491;
    const double p = 1.0 + y * (0.183105e-2 + y * (-0.3516396496e-4 + y * (0.2457520174e-5 + y * (-0.240337019e-6))));
    const double q = 0.04687499995 +
                     y * (-0.2002690873e-3 + y * (0.8449199096e-5 + y * (-0.88228987e-6 + y * 0.105787412e-6)));
    double result = std::sqrt(0.636619772 / ax) * (std::cos(t) * p - z * std::sin(t) * q);
    // The asymptotic form was computed from the magnitude, so the sign of the odd function is
    // restored here.
    if (x < 0.0f)
        result = -result;
    return static_cast<float>(result);
}

float besselJn(int32_t n, float x)
{
    if (n == 0)
        return besselJ0(x);
    if (n == 1)
        return besselJ1(x);
    if (n < 0)
        return 0.0f; // orders below 0 are not used
    const float ax = std::fabs(x);
    // For orders of 2 and more the value near zero vanishes in single precision; returning here
    // also keeps 2 / ax from dividing by zero.
    if (ax < 1e-12f)
        return 0.0f;
    float result = 0.0f;
    const float tox = 2.0f / ax;
    // Stepping upward amplifies rounding errors once the order passes the argument, so it is used
    // just for ax > n. Each step forms J(k+1) = (2k / ax) * J(k) - J(k-1): for n = 3 and ax = 5 it
    // computes J2 = 0.4 * J1 - J0, then J3 = 0.8 * J2 - J1.
    if (ax > static_cast<float>(n)) {
        float jm = besselJ0(ax);
        float j = besselJ1(ax);
        for (int32_t k = 1; k < n; ++k) {
            const float jp = static_cast<float>(k) * tox * j - jm;
            jm = j;
            j = jp;
        }
        result = j;
    } else {
        // The starting order lies well above n, so the arbitrary start values 0 and 1 fade out on
        // the way down. It must be even for the alternating sum below to pick the even orders. For
        // n = 2 the root is cut to 8, giving 2 * (10 / 2) = 10.
        const int32_t m = 2 * ((n + static_cast<int32_t>(std::sqrt(40.0 * n))) / 2);
        bool addToSum = false;
        float jp = 0.0f;
        float j = 1.0f;
        float sum = 0.0f;
        for (int32_t k = m; k > 0; --k) {
            const float jm = static_cast<float>(k) * tox * j - jp;
            jp = j;
            j = jm;
            // The unnormalised values can grow past the float range. All four are scaled by the
            // same factor because the final result depends on their ratio alone.
            if (std::fabs(j) > 1e10f) {
                j *= 1e-10f;
                jp *= 1e-10f;
                result *= 1e-10f;
                sum *= 1e-10f;
            }
            // After the shift j holds order k - 1 and jp order k. Starting from an even m with the
            // flag off, the additions fall on orders m - 2, m - 4 and so on down to 0.
            if (addToSum)
                sum += j;
            addToSum = !addToSum;
            if (k == n)
                result = jp;
        }
        // The rule J0 + 2 * (J2 + J4 + ...) = 1 fixes the common factor. Order 0 was added once
        // and must not be doubled, so j, which holds it after the loop, is subtracted.
        sum = 2.0f * sum - j;
        result /= sum;
    }
    // The work was done on the magnitude; odd orders change sign with x and even ones do not.
    return (x < 0.0f && (n & 1)) ? -result : result;
}

float besselJnDerivative(int32_t n, float x)
{
    // Order 0 needs its own case because the general formula would ask besselJn for order -1,
    // which it answers with 0.
    if (n == 0)
        return -besselJ1(x);
    return (besselJn(n - 1, x) - besselJn(n + 1, x)) / 2.0f;
}

} // namespace CFDTDUtility
