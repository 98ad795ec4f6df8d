#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <memory>
#include <string>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDWavePort.h"
#include "ports/PortFreqSettings.h"
#include "support/xml_test_support.h"

using XmlTest::canonical;

namespace {

std::unique_ptr<CFDTDSimulationAccessory> readPort(const QString& text)
{
    QDomDocument d;
    const QDomElement e = XmlTest::parse(d, text);
    std::unique_ptr<CFDTDSimulationAccessory> port;
    if (e.tagName() == QLatin1String("WavePort"))
        port = std::make_unique<CFDTDWavePort>();
    else
        port = std::make_unique<CFDTDLumpedPort>();
    port->readXml(e);
    return port;
}

std::string written(const CFDTDObject& object)
{
    QDomDocument d;
    return canonical(object.writeXml(d));
}

// value/unit/expression, and the table by its first entry.
std::string text(const ExpressionValue& v)
{
    return SceneNumbers::numberText(v.storedValue()).toStdString() + "/" + std::to_string(v.unit()) + "/" +
           v.expression().toStdString() + "/" + SceneNumbers::numberText(v.unitScale()[0]).toStdString();
}

// Every value a port holds that this part of the code keeps, as text.
std::string state(const CFDTDSimulationAccessory& port)
{
    double from, to, step;
    int32_t unit;
    port.frequencySetting(from, to, step, unit);
    std::string s = std::to_string(port.excitedMode()) + " " + std::to_string(port.keyptMode()) + " " +
                    std::to_string(port.group()) + " " + std::to_string(port.isPositive()) + " f " +
                    SceneNumbers::numberText(from).toStdString() + " " + SceneNumbers::numberText(to).toStdString() +
                    " " + SceneNumbers::numberText(step).toStdString() + " " + std::to_string(unit) + " [";
    for (double n : port.frequencyNodes())
        s += SceneNumbers::numberText(n).toStdString() + " ";
    s += "]";
    if (auto* l = dynamic_cast<const CFDTDLumpedPort*>(&port))
        s += " R " + text(l->resistance()) + " V " + text(l->voltage()) + " dV " + text(l->diffVoltage());
    if (auto* w = dynamic_cast<const CFDTDWavePort*>(&port))
        s += " R " + text(w->resistance()) + " V " + text(w->voltage()) + " dV " + text(w->diffVoltage()) + " I " +
             text(w->current()) + " dI " + text(w->diffCurrent()) + " dir " + std::to_string(w->currentDirection()) +
             " s11 " + std::to_string(w->s11Mode());
    return s;
}

} // namespace

TEST(Ports, DefaultsAndReaderEdgeCases)
{
    struct Case {
        const char* xml; // null: a new object of the tag of the next field
        const char* tag;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "LumpedPort", "1 0 -1 1 f -1 -1 1 3 [] R 50/0//1 V 1/1//0.001 dV 0/1//0.001"},
        {nullptr, "WavePort",
         "1 0 -1 1 f -1 -1 1 3 [] R 50/0//1 V 1/1//0.001 dV 0/1//0.001 I 1/2//1e-06 dI 0/2//1e-06 dir 0 s11 0"},
        // Missing attributes read 0: not excited; absent children keep their values.
        {R"(<LumpedPort/>)", "", "0 0 0 0 f -1 -1 1 3 [] R 50/0//1 V 1/1//0.001 dV 0/1//0.001"},
        // A Voltage without value reads 0; the Resistance text is not read.
        {R"(<LumpedPort excitedMode="1"><Voltage unit="2" svalue="a*2"/><Resistance value="75" unit="1" svalue="r"/></LumpedPort>)",
         "", "1 0 0 0 f -1 -1 1 3 [] R 75/1//1 V 0/2/a*2/0.001 dV 0/1//0.001"},
        // A Frequency child: a second List replaces the first; missing numbers read 0.
        {R"(<LumpedPort keyptMode="2"><Frequency from="1" to="3" unit="2"><List><Node value="9"/></List><List><Node value="1.5"/><Node value="2"/></List></Frequency></LumpedPort>)",
         "", "0 2 0 0 f 1 3 0 2 [1.5 2 ] R 50/0//1 V 1/1//0.001 dV 0/1//0.001"},
        {R"(<WavePort excitedMode="2" group="3" positive="1"><CurrentDirection value="4"/><S11 mode="2"/><Current value="5" unit="1" svalue="i"/><DiffCurrent value="0.5"/><DiffVoltage value="7" svalue="d"/></WavePort>)",
         "", "2 0 3 1 f -1 -1 1 3 [] R 50/0//1 V 1/1//0.001 dV 7/0/d/0.001 I 5/1/i/1e-06 dI 0.5/0//1e-06 dir 4 s11 2"},
        // A repeated child: the last one wins.
        {R"(<WavePort><S11 mode="3"/><S11/><CurrentDirection value="5"/><CurrentDirection value="1"/></WavePort>)", "",
         "0 0 0 0 f -1 -1 1 3 [] R 50/0//1 V 1/1//0.001 dV 0/1//0.001 I 1/2//1e-06 dI 0/2//1e-06 dir 1 s11 0"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CFDTDSimulationAccessory> port;
        if (!c.xml && std::string(c.tag) == "WavePort")
            port = std::make_unique<CFDTDWavePort>();
        else if (!c.xml)
            port = std::make_unique<CFDTDLumpedPort>();
        else
            port = readPort(QString::fromUtf8(c.xml));
        EXPECT_EQ(state(*port), c.expected) << (c.xml ? c.xml : c.tag);
    }
    EXPECT_EQ(CFDTDLumpedPort().name(), QStringLiteral("LumpedPort"));
    EXPECT_EQ(CFDTDWavePort().name(), QStringLiteral("WavePort"));
}

TEST(Ports, CurrentDirectionCodes)
{
    struct Case {
        int32_t code;
        bool valid;
        int32_t axis;
        bool negative;
    };
    const Case cases[] = {{0, true, 0, false}, {1, true, 1, false}, {2, true, 2, false}, {3, true, 0, true},
                          {4, true, 1, true},  {5, true, 2, true},  {6, false, -1, false}, {-1, false, -1, false}};
    for (const Case& c : cases) {
        const auto port = readPort(QStringLiteral("<WavePort><CurrentDirection value=\"%1\"/></WavePort>").arg(c.code));
        int32_t axis = -1;
        bool negative = false;
        EXPECT_EQ(dynamic_cast<CFDTDWavePort&>(*port).currentAxis(axis, negative), c.valid) << c.code;
        EXPECT_EQ(axis, c.axis) << c.code;
        EXPECT_EQ(negative, c.negative) << c.code;
    }
}

TEST(Ports, RoundTripsAndClones)
{
    const QString common = QStringLiteral(
        R"(group="4" hard="1" positive="0" excitedMode="2" keyptMode="1")");
    const QString inputs[] = {
        QStringLiteral(R"(<LumpedPort %1><Frequency from="0.5" to="2.5" step="0.25" unit="2"><List><Node value="0.1"/><Node value="3"/></List></Frequency>)"
                       R"(<Resistance value="0.05" unit="1"/><Voltage value="2" unit="2" svalue="v+1"/><DiffVoltage value="0.3" unit="0" svalue="w"/></LumpedPort>)")
            .arg(common),
        QStringLiteral(R"(<WavePort %1><Frequency from="1" to="2" step="1" unit="3"><List/></Frequency>)"
                       R"(<Resistance value="75" unit="0"/><Voltage value="2" unit="1" svalue="v"/><DiffVoltage value="0" unit="1" svalue=""/>)"
                       R"(<Current value="3" unit="0" svalue="i*v"/><DiffCurrent value="4" unit="3" svalue=""/><CurrentDirection value="5"/><S11 mode="7"/></WavePort>)")
            .arg(common),
        QStringLiteral(R"(<LumpedPort/>)"),
        QStringLiteral(R"(<WavePort/>)"),
    };
    for (const QString& xml : inputs) {
        const auto port = readPort(xml);
        const std::string once = written(*port);
        const auto again = readPort(QString::fromStdString(once));
        EXPECT_EQ(state(*again), state(*port)) << xml.toStdString();
        EXPECT_EQ(written(*again), once) << xml.toStdString();
        // The written element always carries the frequency "List".
        QDomDocument d;
        const QDomElement e = port->writeXml(d);
        EXPECT_FALSE(e.firstChildElement(QStringLiteral("Frequency")).firstChildElement(QStringLiteral("List")).isNull());
        EXPECT_FALSE(e.firstChildElement(QStringLiteral("Resistance")).hasAttribute(QStringLiteral("svalue")));
        EXPECT_EQ(e.firstChildElement(QStringLiteral("Voltage")).hasAttribute(QStringLiteral("svalue")), true);

        port->setName(QStringLiteral("feed"));
        port->setId(9);
        const std::unique_ptr<CFDTDObject> copy = port->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*port));
        EXPECT_EQ(state(dynamic_cast<const CFDTDSimulationAccessory&>(*copy)), state(*port)) << xml.toStdString();
        EXPECT_EQ(written(*copy), once);
        EXPECT_EQ(copy->name(), dynamic_cast<CFDTDWavePort*>(port.get()) ? QStringLiteral("WavePort")
                                                                          : QStringLiteral("LumpedPort"));
        EXPECT_EQ(copy->id(), -1);
    }
    // The whole written form of a lumped port.
    const auto lumped = readPort(inputs[0]);
    QDomDocument d;
    const QDomElement e = lumped->writeXml(d);
    EXPECT_EQ(e.tagName(), QStringLiteral("LumpedPort"));
    EXPECT_EQ(e.attribute(QStringLiteral("excitedMode")), QStringLiteral("2"));
    EXPECT_EQ(e.attribute(QStringLiteral("keyptMode")), QStringLiteral("1"));
    EXPECT_EQ(canonical(e.firstChildElement(QStringLiteral("Frequency"))),
              canonical(QStringLiteral(R"(<Frequency from="0.5" to="2.5" step="0.25" unit="2"><List><Node value="0.1"/><Node value="3"/></List></Frequency>)")));
    EXPECT_EQ(canonical(e.firstChildElement(QStringLiteral("Voltage"))),
              canonical(QStringLiteral(R"(<Voltage value="2" unit="2" svalue="v+1"/>)")));
}

TEST(Ports, ParametersOfTheExpressionTexts)
{
    struct Case {
        const char* xml;
        QStringList names;
        const char* renamed; // state after renaming v to u
    };
    const Case cases[] = {
        {R"(<LumpedPort><Voltage value="1"/></LumpedPort>)", {}, nullptr},
        {R"(<LumpedPort><Voltage svalue="v*k"/><DiffVoltage svalue="k+1"/><Resistance svalue="r"/></LumpedPort>)",
         {"k", "v"}, nullptr},
        {R"(<WavePort><Voltage svalue="v"/><Current svalue="c"/><DiffCurrent svalue="v+a"/></WavePort>)",
         {"a", "c", "v"}, nullptr},
    };
    for (const Case& c : cases) {
        const auto port = readPort(QString::fromUtf8(c.xml));
        EXPECT_EQ(port->referencedParameters(), c.names) << c.xml;
    }
    const auto wave = readPort(QStringLiteral(R"(<WavePort><Voltage svalue="v"/><DiffVoltage svalue="2*v"/><Current svalue="v-1"/><DiffCurrent svalue="q"/></WavePort>)"));
    wave->substituteParameters({{QStringLiteral("v"), QStringLiteral("u")}});
    EXPECT_EQ(wave->referencedParameters(), (QStringList{"q", "u"}));
    const auto& w = dynamic_cast<const CFDTDWavePort&>(*wave);
    EXPECT_EQ(w.diffVoltage().expression(), QStringLiteral("2*u"));
    EXPECT_EQ(w.current().expression(), QStringLiteral("u-1"));
    const auto lumped = readPort(QStringLiteral(R"(<LumpedPort><Voltage svalue="v"/></LumpedPort>)"));
    lumped->substituteParameters({{QStringLiteral("v"), QStringLiteral("u")}});
    EXPECT_EQ(lumped->referencedParameters(), QStringList{"u"});
    EXPECT_TRUE(dynamic_cast<const CFDTDLumpedPort&>(*lumped).diffVoltage().expression().isEmpty());
}

TEST(PortFreqs, ReaderTable)
{
    struct Case {
        const char* xml;
        bool accepted;
        double from, to, step;
        int32_t num, unit;
        std::vector<double> list;
        bool autoMode, tdr;
        bool line; // a console line is printed
    };
    const Case cases[] = {
        {R"(<PortFreqs from="1" to="2" num="11" unit="3"/>)", true, 1, 2, 0.1, 11, 3, {}, false, false, false},
        {R"(<PortFreqs from="1" to="2" step="0.3" unit="2"/>)", true, 1, 2, 0.3, 4, 2, {}, false, false, false},
        {R"(<PortFreqs from="1" to="1" step="1" auto="1" tdr="2"/>)", true, 1, 1, 1, 1, 0, {}, true, true, false},
        {R"(<PortFreqs from="0" to="4" num="5"><List><Node value="9"/></List><List><Node value="3"/><Node value="1"/></List></PortFreqs>)",
         true, 0, 4, 1, 5, 0, {3, 1}, false, false, false},
        // Ignored, the record keeps its values.
        {R"(<PortFreqs from="1" to="2" num="1" unit="2"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
        {R"(<PortFreqs from="1" to="2" num="0"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
        {R"(<PortFreqs from="1" to="2" num="-4"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
        {R"(<PortFreqs from="1" to="2" step="0" unit="1"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
        {R"(<PortFreqs from="1" to="2"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
        // int(-0.9) + 1 is one frequency; int(-1.9) + 1 is none.
        {R"(<PortFreqs from="2" to="1" step="1"/>)", true, 2, 1, 1, 1, 0, {}, false, false, false},
        {R"(<PortFreqs from="1" to="2" step="-1"/>)", true, 1, 2, -1, 1, 0, {}, false, false, false},
        {R"(<PortFreqs from="3" to="1" step="1"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
        {R"(<PortFreqs from="1" to="4" step="-1"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
        {R"(<PortFreqs from="0" to="1e300" step="1e-300"/>)", false, 0, 0, 1, 1001, 3, {}, false, false, true},
    };
    for (const Case& c : cases) {
        QDomDocument d;
        PortFreqSettings r;
        testing::internal::CaptureStdout();
        EXPECT_EQ(readPortFreqs(r, XmlTest::parse(d, QString::fromUtf8(c.xml))), c.accepted) << c.xml;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(!out.empty(), c.line) << c.xml;
        if (c.line) {
            EXPECT_EQ(out.rfind("PortFreqs: ", 0), 0u) << out;
        }
        EXPECT_EQ(r.from, c.from) << c.xml;
        EXPECT_EQ(r.to, c.to) << c.xml;
        EXPECT_NEAR(r.step, c.step, 1e-15) << c.xml;
        EXPECT_EQ(r.num, c.num) << c.xml;
        EXPECT_EQ(r.unit, c.unit) << c.xml;
        EXPECT_EQ(r.list, c.list) << c.xml;
        EXPECT_EQ(r.autoMode, c.autoMode) << c.xml;
        EXPECT_EQ(r.tdr, c.tdr) << c.xml;
    }
    // The line names the value.
    QDomDocument d;
    PortFreqSettings r;
    testing::internal::CaptureStdout();
    readPortFreqs(r, XmlTest::parse(d, QStringLiteral(R"(<PortFreqs from="1" to="2" num="1"/>)")));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("num 1"), std::string::npos);
}

TEST(PortFreqs, StartAndEndOfRun)
{
    PortFreqSettings r;
    EXPECT_EQ(r.from, 0.0);
    EXPECT_EQ(r.to, 0.0);
    EXPECT_EQ(r.step, 1.0);
    EXPECT_EQ(r.num, 1001);
    EXPECT_EQ(r.unit, 3);
    QDomDocument d;
    ASSERT_TRUE(readPortFreqs(r, XmlTest::parse(d, QStringLiteral(
                                     R"(<PortFreqs from="1" to="2" num="3" unit="2" tdr="1"><List><Node value="4"/></List></PortFreqs>)"))));
    r.resetAfterRun();
    EXPECT_EQ(r.from, -1.0);
    EXPECT_EQ(r.to, -1.0);
    EXPECT_EQ(r.step, 1.0);
    EXPECT_TRUE(r.list.empty());
    EXPECT_EQ(r.num, 3);
    EXPECT_EQ(r.unit, 2);
    EXPECT_TRUE(r.tdr);
}
