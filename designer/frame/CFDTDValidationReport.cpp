/*
 * Checks an FDTD project before its case is written and renders the findings as small HTML
 * sections for a report. validate() drives the work: it settles the padding and the boxes first,
 * because the sections read the resulting distances, then gathers one text per section and closes
 * with the warnings and notes collected on the way. An error travels twice, as a bool handed from
 * section to section and as bold red markup in the text, by which errorLines() finds it again.
 * Mesh lines are borrowed pointers read through lines(). Where a verdict must agree with the case
 * writer, CFDTDPreCalThread is asked for its own placement.
 */
#include "CFDTDValidationReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <set>

#include "CFDTDModel.h"
#include "CFDTDModelList.h"
#include "CFDTDSingle.h"
#include "CFDTDUtility.h"
#include "ExpressionValue.h"
#include "SceneNumbers.h"
#include "materials/CFDTDMaterialParametric.h"
#include "Designer_Constants.h"
#include "mesh/CFDTDMeshAccessory.h"
#include "mesh/CFDTDPreCalThread.h"
#include "mesh/MeshOptions.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDWavePort.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/domain/CFDTDParallel.h"
#include "settings/gridboxes/CFDTDGridBox.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/run/CFDTDFrequency.h"
#include "settings/outputs/CFDTDOutputFieldOnPoint.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "Modeller_Facet.h"
#include "Modeller_Query.h"
#include "Modeller_Section.h"
#include "Modeller_Tolerance.h"

namespace {

// The case file counts the lines of an axis, padding included, in 16 bits.
constexpr int64_t kMaxAxisLines = 32767;
// The solver's largest refinement ratio of a sub-grid: its coupling set-up
// grows steeply with the ratio, and it refuses any ratio above this.
constexpr int32_t kMaxRefinement = 9;

const char* const kAxisHeading[3] = {"X-direction", "Y-direction", "Z-direction"};
// Indexed by a face's condition value, which boundaryFaceText() admits from 0 to 6, so the order
// here must follow the numbering of the domain's conditions.
const char* const kConditionName[7] = {"PEC", "PEC mirror", "PMC", "PMC mirror", "PML", "MUR", "PBC"};

// This exact opening marks a line as an error: errorLines() searches for it. Red without bold is
// only a notice, and some sections spell the same markup out in their literals, so a change here
// must be made there too.
const char* const kRedBold = "<b><font color=\"#ff0000\">";
const char* const kRedBoldEnd = "</font></b>";

// Inserts text as markup, so names and messages that may hold special characters have to be
// escaped by the caller. The closing break keeps the error on a line of its own, which
// errorLines() needs to cut it out.
QString redLine(const QString& text)
{
    return QLatin1String(kRedBold) + text + QLatin1String(kRedBoldEnd) + QStringLiteral("<br>");
}

// Stands in for an axis without a vector. The function-local static outlives the call, so lines()
// can return a reference to it and setUpPlacer() can pass its address on.
const std::vector<double>& noLines()
{
    static const std::vector<double> none;
    return none;
}

// One line gives 0 just as none does, so a collapsed axis adds nothing to a diagonal or a sum.
double extent(const std::vector<double>& L) { return L.empty() ? 0.0 : L.back() - L.front(); }

// The mesh line nearest to x, the lower of two as near (as the solver takes
// the node of a crossing); x itself on an axis without lines.
double nearestLineValue(const std::vector<double>& lines, double x)
{
    if (lines.empty())
        return x;
    // The binary search needs ascending lines; it finds the first line that is not below x.
    const auto it = std::lower_bound(lines.begin(), lines.end(), x);
    if (it == lines.end())
        return lines.back();
    // Has to come before the comparison below, which reads the line before this one; at the first
    // line there is none.
    if (it == lines.begin())
        return *it;
    // The strict comparison sends a tie to the lower line: between 0 and 1, x = 0.5 gives 0.5 <
    // 0.5, which is false, so 0 is taken.
    return *it - x < x - *(it - 1) ? *it : *(it - 1);
}

// The index of the mesh line nearest to x, the lower of two as near; the
// lines are not empty.
int nearestLineIndex(const std::vector<double>& lines, double x)
{
    const double v = nearestLineValue(lines, x);
    // The value found is itself one of the lines when there are lines, so the search meets it
    // exactly; of repeated lines it gives the first.
    return static_cast<int>(std::lower_bound(lines.begin(), lines.end(), v) - lines.begin());
}

// A vertex as the warnings name it: its coordinates with 9 significant
// digits, in the project's length unit.
QString pointText(const Modeller::Vec3& p)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(QString::number(p.x, 'g', 9), QString::number(p.y, 'g', 9), QString::number(p.z, 'g', 9));
}

} // namespace

// How far from the middle of the cell between the lines low and high a
// point written in single precision may lie and still count as midway: four
// steps of a float at the larger coordinate (its rounding on either side,
// doubled in the difference of the two distances), at least the modeller's
// resolution, at most a hundredth of the cell.
double CFDTDValidationReport::midwayTolerance(double low, double high)
{
    // Taken at the larger magnitude because the gap between floats grows with the value. Near
    // 100.1 the gap is about 7.6e-6, so four steps are about 3.1e-5; in a cell of 0.1 the cap is
    // 1e-3, and the four steps stand unless the resolution is larger.
    const float at = static_cast<float>(std::max(std::fabs(low), std::fabs(high)));
    const double step = double(std::nextafter(at, std::numeric_limits<float>::infinity())) - double(at);
    // The lower bound is applied last: in a cell so narrow that a hundredth of it is below the
    // modeller's resolution, the resolution wins over the cap.
    return std::max(Modeller::kResolution, std::min(4.0 * step, 0.01 * (high - low)));
}

CFDTDValidationReport::CFDTDValidationReport() = default;

// Defined here, where CFDTDPCFSetting.h is included, so that the complete type is known when the
// owning pointer deletes the setting.
CFDTDValidationReport::~CFDTDValidationReport() = default;

// Takes ownership: the setting held before is released, and the caller must not delete the one it
// passes.
void CFDTDValidationReport::setPcfSetting(CFDTDPCFSetting* setting) { m_pcfSetting.reset(setting); }

// Only the addresses are kept, so the three vectors must outlive their use by the report, and
// later changes to them are seen by the checks. A null pointer makes its axis read as one without
// lines.
void CFDTDValidationReport::setMeshLines(std::vector<double>* x, std::vector<double>* y, std::vector<double>* z)
{
    m_meshLines[0] = x;
    m_meshLines[1] = y;
    m_meshLines[2] = z;
}

// Uses the general format with optSavingPrecision significant digits, so very large or very small
// values appear with an exponent.
QString CFDTDValidationReport::number(double value)
{
    QString text;
    text.setNum(value, 'g', optSavingPrecision);
    return text;
}

// Works character by character into a new string, so the ampersand of an entity just written is
// not escaped again. Quotes stay as they are, which suits text between tags but not an attribute
// value. errorLines() undoes the same three replacements.
QString CFDTDValidationReport::escapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

const std::vector<double>& CFDTDValidationReport::lines(int axis) const
{
    // A bad axis or an unset pointer yields the shared empty vector, so callers test for emptiness
    // instead of null.
    if (axis < 0 || axis > 2 || !m_meshLines[axis])
        return noLines();
    return *m_meshLines[axis];
}

// Gives a placer the inputs this report works with, so its verdicts concern the same grid and
// models. The model bodies are not prepared here; the caller does that when it meets its first
// port and releases them afterwards.
void CFDTDValidationReport::setUpPlacer(CFDTDPreCalThread& placer) const
{
    placer.setModelList(m_modelList);
    placer.setDomain(m_domain);
    placer.setPlaneWave(m_planeWave);
    // lines() returns references to the vectors themselves or to the static empty one, so these
    // addresses stay valid after the call.
    placer.setMeshLines(&lines(0), &lines(1), &lines(2));
}

// Faces are numbered 0 to 2 for the low sides of x, y and z and 3 to 5 for the high sides; hence
// the offset of 3 in padHigh() and the face % 3 that leads back to an axis.
int32_t CFDTDValidationReport::padLow(int axis) const { return m_domain->distance(axis); }

int32_t CFDTDValidationReport::padHigh(int axis) const { return m_domain->distance(axis + 3); }

// Asks the placer's static walk rather than the local nearestLineIndex(), because the two treat a
// tie differently: the local one takes the lower line, the walk goes on to the upper one. Use this
// one for what the writer will place.
int CFDTDValidationReport::nearestMeshLine(int axis, double coordinate) const
{
    if (axis < 0 || axis > 2)
        return -1;
    // The writer and the terminator use the same walk.
    return CFDTDPreCalThread::nearestLineIndex(lines(axis), coordinate);
}

void CFDTDValidationReport::cellSizeRange(double smallest[3], double largest[3]) const
{
    for (int axis = 0; axis < 3; ++axis) {
        smallest[axis] = -1.0;
        largest[axis] = -1.0;
        const std::vector<double>& L = lines(axis);
        for (std::size_t i = 1; i < L.size(); ++i) {
            const double w = L[i] - L[i - 1];
            // The first cell replaces the -1 marker unconditionally; compared with it, no ordinary
            // width would ever count as the smallest.
            if (i == 1 || w < smallest[axis])
                smallest[axis] = w;
            if (i == 1 || w > largest[axis])
                largest[axis] = w;
        }
    }
}

// Turns a box's offsets into indices counted from the outer end of the low padding. The first
// three offsets count from the first mesh line, the last three inwards from the last. With 11
// lines, a low padding of 8 and offsets of -3 at both ends the range is -3 + 8 = 5 to 10 + 3 + 8 =
// 21. The range is filled in even when false is returned.
bool CFDTDValidationReport::absoluteCellRange(const CFDTDGridBox& box, int32_t range[6]) const
{
    int32_t c[6];
    box.cellRange(c[0], c[1], c[2], c[3], c[4], c[5]);
    bool collapsed = false;
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t n = static_cast<int64_t>(lines(axis).size());
        range[axis] = c[axis] + padLow(axis);
        range[axis + 3] = static_cast<int32_t>(n - 1 - c[axis + 3] + padLow(axis));
        // Equal ends are a valid, flat range; only ends that have crossed collapse the box.
        if (range[axis] > range[axis + 3])
            collapsed = true;
    }
    return !collapsed;
}

// The axis name is given once although %1 stands twice in the pattern, since arg() replaces each
// occurrence of the lowest marker left.
QString CFDTDValidationReport::cellRangeLines(const int32_t range[6]) const
{
    QString text;
    const char* const name[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        text += QStringLiteral("%1 Min : %2 , %1 Max : %3<br>")
                    .arg(QLatin1String(name[axis]))
                    .arg(range[axis])
                    .arg(range[axis + 3]);
    return text;
}

// Returns false, with low and high untouched, for a null model, for one that is not a CFDTDSingle
// and for one without a body.
bool CFDTDValidationReport::modelBox(const CFDTDModel* model, double low[3], double high[3]) const
{
    const auto* single = dynamic_cast<const CFDTDSingle*>(model);
    if (!single || !single->hasBody())
        return false;
    Modeller::Box3 box;
    // A body whose box cannot be measured counts as a box at the origin.
    if (!Modeller::tightBox(single->body(), box).ok())
        box = Modeller::Box3();
    low[0] = box.low.x;
    low[1] = box.low.y;
    low[2] = box.low.z;
    high[0] = box.high.x;
    high[1] = box.high.y;
    high[2] = box.high.z;
    return true;
}

bool CFDTDValidationReport::insideDomain(const double low[3], double high[3]) const
{
    const Modeller::Vec3& dmin = m_domain->minCorner();
    const Modeller::Vec3& dmax = m_domain->maxCorner();
    const double lo[3] = {dmin.x, dmin.y, dmin.z};
    const double hi[3] = {dmax.x, dmax.y, dmax.z};
    for (int a = 0; a < 3; ++a) {
        // The margin of 1e-5 is absolute, in the coordinates' own unit, so a body flush with the
        // domain counts as inside. The negated form makes a coordinate that is not a number count
        // as outside.
        if (!(low[a] > lo[a] - 1e-5) || !(high[a] < hi[a] + 1e-5))
            return false;
    }
    return true;
}

// The heading goes in as markup while each line is escaped, so callers pass plain text lines. An
// empty list gives an empty string, without the heading.
QString CFDTDValidationReport::listSection(const QString& heading, const QStringList& lines)
{
    if (lines.isEmpty())
        return QString();
    QString text = heading;
    for (const QString& line : lines)
        text += escapeHtml(line) + QStringLiteral("<br>");
    return text;
}

// The heading is bold orange and the lines are escaped, so errorLines() does not take a warning
// for an error.
QString CFDTDValidationReport::warningSection(const QStringList& warnings)
{
    return listSection(QStringLiteral("<b><font color=\"#ff8000\">Warnings :</font></b><br>"), warnings);
}

// Recovers the errors as plain text from the finished sections. A text is cut at its breaks, a
// line holding the bold red opening is kept whole, and its tags are dropped: a line "DeltaT : "
// followed by a red "0ns" becomes "DeltaT : 0ns". It therefore depends on one error standing on
// one line.
QStringList CFDTDValidationReport::errorLines(const QStringList& texts)
{
    QStringList out;
    for (const QString& text : texts) {
        for (const QString& line : text.split(QStringLiteral("<br>"))) {
            if (!line.contains(QLatin1String(kRedBold)))
                continue;
            QString plain;
            // Skipping from one angle bracket to the next works because brackets that belong to
            // the text were escaped and are still entities at this point.
            bool inTag = false;
            for (const QChar c : line) {
                if (c == QLatin1Char('<'))
                    inTag = true;
                else if (c == QLatin1Char('>'))
                    inTag = false;
                else if (!inTag)
                    plain += c;
            }
            // The ampersand comes last. Replaced first, an escaped "&lt;" that the user had typed
            // literally would be decoded twice and turn into a bracket.
            plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            plain = plain.simplified();
            if (!plain.isEmpty())
                out.append(plain);
        }
    }
    return out;
}

// Returns true when there is an error; warnings and notes do not count as one. The call also
// changes the project: padding is normalised and boxes may be switched off. Warnings already noted
// before the call are kept and shown together with those found here.
bool CFDTDValidationReport::validate(QStringList& texts)
{
    texts.clear();
    bool error = false;
    // Only a PML face keeps padding cells.
    int32_t given[6];
    for (int face = 0; face < 6; ++face)
        given[face] = m_domain->distance(face);
    // The distances were copied first because this call overwrites them. What follows, the box
    // placement included, reads the normalised values.
    m_domain->normalizePadding();
    for (int face = 0; face < 6; ++face) {
        // Only a padding that was dropped altogether is reported, with the value it had before.
        if (given[face] != 0 && m_domain->distance(face) == 0)
            m_warnings.append(QStringLiteral("domain face %1: its padding of %2 cells is dropped: %3")
                                  .arg(QLatin1String(CFDTDDomain::faceTag(face)))
                                  .arg(given[face])
                                  .arg(m_domain->condition(face) == CFDTDDomain::Pml
                                           ? QStringLiteral("a negative padding is none")
                                           : QStringLiteral("only a PML face has padding")));
    }
    // The absorbing layer lies beyond a PML face's padding: a padding thinner
    // than the layer puts it nearer the models than its own thickness. A
    // face without padding (a line or guide run into the layer) is meant so.
    // Faces of one padding are named together.
    {
        // The three values are outputs of one call; only the number of layers is needed here.
        int32_t layers = 0;
        double kappa = 0.0, alpha = 0.0;
        m_domain->pmlParameters(layers, kappa, alpha);
        // Keyed by the padding, so that faces sharing one number end up in one warning and the
        // warnings come out in ascending order of padding.
        std::map<int32_t, QStringList> thin;
        for (int face = 0; face < 6; ++face) {
            const int32_t padding = m_domain->distance(face);
            // The layer count is compared strictly: with 8 layers a padding of 5 is reported and
            // one of 8 is not. An axis with fewer than two lines has no cells and is left out.
            if (m_domain->condition(face) == CFDTDDomain::Pml && padding > 0 && padding < layers
                && lines(face % 3).size() >= 2)
                thin[padding].append(QLatin1String(CFDTDDomain::faceTag(face)));
        }
        for (auto& [padding, faces] : thin) {
            // Must be read before takeLast() shortens the list; afterwards two faces would look
            // like one.
            const bool one = faces.size() == 1;
            // The last name is split off to join a list in prose: A, B and C become "A, B and C",
            // and a single name stays alone.
            const QString last = faces.takeLast();
            const QString named = faces.isEmpty() ? last : faces.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
            // The call with three strings fills %1 to %3 in one pass; the single calls after it
            // each take the lowest marker left, so their order is that of %4, %5 and %6.
            m_warnings.append(QStringLiteral("domain %1 %2: %3 padding of %4 cells is thinner than %3 absorbing layer "
                                             "(PML) of %5 cells, which starts beyond the padding, %4 cells out from "
                                             "the outermost mesh line: the fields near the models reach into it; "
                                             "give %6 at least %5 cells of padding")
                                  .arg(one ? QStringLiteral("face") : QStringLiteral("faces"), named,
                                       one ? QStringLiteral("its") : QStringLiteral("their"))
                                  .arg(padding)
                                  .arg(layers)
                                  .arg(one ? QStringLiteral("the face") : QStringLiteral("each")));
        }
    }
    // The boxes live in the padding inside an absorbing layer: placing them
    // switches off those that cannot be there.
    CFDTDGridBox* const boxes[4] = {m_huygensBox, m_planeWave, m_pbcPlaneWave, m_pbcRtBox};
    // boxes, boxName and wasEnabled share one index, and the tests on b below rely on this order:
    // 0 and 1 are the boxes of a domain that is not periodic, 2 and 3 those of a periodic one.
    const char* const boxName[4] = {"Huygens box", "plane wave", "periodic plane wave",
                                    "periodic reflection/transmission box"};
    bool wasEnabled[4];
    // A null box counts as switched off, so the second loop, which tests this flag first, never
    // dereferences it.
    for (int b = 0; b < 4; ++b)
        wasEnabled[b] = boxes[b] && boxes[b]->isEnabled();
    // The last two arguments stand in the opposite order to the boxes array. The switches must
    // have been read before this call, as it may clear them.
    CFDTDGridBox::placeBoxes(m_domain, m_huygensBox, m_planeWave, m_pbcRtBox, m_pbcPlaneWave);
    bool paddedPml = false;
    for (int face = 0; face < 6; ++face)
        paddedPml = paddedPml || (m_domain->condition(face) == CFDTDDomain::Pml && m_domain->distance(face) > 0);
    const bool periodic = m_domain->isPeriodicXY();
    for (int b = 0; b < 4; ++b) {
        if (!wasEnabled[b] || boxes[b]->isEnabled())
            continue;
        QString why;
        // The first reason that applies is given. The final branch is what remains once the
        // periodicity fits the box and a padded absorbing face exists.
        if ((b == 0 || b == 1) && periodic)
            why = QStringLiteral("the domain's x and y faces are periodic");
        else if ((b == 2 || b == 3) && !periodic)
            why = QStringLiteral("the domain's x and y faces are not periodic");
        else if (!paddedPml)
            why = QStringLiteral("no domain face is an absorbing layer (PML) with padding cells, and the box "
                                 "lies in the padding inside the layer");
        else
            why = QStringLiteral("the periodic plane wave is switched off");
        m_warnings.append(QStringLiteral("%1 switched off: %2").arg(QLatin1String(boxName[b]), why));
    }
    // One flag passes through the sections in turn. A section may set it but must not reset it,
    // since that would hide an error found earlier. The order of these calls is also the order of
    // the report.
    texts.append(excitationSourceSection(error));
    texts.append(domainSection(error));
    texts.append(cellSection(error));
    texts.append(parallelSection(error));
    texts.append(materialSection(error));
    texts.append(fineMeshSection(error));
    // The source section may end on its last error without a line break.
    QString sources = sourceSection(error);
    const QString portLines = wavePortLines(error);
    if (!portLines.isEmpty() && !sources.endsWith(QStringLiteral("<br>")))
        sources += QStringLiteral("<br>");
    texts.append(sources + portLines);
    texts.append(outputSection(error));
    if (!m_modelErrors.isEmpty()) {
        // These errors were collected elsewhere as plain text, so they are escaped and given the
        // red marker here, and they fail the validation like an error of a section.
        QString models = QStringLiteral("<b><font color=\"#0000ff\">Models :</font></b><br>");
        for (const QString& line : m_modelErrors)
            models += redLine(escapeHtml(line));
        texts.append(models);
        error = true;
    }
    // The five checks only add warnings and leave the error flag alone. They have to run before
    // the list is turned into text below.
    noteOffGridWires();
    noteCoveredConductors();
    noteJoinedConductors();
    noteTiedPointMonitors();
    noteLumpedPortsInMetal();
    if (!m_warnings.isEmpty())
        texts.append(warningSection(m_warnings));
    if (!m_notes.isEmpty())
        texts.append(listSection(QStringLiteral("<b>Notes :</b><br>"), m_notes));
    return error;
}

void CFDTDValidationReport::noteTiedPointMonitors()
{
    // The writer moves a point monitor to the nearest line of each axis; at
    // a tie its walk goes on to the upper line.  The point reaches the
    // writer in single precision, so "midway" allows a few steps of a float
    // at the coordinate (a point at 100.05 between 100.0 and 100.1 lies
    // 3e-6 off the middle as a float), but never a hundredth of the cell.
    const char* const axisName[3] = {"x", "y", "z"};
    auto length = [](double v) { return CFDTDUtility::lengthText(v, g_projectLengthUnit); };
    for (int i = 0; i < m_modelList->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i));
        // Only a model with a body whose accessory is a point output is a point monitor; other
        // entries of the list are passed over.
        if (!single || !single->hasBody() || !dynamic_cast<CFDTDOutputFieldOnPoint*>(single->accessory()))
            continue;
        float p[3];
        if (!CFDTDPreCalThread::firstVertex(single->body(), p[0], p[1], p[2]))
            continue;
        QStringList between, read;
        for (int a = 0; a < 3; ++a) {
            const std::vector<double>& L = lines(a);
            // A point outside the lines, or an axis without a cell, has no two lines to lie
            // between.
            if (L.size() < 2 || p[a] < L.front() || p[a] > L.back())
                continue;
            // Finds the first line strictly above the point. A point exactly on the last line
            // gives the end of the list and is skipped by the next test; one on an inner line
            // fails the midway test, because its two distances differ by the whole cell.
            const auto upper = std::upper_bound(L.begin(), L.end(), double(p[a])) - L.begin();
            if (upper <= 0 || upper >= static_cast<std::ptrdiff_t>(L.size()))
                continue;
            const double low = L[std::size_t(upper) - 1], high = L[std::size_t(upper)];
            const int at = nearestMeshLine(a, p[a]);
            // Compares the two distances to the neighbouring lines. For 100.05 as a float between
            // 100.0 and 100.1 they differ by about 6e-6, twice the rounding of the point, which is
            // below the four float steps of about 3.1e-5, so the point counts as midway.
            if (std::fabs((double(p[a]) - low) - (high - double(p[a]))) > midwayTolerance(low, high) || at < 0)
                continue;
            const QLatin1String name(axisName[a]);
            between.append(
                QStringLiteral("of %1 (%1 = %2 and %1 = %3)").arg(name, length(low), length(high)));
            // Names the line the writer's walk really chose, so the warning and the written case
            // agree.
            read.append(QStringLiteral("%1 = %2").arg(name, length(L[std::size_t(at)])));
        }
        if (between.isEmpty())
            continue;
        // The axes are joined as prose, with "and" before the last; a point may be midway along
        // one, two or three of them.
        const QString last = between.takeLast();
        const QString pairs
            = between.isEmpty() ? last : between.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        m_warnings.append(
            QStringLiteral("model \"%1\": the point monitor lies midway between two mesh lines %2 and "
                           "is read at %3; move it off the middle, towards the line it should be "
                           "read at")
                .arg(single->name(), pairs, read.join(QStringLiteral(", "))));
    }
}

void CFDTDValidationReport::noteLumpedPortsInMetal()
{
    // A lumped port writes its load over the material of its edges, as the
    // writer places them (the ends of the body's first edge on the nearest
    // lines); the writer's own judgement of each edge tells what the metal
    // does to it. Edges in a PEC body with faces are shorted by the metal
    // around them: the writer leaves those at the ends out of the port, and
    // a port with no edge outside sends in and measures nothing. A PEC
    // conductor without faces drawn along the port does not short it: the
    // port's load takes the wire's place there.
    const char* const axisName[3] = {"x", "y", "z"};
    auto length = [](double v) { return CFDTDUtility::lengthText(v, g_projectLengthUnit); };
    auto quoted = [](const QStringList& names) {
        QStringList list;
        for (const QString& name : names)
            list.append(QStringLiteral("\"%1\"").arg(name));
        return list.join(QStringLiteral(" and "));
    };
    CFDTDPreCalThread placer;
    setUpPlacer(placer);
    bool prepared = false;
    for (int i = 0; i < m_modelList->count(); ++i) {
        auto* port = dynamic_cast<CFDTDSingle*>(m_modelList->at(i));
        if (!port || !port->hasBody() || !dynamic_cast<CFDTDLumpedPort*>(port->accessory()))
            continue;
        // The bodies are prepared at the first lumped port only, so a project without one does not
        // pay for it; the flag also tells the end of the function whether there is something to
        // release.
        if (!prepared) {
            placer.prepareModelBodies();
            prepared = true;
        }
        CFDTDPreCalThread::LumpedPortMetal m;
        // A false result means the placer gives no judgement on this port, so nothing is said
        // about it.
        if (!placer.lumpedPortMetal(port->body(), m))
            continue;
        const int a = m.axis;
        const std::vector<double>& L = lines(a);
        const QLatin1String name(axisName[a]);
        // This case must be tested before the next one, which also holds for it. Wires along the
        // port leave it working with a gap, whereas a body with faces shorts it completely.
        if (m.allInside && m.onlyWires) {
            m_warnings.append(
                QStringLiteral("model \"%1\": the PEC %2 %3 without faces %4 along every edge of the lumped port, "
                               "which does not short it: the port's load takes the wire's place there, so the "
                               "run reads the port across a gap in the wire (the gap's capacitance); to feed the "
                               "wire, leave the port's length out of it")
                    .arg(port->name(), m.insideModels.size() == 1 ? QStringLiteral("model") : QStringLiteral("models"),
                         quoted(m.insideModels), m.insideModels.size() == 1 ? QStringLiteral("runs") : QStringLiteral("run")));
        } else if (m.allInside) {
            m_warnings.append(
                QStringLiteral("model \"%1\": the lumped port lies inside the PEC %2 %3: the metal around "
                               "its edges shorts it, so it sends in and measures nothing; move it out of "
                               "the metal (a port may end on it)")
                    .arg(port->name(), m.insideModels.size() == 1 ? QStringLiteral("model") : QStringLiteral("models"),
                         quoted(m.insideModels)));
        } else if (m.startEdges > 0 || m.endEdges > 0) {
            QStringList parts;
            if (m.startEdges > 0)
                parts.append(QStringLiteral("starts inside the PEC model \"%1\" (%2 of it, from %3 = %4 to %5)")
                                 .arg(m.startModel, length(m.startLength), name,
                                      length(L[std::size_t(m.from[a])]), length(L[std::size_t(m.trimmedFrom[a])])));
            if (m.endEdges > 0)
                parts.append(QStringLiteral("ends inside the PEC model \"%1\" (%2 of it, from %3 = %4 to %5)")
                                 .arg(m.endModel, length(m.endLength), name,
                                      length(L[std::size_t(m.trimmedTo[a])]), length(L[std::size_t(m.to[a])])));
            m_warnings.append(
                QStringLiteral("model \"%1\": the lumped port %2, where the metal shorts it: the port is built from "
                               "its edges outside the metal, from %3 = %4 to %5")
                    .arg(port->name(), parts.join(QStringLiteral(" and ")), name,
                         length(L[std::size_t(m.trimmedFrom[a])]), length(L[std::size_t(m.trimmedTo[a])])));
        }
    }
    // Pairs with the preparation above and is skipped when no port was met.
    if (prepared)
        placer.releaseModelBodies();
}

void CFDTDValidationReport::noteOffGridWires()
{
    // A conductor without faces becomes the cell edges it runs along; a
    // straight piece parallel to an axis moves to the nearest mesh line and
    // runs along it. Of the rest of its length only the points where it
    // crosses mesh planes remain. The case writer first puts each vertex
    // that lies within the drawing tolerance of a mesh line on it (the
    // pieces at its ends follow), and a piece parallel to an axis that lies
    // off the mesh lines in both other coordinates on the nearest lines
    // (those the cells would take for each alone), as the pieces are taken
    // here.
    const double tolerance = Modeller::kResolution;
    const std::vector<double>* grid[3] = {&lines(0), &lines(1), &lines(2)};
    for (int i = 0; i < m_modelList->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i));
        // What remains is a plain PEC model; one that carries an accessory, a lumped element or a
        // mesh accessory is not judged as a wire here.
        if (!single || !single->hasBody() || !single->isPec() || single->accessory() || single->lumpedElement()
            || single->meshAccessory())
            continue;
        std::vector<Modeller::Face> faces;
        // No face at all is what makes the body a wire. If the faces cannot be read, the model is
        // skipped rather than guessed at.
        if (!Modeller::getFaces(single->body(), faces).ok() || !faces.empty())
            continue;
        // The body and the copies the writer takes: a turned copy of a wire
        // on a mesh line leaves it.
        std::vector<Modeller::Edge> edges;
        // These totals run over the body and its copies together, so one model gives one warning
        // however often it is repeated.
        int moved = 0, dropped = 0;
        double largest = 0.0, leftOffBy = 0.0;
        std::vector<Modeller::Vec3> leftOff;
        const int copies = visitBodies(single, [&](const Modeller::Body& body) {
            Modeller::Body placed;
            Modeller::GridPlacement placement;
            // If the placement fails, the body is measured as drawn, so its length still enters
            // the totals below.
            if (!Modeller::placeOnGrid(body, grid, Modeller::kDrawingTolerance, placed, placement).ok())
                placed = body;
            moved += placement.moved;
            dropped += placement.dropped;
            largest = std::max(largest, placement.largest);
            leftOff.insert(leftOff.end(), placement.leftOff.begin(), placement.leftOff.end());
            leftOffBy = std::max(leftOffBy, placement.leftOffBy);
            std::vector<Modeller::Edge> own;
            // Edges are taken after the placement, because the lengths and nodes below must
            // describe the wire as it will be written. A placement can leave no body at all, hence
            // the null test.
            if (!placed.isNull() && Modeller::getEdges(placed, own).ok())
                edges.insert(edges.end(), own.begin(), own.end());
        });
        const QString withCopies = copies > 0 ? QStringLiteral(" with its copies") : QString();
        const QString within = CFDTDUtility::lengthText(Modeller::kDrawingTolerance, g_projectLengthUnit);
        // The sentence is built from clauses, each added only when its count is not zero and each
        // beginning with its own semicolon, so they can follow one another in different
        // combinations.
        if (moved > 0 || !leftOff.empty() || dropped > 0) {
            QString text = QStringLiteral("model \"%1\": a conductor without thickness").arg(single->name());
            if (moved > 0)
                text += QStringLiteral("; %1 of its vertices%2 lie within %3 (or a millionth of the coordinate, where "
                                       "larger) of mesh lines and are moved onto them (by up to %4)")
                            .arg(moved)
                            .arg(withCopies, within, CFDTDUtility::lengthText(largest, g_projectLengthUnit));
            if (!leftOff.empty()) {
                // Named: the first three.
                QStringList named;
                // The text names at most three vertices and gives the number of the others: five
                // vertices are listed as three "and 2 more".
                for (std::size_t k = 0; k < leftOff.size() && k < 3; ++k)
                    named.append(pointText(leftOff[k]));
                QString list = named.join(QStringLiteral(", "));
                if (leftOff.size() > 3)
                    list += QStringLiteral(" and %1 more").arg(leftOff.size() - 3);
                text += QStringLiteral("; %1 of its vertices%2 lie within %3 (or a millionth of the coordinate, where "
                                       "larger) of a mesh line in one coordinate and are moved onto it, but stay up to "
                                       "%4 off the mesh lines in another, across a piece parallel to an axis: %5")
                            .arg(static_cast<int>(leftOff.size()))
                            .arg(withCopies, within, CFDTDUtility::lengthText(leftOffBy, g_projectLengthUnit), list);
            }
            if (dropped > 0)
                text += QStringLiteral("; %1 of its pieces become shorter than %2 and are dropped")
                            .arg(dropped)
                            .arg(CFDTDUtility::lengthText(tolerance, g_projectLengthUnit));
            m_warnings.append(text);
        }
        // With no piece left there is no length to report, and nothing to divide by later.
        if (edges.empty())
            continue;
        double total = 0.0;
        double along = 0.0;
        // Of the pieces parallel to an axis, the length past the first or
        // last mesh line of that axis: no cell edge takes it.
        double beyond = 0.0;
        QStringList pastLines;
        const char* const axisName[3] = {"x", "y", "z"};
        // Adds the name of an outer mesh line once, however many pieces run past it. The caller
        // must have checked that the axis has lines, since its first or last is read.
        auto pastLine = [&](int axis, bool last) {
            const std::vector<double>& L = lines(axis);
            const QString text = QStringLiteral("the %1 mesh line of %2 (%2 = %3)")
                                     .arg(last ? QStringLiteral("last") : QStringLiteral("first"),
                                          QLatin1String(axisName[axis]),
                                          CFDTDUtility::lengthText(last ? L.back() : L.front(), g_projectLengthUnit));
            if (!pastLines.contains(text))
                pastLines.append(text);
        };
        for (const Modeller::Edge& edge : edges) {
            double length = 0.0;
            Modeller::Vec3 a, b;
            int axis = -1;
            if (!measureEdge(edge, tolerance, a, b, length, axis))
                continue;
            // Curved and oblique pieces count here as well, although they never add to along. That
            // difference is what the last warning of the loop reports.
            total += length;
            // A straight piece along one axis, within the lines of that axis.
            if (axis < 0)
                continue;
            const std::vector<double>& L = lines(axis);
            if (L.empty())
                continue;
            const double low = std::min(a[axis], b[axis]), high = std::max(a[axis], b[axis]);
            // The piece is cut to the range of the lines. With lines from 0 to 10, a piece from -2
            // to 4 gives 4 to along and 2 to beyond.
            const double from = std::max(low, L.front());
            const double to = std::min(high, L.back());
            if (to > from)
                along += to - from;
            // The tolerance keeps an end that only rounding puts past the line from being
            // reported. The min() below handles a piece wholly outside: from -5 to -2 before a
            // first line at 0, the lost length is 3, not 5.
            if (low < L.front() - tolerance) {
                beyond += std::min(high, L.front()) - low;
                pastLine(axis, false);
            }
            if (high > L.back() + tolerance) {
                beyond += high - std::max(low, L.back());
                pastLine(axis, true);
            }
        }
        if (beyond > 0.0)
            m_warnings.append(QStringLiteral("model \"%1\": a conductor without thickness; %2 of its length %3%4 runs "
                                             "past %5, outside the mesh lines, and becomes no cell edge there")
                                  .arg(single->name(), CFDTDUtility::lengthText(beyond, g_projectLengthUnit),
                                       CFDTDUtility::lengthText(total, g_projectLengthUnit), withCopies,
                                       pastLines.join(QStringLiteral(" and "))));
        // The cell edges the pieces parallel to an axis lose. On its lines
        // in both other coordinates a piece marks the nodes from the one
        // nearest its start to the one nearest its end; off its line in one,
        // only the nodes where it crosses mesh planes (on the nearest line);
        // off in both, none. An edge between two marked nodes conducts. A
        // piece should run along the edges between the nodes nearest its
        // ends, on the nearest line: those edges with a node unmarked are
        // lost.
        using Node = std::array<int, 3>;
        // Shared by all pieces of the model and its copies, so an edge conducts even when its two
        // nodes were marked by different pieces.
        std::set<Node> marked;
        std::map<std::pair<Node, int>, double> wanted; // edge (from node, axis) -> its length
        // The edges each piece should have, kept apart so that pieces with a loss can be counted;
        // the map above holds an edge shared by two pieces once, so its length is not summed
        // twice.
        std::vector<std::vector<std::pair<Node, int>>> pieceEdges;
        // The node search needs lines on all three axes, as the index of the nearest line is
        // undefined without them.
        const bool meshed = !lines(0).empty() && !lines(1).empty() && !lines(2).empty();
        if (meshed)
            for (const Modeller::Edge& edge : edges) {
                double length = 0.0;
                Modeller::Vec3 a, b;
                int axis = -1;
                if (!measureEdge(edge, tolerance, a, b, length, axis) || axis < 0)
                    continue;
                const std::vector<double>& L = lines(axis);
                const double from = std::max(std::min(a[axis], b[axis]), L.front());
                const double to = std::min(std::max(a[axis], b[axis]), L.back());
                // A piece wholly outside the lines, or one that only touches the outer line, has
                // no stretch to put on edges.
                if (!(to > from))
                    continue;
                Node at{};
                int off = 0;
                // Finds the nearest line in the two coordinates across the piece and counts in how
                // many of them it lies off that line; this count selects the marking rule below.
                for (int t = 0; t < 3; ++t) {
                    if (t == axis)
                        continue;
                    at[std::size_t(t)] = nearestLineIndex(lines(t), a[t]);
                    if (std::fabs(lines(t)[std::size_t(at[std::size_t(t)])] - a[t]) > tolerance)
                        ++off;
                }
                // Take lines at 0, 1, 2 and 3 and a piece from 0.4 to 2.6: its ends belong to
                // nodes 0 and 3, so it should get three edges. On its lines it marks nodes 0 to 3
                // and loses nothing.
                const int first = nearestLineIndex(L, from), last = nearestLineIndex(L, to);
                if (off == 0) {
                    for (int n = first; n <= last; ++n) {
                        at[std::size_t(axis)] = n;
                        marked.insert(at);
                    }
                } else if (off == 1) {
                    // Off in one coordinate, the same piece crosses only the planes 1 and 2. Nodes
                    // 0 and 3 stay unmarked, so the first and the third edge are lost and 2 of 3
                    // is reported. The tolerance lets an end lying on a plane count as crossing
                    // it.
                    const auto lo = std::lower_bound(L.begin(), L.end(), from - tolerance);
                    const auto hi = std::upper_bound(L.begin(), L.end(), to + tolerance);
                    for (auto it = lo; it < hi; ++it) {
                        at[std::size_t(axis)] = static_cast<int>(it - L.begin());
                        marked.insert(at);
                    }
                }
                std::vector<std::pair<Node, int>> own;
                // Stops before the last node, because an edge is named by its lower node and its
                // axis. A piece whose ends share a nearest node wants no edge.
                for (int n = first; n < last; ++n) {
                    at[std::size_t(axis)] = n;
                    own.emplace_back(at, axis);
                    wanted[{at, axis}] = L[std::size_t(n) + 1] - L[std::size_t(n)];
                }
                pieceEdges.push_back(std::move(own));
            }
        // Must not be asked before all pieces are marked, since a later piece may supply the
        // missing node.
        auto conducts = [&](const std::pair<Node, int>& e) {
            Node next = e.first;
            ++next[std::size_t(e.second)];
            return marked.count(e.first) > 0 && marked.count(next) > 0;
        };
        double lost = 0.0, spanned = 0.0;
        for (const auto& [e, length] : wanted) {
            spanned += length;
            if (!conducts(e))
                lost += length;
        }
        int losing = 0;
        // A piece counts once, no matter how many of its edges are lost.
        for (const auto& own : pieceEdges)
            if (std::any_of(own.begin(), own.end(), [&](const auto& e) { return !conducts(e); }))
                ++losing;
        if (losing > 0)
            m_warnings.append(QStringLiteral("model \"%1\": a conductor without thickness; %2 of its pieces parallel to "
                                             "mesh lines%3 lose %4 of the %5 of cell edges between the mesh lines "
                                             "nearest their ends: a piece off its mesh line in one coordinate marks "
                                             "nodes only where it crosses mesh planes, and an edge conducts only "
                                             "between two marked nodes")
                                  .arg(single->name())
                                  .arg(losing)
                                  .arg(withCopies, CFDTDUtility::lengthText(lost, g_projectLengthUnit),
                                       CFDTDUtility::lengthText(spanned, g_projectLengthUnit)));
        // Nothing is said when the straight and the outside parts account for the whole length.
        // The allowance grows with the number of pieces, as each measured length may be off by the
        // tolerance. The first test also protects the division by total below.
        if (!(total > 0.0) || along + beyond >= total - tolerance * static_cast<double>(edges.size()))
            continue;
        // With a total of 10, of which 6 runs along the axes and 2 past the lines, 8 is less than
        // 10 and the text gives 6 of 10, or 60.0 %.
        m_warnings.append(QStringLiteral("model \"%1\": a conductor without thickness; %2 of its length %3%5 (%4 %) "
                                         "runs along mesh lines (or parallel to them, moved to the nearest) and "
                                         "becomes cell edges; of the rest only the points where it crosses mesh "
                                         "planes are kept")
                              .arg(single->name(), CFDTDUtility::lengthText(along, g_projectLengthUnit),
                                   CFDTDUtility::lengthText(total, g_projectLengthUnit),
                                   QString::number(100.0 * along / total, 'f', 1), withCopies));
    }
}

void CFDTDValidationReport::noteCoveredConductors()
{
    // At every point of the grid the case writer asks the models from the
    // last to the first; the first that holds the point (on its boundary
    // too) gives the material there. A conductor without thickness under a
    // later model with a material (a sheet on the face of a substrate listed
    // after it, a wire inside one) is written only as a mark under that
    // model, and such marks close no cell edge: that part is no metal. A
    // later conductor (a PEC body or sheet) keeps the point metal.
    struct Held {
        // Null for a list entry that is not a CFDTDSingle. The pointer is borrowed from the model
        // list.
        CFDTDSingle* model = nullptr;
        Modeller::Box3 box; // of the body and its copies; empty for a model the writer leaves out
        // Set when the classifiers have been built, so a model is prepared for point tests at most
        // once.
        bool made = false;
        std::vector<Modeller::PointClassifier> classifiers;
    };
    // Thin means a PEC model that takes part in the case and whose body holds no solid, be it a
    // sheet or a wire. If the solids cannot be counted, the model is not treated as thin.
    auto isThin = [](CFDTDSingle* single) {
        if (!single->isPec() || !CFDTDPreCalThread::takesPart(single, false) || !single->hasBody())
            return false;
        int solids = 0;
        return Modeller::countSolids(single->body(), solids).ok() && solids == 0;
    };
    const int count = m_modelList->count();
    // Kept at the same index as in the model list, because the later loops compare positions to
    // decide which model overrides which.
    std::vector<Held> parts(static_cast<std::size_t>(count));
    bool anyThin = false;
    for (int j = 0; j < count; ++j) {
        Held& part = parts[static_cast<std::size_t>(j)];
        part.model = dynamic_cast<CFDTDSingle*>(m_modelList->at(j));
        anyThin = anyThin || (part.model && isThin(part.model));
    }
    // Without a thin conductor nothing can be covered, so the boxes are not measured at all.
    if (!anyThin)
        return;
    for (Held& part : parts) {
        // A model skipped here keeps its empty box, and overlap() rejects it. It therefore never
        // reaches the list of later models or the point tests.
        if (!part.model || !part.model->hasBody() || !CFDTDPreCalThread::takesPart(part.model, false))
            continue;
        visitBodies(part.model, [&](const Modeller::Body& body) {
            Modeller::Box3 box;
            if (Modeller::tightBox(body, box).ok())
                part.box.include(box);
        });
    }
    // The margin makes bodies that merely touch count as overlapping. A sheet lying exactly on the
    // face of a substrate is the typical case and must not be lost to rounding.
    const double slack = 10.0 * Modeller::kResolution;
    auto overlap = [&](const Modeller::Box3& a, const Modeller::Box3& b) {
        if (a.empty || b.empty)
            return false;
        // Two boxes are apart as soon as one axis separates them by more than the margin.
        for (int k = 0; k < 3; ++k)
            if (a.low[k] > b.high[k] + slack || b.low[k] > a.high[k] + slack)
                return false;
        return true;
    };
    // Builds the point tests of a model and its copies on first use. The reference stays valid
    // because parts is not resized after its construction.
    auto classifiers = [&](Held& part) -> const std::vector<Modeller::PointClassifier>& {
        if (!part.made) {
            part.made = true;
            visitBodies(part.model, [&](const Modeller::Body& body) { part.classifiers.emplace_back(body, true); });
        }
        return part.classifiers;
    };
    for (int i = 0; i < count; ++i) {
        CFDTDSingle* single = parts[static_cast<std::size_t>(i)].model;
        if (!single || !isThin(single))
            continue;
        // The later models that may hold a point of it, the last first; none
        // of them with a material, nothing is lost.
        std::vector<int> later;
        bool dielectric = false;
        // Runs from the end of the list downwards, so later keeps the order in which the writer
        // asks the models; the search below depends on that. Models listed before the conductor
        // cannot override it and are left out.
        for (int j = count - 1; j > i; --j) {
            const Held& part = parts[static_cast<std::size_t>(j)];
            if (!overlap(part.box, parts[static_cast<std::size_t>(i)].box))
                continue;
            later.push_back(j);
            // A later PEC model alone takes no metal away, so at least one model that is not PEC
            // and has a material is needed to go on.
            dielectric = dielectric || (!part.model->isPec() && part.model->material());
        }
        if (!dielectric)
            continue;
        // Points of the conductor, each standing for a share of its area
        // (the centre of a triangle of its faces) or of its length (the
        // middle of a piece of an edge; a curved edge counts by its ends).
        std::vector<Modeller::Vec3> points;
        std::vector<double> weights;
        std::vector<Modeller::Face> faces;
        // Decided once on the model's own body and applied to its copies, so areas and lengths are
        // never mixed in one total.
        const bool sheet = Modeller::getFaces(single->body(), faces).ok() && !faces.empty();
        visitBodies(single, [&](const Modeller::Body& body) {
            Modeller::Box3 box;
            if (!Modeller::tightBox(body, box).ok() || box.empty)
                return;
            const double diagonal = (box.high - box.low).length();
            // A body shrunk to a point has neither area nor length to share out, and the facet
            // size below is derived from this diagonal.
            if (!(diagonal > 0.0))
                return;
            if (sheet) {
                Modeller::FacetMesh mesh;
                // The facet setting scales with the body, a 64th of its diagonal, so small and
                // large sheets are sampled alike. A body that cannot be meshed adds no points and
                // no weight.
                if (!Modeller::facetBody(body, diagonal / 64.0, 16, mesh).ok())
                    return;
                for (const auto& t : mesh.triangles) {
                    const Modeller::Vec3& a = mesh.positions[static_cast<std::size_t>(t[0])];
                    const Modeller::Vec3& b = mesh.positions[static_cast<std::size_t>(t[1])];
                    const Modeller::Vec3& c = mesh.positions[static_cast<std::size_t>(t[2])];
                    points.push_back((a + b + c) / 3.0);
                    // Half the length of the cross product of two sides is the triangle's area:
                    // legs of 3 and 4 at a right angle give 6. Large triangles thus count for more
                    // than small ones.
                    weights.push_back(0.5 * (b - a).cross(c - a).length());
                }
                return;
            }
            std::vector<Modeller::Edge> edges;
            if (!Modeller::getEdges(body, edges).ok())
                return;
            for (const Modeller::Edge& edge : edges) {
                double length = 0.0;
                Modeller::Vec3 a, b;
                if (!Modeller::lengthOf(edge, length).ok() || !Modeller::edgeEnds(edge, a, b).ok() || !(length > 0.0))
                    continue;
                // A chord that differs from the measured length marks a curved edge; a full circle
                // has a chord of 0. Points between its ends would not lie on the curve, so each
                // end stands for half the length.
                if (std::fabs((b - a).length() - length) > Modeller::kResolution) {
                    points.push_back(a);
                    weights.push_back(0.5 * length);
                    points.push_back(b);
                    weights.push_back(0.5 * length);
                    continue;
                }
                // The piece is cut into 64 equal parts, each tested at its middle. A length of 6.4
                // gives points at 0.05, 0.15 and so on, each standing for 0.1. The ends themselves
                // are not tested, so merely touching another body there costs nothing.
                const int samples = 64;
                for (int p = 0; p < samples; ++p) {
                    points.push_back(a + (b - a) * ((p + 0.5) / samples));
                    weights.push_back(length / samples);
                }
            }
        });
        double total = 0.0;
        for (double w : weights)
            total += w;
        // Also guards the percentages below against a division by zero when nothing could be
        // sampled.
        if (!(total > 0.0))
            continue;
        // The share each later model with a material takes.
        std::vector<double> lost(static_cast<std::size_t>(count), 0.0);
        bool any = false;
        for (std::size_t p = 0; p < points.size(); ++p) {
            for (int j : later) {
                Held& part = parts[static_cast<std::size_t>(j)];
                bool holds = false;
                // A model holds the point if its body or one of its copies does.
                for (const Modeller::PointClassifier& c : classifiers(part))
                    holds = holds || c.contains(points[p]);
                if (!holds)
                    continue;
                // Only a holder that is not PEC and has a material counts as a loss.
                if (!part.model->isPec() && part.model->material()) {
                    lost[static_cast<std::size_t>(j)] += weights[p];
                    any = true;
                }
                // The first holder from the end of the list settles the point, whatever it is. A
                // PEC body listed after the substrate thus keeps the point metal, although the
                // substrate holds it too.
                break;
            }
        }
        if (!any)
            continue;
        // One warning is given for each covering model, so the user sees which order to change.
        for (int j = i + 1; j < count; ++j) {
            const double share = lost[static_cast<std::size_t>(j)];
            if (!(share > 0.0))
                continue;
            const QString name = parts[static_cast<std::size_t>(j)].model->name();
            // A sheet is reported by its share alone, a wire also by its lengths: 16 of the 64
            // points of a straight wire of length 8 stand for 2, or 25.0 %.
            const QString amount = sheet
                ? QStringLiteral("%1 % of its area").arg(QString::number(100.0 * share / total, 'f', 1))
                : QStringLiteral("%1 of its length %2 (%3 %)")
                      .arg(CFDTDUtility::lengthText(share, g_projectLengthUnit),
                           CFDTDUtility::lengthText(total, g_projectLengthUnit),
                           QString::number(100.0 * share / total, 'f', 1));
            m_warnings.append(QStringLiteral("model \"%1\": a conductor without thickness under the later model "
                                             "\"%2\": %3 lies in or on that body, where the model listed later "
                                             "gives the material, and is no metal; list \"%1\" after \"%2\" to "
                                             "keep it a conductor")
                                  .arg(single->name(), name, amount));
        }
    }
}

// Calls visit for the model's own body and then for its copies within the domain, leaving out null
// ones, and returns the number of copies without the body itself. Copies that were already there
// are used and left in place; otherwise they are made for this call only, so visit must not keep
// references to them.
int CFDTDValidationReport::visitBodies(CFDTDSingle* single,
                                       const std::function<void(const Modeller::Body&)>& visit) const
{
    const bool prepared = single->copyCount() > 0;
    if (!prepared)
        single->prepareCopies(m_domain->minCorner(), m_domain->maxCorner());
    const int copies = single->copyCount();
    // The index -1 stands for the body itself, so it is always visited before the copies.
    for (int k = -1; k < copies; ++k) {
        const Modeller::Body body = k < 0 ? single->body() : single->copy(k);
        if (!body.isNull())
            visit(body);
    }
    // Clears only what this call prepared; copies that someone else made are still needed by their
    // owner.
    if (!prepared)
        single->clearCopies();
    return copies;
}

// Returns false only if the modeller cannot measure the piece; a, b and length must not be used
// then. A true result with axis -1 means the piece is curved or oblique, so callers have to test
// both.
bool CFDTDValidationReport::measureEdge(const Modeller::Edge& edge, double tolerance, Modeller::Vec3& a,
                                        Modeller::Vec3& b, double& length, int& axis)
{
    axis = -1;
    if (!Modeller::lengthOf(edge, length).ok() || !Modeller::edgeEnds(edge, a, b).ok())
        return false;
    // A chord shorter than the length means a curve, which has no axis even if its ends happen to
    // line up with one.
    if (std::fabs((b - a).length() - length) > tolerance)
        return true;
    int moving = 0;
    int along = -1;
    // Counts the coordinates that change between the ends. From (0,0,0) to (5,0,0) one changes and
    // the axis is 0; to (5,5,0) two change and the axis stays -1.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(b[k] - a[k]) > tolerance) {
            along = k;
            ++moving;
        }
    if (moving == 1)
        axis = along;
    return true;
}

// Derives the time step from the smallest cells and checks the waveform and the end of the run
// against it. It also leaves two results in members: m_timeStep, and m_timingLine, a one-line
// summary that is filled in only if this section found no error.
QString CFDTDValidationReport::excitationSourceSection(bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Excitation Source :</font></b><br>");
    bool found = false; // an error of this section
    const int32_t kind = m_frequency->kind();
    const QString gaussianLines = QStringLiteral("Maximum working frequency : ") + number(m_frequency->maximumIn(3))
        + QStringLiteral("GHz<br>") + QStringLiteral("Working frequency bandwidth : ")
        + QString::number(m_frequency->lossness()) + QStringLiteral("dB<br>");
    switch (kind) {
    case CFDTDFrequency::Gaussian:
        text += QStringLiteral("Type : Gaussian<br>") + gaussianLines;
        break;
    case CFDTDFrequency::DifferentiatedGaussian:
        text += QStringLiteral("Type : Differentiated Gaussian<br>") + gaussianLines;
        break;
    case CFDTDFrequency::ModulatedGaussian:
        text += QStringLiteral("Type : Modulated Gaussian<br>") + QStringLiteral("3dB frequency : ")
            + number(m_frequency->tridBIn(3)) + QStringLiteral("GHz<br>") + QStringLiteral("Modulated frequency : ")
            + number(m_frequency->modulationIn(3)) + QStringLiteral("GHz<br>");
        break;
    case CFDTDFrequency::UserCustom: text += QStringLiteral("Type : User defined<br>"); break;
    case CFDTDFrequency::SpecialSquare: text += QStringLiteral("Type : Square<br>"); break;
    case CFDTDFrequency::SpecialSine: text += QStringLiteral("Type : Sine<br>"); break;
    // For a kind outside the known ones computePulse() is called only to obtain the reason for the
    // text.
    default: {
        QString why;
        m_frequency->computePulse(&why);
        text += QStringLiteral("Type : <b><font color=\"#ff0000\">Void: ") + escapeHtml(why)
            + QStringLiteral("</font></b><br>");
        found = true;
        break;
    }
    }

    const double f = m_pcfSetting->timeStepFactor();
    text += QStringLiteral("Factor : ") + number(f) + QStringLiteral("<br>");

    double d[3], largest[3];
    cellSizeRange(d, largest);
    // A unit that does not exist gives a scale that is not a number. It carries through to dt,
    // fails the test for a value above 0 and ends in the error branch, without a table being read
    // out of range.
    const double s = CFDTDUtility::isLengthUnit(g_projectLengthUnit) ? g_lengthUnitScale[g_projectLengthUnit]
                                                                      : std::nan("");
    const double k = m_domain->kValue();
    double sum;
    // The Courant limit of the grid: the factor divided by the speed of light and by the root of
    // the summed inverse squares of the smallest cells. Cubic cells of 1 mm with a factor of 1
    // give about 1.93 ps. In a two-dimensional grid the collapsed axis has no cell, and the square
    // of half its mode number takes that axis's place.
    if (d[0] > 0.0 && d[1] > 0.0 && d[2] > 0.0)
        sum = 1.0 / (d[0] * d[0]) + 1.0 / (d[1] * d[1]) + 1.0 / (d[2] * d[2]);
    else if (!(d[0] > 0.0))
        sum = 1.0 / (d[1] * d[1]) + 1.0 / (d[2] * d[2]) + 0.25 * k * k;
    else if (!(d[1] > 0.0))
        sum = 1.0 / (d[0] * d[0]) + 1.0 / (d[2] * d[2]) + 0.25 * k * k;
    else
        sum = 1.0 / (d[0] * d[0]) + 1.0 / (d[1] * d[1]) + 0.25 * k * k;
    const double dt = f / std::sqrt(sum) / Designer_LightSpeed * s;
    // Written as a test for a positive value so that a result that is not a number is treated as
    // an error too.
    if (dt > 0.0) {
        text += QStringLiteral("DeltaT : ") + number(dt * 1e9) + QStringLiteral("ns<br>");
    } else {
        // A grid without cells is named by the Cell section.
        QString why;
        // The reason names the time-step element if the factor came from there, otherwise the
        // factor derived from the materials. If the factor is fine, the cause lies in the grid or
        // the unit and the reason stays empty.
        if (!(f > 0.0))
            why = m_pcfSetting->timeStepFactorLine() > 0 && m_pcfSetting->isTimeStepFactorEnabled()
                ? QStringLiteral(": element TimeStepFactor (line %1), attribute \"value\": %2 is not above 0")
                      .arg(m_pcfSetting->timeStepFactorLine())
                      .arg(number(f))
                : QStringLiteral(": the time-step factor %1 (0.995 times the smallest refractive index of the "
                                 "materials) is not above 0")
                      .arg(number(f));
        text += QStringLiteral("DeltaT : <b><font color=\"#ff0000\">") + number(dt * 1e9)
            + QStringLiteral("ns") + escapeHtml(why) + QStringLiteral("</font></b><br>");
        found = true;
    }
    // Stored whether or not it is usable, so a reader has to check that it is above 0.
    m_timeStep = dt;

    int64_t p = 0;
    // The range test relies on the kinds being numbered without a gap from Gaussian to
    // SpecialSine.
    const bool validKind = kind >= CFDTDFrequency::Gaussian && kind <= CFDTDFrequency::SpecialSine;
    // A waveform whose parameters give no pulse would stop the case writer.
    QString why;
    // The kind is tested first, so an unknown one, already reported above, is not reported a
    // second time as a bad parameter set.
    const bool pulse = validKind && m_frequency->computePulse(&why);
    if (validKind && !pulse) {
        text += redLine(QStringLiteral("Invalid waveform parameters: ") + escapeHtml(why));
        found = true;
    }
    if (kind != CFDTDFrequency::UserCustom && pulse) {
        p = m_frequency->pulseSteps(dt);
        text += QStringLiteral("40dB Step : ") + QString::number(static_cast<double>(p), 'g', 6)
            + QStringLiteral("<br>");
        double sq = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            const std::vector<double>& L = lines(axis);
            double length = extent(L);
            // Padding cells are as wide as the outermost mesh cell on their side, so their length
            // is the count times that width. Two lines are needed to have such a cell.
            if (L.size() >= 2)
                length += padLow(axis) * (L[1] - L[0]) + padHigh(axis) * (L[L.size() - 1] - L[L.size() - 2]);
            sq += length * length;
        }
        const double D = std::sqrt(sq);
        // The limit is three crossings of the domain's diagonal at the speed of light, in whole
        // steps. A diagonal of 300 mm and a step of 1 ps give 1000 steps for one crossing and a
        // limit of 3000.
        const double m = 3.0 * std::trunc(D * s / Designer_LightSpeed / dt);
        // Plain red without bold: a long pulse is a notice and does not fail the validation.
        if (static_cast<double>(p) > m)
            text += QStringLiteral("<font color=\"#ff0000\">The pulse width should be less than ")
                + number(m * dt * 1e9) + QStringLiteral("ns</font><br>");
    }
    // A cell so narrow that the time step it sets gives the waveform more
    // samples than a case holds: the cell is named here, before the case
    // writer refuses the waveform itself. (A periodic wave that repeats for
    // ever is written as its parameters, not as samples.)
    ExpressionValue period(1, g_timeUnitScale);
    double raise = 0.0, fall = 0.0, hold = 0.0;
    int32_t cycle = 0;
    bool cycleForever = false;
    // Called for the repeat count and the endless flag only; the other outputs are needed just to
    // make the call.
    m_frequency->squareWave(period, raise, fall, hold, cycle, cycleForever);
    // A negative repeat count is treated as endless, like the flag.
    const bool analytic = (kind == CFDTDFrequency::SpecialSquare || kind == CFDTDFrequency::SpecialSine)
        && (cycleForever || cycle < 0);
    // Counting samples needs a usable time step and pulse; without them the fault has been named
    // already.
    if (pulse && dt > 0.0 && !analytic) {
        const double samples = m_frequency->pulseSampleCount(dt);
        if (samples > static_cast<double>(CFDTDPreCalThread::kMaxWaveformSamples)) {
            text += redLine(narrowestCellText(dt, samples));
            found = true;
        }
    }
    if (m_pcfSetting->isTimeStepEnabled() && kind != CFDTDFrequency::UserCustom && !found) {
        text += QStringLiteral("Time Step : ") + QString::number(m_pcfSetting->timeStepCount())
            + QStringLiteral("<br>");
        // p stays 0 if no pulse length was worked out, so this notice cannot appear by accident.
        // It is no error either, since the run can still take place.
        if (p > m_pcfSetting->timeStepCount())
            text += QStringLiteral("<font color=\"#ff0000\">Pulse will be truncated</font><br>");
    }
    text += m_pcfSetting->isWindowFunction() ? QStringLiteral("Window function : applied<br>")
                                             : QStringLiteral("Window function : not applied<br>");
    // A run needs an end: a step count or the convergence check.
    const CFDTDPCFSetting& pcf = *m_pcfSetting;
    // A line number of 0 or less means that the element was not in the project file, and the text
    // then says so instead of pointing to a line.
    const auto elementText = [](const char* tag, int line) {
        return line > 0 ? QStringLiteral("element %1 (line %2)").arg(QLatin1String(tag)).arg(line)
                        : QStringLiteral("the missing %1 element").arg(QLatin1String(tag));
    };
    // The two ends are alternatives, so only their joint absence is an error; a step count below 1
    // is checked separately because convergence does not excuse it.
    if (!pcf.isTimeStepEnabled() && !pcf.isConvergenceEnabled()) {
        text += redLine(QStringLiteral("No end of the run: %1 and %2 are disabled, so neither a step count nor a "
                                       "convergence condition ends it; enable one of them")
                            .arg(elementText("TimeStep", pcf.timeStepLine()),
                                 elementText("Convergence", pcf.convergenceLine())));
        found = true;
    } else if (pcf.isTimeStepEnabled() && pcf.timeStepCount() < 1) {
        // The source of the bad count is named so that it can be corrected there: the command line
        // first, then the element's line, and last an element that gives no value.
        text += redLine(QStringLiteral("Time Step : %1 steps: %2; a run takes at least 1")
                            .arg(pcf.timeStepCount())
                            .arg(pcf.isCommandLineTimeStepCount()
                                     ? QStringLiteral("the command line's count")
                                     : pcf.timeStepLine() > 0
                                     ? QStringLiteral("element TimeStep (line %1), attribute \"value\"")
                                           .arg(pcf.timeStepLine())
                                     : QStringLiteral("the TimeStep element gives no \"value\"")));
        found = true;
    }
    if (found)
        error = true;
    // Emptied first, so that a failed check does not leave the summary of an earlier validation
    // behind.
    m_timingLine.clear();
    if (dt > 0.0 && !found) {
        m_timingLine = QStringLiteral("Time step (DeltaT) %1ns").arg(number(dt * 1e9));
        if (kind != CFDTDFrequency::UserCustom && pulse)
            m_timingLine += QStringLiteral("; the pulse lasts %1 steps (40dB Step)")
                                .arg(QString::number(static_cast<double>(p), 'g', 6));
        if (pcf.isTimeStepEnabled())
            m_timingLine += QStringLiteral("; the run takes %1 steps").arg(pcf.timeStepCount());
        // The wording depends on whether a step count has already been named in the same sentence.
        if (pcf.isConvergenceEnabled())
            m_timingLine += pcf.isTimeStepEnabled() ? QStringLiteral(" or ends when it converges")
                                                    : QStringLiteral("; the run ends when it converges");
    }
    return text;
}

QString CFDTDValidationReport::boundaryFaceText(int32_t condition, int32_t padding, bool periodic,
                                                bool& error) const
{
    const bool known = condition >= 0 && condition <= 6;
    // periodic says whether the face ought to be periodic. domainSection() passes true for the x
    // and y faces as soon as one of the four is, so with PBC on X Min and PML on Y Max it is the
    // PML face that turns red. The z faces get false, which makes a periodic one an error.
    const bool consistent = known && periodic == (condition == CFDTDDomain::Periodic);
    QString text;
    if (!consistent)
        text += QLatin1String(kRedBold);
    // The range test above keeps an unknown value from reading past the table of names; the number
    // itself is shown instead.
    text += known ? QLatin1String(kConditionName[condition]) : QStringLiteral("Unknown (%1)").arg(condition);
    if (!consistent)
        text += QLatin1String(kRedBoldEnd);
    text += QStringLiteral(", ");
    if (padding < 0)
        text += QLatin1String(kRedBold);
    text += QString::number(padding) + QStringLiteral(" cell(s)");
    if (padding < 0)
        text += QLatin1String(kRedBoldEnd);
    text += QStringLiteral("<br>");
    if (!consistent || padding < 0)
        error = true;
    return text;
}

QString CFDTDValidationReport::domainSection(bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Domain :</font></b><br>");
    const ExpressionPoint& lo = m_domain->lowerCorner();
    const ExpressionPoint& hi = m_domain->upperCorner();
    // Each coordinate carries its own unit, so both corners are converted to the project's unit
    // before they are compared.
    const double lower[3] = {CFDTDUtility::toProjectUnit(lo.x, lo.ux), CFDTDUtility::toProjectUnit(lo.y, lo.uy),
                             CFDTDUtility::toProjectUnit(lo.z, lo.uz)};
    const double upper[3] = {CFDTDUtility::toProjectUnit(hi.x, hi.ux), CFDTDUtility::toProjectUnit(hi.y, hi.uy),
                             CFDTDUtility::toProjectUnit(hi.z, hi.uz)};
    int flat = 0;
    for (int a = 0; a < 3; ++a) {
        // Only exactly equal corners make an axis flat. One flat axis gives a two-dimensional
        // domain; with two or three there is nothing left to simulate.
        if (lower[a] == upper[a])
            ++flat;
    }
    text += QStringLiteral("<b>Simulation Range : </b>");
    if (flat == 0)
        text += QStringLiteral(" ( 3D ) ");
    else if (flat == 1)
        text += QStringLiteral(" ( 2D ) ");
    else {
        text += QStringLiteral(" ( <b><font color=\"#ff0000\">Void</font></b> ) ");
        error = true;
    }
    text += QStringLiteral("<br>");
    // The limits are shown in the units they were entered in, not in the project unit used for the
    // comparison.
    text += QStringLiteral("X Min : ") + CFDTDUtility::lengthText(lo.x, lo.ux) + QStringLiteral("<br>");
    text += QStringLiteral("X Max : ") + CFDTDUtility::lengthText(hi.x, hi.ux) + QStringLiteral("<br>");
    text += QStringLiteral("Y Min : ") + CFDTDUtility::lengthText(lo.y, lo.uy) + QStringLiteral("<br>");
    text += QStringLiteral("Y Max : ") + CFDTDUtility::lengthText(hi.y, hi.uy) + QStringLiteral("<br>");
    text += QStringLiteral("Z Min : ") + CFDTDUtility::lengthText(lo.z, lo.uz) + QStringLiteral("<br>");
    text += QStringLiteral("Z Max : ") + CFDTDUtility::lengthText(hi.z, hi.uz) + QStringLiteral("<br>");
    // A corner in a unit that does not exist has no place.
    const int32_t faceUnit[6] = {lo.ux, lo.uy, lo.uz, hi.ux, hi.uy, hi.uz};
    for (int face = 0; face < 6; ++face) {
        if (!CFDTDUtility::isLengthUnit(faceUnit[face])) {
            text += redLine(QStringLiteral("Domain face %1 : length unit index %2 does not exist")
                                .arg(QLatin1String(CFDTDDomain::faceTag(face)))
                                .arg(faceUnit[face]));
            error = true;
        }
    }

    text += QStringLiteral("<b>Boundary Condition :</b><br>");
    const CFDTDDomain& d = *m_domain;
    // One periodic side face is enough to demand it of all four; boundaryFaceText() then marks
    // those that do not match.
    const bool periodic = d.conditionX0() == CFDTDDomain::Periodic || d.conditionY0() == CFDTDDomain::Periodic
        || d.conditionX1() == CFDTDDomain::Periodic || d.conditionY1() == CFDTDDomain::Periodic;
    text += QStringLiteral("X Min : ") + boundaryFaceText(d.conditionX0(), d.distanceX0(), periodic, error);
    text += QStringLiteral("X Max : ") + boundaryFaceText(d.conditionX1(), d.distanceX1(), periodic, error);
    text += QStringLiteral("Y Min : ") + boundaryFaceText(d.conditionY0(), d.distanceY0(), periodic, error);
    text += QStringLiteral("Y Max : ") + boundaryFaceText(d.conditionY1(), d.distanceY1(), periodic, error);
    text += QStringLiteral("Z Min : ") + boundaryFaceText(d.conditionZ0(), d.distanceZ0(), false, error);
    text += QStringLiteral("Z Max : ") + boundaryFaceText(d.conditionZ1(), d.distanceZ1(), false, error);

    bool pml[6];
    bool anyPml = false;
    for (int face = 0; face < 6; ++face) {
        pml[face] = d.condition(face) == CFDTDDomain::Pml;
        anyPml = anyPml || pml[face];
    }
    if (anyPml) {
        int32_t layers = 0;
        double kappa = 0.0, alpha = 0.0;
        d.pmlParameters(layers, kappa, alpha);
        text += QStringLiteral("CPML : ");
        const QString layerText = QStringLiteral("number of layers( ") + QString::number(layers) + QStringLiteral(" )");
        const QString kappaText = QStringLiteral("Kappa( ") + number(kappa) + QStringLiteral(" )");
        const QString alphaText = QStringLiteral("Alpha( ") + number(alpha) + QStringLiteral(" )");
        // Wraps a value in the error markup and raises the flag when it fails its limit, so the
        // three parameters are judged and written in one expression.
        auto part = [&](const QString& t, bool ok) {
            if (ok)
                return t;
            error = true;
            return QLatin1String(kRedBold) + t + QLatin1String(kRedBoldEnd);
        };
        // The limits are at least 4 layers, a kappa of at least 1 and an alpha that is not
        // negative. A value that is not a number fails its comparison and is marked as well.
        text += part(layerText, layers >= 4) + QStringLiteral(", ") + part(kappaText, kappa >= 1.0)
            + QStringLiteral(", ") + part(alphaText, alpha >= 0.0) + QStringLiteral("<br>");
    }

    // A two-dimensional domain needs its mode number, which replaces the missing axis in the time
    // step. The proportions of the sides are examined only otherwise, as they compare all three
    // lengths.
    if (flat == 1) {
        const double k = d.kValue();
        text += QStringLiteral("Simulation Mode Number : ");
        if (k < 0.0) {
            text += QLatin1String(kRedBold) + number(k) + QLatin1String(kRedBoldEnd);
            error = true;
        } else {
            text += number(k);
        }
        text += QStringLiteral("<br>");
    } else {
        double L[3];
        for (int a = 0; a < 3; ++a) {
            double low = 0.0, high = 0.0;
            d.paddingLength(a, low, high);
            // The padding is part of the domain the solver sees, so it counts towards the
            // proportions.
            L[a] = extent(lines(a)) + low + high;
        }
        const double r = 1.0 / 7.0;
        // An axis ending in an absorbing face should not be shorter than a seventh of another.
        // With lengths of 10, 100 and 50 the x ratio is 0.1, below 0.143, and x is named. The line
        // is plain red and raises no error.
        if ((pml[0] || pml[3]) && (L[0] / L[1] < r || L[0] / L[2] < r))
            text += QStringLiteral("<font color=\"#ff0000\">The domain size in X-direction should be enlarged.</font><br>");
        if ((pml[1] || pml[4]) && (L[1] / L[0] < r || L[1] / L[2] < r))
            text += QStringLiteral("<font color=\"#ff0000\">The domain size in Y-direction should be enlarged.</font><br>");
        if ((pml[2] || pml[5]) && (L[2] / L[0] < r || L[2] / L[1] < r))
            text += QStringLiteral("<font color=\"#ff0000\">The domain size in Z-direction should be enlarged.</font><br>");
    }
    return text;
}

QString CFDTDValidationReport::axisCellText(int axis) const
{
    const std::vector<double>& L = lines(axis);
    const int64_t n = static_cast<int64_t>(L.size());
    // Padding cells are included: 11 lines with 8 padding cells on either side give 8 + 8 + 10 =
    // 26. The sum is formed in 64 bits.
    const int64_t cells = int64_t(padLow(axis)) + padHigh(axis) + n - 1;
    double smallest[3], largest[3];
    cellSizeRange(smallest, largest);
    double ratio = 1.0;
    // Compares each cell with the one before it and turns the quotient so that it is at least 1;
    // widths of 1, 2 and 1 give 2 both times. With fewer than three lines there is no pair and the
    // ratio stays 1.
    for (std::size_t i = 2; i < L.size(); ++i) {
        double r = (L[i] - L[i - 1]) / (L[i - 1] - L[i - 2]);
        if (r < 1.0)
            r = 1.0 / r;
        if (i == 2 || r > ratio)
            ratio = r;
    }
    // An axis without cells shows the -1 that cellSizeRange() leaves for it.
    return QStringLiteral("Number of Cells : ") + QString::number(cells) + QStringLiteral("<br>")
        + QStringLiteral("Max Cell Size : ") + number(largest[axis]) + QStringLiteral("<br>")
        + QStringLiteral("Min Cell Size : ") + number(smallest[axis]) + QStringLiteral("<br>")
        + QStringLiteral("Max Ratio : ") + number(ratio) + QStringLiteral("<br>");
}

QString CFDTDValidationReport::narrowestCellText(double dt, double samples) const
{
    int axis = -1;
    std::size_t index = 0;
    double width = 0.0;
    for (int a = 0; a < 3; ++a) {
        const std::vector<double>& L = lines(a);
        for (std::size_t i = 1; i < L.size(); ++i) {
            const double w = L[i] - L[i - 1];
            // Widths that are zero or negative are left out, as cellSection() reports such lines
            // itself. Of equally narrow cells the first is named, in the order x, y, z.
            if (w > 0.0 && (axis < 0 || w < width)) {
                axis = a;
                index = i - 1;
                width = w;
            }
        }
    }
    const QString wave = QStringLiteral("the waveform takes %1 samples at the time step %2 s; a case holds at most "
                                        "%3 (256 MiB)")
                             .arg(samples, 0, 'g', 6)
                             .arg(number(dt))
                             .arg(CFDTDPreCalThread::kMaxWaveformSamples);
    // No cell of positive width was found, so there is no place to name and only the sample count
    // is given.
    if (axis < 0)
        return QStringLiteral("The grid has no cell: ") + wave;
    const std::vector<double>& L = lines(axis);
    // wave goes in last because chained arg() calls search the text already inserted for markers
    // too. The cell carries the index of its lower line, so %2 serves for both.
    return QStringLiteral("%1 cell %2, from mesh line %2 at %3 to mesh line %4 at %5, is %6 wide, the narrowest of "
                          "the grid: %7")
        .arg(QLatin1String(kAxisHeading[axis]))
        .arg(index)
        .arg(SceneNumbers::numberText(L[index]))
        .arg(index + 1)
        .arg(SceneNumbers::numberText(L[index + 1]))
        .arg(number(width))
        .arg(wave);
}

QString CFDTDValidationReport::cellSection(bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Cell :</font></b><br>");
    // Counted before the loop below, since whether a single line is allowed depends on the other
    // axes: one collapsed axis makes a two-dimensional grid, two are an error on each of them.
    int singleLine = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (lines(axis).size() == 1)
            ++singleLine;
    }
    // The elements that gave no line (a misspelt MeshPoint, a MeshPoints
    // of no axis) first: an axis without lines is their consequence.
    for (const QString& fault : m_meshLineErrors) {
        text += redLine(escapeHtml(fault));
        error = true;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const QString heading = QLatin1String(kAxisHeading[axis]);
        text += QStringLiteral("<b>") + heading + QStringLiteral(" :</b><br>") + axisCellText(axis);
        // Grids that every index lookup of the case would misread, and
        // lines that do not fit the case file's 16-bit counts.
        const std::vector<double>& L = lines(axis);
        if (L.empty()) {
            text += redLine(heading + QStringLiteral(" has no mesh line"));
            error = true;
            // The checks that follow read the first and last line, which an empty axis does not
            // have.
            continue;
        }
        if (L.size() == 1 && singleLine > 1) {
            text += redLine(heading + QStringLiteral(" has 1 mesh line; only one axis may be collapsed"));
            error = true;
        }
        for (std::size_t i = 1; i < L.size(); ++i) {
            // The negated comparison catches a repeated line, a descending one and one that is not
            // a number. Only the first fault of an axis is reported.
            if (!(L[i] > L[i - 1])) {
                text += redLine(heading + QStringLiteral(" mesh lines are not strictly ascending: %1 follows %2")
                                              .arg(number(L[i]), number(L[i - 1])));
                error = true;
                break;
            }
        }
        // The case holds the widths and the solver sums them in single
        // precision: lines each within its range may still span more.
        const double span = L.back() - L.front();
        const double largest = std::numeric_limits<float>::max();
        // Infinite ends are excluded, because their span would exceed the limit without saying
        // anything about the width of the grid.
        if (span > largest && std::isfinite(L.front()) && std::isfinite(L.back())) {
            text += redLine(QStringLiteral("%1 mesh lines from %2 to %3 span %4, beyond %5, the largest number of "
                                           "the case's single-precision grid")
                                .arg(heading, SceneNumbers::numberText(L.front()), SceneNumbers::numberText(L.back()),
                                     number(span), QString::number(largest)));
            error = true;
        }
        // Added up in 64 bits before the comparison: 32760 lines with 8 padding cells on either
        // side make 32776, which is over the limit although the lines alone are not.
        const int64_t padded = static_cast<int64_t>(L.size()) + padLow(axis) + padHigh(axis);
        if (padded > kMaxAxisLines) {
            text += redLine(heading + QStringLiteral(" has %1 mesh lines with the padding (at most %2)")
                                          .arg(padded)
                                          .arg(kMaxAxisLines));
            error = true;
        }
    }
    double smallest[3], largest[3];
    cellSizeRange(smallest, largest);
    const double M = std::max(largest[0], std::max(largest[1], largest[2]));
    double m = smallest[0];
    for (int axis = 1; axis < 3; ++axis) {
        // Looks for the smallest positive width and replaces a start value that is not positive.
        // For -1, 0.5 and 0.2 it moves from the collapsed axis to 0.5 and then to 0.2.
        if (!(m > 0.0) || (smallest[axis] > 0.0 && smallest[axis] < m))
            m = smallest[axis];
    }
    text += QStringLiteral("<b>Maximum Edge Ratio : </b>") + number(M / m) + QStringLiteral("<br>");
    if (!(optMaxEdgeRatio > 0.0)) {
        // optMaxEdgeRatio is a global option, not the ratio measured above. It is tested in
        // negated form, so a value that is not a number is rejected too.
        text += redLine(QStringLiteral("Domain maxedgeratio : %1 is not above 0").arg(number(optMaxEdgeRatio)));
        error = true;
    }
    return text;
}

// Reports only and raises no error, which is why the parameter has no name.
QString CFDTDValidationReport::parallelSection(bool&)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Parallel :</font></b><br>");
    // The mesh lines must be brought up to date first; the division is then redone only if it is
    // asked for, so one that still fits is kept.
    m_parallel->prepareMeshLines();
    if (m_parallel->needsDivision())
        m_parallel->divide(true);
    text += QStringLiteral("Number of processors : ") + QString::number(m_parallel->areaCount())
        + QStringLiteral("<br>") + QStringLiteral("Balance of parallel : ") + number(m_parallel->balance())
        + QStringLiteral("<br>");
    return text;
}

QString CFDTDValidationReport::materialSection(bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Material :</font></b><br>");
    ExpressionValue minimum(3, g_frequencyUnitScale), maximum(3, g_frequencyUnitScale);
    m_pcfSetting->bandWidth(minimum, maximum);
    // Both ends of the band are converted from the unit they are held in to unit index 0 before
    // they go to the material fit.
    const double fmin = CFDTDUtility::convertUnit(minimum.storedValue(), minimum.unitScale(), minimum.unit(), 0);
    const double fmax = CFDTDUtility::convertUnit(maximum.storedValue(), maximum.unitScale(), maximum.unit(), 0);
    // Comes before gainMaterialLines() at the end of this section, which goes through the
    // dispersive materials in use.
    const bool dispersive = m_modelList->collectDispersiveMaterials();
    int32_t failed = 0;
    double relativeError = -1.0;
    const bool converted = m_modelList->convertFrequencyMaterials(fmin, fmax, failed, relativeError);
    const bool magnetic = m_modelList->hasMagneticMaterial();
    const bool on = m_pcfSetting->isMagneticMaterial();
    text += QStringLiteral("Magnetic Material : ");
    // Red marks a mismatch between the setting and the models, in either direction: switched on
    // without a magnetic material, or off although there is one. It is not bold, so it does not
    // count as an error.
    if (on)
        text += magnetic ? QStringLiteral("Enabled") : QStringLiteral("<font color=\"#ff0000\">Enabled</font>");
    else
        text += magnetic ? QStringLiteral("<font color=\"#ff0000\">Disabled</font>") : QStringLiteral("Disabled");
    text += QStringLiteral("<br>");
    text += dispersive ? QStringLiteral("Dispersive Material : Enabled<br>")
                       : QStringLiteral("Dispersive Material : Disabled<br>");
    // The fit is mentioned only when there was something to convert.
    if (converted) {
        if (failed == 1)
            text += QStringLiteral("<font color=\"#ff0000\">Initialize loss tangent material fail</font><br>");
        else
            text += QStringLiteral("Initialize loss tangent material with relative error as ") + number(relativeError)
                + QStringLiteral("<br>");
    }
    text += gainMaterialLines(error);
    return text;
}

QString CFDTDValidationReport::wavePortLines(bool& error)
{
    // The writer's own placement of each wave port (and each lumped port's
    // record), with the checks the solver makes before it takes one: a port
    // it refuses stops the job.
    QString text;
    CFDTDPreCalThread placer;
    setUpPlacer(placer);
    bool prepared = false;
    for (int i = 0; i < m_modelList->count(); ++i) {
        const auto* model = dynamic_cast<const CFDTDModel*>(m_modelList->at(i));
        const bool lumped = model && dynamic_cast<const CFDTDLumpedPort*>(model->accessory());
        // Both kinds of port are examined in the same way; the flag only selects the word in the
        // message.
        if (!model || (!lumped && !dynamic_cast<const CFDTDWavePort*>(model->accessory())))
            continue;
        if (!prepared) {
            placer.prepareModelBodies();
            prepared = true;
        }
        // An empty text means that the placer found nothing to object to.
        const QString problem = placer.wavePortProblem(*model);
        if (problem.isEmpty())
            continue;
        // Writes the bold red opening out in full, so errorLines() picks the line up like one made
        // by redLine().
        text += QStringLiteral("<b><font color=\"#ff0000\">%1 port \"%2\" : %3</font></b><br>")
                    .arg(lumped ? QStringLiteral("Lumped") : QStringLiteral("Wave"), escapeHtml(model->name()),
                         escapeHtml(problem));
        error = true;
    }
    if (prepared)
        placer.releaseModelBodies();
    return text;
}

QString CFDTDValidationReport::gainMaterialLines(bool& error) const
{
    // A tabulated permittivity whose imaginary part is positive has no pole
    // in the fit: the body would silently become lossless.
    static const char* const axisName[3] = {"X", "Y", "Z"};
    QString text;
    for (const CFDTDMaterialDispersive* material : m_modelList->usedDispersiveMaterials()) {
        // Only tabulated materials can show such a gain; other dispersive materials are passed
        // over.
        const auto* table = dynamic_cast<const CFDTDMaterialParametric*>(material);
        if (!table)
            continue;
        for (int a = 0; a < 3; ++a) {
            // Asked for each axis, because the table may differ between them; its frequency unit
            // is likewise read per axis.
            const QList<double> gain = table->gainFrequencies(a);
            if (gain.isEmpty())
                continue;
            QStringList values;
            for (double f : gain)
                values.append(number(f));
            const QString unitText = CFDTDUtility::frequencyUnitText(table->unit(a));
            // Each axis with a gain makes one error line that lists all its frequencies, so a long
            // table does not flood the report.
            text += QStringLiteral("<b><font color=\"#ff0000\">Material \"%1\" : the imaginary part of its "
                                   "permittivity along %2 is positive (a gain; a lossy medium has a negative one) "
                                   "at %3 %4</font></b><br>")
                        .arg(escapeHtml(material->name()), QLatin1String(axisName[a]),
                             values.join(QStringLiteral(", ")), unitText);
            error = true;
        }
    }
    return text;
}

QString CFDTDValidationReport::fineMeshRegionProblems(bool& error)
{
    // Each region as the case writer will place it: the nearest mesh line
    // of each side of its body's box, widened by its overlap layers.
    struct Region {
        const CFDTDModel* model;
        int64_t low[3], high[3]; // the box with its overlap layers, line indices
    };
    static const char* const axisName[3] = {"x", "y", "z"};
    static const char* const lowName[3] = {"xMin", "yMin", "zMin"};
    static const char* const highName[3] = {"xMax", "yMax", "zMax"};
    QString text;
    // Holds the regions that passed their own checks. Each new region is compared with those
    // before it, so a clash is reported once, at the later of the two.
    std::vector<Region> regions;
    for (int i = 0; i < m_modelList->count(); ++i) {
        const auto* model = dynamic_cast<const CFDTDModel*>(m_modelList->at(i));
        const auto* fine = model ? dynamic_cast<const CFDTDFineMesh*>(model->meshAccessory()) : nullptr;
        // A region that is switched off is not placed and therefore not judged.
        if (!fine || !fine->isEnabled())
            continue;
        const QString name = escapeHtml(model->name());
        QStringList problems;
        double low[3], high[3];
        if (!modelBox(model, low, high)) {
            problems.append(QStringLiteral("it is not a single model with a body"));
        } else {
            Region region{model, {0, 0, 0}, {0, 0, 0}};
            // Becomes the product of the fine cells along the three axes, starting from 1.
            int64_t fineCells = 1;
            for (int a = 0; a < 3; ++a) {
                const std::vector<double>& L = lines(a);
                const int64_t n = static_cast<int64_t>(L.size());
                const int32_t d = fine->division()[static_cast<std::size_t>(a)];
                const int32_t below = fine->overlapLayers()[static_cast<std::size_t>(a)];
                const int32_t above = fine->overlapLayers()[static_cast<std::size_t>(a + 3)];
                // The refinement has to be odd and within the solver's limit: 3 passes, while 2,
                // 11 and 0 do not.
                if (d < 1 || d % 2 == 0 || d > kMaxRefinement)
                    problems.append(QStringLiteral("its Division %1 is %2, not an odd number from 1 to %3")
                                        .arg(QLatin1String(axisName[a]))
                                        .arg(d)
                                        .arg(kMaxRefinement));
                if (below < 0 || above < 0)
                    problems.append(QStringLiteral("its OverlapLayer %1 is %2 and %3 is %4; a count is not negative")
                                        .arg(QLatin1String(lowName[a]))
                                        .arg(below)
                                        .arg(QLatin1String(highName[a]))
                                        .arg(above));
                if (n < 2) {
                    problems.append(QStringLiteral("the mesh has fewer than 2 %1 lines").arg(QLatin1String(axisName[a])));
                    // Without two lines there is no coarse cell. The region's indices for this
                    // axis stay unset, which does no harm, as a region with a problem is not
                    // compared with others.
                    continue;
                }
                if (high[a] < L.front() || low[a] > L.back()) {
                    problems.append(QStringLiteral("its box (%1 from %2 to %3) lies outside the mesh lines (%1 from %4 "
                                                   "to %5)")
                                        .arg(QLatin1String(axisName[a]), number(low[a]), number(high[a]),
                                             number(L.front()), number(L.back())));
                    continue;
                }
                // Uses the writer's walk, so the indices in the messages are those the case will
                // have.
                const int64_t i0 = nearestMeshLine(a, low[a]);
                const int64_t i1 = nearestMeshLine(a, high[a]);
                // A negative layer count has been reported above; counted as 0 here, it cannot
                // shrink the box.
                region.low[a] = i0 - std::max(below, 0);
                region.high[a] = i1 + std::max(above, 0);
                if (i1 - i0 < 2)
                    problems.append(QStringLiteral("its box (%1 from %2 to %3) covers %4 coarse cell(s) along %1 "
                                                   "(mesh lines %5 to %6); a region needs at least 2")
                                        .arg(QLatin1String(axisName[a]), number(low[a]), number(high[a]))
                                        .arg(i1 - i0)
                                        .arg(i0)
                                        .arg(i1));
                if (i0 - below < 0 || i1 + above > n - 1)
                    problems.append(QStringLiteral("its box with the overlap layers reaches %1 lines %2 to %3 "
                                                   "(OverlapLayer %4 %5, %6 %7), beyond the mesh lines 0 to %8")
                                        .arg(QLatin1String(axisName[a]))
                                        .arg(i0 - below)
                                        .arg(i1 + above)
                                        .arg(QLatin1String(lowName[a]))
                                        .arg(below)
                                        .arg(QLatin1String(highName[a]))
                                        .arg(above)
                                        .arg(n - 1));
                // The refined lines of the axis, and the fine cells of the
                // region, within what a case holds.
                if (d >= 1 && d % 2 == 1 && d <= kMaxRefinement) {
                    // A division of 3 over 10 coarse cells gives 3 * 10 + 3 = 33 refined lines,
                    // that is 32 fine cells along this axis.
                    const int64_t fineLines = int64_t(d) * (i1 - i0) + 3;
                    if (fineLines > kMaxAxisLines)
                        problems.append(QStringLiteral("its Division %1 of %2 over %3 coarse cells gives %4 refined "
                                                       "lines; an axis holds at most %5")
                                            .arg(QLatin1String(axisName[a]))
                                            .arg(d)
                                            .arg(i1 - i0)
                                            .arg(fineLines)
                                            .arg(kMaxAxisLines));
                    fineCells = std::min<int64_t>(fineCells * std::max<int64_t>(fineLines - 1, 1), int64_t(1) << 62);
                }
            }
            if (fineCells > CFDTDPreCalThread::kMaxCaseCells)
                problems.append(QStringLiteral("its refined cells number %1; a case holds at most %2")
                                    .arg(fineCells)
                                    .arg(CFDTDPreCalThread::kMaxCaseCells));
            // A region with a problem of its own skips the comparison, since some of its indices
            // may not have been filled in.
            if (problems.isEmpty()) {
                // Sub-grids may not share a cell: each owns the fields of its
                // box, overlap layers included.
                for (const Region& other : regions) {
                    bool shared = true;
                    bool same = true;
                    for (int a = 0; a < 3; ++a) {
                        // Two boxes share a cell only if they overlap on all three axes. The
                        // strict comparison lets them meet on a common line: 8 to 22 and 22 to 30
                        // do not overlap.
                        shared = shared && region.low[a] < other.high[a] && other.low[a] < region.high[a];
                        same = same && region.low[a] == other.low[a] && region.high[a] == other.high[a];
                    }
                    // Tested first, because identical boxes also overlap and would otherwise get
                    // the longer message.
                    if (same)
                        problems.append(QStringLiteral("its box with the overlap layers (x lines %1 to %2, y %3 to "
                                                       "%4, z %5 to %6) is the same as that of fine-mesh region \"%7\"")
                                            .arg(region.low[0]).arg(region.high[0]).arg(region.low[1])
                                            .arg(region.high[1]).arg(region.low[2]).arg(region.high[2])
                                            .arg(other.model->name()));
                    else if (shared)
                        problems.append(QStringLiteral("its box with the overlap layers (x lines %1 to %2, y %3 to "
                                                       "%4, z %5 to %6) overlaps that of fine-mesh region \"%7\" "
                                                       "(x %8 to %9, y %10 to %11, z %12 to %13)")
                                            .arg(region.low[0]).arg(region.high[0]).arg(region.low[1])
                                            .arg(region.high[1]).arg(region.low[2]).arg(region.high[2])
                                            .arg(other.model->name())
                                            .arg(other.low[0]).arg(other.high[0]).arg(other.low[1])
                                            .arg(other.high[1]).arg(other.low[2]).arg(other.high[2]));
                }
                // Added even if it clashed with an earlier region, so a third one is still
                // compared with both.
                regions.push_back(region);
            }
        }
        if (problems.isEmpty())
            continue;
        // The report's own disabled marker, in red; the bold red lines below
        // are the errors.
        text += name + QStringLiteral(" : <font color=\"#ff0000\">Disabled</font><br>");
        // The name was escaped when it was read. The problem texts hold names of other regions as
        // they are, so they are escaped only here, and once.
        for (const QString& problem : problems)
            text += redLine(QStringLiteral("Fine-mesh region \"%1\" : %2").arg(name, escapeHtml(problem)));
        error = true;
    }
    return text;
}

QString CFDTDValidationReport::fineMeshSection(bool& error)
{
    QString text = QStringLiteral("<b><font color=\"#0000ff\">Fine Mesh : </font></b>");
    const bool any = m_modelList->hasFineMesh();
    const bool on = m_pcfSetting->isFineMesh();
    // Regions in the models while the setting is off are shown in plain red: the run goes ahead
    // without the refinement, so this is a notice and not an error.
    if (any && !on)
        text += QStringLiteral("<font color=\"#ff0000\">");
    text += on ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
    if (any && !on)
        text += QStringLiteral("</font>");
    text += QStringLiteral("<br>");
    // A region the case writer would leave out, or the solver refuse.
    if (on)
        text += fineMeshRegionProblems(error);
    return text;
}
