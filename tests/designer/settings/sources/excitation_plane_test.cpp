// The sheet source: its XML, its table inline or in the data file beside
// the project, the table's case bytes, and the axis and corner tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Modeller_Make.h"
#include "frame/CFDTDSingle.h"
#include "frame/GenerateCase.h"
#include "mesh/CaseStream.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "solver/base/Data_Stream.h"
#include "support/xml_test_support.h"

namespace {

// Spaces are dropped first, so groups may be of any length; the digits are then taken in pairs,
// "0001" giving the bytes 0 and 1. An odd last digit is ignored, and std::stoi throws on a pair
// that does not start with a hex digit.
std::vector<uint8_t> hex(const char* text)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (const char* c = text; *c; ++c)
        if (*c != ' ')
            digits.push_back(*c);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// A function that returns a value cannot use ASSERT, so a failed open is recorded and an empty
// vector comes back.
std::vector<uint8_t> fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray d = f.readAll();
    return std::vector<uint8_t>(d.begin(), d.end());
}

// Truncate drops the old content of a reused name. The QFile closes on return, so the bytes are on
// disk before the caller reads the sheet. A failed open ends only this function, not the test.
void writeBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// A data file named by the XML is looked up and loaded during this call, so a test that uses one
// needs its ProjectFolder set up, and the file written, beforehand.
std::unique_ptr<CFDTDExcitationPlane> readSheet(const QString& xml)
{
    auto sheet = std::make_unique<CFDTDExcitationPlane>();
    QDomDocument d;
    sheet->readXml(XmlTest::parse(d, xml));
    return sheet;
}

// Runs the table through the same chain of streams a case uses, but into memory: CaseStream writes
// to Data_Stream, which writes to the buffer. The result is a copy, as the buffer ends with this
// function.
std::vector<uint8_t> customBytes(const CFDTDExcitationPlane& sheet)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Data_Stream stream(&buffer);
    CaseStream out(stream);
    sheet.writeCustomData(out);
    EXPECT_TRUE(out.check());
    return std::vector<uint8_t>(buffer.data().begin(), buffer.data().end());
}

// The one-entry table of the worked example: hori 1 mm, vert 2 mm,
// amplitude 0.5, delay 10 ps.
const QString kOneDatum = QStringLiteral(
    "<PlaneExcitation customized=\"1\" amplitude=\"2\"><CustomData datname=\"\" rowNum=\"1\" colNum=\"1\">"
    "<CustomDatum hori=\"1\" hUnit=\"3\" vert=\"2\" vUnit=\"3\" amplitude=\"0.5\" delay=\"10\" dUnit=\"0\"/>"
    "</CustomData></PlaneExcitation>");

// The project folder of a test, g_projectFolder pointing at it while the
// test runs.
struct ProjectFolder {
    // Owns the directory on disk and removes it when the struct goes away.
    QTemporaryDir root;
    // Initialised before the constructor body runs, so it holds the folder that was set before
    // this test changed it.
    QString saved = g_projectFolder;
    QString path;
    ProjectFolder()
    {
        // The project sits one level below the temporary root. Tests can then put files outside
        // the project, such as root/x.dat, that are still removed with the root.
        path = root.path() + QStringLiteral("/project");
        QDir().mkpath(path);
        g_projectFolder = path;
    }
    // Runs before the members are destroyed, so the global no longer names the directory when that
    // is deleted.
    ~ProjectFolder() { g_projectFolder = saved; }
};

// Builds n records laid out 128 to a row; record 130 has hori 2, vert 1, amplitude 0.25 * 4 = 1
// and delay 130. The values are small integers and multiples of 0.25, which a 4-byte float holds
// exactly, so a round trip through a data file can be compared with plain equality.
std::vector<CustomDatum> table(int n)
{
    std::vector<CustomDatum> data(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        CustomDatum& d = data[static_cast<std::size_t>(i)];
        d.hori = i % 128;
        d.vert = i / 128;
        d.amplitude = 0.25 * (i % 7);
        d.delay = i;
        d.hUnit = d.vUnit = 3;
        d.dUnit = 1;
    }
    return data;
}

} // namespace

// The case holds plain SI numbers, so units have to be applied while writing. One record gives 24
// bytes: 8 ahead of it, then four 4-byte floats.
TEST(SheetSource, CustomDataBytesInMetresAndSeconds)
{
    const auto sheet = readSheet(kOneDatum);
    ASSERT_EQ(sheet->customData().size(), 1u);
    EXPECT_TRUE(sheet->isCustomized());
    EXPECT_EQ(customBytes(*sheet), hex("0001 0001 00000001 3A83126F 3B03126F 3F000000 2D2FEBFF"));

    // A datum without units: nanometres and picoseconds.
    const auto bare = readSheet(QStringLiteral(
        "<PlaneExcitation><CustomData rowNum=\"1\" colNum=\"1\"><CustomDatum hori=\"1\" vert=\"1\" "
        "amplitude=\"1\" delay=\"1\"/></CustomData></PlaneExcitation>"));
    ASSERT_EQ(bare->customData().size(), 1u);
    const std::vector<uint8_t> b = customBytes(*bare);
    ASSERT_EQ(b.size(), 24u);
    float hori = 0.0f;
    // The first float starts at byte 8, most significant byte first. Shifting the bytes together
    // works whatever the byte order of the host, and memcpy reinterprets the bits without breaking
    // the aliasing rules.
    const uint32_t bits = (uint32_t(b[8]) << 24) | (uint32_t(b[9]) << 16) | (uint32_t(b[10]) << 8) | b[11];
    std::memcpy(&hori, &bits, 4);
    // A missing hUnit reads as 0, which is nanometres, so hori 1 comes out as 1e-9.
    EXPECT_EQ(hori, 1e-9f);
}

// Unlike the case, the data file keeps each value as entered, with a byte for its unit. That is
// why units as well as numbers must survive the round trip.
TEST(SheetSource, DataFileRecordAndRoundTrip)
{
    ProjectFolder folder;
    const auto sheet = readSheet(kOneDatum);
    const QString path = folder.path + QStringLiteral("/one.dat");
    ASSERT_TRUE(CFDTDExcitationPlane::writeDataFile(path, 1, 1, sheet->customData()));
    EXPECT_EQ(fileBytes(path), hex("0001 0001 3F800000 03 40000000 03 3F000000 41200000 00"));

    // A larger table in a subfolder, read back through the element.
    QDir(folder.path).mkpath(QStringLiteral("tables"));
    const std::vector<CustomDatum> data = table(300);
    // 3 rows of 100 columns match the 300 records passed in.
    ASSERT_TRUE(CFDTDExcitationPlane::writeDataFile(folder.path + QStringLiteral("/tables/t.dat"), 3, 100, data));
    // The reader reports trouble on standard output; capturing it shows that a good file is read
    // without a word.
    testing::internal::CaptureStdout();
    const auto back = readSheet(QStringLiteral(
        "<PlaneExcitation customized=\"1\"><CustomData datname=\"tables/t.dat\" rowNum=\"7\" colNum=\"7\"/>"
        "</PlaneExcitation>"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The counts come from the head of the file. The 7 by 7 of the element is there to be
    // overruled.
    EXPECT_EQ(back->rowCount(), 3);
    EXPECT_EQ(back->columnCount(), 100);
    // Guards the loop, which indexes both tables.
    ASSERT_EQ(back->customData().size(), data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const CustomDatum& a = data[i];
        const CustomDatum& b = back->customData()[i];
        // Exact equality is right here because the values from table() lose nothing as 4-byte
        // floats.
        EXPECT_EQ(b.hori, a.hori);
        EXPECT_EQ(b.vert, a.vert);
        EXPECT_EQ(b.amplitude, a.amplitude);
        EXPECT_EQ(b.delay, a.delay);
        EXPECT_EQ(b.hUnit, 3);
        EXPECT_EQ(b.vUnit, 3);
        EXPECT_EQ(b.dUnit, 1);
    }
}

// A data file that is not a regular file (a FIFO would block the open, a
// folder cannot be read) leaves the table empty with a warning naming it.
TEST(SheetSource, DataFileThatIsNotARegularFileIsRefused)
{
    ProjectFolder folder;
    // Stops the test if the pipe cannot be made, since the loop would then be trying a file that
    // does not exist.
    ASSERT_EQ(::mkfifo((folder.path + QStringLiteral("/pipe.dat")).toLocal8Bit().constData(), 0600), 0);
    QDir(folder.path).mkpath(QStringLiteral("folder.dat"));
    for (const char* name : {"pipe.dat", "folder.dat"}) {
        testing::internal::CaptureStdout();
        const auto sheet = readSheet(QStringLiteral("<PlaneExcitation customized=\"1\"><CustomData datname=\"%1\" "
                                                    "rowNum=\"7\" colNum=\"7\"/></PlaneExcitation>")
                                         .arg(QLatin1String(name)));
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find(std::string(name) + " is not a regular file"), std::string::npos) << said;
        // The element asks for 7 by 7, so zeros show that its counts are not kept when the file is
        // refused.
        EXPECT_EQ(sheet->rowCount(), 0) << name;
        EXPECT_EQ(sheet->columnCount(), 0) << name;
        EXPECT_TRUE(sheet->customData().empty()) << name;
    }
}

TEST(SheetSource, InlineBelow8192RecordsAndTheDataFileFrom8192)
{
    ProjectFolder folder;
    // The order matters: both passes use the same output name, and the first one checks that the
    // file does not exist. The 8192 pass creates it.
    for (int n : {8191, 8192}) {
        CFDTDExcitationPlane source;
        {
            // Fill the table through a data file, the way a project holds it.
            ASSERT_TRUE(CFDTDExcitationPlane::writeDataFile(folder.path + QStringLiteral("/in.dat"), 64, 128, table(n)));
            QDomDocument d;
            source.readXml(XmlTest::parse(
                d, QStringLiteral("<PlaneExcitation customized=\"1\"><CustomData datname=\"in.dat\"/></PlaneExcitation>")));
        }
        // For 8191 records the head still says 64 by 128, which is 8192 cells. The table takes the
        // length of the data present, not the product of the counts.
        ASSERT_EQ(static_cast<int>(source.customData().size()), n);
        // The name is reduced to a plain file name in the project folder.
        source.setOwnerName(QStringLiteral("../up/sheet"));
        QDomDocument doc;
        // Besides building the element, this writes the data file once the table reaches the
        // limit, so the project folder must be set by now.
        const QDomElement e = source.writeXml(doc);
        EXPECT_EQ(e.tagName(), QStringLiteral("PlaneExcitation"));
        const QDomElement custom = e.firstChildElement(QStringLiteral("CustomData"));
        ASSERT_FALSE(custom.isNull());
        const int inlineCount = custom.elementsByTagName(QStringLiteral("CustomDatum")).count();
        // "../up/sheet" becomes "__up_sheet", so neither the step up nor the subfolder remains.
        const QString outName = QStringLiteral("__up_sheet.dat");
        // The limit itself already belongs to the file side: 8191 stays inline and 8192 does not.
        if (n < CFDTDExcitationPlane::kInlineLimit) {
            EXPECT_EQ(inlineCount, n);
            // attribute() gives an empty string for an absent attribute too, so either form
            // passes.
            EXPECT_EQ(custom.attribute(QStringLiteral("datname")), QString());
            EXPECT_EQ(custom.attribute(QStringLiteral("rowNum")), QStringLiteral("64"));
            EXPECT_FALSE(QFile::exists(folder.path + QLatin1Char('/') + outName));
        } else {
            EXPECT_EQ(inlineCount, 0);
            EXPECT_EQ(custom.attribute(QStringLiteral("datname")), outName);
            // With a data file the counts are stored in its head and are left out of the XML.
            EXPECT_FALSE(custom.hasAttribute(QStringLiteral("rowNum")));
            // This is where the owner name would lead if it were joined to the project folder
            // unreduced.
            EXPECT_FALSE(QFile::exists(folder.root.path() + QStringLiteral("/up/sheet.dat")));
            ASSERT_TRUE(QFile::exists(folder.path + QLatin1Char('/') + outName));
            // A head of 4 bytes and 19 bytes a record: four floats and three unit bytes. For 8192
            // records that is 4 + 155648 = 155652.
            EXPECT_EQ(fileBytes(folder.path + QLatin1Char('/') + outName).size(),
                      4u + 19u * static_cast<std::size_t>(n));
            // The element written reads back to the same table.
            CFDTDExcitationPlane again;
            again.readXml(e);
            EXPECT_EQ(again.rowCount(), 64);
            EXPECT_EQ(again.customData().size(), source.customData().size());
            // Comparing the last record as well as the size shows that the read did not go astray
            // along the way; its hori is 8191 % 128 = 127.
            EXPECT_EQ(again.customData().back().hori, source.customData().back().hori);
        }
    }
}

TEST(SheetSource, MissingCutAndRefusedDataFiles)
{
    ProjectFolder folder;
    // A missing file: no table, both counts 0 whatever the element says.
    testing::internal::CaptureStdout();
    auto missing = readSheet(QStringLiteral(
        "<PlaneExcitation><CustomData datname=\"none.dat\" rowNum=\"4\" colNum=\"5\"/></PlaneExcitation>"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(missing->rowCount(), 0);
    EXPECT_EQ(missing->columnCount(), 0);
    EXPECT_TRUE(missing->customData().empty());

    // Cut inside its second record: that record is kept with zeros.
    std::vector<uint8_t> bytes = hex("0001 0002 3F800000 03 40000000 03 3F000000 41200000 00 40400000 03");
    writeBytes(folder.path + QStringLiteral("/cut.dat"), bytes);
    testing::internal::CaptureStdout();
    auto cut = readSheet(QStringLiteral("<PlaneExcitation><CustomData datname=\"cut.dat\"/></PlaneExcitation>"));
    const std::string warning = testing::internal::GetCapturedStdout();
    EXPECT_NE(warning.find("Warning:"), std::string::npos) << warning;
    EXPECT_NE(warning.find("cut.dat"), std::string::npos) << warning;
    // The count in the warning includes the incomplete record.
    EXPECT_NE(warning.find("2 records read"), std::string::npos) << warning;
    EXPECT_EQ(cut->columnCount(), 2);
    ASSERT_EQ(cut->customData().size(), 2u);
    const CustomDatum& z = cut->customData()[1];
    // What lay before the cut is kept, here hori 3 with unit 3; the fields after it are 0.
    EXPECT_EQ(z.hori, 3.0);
    EXPECT_EQ(z.hUnit, 3);
    EXPECT_EQ(z.vert, 0.0);
    EXPECT_EQ(z.vUnit, 0);
    EXPECT_EQ(z.amplitude, 0.0);
    EXPECT_EQ(z.delay, 0.0);
    EXPECT_EQ(z.dUnit, 0);

    // Names that leave the project folder are not opened, even when the
    // file is there.
    const std::vector<uint8_t> good = hex("0001 0001 3F800000 03 40000000 03 3F000000 41200000 00");
    writeBytes(folder.root.path() + QStringLiteral("/x.dat"), good);
    const QString absolute = folder.root.path() + QStringLiteral("/x.dat");
    // One name per way out of the folder: a direct step up, an absolute path, and a path that
    // starts in a subfolder but then climbs two levels. All three lead to the same x.dat.
    for (const QString& name : {QStringLiteral("../x.dat"), absolute, QStringLiteral("sub/../../x.dat")}) {
        testing::internal::CaptureStdout();
        auto refused = readSheet(
            QStringLiteral("<PlaneExcitation><CustomData datname=\"%1\" rowNum=\"1\" colNum=\"1\"/></PlaneExcitation>")
                .arg(name));
        const std::string line = testing::internal::GetCapturedStdout();
        EXPECT_NE(line.find(name.toStdString()), std::string::npos) << line;
        EXPECT_TRUE(refused->customData().empty()) << name.toStdString();
        EXPECT_EQ(refused->rowCount(), 0);
    }
    // Without a project folder no name is opened.
    EXPECT_EQ(CFDTDExcitationPlane::projectDataPath(QStringLiteral("cut.dat")), folder.path + QStringLiteral("/cut.dat"));
    g_projectFolder.clear();
    EXPECT_EQ(CFDTDExcitationPlane::projectDataPath(QStringLiteral("cut.dat")), QString());
    // Set again because the rest of the test writes and reads unit.dat in the project folder.
    g_projectFolder = folder.path;

    // A unit byte outside its table gives NaN in the case, never a value
    // read from beyond the table.
    writeBytes(folder.path + QStringLiteral("/unit.dat"), hex("0001 0001 3F800000 09 40000000 03 3F000000 41200000 00"));
    auto badUnit = readSheet(QStringLiteral("<PlaneExcitation customized=\"1\"><CustomData datname=\"unit.dat\"/></PlaneExcitation>"));
    int bad = 0;
    // The result is a record index counted from 0, so 0 names the first record, the only one in
    // this table.
    EXPECT_EQ(badUnit->firstBadUnitRecord(&bad), 0);
    EXPECT_EQ(bad, 1);
    const std::vector<uint8_t> b = customBytes(*badUnit);
    ASSERT_EQ(b.size(), 24u);
    // These are the two leading bytes of hori. 7F followed by at least C0 means all exponent bits
    // and the top fraction bit are set, which is a quiet NaN in IEEE 754.
    EXPECT_EQ(b[8], 0x7F);
    EXPECT_GE(b[9], 0xC0);
}

TEST(SheetSource, XmlDefaultsCloneAndWriter)
{
    CFDTDExcitationPlane fresh;
    EXPECT_EQ(fresh.name(), QStringLiteral("Plane"));
    EXPECT_EQ(fresh.amplitude(), 1.0);
    // Missing attributes read as 0, not as the constructor's amplitude.
    const auto empty = readSheet(QStringLiteral("<PlaneExcitation/>"));
    EXPECT_EQ(empty->amplitude(), 0.0);
    EXPECT_FALSE(empty->isCustomized());

    const auto sheet = readSheet(QStringLiteral(
        "<PlaneExcitation group=\"4\" hard=\"1\" direction=\"2\" amplitude=\"0.75\" shape=\"1\" field=\"3\" "
        "customized=\"1\"><Boundary bc1N=\"1\" bc1P=\"2\" bc2N=\"3\" bc2P=\"4\"/>"
        "<CustomData rowNum=\"1\" colNum=\"2\"><CustomDatum hori=\"1\" hUnit=\"3\" vert=\"0\" vUnit=\"3\" "
        "amplitude=\"1\" delay=\"0\" dUnit=\"1\"/><CustomDatum hori=\"2\" hUnit=\"3\" vert=\"0\" vUnit=\"3\" "
        "amplitude=\"0.5\" delay=\"1\" dUnit=\"1\"/></CustomData></PlaneExcitation>"));
    // The sheet gets an owner and an owner name before it is cloned, so the checks after the loop
    // can show that a clone takes over neither.
    CFDTDSingle owner(QStringLiteral("m"));
    sheet->setOwner(&owner);
    sheet->setOwnerName(QStringLiteral("m"));
    // clone() returns a pointer to a base type. release() gives up ownership and the new
    // unique_ptr takes it again under the concrete type; a clone of another type would give null
    // and stop at the ASSERT.
    const auto copy = std::unique_ptr<CFDTDExcitationPlane>(
        dynamic_cast<CFDTDExcitationPlane*>(sheet->clone().release()));
    ASSERT_TRUE(copy);
    // The same checks run on the sheet and its clone, so a setting lost in reading shows on both
    // and one lost in cloning only on the copy.
    for (const CFDTDExcitationPlane* s : {sheet.get(), copy.get()}) {
        int32_t bc[4];
        s->boundaries(bc[0], bc[1], bc[2], bc[3]);
        // Four different values in the order bc1N, bc1P, bc2N, bc2P, so a swapped pair would be
        // noticed.
        EXPECT_EQ((std::array<int32_t, 4>{bc[0], bc[1], bc[2], bc[3]}), (std::array<int32_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(s->direction(), 2);
        EXPECT_EQ(s->amplitude(), 0.75);
        EXPECT_EQ(s->shape(), 1);
        EXPECT_EQ(s->field(), 3);
        EXPECT_TRUE(s->isCustomized());
        EXPECT_EQ(s->rowCount(), 1);
        EXPECT_EQ(s->columnCount(), 2);
        ASSERT_EQ(s->customData().size(), 2u);
        EXPECT_EQ(s->customData()[1].amplitude, 0.5);
        EXPECT_EQ(s->group(), 4);
        EXPECT_TRUE(s->isHard());
    }
    EXPECT_EQ(copy->owner(), nullptr);
    EXPECT_EQ(copy->ownerName(), QString());

    // What the writer gives reads back to the same settings.
    QDomDocument doc;
    CFDTDExcitationPlane again;
    // Two records stay inline, so no project folder is needed here.
    again.readXml(sheet->writeXml(doc));
    EXPECT_EQ(again.direction(), 2);
    EXPECT_EQ(again.amplitude(), 0.75);
    EXPECT_EQ(again.field(), 3);
    EXPECT_EQ(again.customData().size(), 2u);
    // Comparing the case bytes covers each value with its unit applied, which the size alone does
    // not.
    EXPECT_EQ(customBytes(again), customBytes(*sheet));
}

namespace {

// a is one corner, b and c are its two neighbours. For the first row below, (1,1,3), (4,1,3) and
// (1,5,3) leave (4,5,3) as the fourth corner, which the full mask of 15 expects to be covered.
Modeller::Body rectangle(const Modeller::Vec3& a, const Modeller::Vec3& b, const Modeller::Vec3& c)
{
    Modeller::Face face;
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makePlanarFace(a, b, c, face).ok());
    EXPECT_TRUE(Modeller::makeBodyFromFaces({face}, body).ok());
    EXPECT_TRUE(Modeller::bodyTo2d(body).ok());
    return body;
}

// Corners go round the outline in order, in one plane, without repeating the first. The modulo
// closes the loop: three corners give the edges 0-1, 1-2 and 2-0.
Modeller::Body polygon(const std::vector<Modeller::Vec3>& corners)
{
    std::vector<Modeller::Edge> edges;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Modeller::Edge e;
        EXPECT_TRUE(Modeller::makeEdgeLine(corners[i], corners[(i + 1) % corners.size()], e).ok());
        edges.push_back(e);
    }
    Modeller::Body body;
    EXPECT_TRUE(Modeller::coverPlanarEdges(edges, body).ok());
    return body;
}

} // namespace

TEST(SheetSource, SheetAxisAndCornerMask)
{
    struct Row {
        const char* what;
        Modeller::Body body;
        // axis is the sheet's normal: 0 for x, 1 for y, 2 for z, -1 if it is none of them. mask
        // has bit k - 1 set for each covered corner k, so corners 1, 2 and 4 give 1 + 2 + 8 = 11
        // and all four give 15. A sheet without an axis has no corners to test, hence -1.
        int axis, mask;
    } rows[] = {
        {"full rectangle on z = 3", rectangle({1, 1, 3}, {4, 1, 3}, {1, 5, 3}), 2, 15},
        {"full rectangle on x = 2", rectangle({2, 0, 0}, {2, 3, 0}, {2, 0, 2}), 0, 15},
        {"right triangle on corners 1, 2 and 4 (z)", polygon({{0, 0, 1}, {2, 0, 1}, {0, 2, 1}}), 2, 11},
        // Normal to y the in-plane axes are (z, x): corners (z0, x0), (z1,
        // x0), (z1, x1), (z0, x1).
        {"triangle on corners 1, 2 and 3 (y)", polygon({{0, 1, 0}, {0, 1, 2}, {2, 1, 2}}), 1, 7},
        {"slanted sheet", rectangle({0, 0, 0}, {1, 0, 1}, {0, 1, 0}), -1, -1},
    };
    // One sheet serves all the rows, as the body is passed in with each call and no owner is set
    // yet.
    CFDTDExcitationPlane sheet;
    for (Row& r : rows) {
        EXPECT_EQ(sheet.sheetAxis(&r.body), r.axis) << r.what;
        // 99 is not a result any row expects, so a call that left mask untouched would fail, even
        // where -1 is expected.
        int mask = 99;
        sheet.cornerMask(mask, &r.body);
        EXPECT_EQ(mask, r.mask) << r.what;
    }
    // Without a body the owner's is taken; without an owner -1.
    int mask = 99;
    sheet.cornerMask(mask);
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(sheet.sheetAxis(), -1);
    CFDTDSingle owner(QStringLiteral("m"));
    // The same rectangle as in the first row, so axis 2 and mask 15 are expected again, this time
    // through the owner.
    owner.setBody(rectangle({1, 1, 3}, {4, 1, 3}, {1, 5, 3}));
    sheet.setOwner(&owner);
    EXPECT_EQ(sheet.sheetAxis(), 2);
    sheet.cornerMask(mask);
    // mask still held -1 from the call without an owner, so 15 has to come from the last call.
    EXPECT_EQ(mask, 15);
}
