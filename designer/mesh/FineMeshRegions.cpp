// Fine-mesh regions: a sub-grid per marked model with its own conformal
// sections, and the body-copy and dual-line steps of both sub-thread kinds.

#include "CFDTDPreCalThread.h"

#include <QStringList>
#include <cstdio>
#include <memory>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "CFDTDMeshAccessory.h"
#include "CaseGlobalRecords.h"
#include "CaseStream.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "settings/sources/CFDTDExcitation.h"
#include "format/Case_Records.h"
#include "Modeller_Query.h"

namespace {

// The region records the shared table does not name.
constexpr int kSubgridExtent = 225;
constexpr int kSubgridDivision = 226;
constexpr int kSubgridEnd = 239;

// Gives null unless the fine mesh is enabled and the model is a CFDTDSingle with a body. A
// non-null result therefore proves the type, which writeFineMeshRegion relies on for its
// static_cast.
const CFDTDFineMesh* regionOf(const CFDTDModel* model)
{
    const auto* fine = model ? dynamic_cast<const CFDTDFineMesh*>(model->meshAccessory()) : nullptr;
    const auto* single = dynamic_cast<const CFDTDSingle*>(model);
    return fine && fine->isEnabled() && single && single->hasBody() ? fine : nullptr;
}

} // namespace

// With areaCount 4, "3" gives 3 and "+2" gives 6. Text that is no whole number, such as an empty
// one, takes the counter's value and advances it; explicit numbers leave the counter alone.
int CFDTDPreCalThread::regionProcessor(const QString& text, int areaCount, int& counter)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok)
        return text.startsWith(QLatin1Char('+')) ? areaCount + value : value;
    return counter++;
}

// Splits each cell from lo to hi into d equal parts, so d must be at least 1 and lo and hi valid
// indexes. For L = 0, 1, 2, 4 with lo 1, hi 3 and d 2 the result is 1, 1.5, 2, 3, 4; the extra
// lines add 0.5 in front and 5 behind, each one refined step of the neighbouring cell away.
std::vector<double> CFDTDPreCalThread::refinedLines(const std::vector<double>& L, int lo, int hi, int d,
                                                    bool lowExtra, bool highExtra)
{
    std::vector<double> out;
    const auto at = [&L](int i) { return L[static_cast<std::size_t>(i)]; };
    if (lowExtra && lo >= 1)
        out.push_back(at(lo) - (at(lo) - at(lo - 1)) / d);
    for (int k = lo; k < hi; ++k)
        for (int i = 0; i < d; ++i)
            out.push_back(at(k) + i * (at(k + 1) - at(k)) / d);
    // The inner loop leaves out the end of its cell, because the next cell starts there; the last
    // line has to be added once here.
    out.push_back(at(hi));
    if (highExtra) {
        // The cell that ends at the boundary line; a region on the first
        // line has none below it and takes the cell above.
        const double width = hi >= 1 ? at(hi) - at(hi - 1)
            : static_cast<std::size_t>(hi) + 1 < L.size() ? at(hi + 1) - at(hi)
                                                           : 0.0;
        if (width > 0.0)
            out.push_back(at(hi) + width / d);
    }
    return out;
}

void CFDTDPreCalThread::writeFineMeshSection(int areaCount, CaseStream& out)
{
    int count = 0;
    if (m_modelList)
        for (int i = 0; i < m_modelList->count(); ++i)
            if (regionOf(dynamic_cast<const CFDTDModel*>(m_modelList->at(i))))
                ++count;
    // The count precedes the regions in the stream, which is why the list is walked once before
    // anything is written. Without a model list the record still goes out, with a count of 0.
    out.begin(CaseRecord::kSubgridCount);
    out.i16(count, "the fine-mesh region count");
    out.end();
    if (!m_modelList)
        return;
    // One counter runs through the whole list, so regions without a number of their own get 0, 1,
    // 2 and so on in list order.
    int counter = 0;
    for (int i = 0; i < m_modelList->count() && out.ok(); ++i)
        writeFineMeshRegion(areaCount, counter, dynamic_cast<CFDTDModel*>(m_modelList->at(i)), out);
}

void CFDTDPreCalThread::writeFineMeshRegion(int areaCount, int& counter, CFDTDModel* model, CaseStream& out)
{
    const CFDTDFineMesh* fine = regionOf(model);
    if (!fine)
        return;
    auto* single = static_cast<CFDTDSingle*>(model);
    const int processor = regionProcessor(fine->processor(), areaCount, counter);
    const std::array<int32_t, 3>& division = fine->division();
    const std::array<int32_t, 6>& overlap = fine->overlapLayers();

    Modeller::Box3 box;
    if (!Modeller::tightBox(single->body(), box).ok())
        return;
    int lo[3], hi[3];
    std::vector<double> refined[3];
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<double>& L = *m_meshLines[axis];
        lo[axis] = nearestLineIndex(L, box.low[axis]);
        hi[axis] = nearestLineIndex(L, box.high[axis]);
        // Overlap entries 0 to 2 belong to the low sides and 3 to 5 to the high sides. A region
        // whose overlap would reach past the mesh is skipped: with 11 lines, hi = 9 and a high
        // overlap of 2 give 11, above the last index 10. This and the later checks come before the
        // first write, so a skipped region leaves no partial record.
        if (lo[axis] - overlap[axis] < 0 || hi[axis] + overlap[axis + 3] > static_cast<int>(L.size()) - 1)
            return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        refined[axis] = refinedLines(*m_meshLines[axis], lo[axis], hi[axis], division[axis], overlap[axis] > 0,
                                     overlap[axis + 3] > 0);
        // Happens when both box faces snap to the same mesh line and no overlap adds a neighbour.
        // The region's box and its dual lines need two lines per axis.
        if (refined[axis].size() < 2) {
            std::printf("Warning: model \"%s\": its fine-mesh region has a single %c line and is left out.\n",
                        model->name().toLocal8Bit().constData(), "xyz"[axis]);
            std::fflush(stdout);
            return;
        }
    }

    // Builds a box from the first to the last refined line of each axis, extra lines included,
    // with zero distance on all six faces. It serves both to find the touching models and as the
    // sub-thread's domain.
    CFDTDDomain sub;
    ExpressionPoint a, b;
    a.ux = a.uy = a.uz = b.ux = b.uy = b.uz = g_projectLengthUnit;
    a.x = refined[0].front();
    a.y = refined[1].front();
    a.z = refined[2].front();
    b.x = refined[0].back();
    b.y = refined[1].back();
    b.z = refined[2].back();
    sub.setLowerCorner(a);
    sub.setUpperCorner(b);
    for (int face = 0; face < 6; ++face)
        sub.setDistance(face, 0);
    sub.buildBody();
    if (!sub.body())
        return;

    out.begin(CaseRecord::kSubgrid);
    out.i16(processor, "a fine-mesh region's processor");
    out.begin(kSubgridExtent);
    // Extents are coarse line indexes, overlap included, and both corners shift by the same domain
    // distance. With lo 10, hi 20, overlaps of 1 and a distance of 8 the axis gets 17 and 29.
    // Widening to 64 bits first keeps the sums from wrapping.
    for (int axis = 0; axis < 3; ++axis)
        out.i16(int64_t(lo[axis]) - overlap[axis] + m_domain->distance(axis), "a fine-mesh region's extent");
    for (int axis = 0; axis < 3; ++axis)
        out.i16(int64_t(hi[axis]) + overlap[axis + 3] + m_domain->distance(axis), "a fine-mesh region's extent");
    for (int k = 0; k < 6; ++k)
        out.i16(overlap[static_cast<std::size_t>(k)], "a fine-mesh region's overlap count");
    out.ff();
    out.begin(kSubgridDivision);
    for (int axis = 0; axis < 3; ++axis)
        out.i16(division[static_cast<std::size_t>(axis)], "a fine-mesh region's division");
    out.ff();

    // The models the region's box touches.
    CFDTDModelList touched;
    for (int i = 0; i < m_modelList->count(); ++i) {
        auto* s = dynamic_cast<CFDTDSingle*>(m_modelList->at(i));
        if (!s || !s->hasBody())
            continue;
        bool touch = false;
        // A model joins only when the query succeeds and reports contact; a failed query leaves it
        // out.
        if (Modeller::entitiesTouch(*sub.body(), s->body(), touch).ok() && touch)
            touched.appendBorrowed(s);
    }
    {
        auto thread = std::make_unique<CFDTDFineMeshPreCalThread>(out);
        thread->setModelList(&touched);
        thread->setDomain(&sub);
        thread->setMeshLines(&refined[0], &refined[1], &refined[2]);
        thread->setPcfSetting(new CFDTDPCFSetting(*m_pcfSetting));
        // The sub-thread writes into the same stream and works on this function's local lines,
        // domain and list. Waiting for it keeps those alive and puts its sections ahead of the
        // closing end record.
        thread->start(QThread::InheritPriority);
        thread->wait();
    }
    touched.clear(false);
    out.u8(kSubgridEnd);
}

void CFDTDPreCalThread::prepareModelBodies()
{
    if (!m_modelList || !m_domain)
        return;
    for (int i = 0; i < m_modelList->count(); ++i)
        if (auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i)))
            single->prepareCopies(m_domain->minCorner(), m_domain->maxCorner());
}

// Counterpart of prepareModelBodies. A region's list holds the same model objects as the outer
// list, so its pass sets and clears the copies on those shared objects.
void CFDTDPreCalThread::releaseModelBodies()
{
    if (!m_modelList)
        return;
    for (int i = 0; i < m_modelList->count(); ++i)
        if (auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i)))
            single->clearCopies();
}

void CFDTDPreCalThread::rebuildDualLines()
{
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<double>& centres = m_cellCentres[axis];
        centres.clear();
        const std::vector<double>& L = *m_meshLines[axis];
        const std::size_t n = L.size();
        if (n == 1) {
            centres.push_back(L[0]);
            continue;
        }
        centres.push_back(2.0 * L[0] - L[1]);
        for (std::size_t i = 1; i < n; ++i)
            centres.push_back((L[i - 1] + L[i]) / 2.0);
        centres.push_back(2.0 * L[n - 1] - L[n - 2]);
    }
}

void CFDTDPreCalThread::runSubPass(CaseStream& out, bool objects)
{
    m_lastPercent = -1;
    m_progress.restart();
    if (!m_domain || !m_pcfSetting || !out.ok())
        return;
    // Dual lines and body copies must be ready before the geometry is written. From here on
    // nothing returns early, so releaseModelBodies is reached even when the stream fails midway.
    rebuildDualLines();
    prepareModelBodies();
    writeConformalGeometry(out);
    if (m_pcfSetting->isMagneticMaterial())
        writeMagneticConformalGeometry(out);
    m_cut.classifiers.clear();
    if (objects && m_modelList) {
        const std::vector<int32_t> groups = m_modelList->excitationGroups();
        // A single excitation group writes no group record, and writeObjectRecords is told so
        // through groupsOn.
        const bool groupsOn = groups.size() >= 2;
        if (groupsOn)
            CaseGlobalRecords::writeExcitationGroups(out, static_cast<int64_t>(groups.size()));
        const bool planeWave =
            (m_planeWave && m_planeWave->isEnabled()) || (m_pbcPlaneWave && m_pbcPlaneWave->isEnabled());
        for (int i = 0; i < m_modelList->count() && out.ok(); ++i) {
            auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
            if (!model || !model->accessory())
                continue;
            // While either kind of plane wave is enabled, models carrying an excitation write no
            // object records.
            if (planeWave && dynamic_cast<const CFDTDExcitation*>(model->accessory()))
                continue;
            writeObjectRecords(model, out, groupsOn);
        }
        // A second walk puts the lumped elements after the object records of all models.
        for (int i = 0; i < m_modelList->count() && out.ok(); ++i) {
            auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
            if (model && model->lumpedElement())
                writeLumpedElements(model, out);
        }
    }
    releaseModelBodies();
}

// Passing false ends the pass after the conformal geometry, so a region carries no excitation
// groups, object records or lumped elements.
void CFDTDFineMeshPreCalThread::run() { runSubPass(m_out, false); }
