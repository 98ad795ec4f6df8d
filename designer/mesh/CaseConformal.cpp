// The dispersive-material record and the two conformal sections of the
// pre-calculation thread.
//
// Each grid plane is cut through every body taking part: one section per
// body (or transformed copy) and plane, made by the modeller only when the
// body's box reaches the plane; the domain-side pieces come from the box
// test on every plane. Grid lines meet straight and circular pieces
// analytically. The planes are cut and their line records written on
// several threads, each with its own copies of the bodies and one point
// classifier per body for the containment tests of the line writers, and
// joined in plane order.

#include "CFDTDPreCalThread.h"

#include <QBuffer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Threads.h"
#include "Modeller_Tolerance.h"
#include "format/Case_Records.h"
#include "frame/CFDTDModel.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "materials/CFDTDMaterial.h"
#include "materials/CFDTDMaterialDebye.h"
#include "materials/CFDTDMaterialDispersive.h"
#include "materials/CFDTDMaterialFreq.h"
#include "CaseStream.h"
#include "primitives/CFDTDCreateBiology.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "solver/base/Data_Stream.h"

namespace {

using Modeller::SectionPiece;
using Modeller::Vec3;

// A plane extent, a domain side or an edge at most this long is collapsed.
constexpr double kFlat = 1e-5;
// The overlap of a body's box with the domain along the plane normal.
constexpr double kBoxTolerance = 2.0 * Modeller::kResolution;
// The four transverse probe offsets of the line writers.
constexpr double kProbeOffset = 5.0 * Modeller::kResolution;
// Two crossings closer than this along a line are one.
constexpr double kCrossingMerge = 1e-5;
// The cell search tolerance of the line writers.
constexpr double kCellTolerance = 1e-5;
// Parts of an edge's dual face that differ by no more than this (relative)
// are equal: equal cells whose lines were written to a few decimals keep the
// plain mean of the four cells, which is then the dual face's value to far
// below the rounding of a single-precision value.
constexpr double kEqualShare = 1e-5;

Vec3 point3(int axis, double a, int t1, double c1, int t2, double c2)
{
    Vec3 p;
    p[axis] = a;
    p[t1] = c1;
    p[t2] = c2;
    return p;
}

// The cell of a crossing along the positions: the first m with
// A[m] > c + 1e-5 gives m - 1; none gives the last position.
int cellIndex(const std::vector<double>& A, double c)
{
    const int n = static_cast<int>(A.size());
    for (int m = 1; m < n; ++m)
        if (A[static_cast<std::size_t>(m)] > c + kCellTolerance)
            return m - 1;
    return n - 1;
}

double cellWidth(const std::vector<double>& A, int e)
{
    const int n = static_cast<int>(A.size());
    if (n < 2)
        return 0.0;
    const auto i = static_cast<std::size_t>(e);
    if (e == n - 1)
        return A[i] - A[i - 1];
    return A[i + 1] - A[i];
}

// The offset of a crossing from its cell's lower line; a crossing that the
// cell rule moved into the next cell (at most 1e-5 below its line) has a
// small negative offset.
double cellOffset(double c, double lower) { return c - lower; }

void addSide(std::vector<SectionPiece>& pieces, int normal, double at, int u, int v, double u0, double v0,
             double u1, double v1)
{
    SectionPiece piece;
    piece.start[normal] = piece.end[normal] = at;
    piece.start[u] = u0;
    piece.start[v] = v0;
    piece.end[u] = u1;
    piece.end[v] = v1;
    const double length = std::hypot(u1 - u0, v1 - v0);
    if (length <= kFlat) {
        // A collapsed side: its corner with the smaller coordinate.
        piece.kind = SectionPiece::Kind::Point;
        if (u0 + v0 > u1 + v1)
            piece.start = piece.end;
        piece.end = piece.start;
    } else {
        piece.kind = SectionPiece::Kind::Segment;
    }
    pieces.push_back(piece);
}

} // namespace

bool CFDTDPreCalThread::takesPart(const CFDTDModel* model, bool magnetic)
{
    if (!model)
        return false;
    const bool material = model->material() != nullptr;
    if (magnetic ? !material : !(material || model->isPec()))
        return false;
    if (model->accessory() || model->lumpedElement() || model->meshAccessory())
        return false;
    if (model->geometryKind() == 4)
        return false;
    return dynamic_cast<const CFDTDSingle*>(model) != nullptr;
}

const std::vector<double>& CFDTDPreCalThread::positions(int axis, bool magnetic) const
{
    static const std::vector<double> none;
    if (axis < 0 || axis > 2)
        return none;
    if (magnetic)
        return m_cellCentres[axis];
    return m_meshLines[axis] ? *m_meshLines[axis] : none;
}

// ---------------------------------------------------------------------------
// Record 80.

// The material that gives a body's electric values: a loss-tangent
// material's Debye equivalent when its conversion made one, otherwise the
// material itself (the magnetic values always come from the material).
static CFDTDMaterial* electricMaterial(CFDTDMaterial* material)
{
    if (auto* lossy = dynamic_cast<CFDTDMaterialFreq*>(material))
        if (CFDTDMaterialDebye* debye = lossy->debyeMaterial())
            return debye;
    return material;
}

void CFDTDPreCalThread::writeDispersiveMaterials(double timeStep, CaseStream& out, bool write)
{
    m_dispersive.clear();
    if (m_modelList) {
        for (int i = 0; i < m_modelList->count(); ++i) {
            const auto* model = dynamic_cast<const CFDTDModel*>(m_modelList->at(i));
            if (!model || !model->material() || model->isPec() || model->accessory() || model->lumpedElement() ||
                model->meshAccessory())
                continue;
            auto* dispersive = dynamic_cast<CFDTDMaterialDispersive*>(electricMaterial(model->material()));
            if (!dispersive || std::find(m_dispersive.begin(), m_dispersive.end(), dispersive) != m_dispersive.end())
                continue;
            dispersive->computeUpdateCoefficients(timeStep);
            m_dispersive.push_back(dispersive);
            dispersive->setDispersiveIndex(static_cast<int>(m_dispersive.size()) - 1);
        }
    }
    if (!write)
        return;
    out.begin(CaseRecord::kDispersiveEMaterials);
    out.i16(static_cast<int64_t>(m_dispersive.size()), "the dispersive material count");
    for (const CFDTDMaterialDispersive* material : m_dispersive) {
        for (int axis = 0; axis < 3; ++axis) {
            const DispersivePoleRecord& r = material->poleRecord(axis);
            const int k = std::max(r.poleCount, 0);
            const bool complete = r.chiCoefficients.size() >= static_cast<std::size_t>(k) &&
                r.xiCoefficients.size() >= static_cast<std::size_t>(k) &&
                r.recursionFactors.size() >= static_cast<std::size_t>(k);
            if (!complete) {
                out.fail(QStringLiteral("record 80: the dispersive material %1 has no coefficients for its %2 poles")
                             .arg(material->name())
                             .arg(k));
                return;
            }
            out.i16(k, "a dispersive pole count");
            for (int p = 0; p < k; ++p) {
                const auto q = static_cast<std::size_t>(p);
                out.f32(r.chiCoefficients[q].real());
                out.f32(r.chiCoefficients[q].imag());
                out.f32(r.xiCoefficients[q].real());
                out.f32(r.xiCoefficients[q].imag());
                out.f32(r.recursionFactors[q].real());
                out.f32(r.recursionFactors[q].imag());
            }
            out.ff();
        }
    }
    out.end();
}

// ---------------------------------------------------------------------------
// The voxel section 174, 161 ..., 175.

void CFDTDPreCalThread::writeBiologyModels(CaseStream& out)
{
    if (!m_modelList)
        return;
    // A length of the record in the project unit; the stored number when
    // either unit index is outside the table.
    const auto scaled = [](double value, int32_t unit) {
        if (!CFDTDUtility::isLengthUnit(unit) || !CFDTDUtility::isLengthUnit(g_projectLengthUnit))
            return value;
        return value * g_lengthUnitScale[unit] / g_lengthUnitScale[g_projectLengthUnit];
    };
    bool opened = false;
    for (int i = 0; i < m_modelList->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i));
        if (!single || single->geometryKind() != 4 || !single->material() || single->operations().count() == 0)
            continue;
        const auto* voxels = dynamic_cast<const CFDTDCreateBiology*>(single->operations().at(0));
        if (!voxels)
            continue;
        if (!opened) {
            out.u8(CaseRecord::kMaterialGridFiles);
            out.ff();
            out.ff();
            opened = true;
        }
        const CFDTDMaterial* material = single->material();
        const auto* dispersive = dynamic_cast<const CFDTDMaterialDispersive*>(material);
        ElectricCellValues electric[3];
        MagneticCellValues magnetic[3];
        for (int axis = 0; axis < 3; ++axis) {
            electric[axis] = material->electricCellValues(axis);
            magnetic[axis] = material->magneticCellValues(axis);
        }
        int32_t counts[3];
        voxels->dimension(counts[0], counts[1], counts[2]);
        ExpressionValue delta[3];
        voxels->delta(delta[0], delta[1], delta[2]);
        const ExpressionPoint& ref = voxels->refPoint();
        const Vec3 origin(scaled(ref.x, ref.ux), scaled(ref.y, ref.uy), scaled(ref.z, ref.uz));
        for (int copy = -1; copy < single->copyCount(); ++copy) {
            const bool present = copy < 0 ? single->hasBody() : !single->copy(copy).isNull();
            if (!present)
                continue;
            const Vec3 at = single->copyTransform(copy).apply(origin);
            out.begin(161);
            out.nameField(voxels->fileName());
            for (int a = 0; a < 3; ++a)
                out.i16(counts[a], "a voxel count");
            for (int a = 0; a < 3; ++a)
                out.f32(scaled(delta[a].storedValue(), delta[a].unit()));
            for (int a = 0; a < 3; ++a)
                out.f32(at[a]);
            out.u8(static_cast<uint8_t>(voxels->fileId() & 0xFF));
            for (int axis = 0; axis < 3; ++axis) {
                out.f32(electric[axis].epsilon);
                out.f32(electric[axis].sigma);
                out.i32(dispersive ? dispersive->dispersiveIndex() : -1, "a dispersive index");
                out.f32(electric[axis].density);
            }
            for (int axis = 0; axis < 3; ++axis) {
                out.f32(magnetic[axis].mu);
                out.f32(magnetic[axis].sigma);
            }
            out.end();
        }
    }
    if (opened) {
        out.u8(175);
        out.ff();
        out.ff();
    }
}

bool CFDTDPreCalThread::placeOnLines(std::vector<Modeller::Body>& bodies, const std::vector<double>* const grid[3])
{
    bool moved = false;
    for (Modeller::Body& body : bodies) {
        Modeller::Body placed;
        Modeller::GridPlacement placement;
        if (Modeller::placeOnGrid(body, grid, Modeller::kDrawingTolerance, placed, placement).ok() &&
            !placed.isSame(body)) {
            body = placed;
            moved = true;
        }
    }
    return moved;
}

// ---------------------------------------------------------------------------
// Containment.

bool CFDTDPreCalThread::modelContainsPoint(const CFDTDModel* model, const Vec3& position)
{
    return modelContainsPoint(m_cut, model, position);
}

bool CFDTDPreCalThread::modelContainsPoint(CutState& cut, const CFDTDModel* model, const Vec3& position)
{
    const auto* single = dynamic_cast<const CFDTDSingle*>(model);
    if (!single || !single->hasBody())
        return false;
    auto it = cut.classifiers.find(model);
    if (it == cut.classifiers.end()) {
        std::vector<Modeller::PointClassifier> list;
        const auto placed = m_onGrid.find(model);
        if (placed != m_onGrid.end()) {
            for (const Modeller::Body& body : placed->second)
                list.emplace_back(body, cut.ownCopies);
        } else {
            list.emplace_back(single->body(), cut.ownCopies);
            for (int i = 0; i < single->copyCount(); ++i) {
                const Modeller::Body copy = single->copy(i);
                if (!copy.isNull())
                    list.emplace_back(copy, cut.ownCopies);
            }
        }
        it = cut.classifiers.emplace(model, std::move(list)).first;
    }
    for (const Modeller::PointClassifier& c : it->second)
        if (c.contains(position))
            return true;
    return false;
}

CFDTDModel* CFDTDPreCalThread::findNextModelAt(const Vec3& position, const CFDTDModel* previous)
{
    return findNextModelAt(m_cut, position, previous);
}

CFDTDModel* CFDTDPreCalThread::findNextModelAt(CutState& cut, const Vec3& position, const CFDTDModel* previous)
{
    const std::vector<CFDTDModel*>& models = cut.planeModels;
    std::size_t start = 0;
    if (previous) {
        const auto it = std::find(models.begin(), models.end(), previous);
        if (it == models.end())
            return nullptr;
        start = static_cast<std::size_t>(it - models.begin()) + 1;
    }
    for (std::size_t i = start; i < models.size(); ++i) {
        CFDTDModel* model = models[i];
        if (takesPart(model, false) && modelContainsPoint(cut, model, position))
            return model;
    }
    return nullptr;
}

bool CFDTDPreCalThread::classifyCellEdge(const CFDTDModel* model, int axis, double c1, double c2, double crossing,
                                         double probe, double o1b, double o1a, double o2b, double o2a,
                                         double t1First, double t1Last, double t2First, double t2Last,
                                         double aFirst, double aLast)
{
    return classifyCellEdge(m_cut, model, axis, c1, c2, crossing, probe, o1b, o1a, o2b, o2a, t1First, t1Last,
                            t2First, t2Last, aFirst, aLast);
}

bool CFDTDPreCalThread::classifyCellEdge(CutState& cut, const CFDTDModel* model, int axis, double c1, double c2,
                                         double crossing, double probe, double o1b, double o1a, double o2b,
                                         double o2a, double t1First, double t1Last, double t2First,
                                         double t2Last, double aFirst, double aLast)
{
    const int t1 = (axis + 1) % 3, t2 = (axis + 2) % 3;
    const double probes[4][2] = {{c1 - o1b, c2 - o2b}, {c1 + o1a, c2 - o2b}, {c1 - o1b, c2 + o2a}, {c1 + o1a, c2 + o2a}};
    auto fills = [&](double q) {
        if (!modelContainsPoint(cut, model, point3(axis, q, t1, c1, t2, c2)))
            return false;
        for (const auto& p : probes) {
            if (p[0] < t1First || p[0] > t1Last || p[1] < t2First || p[1] > t2Last)
                continue;
            if (modelContainsPoint(cut, model, point3(axis, q, t1, p[0], t2, p[1])))
                return true;
        }
        return false;
    };
    const double before = crossing - probe;
    if (!(before < aFirst) && fills(before))
        return false;
    const double after = crossing + probe;
    if (!(after > aLast) && fills(after))
        return false;
    return true;
}

bool CFDTDPreCalThread::hasCrossing(double x) const { return hasCrossing(m_cut, x); }

bool CFDTDPreCalThread::hasCrossing(const CutState& cut, double x)
{
    for (double v : cut.crossings)
        if (std::fabs(x - v) < kCrossingMerge)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Line records.

void CFDTDPreCalThread::writeLineCrossings(int axis, int first, int second, double o1b, double o1a, double o2b,
                                           double o2a, CaseStream& out)
{
    writeLineCrossings(m_cut, axis, first, second, o1b, o1a, o2b, o2a, out);
}

void CFDTDPreCalThread::writeLineCrossings(CutState& cut, int axis, int first, int second, double o1b, double o1a,
                                           double o2b, double o2a, CaseStream& out)
{
    std::vector<double>& crossings = cut.crossings;
    if (crossings.empty())
        return;
    std::sort(crossings.begin(), crossings.end());
    const int t1 = (axis + 1) % 3, t2 = (axis + 2) % 3;
    const std::vector<double>& A = positions(axis, false);
    const std::vector<double>& T1 = positions(t1, false);
    const std::vector<double>& T2 = positions(t2, false);
    const char letter = static_cast<char>('Q' + axis);
    const int lowA = m_domain->distance(axis), highA = m_domain->distance(axis + 3);
    const int lowT1 = m_domain->distance(t1), highT1 = m_domain->distance(t1 + 3);
    const int lowT2 = m_domain->distance(t2), highT2 = m_domain->distance(t2 + 3);
    if (T1.size() == 1)
        o1b = o1a = 0.0;
    if (T2.size() == 1)
        o2b = o2a = 0.0;
    const double c1 = T1[static_cast<std::size_t>(first)];
    const double c2 = T2[static_cast<std::size_t>(second)];
    // The widths of the cells below and above the line on each transverse
    // axis: a cell's part of the edge's dual face is proportional to the
    // product of its two widths. Beyond the mesh lines the first padding
    // cell; a single-line axis gives both sides the same part.
    double dualShare[2][2];
    {
        const std::vector<double>* sides[2] = {&T1, &T2};
        const int axes[2] = {t1, t2}, at[2] = {first, second};
        for (int s = 0; s < 2; ++s) {
            const std::vector<double>& T = *sides[s];
            const int count = static_cast<int>(T.size());
            const auto i = static_cast<std::size_t>(at[s]);
            if (count < 2) {
                dualShare[s][0] = dualShare[s][1] = 1.0;
                continue;
            }
            std::vector<double> low, high;
            if (at[s] == 0 || at[s] == count - 1)
                m_domain->paddingWidths(axes[s], &T, m_keyPoints[axes[s]], low, high);
            dualShare[s][0] = at[s] > 0 ? T[i] - T[i - 1] : (low.empty() ? T[1] - T[0] : low.front());
            dualShare[s][1] = at[s] < count - 1 ? T[i + 1] - T[i]
                                                : (high.empty() ? T[i] - T[i - 1] : high.front());
        }
    }
    const int nA = static_cast<int>(A.size());
    bool header = false;
    auto writeHeader = [&] {
        if (header)
            return;
        header = true;
        out.u8(static_cast<uint8_t>(letter));
        out.i16(int64_t(first) + lowT1, "a line's first transverse index");
        out.i16(int64_t(second) + lowT2, "a line's second transverse index");
        out.ff();
    };
    auto mark = [&](int tag, int e, double offset) {
        writeHeader();
        out.u8(static_cast<uint8_t>(tag));
        out.i16(int64_t(e) + lowA, "a line's cell index");
        out.f32(offset);
        out.ff();
    };

    for (std::size_t ci = 0; ci < crossings.size(); ++ci) {
        const double c = crossings[ci];
        const int e = cellIndex(A, c);
        const double u = 0.02 * cellWidth(A, e);
        const double offset = cellOffset(c, A[static_cast<std::size_t>(e)]);

        // Thin PEC at the crossing.
        const Vec3 X = point3(axis, c, t1, c1, t2, c2);
        auto thin = [&](const CFDTDModel* m) {
            return m->isPec() &&
                classifyCellEdge(cut, m, axis, c1, c2, c, u, o1b, o1a, o2b, o2a, T1.front(), T1.back(), T2.front(),
                                 T2.back(), A.front(), A.back());
        };
        if (CFDTDModel* m = findNextModelAt(cut, X, nullptr)) {
            if (thin(m)) {
                mark(2, e, offset);
            } else {
                for (CFDTDModel* n = findNextModelAt(cut, X, m); n; n = findNextModelAt(cut, X, n)) {
                    if (thin(n)) {
                        mark(4, e, offset);
                        break;
                    }
                }
            }
        }

        // The material from this crossing on.
        const double N = ci + 1 < crossings.size() ? crossings[ci + 1] : A.back();
        const double p = c + u;
        if (p > A.back())
            continue;
        const double probes[4][2] = {{c1 - o1b, c2 - o2b}, {c1 - o1b, c2 + o2a}, {c1 + o1a, c2 - o2b}, {c1 + o1a, c2 + o2a}};
        const bool below1[4] = {true, true, false, false};
        const bool below2[4] = {true, false, true, false};
        int counted = 0;
        bool pec = false;
        float eps = 0.0f, sigma = 0.0f, density = 0.0f;
        // The same sums weighted by each cell's share of the edge's dual
        // face, for cells of unequal widths.
        double area = 0.0, epsArea = 0.0, sigmaArea = 0.0, densityArea = 0.0;
        double firstShare = -1.0;
        bool equalShares = true;
        std::map<int, int> indexCounts;
        std::map<int, double> indexAreas;
        const Vec3 lineEnd = point3(axis, N, t1, c1, t2, c2);
        for (int k = 0; k < 4; ++k) {
            const double q1 = probes[k][0], q2 = probes[k][1];
            const bool out1 = below1[k] ? q1 < T1.front() : q1 > T1.back();
            const bool out2 = below2[k] ? q2 < T2.front() : q2 > T2.back();
            double cellEps = 1.0, cellSigma = 0.0, cellDensity = 0.0;
            int dispersive = -1;
            if (out1 || out2) {
                const bool padded1 = !out1 || (below1[k] ? lowT1 > 0 : highT1 > 0);
                const bool padded2 = !out2 || (below2[k] ? lowT2 > 0 : highT2 > 0);
                if (!(padded1 && padded2))
                    continue;
                eps += 1.0f;
            } else {
                CFDTDModel* m = findNextModelAt(cut, point3(axis, p, t1, q1, t2, q2), nullptr);
                if (m && modelContainsPoint(cut, m, lineEnd)) {
                    if (m->isPec())
                        pec = true;
                    if (const CFDTDMaterial* material = electricMaterial(m->material())) {
                        const ElectricCellValues v = material->electricCellValues(axis);
                        eps += v.epsilon;
                        sigma += v.sigma;
                        density += v.density;
                        cellEps = v.epsilon;
                        cellSigma = v.sigma;
                        cellDensity = v.density;
                        if (const auto* d = dynamic_cast<const CFDTDMaterialDispersive*>(material))
                            if (d->dispersiveIndex() >= 0) {
                                dispersive = d->dispersiveIndex();
                                ++indexCounts[dispersive];
                            }
                    } else {
                        eps += 1.0f;
                    }
                } else {
                    eps += 1.0f;
                }
            }
            ++counted;
            const double share = dualShare[0][below1[k] ? 0 : 1] * dualShare[1][below2[k] ? 0 : 1];
            if (firstShare < 0.0)
                firstShare = share;
            else if (std::fabs(share - firstShare) > kEqualShare * firstShare)
                equalShares = false;
            area += share;
            epsArea += share * cellEps;
            sigmaArea += share * cellSigma;
            densityArea += share * cellDensity;
            if (dispersive >= 0)
                indexAreas[dispersive] += share;
        }
        if (counted == 0)
            continue;
        const float n = static_cast<float>(counted);
        int chosen = -1, chosenCount = 0;
        for (const auto& [index, count] : indexCounts)
            if (count >= chosenCount) { // ascending: a tie goes to the larger index
                chosen = index;
                chosenCount = count;
            }
        float epsValue = eps / n, sigmaValue = sigma / n, densityValue = density / n;
        float dispersiveShare = chosen >= 0 ? static_cast<float>(chosenCount) / n : 0.0f;
        if (!equalShares && area > 0.0) {
            // Unequal cells: each cell counts by its part of the dual face,
            // and the dispersive material covering the most of it is chosen.
            epsValue = static_cast<float>(epsArea / area);
            sigmaValue = static_cast<float>(sigmaArea / area);
            densityValue = static_cast<float>(densityArea / area);
            double chosenArea = 0.0;
            chosen = -1;
            for (const auto& [index, covered] : indexAreas)
                if (covered >= chosenArea) {
                    chosen = index;
                    chosenArea = covered;
                }
            dispersiveShare = chosen >= 0 ? static_cast<float>(chosenArea / area) : 0.0f;
        }
        writeHeader();
        out.u8(1);
        out.i16(int64_t(e) + lowA, "a line's cell index");
        out.f32(offset);
        out.u8(pec ? 1 : 0);
        out.f32(epsValue);
        out.f32(sigmaValue);
        out.i16(chosen, "a dispersive index");
        out.f32(dispersiveShare);
        out.f32(densityValue);
        out.ff();
    }
    if (highA > 0) {
        writeHeader();
        out.u8(1);
        out.i16(int64_t(nA) - 1 + lowA, "a line's cell index");
        out.f32(0.0);
        out.u8(0);
        out.f32(1.0);
        out.f32(0.0);
        out.i16(-1, "a dispersive index");
        out.f32(0.0);
        out.f32(0.0);
        out.ff();
    }
    if (header) {
        out.u8(3);
        out.ff();
        out.ff();
        out.ff();
    }
    crossings.clear();
}

void CFDTDPreCalThread::writeLineCrossingsMagnetic(int axis, int first, int second, double o1b, double o1a,
                                                   double o2b, double o2a, CaseStream& out)
{
    writeLineCrossingsMagnetic(m_cut, axis, first, second, o1b, o1a, o2b, o2a, out);
}

void CFDTDPreCalThread::writeLineCrossingsMagnetic(CutState& cut, int axis, int first, int second, double o1b,
                                                   double o1a, double o2b, double o2a, CaseStream& out)
{
    std::vector<double>& crossings = cut.crossings;
    if (crossings.empty())
        return;
    std::sort(crossings.begin(), crossings.end());
    const int t1 = (axis + 1) % 3, t2 = (axis + 2) % 3;
    const std::vector<double>& A = positions(axis, true);
    const std::vector<double>& T1 = positions(t1, true);
    const std::vector<double>& T2 = positions(t2, true);
    const char letter = static_cast<char>('a' + axis);
    const int lowA = m_domain->distance(axis), highA = m_domain->distance(axis + 3);
    const int lowT1 = m_domain->distance(t1), lowT2 = m_domain->distance(t2);
    if (T1.size() == 1)
        o1b = o1a = 0.0;
    if (T2.size() == 1)
        o2b = o2a = 0.0;
    const double c1 = T1[static_cast<std::size_t>(first)];
    const double c2 = T2[static_cast<std::size_t>(second)];
    const int nA = static_cast<int>(A.size());
    bool header = false;
    auto writeHeader = [&] {
        if (header)
            return;
        header = true;
        out.u8(static_cast<uint8_t>(letter));
        out.i16(int64_t(first) + lowT1 - 1, "a line's first transverse index");
        out.i16(int64_t(second) + lowT2 - 1, "a line's second transverse index");
        out.ff();
    };
    for (std::size_t ci = 0; ci < crossings.size(); ++ci) {
        const double c = crossings[ci];
        const int t = cellIndex(A, c);
        const double u = 0.02 * cellWidth(A, t);
        const double p = c + u;
        const double N = ci + 1 < crossings.size() ? crossings[ci + 1] : A.back();
        const double probes[4][2] = {{c1 - o1b, c2 - o2b}, {c1 - o1b, c2 + o2a}, {c1 + o1a, c2 - o2b}, {c1 + o1a, c2 + o2a}};
        const Vec3 lineEnd = point3(axis, N, t1, c1, t2, c2);
        // A dual line runs through cell centres: its four probes lie in the
        // four quarters of the cell face around it, which are equal however
        // the cells are graded, so the plain mean is the face's average.
        float mu = 0.0f, sigma = 0.0f;
        for (const auto& q : probes) {
            CFDTDModel* m = findNextModelAt(cut, point3(axis, p, t1, q[0], t2, q[1]), nullptr);
            if (m && m->material() && modelContainsPoint(cut, m, lineEnd)) {
                const MagneticCellValues v = m->material()->magneticCellValues(axis);
                mu += v.mu;
                sigma += v.sigma;
            } else {
                mu += 1.0f;
            }
        }
        writeHeader();
        out.u8(1);
        out.i16(int64_t(t) + lowA, "a line's cell index");
        out.f32(cellOffset(c, A[static_cast<std::size_t>(t)]));
        out.u8(0);
        out.f32(mu / 4.0f);
        out.f32(sigma / 4.0f);
        out.ff();
    }
    if (highA > 0) {
        writeHeader();
        out.u8(1);
        out.i16(int64_t(nA) - 1 + lowA, "a line's cell index");
        const double offset = nA >= 3 ? (A[static_cast<std::size_t>(nA - 2)] - A[static_cast<std::size_t>(nA - 3)]) * 0.5 + 1e-5
                                      : 1e-5;
        out.f32(offset);
        out.u8(0);
        out.f32(1.0);
        out.f32(0.0);
        out.ff();
    }
    if (header) {
        out.u8(3);
        out.ff();
        out.ff();
        out.ff();
    }
    crossings.clear();
}

// ---------------------------------------------------------------------------
// The cutting passes.

void CFDTDPreCalThread::writeConformalGeometry(CaseStream& out) { conformalPass(out, false); }

void CFDTDPreCalThread::writeMagneticConformalGeometry(CaseStream& out) { conformalPass(out, true); }

void CFDTDPreCalThread::conformalPass(CaseStream& out, bool magnetic)
{
    const int open = magnetic ? CaseRecord::kMMaterials : CaseRecord::kEMaterials;
    out.begin(open);
    out.end();
    if (m_empty || !m_modelList) {
        out.begin(open + 1);
        out.end();
        return;
    }
    m_cut.classifiers.clear();
    const Vec3 L = m_domain->minCorner();
    const Vec3 U = m_domain->maxCorner();
    const std::vector<double>* P[3] = {&positions(0, magnetic), &positions(1, magnetic), &positions(2, magnetic)};
    const int64_t planes = static_cast<int64_t>(P[2]->size() + P[0]->size());
    const int64_t total = magnetic ? 2 * planes : (m_pcfSetting && m_pcfSetting->isMagneticMaterial() ? 2 : 1) * planes;
    int64_t b = 0;
    Modeller::SectionOptions options;
    options.skipSheetFaces = magnetic;
    options.skipEdges = magnetic;

    // The models to cut, later ones first.
    std::vector<CFDTDSingle*> models;
    for (int i = m_modelList->count() - 1; i >= 0; --i) {
        auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
        if (takesPart(model, magnetic))
            models.push_back(static_cast<CFDTDSingle*>(model));
    }
    // Tight boxes of every entity, once.
    struct Entity {
        CFDTDSingle* model;
        Modeller::Body body;
        Modeller::Box3 box;
    };
    std::vector<Entity> entities;
    m_onGrid.clear();
    const std::vector<double>* grid[3] = {P[0], P[1], P[2]};
    for (CFDTDSingle* model : models) {
        std::vector<Modeller::Body> bodies;
        if (model->hasBody())
            bodies.push_back(model->body());
        for (int i = 0; i < model->copyCount(); ++i)
            if (!model->copy(i).isNull())
                bodies.push_back(model->copy(i));
        // A conductor without faces drawn a rounding away from the mesh
        // lines runs along them, and so does a piece of it parallel to an
        // axis off the lines in both other coordinates (the validation names
        // what moved and what is lost).
        if (!magnetic && model->hasBody() && placeOnLines(bodies, grid))
            m_onGrid.emplace(model, bodies);
        for (Modeller::Body& body : bodies) {
            Entity e{model, body, {}};
            if (!Modeller::tightBox(body, e.box))
                e.box = Modeller::Box3();
            entities.push_back(std::move(e));
        }
    }

    auto progress = [&] {
        if (total <= 0)
            return;
        const int p = static_cast<int>((100 * b) / total) + (magnetic ? 50 : 0);
        if (p > m_lastPercent) {
            m_progress.show(p);
            m_lastPercent = p;
        }
        ++b;
    };

    // One plane: normal axis n at position z; u, v the in-plane axes of the
    // domain rectangle in the order of its side walk. Fills the plane's
    // pieces and its models (the entities' order, each once). The bodies
    // cut are the calling thread's own copies of the entities' bodies,
    // made when it first cuts one.
    auto cutPlane = [&](std::vector<Modeller::Body>& own, int n, double at, int u, int v,
                        std::vector<SectionPiece>& pieces, std::vector<CFDTDModel*>& planeModels) {
        pieces.clear();
        planeModels.clear();
        const bool flat = !(U[u] - L[u] > kFlat && U[v] - L[v] > kFlat);
        own.resize(entities.size());
        auto body = [&](std::size_t k) -> const Modeller::Body& {
            if (own[k].isNull() && !Modeller::copyBody(entities[k].body, own[k]))
                own[k] = entities[k].body;
            return own[k];
        };
        for (std::size_t k = 0; k < entities.size(); ++k) {
            const Entity& e = entities[k];
            const std::size_t before = pieces.size();
            const Modeller::Box3& B = e.box;
            if (!B.empty && B.high[n] > L[n] - kBoxTolerance && B.low[n] < U[n] + kBoxTolerance) {
                if (L[v] > B.low[v])
                    addSide(pieces, n, at, u, v, L[u], L[v], U[u], L[v]);
                if (B.high[u] > U[u])
                    addSide(pieces, n, at, u, v, U[u], L[v], U[u], U[v]);
                if (B.high[v] > U[v])
                    addSide(pieces, n, at, u, v, U[u], U[v], L[u], U[v]);
                if (L[u] > B.low[u])
                    addSide(pieces, n, at, u, v, L[u], U[v], L[u], L[v]);
            }
            if (!flat) {
                if (!B.empty && at >= B.low[n] - Modeller::kResolution && at <= B.high[n] + Modeller::kResolution)
                    (void)Modeller::sectionByPlane(body(k), n, at, options, pieces);
            } else {
                // A two-dimensional project: the domain's diagonal in the
                // plane, cut by the body.
                Vec3 a = L, c = U;
                a[n] = c[n] = at;
                Modeller::Body wire, copy;
                if (Modeller::makeWire({a, c}, wire) && Modeller::copyBody(body(k), copy) &&
                    Modeller::intersect(wire, copy)) {
                    std::vector<Modeller::Edge> edges;
                    (void)Modeller::getEdges(copy, edges);
                    for (const Modeller::Edge& edge : edges) {
                        SectionPiece piece;
                        if (!Modeller::edgeEnds(edge, piece.start, piece.end))
                            continue;
                        piece.kind = (piece.end - piece.start).length() <= kFlat ? SectionPiece::Kind::Point
                                                                                 : SectionPiece::Kind::Segment;
                        if (piece.kind == SectionPiece::Kind::Point)
                            piece.end = piece.start;
                        pieces.push_back(piece);
                    }
                }
            }
            if (pieces.size() > before &&
                std::find(planeModels.begin(), planeModels.end(), e.model) == planeModels.end())
                planeModels.push_back(e.model);
        }
    };

    // The planes in the order of their records: constant z (lines along x
    // and along y), then constant x (lines along z). Each plane is cut and
    // its line records written by one of several threads into a buffer of
    // its own; the buffers are appended in this order. A plane's pieces
    // depend only on the bodies and the plane (the modeller leaves the
    // bodies as they were), so the bytes do not depend on which thread
    // takes which plane.
    struct Plane {
        int normal = 2;
        std::size_t index = 0;
        std::vector<SectionPiece> pieces;
        std::vector<CFDTDModel*> models;
        QByteArray bytes;
        QString error;
        bool done = false;
    };
    std::vector<Plane> planeList(P[2]->size() + P[0]->size());
    for (std::size_t k = 0; k < P[2]->size(); ++k) {
        planeList[k].normal = 2;
        planeList[k].index = k;
    }
    for (std::size_t i = 0; i < P[0]->size(); ++i) {
        planeList[P[2]->size() + i].normal = 0;
        planeList[P[2]->size() + i].index = i;
    }
    auto cutOne = [&](std::vector<Modeller::Body>& own, Plane& plane) {
        if (plane.normal == 2)
            cutPlane(own, 2, (*P[2])[plane.index], 0, 1, plane.pieces, plane.models);
        else
            cutPlane(own, 0, (*P[0])[plane.index], 1, 2, plane.pieces, plane.models);
    };

    // The line records of one plane into its buffer.
    auto writePlane = [&](CutState& cut, Plane& plane) {
        if (plane.pieces.empty())
            return;
        QBuffer buffer(&plane.bytes);
        buffer.open(QIODevice::WriteOnly);
        Data_Stream data(&buffer);
        CaseStream s(data);
        s.continueRecord(open);
        cut.planeModels = plane.models;
        // The crossings of the grid line along axis a at x[o] = c in the
        // plane. The grid edge overhangs the domain, but the pieces end at
        // the domain's rectangle: crossings lie within the domain.
        std::vector<double> found;
        auto collect = [&](int a, int o, double c) {
            cut.crossings.clear();
            if (c < L[o] - Modeller::kResolution || c > U[o] + Modeller::kResolution)
                return; // the line runs outside the cutting face
            const double from = L[a], to = U[a];
            for (const SectionPiece& piece : plane.pieces) {
                found.clear();
                Modeller::lineCrossings(piece, a, o, c, from, to, found);
                for (double x : found)
                    if (!hasCrossing(cut, x))
                        cut.crossings.push_back(x);
            }
        };
        auto line = [&](int axis, int first, int second) {
            if (magnetic)
                writeLineCrossingsMagnetic(cut, axis, first, second, kProbeOffset, kProbeOffset, kProbeOffset,
                                           kProbeOffset, s);
            else
                writeLineCrossings(cut, axis, first, second, kProbeOffset, kProbeOffset, kProbeOffset,
                                   kProbeOffset, s);
        };
        const int k = static_cast<int>(plane.index);
        if (plane.normal == 2) {
            for (std::size_t j = 0; j < P[1]->size() && s.ok(); ++j) {
                collect(0, 1, (*P[1])[j]);
                line(0, static_cast<int>(j), k);
            }
            for (std::size_t i = 0; i < P[0]->size() && s.ok(); ++i) {
                collect(1, 0, (*P[0])[i]);
                line(1, k, static_cast<int>(i));
            }
        } else {
            for (std::size_t j = 0; j < P[1]->size() && s.ok(); ++j) {
                collect(2, 1, (*P[1])[j]);
                line(2, k, static_cast<int>(j));
            }
        }
        cut.crossings.clear();
        s.check();
        plane.error = s.error();
    };

    // Workers take the planes in their order; this thread appends each
    // plane's records as soon as it and every plane before it are done.
    std::mutex lock;
    std::condition_variable doneSignal;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        const Modeller::KernelThreadScope kernelScope;
        CutState state;
        state.ownCopies = true;
        std::vector<Modeller::Body> own;
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= planeList.size() || stop.load())
                return;
            cutOne(own, planeList[i]);
            writePlane(state, planeList[i]);
            // The pieces hold the geometry of this thread's copies.
            planeList[i].pieces = std::vector<SectionPiece>();
            {
                std::lock_guard<std::mutex> guard(lock);
                planeList[i].done = true;
            }
            doneSignal.notify_all();
        }
    };
    int threads = m_cuttingThreads > 0 ? m_cuttingThreads : QThread::idealThreadCount();
    threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                     std::max<std::size_t>(planeList.size(), 1)));
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
        team.emplace_back(work);
    for (Plane& plane : planeList) {
        {
            std::unique_lock<std::mutex> guard(lock);
            doneSignal.wait(guard, [&] { return plane.done; });
        }
        if (!out.ok())
            break;
        progress();
        out.bytes(plane.bytes);
        if (!plane.error.isEmpty())
            out.fail(plane.error);
        plane.bytes = QByteArray();
    }
    stop.store(true);
    for (std::thread& t : team)
        t.join();
    out.begin(open + 1);
    out.end();
}
