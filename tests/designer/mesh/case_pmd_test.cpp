// Mesh-data (PMD) reuse: a mesh-data file assembled from a case cut
// without padding is copied into a padded case, re-indexed and re-weighted,
// and a file that does not match (stamp, framing, length) is left alone
// with the message.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "section_reader.h"

using namespace SectionTest;

namespace {

// A corner brick of permittivity eps, 3 mm on each side from the origin,
// on 11 lines 0 .. 10 mm per axis; padding cells on every face or none.
struct CornerBrick : BuiltProject {
    CornerBrick(double eps, int padding, double mu = 0.0)
    {
        if (mu > 0.0)
            p.readPcf(QStringLiteral("<MagneticMaterial enabled=\"1\"/>"));
        if (padding > 0)
            p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"%1\" pmlK=\"1\" "
                                        "pmlAlpha=\"0\">%2</Domain>")
                             .arg(padding)
                             .arg(CaseTest::faces(padding, 4)));
        QString m = material(1, eps);
        if (mu > 0.0)
            m.replace(QStringLiteral("<Mu x=\"1\" y=\"1\" z=\"1\"/>"),
                      QStringLiteral("<Mu x=\"%1\" y=\"%1\" z=\"%1\"/>").arg(mu));
        load(QStringLiteral("<Arguments/>"), m, single(0, QStringLiteral("brick"), 0, QStringLiteral("1")),
             cuboid(0, 0, QStringLiteral("0"), 0, 0, QStringLiteral("3"), 3, 3));
    }
};

// Where record 80 without materials and the electric section begin.
std::size_t materialRecord(const std::vector<uint8_t>& b)
{
    const uint8_t mark[] = {80, 0, 0, 0xFF, 0xFF, 94, 0xFF, 0xFF};
    for (std::size_t i = 0; i + sizeof mark <= b.size(); ++i)
        if (std::memcmp(&b[i], mark, sizeof mark) == 0)
            return i;
    ADD_FAILURE() << "no record 80";
    return 0;
}

void append(std::vector<uint8_t>& out, std::initializer_list<int> bytes)
{
    for (int v : bytes)
        out.push_back(static_cast<uint8_t>(v));
}

void appendF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int k = 3; k >= 0; --k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The mesh-data file of an unpadded case: header, the stamp, the cell
// counts, the three mesh-line records, and record 80 with the electric
// section taken from the case.
std::vector<uint8_t> meshData(const std::vector<uint8_t>& unpadded, const QString& stamp)
{
    std::vector<uint8_t> pmd;
    append(pmd, {'P', 'M', 'D', 1, 0, 1, 0xFF, 0xFF});
    append(pmd, {2, static_cast<int>(stamp.size()), 0, 0, 0, static_cast<int>(2 * stamp.size())});
    for (QChar c : stamp)
        append(pmd, {c.unicode() >> 8, c.unicode() & 0xFF});
    append(pmd, {0xFF, 0xFF, 16, 0, 10, 0, 10, 0, 10, 0xFF, 0xFF});
    for (int axis = 0; axis < 3; ++axis) {
        append(pmd, {65 + axis});
        appendF32(pmd, 0.0f);
        for (int i = 0; i < 10; ++i)
            appendF32(pmd, 1.0f);
        append(pmd, {0xFF, 0xFF});
    }
    const std::size_t at = materialRecord(unpadded);
    std::size_t p = at + 5;
    bool bad = false;
    readSection(unpadded, p, false, bad);
    EXPECT_FALSE(bad);
    if (p < unpadded.size() && unpadded[p] == 110) {
        readSection(unpadded, p, true, bad);
        EXPECT_FALSE(bad);
    }
    pmd.insert(pmd.end(), unpadded.begin() + static_cast<long>(at), unpadded.begin() + static_cast<long>(p));
    return pmd;
}

std::vector<Line> sectionOf(const std::vector<uint8_t>& b)
{
    std::size_t p = materialRecord(b) + 5;
    bool bad = false;
    auto lines = readSection(b, p, false, bad);
    EXPECT_FALSE(bad);
    return lines;
}

bool near(float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(b)); }

// The case of a project with the mesh-data file's bytes, and what it printed.
std::vector<uint8_t> withMeshData(CornerBrick& project, const std::vector<uint8_t>& pmd, std::string& printed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.pmd"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(pmd.data()), static_cast<qint64>(pmd.size()));
    file.close();
    project.p.thread.setPmdPath(path);
    testing::internal::CaptureStdout();
    std::vector<uint8_t> bytes = project.p.write();
    printed = testing::internal::GetCapturedStdout();
    return bytes;
}

const char* const kMessage = "The provided PMD file cannot match this project.\n";

} // namespace

// The padded project copies the mesh-data file of the unpadded one: its
// sections equal the freshly cut ones (indices exactly, the re-weighted
// values within 1e-6), although its own brick has another permittivity,
// which the match does not compare.
TEST(MeshDataReuse, CopiedSectionsEqualTheFreshlyCutOnes)
{
    CornerBrick unpadded(3.0, 0);
    const std::vector<uint8_t> plain = unpadded.p.write();
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> pmd = meshData(plain, QStringLiteral("s1"));

    CornerBrick fresh(3.0, 2);
    const std::vector<uint8_t> cut = fresh.p.write();
    ASSERT_FALSE(cut.empty());

    CornerBrick other(7.0, 2);
    std::string printed;
    const std::vector<uint8_t> copied = withMeshData(other, pmd, printed);
    ASSERT_FALSE(copied.empty()) << other.p.thread.failureReason().toStdString();
    EXPECT_EQ(printed.find(kMessage), std::string::npos);
    EXPECT_EQ(copied.size(), cut.size());

    const std::vector<Line> a = sectionOf(copied), b = sectionOf(cut);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    bool corner = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i << " " << char(b[i].letter) << " " << b[i].first << " "
                                        << b[i].second);
        EXPECT_EQ(a[i].letter, b[i].letter);
        EXPECT_EQ(a[i].first, b[i].first);
        EXPECT_EQ(a[i].second, b[i].second);
        ASSERT_EQ(a[i].entries.size(), b[i].entries.size());
        for (std::size_t k = 0; k < a[i].entries.size(); ++k) {
            const Entry& x = a[i].entries[k];
            const Entry& y = b[i].entries[k];
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.n, y.n);
            EXPECT_EQ(x.pec, y.pec);
            EXPECT_EQ(x.index, y.index);
            EXPECT_TRUE(near(x.offset, y.offset)) << x.offset << " " << y.offset;
            EXPECT_TRUE(near(x.eps, y.eps)) << x.eps << " " << y.eps;
            EXPECT_TRUE(near(x.sigma, y.sigma));
            EXPECT_TRUE(near(x.share, y.share));
            EXPECT_TRUE(near(x.density, y.density));
        }
        // The x line on the brick's corner edge (y = z = 0): one cell of 3
        // inside, three of vacuum in the padding.
        if (a[i].letter == 'Q' && a[i].first == 2 && a[i].second == 2) {
            corner = true;
            EXPECT_FLOAT_EQ(a[i].entries[0].eps, 1.5f);
        }
    }
    EXPECT_TRUE(corner);
    // In the mesh-data file that line (no padding) counts its one inside
    // cell: 3, which the weights turn into the 1.5 above.
    bool unpaddedCorner = false;
    for (const Line& l : sectionOf(plain))
        if (l.letter == 'Q' && l.first == 0 && l.second == 0) {
            unpaddedCorner = true;
            ASSERT_FALSE(l.entries.empty());
            EXPECT_FLOAT_EQ(l.entries[0].eps, 3.0f);
        }
    EXPECT_TRUE(unpaddedCorner);
    // Apart from the float rounding, the whole case is the fresh one.
    EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.begin() + static_cast<long>(materialRecord(copied))),
              std::vector<uint8_t>(cut.begin(), cut.begin() + static_cast<long>(materialRecord(cut))));
}

// A mesh-data file that does not match, or that breaks off or breaks the
// framing of its line records: the message, and the case is cut afresh.
TEST(MeshDataReuse, FilesThatDoNotMatchLeaveTheCaseAsCut)
{
    CornerBrick unpadded(3.0, 0);
    const std::vector<uint8_t> plain = unpadded.p.write();
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> good = meshData(plain, QStringLiteral("s1"));
    const std::size_t section = materialRecord(good) + 5; // at 94 FF FF
    const std::size_t firstLine = section + 3;

    CornerBrick own(7.0, 2);
    const std::vector<uint8_t> cut = own.p.write();
    ASSERT_FALSE(cut.empty());

    struct Row {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
    };
    const Row rows[] = {
        {"stamp in other letter case", [&] { return meshData(plain, QStringLiteral("S1")); }},
        {"other version", [&] {
             auto b = good;
             b[5] = 2;
             return b;
         }},
        {"other cell count", [&] {
             auto b = good;
             b[8 + 12 + 2] = 9;
             return b;
         }},
        {"cut short inside a line record", [&] {
             return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(firstLine + 12));
         }},
        {"cut short after the section's opening", [&] {
             return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(firstLine));
         }},
        {"cut short inside record 80", [&] {
             return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(materialRecord(good) + 2));
         }},
        {"sub-record tag 7", [&] {
             auto b = good;
             b[firstLine + 6] = 7;
             return b;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CornerBrick project(7.0, 2);
        std::string printed;
        const std::vector<uint8_t> bytes = withMeshData(project, row.bytes(), printed);
        EXPECT_NE(printed.find(kMessage), std::string::npos) << printed;
        EXPECT_EQ(bytes, cut) << CaseTest::firstDifference(bytes, cut);
    }
    // The good file does match this project (the rows above fail on their
    // own damage only).
    CornerBrick project(7.0, 2);
    std::string printed;
    EXPECT_NE(withMeshData(project, good, printed), cut);
    EXPECT_EQ(printed.find(kMessage), std::string::npos);
}

// The magnetic section takes the same road: its indices shifted, a closing
// vacuum segment on the dual lines, no weights.
TEST(MeshDataReuse, MagneticSectionRoundTrip)
{
    CornerBrick unpadded(3.0, 0, 2.0);
    const std::vector<uint8_t> plain = unpadded.p.write();
    ASSERT_FALSE(plain.empty()) << unpadded.p.thread.failureReason().toStdString();
    const std::vector<uint8_t> pmd = meshData(plain, QStringLiteral("s1"));
    CornerBrick fresh(3.0, 2, 2.0);
    const std::vector<uint8_t> cut = fresh.p.write();
    ASSERT_FALSE(cut.empty());
    CornerBrick other(7.0, 2, 5.0);
    std::string printed;
    const std::vector<uint8_t> copied = withMeshData(other, pmd, printed);
    ASSERT_FALSE(copied.empty()) << other.p.thread.failureReason().toStdString();
    EXPECT_EQ(printed.find(kMessage), std::string::npos);
    auto magnetic = [](const std::vector<uint8_t>& b) {
        std::size_t p = materialRecord(b) + 5;
        bool bad = false;
        readSection(b, p, false, bad);
        EXPECT_FALSE(bad);
        auto lines = readSection(b, p, true, bad);
        EXPECT_FALSE(bad);
        return lines;
    };
    const std::vector<Line> a = magnetic(copied), b = magnetic(cut);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i << " " << char(b[i].letter) << " " << b[i].first << " "
                                        << b[i].second);
        EXPECT_EQ(a[i].letter, b[i].letter);
        EXPECT_EQ(a[i].first, b[i].first);
        EXPECT_EQ(a[i].second, b[i].second);
        ASSERT_EQ(a[i].entries.size(), b[i].entries.size());
        for (std::size_t k = 0; k < a[i].entries.size(); ++k) {
            EXPECT_EQ(a[i].entries[k].kind, b[i].entries[k].kind);
            EXPECT_EQ(a[i].entries[k].n, b[i].entries[k].n);
            EXPECT_TRUE(near(a[i].entries[k].offset, b[i].entries[k].offset))
                << a[i].entries[k].offset << " " << b[i].entries[k].offset;
            EXPECT_TRUE(near(a[i].entries[k].eps, b[i].entries[k].eps));
            EXPECT_TRUE(near(a[i].entries[k].sigma, b[i].entries[k].sigma));
        }
    }
    EXPECT_EQ(copied.size(), cut.size());
}
