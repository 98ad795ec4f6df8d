#include <gtest/gtest.h>

#include <QDomDocument>

#include "frame/CFDTDUtility.h"
#include "frame/ParameterTable.h"

namespace {

QDomElement parse(QDomDocument& document, const char* xml)
{
    EXPECT_TRUE(document.setContent(QByteArray(xml))) << xml;
    return document.documentElement();
}

ParameterTable tableFrom(const char* xml)
{
    ParameterTable table;
    QDomDocument document;
    table.readXml(parse(document, xml));
    return table;
}

} // namespace

TEST(ParameterTable, EvaluatesInDependencyOrder)
{
    struct Case {
        const char* xml;
        QMap<QString, double> expected;
    };
    const Case cases[] = {
        // a sorts first but needs b: two passes
        {R"(<Arguments><Argument key="a" value="b*2"/><Argument key="b" value="3"/></Arguments>)",
         {{"a", 6}, {"b", 3}}},
        // a chain defined backwards
        {R"(<Arguments><Argument key="a" value="b+1"/><Argument key="b" value="c+1"/>
            <Argument key="c" value="d+1"/><Argument key="d" value="1"/></Arguments>)",
         {{"a", 4}, {"b", 3}, {"c", 2}, {"d", 1}}},
        // self reference, unknown name, syntax error: absent, and so is what uses them
        {R"(<Arguments><Argument key="a" value="a+1"/><Argument key="b" value="x"/>
            <Argument key="c" value="sin("/><Argument key="d" value="b*2"/>
            <Argument key="e" value="2"/></Arguments>)",
         {{"e", 2}}},
        // a cycle of two stays out; the rest evaluates
        {R"(<Arguments><Argument key="p" value="q"/><Argument key="q" value="p"/>
            <Argument key="r" value="cosd(60)*4"/></Arguments>)",
         {{"r", 2}}},
        // blanks around the key are trimmed, the value text is not
        {R"(<Arguments><Argument key=" w " value=" 5 "/><Argument key="  " value="1"/>
            <Argument value="2"/></Arguments>)",
         {{"w", 5}}},
        // parameter names are case-sensitive
        {R"(<Arguments><Argument key="W" value="1"/><Argument key="w" value="W+1"/></Arguments>)",
         {{"W", 1}, {"w", 2}}},
        {R"(<Arguments/>)", {}},
    };
    for (const Case& c : cases) {
        ParameterTable table = tableFrom(c.xml);
        QMap<QString, double> values{{"stale", 1.0}};
        table.evaluateAll(values);
        EXPECT_EQ(values.keys(), c.expected.keys()) << c.xml;
        for (auto it = c.expected.constBegin(); it != c.expected.constEnd(); ++it)
            EXPECT_DOUBLE_EQ(values.value(it.key()), it.value()) << c.xml << " " << it.key().toStdString();
    }
}

TEST(ParameterTable, ReportsUnresolvedAndCyclicParameters)
{
    ParameterTable table = tableFrom(
        R"(<Arguments><Argument key="a" value="b"/><Argument key="b" value="c"/>
           <Argument key="c" value="a"/><Argument key="d" value="a+1"/><Argument key="s" value="s"/>
           <Argument key="u" value="nothing"/><Argument key="ok" value="1"/></Arguments>)");
    QMap<QString, double> values;
    QStringList unresolved;
    QStringList cyclic;
    table.evaluateAll(values, &unresolved, &cyclic);
    EXPECT_EQ(values.keys(), QStringList{"ok"});
    EXPECT_EQ(unresolved, (QStringList{"a", "b", "c", "d", "s", "u"}));
    // d only depends on the cycle and u on an unknown name: neither is in one.
    EXPECT_EQ(cyclic, (QStringList{"a", "b", "c", "s"}));
}

TEST(ParameterTable, LongCycleEndsQuickly)
{
    ParameterTable table;
    const int n = 300;
    for (int i = 0; i < n; ++i)
        table.setValue(QString("p%1").arg(i), QString("p%1+1").arg((i + 1) % n));
    QMap<QString, double> values;
    QStringList cyclic;
    table.evaluateAll(values, nullptr, &cyclic);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(cyclic.size(), n);
}

TEST(ParameterTable, LaterArgumentReplacesEarlierIncludingOptimisation)
{
    ParameterTable table = tableFrom(
        R"(<Arguments enabled="1">
             <Argument key="w" value="1" optimize="1"><OptValue value="1"/><OptValue value="2"/></Argument>
             <Argument key="w" value="7" optimize="0"/>
           </Arguments>)");
    const Argument w = table.argument("w");
    EXPECT_EQ(w.valueText, QString("7"));
    EXPECT_FALSE(w.optimize);
    EXPECT_TRUE(w.optValues.isEmpty());
}

TEST(ParameterTable, ReadingReplacesWhatTheTableHeld)
{
    ParameterTable table;
    table.setValue("old", "1");
    QDomDocument document;
    table.readXml(parse(document, R"(<Arguments><Argument key="new" value="2"/></Arguments>)"));
    EXPECT_EQ(table.names(), QStringList{"new"});
    EXPECT_FALSE(table.optimizationEnabled());
}

TEST(ParameterTable, OptimisationValuesAndSweptParameters)
{
    const char* xml =
        R"(<Arguments enabled="%1">
             <Argument key="w" value="1" optimize="1"><OptValue value="0.5"/><Other/><OptValue value="abc"/></Argument>
             <Argument key="h" value="2" optimize="1"/>
             <Argument key="g" value="3"><OptValue value="9"/></Argument>
           </Arguments>)";
    for (const bool enabled : {true, false}) {
        ParameterTable table = tableFrom(QString(xml).arg(enabled ? "1" : "0").toUtf8().constData());
        EXPECT_EQ(table.optimizationEnabled(), enabled);
        EXPECT_EQ(table.argument("w").optValues, (QList<double>{0.5, 0.0}));
        const QStringList swept = table.optimizedParameters({"w", "h", "g", "nobody"});
        EXPECT_EQ(swept, enabled ? QStringList{"w"} : QStringList{});
    }
}

TEST(ParameterTable, SetValueTrimsAndIgnoresBlanks)
{
    ParameterTable table;
    table.setValue(" a ", " 4 ");
    EXPECT_EQ(table.valueText("a"), QString("4"));
    EXPECT_EQ(table.valueText(" a "), QString("4"));
    table.setValue("  ", "5");
    table.setValue("a", "   ");
    EXPECT_EQ(table.names(), QStringList{"a"});
    EXPECT_EQ(table.valueText("a"), QString("4"));
    EXPECT_TRUE(table.valueText("missing").isNull());
    const Argument none = table.argument("missing");
    EXPECT_TRUE(none.valueText.isNull());
    EXPECT_FALSE(none.optimize);
    EXPECT_TRUE(none.optValues.isEmpty());
}

TEST(ParameterTable, ArgumentIsAnIndependentCopy)
{
    ParameterTable table;
    table.setValue("a", "1");
    Argument copy = table.argument("a");
    copy.valueText = "changed";
    EXPECT_EQ(table.valueText("a"), QString("1"));
}

TEST(ParameterTable, LongChainIsEvaluatedOnceEachInDependencyOrder)
{
    // p0 uses p1, p1 uses p2, ... p10000 is 1: every name sorts before the
    // one it needs, the worst order for evaluating by passes over the names.
    ParameterTable table;
    const int n = 10001;
    for (int i = 0; i + 1 < n; ++i)
        table.setValue(QString("p%1").arg(i), QString("p%1+1").arg(i + 1));
    table.setValue(QString("p%1").arg(n - 1), "1");
    QMap<QString, double> values;
    QList<ParameterFault> faults;
    const unsigned long long before = CFDTDUtility::expressionEvaluationCount();
    table.evaluateAll(values, &faults);
    const unsigned long long evaluations = CFDTDUtility::expressionEvaluationCount() - before;
    EXPECT_LE(evaluations, 2ull * n);
    EXPECT_TRUE(faults.isEmpty());
    ASSERT_EQ(values.size(), n);
    EXPECT_EQ(values.value("p0"), double(n));
    EXPECT_EQ(values.value("p5000"), double(n - 5000));

    // A cycle closed at the far end: every parameter is in it, each read once.
    table.setValue(QString("p%1").arg(n - 1), "p0");
    const unsigned long long beforeCycle = CFDTDUtility::expressionEvaluationCount();
    QStringList cyclic;
    table.evaluateAll(values, nullptr, &cyclic);
    EXPECT_LE(CFDTDUtility::expressionEvaluationCount() - beforeCycle, 2ull * n);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(cyclic.size(), n);
}

TEST(ParameterTable, FaultsNameEveryParameterWithoutAValue)
{
    using Kind = ParameterFault::Kind;
    struct Expected {
        const char* name;
        Kind kind;
        const char* detail;
    };
    ParameterTable table = tableFrom(
        R"x(<Arguments>
             <Argument key="bad" value="sin("/>
             <Argument key="cyc1" value="cyc2*2"/><Argument key="cyc2" value="cyc1"/>
             <Argument key="inf" value="1/0"/>
             <Argument key="minf" value="-1/0"/>
             <Argument key="lg" value="log(-1)"/>
             <Argument key="ok" value="2"/>
             <Argument key="self" value="self+1"/>
             <Argument key="unknown" value="ok*zz"/>
             <Argument key="uses" value="lg+ok"/>
             <Argument key="usesbad" value="foo(1)"/>
           </Arguments>)x");
    table.setValue("deep", QString(300, '(') + "1" + QString(300, ')'));
    const Expected expected[] = {
        {"bad", Kind::Malformed, ""},     {"cyc1", Kind::Cycle, ""},
        {"cyc2", Kind::Cycle, ""},        {"deep", Kind::TooDeep, ""},
        {"inf", Kind::NotFinite, "infinity"}, {"lg", Kind::NotFinite, "NaN"},
        {"minf", Kind::NotFinite, "-infinity"}, {"self", Kind::Cycle, ""},
        {"unknown", Kind::UnknownName, "zz"}, {"uses", Kind::DependsOnFault, "lg"},
        {"usesbad", Kind::Malformed, ""},
    };
    QMap<QString, double> values;
    QList<ParameterFault> faults;
    table.evaluateAll(values, &faults);
    EXPECT_EQ(values.keys(), QStringList{"ok"});
    ASSERT_EQ(faults.size(), int(std::size(expected)));
    for (int i = 0; i < faults.size(); ++i) {
        const ParameterFault& f = faults.at(i);
        EXPECT_EQ(f.name, QString(expected[i].name));
        EXPECT_EQ(f.kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(f.detail, QString(expected[i].detail)) << expected[i].name;
        EXPECT_EQ(f.text, table.valueText(f.name)) << expected[i].name;
    }
}
