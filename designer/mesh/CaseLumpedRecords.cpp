// The records that follow the per-object records of the models: the lumped
// elements (145 resistor, 146 capacitor, 147 inductor) of every body and
// copy, and the triangle meshes of the models with surface currents (142).
#include <QString>
#include <cmath>
#include <vector>

#include "Modeller_Query.h"
#include "Modeller_Tolerance.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "CFDTDPreCalThread.h"
#include "CaseObjectRecords.h"
#include "CaseStream.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/lumped/CFDTDCapacitor.h"
#include "settings/lumped/CFDTDInductor.h"
#include "settings/lumped/CFDTDResistor.h"
#include "settings/run/FieldFreqSettings.h"

namespace CaseObjectRecords {

// Joins one facet set to the mesh collected so far, so that a body and its copies share one vertex
// numbering. Indices come in groups of four: the first entry of a group is copied as it is, the
// other three are vertex numbers and are raised by the vertices already held. With 8 vertices
// collected, a group n, 0, 1, 2 becomes n, 8, 9, 10.
void appendMesh(SurfaceMesh& collected, const std::vector<float>& positions, const std::vector<float>& normals,
                const std::vector<int32_t>& indices)
{
    collected.positions.insert(collected.positions.end(), positions.begin(), positions.end());
    collected.normals.insert(collected.normals.end(), normals.begin(), normals.end());
    for (std::size_t k = 0; k < indices.size(); ++k)
        collected.indices.push_back(k % 4 == 0 ? indices[k] : static_cast<int32_t>(indices[k] + collected.vertexCount));
    // Raised last, because the shift above needs the count from before this set; three floats make
    // one vertex.
    collected.vertexCount += static_cast<int64_t>(positions.size() / 3);
}

} // namespace CaseObjectRecords

using namespace CaseObjectRecords;

namespace {

double inUnit(const ExpressionValue& value, const double* table, int32_t unit)
{
    return CFDTDUtility::convertUnit(value.storedValue(), table, value.unit(), unit);
}

} // namespace

// Writes one element record for the model's body (i = -1) and one for each usable copy. Tag,
// values and direction are settled before the loop, so the copies repeat the body's values and
// differ in their boxes alone.
void CFDTDPreCalThread::writeLumpedElements(CFDTDModel* model, CaseStream& out)
{
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    const CFDTDObject* element = model ? model->lumpedElement() : nullptr;
    if (!single || !element || !out.ok())
        return;
    const auto refuse = [&](const QString& why) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(model->name(), why));
    };
    int tag = 0;
    double values[2] = {0.0, 0.0};
    int32_t direction = -1;
    if (const auto* r = dynamic_cast<const CFDTDResistor*>(element)) {
        tag = 145;
        // A via is a plain conductor.
        values[0] = r->isVia() ? 0.0 : inUnit(r->resistance(), g_resistanceUnitScale, 0);
        direction = r->direction();
    } else if (const auto* c = dynamic_cast<const CFDTDCapacitor*>(element)) {
        tag = 146;
        values[0] = inUnit(c->capacitance(), g_capacitanceUnitScale, 4);
        direction = c->direction();
    } else if (const auto* l = dynamic_cast<const CFDTDInductor*>(element)) {
        tag = 147;
        values[0] = inUnit(l->inductance(), g_inductanceUnitScale, 2);
        values[1] = inUnit(l->resistance(), g_resistanceUnitScale, 0);
        direction = l->direction();
    } else {
        // Another kind of element is passed over without failing the case.
        return;
    }
    // The record holds exactly one direction byte: an element along no
    // axis has none.
    if (direction < 0 || direction > 2) {
        refuse(QStringLiteral("the lumped element's direction %1 is none of 0, 1 and 2").arg(direction));
        return;
    }
    // The second value stays 0 for resistors and capacitors, so it can fail this test for an
    // inductor only.
    if (!std::isfinite(values[0]) || !std::isfinite(values[1])) {
        refuse(QStringLiteral("a value of the lumped element has a unit outside its table"));
        return;
    }
    const int n = single->copyCount();
    for (int i = -1; i < n && out.ok(); ++i) {
        const Modeller::Body body = i < 0 ? single->body() : single->copy(i);
        if (body.isNull() || !body.hasLump())
            continue;
        Modeller::Box3 box;
        if (!Modeller::tightBox(body, box) || box.empty)
            continue;
        out.begin(tag);
        out.f32(values[0]);
        if (tag == 147)
            out.f32(values[1]);
        // Axes 0, 1 and 2 give the codes 1, 3 and 5, the odd ones of directionCode.
        out.i8(2 * direction + 1, "the direction code");
        // The three low indices come first, then the three high ones, not paired by axis as in
        // record 32.
        for (int a = 0; a < 3; ++a)
            out.i16(gridIndex(a, box.low[a]), "a cell box index");
        for (int a = 0; a < 3; ++a)
            out.i16(gridIndex(a, box.high[a]), "a cell box index");
        out.end();
        // Block 159 follows each element record and carries the name; a copy sends the null string
        // in its place.
        out.u8(159);
        out.ff();
        out.u8(1);
        out.ff();
        out.nameField(i < 0 ? model->name() : QString());
        out.end();
    }
}

// Gathers the facets of the body and its copies first and writes one record 142 afterwards: the
// counts stand ahead of the data, and a refusal during faceting then leaves no half-written
// record.
void CFDTDPreCalThread::writeSurfaceCurrent(CFDTDModel* model, CaseStream& out)
{
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!single || !out.ok())
        return;
    const auto refuse = [&](const QString& why) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(model->name(), why));
    };
    const Modeller::Vec3& lo = m_domain->minCorner();
    const Modeller::Vec3& hi = m_domain->maxCorner();
    SurfaceMesh mesh;
    int taken = 0;
    const int n = single->copyCount();
    for (int i = -1; i < n; ++i) {
        const Modeller::Body body = i < 0 ? single->body() : single->copy(i);
        if (body.isNull() || !body.hasLump())
            continue;
        Modeller::Box3 box;
        if (!Modeller::tightBox(body, box) || box.empty)
            continue;
        bool inside = true;
        // A body may overrun the domain by the box tolerance on each side; one further out adds
        // nothing to the mesh.
        for (int a = 0; a < 3; ++a)
            if (lo[a] - Modeller::kBoxTolerance > box.low[a] || box.high[a] > hi[a] + Modeller::kBoxTolerance)
                inside = false;
        if (!inside)
            continue;
        CFDTDSingle::Facets facets;
        if (!single->facetForSurfaceCurrent(i, facets)) {
            refuse(i < 0 ? QStringLiteral("its body cannot be faceted for the surface currents")
                         : QStringLiteral("its copy %1 cannot be faceted for the surface currents").arg(i + 1));
            return;
        }
        appendMesh(mesh, facets.vertices, facets.normals, facets.faces);
        ++taken;
    }
    if (taken == 0)
        return;
    // Must come before the unit is used as an index into the scale table.
    if (!CFDTDUtility::isFrequencyUnit(fieldFreqSettings.unit)) {
        refuse(QStringLiteral("the field-output frequency unit %1 is none of 0 to 5").arg(fieldFreqSettings.unit));
        return;
    }
    const double hz = g_frequencyUnitScale[fieldFreqSettings.unit];
    out.begin(142);
    out.ff();
    out.ff();
    out.nameField(model->name());
    out.i32(static_cast<int64_t>(fieldFreqSettings.list.size()), "the frequency count");
    for (double f : fieldFreqSettings.list)
        out.f32(f * hz);
    // This one count stands ahead of both positions and normals; the normals get none of their
    // own.
    out.i32(mesh.vertexCount, "the vertex count");
    for (float v : mesh.positions)
        out.f32(v);
    for (float v : mesh.normals)
        out.f32(v);
    // Counts single entries, not triangles: two groups of four give 8.
    out.i32(static_cast<int64_t>(mesh.indices.size()), "the index count");
    for (int32_t v : mesh.indices)
        out.i32(v, "a triangle entry");
    out.end();
}
