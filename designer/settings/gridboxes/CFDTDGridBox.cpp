/*
 * Turns per-axis cell indices into box corners on the grid and places up to four cooperating boxes
 * in the absorbing padding around the mesh. The mesh lines and the domain are borrowed pointers;
 * the domain's padding and face conditions limit the indices, and the lines turn them into
 * positions. Changing an index leaves the corners as they were until fitToMesh runs. placeBoxes
 * works in order: it settles which boxes take part, derives one half-way offset per face, then
 * puts the source layer inside the recording layer.
 */
#include "CFDTDGridBox.h"

#include <QDomElement>
#include <algorithm>
#include <cmath>

#include "CFDTDHuygensBox.h"
#include "CFDTDPBCPlaneWave.h"
#include "CFDTDPBCRTBox.h"
#include "CFDTDPlaneWave.h"
#include "frame/Designer_Constants.h"
#include "frame/SceneNumbers.h"
#include "settings/domain/CFDTDDomain.h"
#include "frame/SceneReading.h"

namespace {

// The order matches the slots of m_index: slot % 3 is the axis, and slots 3 to 5 hold the maximum
// indices. The loops over six slots rely on this.
const char* const kIndexNames[6] = {"minx", "miny", "minz", "maxx", "maxy", "maxz"};

// Position of a minimum index on lines L (at least two).
double minimumPosition(const std::vector<double>& L, int32_t i)
{
    // With lines {0, 1, 3}, index -2 gives 0 - 2 * 1 = -2, and index 4 gives 3 + (4 - 3 + 1) * 2 =
    // 7. Both extrapolations read a neighbouring line, hence the need for two.
    const int32_t n = static_cast<int32_t>(L.size());
    if (i < 0)
        return L[0] + i * (L[1] - L[0]);
    if (i > n - 1)
        return L[n - 1] + (i - n + 1) * (L[n - 1] - L[n - 2]);
    return L[static_cast<size_t>(i)];
}

// Position of a maximum index on lines L (at least two).
double maximumPosition(const std::vector<double>& L, int32_t j)
{
    // Counts from the other end: with lines {0, 1, 3}, index -1 gives 3 + 1 * 2 = 5, and index 4
    // gives 0 - (4 - 3 + 1) * 1 = -2.
    const int32_t n = static_cast<int32_t>(L.size());
    if (j < 0)
        return L[n - 1] - j * (L[n - 1] - L[n - 2]);
    if (j > n - 1)
        return L[0] - (j - n + 1) * (L[1] - L[0]);
    return L[static_cast<size_t>(n - 1 - j)];
}

bool isMirror(int32_t condition)
{
    return condition == CFDTDDomain::PecMirror || condition == CFDTDDomain::PmcMirror;
}

// A PML face with padding cells (the padding counts as normalised).
bool hasPaddedPml(const CFDTDDomain& domain)
{
    for (int f = 0; f < 6; ++f) {
        if (domain.condition(f) == CFDTDDomain::Pml && domain.distance(f) > 0)
            return true;
    }
    return false;
}

} // namespace

CFDTDGridBox::CFDTDGridBox(const QString& name) : CFDTDBox(name)
{
    // The members of this class start with the defaults from the header, so only the base part has
    // to be reset here.
    CFDTDBox::reset();
}

CFDTDGridBox::~CFDTDGridBox() = default;

// Only the pointers are kept, so the vectors must outlive the box or be replaced by another call.
// The corners do not follow until fitToMesh is called.
void CFDTDGridBox::setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                                const std::vector<double>* z)
{
    m_lines[0] = x;
    m_lines[1] = y;
    m_lines[2] = z;
}

const std::vector<double>* CFDTDGridBox::lines(int axis) const
{
    return axis >= 0 && axis < 3 ? m_lines[axis] : nullptr;
}

int32_t CFDTDGridBox::lineCount(int axis) const
{
    const std::vector<double>* L = lines(axis);
    return L ? static_cast<int32_t>(L->size()) : 0;
}

int32_t CFDTDGridBox::clamp(int32_t value, int32_t lowest, int32_t highest)
{
    // The upper bound is applied last, so it wins if the bounds ever cross.
    return std::min(highest, std::max(lowest, value));
}

void CFDTDGridBox::cellRange(int32_t& minx, int32_t& miny, int32_t& minz, int32_t& maxx,
                             int32_t& maxy, int32_t& maxz) const
{
    minx = m_index[0];
    miny = m_index[1];
    minz = m_index[2];
    maxx = m_index[3];
    maxy = m_index[4];
    maxz = m_index[5];
}

void CFDTDGridBox::readXml(const QDomElement& element)
{
    m_enabled = SceneNumbers::flag(element, "enabled");
    m_autoRange = SceneNumbers::flag(element, "autoRange");
    if (SceneReading::hasAttribute(element, QStringLiteral("tightBox")))
        m_tightBox = SceneNumbers::flag(element, "tightBox");
    // Each further Geometry element overwrites all six slots. The indices are stored unclamped
    // here; setCellRange and onDomainChanged do the clamping.
    for (QDomElement child = element.firstChildElement(QStringLiteral("Geometry")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Geometry"))) {
        for (int slot = 0; slot < 6; ++slot)
            m_index[slot] = SceneNumbers::wholeNumber(child, kIndexNames[slot]);
    }
}

void CFDTDGridBox::fitToMesh()
{
    // All three axes are checked before any corner is written, so a missing list cannot leave the
    // box with some axes fitted and others not.
    for (int axis = 0; axis < 3; ++axis) {
        if (!m_lines[axis] || m_lines[axis]->empty())
            return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<double>& L = *m_lines[axis];
        double low = L[0], high = L[0];
        if (L.size() >= 2) {
            low = minimumPosition(L, m_index[axis]);
            high = maximumPosition(L, m_index[axis + 3]);
        }
        minCorner()[axis] = low;
        maxCorner()[axis] = high;
    }
}

bool CFDTDGridBox::indexRange(int axis, bool upper, int32_t& lowest, int32_t& highest) const
{
    lowest = highest = 0;
    if (!m_domain || axis < 0 || axis > 2)
        return false;
    // An index may run through the whole mesh into the padding on the far side. With 11 lines, 8
    // padding cells at the own face and 4 at the far one, the range is -8 to 14, and 14 lies four
    // cells beyond the last line.
    const int own = upper ? axis + 3 : axis;
    const int far = upper ? axis : axis + 3;
    const int32_t n = lineCount(axis);
    lowest = -m_domain->distance(own);
    highest = n > 0 ? m_domain->distance(far) + n - 1 : 0;
    if (m_domain->condition(own) == CFDTDDomain::Periodic)
        highest = lowest;
    return true;
}

void CFDTDGridBox::setCellRange(int32_t minx, int32_t miny, int32_t minz, int32_t maxx, int32_t maxy,
                                int32_t maxz)
{
    const int32_t given[6] = {minx, miny, minz, maxx, maxy, maxz};
    for (int slot = 0; slot < 6; ++slot) {
        int32_t lowest = 0, highest = 0;
        if (indexRange(slot % 3, slot >= 3, lowest, highest))
            m_index[slot] = clamp(given[slot], lowest, highest);
        else
            m_index[slot] = given[slot];
    }
}

void CFDTDGridBox::onDomainChanged()
{
    if (!m_domain)
        return;
    // Shrinking the padding from 8 to 4 moves an index of -8 to -4, but growing it again does not
    // move the index back out. The domain check above ensures that indexRange gives real limits
    // here.
    for (int slot = 0; slot < 6; ++slot) {
        int32_t lowest = 0, highest = 0;
        indexRange(slot % 3, slot >= 3, lowest, highest);
        m_index[slot] = lineCount(slot % 3) > 0 ? clamp(m_index[slot], lowest, highest) : lowest;
    }
}

bool CFDTDGridBox::validate(int& code) const
{
    for (const std::vector<double>* L : m_lines) {
        if (!L || L->empty()) {
            code = 1;
            return false;
        }
    }
    code = 0;
    return true;
}

void CFDTDGridBox::pinXYToLowest()
{
    // The result of indexRange is not checked: without a domain it sets both limits to 0, so the
    // four indices become 0.
    int32_t lowest = 0, highest = 0;
    for (int axis = 0; axis < 2; ++axis) {
        indexRange(axis, false, lowest, highest);
        index(axis) = lowest;
        indexRange(axis, true, lowest, highest);
        index(axis + 3) = lowest;
    }
}

// On success the code is left untouched, so the caller must go on to a check that sets it, as the
// Huygens box does with the grid box's validate.
bool CFDTDGridBox::validatePlacement(int& code) const
{
    if (!m_domain) {
        code = 2;
        return false;
    }
    if (!hasPaddedPml(*m_domain)) {
        code = 3;
        return false;
    }
    return true;
}

void CFDTDGridBox::reset()
{
    // The mesh-line pointers and the domain are kept, so a reset box stays attached to its grid.
    m_autoRange = true;
    m_enabled = false;
    m_tightBox = false;
    std::fill(std::begin(m_index), std::end(m_index), 0);
    CFDTDBox::reset();
}

void CFDTDGridBox::placeBoxes(CFDTDDomain* domain, CFDTDHuygensBox* H, CFDTDPlaneWave* P,
                              CFDTDPBCRTBox* R, CFDTDPBCPlaneWave* Q)
{
    if (!domain)
        return;
    auto enabled = [](const CFDTDGridBox* box) { return box && box->isEnabled(); };
    auto disable = [](CFDTDGridBox* box) {
        if (box)
            box->setEnabled(false);
    };

    // 1-4: which boxes take part.
    domain->normalizePadding();
    // The periodic pair Q, R and the pair P, H exclude each other, so at most two boxes remain.
    // The padding is normalised first because the checks and offsets below read it.
    if (domain->isPeriodicXY()) {
        disable(P);
        disable(H);
    } else {
        disable(Q);
        disable(R);
    }
    if (!hasPaddedPml(*domain)) {
        disable(P);
        disable(Q);
        disable(H);
        disable(R);
    }
    // R takes its side from Q, so it cannot take part alone.
    if (!enabled(Q))
        disable(R);

    // 5-7: spacing between the boxes, half-way offsets, tightness.
    const int32_t k = (enabled(P) ? 1 : 0) + (enabled(Q) ? 1 : 0) + (enabled(H) ? 1 : 0)
        + (enabled(R) ? 1 : 0) - 1;
    // Half the padding, rounded towards the mesh: 8 cells give -4, 5 give -2, and a single cell
    // gives 0, which counts as no offset. Faces that are not PML also stay at 0.
    int32_t o[6];
    for (int f = 0; f < 6; ++f) {
        const int32_t d = domain->distance(f);
        o[f] = domain->condition(f) == CFDTDDomain::Pml && d > 0 ? static_cast<int32_t>(std::trunc(-0.5 * d)) : 0;
    }
    const bool tight = (enabled(P) && P->isTightBox()) || (enabled(Q) && Q->isTightBox());

    // 8: the plane-wave boxes.
    if (enabled(P) || enabled(Q)) {
        const std::vector<double>* axisLines[3];
        domain->meshLines(axisLines[0], axisLines[1], axisLines[2]);
        int32_t lo[3], hi[3];
        // If only one face has an offset and the opposite one is no mirror, the box collapses to a
        // layer outside the mesh. With n = 11 and lo = -4, hi becomes 11 + 4 - 1 = 14, which as a
        // maximum index also lies four cells below the first line. Next to a mirror the other
        // index stays 0, so the box reaches the mirror face.
        for (int a = 0; a < 3; ++a) {
            const int32_t n = axisLines[a] ? static_cast<int32_t>(axisLines[a]->size()) : 0;
            lo[a] = o[a];
            hi[a] = o[a + 3];
            if (lo[a] < 0 && hi[a] == 0 && !isMirror(domain->condition(a + 3)))
                hi[a] = n - lo[a] - 1;
            else if (lo[a] == 0 && hi[a] < 0 && !isMirror(domain->condition(a)))
                lo[a] = n - hi[a] - 1;
            // Both signs move towards the mesh, which leaves room for the second box. With k = 1,
            // -4 becomes -3 and its collapsed partner 14 becomes 13, so both still name the same
            // layer.
            for (int32_t* v : {&lo[a], &hi[a]}) {
                if (*v > 0)
                    *v -= k;
                else if (*v < 0)
                    *v += k;
            }
            // A tight box sits one cell outside the mesh whatever the padding. A positive partner
            // index is set to n, which is that same layer counted from the other end.
            if (tight) {
                if (lo[a] < 0) {
                    lo[a] = -1;
                    if (hi[a] > 0)
                        hi[a] = n;
                }
                if (hi[a] < 0) {
                    hi[a] = -1;
                    if (lo[a] > 0)
                        lo[a] = n;
                }
            }
        }
        if (enabled(P))
            P->setCellRange(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        if (enabled(Q)) {
            // The first direction decides the side: a theta up to 90 degrees has a cosine of at
            // least 0 and puts the source at the top, a larger one at the bottom. This must come
            // before R is placed, which reads isTop.
            double phi = 0.0, theta = 0.0;
            Q->directionAt(phi, theta, 0);
            Q->setTop(std::cos(theta * Designer_Pi / 180.0) >= 0.0);
            Q->placeAt(Q->isTop() ? hi[2] : lo[2]);
        }
    }

    // 9: the Huygens box and the reflection/transmission planes, k cells
    // further out.
    if (enabled(H) || enabled(R)) {
        // With 8 padding cells and k = 1 the layer is -5, against -3 for the source before
        // tightening. A face without an offset keeps 0 and takes no part.
        int32_t h[6];
        for (int f = 0; f < 6; ++f)
            h[f] = o[f] < 0 ? o[f] - k : 0;
        if (enabled(H)) {
            H->setCellRange(h[0], h[1], h[2], h[3], h[4], h[5]);
            // Bit f stands for face f in slot order, so offsets on minz and maxz alone give 4 + 32
            // = 36. This replaces a mask read from the project.
            int32_t mask = 0;
            for (int f = 0; f < 6; ++f) {
                if (h[f] != 0)
                    mask |= 1 << f;
            }
            H->setFaceMask(mask);
        }
        // R is still enabled only if Q is, so Q is not null here and its side was set in step 8.
        if (enabled(R)) {
            // A plane whose position the project gave stays there; the
            // others go k cells beyond the source's layer on its side
            // (reflection) and as far into the padding on the other side
            // (transmission).
            const bool top = Q->isTop();
            bool reflection = false, transmission = false;
            if (h[2] != 0) {
                if (top) {
                    if (!R->isTransmissionPlaced())
                        R->setTransmission(false, h[2]);
                    transmission = true;
                } else {
                    if (!R->isReflectionPlaced())
                        R->setReflection(false, h[2]);
                    reflection = true;
                }
            }
            if (h[5] != 0) {
                if (top) {
                    if (!R->isReflectionPlaced())
                        R->setReflection(true, h[5]);
                    reflection = true;
                } else {
                    if (!R->isTransmissionPlaced())
                        R->setTransmission(true, h[5]);
                    transmission = true;
                }
            }
            R->setSides(reflection, transmission);
            // The cell range and the face mask follow the planes' layers:
            // without this the range kept the layers of the positions read
            // (both on the first line when the project gave none).
            R->placePlanes();
        }
    }
}
