// Waveguide-port records: port excitations (115) and port outputs (131)
// with their sub-records, read back by a parser that follows the record
// layout field by field.
#include <QBuffer>
#include <QDomDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "case_support.h"
#include "frame/CFDTDSingle.h"
#include "mesh/CaseStream.h"
#include "ports/CFDTDExcitationPort.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDPort.h"
#include "ports/PortFreqSettings.h"
#include "solver/base/Data_Stream.h"

namespace {

// ---- an independent reader of the two records ------------------------------------

struct Bytes {
    // Held by reference: the vector must outlive the reader.
    const std::vector<uint8_t>& b;
    std::size_t at = 0;
    // Sticky: once a read runs past the end or a separator is wrong it stays set, and the loops
    // below use it to stop.
    bool bad = false;
    bool more() const { return at < b.size(); }
    uint8_t u8()
    {
        if (at >= b.size()) {
            bad = true;
            return 0;
        }
        return b[at++];
    }
    // The cast restores the sign, so a stored 0xFF reads as -1.
    int i8() { return static_cast<int8_t>(u8()); }
    int i16()
    {
        // Two declarators in one declaration are evaluated in order, so the high byte is read
        // first: 01 2C gives 300. Both calls inside one expression would have no fixed order.
        const int hi = u8(), lo = u8();
        return static_cast<int16_t>((hi << 8) | lo);
    }
    int u16()
    {
        const int hi = u8(), lo = u8();
        return (hi << 8) | lo;
    }
    int32_t i32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | u8();
        return static_cast<int32_t>(v);
    }
    float f32()
    {
        const uint32_t v = static_cast<uint32_t>(i32());
        float f;
        // Copies the bit pattern; a numeric conversion of the integer would give a different
        // value.
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Consumes n bytes even when one is wrong, so the position still moves by the size the layout
    // gives.
    void ff(int n = 1)
    {
        for (int k = 0; k < n; ++k)
            if (u8() != 0xFF)
                bad = true;
    }
    std::string name()
    {
        const uint32_t n = static_cast<uint32_t>(i32());
        // A wrong length sets bad before the loop starts, so a misread count can't make it run
        // through the buffer.
        if (n != 256)
            bad = true;
        std::string s;
        for (uint32_t k = 0; k < n && !bad; ++k) {
            const char c = static_cast<char>(u8());
            // Drops the zero padding: a padded "wr90" comes back as 4 characters and an unnamed
            // record as an empty string.
            if (c)
                s += c;
        }
        return s;
    }
    // Looks for an optional sub-record. The tag is consumed when it matches; otherwise the
    // position stays for the next probe. Reaching the end of the bytes counts as absent, not as an
    // error.
    bool probe(int tag)
    {
        if (at < b.size() && b[at] == tag) {
            ++at;
            return true;
        }
        return false;
    }
};

// Holds either form of a mode: m and n are filled for an analytic TE or TM mode, components for a
// tabulated one. The -1 defaults show which fields were not read.
struct Mode {
    int kind = -1, index = -1, m = -1, n = -1;
    float cutoff = 0, normalisation = 0;
    std::vector<std::vector<float>> components;
};

// Flat image of a 115 or 131 record. The bools tell whether an optional sub-record was present;
// without it the fields that belong to it keep their defaults.
struct PortRecord {
    int tag = 0;
    std::string name;
    int hard = 0, axis = -1, positive = 0;
    float amplitude = 0;
    int bc[4] = {0, 0, 0, 0};
    int analytic = 0, shape = 0, orientation = 0;
    float centre[3] = {0, 0, 0}, width = 0, height = 0, radius = 0;
    int plane = 0, hCount = 0, vCount = 0, hStart = 0, vStart = 0;
    std::vector<Mode> modes;
    float delay = 0;
    bool differential = false, group = false, terminator = false, mask = false, shift = false, path = false;
    float diffAmplitude = 0, diffDelay = 0;
    int32_t groupId = 0;
    int terminatorFlag = 0;
    std::vector<int> hMask, vMask;
    int shiftMode = 0, shiftCells = 0;
    float shiftLength = 0;
    int pathCorners[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::array<int, 3>> loop;
};

void readModeBlock(Bytes& r, PortRecord& p, Mode& m)
{
    if (p.analytic) {
        // An analytic TEM mode has no block at all, not even a separator, so nothing may be
        // consumed here.
        if (m.kind == 2)
            return;
        m.m = r.i16();
        m.n = r.i16();
        m.cutoff = r.f32();
        m.normalisation = r.f32();
        r.ff();
        return;
    }
    // A tabulated TEM block starts directly with the normalisation; TE and TM have their cutoff in
    // front of it.
    if (m.kind != 2)
        m.cutoff = r.f32();
    m.normalisation = r.f32();
    r.ff();
    const int h = p.hCount, v = p.vCount;
    // TE: H1, H2, H3, E1, E2; TM: H1, H2, E3, E1, E2; TEM: E1, E2, H1, H2.
    std::vector<int> sizes;
    // h and v count grid lines, so a component along one direction has one sample less that way.
    // With h = v = 11 an edge component has 10 x 11 = 110 samples, one at the cell centres 10 x 10
    // = 100 and one on the nodes 11 x 11 = 121.
    if (m.kind == 0)
        sizes = {h * (v - 1), (h - 1) * v, (h - 1) * (v - 1), (h - 1) * v, h * (v - 1)};
    else if (m.kind == 1)
        sizes = {h * (v - 1), (h - 1) * v, h * v, (h - 1) * v, h * (v - 1)};
    else
        sizes = {(h - 1) * v, h * (v - 1), h * (v - 1), (h - 1) * v};
    for (int count : sizes) {
        std::vector<float> c;
        // The counts come from the window read earlier. Stopping on bad keeps a misread window
        // from filling the vector with zeros.
        for (int k = 0; k < count && !r.bad; ++k)
            c.push_back(r.f32());
        // One separator closes each component, so a component of the wrong size is noticed right
        // here and not at the end of the record.
        r.ff();
        m.components.push_back(std::move(c));
    }
}

// Reads one 115 or 131 record with every sub-record that follows it.
PortRecord readPortRecord(Bytes& r)
{
    PortRecord p;
    p.tag = r.u8();
    // An unknown tag ends the parse. This is also how a sub-record in the wrong order is caught:
    // its probe has passed, and its tag is then taken for the start of a new record.
    if (p.tag != 115 && p.tag != 131) {
        r.bad = true;
        return p;
    }
    p.name = r.name();
    // The hard flag belongs to excitations; an output goes straight on to the axis.
    if (p.tag == 115)
        p.hard = r.i8();
    p.axis = r.i8();
    p.positive = r.i8();
    r.ff();
    if (p.tag == 115) {
        p.amplitude = r.f32();
        r.ff();
    }
    for (int& c : p.bc)
        c = r.u8();
    p.analytic = r.i8();
    // The geometry exists for analytic ports alone. Shape 1 adds two widths and shape 2 a radius
    // and an orientation; for another value nothing is read between the centre and the separator.
    if (p.analytic) {
        p.shape = r.i8();
        r.ff();
        for (float& c : p.centre)
            c = r.f32();
        if (p.shape == 1) {
            p.width = r.f32();
            p.height = r.f32();
        } else if (p.shape == 2) {
            p.radius = r.f32();
            p.orientation = r.i8();
        }
        r.ff();
    }
    // The window on the grid: the index of the plane, the number of lines in both directions and
    // the first line of each. The sizes of the tables and masks further down follow from these
    // counts.
    p.plane = r.i16();
    p.hCount = r.i16();
    p.vCount = r.i16();
    p.hStart = r.i16();
    p.vStart = r.i16();
    r.ff();
    // An excitation holds exactly one mode without a count and puts the delay after it. An output
    // gives a count, and each of its modes ends with two more separators.
    if (p.tag == 115) {
        Mode m;
        m.kind = r.i8();
        m.index = r.i16();
        r.ff();
        readModeBlock(r, p, m);
        p.modes.push_back(m);
        p.delay = r.f32();
        r.ff(2);
    } else {
        const int n = r.i16();
        for (int k = 0; k < n && !r.bad; ++k) {
            Mode m;
            m.kind = r.i8();
            m.index = r.i16();
            r.ff();
            readModeBlock(r, p, m);
            r.ff(2);
            p.modes.push_back(m);
        }
    }
    // From here on the sub-records are optional and their order is fixed: 126, 127, 125, 143, 123.
    // Each probe is made once, so moving one of these blocks changes which streams are accepted.
    if (p.tag == 115 && r.probe(126)) {
        p.differential = true;
        p.diffAmplitude = r.f32();
        p.diffDelay = r.f32();
        r.ff(2);
    }
    if (p.tag == 115 && r.probe(127)) {
        p.group = true;
        p.groupId = r.i32();
        r.ff(2);
    }
    if (r.probe(125)) {
        p.terminator = true;
        p.terminatorFlag = r.i8();
        r.ff(2);
        // A tabulated port's terminator carries two edge masks, (h - 1) x v and h x (v - 1)
        // entries; an analytic one ends after its flag.
        if (!p.analytic) {
            p.mask = r.u8() == 124;
            for (int k = 0; k < (p.hCount - 1) * p.vCount; ++k)
                p.hMask.push_back(r.i8());
            r.ff();
            for (int k = 0; k < p.hCount * (p.vCount - 1); ++k)
                p.vMask.push_back(r.i8());
            r.ff();
            r.ff(2);
        }
    }
    if (p.tag == 115 && r.probe(143)) {
        p.shift = true;
        p.shiftMode = r.i8();
        // Read unsigned, unlike the window counts, so a large cell count does not turn negative.
        p.shiftCells = r.u16();
        p.shiftLength = r.f32();
        r.ff(2);
    }
    // No probe is made for an analytic port, so a 123 behind one would fail as an unknown record
    // tag.
    if (!p.analytic && r.probe(123)) {
        p.path = true;
        r.ff();
        for (int& c : p.pathCorners)
            c = r.i16();
        r.ff();
        // The number of loop points, three grid indices each.
        const int K = r.i16();
        for (int k = 0; k < K && !r.bad; ++k) {
            std::array<int, 3> q;
            for (int& c : q)
                c = r.i16();
            p.loop.push_back(q);
        }
        r.ff(2);
    }
    return p;
}

// Every record of the bytes; fails the test when a byte is left over or a
// separator is not where the layout puts it.
std::vector<PortRecord> readAll(const std::vector<uint8_t>& bytes)
{
    // Each turn consumes at least the tag byte while bytes are left, so the loop ends even on
    // garbage.
    Bytes r{bytes};
    std::vector<PortRecord> records;
    while (r.more() && !r.bad)
        records.push_back(readPortRecord(r));
    EXPECT_FALSE(r.bad) << "the records do not follow the layout (stopped at byte " << r.at << ")";
    EXPECT_EQ(r.at, bytes.size());
    return records;
}

// ---- projects ----------------------------------------------------------------------

void setLines(CaseTest::Project& p, std::vector<double> x, std::vector<double> y, std::vector<double> z,
              int padding)
{
    // The lines are stored first because the face positions below are read back from p.lines, not
    // from the moved-from arguments.
    p.lines[0] = std::move(x);
    p.lines[1] = std::move(y);
    p.lines[2] = std::move(z);
    const char* tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
    QString faces;
    // The tags list the three lower faces and then the three upper ones, so f and f - 3 pick the
    // axis: f = 4 is Y1 and takes the last y line. Seventeen digits carry a double through the
    // text unchanged, so the faces match the outer grid lines exactly.
    for (int f = 0; f < 6; ++f)
        faces += QStringLiteral("<%1 value=\"%2\" unit=\"3\" distance=\"%3\" condition=\"%4\"/>")
                     .arg(QLatin1String(tags[f]))
                     .arg(f < 3 ? p.lines[f].front() : p.lines[f - 3].back(), 0, 'g', 17)
                     .arg(padding)
                     .arg(padding > 0 ? 4 : 0);
    p.readDomain(
        QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"4\" pmlK=\"1\" pmlAlpha=\"0\">%1</Domain>")
            .arg(faces));
}

// The list owns the model and the returned pointer is a plain view of it, valid while the project
// keeps the model. The order of the calls is the order in the list.
CFDTDSingle* addModel(CaseTest::Project& p, const QString& name, const Modeller::Body& body, bool pec = false)
{
    auto model = std::make_unique<CFDTDSingle>(name);
    model->setBody(body);
    model->setPec(pec);
    CFDTDSingle* raw = model.get();
    p.models.appendOwned(std::move(model));
    return raw;
}

// A flat sheet at height z with its normal along z. The three points are a corner and the ends of
// the two sides that leave it. The steps are checked with EXPECT because the function returns a
// value.
Modeller::Body rectangleZ(double x0, double y0, double x1, double y1, double z)
{
    Modeller::Face face;
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makePlanarFace({x0, y0, z}, {x1, y0, z}, {x0, y1, z}, face).ok());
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

// A failed parse leaves just this helper, so the calling test goes on with the port as it was. The
// bool() cast accepts a plain bool as well as a result object that converts explicitly.
void readPort(CFDTDPort& port, const QString& xml)
{
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(xml))) << xml.toStdString();
    port.readXml(document.documentElement());
}

QString band(double fmin, double fmax)
{
    return QStringLiteral("<Frequency><Min value=\"%1\" unit=\"3\"/><Max value=\"%2\" unit=\"3\"/></Frequency>")
        .arg(fmin)
        .arg(fmax);
}

// Pairs of mode kind and index: kind 0 is TE, 1 is TM and 2 is TEM. The index counts from 0 within
// its kind, so {0, 1} is the second TE mode.
QString selection(const std::vector<std::pair<int, int>>& modes)
{
    QString s = QStringLiteral("<SelectModes>");
    for (const auto& [kind, index] : modes)
        s += QStringLiteral("<ModeIdx type=\"%1\" idx=\"%2\"/>").arg(kind).arg(index);
    return s + QStringLiteral("</SelectModes>");
}

// One tabulated table of one mode, rows x cols samples (column-major in
// the element) valued start, start + 1, ...
QString table(const char* tag, int rows, int cols, double cutoff, double start)
{
    QString s = QStringLiteral("<%1 num=\"1\" rows=\"%2\" cols=\"%3\"><Mode frequency=\"%4\">")
                    .arg(QLatin1String(tag))
                    .arg(rows)
                    .arg(cols)
                    .arg(cutoff);
    // Consecutive values make each sample distinct: 20 x 9 samples from 0 run up to 179.
    for (int k = 0; k < rows * cols; ++k)
        s += QStringLiteral("<Field value=\"%1\"/>").arg(start + k);
    return s + QStringLiteral("</Mode></%1>").arg(QLatin1String(tag));
}

// The bytes are filled in after a refusal too, so look at ok before parsing them.
struct Written {
    bool ok = false;
    std::string reason;
    std::vector<uint8_t> bytes;
};

// The records of one port instance written straight through the thread.
template <class Write>
Written writeWith(CaseTest::Project& p, Write write)
{
    // The project is connected, then the padding is settled and the boxes placed, before the
    // records are written. The tests expect the padding in the written line indices, so the domain
    // has to be ready by then.
    p.connect();
    p.domain.normalizePadding();
    p.domain.placeBoxes();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    write(out);
    Written w;
    // Asked after the writer has run: a port that can't be written is reported through the
    // stream's error, and the reason names the model.
    w.ok = out.check();
    w.reason = out.error().toStdString();
    const QByteArray& d = buffer.data();
    w.bytes.assign(d.begin(), d.end());
    return w;
}

Written excitation(CaseTest::Project& p, CFDTDSingle* model, CFDTDPort& port,
                   const CFDTDPreCalThread::PortExcitationValues& values, int copies = 0, bool groupsOn = false)
{
    return writeWith(p, [&](CaseStream& out) {
        // Index -1 stands for the body itself and the copies count from 0. Copies get half the
        // amplitude and 1 ns more delay but the same body here, so their records lie in the same
        // plane. With copies = 2 the writer is called three times.
        for (int i = -1; i < copies; ++i)
            p.thread.writePortExcitationRecords(model, port, values, model->body(), i, i < 0 ? 1.0 : 0.5,
                                                i < 0 ? 0.0 : 1e-9, out, groupsOn);
    });
}

// Goes through the object records, so the accessory set on the model decides whether a 115 or a
// 131 is written.
Written output(CaseTest::Project& p, CFDTDSingle* model)
{
    return writeWith(p, [&](CaseStream& out) { p.thread.writeObjectRecords(model, out, false); });
}

// WR-90 on a grid that spans it exactly, the face at z = 5 x 1.143 mm.
void wr90(CaseTest::Project& p, int padding = 0)
{
    std::vector<double> x = CaseTest::uniformLines(0, 1.143, 21);
    std::vector<double> y = CaseTest::uniformLines(0, 1.27, 9);
    setLines(p, x, y, CaseTest::uniformLines(0, 1.143, 11), padding);
}

// The coaxial port of the conductor-map tests moved to positive
// coordinates: tube 0 .. 12 mm (inside 1 .. 11), core 5 .. 7 mm, face at
// z = 5 mm.
CFDTDSingle* coax(CaseTest::Project& p, bool core, int padding)
{
    setLines(p, CaseTest::uniformLines(0, 1, 13), CaseTest::uniformLines(0, 1, 13), CaseTest::uniformLines(0, 1, 11),
             padding);
    Modeller::Body tube = block({0, 0, 0}, {12, 12, 10});
    // The hole sticks out 1 mm at both ends of the tube, so the cut goes right through and no end
    // faces coincide.
    Modeller::Body hole = block({1, 1, -1}, {11, 11, 11});
    // The second argument is the body that is changed: the hole is taken out of the tube.
    EXPECT_TRUE(Modeller::subtract(hole, tube).ok());
    addModel(p, QStringLiteral("tube"), tube, true);
    Modeller::Body face = rectangleZ(1, 1, 11, 11, 5);
    if (core) {
        addModel(p, QStringLiteral("core"), block({5, 5, 0}, {7, 7, 10}), true);
        // The core's cross-section is cut from the port face as well, which leaves a square ring.
        // Without a core the face stays a full 10 x 10 mm square.
        Modeller::Body c = rectangleZ(5, 5, 7, 7, 5);
        EXPECT_TRUE(Modeller::subtract(c, face).ok());
    }
    // The port comes last in the list, behind its conductors.
    return addModel(p, QStringLiteral("coax"), face);
}

// The TEM tables of a window of h x v lines.
QString temTables(int h, int v, int rowsOff = 0)
{
    // Four tables with one mode each. rowsOff enlarges TEME1 alone, so a caller can get a single
    // table that does not fit the window: with h = v = 11 and rowsOff = 1 it has 11 x 11 samples
    // instead of 10 x 11.
    return table("TEME1", h - 1 + rowsOff, v, 0, 1) + table("TEME2", h, v - 1, 0, 1) + table("TEMH1", h, v - 1, 0, 1) +
        table("TEMH2", h - 1, v, 0, 1);
}

} // namespace

TEST(WaveguidePortRecords, AnalyticWr90Te10CarriesItsIndicesCutoffAndNormalisation)
{
    CaseTest::Project p;
    wr90(p);
    CFDTDSingle* model = addModel(p, QStringLiteral("wr90"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
    CFDTDPort port;
    readPort(port, QStringLiteral("<PortExcitation analytic=\"1\" positive=\"1\">%1%2</PortExcitation>")
                       .arg(band(5, 18), selection({{0, 0}})));
    CFDTDPreCalThread::PortExcitationValues values;
    values.amplitude = 2.0;
    values.delay = 1e-10;
    const Written w = excitation(p, model, port, values);
    ASSERT_TRUE(w.ok) << w.reason;
    const std::vector<PortRecord> r = readAll(w.bytes);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tag, 115);
    EXPECT_EQ(r[0].name, "wr90");
    EXPECT_EQ(r[0].axis, 2);
    EXPECT_EQ(r[0].positive, 1);
    EXPECT_FLOAT_EQ(r[0].amplitude, 2.0f);
    EXPECT_EQ(r[0].shape, 1);
    EXPECT_FLOAT_EQ(r[0].width, 22.86f);
    EXPECT_FLOAT_EQ(r[0].height, 10.16f);
    EXPECT_EQ((std::array<int, 5>{r[0].plane, r[0].hCount, r[0].vCount, r[0].hStart, r[0].vStart}),
              (std::array<int, 5>{5, 21, 9, 0, 0}));
    ASSERT_EQ(r[0].modes.size(), 1u);
    EXPECT_EQ(r[0].modes[0].m, 1);
    EXPECT_EQ(r[0].modes[0].n, 0);
    // Dividing by the expected value makes the tolerance relative. The cutoff of TE10 is close to
    // c / 2a, about 6.557 GHz for a = 22.86 mm.
    EXPECT_NEAR(r[0].modes[0].cutoff / 6.556907e9f, 1.0, 1e-6);
    // The expected value equals a x b / 2 in metres: 0.02286 x 0.01016 / 2 = 1.161288e-4.
    EXPECT_NEAR(r[0].modes[0].normalisation / 1.161288e-4f, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(r[0].delay, 1e-10f);
    EXPECT_FALSE(r[0].terminator || r[0].shift || r[0].differential || r[0].group);
}

// The mode computation of an analytic port walks the model list; a caller
// walking the same list finds its cursor back on the port's model.
TEST(WaveguidePortRecords, AnalyticPortPutsTheModelListCursorBack)
{
    CaseTest::Project p;
    wr90(p);
    // This model and the one after the port start at x = 30 mm, beyond the last grid line at 22.86
    // mm. They are there to give the list neighbours on both sides of the port.
    addModel(p, QStringLiteral("before"), block({30, 0, 0}, {31, 1, 1}));
    CFDTDSingle* model = addModel(p, QStringLiteral("wr90"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
    CFDTDSingle* after = addModel(p, QStringLiteral("after"), block({30, 2, 0}, {31, 3, 1}));
    auto accessory = std::make_unique<CFDTDOutputPort>();
    readPort(*accessory, QStringLiteral("<PortOutput analytic=\"1\" positive=\"1\">%1%2</PortOutput>")
                             .arg(band(5, 18), selection({{0, 0}})));
    model->setAccessory(std::move(accessory));
    const Written w = writeWith(p, [&](CaseStream& out) {
        // A failed ASSERT leaves the lambda, not the test. The record count checked at the end
        // then fails too, since nothing was written.
        ASSERT_EQ(p.models.indexOf(model), 1);
        p.thread.writeObjectRecords(model, out, false);
        // With the cursor back on index 1 the next model is the one at index 2. A cursor left
        // wherever the mode computation stopped would not lead there.
        EXPECT_EQ(p.models.next(), after);
    });
    ASSERT_TRUE(w.ok) << w.reason;
    EXPECT_EQ(readAll(w.bytes).size(), 1u);
}

TEST(WaveguidePortRecords, ExcitationWritesTheFirstModeAndTheOutputAllOfThem)
{
    CaseTest::Project p;
    wr90(p);
    // Starts in the middle of the opening tag, so the excitation and the output get the same
    // attributes, band and modes and differ in the element name alone.
    const QString xml = QStringLiteral("analytic=\"1\" positive=\"1\" terminator=\"1\">%1%2")
                            .arg(band(5, 18), selection({{0, 0}, {0, 1}, {1, 0}}));
    CFDTDSingle* model = addModel(p, QStringLiteral("exc"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
    CFDTDPort port;
    readPort(port, QStringLiteral("<PortExcitation ") + xml + QStringLiteral("</PortExcitation>"));
    const Written e = excitation(p, model, port, CFDTDPreCalThread::PortExcitationValues());
    ASSERT_TRUE(e.ok) << e.reason;
    const std::vector<PortRecord> r1 = readAll(e.bytes);
    ASSERT_EQ(r1.size(), 1u);
    ASSERT_EQ(r1[0].modes.size(), 1u);
    EXPECT_EQ(r1[0].modes[0].kind, 0);
    EXPECT_EQ(r1[0].modes[0].index, 0);
    // An analytic port's terminator has no mask.
    EXPECT_TRUE(r1[0].terminator);
    EXPECT_FALSE(r1[0].mask);

    // A project of its own, so the output record can't be affected by the first write.
    CaseTest::Project q;
    wr90(q);
    CFDTDSingle* out = addModel(q, QStringLiteral("out"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
    auto accessory = std::make_unique<CFDTDOutputPort>();
    readPort(*accessory, QStringLiteral("<PortOutput ") + xml + QStringLiteral("</PortOutput>"));
    out->setAccessory(std::move(accessory));
    const Written o = output(q, out);
    ASSERT_TRUE(o.ok) << o.reason;
    const std::vector<PortRecord> r2 = readAll(o.bytes);
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0].tag, 131);
    ASSERT_EQ(r2[0].modes.size(), 3u);
    // TE index 1 is m = 2, n = 0: its cutoff of about 13.1 GHz lies below the 14.8 GHz of m = 0, n
    // = 1. The TM mode with index 0 is m = 1, n = 1. The order is that of the selection.
    EXPECT_EQ((std::array<int, 3>{r2[0].modes[0].m, r2[0].modes[1].m, r2[0].modes[2].m}), (std::array<int, 3>{1, 2, 1}));
    EXPECT_EQ((std::array<int, 3>{r2[0].modes[0].n, r2[0].modes[1].n, r2[0].modes[2].n}), (std::array<int, 3>{0, 0, 1}));
    EXPECT_EQ(r2[0].modes[2].kind, 1);
    EXPECT_TRUE(r2[0].terminator);
}

// A model whose accessory is a port source: the object records write its
// port excitation with the source's amplitude and delay.
TEST(WaveguidePortRecords, APortSourceAccessoryWritesItsExcitation)
{
    CaseTest::Project p;
    wr90(p);
    CFDTDSingle* model = addModel(p, QStringLiteral("src"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
    auto accessory = std::make_unique<CFDTDExcitationPort>();
    readPort(*accessory, QStringLiteral("<PortExcitation amp=\"2.5\" analytic=\"1\" positive=\"1\">%1%2</PortExcitation>")
                             .arg(band(5, 18), selection({{0, 0}})));
    // Checks the parsed amplitude first, so a failure further down points at the writing and not
    // at the XML.
    ASSERT_DOUBLE_EQ(accessory->amplitude(), 2.5);
    model->setAccessory(std::move(accessory));
    const Written w = output(p, model);
    ASSERT_TRUE(w.ok) << w.reason;
    const std::vector<PortRecord> r = readAll(w.bytes);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tag, 115);
    EXPECT_EQ(r[0].name, "src");
    EXPECT_FLOAT_EQ(r[0].amplitude, 2.5f);
    ASSERT_EQ(r[0].modes.size(), 1u);
    EXPECT_EQ(r[0].modes[0].m, 1);
    EXPECT_EQ(r[0].modes[0].n, 0);
}

TEST(WaveguidePortRecords, CopiesOfAnAnalyticPortOnlyAndTheOutputShiftRule)
{
    // A shift below 2 cells would measure within reach of the source: the
    // port is refused, naming its model; mode 1 with no length writes no
    // shift, so its cell count does not matter.
    struct Case {
        bool analytic;
        int mode, cells;
        int records;
        bool shift;
        bool refused = false;
    };
    // With shift mode 0, 4 cells write no 143 sub-record while 2 and 5 cells do; mode 2 writes it
    // for 4 cells as well. Three records are the body and its two copies, and the tabulated port
    // gets one, without copies.
    const Case cases[] = {
        {true, 0, 4, 3, false},
        {true, 0, 5, 3, true},
        {true, 2, 4, 3, true},
        {false, 0, 4, 1, false},
        {true, 0, 2, 3, true},
        {true, 0, 1, 0, true, true},
        {true, 0, 0, 0, true, true},
        {true, 2, 1, 0, true, true},
        {false, 0, 1, 0, true, true},
        {true, 1, 1, 3, false},
    };
    for (const Case& c : cases) {
        CaseTest::Project p;
        wr90(p);
        CFDTDSingle* model = addModel(p, QStringLiteral("p"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
        CFDTDPort port;
        // One TE mode on the window of 21 x 9 lines: 20 samples where a component lies along the
        // first direction, 8 where it lies along the second and 20 x 8 at the cell centres. A
        // table of another size would have the port refused before the shift matters.
        const QString tables = table("TEE1", 20, 9, 7e9, 0) + table("TEE2", 21, 8, 7e9, 0) +
            table("TEH1", 21, 8, 7e9, 0) + table("TEH2", 20, 9, 7e9, 0) + table("TEH3", 20, 8, 7e9, 0);
        readPort(port, c.analytic ? QStringLiteral("<PortExcitation analytic=\"1\" positive=\"1\">%1%2</PortExcitation>")
                                        .arg(band(5, 18), selection({{0, 0}}))
                                  : QStringLiteral("<PortExcitation analytic=\"0\" positive=\"1\"><ModeDistribution>%1"
                                                   "</ModeDistribution>%2</PortExcitation>")
                                        .arg(tables, selection({{0, 0}})));
        CFDTDPreCalThread::PortExcitationValues values;
        values.shiftMode = c.mode;
        values.shiftCells = c.cells;
        const Written w = excitation(p, model, port, values, 2);
        // For a refused row the test looks at the message: it has to give the model and the cell
        // count. The records and shift columns of such a row are not used.
        if (c.refused) {
            EXPECT_FALSE(w.ok) << c.mode << " " << c.cells;
            EXPECT_NE(w.reason.find("Model \"p\""), std::string::npos) << w.reason;
            EXPECT_NE(w.reason.find(QStringLiteral("OutShift of %1 cell(s)").arg(c.cells).toStdString()),
                      std::string::npos)
                << w.reason;
            continue;
        }
        ASSERT_TRUE(w.ok) << w.reason;
        const std::vector<PortRecord> r = readAll(w.bytes);
        // Compares signed with signed; the count in the table is an int.
        ASSERT_EQ(static_cast<int>(r.size()), c.records) << c.analytic << c.mode << c.cells;
        EXPECT_EQ(r[0].name, "p");
        for (std::size_t k = 0; k < r.size(); ++k) {
            EXPECT_EQ(r[k].shift, c.shift) << c.mode << " " << c.cells;
            // Copies carry an empty name, which tells them apart from the record of the body.
            if (k > 0) {
                EXPECT_EQ(r[k].name, "");
            }
        }
        if (c.shift) {
            EXPECT_EQ(r[0].shiftCells, c.cells);
        }
        if (!c.analytic) {
            // A tabulated TE mode has five components, and its cutoff is the frequency given with
            // the tables.
            ASSERT_EQ(r[0].modes[0].components.size(), 5u);
            EXPECT_FLOAT_EQ(r[0].modes[0].cutoff, 7e9f);
        }
    }
}

// A port ended in its terminator box measures inside the box: a shift past
// its 15 cells is refused, naming the model; without the terminator the
// same shift is written.
TEST(WaveguidePortRecords, ATerminatedPortsShiftStaysInItsBox)
{
    struct Case {
        bool terminator;
        int cells;
        bool refused;
    };
    // The limit from both sides: 15 cells still fit the box, 16 are refused with a terminator and
    // accepted without one.
    for (const Case& c : {Case{true, 15, false}, Case{true, 16, true}, Case{false, 16, false}}) {
        CaseTest::Project p;
        wr90(p);
        CFDTDSingle* model = addModel(p, QStringLiteral("p"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
        CFDTDPort port;
        readPort(port, QStringLiteral("<PortExcitation analytic=\"1\" positive=\"1\" terminator=\"%1\">%2%3"
                                      "</PortExcitation>")
                           .arg(c.terminator ? 1 : 0)
                           .arg(band(5, 18), selection({{0, 0}})));
        CFDTDPreCalThread::PortExcitationValues values;
        // Mode 0 is enough here: 15 and 16 differ from the 4 cells for which that mode leaves the
        // sub-record out.
        values.shiftMode = 0;
        values.shiftCells = c.cells;
        const Written w = excitation(p, model, port, values);
        if (c.refused) {
            EXPECT_FALSE(w.ok) << c.cells;
            EXPECT_NE(w.reason.find("Model \"p\""), std::string::npos) << w.reason;
            EXPECT_NE(w.reason.find("OutShift of 16 cells reaches past its terminator box"), std::string::npos)
                << w.reason;
            continue;
        }
        ASSERT_TRUE(w.ok) << c.terminator << " " << c.cells << ": " << w.reason;
        const std::vector<PortRecord> r = readAll(w.bytes);
        ASSERT_FALSE(r.empty());
        EXPECT_TRUE(r[0].shift);
        EXPECT_EQ(r[0].shiftCells, c.cells);
        EXPECT_EQ(r[0].terminator, c.terminator);
    }
}

TEST(WaveguidePortRecords, GuideWidthsAndTheCircleRadius)
{
    {
        CaseTest::Project p;
        // Lines at 0 .. 10 and 0 .. 5 mm, so the sheet fills the grid. The cutoff of the first TE
        // mode is about 15 GHz, inside the band of 10 to 20 GHz given below.
        setLines(p, CaseTest::uniformLines(0, 1, 11), CaseTest::uniformLines(0, 1, 6), CaseTest::uniformLines(0, 1, 5),
                 0);
        CFDTDSingle* model = addModel(p, QStringLiteral("r"), rectangleZ(0, 0, 10, 5, 2));
        CFDTDPort port;
        readPort(port, QStringLiteral("<PortExcitation analytic=\"1\" positive=\"1\">%1%2</PortExcitation>")
                           .arg(band(10, 20), selection({{0, 0}})));
        const Written w = excitation(p, model, port, CFDTDPreCalThread::PortExcitationValues());
        ASSERT_TRUE(w.ok) << w.reason;
        const std::vector<PortRecord> r = readAll(w.bytes);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].shape, 1);
        EXPECT_FLOAT_EQ(r[0].width, 10.0f);
        EXPECT_FLOAT_EQ(r[0].height, 5.0f);
        // For a rectangle the centre field holds the corner of the guide: (0, 0) here, where the
        // middle would be (5, 2.5). For the circle below it is the real centre.
        EXPECT_FLOAT_EQ(r[0].centre[0], 0.0f);
        EXPECT_FLOAT_EQ(r[0].centre[1], 0.0f);
    }
    {
        CaseTest::Project p;
        // The lines run from -6 to 6 mm in steps of 0.5, which leaves 1 mm around the disc of
        // radius 5.
        setLines(p, CaseTest::uniformLines(-6, 0.5, 25), CaseTest::uniformLines(-6, 0.5, 25),
                 CaseTest::uniformLines(0, 1, 5), 0);
        Modeller::Face face;
        Modeller::Body disc;
        ASSERT_TRUE(Modeller::makePlanarDisk({0, 0, 2}, {0, 0, 1}, 5, face).ok());
        ASSERT_TRUE(Modeller::makeBodyFromFaces({face}, disc).ok());
        CFDTDSingle* model = addModel(p, QStringLiteral("c"), disc);
        CFDTDPort port;
        readPort(port, QStringLiteral("<PortExcitation analytic=\"1\" positive=\"1\">%1%2</PortExcitation>")
                           .arg(band(10, 40), selection({{0, 0}})));
        const Written w = excitation(p, model, port, CFDTDPreCalThread::PortExcitationValues());
        ASSERT_TRUE(w.ok) << w.reason;
        const std::vector<PortRecord> r = readAll(w.bytes);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].shape, 2);
        EXPECT_NEAR(r[0].radius, 5.0f, 1e-5);
        // Compared with what the port itself reports after the write, not with a fixed number.
        EXPECT_EQ(r[0].orientation, port.circleSymmetry());
        EXPECT_NEAR(r[0].centre[0], 0.0f, 1e-5);
        EXPECT_NEAR(r[0].centre[1], 0.0f, 1e-5);
    }
}

TEST(WaveguidePortRecords, CoaxialTemPortCarriesItsPathWithTheBasesAndPadding)
{
    struct Case {
        bool core;
        bool path;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        CaseTest::Project p;
        const int pad = 3;
        // The case without a core has the same tube and the same window. It lacks an inner
        // conductor, so there is nothing to lead a voltage path to.
        CFDTDSingle* model = coax(p, c.core, pad);
        auto accessory = std::make_unique<CFDTDOutputPort>();
        readPort(*accessory,
                 QStringLiteral("<PortOutput analytic=\"0\" positive=\"1\" terminator=\"1\" vc=\"1\">"
                                "<Boundary bc1N=\"2\" bc1P=\"2\" bc2N=\"2\" bc2P=\"2\"/><ModeDistribution>%1"
                                "</ModeDistribution>%2</PortOutput>")
                     .arg(temTables(11, 11), selection({{2, 0}})));
        model->setAccessory(std::move(accessory));
        const Written w = output(p, model);
        ASSERT_TRUE(w.ok) << w.reason;
        const std::vector<PortRecord> r = readAll(w.bytes);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ((std::array<int, 5>{r[0].plane, r[0].hCount, r[0].vCount, r[0].hStart, r[0].vStart}),
                  (std::array<int, 5>{5 + pad, 11, 11, 1 + pad, 1 + pad}));
        ASSERT_EQ(r[0].modes.size(), 1u);
        EXPECT_EQ(r[0].modes[0].components.size(), 4u);
        // Tabulated with a terminator: the mask of the face's outside (the
        // core's hole).
        EXPECT_TRUE(r[0].mask);
        // 10 x 11 edges along the first direction of the window.
        EXPECT_EQ(r[0].hMask.size(), 110u);
        ASSERT_EQ(r[0].path, c.path);
        if (!c.path)
            continue;
        // First line of the window and its plane, padding included: 4, 4 and 8. The expected
        // indices below are offsets from these.
        const int bx = 1 + pad, by = 1 + pad, bz = 5 + pad;
        // The path follows the line at x = 5 mm, window offset 4, which is the left edge of the
        // core. It runs from the tube wall at y = 1 mm up to the core at y = 5 mm, so from (8, 4,
        // 8) to (8, 8, 8).
        EXPECT_EQ((std::array<int, 6>{r[0].pathCorners[0], r[0].pathCorners[1], r[0].pathCorners[2],
                                      r[0].pathCorners[3], r[0].pathCorners[4], r[0].pathCorners[5]}),
                  (std::array<int, 6>{4 + bx, by, bz, 4 + bx, 4 + by, bz}));
        // The core covers the offsets 4 to 6. A closed loop around the offsets 4 to 7 in both
        // directions has 4 x 3 = 12 points, and each must lie in the port's plane.
        ASSERT_EQ(r[0].loop.size(), 12u);
        for (const auto& q : r[0].loop) {
            EXPECT_EQ(q[2], bz);
            EXPECT_TRUE(q[0] >= 4 + bx && q[0] <= 7 + bx && q[1] >= 4 + by && q[1] <= 7 + by);
        }
    }
}

// Two PEC rods in an open window. Side by side, a straight voltage path
// joins them and 123 is written; placed diagonally, neither lies in a row
// or column of the other, the path's ends coincide and no 123 is written,
// though the loop around the second rod exists.
TEST(WaveguidePortRecords, TemPathWithEqualEndsWritesNo123)
{
    struct Case {
        double bx, by;
        bool path;
    };
    for (const Case& c : {Case{8, 2, true}, Case{8, 8, false}}) {
        CaseTest::Project p;
        setLines(p, CaseTest::uniformLines(0, 1, 13), CaseTest::uniformLines(0, 1, 13),
                 CaseTest::uniformLines(0, 1, 11), 0);
        addModel(p, QStringLiteral("a"), block({2, 2, 0}, {4, 4, 10}), true);
        addModel(p, QStringLiteral("b"), block({c.bx, c.by, 0}, {c.bx + 2, c.by + 2, 10}), true);
        Modeller::Body face = rectangleZ(1, 1, 11, 11, 5);
        // The rods' cross-sections are cut from the port face, so it has two holes where the
        // conductors pass through.
        for (Modeller::Body rod : {rectangleZ(2, 2, 4, 4, 5), rectangleZ(c.bx, c.by, c.bx + 2, c.by + 2, 5)})
            ASSERT_TRUE(Modeller::subtract(rod, face).ok());
        CFDTDSingle* model = addModel(p, QStringLiteral("pair"), face);
        auto accessory = std::make_unique<CFDTDOutputPort>();
        readPort(*accessory, QStringLiteral("<PortOutput analytic=\"0\" positive=\"1\" vc=\"1\">"
                                            "<Boundary bc1N=\"2\" bc1P=\"2\" bc2N=\"2\" bc2P=\"2\"/>"
                                            "<ModeDistribution>%1</ModeDistribution>%2</PortOutput>")
                                 .arg(temTables(11, 11), selection({{2, 0}})));
        model->setAccessory(std::move(accessory));
        const Written w = output(p, model);
        ASSERT_TRUE(w.ok) << w.reason;
        const std::vector<PortRecord> r = readAll(w.bytes);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ((std::array<int, 3>{r[0].hCount, r[0].vCount, r[0].plane}), (std::array<int, 3>{11, 11, 5}));
        EXPECT_EQ(r[0].path, c.path) << c.bx << ", " << c.by;
        if (c.path) {
            // Along a row of y = 2 .. 4 from the first rod's edge on line x = 4 to the second's on x = 8.
            EXPECT_EQ(r[0].pathCorners[0], 4);
            EXPECT_EQ(r[0].pathCorners[3], 8);
            // Equal second coordinates at both ends make the path straight.
            EXPECT_EQ(r[0].pathCorners[1], r[0].pathCorners[4]);
            EXPECT_FALSE(r[0].loop.empty());
        }
    }
}

TEST(WaveguidePortRecords, PortsThatCannotBeWrittenStopTheCaseNamingTheModel)
{
    struct Case {
        const char* what;
        const char* expected;
    };
    // The expected text is a fragment of the refusal; the model's name is checked on its own for
    // each row.
    const Case cases[] = {
        {"mode beyond", "mode 7"},
        {"table size", "TEME1 holds 11 x 11"},
        {"slanted", "not perpendicular"},
    };
    for (const Case& c : cases) {
        CaseTest::Project p;
        CFDTDSingle* model = nullptr;
        QString xml;
        if (std::string(c.what) == "slanted") {
            setLines(p, CaseTest::uniformLines(0, 1, 11), CaseTest::uniformLines(0, 1, 11),
                     CaseTest::uniformLines(0, 1, 11), 0);
            Modeller::Face face;
            Modeller::Body body;
            // z rises from 1 to 5 along x, so the face's normal is not along a grid axis and there
            // is no single plane index to write.
            ASSERT_TRUE(Modeller::makePlanarFace({1, 1, 1}, {5, 1, 5}, {1, 5, 1}, face).ok());
            ASSERT_TRUE(Modeller::makeBodyFromFaces({face}, body).ok());
            model = addModel(p, QStringLiteral("bad"), body);
            xml = QStringLiteral("analytic=\"1\">%1%2").arg(band(5, 40), selection({{0, 0}}));
        } else {
            model = coax(p, true, 0);
            // coax() names its model "coax"; the new name lets the three cases share one check.
            model->setName(QStringLiteral("bad"));
            const bool beyond = std::string(c.what) == "mode beyond";
            // The tables hold one mode, so index 7 doesn't exist. In the other case index 0 is
            // fine but TEME1 has 11 rows where the 11 lines allow 10.
            xml = QStringLiteral("analytic=\"0\" vc=\"1\"><ModeDistribution>%1</ModeDistribution>%2")
                      .arg(temTables(11, 11, beyond ? 0 : 1), selection({{2, beyond ? 7 : 0}}));
        }
        auto accessory = std::make_unique<CFDTDOutputPort>();
        readPort(*accessory, QStringLiteral("<PortOutput ") + xml + QStringLiteral("</PortOutput>"));
        model->setAccessory(std::move(accessory));
        const Written w = output(p, model);
        EXPECT_FALSE(w.ok) << c.what;
        EXPECT_NE(w.reason.find("Model \"bad\""), std::string::npos) << w.reason;
        EXPECT_NE(w.reason.find(c.expected), std::string::npos) << w.reason;
    }
}

TEST(WaveguidePortRecords, EveryKindWithEverySubRecordReadsBackInTheReadersOrder)
{
    struct Case {
        const char* kind;
        int modeKind;
        bool analytic;
    };
    // The kinds together take the parser through both guide shapes and the three sets of tabulated
    // components, with the optional sub-records switched on.
    const Case cases[] = {
        {"analytic rectangle", 0, true}, {"analytic circle", 1, true}, {"tabulated TE", 0, false},
        {"tabulated TM", 1, false},      {"tabulated TEM", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CaseTest::Project p;
        CFDTDSingle* model = nullptr;
        QString xml;
        // The attribute "vc" is set for each kind, including those that must not write a path, so
        // the check on 123 below covers both outcomes.
        const QString head = QStringLiteral("<PortExcitation positive=\"1\" terminator=\"1\" vc=\"1\" analytic=\"%1\">")
                                 .arg(c.analytic ? 1 : 0);
        if (std::string(c.kind) == "analytic circle") {
            setLines(p, CaseTest::uniformLines(-6, 0.5, 25), CaseTest::uniformLines(-6, 0.5, 25),
                     CaseTest::uniformLines(0, 1, 5), 0);
            Modeller::Face face;
            Modeller::Body disc;
            ASSERT_TRUE(Modeller::makePlanarDisk({0, 0, 2}, {0, 0, 1}, 5, face).ok());
            ASSERT_TRUE(Modeller::makeBodyFromFaces({face}, disc).ok());
            model = addModel(p, QStringLiteral("port"), disc);
            // The lowest TM mode of a circle with a radius of 5 mm has its cutoff near 23 GHz,
            // which the band of 10 to 40 GHz includes.
            xml = head + band(10, 40) + selection({{c.modeKind, 0}});
        } else if (c.analytic) {
            wr90(p);
            model = addModel(p, QStringLiteral("port"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
            xml = head + band(5, 18) + selection({{c.modeKind, 0}});
        } else {
            // The coaxial window: 11 x 11 lines.
            model = coax(p, true, 2);
            const int h = 11, v = 11;
            QString tables;
            // The E tables come first in the XML, but the record puts the H components in front.
            // The third component differs between the kinds: H3 of a TE mode has cell-centre
            // samples (10 x 10), E3 of a TM mode has node samples (11 x 11).
            if (c.modeKind == 0)
                tables = table("TEE1", h - 1, v, 7e9, 0) + table("TEE2", h, v - 1, 7e9, 0) +
                    table("TEH1", h, v - 1, 7e9, 0) + table("TEH2", h - 1, v, 7e9, 0) +
                    table("TEH3", h - 1, v - 1, 7e9, 0);
            else if (c.modeKind == 1)
                tables = table("TME1", h - 1, v, 8e9, 0) + table("TME2", h, v - 1, 8e9, 0) +
                    table("TME3", h, v, 8e9, 0) + table("TMH1", h, v - 1, 8e9, 0) + table("TMH2", h - 1, v, 8e9, 0);
            else
                tables = temTables(h, v);
            xml = head + QStringLiteral("<ModeDistribution>%1</ModeDistribution>").arg(tables) +
                selection({{c.modeKind, 0}});
        }
        CFDTDPort port;
        readPort(port, xml + QStringLiteral("</PortExcitation>"));
        // The amplitudes, delays and ids differ from each other, so two swapped fields can't go
        // unnoticed.
        CFDTDPreCalThread::PortExcitationValues values;
        values.hard = true;
        values.amplitude = 1.5;
        values.diffAmplitude = -1.0;
        values.delay = 2e-10;
        values.diffDelay = 3e-10;
        values.group = 7;
        values.shiftMode = 2;
        values.shiftCells = 6;
        // The last argument switches the groups on; the group number alone is not what this test
        // relies on for its 127.
        const Written w = excitation(p, model, port, values, 0, true);
        ASSERT_TRUE(w.ok) << w.reason;
        const std::vector<PortRecord> r = readAll(w.bytes);
        ASSERT_EQ(r.size(), 1u);
        const PortRecord& q = r[0];
        EXPECT_EQ(q.hard, 1);
        EXPECT_FLOAT_EQ(q.amplitude, 1.5f);
        EXPECT_FLOAT_EQ(q.delay, 2e-10f);
        EXPECT_EQ(q.analytic, c.analytic ? 1 : 0);
        ASSERT_EQ(q.modes.size(), 1u);
        EXPECT_EQ(q.modes[0].kind, c.modeKind);
        EXPECT_TRUE(q.differential);
        EXPECT_FLOAT_EQ(q.diffAmplitude, -1.0f);
        EXPECT_FLOAT_EQ(q.diffDelay, 3e-10f);
        EXPECT_TRUE(q.group);
        EXPECT_EQ(q.groupId, 7);
        EXPECT_TRUE(q.terminator);
        EXPECT_EQ(q.terminatorFlag, 1);
        EXPECT_EQ(q.mask, !c.analytic);
        EXPECT_TRUE(q.shift);
        EXPECT_EQ(q.shiftMode, 2);
        EXPECT_EQ(q.shiftCells, 6);
        // Only the single TEM mode with "vc" has a path.
        EXPECT_EQ(q.path, c.modeKind == 2 && !c.analytic);
        if (!c.analytic) {
            EXPECT_EQ(q.modes[0].components.size(), c.modeKind == 2 ? 4u : 5u);
            if (c.modeKind != 2) {
                EXPECT_FLOAT_EQ(q.modes[0].cutoff, c.modeKind == 0 ? 7e9f : 8e9f);
            }
            // The core's hole lies outside the face: its 6 + 6 inner edges.
            EXPECT_EQ(std::count(q.hMask.begin(), q.hMask.end(), 1), 6);
            EXPECT_EQ(std::count(q.vMask.begin(), q.vMask.end(), 1), 6);
        } else {
            EXPECT_EQ(q.shape, std::string(c.kind) == "analytic circle" ? 2 : 1);
            // The exact values are tested with WR-90 above. Here it is enough that both were
            // computed, since a block read at a shifted position would hardly give two positive
            // numbers.
            EXPECT_GT(q.modes[0].cutoff, 0.0f);
            EXPECT_GT(q.modes[0].normalisation, 0.0f);
        }
    }
}

TEST(WaveguidePortRecords, ACopyOfAnAnalyticPortIsPlacedWhereTheCopyLies)
{
    CaseTest::Project p;
    wr90(p);
    CFDTDSingle* model = addModel(p, QStringLiteral("wr90"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
    Modeller::Body moved;
    // The transform changes its argument in place. Working on a copy leaves the model's own body
    // where it is, so the first record stays in plane 5.
    ASSERT_TRUE(Modeller::copyBody(model->body(), moved).ok());
    ASSERT_TRUE(Modeller::transformEntity(moved, Modeller::Transform::translation(Modeller::Vec3(0, 0, 3 * 1.143))).ok());
    CFDTDPort port;
    readPort(port, QStringLiteral("<PortExcitation analytic=\"1\" positive=\"1\">%1%2</PortExcitation>")
                       .arg(band(5, 18), selection({{0, 0}})));
    CFDTDPreCalThread::PortExcitationValues values;
    values.amplitude = 2.0;
    values.delay = 1e-10;
    const Written w = writeWith(p, [&](CaseStream& out) {
        p.thread.writePortExcitationRecords(model, port, values, model->body(), -1, 1.0, 0.0, out, false);
        // The same model and port as in the first call; the body passed in decides where the
        // record is placed.
        p.thread.writePortExcitationRecords(model, port, values, moved, 0, 0.5, 1e-9, out, false);
    });
    ASSERT_TRUE(w.ok) << w.reason;
    const std::vector<PortRecord> r = readAll(w.bytes);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].plane, 5);
    // 5 + 3 = 8: the copy moved by three cells of 1.143 mm.
    EXPECT_EQ(r[1].plane, 8);
    EXPECT_EQ(r[1].name, "");
    // The copy's factor scales the amplitude, 2 x 0.5 = 1, and its delay is added, 0.1 ns + 1 ns =
    // 1.1 ns.
    EXPECT_FLOAT_EQ(r[1].amplitude, 1.0f);
    EXPECT_FLOAT_EQ(r[1].delay, 1.1e-9f);
    // The guide's corner follows the copy.
    EXPECT_FLOAT_EQ(r[0].centre[2], static_cast<float>(5 * 1.143));
    EXPECT_NEAR(r[1].centre[2], 8 * 1.143, 1e-4);
    EXPECT_EQ(r[1].modes[0].m, 1);
    // Moving the guide along its axis leaves the cross-section unchanged, so the cutoff stays the
    // same.
    EXPECT_FLOAT_EQ(r[1].modes[0].cutoff, r[0].modes[0].cutoff);
}

// A case whose only port is a waveguide port (a port source or a port
// output) carries the port frequencies (record 186) after its port
// records: without them the solver evaluates no S-parameter.
TEST(WaveguidePortRecords, AWaveguidePortAloneBringsThePortFrequencies)
{
    struct Row {
        const char* what;
        bool source;
    };
    // The settings are global, so they are saved here and put back at the end for the tests that
    // follow. Starting from a default object keeps values of an earlier test out of the fields not
    // set below.
    const PortFreqSettings saved = portFreqSettings;
    portFreqSettings = PortFreqSettings();
    portFreqSettings.from = 8;
    portFreqSettings.to = 12;
    portFreqSettings.num = 5;
    portFreqSettings.unit = 3;
    for (const Row& row : {Row{"port source", true}, Row{"port output", false}}) {
        // The same grid without a model. Its bytes are the part that the case with the port must
        // begin with, up to the last three bytes, which close the case.
        CaseTest::Project bare;
        wr90(bare);
        const std::vector<uint8_t> prefix = bare.write();
        ASSERT_GT(prefix.size(), 3u) << row.what;

        CaseTest::Project p;
        wr90(p);
        CFDTDSingle* model = addModel(p, QStringLiteral("wg"), rectangleZ(0, 0, 22.86, 10.16, 5 * 1.143));
        const QString xml = QStringLiteral("analytic=\"1\" amp=\"1\" positive=\"1\">%1%2").arg(band(5, 18), selection({{0, 0}}));
        std::unique_ptr<CFDTDPort> accessory;
        if (row.source)
            accessory = std::make_unique<CFDTDExcitationPort>();
        else
            accessory = std::make_unique<CFDTDOutputPort>();
        readPort(*accessory, row.source ? QStringLiteral("<PortExcitation ") + xml + QStringLiteral("</PortExcitation>")
                                        : QStringLiteral("<PortOutput ") + xml + QStringLiteral("</PortOutput>"));
        // Both port classes were read through their common port base. The model takes a
        // CFDTDObject, and the cast finds that base in the complete object; release() hands the
        // ownership over.
        model->setAccessory(std::unique_ptr<CFDTDObject>(dynamic_cast<CFDTDObject*>(accessory.release())));
        const std::vector<uint8_t> all = p.write();
        ASSERT_GT(all.size(), prefix.size()) << row.what << ": " << p.thread.failureReason().toStdString();
        ASSERT_TRUE(std::equal(prefix.begin(), prefix.end() - 3, all.begin())) << row.what;
        // Cuts out what the port has added: from where the bare case had its three closing bytes
        // to just before the closing bytes of this one.
        const std::vector<uint8_t> records(all.begin() + static_cast<std::ptrdiff_t>(prefix.size()) - 3, all.end() - 3);
        Bytes r{records};
        // Reads a single record instead of using readAll, which would take the 186 for an unknown
        // port tag.
        const PortRecord port = readPortRecord(r);
        EXPECT_EQ(port.tag, row.source ? 115 : 131) << row.what;
        ASSERT_FALSE(r.bad) << row.what;
        ASSERT_EQ(r.u8(), 186) << row.what << ": no port frequencies after the port";
        EXPECT_FLOAT_EQ(r.f32(), 8e9f) << row.what;
        EXPECT_FLOAT_EQ(r.f32(), 12e9f) << row.what;
        // The third value is the step, not the number of points: (12 - 8) / (5 - 1) = 1 GHz.
        EXPECT_FLOAT_EQ(r.f32(), 1e9f) << row.what;
        r.ff();
        EXPECT_EQ(r.i16(), 0) << row.what;
        r.ff(3);
        EXPECT_FALSE(r.bad) << row.what;
        // The frequencies are the last thing the port brings into the case; a further record would
        // leave bytes over.
        EXPECT_EQ(r.at, records.size()) << row.what;
    }
    portFreqSettings = saved;
}
