// Optimisation variants: record 192, the parameter list, one block per
// combination in odometer order with its conformal section on the variant
// box, the end entry, and the project as it was afterwards.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <vector>

#include "Modeller_Query.h"
#include "frame/CFDTDSingle.h"
#include "section_reader.h"

using namespace SectionTest;

namespace {

struct Variants {
    int count = -1;
    int box[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;
    std::vector<std::vector<Line>> sections;
    bool ended = false;
    std::size_t end = 0; // where the end record starts
};

// Record 192 at p, the variant section after the records between (skip
// bytes of per-object records, none in these projects), up to the end
// record.
Variants readVariants(const std::vector<uint8_t>& b, std::size_t p)
{
    Variants v;
    CaseTest::ByteReader r{b, p};
    EXPECT_EQ(r.u8(), 192);
    v.count = (r.u8() << 8) | r.u8();
    auto header = [&](int kind) {
        EXPECT_EQ(r.u8(), 193) << "at " << r.p;
        EXPECT_EQ(r.u8(), 0xFF);
        EXPECT_EQ(r.u8(), 0xFF);
        EXPECT_EQ(r.u8(), kind);
        EXPECT_EQ(r.u8(), 0xFF);
        EXPECT_EQ(r.u8(), 0xFF);
    };
    auto blockEnd = [&] {
        EXPECT_EQ(r.u8(), 194) << "at " << r.p;
        r.end();
    };
    header(3);
    for (int& i : v.box)
        i = static_cast<int>(r.i32());
    r.end();
    const int n = r.i16();
    EXPECT_EQ(r.u8(), 0xFF);
    for (int k = 0; k < n; ++k)
        v.names.push_back(r.name().c_str());
    r.end();
    blockEnd();
    for (int guard = 0; guard < 1000 && r.more(); ++guard) {
        header(1);
        const int m = r.i16();
        EXPECT_EQ(r.u8(), 0xFF);
        if (m == 0) {
            blockEnd();
            v.ended = true;
            break;
        }
        EXPECT_EQ(m, n);
        std::vector<float> values;
        for (int k = 0; k < m; ++k)
            values.push_back(r.f32());
        r.end();
        v.values.push_back(values);
        bool bad = false;
        v.sections.push_back(readSection(b, r.p, false, bad));
        EXPECT_FALSE(bad) << "combination " << v.values.size();
        blockEnd();
    }
    v.end = r.p;
    return v;
}

// The project's electric section: after record 80 without dispersive
// materials and no voxel section.
std::vector<Line> plainSection(const std::vector<uint8_t>& b)
{
    const uint8_t mark[] = {80, 0, 0, 0xFF, 0xFF, 94, 0xFF, 0xFF};
    for (std::size_t i = 0; i + sizeof mark <= b.size(); ++i)
        if (std::memcmp(&b[i], mark, sizeof mark) == 0) {
            std::size_t p = i + 5;
            bool bad = false;
            auto lines = readSection(b, p, false, bad);
            EXPECT_FALSE(bad);
            return lines;
        }
    ADD_FAILURE() << "no electric section";
    return {};
}

// A brick of permittivity 3 (x from the text x, width w) on 11 lines 0 .. 10
// mm per axis; arguments as given.
void loadBrick(BuiltProject& b, const QString& arguments, const QString& x, const QString& w)
{
    b.load(arguments, material(1, 3.0), single(0, QStringLiteral("brick"), 0, QStringLiteral("1")),
           cuboid(0, 0, x, 3, 3, w, 2, 2));
}

QString oneParameter(bool enabled, const QString& value)
{
    return QStringLiteral("<Arguments enabled=\"%1\"><Argument key=\"p\" value=\"%2\" optimize=\"1\">"
                          "<OptValue value=\"1\"/><OptValue value=\"2\"/><OptValue value=\"3\"/></Argument>"
                          "</Arguments>")
        .arg(enabled ? 1 : 0)
        .arg(value);
}

void expectReindexed(const std::vector<Line>& plain, const std::vector<Line>& variant, const int lo[3])
{
    ASSERT_EQ(plain.size(), variant.size());
    ASSERT_FALSE(plain.empty());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const Line& a = plain[i];
        const Line& v = variant[i];
        const int axis = a.letter - 'Q';
        SCOPED_TRACE(testing::Message() << "line " << i << " " << char(a.letter) << " " << a.first << " " << a.second);
        EXPECT_EQ(v.letter, a.letter);
        EXPECT_EQ(v.first, a.first - lo[(axis + 1) % 3]);
        EXPECT_EQ(v.second, a.second - lo[(axis + 2) % 3]);
        ASSERT_EQ(v.entries.size(), a.entries.size());
        for (std::size_t k = 0; k < a.entries.size(); ++k) {
            EXPECT_EQ(v.entries[k].kind, a.entries[k].kind);
            EXPECT_EQ(v.entries[k].n, a.entries[k].n - lo[axis]);
            EXPECT_EQ(v.entries[k].offset, a.entries[k].offset);
            EXPECT_EQ(v.entries[k].eps, a.entries[k].eps);
            EXPECT_EQ(v.entries[k].pec, a.entries[k].pec);
        }
    }
}

} // namespace

// One parameter with the values 1, 2 and 3 moving a brick along x: three
// combinations in order, each block's section is the plain run's for that
// value on the variant box, and the project is as before afterwards.
TEST(OptimisationVariants, OneParameterThreeBlocksReindexedAndRestored)
{
    BuiltProject plain;
    loadBrick(plain, oneParameter(false, QStringLiteral("2")), QStringLiteral("p"), QStringLiteral("2"));
    const std::vector<uint8_t> without = plain.p.write();
    ASSERT_FALSE(without.empty()) << plain.p.thread.failureReason().toStdString();

    BuiltProject b;
    loadBrick(b, oneParameter(true, QStringLiteral("2")), QStringLiteral("p"), QStringLiteral("2"));
    const std::vector<uint8_t> with = b.p.write();
    ASSERT_FALSE(with.empty()) << b.p.thread.failureReason().toStdString();

    // Everything before record 192 is the case without optimisation, whose
    // last record is the end record.
    const std::size_t k = without.size() - 3;
    ASSERT_GT(with.size(), k);
    EXPECT_TRUE(std::equal(without.begin(), without.begin() + static_cast<long>(k), with.begin()))
        << CaseTest::firstDifference(without, with);
    const Variants v = readVariants(with, k);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.names, std::vector<std::string>{"p"});
    EXPECT_EQ(v.values, (std::vector<std::vector<float>>{{1}, {2}, {3}}));
    EXPECT_TRUE(v.ended);
    EXPECT_EQ(v.end + 3, with.size());
    // Reach x 1 .. 5, y and z 3 .. 5: lines 0 .. 7 and 1 .. 7 after widening.
    EXPECT_EQ(std::vector<int>(v.box, v.box + 6), (std::vector<int>{0, 1, 1, 7, 7, 7}));

    // The parameter and the brick are back.
    EXPECT_EQ(b.table.valueText(QStringLiteral("p")), QStringLiteral("2"));
    EXPECT_EQ(g_parameterValues.value(QStringLiteral("p")), 2.0);
    auto* brick = dynamic_cast<CFDTDSingle*>(b.p.models.at(0));
    Modeller::Box3 box;
    ASSERT_TRUE(Modeller::tightBox(brick->body(), box).ok());
    EXPECT_NEAR(box.low.x, 2.0, 1e-9);
    EXPECT_NEAR(box.high.x, 4.0, 1e-9);
    EXPECT_EQ(brick->copyCount(), 0);

    const int lo[3] = {v.box[0], v.box[1], v.box[2]};
    ASSERT_EQ(v.sections.size(), 3u);
    for (int value = 1; value <= 3; ++value) {
        SCOPED_TRACE(testing::Message() << "p = " << value);
        BuiltProject q;
        loadBrick(q, oneParameter(false, QString::number(value)), QStringLiteral("p"), QStringLiteral("2"));
        const std::vector<uint8_t> one = q.p.write();
        ASSERT_FALSE(one.empty());
        expectReindexed(plainSection(one), v.sections[static_cast<std::size_t>(value - 1)], lo);
    }
}

// Parameters a (two values) and b (three values): the first varies fastest.
TEST(OptimisationVariants, TwoParametersTurnLikeAnOdometer)
{
    BuiltProject b;
    loadBrick(b,
              QStringLiteral("<Arguments enabled=\"1\">"
                             "<Argument key=\"a\" value=\"1\" optimize=\"1\"><OptValue value=\"1\"/><OptValue value=\"2\"/></Argument>"
                             "<Argument key=\"b\" value=\"1\" optimize=\"1\"><OptValue value=\"1\"/><OptValue value=\"2\"/>"
                             "<OptValue value=\"3\"/></Argument></Arguments>"),
              QStringLiteral("a"), QStringLiteral("b"));
    const std::vector<uint8_t> with = b.p.write();
    ASSERT_FALSE(with.empty()) << b.p.thread.failureReason().toStdString();
    // The end record is preceded by the end entry 193 FF FF 1 FF FF 0 0 FF
    // and 194 FF FF; find record 192 from the parameter list's opening.
    const uint8_t open[] = {193, 0xFF, 0xFF, 3, 0xFF, 0xFF};
    std::size_t at = 0;
    for (std::size_t i = 3; i + sizeof open <= with.size(); ++i)
        if (std::memcmp(&with[i], open, sizeof open) == 0 && with[i - 3] == 192) {
            at = i - 3;
            break;
        }
    ASSERT_GT(at, 0u);
    const Variants v = readVariants(with, at);
    EXPECT_EQ(v.count, 6);
    EXPECT_EQ(v.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(v.values, (std::vector<std::vector<float>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));
    EXPECT_TRUE(v.ended);
    EXPECT_EQ(v.end + 3, with.size());
}

// A variant box on the first x line while face X0 has padding cells: one
// padding cell in the sub-domain, the lowest x index one below the first
// line's node index.
TEST(OptimisationVariants, BoxOnTheFirstLineTakesOnePaddingCell)
{
    BuiltProject b;
    b.p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"3\" pmlK=\"1\" pmlAlpha=\"0\">%1</Domain>")
                       .arg(CaseTest::faces(3, 4)));
    loadBrick(b,
              QStringLiteral("<Arguments enabled=\"1\"><Argument key=\"p\" value=\"0\" optimize=\"1\">"
                             "<OptValue value=\"0\"/><OptValue value=\"1\"/></Argument></Arguments>"),
              QStringLiteral("p"), QStringLiteral("2"));
    const std::vector<uint8_t> with = b.p.write();
    ASSERT_FALSE(with.empty()) << b.p.thread.failureReason().toStdString();
    const uint8_t open[] = {193, 0xFF, 0xFF, 3, 0xFF, 0xFF};
    std::size_t at = 0;
    for (std::size_t i = 3; i + sizeof open <= with.size(); ++i)
        if (std::memcmp(&with[i], open, sizeof open) == 0 && with[i - 3] == 192)
            at = i - 3;
    ASSERT_GT(at, 0u);
    const Variants v = readVariants(with, at);
    EXPECT_EQ(v.count, 2);
    // x: lines 0 .. 5 (reach 0 .. 3), the first line's node index 3;
    // y and z: lines 1 .. 7, no padding in the sub-domain.
    EXPECT_EQ(std::vector<int>(v.box, v.box + 6), (std::vector<int>{2, 4, 4, 8, 10, 10}));
    ASSERT_EQ(v.sections.size(), 2u);
    // The block's lines index the sub-domain: its one padding cell on X0.
    for (const Line& l : v.sections[0]) {
        if (l.letter != 'Q')
            continue;
        for (const Entry& e : l.entries)
            EXPECT_GE(e.n, 1);
    }
}

// No parameter with both the flag and values: no record 192 and no
// section; a product past the u16 field stops the case with a message.
TEST(OptimisationVariants, NoValuesNoSectionAndTooManyCombinationsRefused)
{
    BuiltProject plain;
    loadBrick(plain, oneParameter(false, QStringLiteral("2")), QStringLiteral("p"), QStringLiteral("2"));
    const std::vector<uint8_t> without = plain.p.write();
    BuiltProject none;
    loadBrick(none,
              QStringLiteral("<Arguments enabled=\"1\"><Argument key=\"p\" value=\"2\" optimize=\"1\"/>"
                             "<Argument key=\"q\" value=\"2\"><OptValue value=\"1\"/></Argument></Arguments>"),
              QStringLiteral("p"), QStringLiteral("2"));
    EXPECT_EQ(none.p.write(), without);

    QString many = QStringLiteral("<Arguments enabled=\"1\">");
    for (const char* key : {"p", "q"}) {
        many += QStringLiteral("<Argument key=\"%1\" value=\"2\" optimize=\"1\">").arg(QLatin1String(key));
        for (int i = 0; i < 300; ++i)
            many += QStringLiteral("<OptValue value=\"%1\"/>").arg(2 + i * 1e-3);
        many += QStringLiteral("</Argument>");
    }
    many += QStringLiteral("</Arguments>");
    BuiltProject big;
    loadBrick(big, many, QStringLiteral("p"), QStringLiteral("q"));
    EXPECT_TRUE(big.p.write().empty());
    const QString reason = big.p.thread.failureReason();
    EXPECT_NE(reason.indexOf(QLatin1String("optimisation variant count")), -1) << reason.toStdString();
    EXPECT_NE(reason.indexOf(QLatin1String("90000")), -1) << reason.toStdString();
}

// A two-dimensional project (one z line): the collapsed axis keeps its line
// in the variant box. A one-dimensional one gives a variant box without a
// body: record 192 is written already, so the case stops with a message
// rather than announce variants it does not hold.
TEST(OptimisationVariants, CollapsedAxes)
{
    const QString arguments = QStringLiteral(
        "<Arguments enabled=\"1\"><Argument key=\"p\" value=\"2\" optimize=\"1\">"
        "<OptValue value=\"2\"/><OptValue value=\"3\"/></Argument></Arguments>");
    BuiltProject flat;
    flat.p.lines[2] = {0.0};
    flat.load(arguments, material(1, 3.0), single(0, QStringLiteral("brick"), 0, QStringLiteral("1")),
              cuboid(0, 0, QStringLiteral("p"), 3, -1, QStringLiteral("2"), 2, 2));
    const std::vector<uint8_t> b = flat.p.write();
    ASSERT_FALSE(b.empty()) << flat.p.thread.failureReason().toStdString();
    const uint8_t open[] = {193, 0xFF, 0xFF, 3, 0xFF, 0xFF};
    std::size_t at = 0;
    for (std::size_t i = 3; i + sizeof open <= b.size(); ++i)
        if (std::memcmp(&b[i], open, sizeof open) == 0 && b[i - 3] == 192)
            at = i - 3;
    ASSERT_GT(at, 0u);
    const Variants v = readVariants(b, at);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.box[2], 0);
    EXPECT_EQ(v.box[5], 0);
    ASSERT_EQ(v.sections.size(), 2u);
    EXPECT_FALSE(v.sections[0].empty());
    EXPECT_TRUE(v.ended);

    BuiltProject line;
    line.p.lines[1] = {0.0};
    line.p.lines[2] = {0.0};
    line.load(arguments, material(1, 3.0), single(0, QStringLiteral("brick"), 0, QStringLiteral("1")),
              cuboid(0, 0, QStringLiteral("p"), -1, -1, QStringLiteral("2"), 2, 2));
    EXPECT_TRUE(line.p.write().empty());
    const QString reason = line.p.thread.failureReason();
    EXPECT_NE(reason.indexOf(QLatin1String("optimisation variant box")), -1) << reason.toStdString();
}
