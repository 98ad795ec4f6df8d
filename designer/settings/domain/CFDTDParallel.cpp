/*
 * Cuts the padded grid into boxes along three independent axes and measures how evenly the cells
 * are spread over them. The cuts come from a project element or are computed here.
 * prepareMeshLines must run first, since needsDivision and divide look only at the extended lines
 * it stores; needsDivision then tells whether divide has to run. The part counts link the two
 * sources: those read from the project are the starting point when the grid is divided again.
 * Absorbing layers are never cut positions, but they weigh in both the cutting and the cell
 * counts.
 */
#include "CFDTDParallel.h"

#include <QDomElement>
#include <algorithm>
#include <limits>

#include "CFDTDDomain.h"
#include "frame/SceneNumbers.h"

namespace {

// Measured in line positions: a cut that repeated addition puts a hair above the last line still
// counts as landing on it.
constexpr double kTolerance = 1e-5;

const char* const kAxisTags[3] = {"X", "Y", "Z"};

// Position idx of a division list; a list of a single position gives it for
// both ends of its one part.
int32_t cut(const std::vector<int32_t>& list, size_t idx)
{
    // A flat axis has the list {0}, where reading idx + 1 would run past the end; both ends become
    // 0 and the box has no width there.
    return list.size() == 1 ? list.front() : list[idx];
}

} // namespace

CFDTDParallel::CFDTDParallel() : CFDTDObject(QStringLiteral("Parallel"))
{
    reset();
}

CFDTDParallel::~CFDTDParallel() = default;

// The references and the extended lines stay, so a following divide works on the same grid but
// starts from one part per axis.
void CFDTDParallel::reset()
{
    for (int axis = 0; axis < 3; ++axis) {
        m_parts[axis] = 0;
        m_lineCounts[axis] = 0;
        m_division[axis].clear();
    }
    m_areas.clear();
}

void CFDTDParallel::setKeyPointLists(const CFDTDKeyPointList* x, const CFDTDKeyPointList* y,
                                     const CFDTDKeyPointList* z)
{
    m_keyPoints[0] = x;
    m_keyPoints[1] = y;
    m_keyPoints[2] = z;
}

void CFDTDParallel::setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                                 const std::vector<double>* z)
{
    m_lines[0] = x;
    m_lines[1] = y;
    m_lines[2] = z;
}

void CFDTDParallel::readXml(const QDomElement& element)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("Division")) {
            for (QDomElement list = child.firstChildElement(); !list.isNull();
                 list = list.nextSiblingElement()) {
                for (int axis = 0; axis < 3; ++axis) {
                    if (list.tagName() != QLatin1String(kAxisTags[axis]))
                        continue;
                    m_division[axis].clear();
                    for (QDomElement pos = list.firstChildElement(QStringLiteral("Pos")); !pos.isNull();
                         pos = pos.nextSiblingElement(QStringLiteral("Pos")))
                        m_division[axis].push_back(SceneNumbers::wholeNumber(pos, "value"));
                }
            }
        } else if (child.tagName() == QLatin1String("Areas")) {
            m_areas.clear();
            for (QDomElement a = child.firstChildElement(QStringLiteral("Area")); !a.isNull();
                 a = a.nextSiblingElement(QStringLiteral("Area"))) {
                Area area;
                area.x0 = SceneNumbers::wholeNumber(a, "x1");
                area.y0 = SceneNumbers::wholeNumber(a, "y1");
                area.z0 = SceneNumbers::wholeNumber(a, "z1");
                area.x1 = SceneNumbers::wholeNumber(a, "x2");
                area.y1 = SceneNumbers::wholeNumber(a, "y2");
                area.z1 = SceneNumbers::wholeNumber(a, "z2");
                m_areas.push_back(area);
            }
        }
    }

    // The x list alone decides this; y or z positions without x positions still leave all line
    // counts 0.
    const bool noDivision = m_division[0].empty();
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<int32_t>& list = m_division[axis];
        // Positions 0, 22, 50, 78, 100 give 4 parts and a line count of 101. The count comes from
        // the last entry, so the list must be ascending.
        m_parts[axis] = static_cast<int32_t>(list.size()) - 1;
        if (noDivision)
            m_lineCounts[axis] = 0;
        else if (list.empty())
            m_lineCounts[axis] = -1;
        else // the largest position names no line count: it stays unmatched
            m_lineCounts[axis] = list.back() == std::numeric_limits<int32_t>::max() ? list.back()
                                                                                   : list.back() + 1;
    }
}

void CFDTDParallel::prepareMeshLines()
{
    if (!m_domain)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        if (m_lines[axis])
            m_extended[axis] = *m_lines[axis];
        else
            m_extended[axis].clear();
        // Two or more copied lines also prove that m_lines[axis] is not null, which padAxis relies
        // on.
        if (m_extended[axis].size() >= 2)
            padAxis(axis);
    }
}

void CFDTDParallel::padAxis(int axis)
{
    std::vector<double> low, high;
    m_domain->paddingWidths(axis, m_lines[axis], m_keyPoints[axis], low, high);
    const std::vector<double>& lines = *m_lines[axis];

    std::vector<double>& out = m_extended[axis];
    out.assign(low.size() + lines.size() + high.size(), 0.0);
    double line = lines.front();
    for (size_t i = 0; i < low.size(); ++i) {
        line -= low[i];
        out[low.size() - 1 - i] = line;
    }
    std::copy(lines.begin(), lines.end(), out.begin() + static_cast<std::ptrdiff_t>(low.size()));
    line = lines.back();
    for (size_t i = 0; i < high.size(); ++i) {
        line += high[i];
        out[low.size() + lines.size() + i] = line;
    }
}

// The answer has a side effect: once differing counts are stored, a second call finds them equal.
// A caller that gets true must therefore divide before asking again.
bool CFDTDParallel::needsDivision()
{
    if (m_areas.empty())
        return true;
    for (const std::vector<int32_t>& list : m_division) {
        for (int32_t pos : list) {
            // divideAxis leaves the cuts 0, -1 on an axis without lines, so such a grid is divided
            // anew each time.
            if (pos < 0)
                return true;
        }
    }
    bool same = true;
    for (int axis = 0; axis < 3; ++axis)
        same = same && static_cast<int64_t>(m_lineCounts[axis]) == static_cast<int64_t>(m_extended[axis].size());
    if (same)
        return false;
    for (int axis = 0; axis < 3; ++axis)
        m_lineCounts[axis] = static_cast<int32_t>(m_extended[axis].size());
    return true;
}

bool CFDTDParallel::isPml(int face) const
{
    return m_domain && m_domain->condition(face) == CFDTDDomain::Pml;
}

// Kappa and alpha are fetched only because the domain returns all three together. Without a domain
// the count is 0 and the cutting ignores layers.
int32_t CFDTDParallel::pmlLayers() const
{
    if (!m_domain)
        return 0;
    int32_t layers = 0;
    double kappa = 0.0, alpha = 0.0;
    m_domain->pmlParameters(layers, kappa, alpha);
    return layers;
}

void CFDTDParallel::divideAxis(int axis, int32_t layers)
{
    const int64_t n = static_cast<int64_t>(m_extended[axis].size());
    const bool lowPml = isPml(axis);
    const bool highPml = isPml(axis + 3);
    const double L = layers;
    std::vector<int32_t>& list = m_division[axis];

    list.clear();
    list.push_back(0);
    double extra = 0.0;
    if (n > 1) {
        if (lowPml)
            extra += L;
        if (highPml)
            extra += L;
    }
    // With 101 lines, 6 layers on both faces and 4 parts, the step is 113 / 4 = 28.25. The cuts
    // fall at 0, 22, 50, 78, 100, and each part holds 28 cells once the layers are added to the
    // outer two.
    double step = (static_cast<double>(n) + extra) / m_parts[axis];
    if (extra > kTolerance)
        step = std::max(step, L + 2.0);
    else if (n > 1 && step < 2.0)
        step = 2.0;

    const double last = static_cast<double>(n - 1);
    double pos = n > 1 && lowPml ? step - L : step;
    while (pos < last + kTolerance) {
        // Only the stored cut is truncated; pos keeps its fraction, so the rounding does not build
        // up.
        list.push_back(static_cast<int32_t>(pos));
        pos += step;
    }
    if (list.back() == n - 1) {
        // The last part keeps one cell of the grid beside its absorbing layers.
        if (n > 1 && highPml) {
            list.back() -= 1;
            list.push_back(static_cast<int32_t>(n - 1));
        }
    } else {
        list.push_back(static_cast<int32_t>(n - 1));
    }
    m_parts[axis] = static_cast<int32_t>(list.size()) - 1;
}

void CFDTDParallel::divide(bool force)
{
    const int32_t layers = pmlLayers();
    for (int axis = 0; axis < 3; ++axis) {
        // The count is 0 after a reset and -1 after reading an empty list, and divideAxis divides
        // by it.
        m_parts[axis] = std::max(m_parts[axis], 1);
        m_lineCounts[axis] = static_cast<int32_t>(m_extended[axis].size());
    }
    for (int axis = 0; axis < 3; ++axis)
        divideAxis(axis, layers);

    // An axis of a single line makes one (flat) part.
    size_t parts[3];
    for (int axis = 0; axis < 3; ++axis)
        parts[axis] = static_cast<size_t>(std::max(m_parts[axis], 1));
    if (!force && m_areas.size() == parts[0] * parts[1] * parts[2])
        return;

    m_areas.clear();
    for (int axis = 0; axis < 3; ++axis)
        m_parts[axis] = static_cast<int32_t>(parts[axis]);
    const std::vector<int32_t>& X = m_division[0];
    const std::vector<int32_t>& Y = m_division[1];
    const std::vector<int32_t>& Z = m_division[2];
    // Area (i, j, k) ends up at index i + parts[0] * (j + parts[1] * k).
    for (size_t k = 0; k < parts[2]; ++k) {
        for (size_t j = 0; j < parts[1]; ++j) {
            for (size_t i = 0; i < parts[0]; ++i) {
                Area area;
                area.x0 = cut(X, i);
                area.y0 = cut(Y, j);
                area.z0 = cut(Z, k);
                area.x1 = cut(X, i + 1);
                area.y1 = cut(Y, j + 1);
                area.z1 = cut(Z, k + 1);
                m_areas.push_back(area);
            }
        }
    }
}

int64_t CFDTDParallel::areaCells(const Area& area) const
{
    const int64_t layers = pmlLayers();
    const int32_t lows[3] = {area.x0, area.y0, area.z0};
    const int32_t highs[3] = {area.x1, area.y1, area.z1};
    int64_t cells = 1;
    for (int axis = 0; axis < 3; ++axis) {
        int64_t width = static_cast<int64_t>(highs[axis]) - lows[axis];
        if (lows[axis] == 0 && isPml(axis))
            width += layers;
        // Compares with the stored line count, not the extended lines, so that count must belong
        // to the same division as the area.
        if (static_cast<int64_t>(highs[axis]) == static_cast<int64_t>(m_lineCounts[axis]) - 1
            && isPml(axis + 3))
            width += layers;
        cells *= width;
    }
    return cells;
}

double CFDTDParallel::balance() const
{
    if (m_areas.empty())
        return 1.0;
    int64_t smallest = std::numeric_limits<int64_t>::max();
    int64_t largest = std::numeric_limits<int64_t>::min();
    for (const Area& area : m_areas) {
        const int64_t cells = areaCells(area);
        smallest = std::min(smallest, cells);
        largest = std::max(largest, cells);
    }
    // A flat axis without absorbing faces makes every product 0; this also avoids dividing by
    // zero.
    if (largest <= 0)
        return 1.0;
    return static_cast<double>(smallest) / static_cast<double>(largest);
}

const std::vector<int32_t>& CFDTDParallel::divisionPositions(int axis) const
{
    // Static, so the reference returned for an axis outside 0 to 2 stays valid.
    static const std::vector<int32_t> none;
    return axis >= 0 && axis < 3 ? m_division[axis] : none;
}

int32_t CFDTDParallel::partCount(int axis) const
{
    return axis >= 0 && axis < 3 ? m_parts[axis] : 0;
}

int32_t CFDTDParallel::storedLineCount(int axis) const
{
    return axis >= 0 && axis < 3 ? m_lineCounts[axis] : 0;
}

const std::vector<double>& CFDTDParallel::extendedMeshLines(int axis) const
{
    static const std::vector<double> none;
    return axis >= 0 && axis < 3 ? m_extended[axis] : none;
}
