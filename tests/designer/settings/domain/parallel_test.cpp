/*
 * Checks how a grid is cut into index boxes of nearly equal cell count, and when a division read
 * from XML may be kept. The fixture owns three vectors of mesh lines and hands their addresses to
 * a domain and a parallel object, so a test changes the grid by assigning the vectors. The domain
 * supplies padding cells, which lengthen the line lists, and absorbing layers, which only add to
 * the cell counts. The usual path is to read the domain, fill the lines, read the division,
 * prepare the lines, and divide if the stored division does not fit.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "mesh/CFDTDKeyPointList.h"
#include "mesh/MeshOptions.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/domain/CFDTDParallel.h"

namespace {

using Area = CFDTDParallel::Area;

// Lines 0, 1, ..., count - 1.
std::vector<double> unitLines(int count)
{
    std::vector<double> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(i);
    return lines;
}

// A non-fatal expectation is used because the fatal gtest macros need a function returning void.
// On malformed text the failure is recorded and the document is still returned.
QDomDocument parse(const QString& text)
{
    QDomDocument document;
    EXPECT_TRUE(bool(document.setContent(text))) << text.toStdString();
    return document;
}

// A "Domain" element with the given layer count: the x faces carry their
// padding and condition, the y and z faces no padding on a conductor.
QString domainText(int layers, int lowPadding, int lowCondition, int highPadding, int highCondition,
                   int yzCondition = 0)
{
    // With autoaddspace at 0 the distance attributes are the padding counts themselves, so the
    // expected sizes below can be worked out by hand.
    QString text = QStringLiteral("<Domain autoaddspace=\"0\" pmlLayer=\"%1\">").arg(layers);
    const auto face = [](const char* tag, int distance, int condition) {
        // Each arg call fills the lowest-numbered marker still open, so the order tag, distance,
        // condition has to match the markers.
        return QStringLiteral("<%1 value=\"0\" unit=\"3\" distance=\"%2\" condition=\"%3\"/>")
            .arg(QLatin1String(tag))
            .arg(distance)
            .arg(condition);
    };
    text += face("X0", lowPadding, lowCondition) + face("X1", highPadding, highCondition);
    for (const char* tag : {"Y0", "Z0", "Y1", "Z1"})
        text += face(tag, 0, yzCondition);
    return text + QStringLiteral("</Domain>");
}

// A "Parallel" element asking for `parts` parts along x: its x list has
// parts + 1 positions, made for a grid of parts + 1 lines, so that any other
// grid is divided again with the same part count.
QString partsText(int parts)
{
    QString text = QStringLiteral("<Parallel><Division><X>");
    for (int i = 0; i <= parts; ++i)
        text += QStringLiteral("<Pos value=\"%1\"/>").arg(i);
    return text + QStringLiteral("</X></Division></Parallel>");
}

// A domain and a division over uniform unit cells of size 1 on every axis.
struct ParallelGrid : ::testing::Test {
    // The x lines stay empty here and are filled by the tests. The y and z axes start with two
    // lines, that is one cell, so that by default an area's cell count is its count along x.
    void SetUp() override
    {
        // The project unit is a global that outlives the fixture. It is saved here and set to the
        // same code that the key-point maximum and the domain text use, so that all lengths share
        // one unit.
        savedUnit = g_projectLengthUnit;
        g_projectLengthUnit = 3;
        resetMeshOptions();
        for (CFDTDKeyPointList* k : {&kx, &ky, &kz}) {
            k->maximum().setStoredValue(1.0);
            k->maximum().setUnit(3);
            k->setUniform(true);
        }
        domain.setKeyPointLists(&kx, &ky, &kz);
        domain.setMeshLines(&x, &y, &z);
        parallel.setKeyPointLists(&kx, &ky, &kz);
        parallel.setMeshLines(&x, &y, &z);
        parallel.setDomain(&domain);
        y = unitLines(2);
        z = unitLines(2);
    }
    // The mesh options, the project unit and the collected scene errors are shared by the whole
    // process. Resetting them keeps one test from changing the result of the next.
    void TearDown() override
    {
        resetMeshOptions();
        g_projectLengthUnit = savedUnit;
        SceneNumbers::takeErrors();
    }
    void readDomain(const QString& text) { domain.readXml(parse(text).documentElement()); }
    // The temporary document lives until the end of the full expression, so the element stays
    // valid while readXml runs.
    void readParallel(const QString& text) { parallel.readXml(parse(text).documentElement()); }
    // What both consumers do before they use the areas.
    void prepareAndDivide()
    {
        // This must come first: it rebuilds the extended lines and stores the current line counts,
        // and a count that differs from the one read makes needsDivision true. With a stored count
        // of 101 and 121 lines now, for example, the division is out of date.
        parallel.prepareMeshLines();
        if (parallel.needsDivision())
            parallel.divide(true);
    }
    // The counts include the absorbing layers of the faces an area touches, so they can exceed the
    // area's index span.
    std::vector<int64_t> cellCounts() const
    {
        std::vector<int64_t> cells;
        for (const Area& area : parallel.areas())
            cells.push_back(parallel.areaCells(area));
        return cells;
    }

    int32_t savedUnit = 3;
    // The domain and the parallel object hold the addresses of these lists and vectors. Members
    // are destroyed in reverse order, so declaring the lists and vectors first keeps them alive
    // longer than their users.
    CFDTDKeyPointList kx, ky, kz;
    std::vector<double> x, y, z;
    CFDTDDomain domain;
    CFDTDParallel parallel;
};

} // namespace

TEST_F(ParallelGrid, DividesTheExtendedXLines)
{
    struct Case {
        const char* what;
        int meshLines;
        int lowPadding, highPadding;
        int layers;
        int lowCondition, highCondition; // 4: absorbing layers
        int parts;                       // 0: no "Parallel" element
        // Indices into the extended lines: the first is 0 and the last is the extended line count
        // minus 1. Each inner cut is shared by two neighbouring areas.
        std::vector<int32_t> cuts;
        std::vector<int64_t> cells;      // per area, in x (y and z: one cell)
        // The smallest cell count of an area divided by the largest, so 1.0 means equal loads.
        double balance;
    };
    // The cuts balance cells including layers. With 21 lines and 8 layers on both sides there are
    // 20 + 16 = 36 cells. Four parts would be 9 wide, below the minimum of 10, so three result: 2
    // + 8 = 10, then 10, then 8 + 8 = 16. With 31 lines and 4 lower layers, 34 cells give 17 each,
    // which puts the cut at 13.
    const Case cases[] = {
        {"no element, no layers", 101, 0, 0, 8, 0, 0, 0, {0, 100}, {100}, 1.0},
        {"8 layers on both sides, 2 parts", 101, 0, 0, 8, 4, 4, 2, {0, 50, 100}, {58, 58}, 1.0},
        {"the same over 91 lines and 5 padding cells a side", 91, 5, 5, 8, 4, 4, 2, {0, 50, 100},
         {58, 58}, 1.0},
        {"4 parts asked, parts at least 10 wide", 21, 0, 0, 8, 4, 4, 4, {0, 2, 12, 20}, {10, 10, 16},
         10.0 / 16.0},
        {"2 upper layers, last part one cell", 9, 0, 0, 2, 0, 4, 3, {0, 4, 7, 8}, {4, 3, 3}, 0.75},
        {"the same without layers", 9, 0, 0, 2, 0, 0, 3, {0, 3, 6, 8}, {3, 3, 2}, 2.0 / 3.0},
        {"parts at least 2 cells", 7, 0, 0, 6, 0, 0, 5, {0, 2, 4, 6}, {2, 2, 2}, 1.0},
        {"lower layers only", 31, 0, 0, 4, 4, 0, 2, {0, 13, 30}, {17, 17}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        readDomain(domainText(c.layers, c.lowPadding, c.lowCondition, c.highPadding, c.highCondition));
        x = unitLines(c.meshLines);
        // The same object serves all rows, so the division of the previous row has to go before
        // the next one is read, above all for the row that reads no element.
        parallel.reset();
        if (c.parts > 0)
            readParallel(partsText(c.parts));
        prepareAndDivide();

        // Padding cells add lines, absorbing layers do not: 91 lines with 5 cells on both sides
        // become 101, with or without the 8 layers.
        EXPECT_EQ(parallel.extendedMeshLines(0).size(),
                  size_t(c.meshLines + c.lowPadding + c.highPadding));
        EXPECT_EQ(parallel.divisionPositions(0), c.cuts);
        EXPECT_EQ(parallel.partCount(0), int32_t(c.cuts.size()) - 1);
        EXPECT_EQ(parallel.divisionPositions(1), (std::vector<int32_t>{0, 1}));
        // Fatal, because the loop below indexes the areas by the expected number of cuts.
        ASSERT_EQ(parallel.areaCount(), int32_t(c.cuts.size()) - 1);
        for (size_t i = 0; i + 1 < c.cuts.size(); ++i)
            EXPECT_EQ(parallel.areas()[i], (Area{c.cuts[i], 0, 0, c.cuts[i + 1], 1, 1})) << i;
        EXPECT_EQ(cellCounts(), c.cells);
        EXPECT_DOUBLE_EQ(parallel.balance(), c.balance);
        // The division is now current: the second consumer keeps it.
        EXPECT_FALSE(parallel.needsDivision());
    }
}

// The grid has 8 by 4 by 2 cells and is asked for 2 by 2 by 1 parts, so each area has 4 * 2 * 2 =
// 16 cells. The second area is the next one in x, and y advances only after the x parts are used
// up.
TEST_F(ParallelGrid, AreasRunXFastestThenYThenZ)
{
    readDomain(domainText(6, 0, 0, 0, 0));
    x = unitLines(9);
    y = unitLines(5);
    z = unitLines(3);
    readParallel(QStringLiteral("<Parallel><Division>"
                                "<X><Pos value=\"0\"/><Pos value=\"1\"/><Pos value=\"2\"/></X>"
                                "<Y><Pos value=\"0\"/><Pos value=\"1\"/><Pos value=\"2\"/></Y>"
                                "<Z><Pos value=\"0\"/><Pos value=\"1\"/></Z>"
                                "</Division></Parallel>"));
    prepareAndDivide();
    const std::vector<Area> expected = {
        {0, 0, 0, 4, 2, 2}, {4, 0, 0, 8, 2, 2}, {0, 2, 0, 4, 4, 2}, {4, 2, 0, 8, 4, 2}};
    EXPECT_EQ(parallel.areas(), expected);
    EXPECT_EQ(cellCounts(), (std::vector<int64_t>{16, 16, 16, 16}));
}

TEST_F(ParallelGrid, AMatchingElementKeepsItsAreasAsWritten)
{
    readDomain(domainText(8, 0, 4, 0, 4));
    x = unitLines(101);
    // Areas that do not follow from the division: they are kept all the same.
    readParallel(QStringLiteral(
        "<Parallel><Division>"
        "<X><Pos value=\"0\"/><Pos value=\"50\"/><Pos value=\"100\"/></X>"
        "<Y><Pos value=\"0\"/><Pos value=\"1\"/></Y><Z><Pos value=\"0\"/><Pos value=\"1\"/></Z>"
        "</Division><Areas>"
        "<Area x1=\"0\" y1=\"0\" z1=\"0\" x2=\"30\" y2=\"1\" z2=\"1\"/>"
        "<Area x1=\"30\" y1=\"0\" z1=\"0\" x2=\"100\" y2=\"1\" z2=\"1\"/>"
        "</Areas></Parallel>"));
    // A fresh division would cut at 50, so the cut at 30 shows whether the written areas survived.
    const std::vector<Area> written = {{0, 0, 0, 30, 1, 1}, {30, 0, 0, 100, 1, 1}};
    ASSERT_EQ(parallel.areas(), written);
    // Two passes, because preparing the lines again on an unchanged grid must not make the
    // division out of date.
    for (int i = 0; i < 2; ++i) {
        prepareAndDivide();
        EXPECT_EQ(parallel.areas(), written) << i;
    }
    // The outer faces absorb with 8 layers: 30 + 8 = 38 and 70 + 8 = 78.
    EXPECT_EQ(cellCounts(), (std::vector<int64_t>{38, 78}));
    EXPECT_DOUBLE_EQ(parallel.balance(), 38.0 / 78.0);
    // Without force a division that makes as many areas leaves them too.
    parallel.divide(false);
    EXPECT_EQ(parallel.areas(), written);

    // A finer mesh: divided again with the same two parts.
    x = unitLines(121);
    // Preparing alone already replaces the stored count of 101 by 121. The areas stay old until
    // divide runs.
    parallel.prepareMeshLines();
    EXPECT_TRUE(parallel.needsDivision());
    EXPECT_EQ(parallel.storedLineCount(0), 121);
    parallel.divide(true);
    // 120 cells and 16 layers give 68 per part, and 60 + 8 = 68 puts the cut at 60.
    EXPECT_EQ(parallel.divisionPositions(0), (std::vector<int32_t>{0, 60, 120}));
    EXPECT_EQ(parallel.areas(), (std::vector<Area>{{0, 0, 0, 60, 1, 1}, {60, 0, 0, 120, 1, 1}}));
    EXPECT_FALSE(parallel.needsDivision());
}

TEST_F(ParallelGrid, ReadDivisionDecidesWhetherToDivideAgain)
{
    readDomain(domainText(6, 0, 0, 0, 0));
    x = unitLines(11);
    const QString area = QStringLiteral("<Areas><Area x1=\"0\" y1=\"0\" z1=\"0\" x2=\"10\" y2=\"1\" z2=\"1\"/></Areas>");
    const QString y01 = QStringLiteral("<Y><Pos value=\"0\"/><Pos value=\"1\"/></Y>");
    const QString z01 = QStringLiteral("<Z><Pos value=\"0\"/><Pos value=\"1\"/></Z>");
    const QString x010 = QStringLiteral("<X><Pos value=\"0\"/><Pos value=\"10\"/></X>");
    struct Case {
        const char* what;
        QString body;
        // The number of positions read minus 1, so an axis without a list gives -1.
        std::vector<int32_t> parts;
        // The last position read plus 1: a list ending in 10 was made for 11 lines. A missing y or
        // z list gives -1, while a missing x list leaves all three counts at 0.
        std::vector<int32_t> lineCounts;
        bool divide;
    };
    // A division is kept only if it has areas, has positions on all three axes with none negative,
    // and matches the current line counts. In the last row the Pos without a value still counts as
    // position 0, which makes two positions and one part, while the Skip element is ignored.
    const Case cases[] = {
        {"a division made for this grid", "<Division>" + x010 + y01 + z01 + "</Division>" + area,
         {1, 1, 1}, {11, 2, 2}, false},
        {"no area", "<Division>" + x010 + y01 + z01 + "</Division>", {1, 1, 1}, {11, 2, 2}, true},
        {"x positions only", "<Division>" + x010 + "</Division>" + area, {1, -1, -1}, {11, -1, -1}, true},
        {"no x positions", "<Division>" + y01 + z01 + "</Division>" + area, {-1, 1, 1}, {0, 0, 0}, true},
        {"a negative position",
         "<Division><X><Pos value=\"0\"/><Pos value=\"-3\"/><Pos value=\"10\"/></X>" + y01 + z01
             + "</Division>" + area,
         {2, 1, 1}, {11, 2, 2}, true},
        {"a later Division replaces only the lists it names",
         "<Division><X><Pos value=\"0\"/><Pos value=\"4\"/></X>" + y01
             + "<Z><Pos value=\"0\"/><Pos value=\"7\"/></Z></Division><Division>" + x010 + z01
             + "</Division>" + area,
         {1, 1, 1}, {11, 2, 2}, false},
        {"other tags and positions without a value",
         "<Division><W><Pos value=\"5\"/></W><X><Pos/><Skip value=\"3\"/><Pos value=\"10\"/></X>" + y01
             + z01 + "</Division><Other/>" + area,
         {1, 1, 1}, {11, 2, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each row, so that lists missing from one row cannot be filled by an
        // earlier one.
        CFDTDParallel p;
        p.setDomain(&domain);
        p.setMeshLines(&x, &y, &z);
        p.readXml(parse("<Parallel>" + c.body + "</Parallel>").documentElement());
        EXPECT_EQ((std::vector<int32_t>{p.partCount(0), p.partCount(1), p.partCount(2)}), c.parts);
        // Checked before the lines are prepared, since that overwrites the counts read from the
        // element.
        EXPECT_EQ((std::vector<int32_t>{p.storedLineCount(0), p.storedLineCount(1), p.storedLineCount(2)}),
                  c.lineCounts);
        p.prepareMeshLines();
        EXPECT_EQ(p.needsDivision(), c.divide);
        if (c.divide) {
            p.divide(true);
            EXPECT_FALSE(p.needsDivision());
            EXPECT_GE(p.areaCount(), 1);
        }
    }
    // Neither a missing value nor a negative position counts as a malformed number.
    EXPECT_TRUE(SceneNumbers::takeErrors().isEmpty());
}

TEST_F(ParallelGrid, AreasReadFromTheLastAreasElement)
{
    readParallel(QStringLiteral("<Parallel>"
                                "<Areas><Area x1=\"1\" y1=\"2\" z1=\"3\" x2=\"4\" y2=\"5\" z2=\"6\"/></Areas>"
                                "<Areas><Area x1=\"7\" y1=\"8\" z1=\"9\" x2=\"10\" y2=\"11\" z2=\"12\"/>"
                                "<Box x1=\"5\"/><Area x2=\"3\"/></Areas>"
                                "</Parallel>"));
    // The second Areas element replaces the first instead of adding to it, the Box is skipped, and
    // attributes an Area lacks read as 0.
    EXPECT_EQ(parallel.areas(), (std::vector<Area>{{7, 8, 9, 10, 11, 12}, {0, 0, 0, 3, 0, 0}}));
    EXPECT_EQ(parallel.areaCount(), 2);

    // A malformed number is a scene error and reads 0.
    CFDTDParallel other;
    other.readXml(parse(QStringLiteral("<Parallel><Division><X><Pos value=\"2.5\"/></X></Division></Parallel>"))
                      .documentElement());
    EXPECT_EQ(other.divisionPositions(0), (std::vector<int32_t>{0}));
    const QStringList errors = SceneNumbers::takeErrors();
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("\"2.5\""))) << errors.front().toStdString();
}

TEST_F(ParallelGrid, ExtendedLinesCarryTheDomainsPaddingCells)
{
    // Graded cells: ratio 2 up to a cell of 4 (the key-point maximum).
    kx.setUniform(false);
    // Each padding cell is twice as wide as its inner neighbour until the cap of 4. Below, the
    // first cell of 1 gives 2, 4 and then 4 instead of 8, so the lines go to -2, -6 and -10.
    kx.setRatio(2.0);
    kx.maximum().setStoredValue(4.0);
    readDomain(domainText(6, 3, 4, 2, 4));
    x = {0.0, 1.0, 1.5, 3.0};
    y = {5.0};
    z.clear();

    // Without a domain nothing is built.
    CFDTDParallel alone;
    alone.setMeshLines(&x, &y, &z);
    alone.prepareMeshLines();
    EXPECT_TRUE(alone.extendedMeshLines(0).empty());

    parallel.prepareMeshLines();
    // Below: 2, 4, 4; above from the last cell of 1.5: 3, 4.
    EXPECT_EQ(parallel.extendedMeshLines(0),
              (std::vector<double>{-10.0, -6.0, -2.0, 0.0, 1.0, 1.5, 3.0, 6.0, 10.0}));
    // The domain computes its padding lengths from the same lines and key points, here 10 below
    // and 7 above, and both results have to agree.
    double low = 0, high = 0;
    domain.paddingLength(0, low, high);
    EXPECT_DOUBLE_EQ(parallel.extendedMeshLines(0).front(), x.front() - low);
    EXPECT_DOUBLE_EQ(parallel.extendedMeshLines(0).back(), x.back() + high);
    // Fewer than two lines: copied as they are.
    EXPECT_EQ(parallel.extendedMeshLines(1), y);
    EXPECT_TRUE(parallel.extendedMeshLines(2).empty());

    // The parallel reads its own mesh lines and key-point lists with the
    // domain's padding counts.
    const std::vector<double> other = {0.0, 2.0};
    // The domain keeps the graded list and the old x lines, so only the parallel object's own
    // inputs can give this result: the cell width of 2 is repeated three times below and twice
    // above.
    CFDTDKeyPointList uniform;
    uniform.setUniform(true);
    parallel.setKeyPointLists(&uniform, nullptr, nullptr);
    parallel.setMeshLines(&other, &y, &z);
    parallel.prepareMeshLines();
    EXPECT_EQ(parallel.extendedMeshLines(0), (std::vector<double>{-6.0, -4.0, -2.0, 0.0, 2.0, 4.0, 6.0}));
}

TEST_F(ParallelGrid, FlatAxisMakesOneFlatPart)
{
    readDomain(domainText(3, 0, 0, 0, 0, 4));
    x = unitLines(11);
    y = unitLines(5);
    z = {0.0};
    prepareAndDivide();
    // A single line leaves one position and no cell, yet the axis still counts as one part; with
    // none, there would be no area at all.
    EXPECT_EQ(parallel.divisionPositions(2), (std::vector<int32_t>{0}));
    ASSERT_EQ(parallel.areaCount(), 1);
    EXPECT_EQ(parallel.areas().front(), (Area{0, 0, 0, 10, 4, 0}));
    // y and z reach their absorbing faces: 3 layers on each side.
    EXPECT_EQ(parallel.areaCells(parallel.areas().front()), 10 * (4 + 6) * (0 + 6));

    // Conducting faces: the area holds no cell; that is no imbalance.
    readDomain(domainText(3, 0, 0, 0, 0, 0));
    // The areas are not divided again here: areaCells takes the face conditions from the domain at
    // the time of the call. Without layers the product is 10 * 4 * 0.
    EXPECT_EQ(parallel.areaCells(parallel.areas().front()), 0);
    // The only area is empty, so smallest over largest would be 0 / 0; the balance is 1 instead.
    EXPECT_EQ(parallel.balance(), 1.0);
}

TEST_F(ParallelGrid, AreaCells)
{
    struct Case {
        const char* what;
        int lowCondition, highCondition;
        Area area;
        // 64 bits are needed: 1300 * 1300 * 1300 = 2197000000 is above the 32-bit limit of
        // 2147483647.
        int64_t cells;
    };
    // 101 x lines (stored count), 8 layers.
    const Case cases[] = {
        {"1300 cubed does not wrap", 0, 0, {0, 0, 0, 1300, 1300, 1300}, int64_t(2197000000)},
        {"inner area", 4, 4, {10, 0, 0, 60, 1, 1}, 50},
        {"touching both absorbing x faces", 4, 4, {0, 0, 0, 100, 1, 1}, 116},
        {"touching the lower face only", 4, 4, {0, 0, 0, 60, 1, 1}, 68},
        {"touching the upper face only", 4, 4, {60, 0, 0, 100, 1, 1}, 48},
        {"conducting faces add nothing", 0, 0, {0, 0, 0, 100, 1, 1}, 100},
        {"one absorbing face", 0, 4, {0, 0, 0, 100, 1, 1}, 108},
    };
    x = unitLines(101);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        readDomain(domainText(8, 0, c.lowCondition, 0, c.highCondition));
        parallel.reset();
        // The areas of the table are passed in by hand, but areaCells recognises the upper face by
        // the stored line count. An area ending at index 100 of 101 lines touches it, so 60 to 100
        // counts 40 + 8 = 48.
        prepareAndDivide();
        EXPECT_EQ(parallel.storedLineCount(0), 101);
        EXPECT_EQ(parallel.areaCells(c.area), c.cells);
    }
}

TEST(Parallel, NewObjectHasNoDivision)
{
    CFDTDParallel parallel;
    EXPECT_EQ(parallel.name(), QStringLiteral("Parallel"));
    EXPECT_EQ(parallel.clone(), nullptr);
    EXPECT_EQ(parallel.areaCount(), 0);
    // No areas counts as balanced.
    EXPECT_EQ(parallel.balance(), 1.0);
    EXPECT_TRUE(parallel.needsDivision());
    for (int axis = 0; axis < 3; ++axis) {
        // A new object reports 0 parts, unlike one that has read an element without a list for the
        // axis, which reports -1.
        EXPECT_EQ(parallel.partCount(axis), 0);
        EXPECT_EQ(parallel.storedLineCount(axis), 0);
        EXPECT_TRUE(parallel.divisionPositions(axis).empty());
    }
    // Without a domain and without lines: one empty area, no crash.
    parallel.prepareMeshLines();
    parallel.divide(true);
    EXPECT_EQ(parallel.areaCount(), 1);
}
