#include "CFDTDDomain.h"

#include <QDomElement>
#include <algorithm>
#include <cmath>

#include "frame/CFDTDModelList.h"
#include "frame/CFDTDUtility.h"
#include "frame/ParameterTable.h"
#include "frame/SceneNumbers.h"
#include "mesh/CFDTDKeyPointList.h"
#include "mesh/MeshOptions.h"
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "settings/gridboxes/CFDTDGridBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"

namespace {

constexpr int kFaceCount = 6;
constexpr int32_t kDefaultPadding = 6;
constexpr double kFlatExtent = 1e-5;

// Face element tags in face order X0, Y0, Z0, X1, Y1, Z1.
const char* const kFaceTags[kFaceCount] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};

}  // namespace

const char* CFDTDDomain::faceTag(int face) { return kFaceTags[face]; }

namespace {

void setCoordinate(ExpressionPoint& point, int axis, double value, int32_t unit)
{
    switch (axis) {
    case 0: point.x = value; point.ux = unit; break;
    case 1: point.y = value; point.uy = unit; break;
    default: point.z = value; point.uz = unit; break;
    }
}

Modeller::Vec3 inProjectUnit(const ExpressionPoint& p)
{
    return {CFDTDUtility::toProjectUnit(p.x, p.ux), CFDTDUtility::toProjectUnit(p.y, p.uy),
            CFDTDUtility::toProjectUnit(p.z, p.uz)};
}

} // namespace

// The cells of one axis's padding: growth ratio, largest width, and the
// width and total length reached on each side.
struct CFDTDDomain::PaddingWalk {
    double ratio = 1.0;
    double maximum = 0.0;
    double lowWidth = 0.0;
    double highWidth = 0.0;
    double lowLength = 0.0;
    double highLength = 0.0;
    double extent = 0.0; // last mesh line minus the first

    double grow(double width) const { return std::min(width * ratio, maximum); }
};

CFDTDDomain::CFDTDDomain() : CFDTDBox(QStringLiteral("Domain"))
{
    CFDTDDomain::reset();
}

CFDTDDomain::~CFDTDDomain() = default;

void CFDTDDomain::reset()
{
    m_autoRange = true;
    m_autoAddSpace = true;
    for (int f = 0; f < kFaceCount; ++f) {
        m_distance[f] = kDefaultPadding;
        m_condition[f] = Pml;
    }
    m_pmlAuto = true;
    m_pmlType = 1;
    m_pmlLayer = 6;
    m_pmlK = 1.0;
    m_pmlAlpha = 0.0;
    m_kValue = 0.0;
    m_lower = ExpressionPoint();
    m_upper = ExpressionPoint();
    for (int axis = 0; axis < 3; ++axis) {
        setCoordinate(m_lower, axis, 0.0, g_projectLengthUnit);
        setCoordinate(m_upper, axis, 0.0, g_projectLengthUnit);
    }
    m_body.release();
    CFDTDBox::reset();
}

void CFDTDDomain::setKeyPointLists(const CFDTDKeyPointList* x, const CFDTDKeyPointList* y,
                                   const CFDTDKeyPointList* z)
{
    m_keyPoints[0] = x;
    m_keyPoints[1] = y;
    m_keyPoints[2] = z;
}

void CFDTDDomain::setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                               const std::vector<double>* z)
{
    m_lines[0] = x;
    m_lines[1] = y;
    m_lines[2] = z;
}

void CFDTDDomain::meshLines(const std::vector<double>*& x, const std::vector<double>*& y,
                            const std::vector<double>*& z) const
{
    x = m_lines[0];
    y = m_lines[1];
    z = m_lines[2];
}

void CFDTDDomain::setBoxes(CFDTDHuygensBox* huygens, CFDTDPlaneWave* planeWave, CFDTDPBCRTBox* rtBox,
                           CFDTDPBCPlaneWave* pbcPlaneWave)
{
    m_huygensBox = huygens;
    m_planeWave = planeWave;
    m_rtBox = rtBox;
    m_pbcPlaneWave = pbcPlaneWave;
}

void CFDTDDomain::placeBoxes()
{
    CFDTDGridBox::placeBoxes(this, m_huygensBox, m_planeWave, m_rtBox, m_pbcPlaneWave);
}

void CFDTDDomain::readXml(const QDomElement& element)
{
    m_autoRange = SceneNumbers::flag(element, "autorange");
    m_autoAddSpace = SceneNumbers::flag(element, "autoaddspace");
    m_pmlAuto = SceneNumbers::flag(element, "pmlAuto");
    m_pmlType = SceneNumbers::wholeNumber(element, "pmlType");
    if (const int32_t layers = SceneNumbers::wholeNumber(element, "pmlLayer"))
        m_pmlLayer = layers;
    m_pmlK = SceneNumbers::number(element, "pmlK");
    m_pmlAlpha = SceneNumbers::number(element, "pmlAlpha");
    m_kValue = SceneNumbers::number(element, "kvalue");

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        for (int f = 0; f < kFaceCount; ++f) {
            if (tag != QLatin1String(kFaceTags[f]))
                continue;
            const double value = SceneNumbers::number(child, "value");
            const int32_t unit = SceneNumbers::wholeNumber(child, "unit");
            setCoordinate(f < 3 ? m_lower : m_upper, f % 3, value, unit);
            m_distance[f] = SceneNumbers::wholeNumber(child, "distance");
            m_condition[f] = SceneNumbers::wholeNumber(child, "condition");
        }
    }
    updateBoxCorners();
}

void CFDTDDomain::updateBoxCorners()
{
    minCorner() = inProjectUnit(m_lower);
    maxCorner() = inProjectUnit(m_upper);
}

void CFDTDDomain::setLowerCorner(const ExpressionPoint& point)
{
    m_lower = point;
    minCorner() = inProjectUnit(m_lower);
}

void CFDTDDomain::setUpperCorner(const ExpressionPoint& point)
{
    m_upper = point;
    maxCorner() = inProjectUnit(m_upper);
}

void CFDTDDomain::pmlParameters(int32_t& layers, double& kappa, double& alpha) const
{
    if (!m_pmlAuto) {
        layers = m_pmlLayer;
        kappa = m_pmlK;
        alpha = m_pmlAlpha;
        return;
    }
    layers = 6;
    kappa = (m_planeWave && m_planeWave->isEnabled()) || (m_pbcPlaneWave && m_pbcPlaneWave->isEnabled())
        ? 1.0
        : 15.0;
    alpha = 1.0;
    for (int f = 0; f < kFaceCount; ++f) {
        if (m_condition[f] == Pml && m_distance[f] == 0) {
            alpha = 0.0;
            break;
        }
    }
}

bool CFDTDDomain::isPeriodicXY() const
{
    return m_condition[0] == Periodic && m_condition[3] == Periodic && m_condition[1] == Periodic
        && m_condition[4] == Periodic;
}

int32_t CFDTDDomain::distance(int face) const
{
    return face >= 0 && face < kFaceCount ? m_distance[face] : 0;
}

void CFDTDDomain::setDistance(int face, int32_t cells)
{
    if (face >= 0 && face < kFaceCount)
        m_distance[face] = cells;
}

int32_t CFDTDDomain::condition(int face) const
{
    return face >= 0 && face < kFaceCount ? m_condition[face] : 0;
}

bool CFDTDDomain::paddingWalk(int axis, PaddingWalk& walk) const
{
    if (axis < 0 || axis > 2) {
        walk = PaddingWalk();
        return false;
    }
    return paddingWalk(axis, m_lines[axis], m_keyPoints[axis], walk, nullptr, nullptr);
}

bool CFDTDDomain::paddingWalk(int axis, const std::vector<double>* axisLines,
                              const CFDTDKeyPointList* axisKeys, PaddingWalk& walk,
                              std::vector<double>* lowWidths, std::vector<double>* highWidths) const
{
    walk = PaddingWalk();
    if (lowWidths)
        lowWidths->clear();
    if (highWidths)
        highWidths->clear();
    if (axis < 0 || axis > 2 || !axisLines || axisLines->size() < 2)
        return false;
    const std::vector<double>& lines = *axisLines;
    static const CFDTDKeyPointList defaults;
    const CFDTDKeyPointList& keys = axisKeys ? *axisKeys : defaults;

    walk.maximum = CFDTDUtility::toProjectUnit(keys.maximum().storedValue(), keys.maximum().unit());
    if (!keys.isUniform()) {
        const double r = keys.ratio();
        walk.ratio = r > 0.0 && r < 1.0 ? 1.0 / r : (r > 0.0 ? r : 1.0);
    }
    const size_t n = lines.size();
    const double first = lines[1] - lines[0];
    const double last = lines[n - 1] - lines[n - 2];
    walk.maximum = std::max({walk.maximum, first, last});
    walk.extent = lines[n - 1] - lines[0];

    walk.lowWidth = first;
    for (int32_t i = 0; i < m_distance[axis]; ++i) {
        walk.lowWidth = walk.grow(walk.lowWidth);
        walk.lowLength += walk.lowWidth;
        if (lowWidths)
            lowWidths->push_back(walk.lowWidth);
    }
    walk.highWidth = last;
    for (int32_t i = 0; i < m_distance[axis + 3]; ++i) {
        walk.highWidth = walk.grow(walk.highWidth);
        walk.highLength += walk.highWidth;
        if (highWidths)
            highWidths->push_back(walk.highWidth);
    }
    return true;
}

void CFDTDDomain::paddingWidths(int axis, const std::vector<double>* lines, const CFDTDKeyPointList* keys,
                                std::vector<double>& low, std::vector<double>& high) const
{
    PaddingWalk walk;
    paddingWalk(axis, lines, keys, walk, &low, &high);
}

void CFDTDDomain::paddingLength(int axis, double& low, double& high) const
{
    PaddingWalk walk;
    paddingWalk(axis, walk);
    low = walk.lowLength;
    high = walk.highLength;
}

void CFDTDDomain::growPadding(int axis, double target)
{
    if (axis < 0 || axis > 2)
        return;
    int32_t& low = m_distance[axis];
    int32_t& high = m_distance[axis + 3];
    if (low == 0 && high == 0)
        return;
    PaddingWalk walk;
    if (!paddingWalk(axis, walk) || !(optMaxEdgeRatio > 0.0))
        return;
    double padded = walk.extent + walk.lowLength + walk.highLength;
    // One more cell on a padded side: 1 when added, 0 when the side takes
    // none, -1 when the cell would not be positive.
    auto extend = [&](int32_t& cells, double& width) {
        if (cells <= 0 || cells >= kMaxPaddingCells)
            return 0;
        const double w = walk.grow(width);
        if (!(w > 0.0))
            return -1;
        width = w;
        ++cells;
        padded += w;
        return 1;
    };
    while (target / padded > optMaxEdgeRatio) {
        const int lowStep = extend(low, walk.lowWidth);
        if (lowStep < 0)
            break;
        const int highStep = extend(high, walk.highWidth);
        if (highStep < 0 || lowStep + highStep == 0)
            break;
    }
}

void CFDTDDomain::normalizePadding()
{
    for (int f = 0; f < kFaceCount; ++f) {
        if (m_condition[f] != Pml || m_distance[f] < 0)
            m_distance[f] = 0;
    }
    if (!m_autoAddSpace)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        if (!m_lines[axis] || m_lines[axis]->size() < 2)
            return;
    }
    for (int f = 0; f < kFaceCount; ++f) {
        if (m_distance[f] > 0)
            m_distance[f] = kDefaultPadding;
    }

    // Padded extent of each axis before any growth.
    double padded[3];
    for (int axis = 0; axis < 3; ++axis) {
        PaddingWalk walk;
        paddingWalk(axis, walk);
        padded[axis] = walk.extent + walk.lowLength + walk.highLength;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (m_condition[axis] == Pml || m_condition[axis + 3] == Pml)
            growPadding(axis, std::max(padded[(axis + 1) % 3], padded[(axis + 2) % 3]));
    }
}

void CFDTDDomain::modelBounds(Modeller::Vec3& low, Modeller::Vec3& high, int mode) const
{
    low = high = Modeller::Vec3(0, 0, 0);
    if (!m_modelList)
        return;
    const ParameterTable* table = m_modelList->parameterTable();
    if (table && table->optimizationEnabled()) {
        const QStringList names = table->optimizedParameters(m_modelList->referencedParameters());
        if (!names.isEmpty() && m_modelList->boundingBoxOverVariants(names, low, high, mode))
            return;
    }
    m_modelList->boundingBox(low, high, mode);
}

void CFDTDDomain::buildBody()
{
    m_body.release();
    const Modeller::Vec3 lo = minCorner();
    const Modeller::Vec3 d = maxCorner() - lo;
    bool flat[3];
    int flatCount = 0;
    for (int axis = 0; axis < 3; ++axis) {
        flat[axis] = !(d[axis] > kFlatExtent);
        flatCount += flat[axis] ? 1 : 0;
    }

    if (flatCount == 0) {
        Modeller::Body cuboid;
        if (!Modeller::makeCuboid(d.x, d.y, d.z, cuboid).ok()
            || !Modeller::transformEntity(cuboid, Modeller::Transform::translation(lo + d * 0.5)).ok())
            return; // a body that is not where the box is would be worse than none
        m_body = std::move(cuboid);
        return;
    }
    if (flatCount != 1)
        return;

    // A sheet at the lower corner, spanned by two sides whose cross product
    // is the sheet's normal: -x, -y or +z.
    const Modeller::Vec3 ex(d.x, 0, 0), ey(0, d.y, 0), ez(0, 0, d.z);
    Modeller::Vec3 b, c;
    if (flat[0]) {
        b = lo + ez;
        c = lo + ey;
    } else if (flat[1]) {
        b = lo + ex;
        c = lo + ez;
    } else {
        b = lo + ex;
        c = lo + ey;
    }
    Modeller::Face face;
    Modeller::Body sheet;
    if (!Modeller::makePlanarFace(lo, b, c, face).ok() || !Modeller::makeBodyFromFaces({face}, sheet).ok()
        || !Modeller::bodyTo2d(sheet).ok())
        return;
    m_body = std::move(sheet);
}
