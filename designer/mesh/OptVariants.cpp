// Optimisation variants: one block of conformal sections and object records
// for every combination of the optimised parameters' values.

#include "CFDTDPreCalThread.h"

#include <QStringList>
#include <limits>
#include <memory>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/ExpressionFaults.h"
#include "frame/ParameterTable.h"
#include "CaseStream.h"
#include "MeshOptions.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "format/Case_Records.h"

namespace {

// Record 193 kinds and the block end, which the shared table has no name for.
constexpr int kKindParameters = 3;
constexpr int kKindCombination = 1;
constexpr int kBlockEnd = 194;
constexpr double kReachTolerance = 1e-5;

void blockEnd(CaseStream& out)
{
    out.begin(kBlockEnd);
    out.end();
}

// 193 FF FF kind FF FF.
void blockHeader(CaseStream& out, int kind)
{
    out.begin(CaseRecord::kSweepBlock);
    out.ff();
    out.ff();
    out.u8(static_cast<uint8_t>(kind));
    out.ff();
    out.ff();
}

bool emptyBox(const Modeller::Vec3& low, const Modeller::Vec3& high)
{
    return low.x == 0.0 && low.y == 0.0 && low.z == 0.0 && high.x == 0.0 && high.y == 0.0 && high.z == 0.0;
}

} // namespace

int64_t CFDTDPreCalThread::variantCount(const QStringList& names) const
{
    if (!m_parameterTable || names.isEmpty())
        return 0;
    // Saturates far beyond any field, so an absurd product is refused as
    // too large rather than wrapping round to a small count.
    constexpr int64_t kCeiling = int64_t(1) << 40;
    int64_t product = 1;
    for (const QString& name : names) {
        product *= m_parameterTable->argument(name).optValues.size();
        if (product > kCeiling)
            product = kCeiling;
    }
    return product;
}

void CFDTDPreCalThread::variantBoxIndices(const std::vector<double>& L, double lower, double upper, int& lo,
                                          int& hi)
{
    const int n = static_cast<int>(L.size());
    lo = hi = 0;
    if (n <= 1)
        return;
    lo = n - 1;
    for (int i = 1; i < n; ++i)
        if (L[static_cast<std::size_t>(i)] > lower - kReachTolerance) {
            lo = i - 1;
            break;
        }
    hi = 0;
    for (int i = n - 2; i >= 0; --i)
        if (L[static_cast<std::size_t>(i)] < upper + kReachTolerance) {
            hi = i + 1;
            break;
        }
    if (lo > 0)
        --lo;
    if (hi < n - 1)
        ++hi;
}

void CFDTDPreCalThread::writeOptVariants(const QStringList& names, CaseStream& out)
{
    if (!m_parameterTable || !m_modelList || names.isEmpty() || !out.ok())
        return;
    ParameterTable& table = *m_parameterTable;

    // The reach of the models over every combination. The models that no
    // optimised parameter moves keep their current bodies, which the
    // current box holds.
    Modeller::Vec3 low, high;
    m_modelList->boundingBox(low, high, 0);
    bool any = !emptyBox(low, high);
    Modeller::Vec3 vlow, vhigh;
    if (m_modelList->boundingBoxOverVariants(names, vlow, vhigh, 0) && !emptyBox(vlow, vhigh)) {
        if (any) {
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], vlow[a]);
                high[a] = std::max(high[a], vhigh[a]);
            }
        } else {
            low = vlow;
            high = vhigh;
            any = true;
        }
    }

    // The variant box, its cropped lines and its sub-domain.
    int lo[3], hi[3];
    std::vector<double> cropped[3];
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<double>& L = *m_meshLines[axis];
        variantBoxIndices(L, low[axis], high[axis], lo[axis], hi[axis]);
        cropped[axis].assign(L.begin() + lo[axis], L.begin() + hi[axis] + 1);
    }
    CFDTDDomain sub;
    ExpressionPoint a, b;
    a.ux = a.uy = a.uz = b.ux = b.uy = b.uz = g_projectLengthUnit;
    a.x = cropped[0].front();
    a.y = cropped[1].front();
    a.z = cropped[2].front();
    b.x = cropped[0].back();
    b.y = cropped[1].back();
    b.z = cropped[2].back();
    sub.setLowerCorner(a);
    sub.setUpperCorner(b);
    for (int axis = 0; axis < 3; ++axis) {
        const int n = static_cast<int>(m_meshLines[axis]->size());
        sub.setDistance(axis, lo[axis] == 0 && m_domain->distance(axis) > 0 ? 1 : 0);
        sub.setDistance(axis + 3, hi[axis] == n - 1 && m_domain->distance(axis + 3) > 0 ? 1 : 0);
    }
    sub.buildBody();
    if (!sub.body()) {
        // Record 192 announced the variants already; a case without them
        // would send the solver looking for blocks that are not there.
        out.fail(QStringLiteral("record 193: the optimisation variant box from (%1, %2, %3) to (%4, %5, %6) "
                                "gives no body")
                     .arg(a.x).arg(a.y).arg(a.z).arg(b.x).arg(b.y).arg(b.z));
        return;
    }

    const int n = static_cast<int>(names.size());
    QStringList saved;
    std::vector<QList<double>> values;
    std::vector<int> counts;
    for (const QString& name : names) {
        saved << table.valueText(name);
        values.push_back(table.argument(name).optValues);
        counts.push_back(static_cast<int>(values.back().size()));
    }

    // The parameter list.
    blockHeader(out, kKindParameters);
    for (int axis = 0; axis < 3; ++axis)
        out.i32(int64_t(m_domain->distance(axis)) + lo[axis] - sub.distance(axis), "a variant box index");
    for (int axis = 0; axis < 3; ++axis)
        out.i32(int64_t(m_domain->distance(axis)) + hi[axis] + sub.distance(axis + 3), "a variant box index");
    out.ff();
    out.ff();
    out.i16(n, "the optimised parameter count");
    out.ff();
    for (const QString& name : names)
        out.nameField(name);
    out.end();
    blockEnd(out);

    // The bodies the project's own values give: a combination that loses
    // one, or whose values make an expression give no number, would hold
    // a case without the body, so it cannot be written.
    std::vector<const CFDTDSingle*> built;
    for (int i = 0; i < m_modelList->count(); ++i) {
        const auto* single = dynamic_cast<const CFDTDSingle*>(m_modelList->at(i));
        if (single && single->hasBody())
            built.push_back(single);
    }
    ExpressionFaults::take();

    std::vector<int> index(static_cast<std::size_t>(n), 0);
    bool done = false;
    for (int c : counts)
        done = done || c <= 0;
    while (!done && out.ok()) {
        blockHeader(out, kKindCombination);
        out.i16(n, "the optimised parameter count");
        out.ff();
        for (int e = 0; e < n; ++e) {
            const double v = values[static_cast<std::size_t>(e)][index[static_cast<std::size_t>(e)]];
            table.setValue(names[e], QString::number(v, 'g', optSavingPrecision));
            out.f32(v);
        }
        out.ff();
        out.ff();
        table.evaluateAll(g_parameterValues);
        m_modelList->rebuildAffected(names);
        QStringList problems = ExpressionFaults::take();
        for (const CFDTDSingle* single : built)
            if (!single->hasBody())
                problems.append(QStringLiteral("model \"%1\" gets no body").arg(single->name()));
        if (!problems.isEmpty()) {
            QStringList combination;
            for (int e = 0; e < n; ++e)
                combination.append(QStringLiteral("%1 = %2").arg(names[e], table.valueText(names[e])));
            out.fail(QStringLiteral("the parameter combination %1: %2")
                         .arg(combination.join(QStringLiteral(", ")), problems.join(QStringLiteral("; "))));
            break;
        }

        {
            auto thread = std::make_unique<CFDTDOptPreCalThread>(out);
            thread->setModelList(m_modelList);
            thread->setDomain(&sub);
            thread->setPlaneWave(m_planeWave);
            thread->setPbcPlaneWave(m_pbcPlaneWave);
            thread->setMeshLines(&cropped[0], &cropped[1], &cropped[2]);
            thread->setPcfSetting(new CFDTDPCFSetting(*m_pcfSetting));
            thread->start(QThread::InheritPriority);
            thread->wait();
        }
        blockEnd(out);
        done = !CFDTDModelList::nextCombination(index, counts);
    }

    // The end of the variants.
    blockHeader(out, kKindCombination);
    out.i16(0, "the optimised parameter count");
    out.ff();
    blockEnd(out);

    for (int e = 0; e < n; ++e)
        table.setValue(names[e], saved[e]);
    table.evaluateAll(g_parameterValues);
    m_modelList->rebuildAffected(names);
}

void CFDTDOptPreCalThread::run() { runSubPass(m_out, true); }
