#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/CFDTDUtility.h"
#include "mesh/MeshOptions.h"
#include "frame/ParameterTable.h"

namespace {

struct ValueCase {
    const char* text;
    bool ok;
    double expected;
};

QMap<QString, double> sampleParameters()
{
    return {{"x", 3.0}, {"a", 2.0}, {"b", 5.0}, {"c", 7.0}, {"len", 10.0}, {"size", 4.0}, {"Size", 100.0},
            {"pi", 3.141592653589793}};
}

class ValueMode : public ::testing::TestWithParam<ValueCase> {};

} // namespace

TEST_P(ValueMode, EvaluatesAsTheGrammarSays)
{
    const ValueCase& c = GetParam();
    QMap<QString, double> map = sampleParameters();
    double result = -12345.0;
    const bool ok = CFDTDUtility::evaluateExpression(QString::fromUtf8(c.text), map, result, false, false);
    ASSERT_EQ(ok, c.ok) << c.text;
    if (!c.ok)
        return;
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(result)) << c.text;
    else if (std::isinf(c.expected))
        EXPECT_EQ(result, c.expected) << c.text;
    else
        EXPECT_NEAR(result, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.text;
    EXPECT_EQ(map, sampleParameters()) << "value mode must not change the map: " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ValueMode,
    ::testing::Values(
        // numbers and names
        ValueCase{"42", true, 42}, ValueCase{"  2.5 ", true, 2.5}, ValueCase{"1e-3", true, 0.001},
        ValueCase{"1.5e-3", true, 0.0015}, ValueCase{"2E+6", true, 2e6}, ValueCase{"x", true, 3},
        ValueCase{" x ", true, 3}, ValueCase{"unknown", false, 0}, ValueCase{"X", false, 0},
        ValueCase{"Size", true, 100},
        // empty texts fail
        ValueCase{"", false, 0}, ValueCase{"   ", false, 0},
        // signs only at the start of a text or an argument
        ValueCase{"-x", true, -3}, ValueCase{"+x", true, 3}, ValueCase{"2*-3", false, 0},
        ValueCase{"2*(-3)", true, -6}, ValueCase{"2^-1", false, 0}, ValueCase{"2--3", false, 0},
        ValueCase{"-2^2", true, -4}, ValueCase{"(-2)^2", true, 4},
        // every operator groups from the left, '^' included
        ValueCase{"2^3^2", true, 64}, ValueCase{"8/2*4", true, 16}, ValueCase{"a-b+c", true, 4},
        ValueCase{"2+3*4", true, 14}, ValueCase{"2*3^2", true, 18}, ValueCase{"(2+3)*4", true, 20},
        ValueCase{"10-2-3", true, 5}, ValueCase{"64/4/2", true, 8},
        // '+'/'-' after 'e' never splits
        ValueCase{"size-1", false, 0}, ValueCase{"size - 1", true, 3}, ValueCase{"len-1", true, 9},
        // functions, names case-insensitive
        ValueCase{"SIND(30)", true, 0.5}, ValueCase{"cosd(60)", true, 0.5}, ValueCase{"tand(45)", true, 1},
        ValueCase{"sin(0)", true, 0}, ValueCase{"cos(0)", true, 1}, ValueCase{"tan(0)", true, 0},
        ValueCase{"asind(0.5)", true, 30}, ValueCase{"acosd(0.5)", true, 60}, ValueCase{"atand(1)", true, 45},
        ValueCase{"asin(1)", true, M_PI / 2}, ValueCase{"acos(1)", true, 0}, ValueCase{"atan(1)", true, M_PI / 4},
        ValueCase{"abs(-4)", true, 4}, ValueCase{"log(exp(2))", true, 2}, ValueCase{"log10(1000)", true, 3},
        ValueCase{"Exp(0)", true, 1}, ValueCase{" sin ( pi/2 ) ", true, 1}, ValueCase{"-sin(pi/2)", true, -1},
        ValueCase{"2*cosd(60)+1", true, 2},
        // parentheses
        ValueCase{"( x )", true, 3}, ValueCase{"((x))", true, 3}, ValueCase{"sind(30", false, 0},
        ValueCase{"sind(30))", false, 0}, ValueCase{")x(", false, 0}, ValueCase{"(a)(b)", false, 0},
        ValueCase{"(a)b", false, 0}, ValueCase{"foo(1)", false, 0}, ValueCase{"()", false, 0},
        ValueCase{"2 3", false, 0},
        // no test of the arithmetic's domain
        ValueCase{"1/0", true, std::numeric_limits<double>::infinity()},
        ValueCase{"log(-1)", true, std::numeric_limits<double>::quiet_NaN()},
        // no built-in constants
        ValueCase{"e", false, 0}));

TEST(CollectMode, GathersNamesWithZeroAndKeepsExistingEntries)
{
    struct Case {
        const char* text;
        bool ok;
        QStringList names;
    };
    const Case cases[] = {
        {"w/2 + sin(alpha*pi)", true, {"alpha", "pi", "w"}},
        {"2+3", true, {}},
        {"1e-3", true, {}},
        {"size-1", true, {"size-1"}},
        {"size - 1", true, {"size"}},
        {"foo(1)", true, {}},
        {"foo(bar)", true, {"bar"}},
        {"sin(", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        QMap<QString, double> map;
        double ignored = 0;
        EXPECT_EQ(CFDTDUtility::evaluateExpression(c.text, map, ignored, true, false), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(map.keys(), c.names) << c.text;
            for (double v : map)
                EXPECT_EQ(v, 0.0);
        }
    }
    QMap<QString, double> map{{"w", 5.0}};
    double ignored = 0;
    ASSERT_TRUE(CFDTDUtility::evaluateExpression("w+h", map, ignored, true, false));
    EXPECT_EQ(map.value("w"), 5.0);
    EXPECT_TRUE(map.contains("h"));
}

TEST(Expression, DepthIsBoundedWithoutCrashing)
{
    QMap<QString, double> map;
    double result = 0;
    // Realistic nesting evaluates.
    QString moderate = QString(50, '(') + "1" + QString(50, ')');
    EXPECT_TRUE(CFDTDUtility::evaluateExpression(moderate, map, result, false, false));
    EXPECT_EQ(result, 1.0);
    QStringList terms;
    for (int i = 0; i < 100; ++i)
        terms << "1";
    EXPECT_TRUE(CFDTDUtility::evaluateExpression(terms.join('+'), map, result, false, false));
    EXPECT_EQ(result, 100.0);
    // Hostile nesting fails in both modes.
    QString deep = QString(100000, '(') + "1" + QString(100000, ')');
    EXPECT_FALSE(CFDTDUtility::evaluateExpression(deep, map, result, false, false));
    EXPECT_FALSE(CFDTDUtility::evaluateExpression(deep, map, result, true, false));
    QString longSum = QString("1+").repeated(50000) + "1";
    EXPECT_FALSE(CFDTDUtility::evaluateExpression(longSum, map, result, false, false));
}

TEST(Expression, TooDeepIsToldApartFromOtherFailures)
{
    struct Case {
        QString text;
        bool ok;
        bool tooDeep;
    };
    const Case cases[] = {
        {QString(257, '(') + "1" + QString(257, ')'), false, true},
        {QString(255, '(') + "1" + QString(255, ')'), true, false},
        {QString("1+").repeated(300) + "1", false, true},
        {QString("2*").repeated(300) + "1", false, true},
        {QString("1+").repeated(200) + "1", true, false},
        {"sin(", false, false},
        {"unknown", false, false},
        {"2*-3", false, false},
        {"1+1", true, false},
    };
    for (const Case& c : cases) {
        for (bool collect : {false, true}) {
            QMap<QString, double> map;
            double result = 0;
            bool tooDeep = !c.tooDeep;
            const bool ok = CFDTDUtility::evaluateExpression(c.text, map, result, collect, false, &tooDeep);
            if (collect && c.text == "unknown") {
                EXPECT_TRUE(ok); // a name is collected
                continue;
            }
            EXPECT_EQ(ok, c.ok) << c.text.left(40).toStdString();
            EXPECT_EQ(tooDeep, c.tooDeep) << c.text.left(40).toStdString();
        }
    }
}

// The evaluator reads positions in the one text: a text of megabytes,
// nested or chained, is refused or evaluated without copying itself at
// every level (which took gigabytes for tens of megabytes).
TEST(Expression, LongTextsAreReadInPlace)
{
    QMap<QString, double> map{{"w", 2.0}};
    double result = 0;
    bool tooDeep = false;
    const int n = 1 << 20;

    // Deep and flat hostile texts fail as too deep, in both modes.
    const QString deep = QString(n, '(') + "w" + QString(n, ')');
    EXPECT_FALSE(CFDTDUtility::evaluateExpression(deep, map, result, false, false, &tooDeep));
    EXPECT_TRUE(tooDeep);
    const QString flat = QString("w+").repeated(n) + "w";
    EXPECT_FALSE(CFDTDUtility::evaluateExpression(flat, map, result, false, false, &tooDeep));
    EXPECT_TRUE(tooDeep);
    QMap<QString, double> names;
    EXPECT_FALSE(CFDTDUtility::evaluateExpression(flat, names, result, true, false, &tooDeep));
    EXPECT_TRUE(tooDeep);

    // A long text within the limits evaluates to its value: 200 operands,
    // each a parenthesis of thousands of blanks around a name or number.
    const QString pad(10000, ' ');
    QStringList terms;
    for (int i = 0; i < 200; ++i)
        terms << (i % 2 ? "(" + pad + "w" + pad + ")" : pad + "1.5" + pad);
    const QString wide = terms.join('+');
    ASSERT_GT(wide.size(), 4000000);
    ASSERT_TRUE(CFDTDUtility::evaluateExpression(wide, map, result, false, false, &tooDeep));
    EXPECT_DOUBLE_EQ(result, 100 * 2.0 + 100 * 1.5);
    EXPECT_FALSE(tooDeep);
    names.clear();
    ASSERT_TRUE(CFDTDUtility::evaluateExpression(wide, names, result, true, false));
    EXPECT_EQ(names.keys(), QStringList{"w"});
}

TEST(Expression, EvaluationsAreCounted)
{
    QMap<QString, double> map;
    double result = 0;
    const unsigned long long before = CFDTDUtility::expressionEvaluationCount();
    CFDTDUtility::evaluateExpression("1+2*(3-1)", map, result, false, false);
    CFDTDUtility::evaluateExpression("sin(", map, result, false, false);
    CFDTDUtility::evaluateExpression("a+b", map, result, true, false);
    EXPECT_EQ(CFDTDUtility::expressionEvaluationCount() - before, 3u);
}

// ---------------------------------------------------------------------------

namespace {

struct UnitGuard : ::testing::Test {
    int32_t savedUnit = g_projectLengthUnit;
    QMap<QString, double> savedValues = g_parameterValues;
    int32_t savedPrecision = optSavingPrecision;
    void TearDown() override
    {
        g_projectLengthUnit = savedUnit;
        g_parameterValues = savedValues;
        optSavingPrecision = savedPrecision;
    }
};

} // namespace

TEST_F(UnitGuard, UnitTableMatchesMetresPerUnit)
{
    const double metres[] = {1e-9, 1e-6, 2.54e-5, 1e-3, 1e-2, 0.0254, 0.3048, 1.0};
    const char* texts[] = {"nm", "um", "mil", "mm", "cm", "in", "ft", "m"};
    for (int i = 0; i < kLengthUnitCount; ++i) {
        EXPECT_EQ(g_lengthUnitScale[i], metres[i]);
        EXPECT_STREQ(g_lengthUnitText[i], texts[i]);
    }
}

TEST_F(UnitGuard, ProjectUnitConversions)
{
    struct Case {
        int32_t project;
        double x;
        int32_t unit;
        double toProject;
    };
    const Case cases[] = {
        {3, 1, 7, 1000},    {3, 1, 3, 1},     {3, 1, 5, 25.4},   {7, 1000, 3, 1},
        {0, 1, 1, 1000},    {4, 1, 6, 30.48}, {2, 1, 5, 1000},   {3, 1, 0, 1e-6},
    };
    for (const Case& c : cases) {
        g_projectLengthUnit = c.project;
        EXPECT_NEAR(CFDTDUtility::toProjectUnit(c.x, c.unit), c.toProject, 1e-12 * c.toProject);
        EXPECT_NEAR(CFDTDUtility::fromProjectUnit(c.toProject, c.unit), c.x, 1e-12 * c.x);
    }
}

TEST_F(UnitGuard, UnitIndexOutsideTableIsInvalidNotIndexed)
{
    g_projectLengthUnit = 3;
    for (int32_t bad : {-1, 8, 9, 1000000, std::numeric_limits<int32_t>::min()}) {
        EXPECT_FALSE(CFDTDUtility::isLengthUnit(bad));
        EXPECT_TRUE(std::isnan(CFDTDUtility::toProjectUnit(1.0, bad))) << bad;
        EXPECT_TRUE(std::isnan(CFDTDUtility::fromProjectUnit(1.0, bad))) << bad;
        EXPECT_TRUE(std::isnan(CFDTDUtility::scaledValue(1.0, QString(), bad))) << bad;
    }
    g_projectLengthUnit = 12;
    EXPECT_TRUE(std::isnan(CFDTDUtility::toProjectUnit(1.0, 3)));
}

TEST(UnitTables, EveryQuantityConvertsWithinItsTableAndGivesNaNOutside)
{
    struct Case {
        const double* table;
        bool (*inTable)(int32_t);
        int size;
        int32_t from, to;
        double x, expected;
    };
    const Case cases[] = {
        {g_frequencyUnitScale, CFDTDUtility::isFrequencyUnit, 6, 3, 0, 2.5, 2.5e9},
        {g_frequencyUnitScale, CFDTDUtility::isFrequencyUnit, 6, 5, 4, 1.0, 1e3},
        {g_timeUnitScale, CFDTDUtility::isTimeUnit, 5, 0, 4, 1.0, 1e-12},
        {g_currentUnitScale, CFDTDUtility::isCurrentUnit, 4, 0, 2, 7.0, 7e-6},
        {g_currentUnitScale, CFDTDUtility::isCurrentUnit, 4, 3, 1, 1.0, 1e6},
        {g_voltageUnitScale, CFDTDUtility::isVoltageUnit, 4, 3, 0, 1.0, 1e9},
        {g_resistanceUnitScale, CFDTDUtility::isResistanceUnit, 3, 2, 0, 50.0, 5e7},
        {g_capacitanceUnitScale, CFDTDUtility::isCapacitanceUnit, 5, 0, 4, 2.0, 2e-12},
        {g_capacitanceUnitScale, CFDTDUtility::isCapacitanceUnit, 5, 3, 1, 1.0, 1e6},
        {g_inductanceUnitScale, CFDTDUtility::isInductanceUnit, 3, 1, 2, 4.0, 4e-3},
        {g_lengthUnitScale, CFDTDUtility::isLengthUnit, 8, 5, 3, 1.0, 25.4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFDTDUtility::unitTableSize(c.table), c.size);
        EXPECT_NEAR(CFDTDUtility::convertUnit(c.x, c.table, c.from, c.to), c.expected, 1e-12 * c.expected);
        for (int32_t u = -2; u < c.size + 2; ++u) {
            const bool inside = u >= 0 && u < c.size;
            EXPECT_EQ(c.inTable(u), inside) << u;
            EXPECT_EQ(std::isnan(CFDTDUtility::convertUnit(1.0, c.table, u, 0)), !inside) << u;
            EXPECT_EQ(std::isnan(CFDTDUtility::convertUnit(1.0, c.table, 0, u)), !inside) << u;
        }
    }
    const double notATable[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(CFDTDUtility::unitTableSize(notATable), 0);
    EXPECT_TRUE(std::isnan(CFDTDUtility::convertUnit(1.0, notATable, 0, 0)));
}

TEST_F(UnitGuard, ScaledValueUsesExpressionOrFallsBackToStoredNumber)
{
    g_projectLengthUnit = 3;
    g_parameterValues = {{"a", 3.0}};
    EXPECT_DOUBLE_EQ(CFDTDUtility::scaledValue(1.0, "a*2", 3), 6.0);
    EXPECT_DOUBLE_EQ(CFDTDUtility::scaledValue(1.0, "a*2", 7), 6000.0);
    EXPECT_DOUBLE_EQ(CFDTDUtility::scaledValue(4.0, "missing", 3), 4.0);
    EXPECT_DOUBLE_EQ(CFDTDUtility::scaledValue(4.0, "   ", 3), 4.0);
    EXPECT_DOUBLE_EQ(CFDTDUtility::scaledValue(4.0, QString(), 4), 40.0);
    EXPECT_DOUBLE_EQ(CFDTDUtility::scaledValue(5.0, QString(), 0), 0.000005);
    EXPECT_EQ(g_parameterValues.size(), 1);
}

TEST_F(UnitGuard, LengthText)
{
    optSavingPrecision = 7;
    EXPECT_EQ(CFDTDUtility::lengthText(2.5, 3), QString("2.5mm"));
    EXPECT_EQ(CFDTDUtility::lengthText(1, 9), QString("1"));
    EXPECT_EQ(CFDTDUtility::lengthText(1, -1), QString("1"));
    EXPECT_EQ(CFDTDUtility::lengthText(1.0 / 3.0, 7), QString("0.3333333m"));
    optSavingPrecision = 3;
    EXPECT_EQ(CFDTDUtility::lengthText(1.0 / 3.0, 0), QString("0.333nm"));
}

TEST(ParameterDependencies, ExtendsThroughTheTableAndStopsOnCycles)
{
    struct Case {
        std::vector<std::pair<QString, QString>> texts;
        QStringList start;
        QStringList expected;
    };
    const Case cases[] = {
        {{{"a", "b+1"}, {"b", "c*2"}, {"c", "3"}}, {"a"}, {"a", "b", "c"}},
        {{{"a", "b"}, {"b", "a"}}, {"a"}, {"a", "b"}},
        {{{"a", "a+1"}}, {"a"}, {"a"}},
        {{{"a", "z+y"}}, {"a"}, {"a", "y", "z"}},
        {{{"a", "1"}}, {"nothere"}, {"nothere"}},
    };
    for (const Case& c : cases) {
        ParameterTable table;
        for (const auto& [name, text] : c.texts)
            table.setValue(name, text);
        QStringList names = c.start;
        CFDTDUtility::addParameterDependencies(&table, names);
        EXPECT_EQ(names, c.expected);
    }
    QStringList names{"a"};
    CFDTDUtility::addParameterDependencies(nullptr, names);
    EXPECT_EQ(names, QStringList{"a"});
}

TEST(SubstituteParameters, NamesAreReplacedAndTheValueIsKept)
{
    const QMap<QString, QString> map{{QStringLiteral("w"), QStringLiteral("a+b")},
                                     {QStringLiteral("h"), QStringLiteral("c")},
                                     {QStringLiteral("n"), QStringLiteral("2")}};
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"w*2", "(a+b)*2"},
        {"h - n", "c - 2"},
        {"sind(w)+h", "sind((a+b))+c"},
        {"x", "x"},               // not in the map
        {"1e-3*h", "1e-3*c"},     // numbers stay
        {"-w", "-(a+b)"},
        {" w ", " (a+b) "},
        {"(w", ""},               // unbalanced
        {"w)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFDTDUtility::substituteParameters(QString::fromLatin1(c.text), map),
                  QString::fromLatin1(c.expected))
            << c.text;

    // The rewritten text evaluates to the same value.
    QMap<QString, double> values{{QStringLiteral("a"), 1.0}, {QStringLiteral("b"), 2.0}, {QStringLiteral("c"), 5.0}};
    double before = 0.0, after = 0.0;
    QMap<QString, double> withW = values;
    withW.insert(QStringLiteral("w"), 3.0);
    withW.insert(QStringLiteral("h"), 5.0);
    ASSERT_TRUE(CFDTDUtility::evaluateExpression(QStringLiteral("w*2^h/w"), withW, before, false, false));
    ASSERT_TRUE(CFDTDUtility::evaluateExpression(
        CFDTDUtility::substituteParameters(QStringLiteral("w*2^h/w"), map), values, after, false, false));
    EXPECT_DOUBLE_EQ(before, after);
}
