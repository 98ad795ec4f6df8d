/*
 * Implements the sheet source: its field settings, its boundary codes and an optional table of
 * custom samples. The table travels inside the project XML while it is small and in a binary file
 * of the project folder once it is large; readXml() and writeXml() choose between the two by the
 * "datname" attribute and the table size. The geometry methods derive the sheet's axis and its
 * filled corners from a body, and writeCustomData() puts the table into the case stream in fixed
 * units, for which firstBadUnitRecord() can check the records beforehand.
 */
#include "CFDTDExcitationPlane.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Modeller_Query.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/GenerateCase.h"
#include "frame/SceneNumbers.h"
#include "mesh/CaseStream.h"
#include "solver/base/Data_Stream.h"
#include "frame/SceneReading.h"

namespace {

// Largest deviation allowed for each component of a face normal in sheetAxis(): (0, 0.000001, 1)
// still counts as the third axis, (0, 0.001, 1) does not.
constexpr double kAxisTolerance = 1e-5;

void printLine(const QString& text)
{
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // for the call.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// The value in the base unit of the table; NaN for a unit outside it.
double scaled(double value, const double* table, int32_t unit, int32_t base)
{
    return CFDTDUtility::convertUnit(value, table, unit, base);
}

} // namespace

CFDTDExcitationPlane::CFDTDExcitationPlane() : CFDTDObject(QStringLiteral("Plane")) {}

CFDTDExcitationPlane::~CFDTDExcitationPlane() = default;

// The owner and the owner's name are not copied here. sheetAxis() without a body and the file name
// in writeXml() depend on them, so a copy cannot count on the source's owner.
std::unique_ptr<CFDTDObject> CFDTDExcitationPlane::clone() const
{
    auto copy = std::make_unique<CFDTDExcitationPlane>();
    for (int k = 0; k < 4; ++k)
        copy->m_bc[k] = m_bc[k];
    copy->m_direction = m_direction;
    copy->m_field = m_field;
    copy->m_shape = m_shape;
    copy->m_amplitude = m_amplitude;
    copy->m_customized = m_customized;
    copy->m_rowNum = m_rowNum;
    copy->m_colNum = m_colNum;
    copy->m_data = m_data;
    copyCommonSettings(*copy);
    return copy;
}

// Returns the path of a data file below the project folder, or an empty string when the name is
// refused. Absolute names, a leading backslash, a drive prefix such as "C:" and any ".." component
// are refused; a subfolder as in "sub/table.dat" is accepted.
QString CFDTDExcitationPlane::projectDataPath(const QString& name)
{
    // Without a project folder there is nothing to name a file in.
    if (g_projectFolder.isEmpty() || name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return QString();
    // Backslashes become slashes in a copy so that both separators split the name. Only a whole
    // component equal to ".." is refused: "a/../b" fails, "a..b" passes.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return QString();
    }
    return g_projectFolder + QLatin1Char('/') + name;
}

// Makes one file name component out of an object name, so that it passes projectDataPath() and
// creates no subfolder: "Port/1:a" becomes "Port_1_a" and "a..b" becomes "a_b".
QString CFDTDExcitationPlane::plainFileName(const QString& name)
{
    QString plain = name;
    plain.replace(QLatin1Char('/'), QLatin1Char('_'));
    plain.replace(QLatin1Char('\\'), QLatin1Char('_'));
    plain.replace(QLatin1Char(':'), QLatin1Char('_'));
    plain.replace(QStringLiteral(".."), QStringLiteral("_"));
    return plain;
}

// Returns false when the path is not a regular file or cannot be opened, and true once it is open,
// even if its content is cut short. Records are appended to data, so the caller empties it first.
bool CFDTDExcitationPlane::readDataFile(const QString& path, int32_t& rows, int32_t& columns,
                                        std::vector<CustomDatum>& data)
{
    // A FIFO would block the open, a device never end, a folder cannot be
    // read: only a regular file (or a link to one) is read.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        printLine(QStringLiteral("Warning: the sheet-source data file %1 is not a regular file; the table is left "
                                 "empty.")
                      .arg(path));
        return false;
    }
    Data_Stream in;
    if (!in.openRead(path))
        return false;
    rows = in.readI16();
    columns = in.readI16();
    // Too short a file counts as read, with an empty table of 0 rows and 0 columns.
    if (!in.ok()) {
        printLine(QStringLiteral("Warning: the sheet-source data file %1 ends before its row and column counts.")
                      .arg(path));
        rows = 0;
        columns = 0;
        return true;
    }
    // The file's length, not rows times columns, decides how many records are read. One record
    // takes 19 bytes (four floats and three unit bytes) after 4 bytes of counts, so a file of 42
    // bytes holds two.
    while (in.ok() && in.remaining() > 0) {
        // Measured before the reads below use up the bytes; afterwards a complete last record
        // could not be told from a broken one.
        const bool whole = in.remaining() >= kDataRecordBytes;
        CustomDatum d;
        d.hori = in.readF32();
        d.hUnit = in.readI8();
        d.vert = in.readF32();
        d.vUnit = in.readI8();
        d.amplitude = in.readF32();
        d.delay = in.readF32();
        d.dUnit = in.readI8();
        data.push_back(d);
        if (!whole) {
            // The values the file no longer holds read as 0.
            printLine(QStringLiteral("Warning: the sheet-source data file %1 ends inside record %2; "
                                     "its missing values are taken as 0 (%2 records read).")
                          .arg(path)
                          .arg(data.size()));
            break;
        }
    }
    return true;
}

// The field order and widths must match readDataFile(). Counts are narrowed to 16 bits, units to 8
// and numbers to single precision, so 0.1 comes back as about 0.1000000015, while an inline table
// is written as number texts.
bool CFDTDExcitationPlane::writeDataFile(const QString& path, int32_t rows, int32_t columns,
                                         const std::vector<CustomDatum>& data)
{
    Data_Stream out;
    if (!out.openWrite(path))
        return false;
    out.writeI16(static_cast<int16_t>(rows));
    out.writeI16(static_cast<int16_t>(columns));
    for (const CustomDatum& d : data) {
        out.writeF32(static_cast<float>(d.hori));
        out.writeI8(static_cast<int8_t>(d.hUnit));
        out.writeF32(static_cast<float>(d.vert));
        out.writeI8(static_cast<int8_t>(d.vUnit));
        out.writeF32(static_cast<float>(d.amplitude));
        out.writeF32(static_cast<float>(d.delay));
        out.writeI8(static_cast<int8_t>(d.dUnit));
    }
    // The state is taken before closing, so the result covers the writes above.
    const bool ok = out.ok();
    out.close();
    return ok;
}

void CFDTDExcitationPlane::readXml(const QDomElement& element)
{
    CFDTDECommon::readXml(element);
    m_direction = SceneNumbers::wholeNumber(element, "direction");
    m_amplitude = SceneNumbers::number(element, "amplitude");
    m_shape = SceneNumbers::wholeNumber(element, "shape");
    m_field = SceneNumbers::wholeNumber(element, "field");
    m_customized = SceneNumbers::flag(element, "customized");
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Boundary")) {
            // The order low 1, high 1, low 2, high 2 in m_bc is shared with writeXml() and
            // boundaries(); change all three together.
            m_bc[0] = SceneNumbers::wholeNumber(child, "bc1N");
            m_bc[1] = SceneNumbers::wholeNumber(child, "bc1P");
            m_bc[2] = SceneNumbers::wholeNumber(child, "bc2N");
            m_bc[3] = SceneNumbers::wholeNumber(child, "bc2P");
        } else if (tag == QLatin1String("CustomData")) {
            SceneReading::take(child);
            const QString datname = SceneReading::attribute(child, QStringLiteral("datname"));
            // A file name takes precedence: any "CustomDatum" children are then ignored. The old
            // table is dropped before the path is checked, so a refused name leaves an empty table
            // and not the previous one.
            if (!datname.isEmpty()) {
                m_rowNum = 0;
                m_colNum = 0;
                m_data.clear();
                const QString path = projectDataPath(datname);
                if (path.isEmpty()) {
                    printLine(QStringLiteral("The sheet-source data file \"%1\" is not a file of the project folder "
                                             "(a relative name without \"..\"); the table is left empty.")
                                  .arg(datname));
                } else if (!readDataFile(path, m_rowNum, m_colNum, m_data)) {
                    m_rowNum = 0;
                    m_colNum = 0;
                    m_data.clear();
                }
            } else {
                // The inline counts are taken as written and not compared with the number of
                // records that follow.
                m_rowNum = SceneNumbers::wholeNumber(child, "rowNum");
                m_colNum = SceneNumbers::wholeNumber(child, "colNum");
                m_data.clear();
                for (QDomElement e = child.firstChildElement(QStringLiteral("CustomDatum")); !e.isNull();
                     e = e.nextSiblingElement(QStringLiteral("CustomDatum"))) {
                    CustomDatum d;
                    d.hori = SceneNumbers::number(e, "hori");
                    d.hUnit = SceneNumbers::wholeNumber(e, "hUnit");
                    d.vert = SceneNumbers::number(e, "vert");
                    d.vUnit = SceneNumbers::wholeNumber(e, "vUnit");
                    d.amplitude = SceneNumbers::number(e, "amplitude");
                    d.delay = SceneNumbers::number(e, "delay");
                    d.dUnit = SceneNumbers::wholeNumber(e, "dUnit");
                    m_data.push_back(d);
                }
            }
        }
    }
}

QDomElement CFDTDExcitationPlane::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDECommon::writeXml(document);
    element.setTagName(QStringLiteral("PlaneExcitation"));
    element.setAttribute(QStringLiteral("direction"), m_direction);
    element.setAttribute(QStringLiteral("amplitude"), SceneNumbers::numberText(m_amplitude));
    element.setAttribute(QStringLiteral("shape"), m_shape);
    element.setAttribute(QStringLiteral("field"), m_field);
    element.setAttribute(QStringLiteral("customized"), m_customized ? 1 : 0);
    QDomElement boundary = document.createElement(QStringLiteral("Boundary"));
    boundary.setAttribute(QStringLiteral("bc1N"), m_bc[0]);
    boundary.setAttribute(QStringLiteral("bc1P"), m_bc[1]);
    boundary.setAttribute(QStringLiteral("bc2N"), m_bc[2]);
    boundary.setAttribute(QStringLiteral("bc2P"), m_bc[3]);
    element.appendChild(boundary);
    QDomElement custom = document.createElement(QStringLiteral("CustomData"));
    // A table of kInlineLimit records or more goes to a file. The empty "datname" is what makes
    // readXml() look for inline records, so it has to stay empty in this branch.
    if (m_data.size() < static_cast<std::size_t>(kInlineLimit)) {
        custom.setAttribute(QStringLiteral("datname"), QString());
        custom.setAttribute(QStringLiteral("rowNum"), m_rowNum);
        custom.setAttribute(QStringLiteral("colNum"), m_colNum);
        for (const CustomDatum& d : m_data) {
            QDomElement e = document.createElement(QStringLiteral("CustomDatum"));
            e.setAttribute(QStringLiteral("hori"), SceneNumbers::numberText(d.hori));
            e.setAttribute(QStringLiteral("hUnit"), d.hUnit);
            e.setAttribute(QStringLiteral("vert"), SceneNumbers::numberText(d.vert));
            e.setAttribute(QStringLiteral("vUnit"), d.vUnit);
            e.setAttribute(QStringLiteral("amplitude"), SceneNumbers::numberText(d.amplitude));
            e.setAttribute(QStringLiteral("delay"), SceneNumbers::numberText(d.delay));
            e.setAttribute(QStringLiteral("dUnit"), d.dUnit);
            custom.appendChild(e);
        }
    } else {
        // Writing the XML also writes a file here, named after the owner; a table with the owner
        // name "Sheet/1" goes to "Sheet_1.dat". The name passes through the same path check as on
        // reading.
        const QString name = plainFileName(m_ownerName) + QStringLiteral(".dat");
        custom.setAttribute(QStringLiteral("datname"), name);
        const QString path = projectDataPath(name);
        if (path.isEmpty() || !writeDataFile(path, m_rowNum, m_colNum, m_data))
            printLine(QStringLiteral("The sheet-source data file %1 could not be written.").arg(path));
    }
    element.appendChild(custom);
    return element;
}

void CFDTDExcitationPlane::boundaries(int32_t& bc1N, int32_t& bc1P, int32_t& bc2N, int32_t& bc2P) const
{
    bc1N = m_bc[0];
    bc1P = m_bc[1];
    bc2N = m_bc[2];
    bc2P = m_bc[3];
}

// Index (0 to 2) of the coordinate axis the sheet is normal to, or -1 when there is no usable
// body, no planar first face or a tilted one. Without a body argument the owner's body is used;
// the cast gives null for a missing owner as well as for one of another type.
int CFDTDExcitationPlane::sheetAxis(const Modeller::Body* body) const
{
    if (!body) {
        const auto* single = dynamic_cast<const CFDTDSingle*>(m_owner);
        if (!single || !single->hasBody())
            return -1;
        body = &single->body();
    }
    if (body->isNull())
        return -1;
    std::vector<Modeller::Face> faces;
    if (!Modeller::getFaces(*body, faces) || faces.empty())
        return -1;
    Modeller::Vec3 point, n;
    // The first face alone decides; the remaining faces are not compared with it.
    if (!Modeller::facePlane(faces.front(), point, n))
        return -1;
    for (int k = 0; k < 3; ++k) {
        // The two other axes in cyclic order: for k = 1 they are 2 and 0. Absolute values let a
        // normal along the negative axis count too.
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        if (std::fabs(std::fabs(n[k]) - 1.0) < kAxisTolerance && std::fabs(n[a]) < kAxisTolerance &&
            std::fabs(n[b]) < kAxisTolerance)
            return k;
    }
    return -1;
}

// Tells which corners of the sheet's bounding rectangle the body really reaches, one bit for each
// corner. The result is -1 when the axis or the box cannot be found, which differs from 0, where
// no corner is touched.
void CFDTDExcitationPlane::cornerMask(int& mask, const Modeller::Body* body) const
{
    mask = -1;
    const int axis = sheetAxis(body);
    if (axis < 0)
        return;
    // The cast cannot give null at this point: without a body argument, sheetAxis() succeeds only
    // if the owner is a CFDTDSingle with a body. This line therefore has to stay behind the axis
    // check.
    if (!body)
        body = &dynamic_cast<const CFDTDSingle*>(m_owner)->body();
    Modeller::Box3 box;
    if (!Modeller::tightBox(*body, box) || box.empty)
        return;
    const int p = (axis + 1) % 3, q = (axis + 2) % 3;
    // (low p, low q), (high p, low q), (high p, high q), (low p, high q).
    const bool highP[4] = {false, true, true, false};
    const bool highQ[4] = {false, false, true, true};
    mask = 0;
    for (int k = 0; k < 4; ++k) {
        // Starting from the low corner fixes the coordinate along the sheet's normal at the box's
        // low side; only the two in-plane coordinates vary.
        Modeller::Vec3 corner = box.low;
        if (highP[k])
            corner[p] = box.high[p];
        if (highQ[k])
            corner[q] = box.high[q];
        // For a sheet normal to the third axis, p is the first axis and q the second. A full
        // rectangle sets all four bits, 15; a triangle without the (high p, high q) corner gives 1
        // + 2 + 8 = 11.
        if (CFDTDUtility::pointTouchesEntity(corner, *body, -1.0))
            mask |= 1 << k;
    }
}

// Writes row, column and record counts, then four floats for each record. Positions are converted
// to metres (unit 7) and delays to unit 4 of the time table, so no unit codes are written; the
// amplitude goes out as it is. A unit outside its table would put a NaN into the stream.
void CFDTDExcitationPlane::writeCustomData(CaseStream& out) const
{
    out.i16(m_rowNum, "the sheet table's row count");
    out.i16(m_colNum, "the sheet table's column count");
    out.i32(static_cast<int64_t>(m_data.size()), "the sheet table's record count");
    for (const CustomDatum& d : m_data) {
        out.f32(scaled(d.hori, g_lengthUnitScale, d.hUnit, 7));
        out.f32(scaled(d.vert, g_lengthUnitScale, d.vUnit, 7));
        out.f32(d.amplitude);
        out.f32(scaled(d.delay, g_timeUnitScale, d.dUnit, 4));
    }
}

// Zero-based index of the first record with a unit outside its table, or -1 if there is none;
// count may be null. The loop runs on after the first hit to complete the count: with bad units in
// records 2 and 4 it returns 2 and counts 2. A record with several bad units counts once.
int CFDTDExcitationPlane::firstBadUnitRecord(int* count) const
{
    int first = -1;
    int bad = 0;
    for (std::size_t i = 0; i < m_data.size(); ++i) {
        const CustomDatum& d = m_data[i];
        if (!CFDTDUtility::isLengthUnit(d.hUnit) || !CFDTDUtility::isLengthUnit(d.vUnit) ||
            !CFDTDUtility::isTimeUnit(d.dUnit)) {
            if (first < 0)
                first = static_cast<int>(i);
            ++bad;
        }
    }
    if (count)
        *count = bad;
    return first;
}
