// Fine-mesh regions: the refined lines, the processor numbers, and the
// region block (224, 225, 226, the region's section on fine indices, 239)
// read back field by field as the solver's sub-grid reader takes it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/CFDTDSingle.h"
#include "section_reader.h"

using namespace SectionTest;

namespace {

// Where the bytes first hold the pattern at or after from; npos if never.
std::size_t find(const std::vector<uint8_t>& b, std::initializer_list<int> pattern, std::size_t from = 0)
{
    const std::vector<int> pat(pattern);
    for (std::size_t i = from; i + pat.size() <= b.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < pat.size() && same; ++k)
            same = b[i + k] == pat[k];
        if (same)
            return i;
    }
    return std::string::npos;
}

// The offset of the main grid's conformal section, just past the header of an
// electric section with no materials and no voxels; npos if there is none.
std::size_t mainSectionStart(const std::vector<uint8_t>& b)
{
    const std::size_t p = find(b, {80, 0, 0, 0xFF, 0xFF, 94, 0xFF, 0xFF});
    return p == std::string::npos ? p : p + 5;
}

// The offset of the one region's section when its records (208 declaring
// one region, then 224 .. 226) start at p; npos if they do not.
std::size_t regionSectionStart(const std::vector<uint8_t>& b, std::size_t p)
{
    if (find(b, {208, 0, 1, 0xFF, 0xFF, 224}, p) != p)
        return std::string::npos;
    return p + 5 + 1 + 2 + 1 + 24 + 1 + 1 + 6 + 1;
}

QString region(const QString& overlap, const QString& processor = QString())
{
    return QStringLiteral("<FineMesh enabled=\"1\"><Division x=\"3\" y=\"3\" z=\"3\"/>%1%2</FineMesh>")
        .arg(overlap, processor);
}

QString overlapAll(int n)
{
    return QStringLiteral("<OverlapLayer xMin=\"%1\" yMin=\"%1\" zMin=\"%1\" xMax=\"%1\" yMax=\"%1\" zMax=\"%1\"/>")
        .arg(n);
}

// A region box from x 10 to 14 and y, z 3 to 6 (mm) on lines 0 .. 20 in x
// and 0 .. 10 in y and z, with a brick of permittivity 3 from x 11 to 13
// inside it; padding cells on every face.
struct RegionProject : BuiltProject {
    explicit RegionProject(const QString& fineMesh, double zHeight = 3, int padding = 2)
    {
        p.lines[0] = CaseTest::uniformLines(0.0, 1.0, 21);
        p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"%1\" pmlK=\"1\" "
                                    "pmlAlpha=\"0\">%2</Domain>")
                         .arg(padding)
                         .arg(CaseTest::faces(padding, 4, 20)));
        p.readPcf(QStringLiteral("<FineMesh enabled=\"1\"/>"));
        load(QStringLiteral("<Arguments/>"), material(1, 3.0),
             single(0, QStringLiteral("region"), 0, QString(), fineMesh) +
                 single(1, QStringLiteral("brick"), 1, QStringLiteral("1")),
             cuboid(0, 0, QStringLiteral("10"), 3, 3, QStringLiteral("4"), 3, zHeight) +
                 cuboid(1, 1, QStringLiteral("11"), 4, 4, QStringLiteral("2"), 1, 1));
    }
};

} // namespace

// Division 3 and one overlap line on each side: the extra lines lie one fine
// step of the boundary cells outside; without overlap none is added.
TEST(FineMeshRegions, RefinedLinesInThirdsWithOneExtraLinePerOverlapSide)
{
    std::vector<double> x;
    for (int i = 0; i < 20; ++i)
        x.push_back(i + 0.05 * i * i);
    const std::vector<double> r = CFDTDPreCalThread::refinedLines(x, 10, 14, 3, true, true);
    std::vector<double> expected{x[10] - (x[10] - x[9]) / 3};
    for (int k = 10; k < 14; ++k)
        for (int i = 0; i < 3; ++i)
            expected.push_back(x[k] + i * (x[k + 1] - x[k]) / 3);
    expected.push_back(x[14]);
    expected.push_back(x[14] + (x[14] - x[13]) / 3);
    ASSERT_EQ(r.size(), 15u);
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_DOUBLE_EQ(r[i], expected[i]) << i;
    const std::vector<double> bare = CFDTDPreCalThread::refinedLines(x, 10, 14, 3, false, true);
    ASSERT_EQ(bare.size(), 14u);
    EXPECT_DOUBLE_EQ(bare.front(), x[10]);
    // A region on the first line has no cell below its upper end: the extra
    // line steps by the cell above, never reading before the list.
    const std::vector<double> first = CFDTDPreCalThread::refinedLines(x, 0, 0, 3, false, true);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_DOUBLE_EQ(first[1], x[0] + (x[1] - x[0]) / 3);
}

// "2", "+1", "", "" with four subdomains: 2, 5, 0, 1; "+x" is no number.
TEST(FineMeshRegions, ProcessorsFromTextsAndTheCounter)
{
    int counter = 0;
    const char* texts[] = {"2", "+1", "", "", "+x", "-1"};
    const int expected[] = {2, 5, 0, 1, 2, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(CFDTDPreCalThread::regionProcessor(QLatin1String(texts[i]), 4, counter), expected[i]) << texts[i];
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(CFDTDPreCalThread::regionProcessor(QString(), 4, counter), 3);
}

// The region block read as the solver's sub-grid reader takes it: owner,
// extent with overlap and the low padding, division, the section on the
// fine lines, then 239.
TEST(FineMeshRegions, RegionBlockBytes)
{
    RegionProject project(region(overlapAll(2), QStringLiteral("<Processor value=\"+1\"/>")));
    const std::vector<uint8_t> b = project.p.write();
    ASSERT_FALSE(b.empty()) << project.p.thread.failureReason().toStdString();
    const std::size_t at = find(b, {208, 0, 1, 0xFF, 0xFF, 224});
    ASSERT_NE(at, std::string::npos);
    CaseTest::ByteReader r{b, at + 6};
    // One subdomain: "+1" gives 1 + 1.
    EXPECT_EQ(r.i16(), 2);
    EXPECT_EQ(r.u8(), 225);
    std::vector<int> extent;
    for (int k = 0; k < 12; ++k)
        extent.push_back(r.i16());
    // x lines 10 .. 14, y and z 3 .. 6, two overlap cells, two padding cells.
    EXPECT_EQ(extent, (std::vector<int>{8 + 2, 1 + 2, 1 + 2, 16 + 2, 8 + 2, 8 + 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(r.u8(), 0xFF);
    EXPECT_EQ(r.u8(), 226);
    EXPECT_EQ(r.i16(), 3);
    EXPECT_EQ(r.i16(), 3);
    EXPECT_EQ(r.i16(), 3);
    EXPECT_EQ(r.u8(), 0xFF);
    std::size_t p = r.p;
    bool bad = false;
    const std::vector<Line> lines = readSection(b, p, false, bad);
    ASSERT_FALSE(bad);
    ASSERT_LT(p, b.size());
    EXPECT_EQ(b[p], 239);
    EXPECT_EQ(find(b, {0xF0, 0xFF, 0xFF}, p + 1), p + 1) << "the end record follows the region";

    // Refined lines: x from 10 - 1/3 in thirds (15 lines), y and z from
    // 3 - 1/3 (12 lines). The brick, x 11 .. 13 and y, z 4 .. 5, starts at
    // fine x index 4 and ends at 10; its faces lie at y, z fine indices 4
    // and 7.
    ASSERT_FALSE(lines.empty());
    bool inner = false;
    for (const Line& l : lines) {
        const int axis = l.letter - 'Q';
        ASSERT_TRUE(axis >= 0 && axis < 3) << l.letter;
        const int count[3] = {15, 12, 12};
        EXPECT_LT(l.first, count[(axis + 1) % 3]);
        EXPECT_LT(l.second, count[(axis + 2) % 3]);
        for (const Entry& e : l.entries)
            EXPECT_LT(e.n, count[axis]);
        if (axis == 0 && l.first == 6 && l.second == 6) {
            inner = true;
            ASSERT_EQ(l.entries.size(), 2u);
            EXPECT_EQ(l.entries[0].n, 4);
            EXPECT_FLOAT_EQ(l.entries[0].eps, 3.0f);
            EXPECT_EQ(l.entries[1].n, 10);
            EXPECT_FLOAT_EQ(l.entries[1].eps, 1.0f);
        }
    }
    EXPECT_TRUE(inner);
}

// OverlapLayer 0: no extra line, the extent is the region's own index.
TEST(FineMeshRegions, NoOverlapNoExtraLine)
{
    RegionProject project(region(overlapAll(0)));
    const std::vector<uint8_t> b = project.p.write();
    ASSERT_FALSE(b.empty()) << project.p.thread.failureReason().toStdString();
    const std::size_t at = find(b, {208, 0, 1, 0xFF, 0xFF, 224});
    ASSERT_NE(at, std::string::npos);
    CaseTest::ByteReader r{b, at + 6};
    EXPECT_EQ(r.i16(), 0);
    EXPECT_EQ(r.u8(), 225);
    std::vector<int> extent;
    for (int k = 0; k < 12; ++k)
        extent.push_back(r.i16());
    EXPECT_EQ(extent, (std::vector<int>{12, 5, 5, 16, 8, 8, 0, 0, 0, 0, 0, 0}));
    r.p += 9;
    std::size_t p = r.p;
    bool bad = false;
    const std::vector<Line> lines = readSection(b, p, false, bad);
    ASSERT_FALSE(bad);
    for (const Line& l : lines)
        if (l.letter == 'Q' && l.first == 4 && l.second == 4) {
            // x 11 is fine index 3 now.
            ASSERT_FALSE(l.entries.empty());
            EXPECT_EQ(l.entries[0].n, 3);
        }
}

// A region whose overlap reaches below line 0, and one that keeps a single
// refined z line: nothing written for either, record 208 still counts it,
// the second with a warning naming the model.
TEST(FineMeshRegions, SkippedRegionsAreStillCounted)
{
    struct Row {
        const char* name;
        QString fineMesh;
        double zHeight;
        bool warned;
    };
    const Row rows[] = {
        {"overlap beyond the grid", region(overlapAll(4)), 3, false},
        {"single z line",
         region(QStringLiteral("<OverlapLayer xMin=\"1\" yMin=\"1\" zMin=\"0\" xMax=\"1\" yMax=\"1\" zMax=\"0\"/>")),
         0.2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegionProject project(row.fineMesh, row.zHeight);
        testing::internal::CaptureStdout();
        const std::vector<uint8_t> b = project.p.write();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(b.empty()) << project.p.thread.failureReason().toStdString();
        const std::size_t at = find(b, {208, 0, 1, 0xFF, 0xFF});
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(at + 5 + 3, b.size()) << "only the end record follows";
        EXPECT_EQ(printed.find("model \"region\"") != std::string::npos, row.warned) << printed;
    }
}

// A voltage source with a transformed copy inside a region: the region's sub-thread
// prepares and releases the copies of the models it touches, and the run
// prepares them again, so the object records after the fine-mesh section
// are those of a case without fine mesh.
TEST(FineMeshRegions, ObjectRecordsAfterTheRegionsKeepTheCopies)
{
    auto build = [](bool fineMesh, std::vector<uint8_t>& tail) {
        BuiltProject b;
        b.p.lines[0] = CaseTest::uniformLines(0.0, 1.0, 21);
        b.p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" "
                                      "pmlAlpha=\"0\">%1</Domain>")
                           .arg(CaseTest::faces(0, 0, 20)));
        b.p.readPcf(QStringLiteral("<FineMesh enabled=\"%1\"/>").arg(fineMesh ? 1 : 0));
        const QString source = QStringLiteral(
            "<Single name=\"V\" id=\"1\"><VoltageExcitation hard=\"1\" positive=\"1\"><Voltage value=\"2\" "
            "unit=\"1\"/></VoltageExcitation><Operations><Operation id=\"1\"/>"
            "<Operation id=\"2\"/></Operations></Single>");
        const QString ops =
            cuboid(0, 0, QStringLiteral("10"), 3, 3, QStringLiteral("4"), 3, 3) +
            QStringLiteral("<Operation name=\"CreateLine\" id=\"1\" relativeCS=\"-1\"><Sources><Source id=\"1\"/>"
                           "</Sources><Targets/><Positions><Position x=\"11\" ux=\"3\" y=\"4\" uy=\"3\" z=\"4\" "
                           "uz=\"3\"/><Position x=\"11\" ux=\"3\" y=\"4\" uy=\"3\" z=\"5\" uz=\"3\"/></Positions>"
                           "</Operation>"
                           "<Operation name=\"SoftClone\" id=\"2\" relativeCS=\"0\"><Sources><Source id=\"1\"/>"
                           "</Sources><Targets/><Clones><Clone amplitude=\"1\"><Delta x=\"1\" ux=\"3\" y=\"0\" "
                           "uy=\"3\" z=\"0\" uz=\"3\"/></Clone></Clones></Operation>");
        b.load(QStringLiteral("<Arguments/>"), material(1, 3.0),
               single(0, QStringLiteral("region"), 0, QString(), region(overlapAll(1))) + source, ops);
        auto* feed = dynamic_cast<CFDTDSingle*>(b.p.models.at(1));
        ASSERT_TRUE(feed && feed->hasBody() && feed->accessory());
        feed->prepareCopies(b.p.domain.minCorner(), b.p.domain.maxCorner());
        ASSERT_EQ(feed->copyCount(), 1);
        feed->clearCopies();
        const std::vector<uint8_t> bytes = b.p.write();
        ASSERT_FALSE(bytes.empty()) << b.p.thread.failureReason().toStdString();
        // After the main electric section (no materials, no voxels).
        std::size_t p = mainSectionStart(bytes);
        ASSERT_NE(p, std::string::npos);
        bool bad = false;
        readSection(bytes, p, false, bad);
        ASSERT_FALSE(bad);
        if (fineMesh) {
            p = regionSectionStart(bytes, p);
            ASSERT_NE(p, std::string::npos);
            readSection(bytes, p, false, bad);
            ASSERT_FALSE(bad);
            ASSERT_EQ(bytes[p], 239);
            ++p;
        }
        tail.assign(bytes.begin() + static_cast<long>(p), bytes.end());
    };
    std::vector<uint8_t> with, without;
    build(true, with);
    build(false, without);
    ASSERT_GT(without.size(), 3u);
    EXPECT_EQ(with, without) << CaseTest::firstDifference(with, without);
}

// A brick whose x faces lie on fine lines between the coarse ones (x from
// 11 1/3 to 12 2/3 mm, y and z 4 .. 5 mm) in the region of x 10 .. 14, y
// and z 3 .. 6 mm: every line of the region's section inside its inner box
// holds the crossings and materials of the line at the same place in a grid
// whose every line is split in 3, the lines on the faces the averaged
// permittivity ((3 + 1) / 2 on a face, (3 + 3 * 1) / 4 on an edge).
TEST(FineMeshRegions, FacesOnFineLinesBetweenCoarseOnesAverageAsInTheRefinedGrid)
{
    const QString x0 = QString::number(11.0 + 1.0 / 3.0, 'g', 17);
    const QString w = QString::number(4.0 / 3.0, 'g', 17);
    struct Section {
        std::vector<double> at[3];
        std::vector<Line> lines;
    };
    // The section of the region (fine) or of the main grid in thirds.
    auto build = [&](bool fine, Section& s) {
        BuiltProject b;
        if (fine) {
            b.p.lines[0] = CaseTest::uniformLines(0.0, 1.0, 21);
        } else {
            b.p.lines[0] = CaseTest::uniformLines(0.0, 1.0 / 3.0, 61);
            b.p.lines[1] = b.p.lines[2] = CaseTest::uniformLines(0.0, 1.0 / 3.0, 31);
        }
        b.p.readDomain(QStringLiteral("<Domain autoaddspace=\"0\" pmlAuto=\"0\" pmlLayer=\"8\" pmlK=\"1\" "
                                      "pmlAlpha=\"0\">%1</Domain>")
                           .arg(CaseTest::faces(0, 0, 20)));
        b.p.readPcf(QStringLiteral("<FineMesh enabled=\"%1\"/>").arg(fine ? 1 : 0));
        const QString brick = single(1, QStringLiteral("brick"), 1, QStringLiteral("1"));
        const QString brickOp = cuboid(1, 1, x0, 4, 4, w, 1, 1);
        if (fine)
            b.load(QStringLiteral("<Arguments/>"), material(1, 3.0),
                   single(0, QStringLiteral("region"), 0, QString(), region(overlapAll(1))) + brick,
                   cuboid(0, 0, QStringLiteral("10"), 3, 3, QStringLiteral("4"), 3, 3) + brickOp);
        else
            b.load(QStringLiteral("<Arguments/>"), material(1, 3.0), brick, brickOp);
        const std::vector<uint8_t> bytes = b.p.write();
        ASSERT_FALSE(bytes.empty()) << b.p.thread.failureReason().toStdString();
        std::size_t p = mainSectionStart(bytes);
        ASSERT_NE(p, std::string::npos);
        bool bad = false;
        s.lines = readSection(bytes, p, false, bad);
        ASSERT_FALSE(bad);
        for (int a = 0; a < 3; ++a)
            s.at[a] = b.p.lines[a];
        if (fine) {
            p = regionSectionStart(bytes, p);
            ASSERT_NE(p, std::string::npos);
            s.lines = readSection(bytes, p, false, bad);
            ASSERT_FALSE(bad);
            const int lo[3] = {10, 3, 3}, hi[3] = {14, 6, 6};
            for (int a = 0; a < 3; ++a)
                s.at[a] = CFDTDPreCalThread::refinedLines(b.p.lines[a], lo[a], hi[a], 3, true, true);
        }
    };
    Section region, refined;
    build(true, region);
    build(false, refined);
    ASSERT_FALSE(region.lines.empty());
    // The index of coordinate c among the lines, -1 when none is there.
    auto index = [](const std::vector<double>& L, double c) {
        for (std::size_t i = 0; i < L.size(); ++i)
            if (std::fabs(L[i] - c) < 1e-9)
                return static_cast<int>(i);
        return -1;
    };
    const double innerLo[3] = {10, 3, 3}, innerHi[3] = {14, 6, 6};
    int compared = 0, face = 0, edge = 0;
    for (const Line& l : region.lines) {
        const int axis = l.letter - 'Q';
        ASSERT_TRUE(axis >= 0 && axis < 3);
        const int t1 = (axis + 1) % 3, t2 = (axis + 2) % 3;
        const double c1 = region.at[t1][static_cast<std::size_t>(l.first)];
        const double c2 = region.at[t2][static_cast<std::size_t>(l.second)];
        if (c1 < innerLo[t1] || c1 > innerHi[t1] || c2 < innerLo[t2] || c2 > innerHi[t2])
            continue; // the extra lines outside the inner box
        const int f1 = index(refined.at[t1], c1), f2 = index(refined.at[t2], c2);
        ASSERT_GE(f1, 0);
        ASSERT_GE(f2, 0);
        const Line* same = nullptr;
        for (const Line& m : refined.lines)
            if (m.letter == l.letter && m.first == f1 && m.second == f2)
                same = &m;
        ASSERT_NE(same, nullptr) << l.letter << " line at " << c1 << ", " << c2;
        ASSERT_EQ(l.entries.size(), same->entries.size()) << l.letter << " line at " << c1 << ", " << c2;
        for (std::size_t e = 0; e < l.entries.size(); ++e) {
            const Entry& a = l.entries[e];
            const Entry& b = same->entries[e];
            const double at = region.at[axis][static_cast<std::size_t>(a.n)] + a.offset;
            const double bt = refined.at[axis][static_cast<std::size_t>(b.n)] + b.offset;
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_NEAR(at, bt, 1e-6) << l.letter << " line at " << c1 << ", " << c2 << " entry " << e;
            EXPECT_FLOAT_EQ(a.eps, b.eps) << l.letter << " line at " << c1 << ", " << c2 << " entry " << e;
            face += a.eps == 2.0f;
            edge += a.eps == 1.5f;
        }
        ++compared;
    }
    // Permittivity 2 on the faces: on each x face 2 lines along y and 2
    // along z, on the y and z faces (coarse lines) 3 lines across x and 4
    // along x each; 1.5 on the 12 edges of the brick, one line each in
    // the fine steps: 2 + 2 per x face, 4 along x.
    EXPECT_GT(compared, 0);
    EXPECT_EQ(face, 2 * (2 + 2) + 2 * 2 * 3 + 2 * 4);
    EXPECT_EQ(edge, 2 * (2 + 2) + 4);
}
