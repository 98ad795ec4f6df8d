// The per-object records of sources, probes and field monitors: the loop
// tracer, the footprint in a grid plane, and each record's bytes as the
// solver's readers take them, written through the pre-calculation thread.
#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Modeller_Make.h"
#include "case_support.h"
#include "frame/CFDTDSingle.h"
#include "mesh/CaseObjectRecords.h"
#include "mesh/CaseStream.h"
#include "support/model_test_support.h"
#include "ports/Case_PMLTerminator.h"
#include "settings/lumped/CFDTDTerminator.h"
#include "settings/outputs/CFDTDOutput.h"
#include "settings/sources/CFDTDExcitationCurrent.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "frame/Grid.h"
#include "settings/sources/CFDTDExcitationVoltage.h"
#include "solver/base/Data_Stream.h"

namespace {

using CaseObjectRecords::LoopPoint;

// ---- byte reading ------------------------------------------------------------

using Reader = CaseTest::ByteReader;

// A copy's record carries this in place of a name: 256 zero bytes. Only the body itself is written
// under the model's name.
std::string zeros() { return std::string(256, '\0'); }
// The name field as a record holds it. The name is cut at 256 bytes and a shorter one is filled
// with zeros, so "line" gives 4 letters and 252 zeros, while a name of 256 bytes or more leaves no
// room for a terminator.
std::string padded(const std::string& name)
{
    std::string s = name.substr(0, 256);
    s.resize(256, '\0');
    return s;
}

// ---- project objects -----------------------------------------------------------

Modeller::Body wire(const std::vector<Modeller::Vec3>& points)
{
    Modeller::Body body;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failure here is
    // reported, and the caller goes on with whatever body came out.
    EXPECT_TRUE(Modeller::makeWire(points, body).ok());
    return body;
}

// A sheet with corner a and sides a -> b, a -> c (normal (b - a) x (c - a)).
Modeller::Body sheet(const Modeller::Vec3& a, const Modeller::Vec3& b, const Modeller::Vec3& c)
{
    Modeller::Face face;
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makePlanarFace(a, b, c, face).ok());
    EXPECT_TRUE(Modeller::makeBodyFromFaces({face}, body).ok());
    EXPECT_TRUE(Modeller::bodyTo2d(body).ok());
    return body;
}

Modeller::Body block(const Modeller::Vec3& a, const Modeller::Vec3& b)
{
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makeBlock(a, b, body).ok());
    return body;
}

// Builds a source or an output from its XML, choosing the class by the root tag. The three
// excitations are named here; any other tag is left to CFDTDOutput::create(), so a new kind of
// source needs its own branch. If nothing is created, the expectation fails and the null pointer
// is returned instead of being read into.
std::unique_ptr<CFDTDObject> accessory(const QString& xml)
{
    QDomDocument document;
    EXPECT_TRUE(bool(document.setContent(xml))) << xml.toStdString();
    const QDomElement e = document.documentElement();
    std::unique_ptr<CFDTDObject> a;
    if (e.tagName() == QLatin1String("VoltageExcitation"))
        a = std::make_unique<CFDTDExcitationVoltage>();
    else if (e.tagName() == QLatin1String("CurrentExcitation"))
        a = std::make_unique<CFDTDExcitationCurrent>();
    else if (e.tagName() == QLatin1String("PlaneExcitation"))
        a = std::make_unique<CFDTDExcitationPlane>();
    else
        a = CFDTDOutput::create(e.tagName());
    EXPECT_TRUE(a) << xml.toStdString();
    if (a)
        a->readXml(e);
    return a;
}

// Puts a model with one body and one accessory at the end of the project's list. The tests read
// the records back in the order of these calls, so changing that order changes the expected bytes.
CFDTDSingle* addModel(CaseTest::Project& p, const QString& name, const Modeller::Body& body, const QString& xml)
{
    auto* model = new CFDTDSingle(name);
    model->setBody(body);
    model->setAccessory(accessory(xml));
    p.models.append(model);
    return model;
}

// The object records of the project's case: the bytes between the last
// global record and the end record (the same case without models is the
// prefix). Empty on failure, with the reason in the thread.
struct Written {
    bool ok = false;
    std::vector<uint8_t> records;
    std::string reason;
};

// Cuts the object records out of a whole case by writing a second case without models and
// comparing the two. Pass the same domainXml that p has read; with another domain the global
// records differ and the prefix check fails. With a prefix of 1000 bytes and a case of 1300, the
// records are the 300 bytes from 997 up to 1297.
Written objectRecords(CaseTest::Project& p, const QString& domainXml = QString())
{
    Written w;
    std::vector<uint8_t> all = p.write();
    // Taken before the early return, so that a test expecting a failure can look at the reason
    // although there are no bytes.
    w.reason = p.thread.failureReason().toStdString();
    if (all.empty())
        return w;
    CaseTest::Project bare;
    if (!domainXml.isEmpty())
        bare.readDomain(domainXml);
    const std::vector<uint8_t> prefix = bare.write();
    EXPECT_FALSE(prefix.empty());
    EXPECT_GE(all.size(), prefix.size());
    // The last 3 bytes of the prefix are its end record, tag 240 and two closing bytes. In the
    // full case the first object record stands at that place, so these bytes are kept out of the
    // comparison.
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end() - 3, all.begin())) << "the global records changed";
    w.ok = true;
    w.records.assign(all.begin() + static_cast<std::ptrdiff_t>(prefix.size()) - 3, all.end() - 3);
    return w;
}

// ---- loop tracer --------------------------------------------------------------

IndexMatrix matrixOf(const std::vector<std::string>& rows)
{
    // The column count comes from the first row, so all rows must have the same length. An empty
    // list gives a 0 x 0 matrix.
    IndexMatrix m(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    // A '#' becomes 2, the mark of an element not yet visited, and any other character becomes 0.
    // The tracer turns a 2 into a 1 when it passes, which is how the test can tell the visited
    // elements afterwards.
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.columns(); ++c)
            m[r][c] = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#' ? 2 : 0;
    return m;
}

// The loop starts at the first marked element in row order, goes down the left side, right along
// the bottom, up the right side and back along the top. The start is not repeated at the end: a
// full 2 x 2 matrix gives four points, a 3 x 3 one gives eight and leaves out (1, 1).
TEST(BoundaryLoop, TracesTheFirstRegionCounterClockwise)
{
    struct Row {
        const char* what;
        std::vector<std::string> matrix;
        // Points are (row, column), counted from 0 within the matrix.
        std::vector<LoopPoint> loop;
    } rows[] = {
        {"empty", {"...", "..."}, {}},
        {"full 2 x 2", {"##", "##"}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"full 3 x 3, never the centre",
         {"###", "###", "###"},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
        {"away from the left edge: starts top left, walks down",
         {"..##", "..##", "...."},
         {{0, 2}, {1, 2}, {1, 3}, {0, 3}}},
        {"two regions: only the first in row order",
         {"##...", "##...", ".....", "...##", "...##"},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"2 x 4", {"####", "####"}, {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 3}, {0, 2}, {0, 1}}},
    };
    for (Row& r : rows) {
        // The tracer writes into the matrix, so it needs a named, changeable one, built anew for
        // each row of the table.
        IndexMatrix m = matrixOf(r.matrix);
        EXPECT_EQ(CaseObjectRecords::traceBoundaryLoop(m), r.loop) << r.what;
        // The walk consumes what it visits.
        for (const LoopPoint& q : r.loop)
            EXPECT_EQ(m[q.first][q.second], 1) << r.what;
    }
}

// The bytes of a traced loop: a 16-bit count, then a row and a column per point, high byte first.
// The two offsets turn places in the matrix into grid indices.
TEST(BoundaryLoop, WritesTheCountAndTheOffsetPairs)
{
    const auto bytes = [](IndexMatrix m, int a, int b) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Data_Stream stream(&buffer);
        CaseStream out(stream);
        CFDTDPreCalThread::writeBoundaryLoop(m.rows(), m.columns(), m, a, b, out);
        EXPECT_TRUE(out.check());
        const QByteArray& d = buffer.data();
        return std::vector<uint8_t>(d.begin(), d.end());
    };
    // The point (1, 1) with offsets 10 and 300 becomes 11 and 301. Since 301 is 1 * 256 + 45, its
    // four bytes are 0, 11, 1, 45.
    EXPECT_EQ(bytes(matrixOf({"##", "##"}), 10, 300),
              (std::vector<uint8_t>{0, 4, 0, 10, 1, 44, 0, 11, 1, 44, 0, 11, 1, 45, 0, 10, 1, 45}));
    // With nothing marked, the count of 0 is still written and no pairs follow, so a reader that
    // takes the count first stays in step.
    EXPECT_EQ(bytes(matrixOf({"..", ".."}), 10, 300), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(CFDTDPreCalThread::newIndexMatrix(3, 4).rows(), 3);
}

// The code is 2 * axis + 1 when the sign and the flag agree (plus with true, minus with false) and
// 2 * axis + 2 when they do not. Axis 1 with sign -1 and the flag set thus gives 2 + 2 = 4.
TEST(Footprint, DirectionCodes)
{
    struct Row {
        int axis, sign;
        bool flag;
        int code;
    } rows[] = {{0, 1, true, 1}, {0, 1, false, 2}, {0, -1, true, 2}, {0, -1, false, 1},
                {1, 1, true, 3}, {1, -1, true, 4}, {2, 1, true, 5},  {2, 1, false, 6}};
    for (const Row& r : rows)
        EXPECT_EQ(CaseObjectRecords::directionCode(r.axis, r.sign, r.flag), r.code)
            << r.axis << " " << r.sign << " " << r.flag;
}

// Footprint bytes of a body through the thread (lines 0 .. 10 mm, padding
// pad on every face).
struct FootprintBytes {
    bool ok = false;
    std::vector<uint8_t> bytes;
    QString reason;
};
// Connecting the thread, normalising the padding and placing the boxes come before the call, as in
// the other tests that use the thread's writers directly. A type of -1 lets the normal of the
// body's first face decide the direction; 0 to 5 set it from outside. A refused body is reported
// through f.ok and f.reason, while the stream itself stays good.
FootprintBytes footprintOf(const Modeller::Body& body, bool flag, int type)
{
    CaseTest::Project p;
    p.connect();
    p.domain.normalizePadding();
    p.domain.placeBoxes();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    FootprintBytes f;
    f.ok = p.thread.writePlaneIndexRecords(body, flag, out, type, &f.reason);
    EXPECT_TRUE(out.check());
    const QByteArray& d = buffer.data();
    f.bytes.assign(d.begin(), d.end());
    return f;
}

// A footprint is the direction code in one byte, the plane's index, the number of loop points and
// the points as pairs, all but the code in 16 bits. The domain used here adds no offset, so an
// index equals the coordinate in mm.
TEST(Footprint, SheetsInGridPlanes)
{
    // A 2 x 2 mm sheet at z = 5 over x 3 .. 5, y 4 .. 6, normal +z: every
    // element of the 4 x 4 matrix is marked; the loop is its border.
    const Modeller::Body z = sheet({3, 4, 5}, {5, 4, 5}, {3, 6, 5});
    // Two cells per side have three grid lines, and the matrix is one larger than that, so it is 4
    // x 4 with indices 3 to 6 in x and 4 to 7 in y. The border of an n x n matrix has 4n - 4
    // elements, here 12.
    FootprintBytes f = footprintOf(z, true, -1);
    ASSERT_TRUE(f.ok) << f.reason.toStdString();
    Reader r{f.bytes};
    EXPECT_EQ(r.u8(), 5);
    EXPECT_EQ(r.i16(), 5);
    ASSERT_EQ(r.i16(), 12);
    // Pairs of x and y index. Matrix rows run along x, so the walk down the rows comes out as x
    // growing from 3 to 6 while y stays at 4.
    const int want[12][2] = {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {6, 5}, {6, 6},
                             {6, 7}, {5, 7}, {4, 7}, {3, 7}, {3, 6}, {3, 5}};
    for (const auto& w : want) {
        EXPECT_EQ(r.i16(), w[0]);
        EXPECT_EQ(r.i16(), w[1]);
    }
    EXPECT_FALSE(r.more());
    EXPECT_EQ(footprintOf(z, false, -1).bytes[0], 6);

    // Normal to +x: codes 1 and 2, the rest alike.
    const Modeller::Body x = sheet({4, 2, 3}, {4, 4, 3}, {4, 2, 6});
    const FootprintBytes on = footprintOf(x, true, -1), off = footprintOf(x, false, -1);
    ASSERT_TRUE(on.ok && off.ok);
    EXPECT_EQ(on.bytes[0], 1);
    EXPECT_EQ(off.bytes[0], 2);
    // The flag changes the first byte and nothing else: plane, count and loop are the same for
    // both directions.
    EXPECT_TRUE(std::equal(on.bytes.begin() + 1, on.bytes.end(), off.bytes.begin() + 1));
    // Type 3 (-x) with the flag set.
    EXPECT_EQ(footprintOf(x, true, 3).bytes.at(0), 2);
    // The normal of the first face decides: the sheet made the other way
    // round points along -x.
    EXPECT_EQ(footprintOf(sheet({4, 2, 3}, {4, 2, 6}, {4, 4, 3}), true, -1).bytes.at(0), 2);
    // A solid is cut down to the plane of its first face (x- at x = 2).
    const FootprintBytes cut = footprintOf(block({2, 2, 3}, {5, 4, 6}), true, -1);
    ASSERT_TRUE(cut.ok) << cut.reason.toStdString();
    // The first face of the block looks along -x, so code 2 comes from the minus sign with the
    // flag set. Byte 2 is the low half of the plane index, which is 2.
    EXPECT_EQ(cut.bytes[0], 2);
    EXPECT_EQ(cut.bytes[2], 2);
}

// A body that cannot be placed leaves no bytes at all, not even the direction code, so a caller
// never has half a footprint to undo. The tilted sheet has the normal (2, 2, 0) x (0, 0, 3) = (6,
// -6, 0), which lies between two axes.
TEST(Footprint, BodiesWithoutAPlaceWriteNothing)
{
    // The same wire appears twice: with type -1 the missing face is the reason, with type 7 the
    // direction itself is refused and the reason has to say so.
    struct Row {
        const char* what;
        Modeller::Body body;
        int type;
        const char* reason;
    } rows[] = {
        {"tilted sheet", sheet({2, 2, 2}, {4, 4, 2}, {2, 2, 5}), -1, "lies along no axis"},
        {"wire without a face", wire({{1, 1, 1}, {3, 1, 1}}), -1, "has no face"},
        {"direction 7", wire({{1, 1, 1}, {3, 1, 1}}), 7, "none of 0 to 5"},
    };
    for (Row& r : rows) {
        const FootprintBytes f = footprintOf(r.body, true, r.type);
        EXPECT_FALSE(f.ok) << r.what;
        EXPECT_TRUE(f.bytes.empty()) << r.what;
        EXPECT_NE(f.reason.toStdString().find(r.reason), std::string::npos) << r.what << ": " << f.reason.toStdString();
    }
}

// ---- records ---------------------------------------------------------------

const QString kVoltage = QStringLiteral(
    "<VoltageExcitation hard=\"1\" positive=\"%1\" group=\"3\"><Voltage value=\"2\" unit=\"1\"/>"
    "<DiffVoltage value=\"%2\" unit=\"2\"/><TimeDelay value=\"0.5\" unit=\"1\"/>"
    "<DiffTimeDelay value=\"250\" unit=\"0\"/></VoltageExcitation>");

TEST(ObjectRecords, VoltageSourceAndItsDifferentialPart)
{
    struct Row {
        const char* what;
        bool positive;
        const char* diff; // kV
        bool withDiff;
        // The value in volts as record 126 holds it, after the kV of the XML are multiplied by
        // 1000. It is not looked at when withDiff is false.
        float diffVolts;
    } rows[] = {
        {"positive, 0.00001 kV: no 126", true, "0.00001", false, 0.0f},
        {"positive, 0.00002 kV: 0.02 V", true, "0.00002", true, 0.02f},
        {"negative: the end first", false, "0", false, 0.0f},
    };
    for (const Row& row : rows) {
        CaseTest::Project p;
        const QString domainXml = QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" "
                                     "pmlAlpha=\"0\">%1</Domain>")
                          .arg(CaseTest::faces(3, 4));
        p.readDomain(domainXml);
        addModel(p, QStringLiteral("feed"), wire({{5, 7, 3}, {2, 7, 9}}),
                 kVoltage.arg(row.positive ? 1 : 0).arg(QLatin1String(row.diff)));
        const Written w = objectRecords(p, domainXml);
        ASSERT_TRUE(w.ok) << row.what << ": " << w.reason;
        // The PML layers put cells in front of the domain, so a coordinate of 5 mm lies at index 5
        // + pad. The assertion that pad is above 0 matters, because with no padding the test could
        // not notice a writer that forgets the shift.
        const int pad = p.domain.distanceX0();
        ASSERT_GT(pad, 0);
        Reader r{w.records};
        EXPECT_EQ(r.u8(), 113) << row.what;
        EXPECT_EQ(r.name(), padded("feed"));
        EXPECT_EQ(r.u8(), 1);
        // The polarity has no field of its own; it is told by which end comes first. The ends are
        // therefore kept as drawn and are not sorted by axis, unlike those of the line monitor.
        const int a[6] = {5, 7, 3, 2, 7, 9}, b[6] = {2, 7, 9, 5, 7, 3};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(r.i16(), (row.positive ? a : b)[k] + pad) << row.what << " index " << k;
        EXPECT_EQ(r.f32(), 2.0f);
        EXPECT_EQ(r.f32(), 0.5e-9f);
        r.end();
        if (row.withDiff) {
            EXPECT_EQ(r.u8(), 126);
            EXPECT_EQ(r.f32(), row.diffVolts);
            EXPECT_EQ(r.f32(), 250e-12f);
            r.end();
        }
        // The source has group 3, yet no record 127 follows, because one group alone is not
        // written out.
        EXPECT_FALSE(r.more()) << row.what;
    }
}

// Unlike a source, the monitor stores the box around its wire: the lowest index of each axis, then
// the highest. The wire from (5, 7, 3) to (2, 7, 9) becomes (2, 7, 3) and (5, 7, 9), and neither
// of these points is an end of the wire. Frequencies are scaled to hertz on writing; unit 3 stands
// for GHz.
TEST(ObjectRecords, LineMonitorOrdersEachAxisAndFrequencyBlockInHertz)
{
    CaseTest::Project p;
    addModel(p, QStringLiteral("line"), wire({{5, 7, 3}, {2, 7, 9}}),
             QStringLiteral("<FieldOnLineOutput><TimeDomain tdEnabled=\"3\"><DownSampling from=\"1\" to=\"90\" "
                            "step=\"4\"/><TimeList><Time value=\"7\"/><Time value=\"11\"/></TimeList></TimeDomain>"
                            "<FrequencyDomain fdEnabled=\"5\" unit=\"3\"><DownSampling from=\"1\" to=\"3\" "
                            "step=\"0.5\"/><FrequencyList><Frequency value=\"1.5\"/><Frequency value=\"2.5\"/>"
                            "</FrequencyList></FrequencyDomain></FieldOnLineOutput>"));
    const Written w = objectRecords(p);
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    EXPECT_EQ(r.u8(), 136);
    EXPECT_EQ(r.name(), padded("line"));
    EXPECT_EQ(r.i32(), 3);
    EXPECT_EQ(r.i32(), 5);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i32(), 90);
    EXPECT_EQ(r.i32(), 4);
    // The count of the time list takes 32 bits, while that of the frequency list below takes 16.
    // Mixing the two widths up would shift every field behind them.
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 7);
    EXPECT_EQ(r.i32(), 11);
    EXPECT_EQ(r.f32(), 1e9f);
    EXPECT_EQ(r.f32(), 3e9f);
    EXPECT_EQ(r.f32(), 0.5e9f);
    // The list of 1.5 and 2.5 GHz: n 2, 1.5e9, 2.5e9 (bytes 4E B2 D0 5E, 4F 15 02 F9).
    const std::size_t list = r.p;
    EXPECT_EQ(r.i16(), 2);
    EXPECT_EQ(r.f32(), 1.5e9f);
    EXPECT_EQ(r.f32(), 2.5e9f);
    // The values were read through the Reader just above; comparing the raw bytes as well fixes
    // the byte order without relying on it. The length is 2 for the count and 4 for each of the
    // two floats, 10 in all.
    EXPECT_EQ(std::vector<uint8_t>(w.records.begin() + list, w.records.begin() + list + 10),
              (std::vector<uint8_t>{0, 2, 0x4E, 0xB2, 0xD0, 0x5E, 0x4F, 0x15, 0x02, 0xF9}));
    // (5, 7, 3)-(2, 7, 9) as 2, 7, 3, 5, 7, 9.
    for (int v : {2, 7, 3, 5, 7, 9})
        EXPECT_EQ(r.i16(), v);
    r.end();
    EXPECT_FALSE(r.more());
}

// The mask has one bit per face: 1 and 8 for x, 2 and 16 for y, 4 and 32 for z. An axis in which
// the box is flat keeps just its own two faces, so flatness in z gives 63 & 36 = 36. Flat in both
// y and z leaves 18 & 36 = 0, so no face remains. A box with extent in all axes passes the
// selection on unchanged.
TEST(ObjectRecords, PoyntingFaceMask)
{
    struct Row {
        uint32_t faces;
        // The low corner, then the high corner, in grid indices. An axis is flat when its two
        // entries are equal.
        int32_t box[6];
        uint32_t mask;
    } rows[] = {
        {63, {1, 1, 4, 5, 5, 4}, 36}, // flat in z
        {63, {1, 3, 4, 5, 3, 4}, 0},  // flat in y and z
        {63, {2, 1, 1, 2, 5, 5}, 9},  // flat in x
        {63, {1, 1, 1, 5, 5, 5}, 63}, // a box
        {5, {1, 1, 1, 5, 5, 5}, 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CaseObjectRecords::poyntingFaceMask(r.faces, r.box), r.mask) << r.mask;
}

// A cloned source gets a record for its body and one for each copy inside the domain, while a
// cloned monitor gets a single record. Amplitude factors scale the voltage and the differential
// voltage, and a clone's delay is added to both delays. The shifts count from the body and do not
// add up: with +2 and +4 mm the copies of x = 1 lie at 3 and 5, not at 3 and 7.
TEST(ObjectRecords, CopiesOfASourceAndOfAMonitor)
{
    using namespace ModelTest;
    ModelTest::Project scene;
    scene.addSystem(0, 0, 0, 0);
    const QString clones = QStringLiteral(
        "<Clones>"
        "<Clone amplitude=\"1\"><Delta x=\"2\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "<Clone amplitude=\"0.5\"><Delta x=\"4\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/>"
        "<Delay value=\"1\" unit=\"1\"/></Clone>"
        "<Clone amplitude=\"7\"><Delta x=\"40\" ux=\"3\" y=\"0\" uy=\"3\" z=\"0\" uz=\"3\"/></Clone>"
        "</Clones>");
    // QString::arg() fills the lowest remaining placeholder first, so 1 goes to "positive" and
    // 0.001 to the differential voltage in kV, which is 1 V in the record.
    const QString source = kVoltage.arg(1).arg(QStringLiteral("0.001"));
    scene.load(model(QStringLiteral("Single"), 0, QStringLiteral("V"), {0, 1}, source) +
                   model(QStringLiteral("Single"), 1, QStringLiteral("P"), {2, 3},
                         QStringLiteral("<FieldOnPointOutput/>")),
               operation(QStringLiteral("CreateLine"), 0, {0}, {}, QString(),
                         QStringLiteral("<Positions>") + point(QStringLiteral("Position"), 1, 2, 3) +
                             point(QStringLiteral("Position"), 1, 2, 5) + QStringLiteral("</Positions>")) +
                   operation(QStringLiteral("SoftClone"), 1, {0}, {}, QString(), clones, 0) +
                   operation(QStringLiteral("CreatePoint"), 2, {1}, {}, QString(),
                             point(QStringLiteral("Position"), 1, 2, 3)) +
                   operation(QStringLiteral("SoftClone"), 3, {1}, {}, QString(), clones, 0));
    CaseTest::Project p;
    ASSERT_TRUE(scene.single(0)->hasBody());
    ASSERT_TRUE(scene.single(1)->hasBody());
    p.connect();
    // The models here come from the scene, which runs the operations that make the copies. The
    // project's own list stays empty and supplies just the domain and the thread.
    p.thread.setModelList(&scene.models);
    p.domain.normalizePadding();
    p.domain.placeBoxes();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(p.thread.writeCase(buffer)) << p.thread.failureReason().toStdString();
    CaseTest::Project bare;
    const std::vector<uint8_t> prefix = bare.write();
    const QByteArray& d = buffer.data();
    // The same cut as in objectRecords(): from the place of the bare case's end record up to this
    // case's own end record.
    const std::vector<uint8_t> records(d.begin() + static_cast<int>(prefix.size()) - 3, d.end() - 3);
    // The body and the two copies in the domain; the copy at x + 40 lies
    // outside and is passed over.
    Reader r{records};
    // One entry per expected record. For the second copy 2 V * 0.5 = 1 V, 0.5 ns + 1 ns = 1.5 ns
    // and 1 V * 0.5 = 0.5 V. The last sum is formed in double and rounded to float once, because
    // EXPECT_EQ compares floats exactly.
    const struct {
        int x;
        std::string name;
        float volts, delay, diff, diffDelay;
    } want[] = {
        {1, padded("V"), 2.0f, 0.5e-9f, 1.0f, 250e-12f},
        {3, zeros(), 2.0f, 0.5e-9f, 1.0f, 250e-12f},
        {5, zeros(), 1.0f, 1.5e-9f, 0.5f, float(250e-12 + 1e-9)},
    };
    for (const auto& w : want) {
        EXPECT_EQ(r.u8(), 113);
        EXPECT_EQ(r.name(), w.name);
        EXPECT_EQ(r.u8(), 1);
        for (int v : {w.x, 2, 3, w.x, 2, 5})
            EXPECT_EQ(r.i16(), v);
        EXPECT_EQ(r.f32(), w.volts);
        EXPECT_EQ(r.f32(), w.delay);
        r.end();
        EXPECT_EQ(r.u8(), 126);
        EXPECT_EQ(r.f32(), w.diff);
        EXPECT_EQ(r.f32(), w.diffDelay);
        r.end();
    }
    // The monitor: its body only.
    EXPECT_EQ(r.u8(), 132);
    EXPECT_EQ(r.name(), padded("P"));
    // The monitor's element has no attributes, so this 5 is what the writer puts there by default.
    EXPECT_EQ(r.i32(), 5);
    for (int v : {1, 2, 3})
        EXPECT_EQ(r.i16(), v);
    r.end();
    EXPECT_FALSE(r.more());
    // The copies are released after the records.
    EXPECT_EQ(scene.single(0)->copyCount(), 0);
}

// Three rules in one test: how far a body may reach past the domain, how a name is fitted into its
// field, and that an enabled plane wave takes the place of the excitations.
TEST(ObjectRecords, DomainToleranceNamesAndPlaneWave)
{
    const QString point = QStringLiteral("<FieldOnPointOutput/>");
    // 2e-5 beyond the high x face: no record; 0.5e-5 beyond: written.
    for (const double beyond : {2e-5, 0.5e-5}) {
        // The two distances lie on either side of a tolerance of 1e-5 on the 10 mm face. Going
        // past it is no failure: the case is still written, just without a record for this model.
        CaseTest::Project p;
        addModel(p, QStringLiteral("m"), block({8, 1, 1}, {10 + beyond, 2, 2}), point);
        const Written w = objectRecords(p);
        ASSERT_TRUE(w.ok) << w.reason;
        EXPECT_EQ(w.records.empty(), beyond > 1e-5) << beyond;
    }
    // A name of 256 characters or more fills the field without a
    // terminator; non-Latin-1 characters become "?".
    {
        CaseTest::Project p;
        const QString name = QString(300, QLatin1Char('n'));
        addModel(p, name, wire({{1, 1, 1}}), point);
        addModel(p, QStringLiteral("\u03bb1"), wire({{1, 1, 1}}), point);
        const Written w = objectRecords(p);
        ASSERT_TRUE(w.ok) << w.reason;
        Reader r{w.records};
        EXPECT_EQ(r.u8(), 132);
        EXPECT_EQ(r.name(), std::string(256, 'n'));
        // Skips what is left of record 132 behind the name: a 4-byte value, three 2-byte indices
        // and the 2 closing bytes. This leads to the tag of the second model's record.
        r.p += 4 + 6 + 2;
        EXPECT_EQ(r.u8(), 132);
        EXPECT_EQ(r.name(), padded("?1"));
    }
    // With the plane wave on, no excitation is written; outputs are.
    {
        // The plane wave needs PML faces with padding.
        const QString pml = QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" "
                                           "pmlAlpha=\"0\">%1</Domain>")
                                .arg(CaseTest::faces(8, 4));
        // The bare project in objectRecords() has no plane wave, so its case is no prefix to
        // compare with. The record is looked for at the end of the whole case instead.
        CaseTest::Project p;
        p.readDomain(pml);
        QDomDocument document;
        p.wave.readXml(CaseTest::element(document, QStringLiteral("<PlaneWave enabled=\"1\"/>")));
        addModel(p, QStringLiteral("feed"), wire({{1, 1, 1}, {1, 1, 3}}), kVoltage.arg(1).arg(0));
        addModel(p, QStringLiteral("v"), wire({{1, 1, 1}, {1, 1, 3}}), QStringLiteral("<VoltageOutput positive=\"1\"/>"));
        std::vector<uint8_t> all = p.write();
        ASSERT_FALSE(all.empty()) << p.thread.failureReason().toStdString();
        ASSERT_TRUE(p.wave.isEnabled());
        // The voltage probe's record ends the case before 240.
        const std::vector<uint8_t> tail(all.end() - 3 - (1 + 260 + 12 + 2), all.end());
        // The tail is one voltage probe record and the 3-byte end record. The probe takes 1 byte
        // for the tag, 260 for the name (a 4-byte length and 256 characters), 12 for six indices
        // and 2 to close, 275 in all, so tag 240 is at position 275.
        EXPECT_EQ(tail[0], 129);
        EXPECT_EQ(tail[1 + 260 + 12 + 2], 240);
        // The same case without the source model.
        CaseTest::Project q;
        q.readDomain(pml);
        q.wave.readXml(CaseTest::element(document, QStringLiteral("<PlaneWave enabled=\"1\"/>")));
        addModel(q, QStringLiteral("v"), wire({{1, 1, 1}, {1, 1, 3}}), QStringLiteral("<VoltageOutput positive=\"1\"/>"));
        // The tail alone could not show a trace of the source further up. Equal bytes with and
        // without the source model prove that it adds nothing anywhere in the case.
        EXPECT_EQ(CaseTest::firstDifference(all, q.write()), "identical");
    }
}

// Source and probe both embed the footprint tested above, the source behind its hard flag and the
// probe straight after its name. Unit 1 of a current is mA, so 3 becomes 3e-3 A. The probe has
// "positive" off, which turns the code for +z from 5 into 6.
TEST(ObjectRecords, CurrentSourceAndProbeOnASheet)
{
    CaseTest::Project p;
    addModel(p, QStringLiteral("j"), sheet({3, 4, 5}, {5, 4, 5}, {3, 6, 5}),
             QStringLiteral("<CurrentExcitation positive=\"1\"><Current value=\"3\" unit=\"1\"/>"
                            "<TimeDelay value=\"2\" unit=\"1\"/></CurrentExcitation>"));
    addModel(p, QStringLiteral("probe"), sheet({2, 3, 5}, {6, 3, 5}, {2, 7, 5}),
             QStringLiteral("<CurrentOutput positive=\"0\"/>"));
    const Written w = objectRecords(p);
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    EXPECT_EQ(r.u8(), 114);
    EXPECT_EQ(r.name(), padded("j"));
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 5);
    EXPECT_EQ(r.i16(), 5);
    ASSERT_EQ(r.i16(), 12);
    // Each loop point takes 4 bytes. The points of this same sheet are checked one by one in the
    // footprint test, so they are passed over here.
    r.p += 12 * 4;
    EXPECT_EQ(r.f32(), 3e-3f);
    EXPECT_EQ(r.f32(), 2e-9f);
    r.end();
    EXPECT_EQ(r.u8(), 130);
    EXPECT_EQ(r.name(), padded("probe"));
    EXPECT_EQ(r.u8(), 6);
    EXPECT_EQ(r.i16(), 5);
    // The sheet is 4 mm wide, so it spans 4 cells and 5 grid lines, and the matrix is 6 x 6. Its
    // border has 4 * 6 - 4 = 20 elements. The first pair is checked below and the other 19 are
    // skipped.
    ASSERT_EQ(r.i16(), 20); // the border of a 6 x 6 matrix
    EXPECT_EQ(r.i16(), 2);
    EXPECT_EQ(r.i16(), 3);
    r.p += 19 * 4;
    r.end();
    EXPECT_FALSE(r.more());
}

// A source that cannot be placed would change what is simulated, so the whole case is refused with
// a reason. An output in the same state costs one result: its record is dropped, a warning is
// printed and the case is still written.
TEST(ObjectRecords, UnplaceableSourcesStopAndUnplaceableOutputsAreLeftOut)
{
    struct Row {
        const char* what;
        Modeller::Body body;
        QString xml;
        const char* reason; // empty: written, with a warning
    } rows[] = {
        {"voltage source on a point", wire({{1, 1, 1}}), kVoltage.arg(1).arg(0),
         "Model \"m\": the voltage source's body has no edge; no case file is written."},
        {"current source on a tilted sheet", sheet({2, 2, 2}, {4, 4, 2}, {2, 2, 5}),
         QStringLiteral("<CurrentExcitation/>"), "Model \"m\": the current source cannot be placed in a grid plane"},
        {"voltage probe on a point", wire({{1, 1, 1}}), QStringLiteral("<VoltageOutput/>"), ""},
        {"current probe on a wire", wire({{1, 1, 1}, {3, 1, 1}}), QStringLiteral("<CurrentOutput/>"), ""},
        {"line monitor on a point", wire({{1, 1, 1}}), QStringLiteral("<FieldOnLineOutput/>"), ""},
    };
    for (Row& row : rows) {
        CaseTest::Project p;
        addModel(p, QStringLiteral("m"), row.body, row.xml);
        // The warning goes to standard output while the case is written, so the capture surrounds
        // just that call. It is ended before the checks, so that their messages are not swallowed.
        testing::internal::CaptureStdout();
        const Written w = objectRecords(p);
        const std::string out = testing::internal::GetCapturedStdout();
        // Looks at the first character: an empty reason marks a row whose case has to be written.
        if (*row.reason) {
            EXPECT_FALSE(w.ok) << row.what;
            EXPECT_NE(w.reason.find(row.reason), std::string::npos) << row.what << ": " << w.reason;
        } else {
            ASSERT_TRUE(w.ok) << row.what << ": " << w.reason;
            EXPECT_TRUE(w.records.empty()) << row.what;
            EXPECT_NE(out.find("Warning: model \"m\": "), std::string::npos) << row.what << ": " << out;
            EXPECT_NE(out.find("record is left out."), std::string::npos) << row.what << ": " << out;
        }
    }
}

} // namespace

// ---- records 137 to 140 against the readers' field lists ----------------------

namespace {

// One monitor record as the solver's process-0 readers list its fields.
struct Monitor {
    int code = 0;
    std::string name;
    // Integers are kept in 64 bits, so that a 32-bit field fits whether it is read as signed or
    // not.
    int64_t timeMask = 0, freqMask = 0;
    int options = -1; // 137, 138
    int64_t first = 0, last = 0, interval = 0;
    std::vector<int64_t> steps;
    float fFrom = 0, fTo = 0, fStep = 0;
    std::vector<float> freqs;
    // The low corner in x, y, z, then the high corner, as grid indices.
    int bounds[6] = {0, 0, 0, 0, 0, 0};
    // Stays at -1 when the record has no resolution. A byte read from the file lies between 0 and
    // 255, so -1 cannot be mistaken for a stored value; the other fields that start at -1 work the
    // same way.
    int resolutionFlag = -1; // 138 with option bit 0
    float resolution[3] = {0, 0, 0};
    int64_t faceMask = -1; // 139
    std::vector<int> aperture; // 139's sub-record 141
    int sar = -1, current = -1; // 140
    float threshold = 0;
};

// Reads one monitor record and leaves the reader at the next tag. The order of the reads is the
// file layout: a name, the time block (not in 140), the frequency block, the bounds and then the
// fields of the single codes. It returns false for a tag outside 137 to 140, which is also what a
// record of wrong length leads to when the next call meets a stray byte.
bool parseMonitor(Reader& r, Monitor& m)
{
    m.code = r.u8();
    if (m.code < 137 || m.code > 140)
        return false;
    m.name = r.name();
    // Cuts the 256-byte field at its first zero so that names can be compared as plain text. A
    // field without any zero keeps its full length, as c_str() adds a terminator of its own.
    m.name.resize(std::strlen(m.name.c_str()));
    if (m.code != 140) {
        m.timeMask = r.i32();
        m.freqMask = r.i32();
        // The options byte stands between the two masks and the time range, and 139 does not have
        // it.
        if (m.code == 137 || m.code == 138)
            m.options = r.u8();
        m.first = r.i32();
        m.last = r.i32();
        m.interval = r.i32();
        const int64_t count = r.i32();
        for (int64_t k = 0; k < count; ++k)
            m.steps.push_back(r.i32());
    }
    m.fFrom = r.f32();
    m.fTo = r.f32();
    m.fStep = r.f32();
    const int n = r.i16();
    for (int k = 0; k < n; ++k)
        m.freqs.push_back(r.f32());
    for (int& b : m.bounds)
        b = r.i16();
    // Bit 0 of the options announces the resolution. Without it there are no placeholder bytes, so
    // reading the four fields regardless would run into the end of the record.
    if (m.code == 138 && (m.options & 1)) {
        m.resolutionFlag = r.u8();
        for (float& v : m.resolution)
            v = r.f32();
    }
    if (m.code == 139)
        m.faceMask = r.i32();
    if (m.code == 140) {
        m.sar = r.u8();
        m.current = r.u8();
        m.threshold = r.f32();
    }
    r.end();
    // Record 141 belongs to the 139 before it and may be absent. The next tag is therefore looked
    // at without being taken, and r.more() is asked first, because the 139 may be the last record.
    if (m.code == 139 && r.more() && r.b[r.p] == 141) {
        r.u8();
        r.end();
        int rows = 0, columns = 0;
        // Record 141 stores no count, so the number of cells has to follow from the bounds. The
        // flat axis is the one whose low and high index agree, and the other two are taken in
        // cyclic order: y, z for x, then z, x for y, then x, y for z. For x 1 to 3 and y 2 to 5
        // this gives 2 * 3 = 6 cells.
        const int* b = m.bounds;
        if (b[0] == b[3]) {
            rows = b[4] - b[1];
            columns = b[5] - b[2];
        } else if (b[1] == b[4]) {
            rows = b[5] - b[2];
            columns = b[3] - b[0];
        } else if (b[2] == b[5]) {
            rows = b[3] - b[0];
            columns = b[4] - b[1];
        }
        for (int k = 0; k < rows * columns; ++k)
            m.aperture.push_back(r.u8());
        r.end();
    }
    return true;
}

} // namespace

// Six monitors go into one case and are read back by parseMonitor(). A field written too short or
// too long in one record also shows up in the records behind it.
TEST(ObjectRecords, PlaneBoxPoyntingAndSurfaceRecordsReadAsTheirFieldListsSay)
{
    // The placeholders are the time mask, the frequency mask and the SAR switch, in this order.
    // Unit 2 of the frequencies is MHz, so 100, 900 and 400 are expected as 100e6, 900e6 and
    // 400e6.
    const QString sampling = QStringLiteral(
        "<TimeDomain tdEnabled=\"%1\"><DownSampling from=\"10\" to=\"500\" step=\"20\"/>"
        "<TimeList><Time value=\"33\"/></TimeList></TimeDomain>"
        "<FrequencyDomain fdEnabled=\"%2\" unit=\"2\"><SAR enabled=\"%3\" heatEnabled=\"1\">"
        "<Resolution enabled=\"1\" x=\"1\" ux=\"3\" y=\"2\" uy=\"3\" z=\"0.5\" uz=\"4\"/></SAR>"
        "<DownSampling from=\"100\" to=\"900\" step=\"400\"/></FrequencyDomain>");
    CaseTest::Project p;
    addModel(p, QStringLiteral("PL"), sheet({2, 3, 5}, {6, 3, 5}, {2, 7, 5}),
             QStringLiteral("<FieldOnPlaneOutput>%1</FieldOnPlaneOutput>").arg(sampling.arg(7).arg(85).arg(1)));
    addModel(p, QStringLiteral("AR"), block({1, 1, 1}, {4, 5, 6}),
             QStringLiteral("<FieldOnAreaOutput output3D=\"0\">%1</FieldOnAreaOutput>").arg(sampling.arg(0).arg(5).arg(1)));
    // Frequency domain off: flags 0 and no resolution, although SAR is set.
    addModel(p, QStringLiteral("AR0"), block({1, 1, 1}, {4, 5, 6}),
             QStringLiteral("<FieldOnAreaOutput>%1</FieldOnAreaOutput>")
                 .arg(QString(sampling.arg(0).arg(5).arg(1)).replace(QLatin1String("fdEnabled=\"5\""),
                                                                    QLatin1String("enabled=\"0\" fdEnabled=\"5\""))));
    // Only the z faces selected on a sheet flat in z: the covered cells
    // follow in 141; all six selected: the mask keeps the z faces, and no
    // cell list is written.
    addModel(p, QStringLiteral("PY"), sheet({1, 2, 4}, {3, 2, 4}, {1, 5, 4}),
             QStringLiteral("<PoyntingVectorOutput surface=\"36\">%1</PoyntingVectorOutput>").arg(sampling.arg(1).arg(1).arg(0)));
    addModel(p, QStringLiteral("PY63"), sheet({1, 2, 4}, {3, 2, 4}, {1, 5, 4}),
             QStringLiteral("<PoyntingVectorOutput surface=\"63\">%1</PoyntingVectorOutput>").arg(sampling.arg(1).arg(1).arg(0)));
    addModel(p, QStringLiteral("SF"), block({2, 2, 2}, {8, 7, 6}),
             QStringLiteral("<SurfaceOutput>%1<Current enabled=\"1\" threshold=\"50\"/></SurfaceOutput>")
                 .arg(sampling.arg(0).arg(5).arg(1)));
    const Written w = objectRecords(p);
    ASSERT_TRUE(w.ok) << w.reason;
    Reader r{w.records};
    std::vector<Monitor> got;
    // The assertion ends the test at the first unknown tag. Going on from a wrong place would fill
    // the list with meaningless records.
    while (r.more()) {
        Monitor m;
        ASSERT_TRUE(parseMonitor(r, m)) << "at byte " << r.p;
        got.push_back(m);
    }
    ASSERT_EQ(got.size(), 6u);
    // The sampling text is shared, so these fields must agree in all six records. Record 140 has
    // no time block, and its members would still hold their defaults.
    for (const Monitor& m : got) {
        EXPECT_EQ(m.fFrom, 100e6f) << m.name;
        EXPECT_EQ(m.fTo, 900e6f) << m.name;
        EXPECT_EQ(m.fStep, 400e6f) << m.name;
        EXPECT_TRUE(m.freqs.empty()) << m.name;
        if (m.code != 140) {
            EXPECT_EQ(m.first, 10) << m.name;
            EXPECT_EQ(m.last, 500) << m.name;
            EXPECT_EQ(m.interval, 20) << m.name;
            EXPECT_EQ(m.steps, std::vector<int64_t>{33}) << m.name;
        }
    }
    const Monitor& pl = got[0];
    EXPECT_EQ(pl.code, 137);
    EXPECT_EQ(pl.name, "PL");
    EXPECT_EQ(pl.timeMask, 7);
    EXPECT_EQ(pl.freqMask, 85);
    EXPECT_EQ(pl.options, 3);
    EXPECT_EQ(std::vector<int>(pl.bounds, pl.bounds + 6), (std::vector<int>{2, 3, 5, 6, 7, 5}));
    const Monitor& ar = got[1];
    EXPECT_EQ(ar.code, 138);
    EXPECT_EQ(ar.timeMask, 0);
    EXPECT_EQ(ar.options, 1 | 2 | 4);
    EXPECT_EQ(std::vector<int>(ar.bounds, ar.bounds + 6), (std::vector<int>{1, 1, 1, 4, 5, 6}));
    EXPECT_EQ(ar.resolutionFlag, 1);
    EXPECT_EQ(ar.resolution[0], 1e-3f);
    EXPECT_EQ(ar.resolution[1], 2e-3f);
    // The third value is given as 0.5 in unit 4, which is cm, while the first two are in mm (unit
    // 3). In metres this is 5e-3.
    EXPECT_EQ(ar.resolution[2], 5e-3f);
    // The frequency block of this model is disabled, although its mask says 5 and SAR is on. The
    // switch wins: the mask is written as 0, and with no option bit set there is no resolution
    // either.
    const Monitor& ar0 = got[2];
    EXPECT_EQ(ar0.code, 138);
    EXPECT_EQ(ar0.freqMask, 0);
    EXPECT_EQ(ar0.options, 0);
    EXPECT_EQ(ar0.resolutionFlag, -1);
    const Monitor& py = got[3];
    EXPECT_EQ(py.code, 139);
    EXPECT_EQ(py.timeMask, 1);
    EXPECT_EQ(py.freqMask, 1);
    EXPECT_EQ(std::vector<int>(py.bounds, py.bounds + 6), (std::vector<int>{1, 2, 4, 3, 5, 4}));
    // 36 is 4 + 32, the two z faces, and the sheet is flat in z, so the mask passes unchanged.
    // Each of the 2 * 3 cells is covered and gives a 1.
    EXPECT_EQ(py.faceMask, 36);
    EXPECT_EQ(py.aperture, std::vector<int>(6, 1));
    EXPECT_EQ(got[4].name, "PY63");
    // Both Poynting monitors end up with mask 36, so the mask in the record does not decide about
    // the cell list. What decides is the selection before it was cut down, which was 63 here.
    EXPECT_EQ(got[4].faceMask, 36);
    EXPECT_TRUE(got[4].aperture.empty());
    const Monitor& sf = got[5];
    EXPECT_EQ(sf.code, 140);
    EXPECT_EQ(sf.name, "SF");
    EXPECT_EQ(std::vector<int>(sf.bounds, sf.bounds + 6), (std::vector<int>{2, 2, 2, 8, 7, 6}));
    EXPECT_EQ(sf.sar, 1);
    EXPECT_EQ(sf.current, 1);
    EXPECT_EQ(sf.threshold, 50.0f);
}

// The wire has group 3 from the shared voltage text and the sheet has group 7. Two different
// groups are what brings records 112 and 127 into the case; the tests above with a single group
// have neither.
TEST(ObjectRecords, GroupsFollowEachSourceAfterItsDifferentialPart)
{
    // Two groups: record 112 precedes the objects (it is part of the global
    // records here), and every source ends with 126 (when differential)
    // then 127 with its group.
    CaseTest::Project p;
    addModel(p, QStringLiteral("a"), wire({{1, 1, 1}, {1, 1, 3}}), kVoltage.arg(1).arg(QStringLiteral("0")));
    addModel(p, QStringLiteral("b"), sheet({3, 4, 5}, {5, 4, 5}, {3, 6, 5}),
             QStringLiteral("<CurrentExcitation positive=\"0\" group=\"7\"><Current value=\"2\" unit=\"2\"/>"
                            "<DiffCurrent value=\"5\" unit=\"1\"/><DiffTimeDelay value=\"3\" unit=\"1\"/>"
                            "</CurrentExcitation>"));
    std::vector<uint8_t> all = p.write();
    ASSERT_FALSE(all.empty()) << p.thread.failureReason().toStdString();
    // The same project without models ends with 240 where this one's 112
    // begins: records 112, 113, 127, 114, 126, 127 follow.
    CaseTest::Project bare;
    const std::vector<uint8_t> prefix = bare.write();
    const std::vector<uint8_t> records(all.begin() + static_cast<std::ptrdiff_t>(prefix.size()) - 3, all.end() - 3);
    Reader r{records};
    EXPECT_EQ(r.u8(), 112);
    r.p = 0;
    // Steps over record 112 without reading its fields, by looking for the first byte with the
    // value 113. This relies on no byte inside 112 having that value; other group numbers or more
    // groups may call for a real parse.
    while (r.more() && r.b[r.p] != 113)
        ++r.p;
    ASSERT_TRUE(r.more());
    // The voltage record up to its end: tag 1, name 260, hard flag 1, six indices 12, voltage and
    // delay 8. As the differential voltage is 0, no 126 comes between it and the 127.
    r.p += 1 + 260 + 1 + 12 + 8;
    r.end();
    EXPECT_EQ(r.u8(), 127);
    EXPECT_EQ(r.i32(), 3);
    r.end();
    EXPECT_EQ(r.u8(), 114);
    EXPECT_EQ(r.name(), padded("b"));
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 6); // normal +z, flag off
    r.p += 2;
    const int count = r.i16();
    r.p += static_cast<std::size_t>(count) * 4;
    // Unit 2 of a current is A, so 2 stays 2, while the differential 5 in unit 1 is mA and becomes
    // 5e-3. The XML has no TimeDelay, which is written as a delay of 0.
    EXPECT_EQ(r.f32(), 2.0f);
    EXPECT_EQ(r.f32(), 0.0f);
    r.end();
    EXPECT_EQ(r.u8(), 126);
    EXPECT_EQ(r.f32(), 5e-3f);
    EXPECT_EQ(r.f32(), 3e-9f);
    r.end();
    EXPECT_EQ(r.u8(), 127);
    EXPECT_EQ(r.i32(), 7);
    r.end();
    EXPECT_FALSE(r.more());
}

// The sheet source: record 117 with its table, then 126 with the edge
// codes and the corner mask when its shape is 1, then 127 with groups.
TEST(ObjectRecords, SheetSourceWithItsTableSidesAndGroup)
{
    const QString domainXml = QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" "
                                             "pmlAlpha=\"0\">%1</Domain>")
                                  .arg(CaseTest::faces(3, 4));
    struct Row {
        const char* what;
        int shape;
        bool customized, groups;
    } rows[] = {{"shape 1 with a table", 1, true, false},
                {"shape 0, no table: no 126", 0, false, false},
                {"shape 1 and two groups: 117, 126, 127", 1, true, true}};
    for (const Row& row : rows) {
        CaseTest::Project p;
        p.readDomain(domainXml);
        addModel(p, QStringLiteral("sheet"), sheet({3, 4, 5}, {5, 4, 5}, {3, 6, 5}),
                 QStringLiteral("<PlaneExcitation hard=\"1\" group=\"7\" direction=\"2\" shape=\"%1\" field=\"2\" "
                                "amplitude=\"0.5\" customized=\"%2\"><Boundary bc1N=\"1\" bc1P=\"2\" bc2N=\"3\" "
                                "bc2P=\"4\"/><TimeDelay value=\"2\" unit=\"1\"/><CustomData datname=\"\" rowNum=\"1\" "
                                "colNum=\"1\"><CustomDatum hori=\"1\" hUnit=\"3\" vert=\"2\" vUnit=\"3\" "
                                "amplitude=\"0.5\" delay=\"10\" dUnit=\"0\"/></CustomData></PlaneExcitation>")
                     .arg(row.shape)
                     .arg(row.customized ? 1 : 0));
        // The second source is there to bring in a second group. Without it the sheet's group 7 is
        // the only one and no record 127 is written.
        if (row.groups)
            addModel(p, QStringLiteral("v"), wire({{1, 1, 1}, {1, 1, 3}}),
                     QStringLiteral("<VoltageExcitation positive=\"1\" group=\"3\"><Voltage value=\"1\" unit=\"1\"/>"
                                    "</VoltageExcitation>"));
        std::vector<uint8_t> all = p.write();
        ASSERT_FALSE(all.empty()) << row.what << ": " << p.thread.failureReason().toStdString();
        const int pad = p.domain.distanceX0();
        ASSERT_GT(pad, 0);
        Reader r{all};
        // The first 117 tag followed by the name field of "sheet".
        const std::vector<uint8_t> head = {117, 0, 0, 1, 0, 's', 'h', 'e', 'e', 't', 0};
        // The record is searched for instead of counted off, since other records such as 112 may
        // come first. A lone byte 117 could occur anywhere, so the pattern also holds the name's
        // length (0, 0, 1, 0 is 256), the name and the zero behind it.
        const auto at = std::search(all.begin(), all.end(), head.begin(), head.end());
        ASSERT_NE(at, all.end()) << row.what;
        r.p = static_cast<std::size_t>(at - all.begin());
        EXPECT_EQ(r.u8(), 117);
        EXPECT_EQ(r.name(), padded("sheet"));
        EXPECT_EQ(r.u8(), 1) << "hard";
        EXPECT_EQ(r.u8(), 2) << "direction";
        EXPECT_EQ(r.u8(), 0xFF);
        EXPECT_EQ(r.u8(), row.shape);
        EXPECT_EQ(r.u8(), 0xFF);
        EXPECT_EQ(r.u8(), row.customized ? 1 : 0);
        // The table is there only when the byte before it is 1. Without it the 0xFF checked below
        // follows at once.
        if (row.customized) {
            const uint8_t table[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x3A, 0x83, 0x12, 0x6F,
                                     0x3B, 0x03, 0x12, 0x6F, 0x3F, 0x00, 0x00, 0x00, 0x2D, 0x2F, 0xEB, 0xFF};
            for (uint8_t byte : table)
                EXPECT_EQ(r.u8(), byte) << row.what;
        }
        EXPECT_EQ(r.u8(), 0xFF);
        EXPECT_EQ(r.u8(), 2) << "field";
        EXPECT_EQ(r.f32(), 0.5f);
        EXPECT_EQ(r.u8(), 0xFF);
        const int box[6] = {3, 4, 5, 5, 6, 5};
        // The low corner, then the high corner. The flat z axis has 5 twice, and the padding is
        // added to all six indices.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(r.i16(), box[k] + pad) << row.what << " box " << k;
        EXPECT_EQ(r.f32(), 2e-9f);
        r.end();
        // The meaning of record 126 depends on the record before it: a differential part after 113
        // and 114, the edge codes and the corner mask after 117, and the absorbing flag after 116.
        // The mask 15 is 1 + 2 + 4 + 8, one bit per corner.
        if (row.shape == 1) {
            EXPECT_EQ(r.u8(), 126);
            for (int code : {1, 2, 3, 4})
                EXPECT_EQ(r.u8(), code);
            EXPECT_EQ(r.u8(), 15) << "a full rectangle touches its four corners";
            r.end();
        }
        if (row.groups) {
            EXPECT_EQ(r.u8(), 127);
            EXPECT_EQ(r.i32(), 7);
            r.end();
        } else {
            // With no groups the sheet is the only model, so the end record follows directly. This
            // also proves that shape 0 writes no 126.
            EXPECT_EQ(r.u8(), 240) << row.what;
        }
    }
}

// A sheet in no grid plane, an unknown length unit in the table and an unknown delay unit each
// refuse the whole case. The reason has to name the model as well as the cause, since a project
// may hold many sources.
TEST(ObjectRecords, SheetSourcesThatCannotBeWrittenStopTheCase)
{
    struct Row {
        const char* what;
        Modeller::Body body;
        const char* xml;
        const char* reason;
    } rows[] = {
        {"slanted", sheet({3, 3, 3}, {5, 3, 5}, {3, 5, 3}), "<PlaneExcitation amplitude=\"1\"/>", "lies in no grid plane"},
        {"table unit 9", sheet({3, 4, 5}, {5, 4, 5}, {3, 6, 5}),
         "<PlaneExcitation amplitude=\"1\" customized=\"1\"><CustomData rowNum=\"1\" colNum=\"1\"><CustomDatum "
         "hori=\"1\" hUnit=\"9\" vert=\"1\" vUnit=\"3\" amplitude=\"1\" delay=\"0\" dUnit=\"0\"/></CustomData>"
         "</PlaneExcitation>",
         "record 1 of the sheet source's table"},
        {"delay unit 7", sheet({3, 4, 5}, {5, 4, 5}, {3, 6, 5}),
         "<PlaneExcitation amplitude=\"1\"><TimeDelay value=\"1\" unit=\"7\"/></PlaneExcitation>", "delay"},
    };
    for (Row& row : rows) {
        CaseTest::Project p;
        addModel(p, QStringLiteral("s"), row.body, QLatin1String(row.xml));
        EXPECT_TRUE(p.write().empty()) << row.what;
        const std::string reason = p.thread.failureReason().toStdString();
        EXPECT_NE(reason.find("Model \"s\""), std::string::npos) << reason;
        EXPECT_NE(reason.find(row.reason), std::string::npos) << row.what << ": " << reason;
    }
}

// Record 116 of a terminator: the L-shaped sheet normal to z at z = 2 on
// the 1 mm lines, its indices with the padding added, the edge records in
// array order, and 126 when it absorbs; the solver's reader takes the
// record back (the sheet's edges inside the opening, flag 0, the rest
// outside and metal, flag 1) and stops where the next record begins. The
// case writes it.
TEST(ObjectRecords, TerminatorRecordOfAnLShapedSheet)
{
    // The L lies in a box of 2 x 3 cells, so it has 3 grid lines along u (x) and 4 along v (y).
    // That makes (3 - 1) * 4 = 8 edges along u and 3 * (4 - 1) = 9 along v, which are the lengths
    // of the two lists of flags below.
    CaseTest::Project p;
    p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" "
                                "pmlAlpha=\"0\">%1</Domain>")
                     .arg(CaseTest::faces(3, 4)));
    p.connect();
    p.domain.normalizePadding();
    p.domain.placeBoxes();
    const int pad = p.domain.distanceX0();
    ASSERT_GT(pad, 0);
    std::vector<Modeller::Edge> edges;
    const std::vector<Modeller::Vec3> corners = {{1, 1, 2}, {3, 1, 2}, {3, 2, 2}, {2, 2, 2}, {2, 4, 2}, {1, 4, 2}};
    // The remainder joins the last corner back to the first. The outline has to be closed before
    // it can be covered with a face.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Modeller::Edge e;
        ASSERT_TRUE(Modeller::makeEdgeLine(corners[i], corners[(i + 1) % corners.size()], e).ok());
        edges.push_back(e);
    }
    Modeller::Body l;
    ASSERT_TRUE(Modeller::coverPlanarEdges(edges, l).ok());
    for (bool absorb : {false, true}) {
        CFDTDSingle model(QStringLiteral("term"));
        model.setBody(l);
        auto terminator = std::make_unique<CFDTDTerminator>();
        QDomDocument d;
        ASSERT_TRUE(bool(d.setContent(QStringLiteral("<Terminator positive=\"1\" absorb=\"%1\"/>").arg(absorb ? 1 : 0))));
        terminator->readXml(d.documentElement());
        // Taken before the move below, which leaves the unique_ptr empty. The object itself stays
        // where it is and is owned by the model from then on, so the reference is good as long as
        // the model lives.
        CFDTDTerminator& t = *terminator;
        model.setAccessory(std::move(terminator));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Data_Stream stream(&buffer);
        CaseStream out(stream);
        p.thread.writeTerminatorRecord(&model, t, model.body(), out);
        ASSERT_TRUE(out.check()) << out.error().toStdString();
        EXPECT_EQ(t.model(), &model);
        const QByteArray& bytes = buffer.data();
        const std::vector<uint8_t> b(bytes.begin(), bytes.end());
        Reader r{b};
        EXPECT_EQ(r.u8(), 116);
        EXPECT_EQ(r.name(), padded("term"));
        EXPECT_EQ(r.u8(), 2) << "normal axis";
        EXPECT_EQ(r.u8(), 1) << "positive";
        EXPECT_EQ(r.u8(), 0xFF);
        EXPECT_EQ(r.i16(), 2 + pad) << "plane";
        // The counts are numbers of grid lines and get no padding, while the plane and the two
        // first indices are positions in the padded grid and do.
        EXPECT_EQ(r.i16(), 3) << "p";
        EXPECT_EQ(r.i16(), 4) << "q";
        EXPECT_EQ(r.i16(), 1 + pad) << "first u";
        EXPECT_EQ(r.i16(), 1 + pad) << "first v";
        EXPECT_EQ(r.u8(), 0xFF);
        for (int flag : {0, 0, 0, 1, 0, 1, 0, 1}) {
            EXPECT_EQ(r.u8(), flag);
            EXPECT_EQ(r.f32(), 1.0f);
            EXPECT_EQ(r.f32(), 0.0f);
        }
        EXPECT_EQ(r.u8(), 0xFF);
        for (int flag : {0, 0, 0, 0, 1, 1, 0, 1, 1}) {
            EXPECT_EQ(r.u8(), flag);
            EXPECT_EQ(r.f32(), 1.0f);
            EXPECT_EQ(r.f32(), 0.0f);
        }
        EXPECT_EQ(r.u8(), 0xFF);
        r.end();
        // For a terminator that does not absorb, the 126 is missing altogether instead of being
        // written with a 0.
        if (absorb) {
            EXPECT_EQ(r.u8(), 126);
            EXPECT_EQ(r.u8(), 1);
            r.end();
        }
        EXPECT_FALSE(r.more());

        // The solver's reader, on a grid large enough for the indices.
        const int savedCells[3] = {Case_CellCount[0], Case_CellCount[1], Case_CellCount[2]};
        // Case_CellCount is shared by the whole program. The old values are put back right after
        // the reader has run and before its results are checked, so that later tests find the grid
        // they expect.
        for (int& c : Case_CellCount)
            c = 64;
        // One more byte behind the record, with a value that is no record 126. It shows that the
        // reader looks for the optional 126 without swallowing what follows, both with and without
        // it.
        QByteArray copy = bytes;
        copy.append(char(0x42));
        QBuffer in(&copy);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        Data_Stream s(&in);
        // The tag is taken here because the reader starts at the field behind it.
        ASSERT_EQ(s.readU8(), 116);
        TerminatorSetup back;
        readPMLTerminator_record(s, back);
        for (int a = 0; a < 3; ++a)
            Case_CellCount[a] = savedCells[a];
        EXPECT_EQ(back.name, "term");
        EXPECT_EQ(back.axis, 2);
        EXPECT_EQ(back.direction, 1);
        EXPECT_EQ(back.planeIndex, 2 + pad);
        EXPECT_EQ(back.countU, 3);
        EXPECT_EQ(back.countV, 4);
        EXPECT_EQ(back.startU, 1 + pad);
        EXPECT_EQ(back.hasExtension, absorb ? 1 : 0);
        EXPECT_EQ(back.poyntingRequested, absorb ? 1 : 0);
        // File order: v outermost; the solver keeps [u][v], 0 for an edge
        // the sheet covers (the opening), 1 outside it (metal).
        const int uFile[8] = {0, 0, 0, 1, 0, 1, 0, 1};
        // Turns the solver's (u, v) into a place in the file, where u runs fastest: edge (1, 2) is
        // number 2 * 2 + 1 = 5. Along v there are three edges per step, so (2, 1) is number 1 * 3
        // + 2 = 5 of the other list.
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 2; ++rr)
                EXPECT_EQ(back.edgeU(rr, c), uFile[c * 2 + rr]) << rr << " " << c;
        const int vFile[9] = {0, 0, 0, 0, 1, 1, 0, 1, 1};
        for (int c = 0; c < 3; ++c)
            for (int rr = 0; rr < 3; ++rr)
                EXPECT_EQ(back.edgeV(rr, c), vFile[c * 3 + rr]) << rr << " " << c;
        EXPECT_EQ(s.readU8(), 0x42);
    }

    // The record was written by a direct call so far. This goes through the whole case, with a
    // terminator that keeps its default settings in the default domain. The model is put together
    // by hand, as accessory() has no branch for terminators.
    CaseTest::Project accepted;
    auto* model = new CFDTDSingle(QStringLiteral("term"));
    model->setBody(l);
    model->setAccessory(std::make_unique<CFDTDTerminator>());
    accepted.models.append(model);
    EXPECT_FALSE(accepted.write().empty()) << accepted.thread.failureReason().toStdString();
}

// A terminator that silently vanished would leave its port reflecting: one
// whose face is normal to no axis stops the case, naming the model.
TEST(ObjectRecords, TerminatorOffTheAxesStopsTheCase)
{
    // The sheet's normal is (4, 0, 4) x (0, 4, 0) = (-16, 0, 16), halfway between x and z, so it
    // has no plane index that record 116 could hold.
    CaseTest::Project p;
    p.connect();
    p.domain.normalizePadding();
    p.domain.placeBoxes();
    Modeller::Face face;
    Modeller::Body slanted;
    ASSERT_TRUE(Modeller::makePlanarFace({1, 1, 1}, {5, 1, 5}, {1, 5, 1}, face).ok());
    ASSERT_TRUE(Modeller::makeBodyFromFaces({face}, slanted).ok());
    CFDTDSingle model(QStringLiteral("slanted"));
    model.setBody(slanted);
    auto terminator = std::make_unique<CFDTDTerminator>();
    CFDTDTerminator& t = *terminator;
    model.setAccessory(std::move(terminator));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    p.thread.writeTerminatorRecord(&model, t, model.body(), out);
    // The writer reports the failure through the stream's error, so a caller has to ask check()
    // after the call.
    EXPECT_FALSE(out.check());
    EXPECT_NE(out.error().indexOf(QLatin1String("Model \"slanted\": the terminator's face is not perpendicular")), -1)
        << out.error().toStdString();
    // The face is examined before the first byte goes out, so not even the tag is left in the
    // file.
    EXPECT_EQ(buffer.data().size(), 0);
}
