// The records of lumped ports (177), wave ports (178), lumped elements
// (145-147) and surface-current meshes (142): the current cells of each
// port kind, the conductor lookup and the section of a wave port's
// conductor, the values and boxes of the elements, the triangle mesh of a
// body, and the bytes of each record against the test case writer's and
// the solver readers' field lists.
#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Modeller_Make.h"
#include "case_support.h"
#include "frame/CFDTDSingle.h"
#include "materials/CFDTDMaterial.h"
#include "mesh/CaseObjectRecords.h"
#include "mesh/CaseStream.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDWavePort.h"
#include "settings/lumped/CFDTDCapacitor.h"
#include "settings/lumped/CFDTDInductor.h"
#include "settings/lumped/CFDTDResistor.h"
#include "settings/run/FieldFreqSettings.h"
#include "solver/base/Data_Stream.h"
#include "support/model_test_support.h"

namespace {

using CaseObjectRecords::LoopPoint;
using Reader = CaseTest::ByteReader;

// The result is 256 bytes long whatever the input: "lp" becomes its two letters and 254 zero
// bytes, and a longer name loses its tail. The zeros count in a std::string comparison, so a name
// read from a record equals padded("lp") but not plain "lp".
std::string padded(const std::string& name)
{
    std::string s = name.substr(0, 256);
    s.resize(256, '\0');
    return s;
}

// The caller supplies the document because the returned element is only a handle into its tree, so
// the document has to outlive the reading of the element.
QDomElement parsed(QDomDocument& document, const QString& xml)
{
    // The cast to bool lets the check work both with a Qt whose setContent returns bool and with
    // one that returns a result object convertible only explicitly. A parse error is reported, but
    // the function goes on and returns whatever root the document has.
    EXPECT_TRUE(bool(document.setContent(xml))) << xml.toStdString();
    return document.documentElement();
}

Modeller::Body wire(const std::vector<Modeller::Vec3>& points)
{
    Modeller::Body body;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in void functions. A failed build is reported and the body is still handed back.
    EXPECT_TRUE(Modeller::makeWire(points, body).ok());
    return body;
}

// The two points are the low and the high corner, so {4, 4, 3} and {6, 6, 12} give a bar of 2 x 2
// mm section and 9 mm length.
Modeller::Body block(const Modeller::Vec3& a, const Modeller::Vec3& b)
{
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makeBlock(a, b, body).ok());
    return body;
}

// A model of the given name (and "pec" flag) with the body and accessory.
CFDTDSingle* addModel(CaseTest::Project& p, const QString& name, const Modeller::Body& body,
                      std::unique_ptr<CFDTDObject> accessory, bool pec = false)
{
    auto* model = new CFDTDSingle(name);
    QDomDocument document;
    // The id is the list's count before the append below, so it equals the model's index: in a
    // wave port case the plate gets 0, the wire 1 and the port 2. Tests that read a model's XML
    // again have to repeat that id.
    model->readXml(parsed(document, QStringLiteral("<Single name=\"%1\" id=\"%2\" pec=\"%3\"/>")
                                        .arg(name)
                                        .arg(p.models.count())
                                        .arg(pec ? 1 : 0)));
    model->setBody(body);
    if (accessory)
        model->setAccessory(std::move(accessory));
    p.models.append(model);
    return model;
}

// Builds the port as an accessory to be moved into addModel. The XML document may be local, since
// the port has read its settings before the document goes.
std::unique_ptr<CFDTDObject> lumpedPort(const QString& xml)
{
    auto port = std::make_unique<CFDTDLumpedPort>();
    QDomDocument document;
    port->readXml(parsed(document, xml));
    return port;
}

std::unique_ptr<CFDTDObject> wavePort(const QString& xml)
{
    auto port = std::make_unique<CFDTDWavePort>();
    QDomDocument document;
    port->readXml(parsed(document, xml));
    return port;
}

// Lines 0, 1, ..., high mm on every axis and a domain [0, high]^3 with
// the given padding and condition on every face.
void cube(CaseTest::Project& p, int high, int distance = 0, int condition = 0)
{
    for (auto& lines : p.lines)
        lines = CaseTest::uniformLines(0.0, 1.0, high + 1);
    p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"4\" pmlK=\"1\" pmlAlpha=\"0\">%1</Domain>")
                     .arg(CaseTest::faces(distance, condition, high)));
}

// The records the models add to the case: the bytes between the same
// case without models and its end record. Empty, with the reason, when
// the case is refused.
struct Written {
    // Stays false when the case is refused, and reason then holds the thread's text for it.
    bool ok = false;
    std::vector<uint8_t> records;
    std::string reason;
};

// Writes the case twice, with the models and without, and keeps the difference. high, distance and
// condition must repeat what the caller gave to cube() for p; otherwise the global records differ
// and the prefix check fails.
Written modelRecords(CaseTest::Project& p, int high, int distance = 0, int condition = 0)
{
    Written w;
    const std::vector<uint8_t> all = p.write();
    w.reason = p.thread.failureReason().toStdString();
    if (all.empty())
        return w;
    // The reference project gets the same grid and domain but no models, so its bytes are the
    // global records followed by the 3-byte end record.
    CaseTest::Project bare;
    cube(bare, high, distance, condition);
    const std::vector<uint8_t> prefix = bare.write();
    EXPECT_FALSE(prefix.empty());
    EXPECT_GE(all.size(), prefix.size());
    // The last 3 bytes of the reference are its end record, and in the full case the models'
    // records stand in that place, so they are left out of the comparison.
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end() - 3, all.begin())) << "the global records changed";
    w.ok = true;
    // Both ends drop the 3-byte end record. With a reference of 1000 bytes and a full case of
    // 1300, bytes 997 to 1296 are kept, which is 300 bytes of records.
    w.records.assign(all.begin() + static_cast<std::ptrdiff_t>(prefix.size()) - 3, all.end() - 3);
    return w;
}

// The records of one model's accessory written straight through the thread
// (the project's conductors are bodies the whole case would not take yet).
Written objectRecords(CaseTest::Project& p, CFDTDModel* model, bool groupsOn = false)
{
    // The steps up to placeBoxes prepare the connections and the domain here, because
    // writeObjectRecords is called directly and not through a write of the whole case.
    p.connect();
    p.domain.normalizePadding();
    p.domain.placeBoxes();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    p.thread.writeObjectRecords(model, out, groupsOn);
    Written w;
    // The stream collects failures instead of throwing, so the outcome is asked for after the
    // writing. The bytes are returned even when the check fails; callers have to look at ok first.
    w.ok = out.check();
    w.reason = out.error().toStdString();
    const QByteArray& d = buffer.data();
    w.records.assign(d.begin(), d.end());
    return w;
}

std::vector<uint8_t> bytesOf(const Case_Writer& writer) { return writer.bytes(); }

// ---- lumped port cells -----------------------------------------------------------

TEST(LumpedPortCells, EdgeAxisPositionAndTurn)
{
    // The expected code is 2 * axis + 1: 1 for x, 3 for y, 5 for z. The position is the middle of
    // the edge, rounded up when it falls between lines: 9 to 12 gives 11, 6 to 3 gives 5, and 2 to
    // 6 gives exactly 4. Loop points hold the other two axes in cyclic order, so a y edge lists
    // (z, x). A cleared positive flag, a cleared excited flag and a start not below the end each
    // reverse the loop, and two reversals cancel.
    struct Row {
        const char* what;
        std::array<int, 3> s, e;
        bool positive, excited;
        int code, position;
        std::vector<LoopPoint> loop;
    } rows[] = {
        {"z edge, positive, excited", {4, 7, 9}, {4, 7, 12}, true, true, 5, 11, {{4, 7}, {5, 7}, {5, 8}, {4, 8}}},
        {"the same, not excited", {4, 7, 9}, {4, 7, 12}, true, false, 5, 11, {{4, 7}, {4, 8}, {5, 8}, {5, 7}}},
        {"the same, negative", {4, 7, 9}, {4, 7, 12}, false, true, 5, 11, {{4, 7}, {4, 8}, {5, 8}, {5, 7}}},
        {"negative, not excited", {4, 7, 9}, {4, 7, 12}, false, false, 5, 11, {{4, 7}, {5, 7}, {5, 8}, {4, 8}}},
        {"x edge from 6 to 3 (s >= e)", {6, 2, 8}, {3, 2, 8}, true, true, 1, 5, {{2, 8}, {2, 9}, {3, 9}, {3, 8}}},
        {"even y edge: its middle node", {1, 2, 3}, {1, 6, 3}, true, true, 3, 4, {{3, 1}, {4, 1}, {4, 2}, {3, 2}}},
    };
    for (const Row& r : rows) {
        const CaseObjectRecords::LumpedPortCells c =
            CaseObjectRecords::lumpedPortCells(r.s.data(), r.e.data(), r.positive, r.excited);
        EXPECT_EQ(c.code, r.code) << r.what;
        EXPECT_EQ(c.position, r.position) << r.what;
        EXPECT_EQ(std::vector<LoopPoint>(c.loop, c.loop + 4), r.loop) << r.what;
    }
}

// The markers are the positive flag, the excited mode and the group. The units matter for the
// expected floats: voltage 2 with unit 1 is 2 V, 500 with unit 0 is 0.5 V, delay 1 with unit 1 is
// 1e-9 s, and 250 with unit 0 is 250e-12 s.
const QString kPort = QStringLiteral(
    "<LumpedPort hard=\"1\" positive=\"%1\" excitedMode=\"%2\" group=\"%3\">"
    "<Resistance value=\"75\" unit=\"0\"/><Voltage value=\"2\" unit=\"1\"/><DiffVoltage value=\"500\" unit=\"0\"/>"
    "<TimeDelay value=\"1\" unit=\"1\"/><DiffTimeDelay value=\"250\" unit=\"0\"/></LumpedPort>");

// Checks the record twice, against the bytes of the test case writer and then field by field, so
// that an error shared by writer and golden bytes would still show in the explicit list.
TEST(LumpedPortRecord, GoldenBytesThenThePortFrequencies)
{
    CaseTest::Project p;
    cube(p, 15);
    addModel(p, QStringLiteral("lp"), wire({{4, 7, 9}, {4, 7, 12}}), lumpedPort(kPort.arg(1).arg(1).arg(0)));
    const Written w = modelRecords(p, 15);
    ASSERT_TRUE(w.ok) << w.reason;

    Case_Writer::LumpedPort port;
    port.name = "lp";
    port.hard = 1;
    port.ends = {4, 7, 9, 4, 7, 12};
    port.probeType = 5;
    port.plane = 11;
    port.points = {{4, 7}, {5, 7}, {5, 8}, {4, 8}};
    port.resistance = 75.0f;
    port.excited = 1;
    port.voltage = 2.0f;
    port.voltage2 = 0.5f;
    port.delay = 1e-9f;
    port.delay2 = 250e-12f;
    Case_Writer golden;
    golden.lumpedPort(port);
    const std::vector<uint8_t> want = bytesOf(golden);
    // Only the head is compared, because the port frequencies follow the port in the same byte
    // range. The size is asserted first so that the iterator range below stays inside the records.
    ASSERT_GE(w.records.size(), want.size());
    const std::vector<uint8_t> head(w.records.begin(), w.records.begin() + static_cast<std::ptrdiff_t>(want.size()));
    EXPECT_EQ(head, want) << CaseTest::firstDifference(head, want);

    // The same bytes by the reader's field list: name, hard, 179 with the
    // ends, 179 with kind, plane, count and points, FF, resistance,
    // excited, voltages and delays; no end marker, so the port frequencies
    // (the port sets the port flag) follow at once.
    Reader r{w.records};
    EXPECT_EQ(r.u8(), 177);
    EXPECT_EQ(r.name(), padded("lp"));
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.u8(), 179);
    for (int v : {4, 7, 9, 4, 7, 12})
        EXPECT_EQ(r.i16(), v);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 179);
    EXPECT_EQ(r.u8(), 5);
    EXPECT_EQ(r.i16(), 11);
    EXPECT_EQ(r.i16(), 4);
    for (int v : {4, 7, 5, 7, 5, 8, 4, 8})
        EXPECT_EQ(r.i16(), v);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.f32(), 75.0f);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.f32(), 2.0f);
    EXPECT_EQ(r.f32(), 0.5f);
    EXPECT_EQ(r.f32(), 1e-9f);
    EXPECT_EQ(r.f32(), 250e-12f);
    // The next record's tag directly after the last delay shows that the port record has no end
    // marker of its own.
    EXPECT_EQ(r.u8(), 186);
}

// The wire runs from x = 6 to x = 3 and the positive flag is 0, so the record lists the end at 3
// first. The plane is the middle of the same edge and does not depend on the order: 4.5 rounds up
// to 5.
TEST(LumpedPortRecord, NegativePortSwapsTheEnds)
{
    CaseTest::Project p;
    cube(p, 15);
    addModel(p, QStringLiteral("lp"), wire({{6, 2, 8}, {3, 2, 8}}), lumpedPort(kPort.arg(0).arg(1).arg(0)));
    const Written w = modelRecords(p, 15);
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    EXPECT_EQ(r.u8(), 177);
    r.name();
    r.u8();
    EXPECT_EQ(r.u8(), 179);
    for (int v : {3, 2, 8, 6, 2, 8})
        EXPECT_EQ(r.i16(), v);
    r.u8();
    EXPECT_EQ(r.u8(), 179);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.i16(), 5);
    EXPECT_EQ(r.i16(), 4);
    // s >= e turns the loop, the cleared flag turns it back.
    for (int v : {2, 8, 3, 8, 3, 9, 2, 9})
        EXPECT_EQ(r.i16(), v);
}

// The group block follows an excited port of a project with groups only.
TEST(LumpedPortRecord, GroupBlockOnlyWithGroupsAndExcited)
{
    // In the last row the measured port is in group 5, yet the expected count stays 2: groups are
    // counted over excited ports only. That port also gets no 127 block, hence its -1.
    struct Row {
        const char* what;
        std::vector<std::pair<int, int>> ports; // excited mode, group
        std::vector<int> groups;                // per port: the 127 group or -1
    } rows[] = {
        {"one group", {{1, 0}, {1, 0}}, {-1, -1}},
        {"two groups, both excited", {{1, 0}, {1, 3}}, {0, 3}},
        {"two groups and a measured port", {{1, 0}, {1, 3}, {0, 5}}, {0, 3, -1}},
    };
    for (const Row& row : rows) {
        CaseTest::Project p;
        cube(p, 15);
        // Ports stand 1 mm apart in x, starting at x = 2, so each has its own mesh edge from z = 1
        // to z = 3.
        for (std::size_t k = 0; k < row.ports.size(); ++k)
            addModel(p, QStringLiteral("p%1").arg(k), wire({{2.0 + k, 3, 1}, {2.0 + k, 3, 3}}),
                     lumpedPort(kPort.arg(1).arg(row.ports[k].first).arg(row.ports[k].second)));
        const Written w = modelRecords(p, 15);
        ASSERT_TRUE(w.ok) << w.reason;
        // The group count record comes first when there are groups.
        Reader r{w.records};
        // The count record is expected only in the rows with more than one excited group. Without
        // this branch the first row, which begins directly with 177, would be read out of step.
        if (row.groups.size() == 3 || row.groups[0] >= 0) {
            EXPECT_EQ(r.u8(), 112) << row.what;
            r.u8();
            r.u8();
            EXPECT_EQ(r.i32(), 2) << row.what;
            r.end();
        }
        for (std::size_t k = 0; k < row.ports.size(); ++k) {
            EXPECT_EQ(r.u8(), 177) << row.what;
            // Skips the rest of one port record after its tag: the name field of 260 bytes, hard,
            // the 14 bytes of the ends' sub-record, then tag, kind, plane, count, four points of 4
            // bytes, FF, the resistance, the excited flag and four floats. Together these are 319
            // bytes, so a changed field size makes the next tag check fail.
            r.p += 260 + 1 + 14 + 1 + 1 + 2 + 2 + 16 + 1 + 4 + 1 + 16;
            if (row.groups[k] >= 0) {
                EXPECT_EQ(r.u8(), 127) << row.what;
                EXPECT_EQ(r.i32(), row.groups[k]) << row.what;
                r.end();
            }
        }
        EXPECT_EQ(r.u8(), 186) << row.what;
    }
}

// ---- wave ports -----------------------------------------------------------------

const QString kWave = QStringLiteral(
    "<WavePort positive=\"1\" excitedMode=\"%1\"><Resistance value=\"50\" unit=\"0\"/>"
    "<Voltage value=\"1\" unit=\"1\"/><Current value=\"20\" unit=\"1\"/><DiffCurrent value=\"0\" unit=\"2\"/>"
    "<CurrentDirection value=\"%2\"/><S11 mode=\"%3\"/><OutShift mode=\"0\" cells=\"%4\" len=\"0\" ulen=\"3\"/>"
    "</WavePort>");

// The two pointers refer to models that waveCase puts into the project's list, so that tests can
// alter the conductor or write the port alone.
struct WaveCase {
    CaseTest::Project p;
    CFDTDSingle* port = nullptr;
    CFDTDSingle* conductor = nullptr;
};

// A PEC wire of 2 x 2 mm section from z = 3 to z = 12 on x, y = 4 .. 6 mm,
// fed at one end from a ground plate: the port edge runs from the plate to
// the wire's end at (5, 5). up: plate below (z = 0 .. 1), current +z;
// otherwise plate above (z = 14 .. 15), current -z.
void waveCase(WaveCase& c, bool up, int excited = 1, int s11 = 0, int shiftCells = 4, int direction = -1)
{
    // The order of the models matters: the plate is 0, the wire 1 and the port 2, and a later
    // model wins a conductor lookup. The defaults for S11 and shift cells are the values for which
    // the record carries no optional blocks.
    cube(c.p, 15);
    addModel(c.p, QStringLiteral("plate"), up ? block({0, 0, 0}, {15, 15, 1}) : block({0, 0, 14}, {15, 15, 15}),
             nullptr, true);
    c.conductor = addModel(c.p, QStringLiteral("wire"), block({4, 4, 3}, {6, 6, 12}), nullptr, true);
    // A direction of 0 or more replaces the matching one, 2 for +z and 5 for -z. That lets a test
    // pass 7, a code the writer has to refuse.
    const int code = direction >= 0 ? direction : (up ? 2 : 5);
    c.port = addModel(c.p, QStringLiteral("wp"), up ? wire({{5, 5, 1}, {5, 5, 3}}) : wire({{5, 5, 14}, {5, 5, 12}}),
                      wavePort(kWave.arg(excited).arg(code).arg(s11).arg(shiftCells)));
}

// Holds the part of record 178 up to the end of the loop. The values after it differ from test to
// test and are read or skipped by the caller.
struct WaveRecord {
    int ends[6];
    int code = 0, plane = 0;
    std::vector<LoopPoint> loop;
};

// Consumes the tag, name, ends and loop, and leaves the reader at the resistance. Mismatches are
// reported without stopping, since the function returns a value.
WaveRecord readWaveHead(Reader& r)
{
    WaveRecord w;
    EXPECT_EQ(r.u8(), 178);
    r.name();
    r.u8();
    EXPECT_EQ(r.u8(), 179);
    for (int& v : w.ends)
        v = r.i16();
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 179);
    w.code = r.u8();
    w.plane = r.i16();
    const int n = r.i16();
    for (int k = 0; k < n; ++k) {
        // The first coordinate is read into a local because the order in which function arguments
        // are evaluated is unspecified; two reads inside emplace_back could swap the pair.
        const int a = r.i16();
        w.loop.emplace_back(a, r.i16());
    }
    EXPECT_EQ(r.u8(), 0xFF);
    return w;
}

// The winding number of the loop of cell centres around (x, y); cell c
// has its centre between the lines c - 1 and c.
int windingNumber(const std::vector<LoopPoint>& loop, double x, double y)
{
    // Adds up the angles under which the steps of the closed loop are seen from (x, y). One
    // counterclockwise round gives 1, a clockwise one -1, and a loop that does not enclose the
    // point 0.
    double turn = 0.0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const LoopPoint& a = loop[k];
        const LoopPoint& b = loop[(k + 1) % loop.size()];
        const double a0 = std::atan2(a.second - 0.5 - y, a.first - 0.5 - x);
        const double b0 = std::atan2(b.second - 0.5 - y, b.first - 0.5 - x);
        double d = b0 - a0;
        // atan2 jumps at the negative x axis, so each step is brought back to half a turn at most.
        // From 170 to -170 degrees the raw difference is -340, which becomes the true step of 20.
        while (d > M_PI)
            d -= 2 * M_PI;
        while (d < -M_PI)
            d += 2 * M_PI;
        turn += d;
    }
    return static_cast<int>(std::lround(turn / (2 * M_PI)));
}

// Both feeding directions are cut at the wire's end nearer the plate. Only the code tells them
// apart, 5 for +z and 6 for -z; the loop runs counterclockwise in x and y for both.
TEST(WavePortRecord, LoopAroundTheWireAtThePortEnd)
{
    for (const bool up : {true, false}) {
        WaveCase c;
        waveCase(c, up);
        const Written w = objectRecords(c.p, c.port);
        ASSERT_TRUE(w.ok) << w.reason;
        Reader r{w.records};
        const WaveRecord rec = readWaveHead(r);
        const std::string what = up ? "current +z" : "current -z";
        EXPECT_EQ(rec.code, up ? 5 : 6) << what;
        // The section is cut a hundredth of a cell beyond the wire's end;
        // the plane is the end's mesh line.
        EXPECT_EQ(rec.plane, up ? 3 : 12) << what;
        EXPECT_EQ(windingNumber(rec.loop, 5.0, 5.0), 1) << what;
        ASSERT_FALSE(rec.loop.empty());
        // Cell q has its centre at q - 0.5, so the bounds are compared in mm. A centre inside the
        // 4 to 6 mm square would put the loop through the conductor whose current it encloses.
        for (const LoopPoint& q : rec.loop) {
            const double x = q.first - 0.5, y = q.second - 0.5;
            EXPECT_FALSE(x > 4.0 && x < 6.0 && y > 4.0 && y < 6.0) << what << ": (" << x << ", " << y << ")";
            // Close around it: no farther than one cell from the section.
            EXPECT_TRUE(x >= 3.0 && x <= 7.0 && y >= 3.0 && y <= 7.0) << what;
        }
        // The section covers 2 x 2 cells, and the ring of cells around it is the border of a 4 x 4
        // block: 16 - 4 = 12.
        EXPECT_EQ(rec.loop.size(), 12u) << what;
    }
}

// With S11 mode 2 and a shift of 5 cells the record carries both optional parts. The whole output
// is compared, since only this one model is written and nothing follows it.
TEST(WavePortRecord, GoldenBytesWithS11AndShift)
{
    WaveCase c;
    waveCase(c, true, 1, 2, 5);
    const Written w = objectRecords(c.p, c.port);
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    const WaveRecord rec = readWaveHead(r);

    Case_Writer::WavePort port;
    port.name = "wp";
    port.ends = {5, 5, 1, 5, 5, 3};
    port.direction = 5;
    port.plane = 3;
    // The loop is taken from the record under test, so this comparison covers its encoding only;
    // its shape is checked by the test of the loop around the wire.
    for (const LoopPoint& q : rec.loop)
        port.points.push_back({q.first, q.second});
    port.resistance = 50.0f;
    port.mode = 1;
    port.polarity = 1;
    port.voltage = 1.0f;
    port.current = 0.02f;
    port.probeMode = 2;
    port.shiftMode = 0;
    port.shiftCells = 5;
    port.shiftLength = 0.0f;
    Case_Writer golden;
    golden.wavePort(port);
    EXPECT_EQ(w.records, bytesOf(golden)) << CaseTest::firstDifference(w.records, bytesOf(golden));
}

// S11 mode 0 and a shift of 4 cells leave both optional parts out, so the record ends with the
// port's own values.
TEST(WavePortRecord, NoS11NoShiftNoGroupWhenNotAsked)
{
    WaveCase c;
    waveCase(c, true, 1, 0, 4);
    const Written w = objectRecords(c.p, c.port, false);
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    readWaveHead(r);
    // The resistance, two one-byte fields and 24 bytes of further values are all that remains
    // after the loop.
    r.p += 4 + 1 + 1 + 24;
    EXPECT_FALSE(r.more());
    // With groups an excited port adds its group.
    const Written g = objectRecords(c.p, c.port, true);
    ASSERT_TRUE(g.ok) << g.reason;
    // The group block is 7 bytes: the tag 127, a 32-bit group number and a 2-byte end marker.
    ASSERT_EQ(g.records.size(), w.records.size() + 7);
    EXPECT_EQ(g.records[w.records.size()], 127);
}

// A conductor too weak for the strict lookup must still be found by the lenient one, and the
// port's loop must come out as it does for a PEC wire.
TEST(WavePortRecord, DielectricConductorFoundBySecondLookup)
{
    WaveCase c;
    waveCase(c, true);
    CFDTDMaterial lossy(QStringLiteral("lossy"));
    lossy.setSigma(10.0, 10.0, 10.0);
    // The wire becomes a dielectric of 10 S/m.
    QDomDocument document;
    // Reading the XML again with pec="0" clears the PEC flag. Without that the strict lookup would
    // still accept the wire, whatever its material.
    c.conductor->readXml(parsed(document, QStringLiteral("<Single name=\"wire\" id=\"1\" pec=\"0\"/>")));
    c.conductor->setMaterial(&lossy);
    c.p.connect();
    // The 7 is a marker: a lookup that finds nothing has to leave the copy index alone, while a
    // hit on the body itself sets it to -1.
    int copy = 7;
    // The point lies a hundredth of a cell inside the wire from its end at z = 3, where the port's
    // section is cut.
    const Modeller::Vec3 P(5, 5, 3.01);
    EXPECT_EQ(c.p.thread.findModelAt(P, copy, 0.01, true), nullptr);
    EXPECT_EQ(copy, 7);
    EXPECT_EQ(c.p.thread.findModelAt(P, copy, 0.01, false), c.conductor);
    EXPECT_EQ(copy, -1);
    const Written w = objectRecords(c.p, c.port);
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    const WaveRecord rec = readWaveHead(r);
    EXPECT_EQ(rec.code, 5);
    EXPECT_EQ(windingNumber(rec.loop, 5.0, 5.0), 1);
    // A conductor of 500 S/m is taken by the first lookup; the later model
    // wins where two touch the point.
    lossy.setSigma(10.0, 500.0, 10.0);
    // Only the y component is raised to 500, so one conductive axis is enough for the strict
    // lookup.
    EXPECT_EQ(c.p.thread.findModelAt(P, copy, 0.01, true), c.conductor);
    // This block also contains the point (5, 5, 3.01) and comes after the wire in the list, so it
    // has to win over it.
    auto* over = addModel(c.p, QStringLiteral("over"), block({4.5, 4.5, 2}, {5.5, 5.5, 4}), nullptr, true);
    EXPECT_EQ(c.p.thread.findModelAt(P, copy, 0.01, true), over);
}

// The body spans 1 to 3 mm on each axis and its one copy is moved by 4 in x, so it spans 5 to 7. A
// hit reports -1 for the body and the copy's index, here 0, for a copy.
TEST(FindModelAt, BodyThenCopiesAndTheModelsItPassesOver)
{
    using namespace ModelTest;
    ModelTest::Project scene;
    scene.addSystem(0, 0, 0, 0);
    const QString clones = QStringLiteral(
        "<Clones><Clone amplitude=\"1\"><Delta x=\"4\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone></Clones>");
    scene.load(model(QStringLiteral("Single"), 0, QStringLiteral("pec"), {0, 1})
                   .replace(QStringLiteral("<Single "), QStringLiteral("<Single pec=\"1\" ")),
               cuboid(0, 0, 1, 1, 1, 2, 2, 2) + operation(QStringLiteral("SoftClone"), 1, {0}, {}, QString(), clones, 0));
    CFDTDSingle* pec = scene.single(0);
    ASSERT_TRUE(pec->hasBody());
    CaseTest::Project p;
    cube(p, 10);
    p.connect();
    // The bodies come from the scene, the mesh and domain from the case project, so the thread is
    // pointed at the scene's model list.
    p.thread.setModelList(&scene.models);
    // Copies exist only after this call, which needs the domain's corners; without it the point at
    // x = 6 would have nothing to hit.
    pec->prepareCopies(p.domain.minCorner(), p.domain.maxCorner());
    ASSERT_EQ(pec->copyCount(), 1);
    int copy = 9;
    EXPECT_EQ(p.thread.findModelAt({2, 2, 2}, copy, 0.01, true), pec);
    EXPECT_EQ(copy, -1);
    EXPECT_EQ(p.thread.findModelAt({6, 2, 2}, copy, 0.01, true), pec);
    EXPECT_EQ(copy, 0);
    // Within the tolerance of the copy's face, and just beyond it.
    EXPECT_EQ(p.thread.findModelAt({7.005, 2, 2}, copy, 0.01, true), pec);
    // The marker is set again because the hit before left 0 there, and a miss could not be told
    // from an unchanged index otherwise.
    copy = 9;
    EXPECT_EQ(p.thread.findModelAt({7.02, 2, 2}, copy, 0.01, true), nullptr);
    EXPECT_EQ(copy, 9);
    // A voxel body and a body neither PEC nor of a material are no
    // conductors.
    pec->setGeometryKind(4);
    EXPECT_EQ(p.thread.findModelAt({2, 2, 2}, copy, 0.01, false), nullptr);
    // Puts the geometry kind back, so that the next lookup fails for the missing PEC flag and
    // material and not for the voxel kind.
    pec->setGeometryKind(-1);
    QDomDocument document;
    pec->readXml(parsed(document, QStringLiteral("<Single name=\"pec\" id=\"0\" pec=\"0\"/>")));
    EXPECT_EQ(p.thread.findModelAt({2, 2, 2}, copy, 0.01, false), nullptr);
    pec->clearCopies();
}

// Neither failure may produce a port without its loop: the stream ends in an error that names the
// model and the cause.
TEST(WavePortRecord, LostCurrentLoopStopsTheCase)
{
    struct Row {
        const char* what;
        int direction;
        bool conductor;
        const char* reason;
    } rows[] = {
        {"direction outside 0 to 5", 7, true, "CurrentDirection 7 is none of 0 to 5"},
        {"no conductor", 2, false, "no conductor touches the point"},
    };
    for (const Row& row : rows) {
        WaveCase c;
        waveCase(c, true, 1, 0, 4, row.direction);
        // The wire stays in the model list but has no body any more. The plate ends at z = 1, well
        // away from the point near z = 3, so no conductor is left to find.
        if (!row.conductor)
            c.conductor->releaseBody();
        const Written w = objectRecords(c.p, c.port);
        EXPECT_FALSE(w.ok) << row.what;
        EXPECT_NE(w.reason.find("Model \"wp\""), std::string::npos) << w.reason;
        EXPECT_NE(w.reason.find(row.reason), std::string::npos) << w.reason;
    }
}

// ---- lumped elements --------------------------------------------------------------

CFDTDSingle* addElement(CaseTest::Project& p, const QString& name, const Modeller::Body& body, const QString& xml)
{
    // The element's class follows the tag name, and any tag other than Resistor and Capacitor ends
    // up as an inductor. The model has no accessory and is not PEC; the element is attached to it
    // separately.
    auto* model = addModel(p, name, body, nullptr);
    QDomDocument document;
    const QDomElement e = parsed(document, xml);
    std::unique_ptr<CFDTDLambdaElement> element;
    if (e.tagName() == QLatin1String("Resistor"))
        element = std::make_unique<CFDTDResistor>();
    else if (e.tagName() == QLatin1String("Capacitor"))
        element = std::make_unique<CFDTDCapacitor>();
    else
        element = std::make_unique<CFDTDInductor>();
    element->readXml(e);
    model->setLumpedElement(std::move(element));
    return model;
}

// Directions 0, 1 and 2 are written as 1, 3 and 5, and the record number is 145 plus the kind.
// Boxes are line indices, so a wire gives a box without width in two axes.
TEST(LumpedElementRecords, ValuesInSiUnitsAndTheNameSubRecord)
{
    CaseTest::Project p;
    cube(p, 10);
    addElement(p, QStringLiteral("C"), block({2, 3, 1}, {3, 4, 4}),
               QStringLiteral("<Capacitor direction=\"2\"><Capacitance value=\"47\" unit=\"0\"/></Capacitor>"));
    addElement(p, QStringLiteral("via"), wire({{5, 5, 1}, {5, 5, 3}}),
               QStringLiteral("<Resistor direction=\"1\" via=\"1\"><Resistance value=\"3\" unit=\"1\"/></Resistor>"));
    addElement(p, QStringLiteral("R"), wire({{5, 6, 1}, {5, 6, 3}}),
               QStringLiteral("<Resistor direction=\"0\"><Resistance value=\"2.2\" unit=\"1\"/></Resistor>"));
    addElement(p, QStringLiteral("L"), wire({{7, 6, 2}, {7, 6, 4}}),
               QStringLiteral("<Inductor direction=\"2\"><Inductance value=\"12\" unit=\"0\"/>"
                              "<Resistance value=\"0.5\" unit=\"0\"/></Inductor>"));
    const Written w = modelRecords(p, 10);
    ASSERT_TRUE(w.ok) << w.reason;

    Case_Writer golden;
    Case_Writer::LumpedElement e;
    e.kind = 1, e.value = 4.7e-11f, e.direction = 5, e.box = {2, 3, 1, 3, 4, 4}, e.name = "C";
    golden.lumpedElement(e);
    // The via resistor is written with 0 ohm, although its XML gives 3 with unit 1; the via flag
    // overrides the value.
    e.kind = 0, e.value = 0.0f, e.direction = 3, e.box = {5, 5, 1, 5, 5, 3}, e.name = "via";
    golden.lumpedElement(e);
    e.kind = 0, e.value = 2200.0f, e.direction = 1, e.box = {5, 6, 1, 5, 6, 3}, e.name = "R";
    golden.lumpedElement(e);
    // One struct is reused for the four elements, so a field not set again keeps its last value.
    // The series resistance is therefore set only here, in the last one.
    e.kind = 2, e.value = 12e-6f, e.series = 0.5f, e.direction = 5, e.box = {7, 6, 2, 7, 6, 4}, e.name = "L";
    golden.lumpedElement(e);
    EXPECT_EQ(w.records, bytesOf(golden)) << CaseTest::firstDifference(w.records, bytesOf(golden));

    // The reader's field list for the first one.
    Reader r{w.records};
    EXPECT_EQ(r.u8(), 146);
    EXPECT_EQ(r.f32(), 4.7e-11f);
    EXPECT_EQ(r.u8(), 5);
    for (int v : {2, 3, 1, 3, 4, 4})
        EXPECT_EQ(r.i16(), v);
    r.end();
    for (int v : {159, 0xFF, 1, 0xFF})
        EXPECT_EQ(r.u8(), v);
    EXPECT_EQ(r.name(), padded("C"));
    r.end();
}

// Each copy gets a full record of its own with the body's value and direction, but its name field
// is all zero bytes. The domain has padding here, which moves the box indices.
TEST(LumpedElementRecords, CopiesGetZeroNamesAndTheirOwnBoxes)
{
    using namespace ModelTest;
    ModelTest::Project scene;
    scene.addSystem(0, 0, 0, 0);
    const QString clones = QStringLiteral(
        "<Clones>"
        "<Clone amplitude=\"1\"><Delta x=\"2.4\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone amplitude=\"1\"><Delta x=\"0\" ux=\"3\" y=\"3.6\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "</Clones>");
    scene.load(model(QStringLiteral("Single"), 0, QStringLiteral("R"), {0, 1},
                     QStringLiteral("<Resistor direction=\"2\"><Resistance value=\"50\" unit=\"0\"/></Resistor>")),
               cuboid(0, 0, 1.2, 2, 3, 1, 1, 2) +
                   operation(QStringLiteral("SoftClone"), 1, {0}, {}, QString(), clones, 0));
    ASSERT_TRUE(scene.single(0)->hasBody());
    CaseTest::Project p;
    cube(p, 10, 2, 4);
    p.connect();
    p.thread.setModelList(&scene.models);
    p.domain.normalizePadding();
    p.domain.placeBoxes();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(p.thread.writeCase(buffer)) << p.thread.failureReason().toStdString();
    int pad[3];
    // The padding is read after normalizePadding, so the expected indices use the distances the
    // writer worked with.
    for (int a = 0; a < 3; ++a)
        pad[a] = p.domain.distance(a);
    CaseTest::Project bare;
    cube(bare, 10, 2, 4);
    const std::vector<uint8_t> prefix = bare.write();
    const QByteArray& d = buffer.data();
    // The same cut as in modelRecords: drop the bare case's leading records and the 3-byte end
    // record.
    const std::vector<uint8_t> records(d.begin() + static_cast<int>(prefix.size()) - 3, d.end() - 3);
    // Body 1.2 .. 2.2 x 2 .. 3 x 3 .. 5, then moved by 2.4 in x and 3.6 in
    // y: corners to their nearest lines.
    const struct {
        // Each corner is rounded after the move, not before. In x, 1.2 to 2.2 gives 1 and 2, and
        // moved by 2.4 it is 3.6 to 4.6, which gives 4 and 5. In y, 2 to 3 moved by 3.6 gives 6
        // and 7.
        std::array<int, 6> box;
        std::string name;
    } want[] = {
        {{1, 2, 3, 2, 3, 5}, padded("R")},
        {{4, 2, 3, 5, 3, 5}, std::string(256, '\0')},
        {{1, 6, 3, 2, 7, 5}, std::string(256, '\0')},
    };
    Reader r{records};
    for (const auto& w : want) {
        EXPECT_EQ(r.u8(), 145);
        EXPECT_EQ(r.f32(), 50.0f);
        EXPECT_EQ(r.u8(), 5);
        // The first three values are the low corner and the last three the high one, so k % 3
        // picks the axis whose padding is added.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(r.i16(), w.box[static_cast<std::size_t>(k)] + pad[k % 3]) << k;
        r.end();
        for (int v : {159, 0xFF, 1, 0xFF})
            EXPECT_EQ(r.u8(), v);
        EXPECT_EQ(r.name(), w.name);
        r.end();
    }
    EXPECT_FALSE(r.more());
}

// The whole case is refused, so modelRecords returns early with the reason and no records.
TEST(LumpedElementRecords, DirectionOffTheAxesStopsTheCase)
{
    CaseTest::Project p;
    cube(p, 10);
    addElement(p, QStringLiteral("bad"), wire({{5, 5, 1}, {5, 5, 3}}),
               QStringLiteral("<Resistor direction=\"3\"><Resistance value=\"3\" unit=\"0\"/></Resistor>"));
    const Written w = modelRecords(p, 10);
    EXPECT_FALSE(w.ok);
    EXPECT_NE(w.reason.find("Model \"bad\": the lumped element's direction 3 is none of 0, 1 and 2"),
              std::string::npos)
        << w.reason;
}

// ---- surface currents ---------------------------------------------------------------

struct Mesh {
    // The decoded form of record 142. Triangles index into points, and normals has one entry for
    // each point.
    std::string name;
    std::vector<float> freqs;
    std::vector<std::array<float, 3>> points, normals;
    std::vector<std::array<int, 3>> triangles;
};

// Record 142 by the reader's field list.
Mesh readMesh(Reader& r)
{
    Mesh m;
    EXPECT_EQ(r.u8(), 142);
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 0xFF);
    m.name = r.name();
    const int64_t f = r.i32();
    for (int64_t k = 0; k < f; ++k)
        m.freqs.push_back(r.f32());
    const int64_t v = r.i32();
    // All positions come first and then all normals, so both arrays are sized from the one vertex
    // count before either is read.
    m.points.resize(static_cast<std::size_t>(v));
    m.normals.resize(static_cast<std::size_t>(v));
    for (auto& q : m.points)
        for (float& x : q)
            x = r.f32();
    for (auto& q : m.normals)
        for (float& x : q)
            x = r.f32();
    const int64_t n = r.i32();
    // The count is that of the integers, not of the triangles: each triangle takes four, the
    // number 3 and its three vertex indices.
    EXPECT_EQ(n % 4, 0);
    for (int64_t k = 0; k < n / 4; ++k) {
        EXPECT_EQ(r.i32(), 3);
        std::array<int, 3> t;
        for (int& x : t)
            x = static_cast<int>(r.i32());
        m.triangles.push_back(t);
    }
    r.end();
    return m;
}

// The frequency settings are global, so they are copied at construction and put back in the
// destructor, which runs even when an ASSERT leaves the test early. With two such objects the
// later one restores first, and the earlier one then brings back the original list.
struct SurfaceCase {
    ModelTest::Project scene;
    CaseTest::Project p;
    FieldFreqSettings saved = fieldFreqSettings;
    ~SurfaceCase() { fieldFreqSettings = saved; }

    // Writes the surface record of one model alone. The copies are prepared against the domain's
    // corners before the writing and cleared again after it, so the method leaves none on the
    // model.
    Written write(CFDTDSingle* model)
    {
        p.connect();
        p.thread.setModelList(&scene.models);
        p.domain.normalizePadding();
        model->prepareCopies(p.domain.minCorner(), p.domain.maxCorner());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Data_Stream stream(&buffer);
        CaseStream out(stream);
        p.thread.writeSurfaceCurrent(model, out);
        Written w;
        w.ok = out.check();
        w.reason = out.error().toStdString();
        const QByteArray& d = buffer.data();
        w.records.assign(d.begin(), d.end());
        model->clearCopies();
        return w;
    }
};

// Length 2 with unit 3 is 2 mm, the longest triangle edge the sphere test allows.
const QString kSurface = QStringLiteral("<CurrentOnSurface enabled=\"1\"><MaxLength value=\"2\" unit=\"3\"/></CurrentOnSurface>");

TEST(SurfaceCurrentRecord, SphereMeshIsClosedFineAndOutward)
{
    SurfaceCase c;
    c.scene.addSystem(0, 0, 0, 0);
    c.scene.load(ModelTest::model(QStringLiteral("Single"), 0, QStringLiteral("ball"), {0}, kSurface),
                 ModelTest::sphere(0, 0, 15, 15, 15, 10));
    cube(c.p, 30);
    // Unit 3 means GHz here, so 1.0 and 2.5 are expected in the record as 1e9 and 2.5e9 Hz.
    fieldFreqSettings.list = {1.0, 2.5};
    fieldFreqSettings.unit = 3;
    const Written w = c.write(c.scene.single(0));
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    const Mesh m = readMesh(r);
    EXPECT_FALSE(r.more());
    EXPECT_EQ(m.name, padded("ball"));
    EXPECT_EQ(m.freqs, (std::vector<float>{1e9f, 2.5e9f}));
    ASSERT_GT(m.triangles.size(), 100u);

    // Counts the triangles at each edge, with the smaller index first so that both directions of
    // an edge share one key. In a closed mesh with shared vertices each edge belongs to exactly
    // two triangles; a hole gives 1 and unmerged vertices show up the same way.
    std::map<std::pair<int, int>, int> edges;
    double area = 0.0, longest = 0.0;
    const auto at = [&](int k) {
        // The checked access throws on an index outside the points, including a negative one,
        // which becomes a huge number in the cast.
        const auto& q = m.points.at(static_cast<std::size_t>(k));
        return Modeller::Vec3(q[0], q[1], q[2]);
    };
    for (const auto& t : m.triangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
            ++edges[{std::min(a, b), std::max(a, b)}];
            longest = std::max(longest, (at(a) - at(b)).length());
        }
        const Modeller::Vec3 u = at(t[1]) - at(t[0]), v = at(t[2]) - at(t[0]);
        area += 0.5 * u.cross(v).length();
    }
    for (const auto& e : edges)
        EXPECT_EQ(e.second, 2) << "edge " << e.first.first << "-" << e.first.second;
    // The small allowance covers the rounding of the positions to 32-bit floats.
    EXPECT_LE(longest, 2.0 + 1e-5);
    const double sphereArea = 4.0 * M_PI * 100.0;
    // The flat triangles only approximate the ball of radius 10, whose area is about 1256.6 mm2,
    // so one percent is allowed.
    EXPECT_NEAR(area / sphereArea, 1.0, 0.01) << area;
    for (std::size_t k = 0; k < m.points.size(); ++k) {
        const Modeller::Vec3 n(m.normals[k][0], m.normals[k][1], m.normals[k][2]);
        Modeller::Vec3 radial = at(static_cast<int>(k)) - Modeller::Vec3(15, 15, 15);
        radial = radial * (1.0 / radial.length());
        EXPECT_NEAR(n.length(), 1.0, 1e-5) << k;
        // A dot product above 0.9 keeps the unit normal within about 26 degrees of the outward
        // radius; an inward normal would be negative.
        EXPECT_GT(n.dot(radial), 0.9) << k;
    }
}

// Twelve floats are 4 vertices and fifteen are 5, so the second mesh's indices rise by 4 and its
// first triangle 0, 1, 4 becomes 4, 5, 8. The leading 3 of each triangle is a count and must stay
// as it is.
TEST(SurfaceCurrentRecord, LaterBodiesIndicesRaised)
{
    CaseObjectRecords::SurfaceMesh mesh;
    CaseObjectRecords::appendMesh(mesh, std::vector<float>(12, 0.0f), std::vector<float>(12, 0.0f),
                                  {3, 0, 1, 2, 3, 0, 2, 3});
    CaseObjectRecords::appendMesh(mesh, std::vector<float>(15, 1.0f), std::vector<float>(15, 1.0f),
                                  {3, 0, 1, 4, 3, 2, 3, 4});
    EXPECT_EQ(mesh.vertexCount, 9);
    EXPECT_EQ(mesh.positions.size(), 27u);
    EXPECT_EQ(mesh.normals.size(), 27u);
    EXPECT_EQ(mesh.indices, (std::vector<int32_t>{3, 0, 1, 2, 3, 0, 2, 3, 3, 4, 5, 8, 3, 6, 7, 8}));
}

TEST(SurfaceCurrentRecord, CopiesInsideTheDomainOnly)
{
    SurfaceCase c;
    c.scene.addSystem(0, 0, 0, 0);
    const QString clones = QStringLiteral(
        "<Clones>"
        "<Clone amplitude=\"1\"><Delta x=\"4\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone amplitude=\"1\"><Delta x=\"8\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "</Clones>");
    c.scene.load(ModelTest::model(QStringLiteral("Single"), 0, QStringLiteral("cube"), {0, 1}, kSurface),
                 ModelTest::cuboid(0, 0, 1, 1, 1, 2, 2, 2) +
                     ModelTest::operation(QStringLiteral("SoftClone"), 1, {0}, {}, QString(), clones, 0));
    cube(c.p, 10);
    // An empty list still gives a record, with a frequency count of 0.
    fieldFreqSettings.list.clear();
    const Written w = c.write(c.scene.single(0));
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    const Mesh m = readMesh(r);
    EXPECT_FALSE(r.more());
    EXPECT_TRUE(m.freqs.empty());
    // The body and the copy at x + 4; the one at x + 8 sticks out of the
    // domain.
    ASSERT_EQ(m.points.size() % 2, 0u);
    // The body spans 1 to 3 in x, the copies 5 to 7 and 9 to 11; the domain ends at 10. With only
    // the first copy kept, vertices and triangles fall into two equal halves, the copy's after the
    // body's.
    const std::size_t half = m.points.size() / 2, triangles = m.triangles.size() / 2;
    ASSERT_EQ(m.triangles.size(), 2 * triangles);
    for (std::size_t k = 0; k < half; ++k) {
        EXPECT_FLOAT_EQ(m.points[half + k][0], m.points[k][0] + 4.0f) << k;
        EXPECT_LE(m.points[half + k][0], 10.0f);
    }
    // The copy repeats the body's triangles in the same order, with indices raised by the body's
    // vertex count.
    for (std::size_t t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.triangles[triangles + t][static_cast<std::size_t>(k)],
                      m.triangles[t][static_cast<std::size_t>(k)] + static_cast<int>(half));
    // A body wholly outside writes nothing.
    SurfaceCase outside;
    outside.scene.addSystem(0, 0, 0, 0);
    outside.scene.load(ModelTest::model(QStringLiteral("Single"), 0, QStringLiteral("far"), {0}, kSurface),
                       ModelTest::cuboid(0, 0, 20, 1, 1, 2, 2, 2));
    cube(outside.p, 10);
    const Written none = outside.write(outside.scene.single(0));
    ASSERT_TRUE(none.ok) << none.reason;
    // With no body and no copy inside the domain not even an empty record 142 appears, and the
    // stream still reports success.
    EXPECT_TRUE(none.records.empty());
}

} // namespace
