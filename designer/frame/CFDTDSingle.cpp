#include "CFDTDSingle.h"

#include <cmath>
#include <cstdio>

#include "Designer_Constants.h"
#include "primitives/CFDTDCreate0D.h"
#include "primitives/CFDTDCreate1D.h"
#include "primitives/CFDTDCreate2D.h"
#include "primitives/CFDTDCreate3D.h"
#include "primitives/CFDTDCreateBiology.h"
#include "primitives/CFDTDCreateCustom.h"
#include "operations/CFDTDOperationCreate.h"
#include "operations/CFDTDOperationMulti.h"
#include "operations/CFDTDOperationSelf.h"
#include "operations/CFDTDOperationSweep.h"
#include "CFDTDUtility.h"
#include "ExpressionFaults.h"
#include "mesh/MeshOptions.h"
#include "settings/run/FieldFreqSettings.h"
#include "Modeller_Facet.h"
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"

namespace {

void warn(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

int32_t geometryKindOf(const CFDTDOperationCreate* primitive)
{
    int32_t kind = -1;
    if (dynamic_cast<const CFDTDCreate0D*>(primitive))
        kind = 0;
    if (dynamic_cast<const CFDTDCreate1D*>(primitive))
        kind = 1;
    if (dynamic_cast<const CFDTDCreate2D*>(primitive))
        kind = 2;
    if (dynamic_cast<const CFDTDCreate3D*>(primitive))
        kind = 3;
    if (dynamic_cast<const CFDTDCreateBiology*>(primitive))
        kind = 4;
    return kind;
}

// An imported body's kind by its topology: one face outside any solid is a
// sheet (2); no face but one edge a wire (1), no edge a point (0); anything
// else stays a solid (3).
int32_t importedKind(const Modeller::Body& body)
{
    if (body.isNull())
        return 3;
    std::vector<Modeller::Face> faces;
    if (!Modeller::getFaces(body, faces).ok())
        return 3;
    if (faces.size() == 1) {
        int solids = 0;
        return Modeller::countSolids(body, solids).ok() && solids == 0 ? 2 : 3;
    }
    if (!faces.empty())
        return 3;
    std::vector<Modeller::Edge> edges;
    if (!Modeller::getEdges(body, edges).ok())
        return 3;
    if (edges.size() == 1)
        return 1;
    return edges.empty() ? 0 : 3;
}

} // namespace

CFDTDSingle::CFDTDSingle(const QString& name) : CFDTDModel(name) {}

CFDTDSingle::~CFDTDSingle()
{
    releaseBody();
}

void CFDTDSingle::setBody(const Modeller::Body& body)
{
    releaseBody();
    m_body = body;
}

void CFDTDSingle::releaseBody()
{
    m_body.release();
    clearCopies();
}

void CFDTDSingle::build()
{
    // A value of the history that gives no number belongs to this model.
    const ExpressionFaults::Owner owner(name());
    resetClones();
    if (m_building) {
        warn(QStringLiteral("Warning: the history of model %1 uses the model itself; it is not built again.")
                 .arg(name()));
        return;
    }
    CFDTDObjectList& history = operations();
    if (history.count() == 0)
        return;
    auto* primitive = dynamic_cast<CFDTDOperationCreate*>(history.at(0));
    if (!primitive) {
        warn(QStringLiteral("Warning: the history of model %1 does not start with a primitive; the model has "
                            "no body.")
                 .arg(name()));
        return;
    }
    // A length the modeller cannot build true leaves the model without a
    // body (its sections could run without end).
    const QString beyond = primitive->lengthBeyondModeller();
    if (!beyond.isEmpty()) {
        ExpressionFaults::noteFault(beyond);
        return;
    }
    m_building = true;
    setGeometryKind(geometryKindOf(primitive));
    m_body = primitive->apply(this, -1);
    // The surface voxels would only be drawn: they are taken and dropped.
    if (auto* voxels = dynamic_cast<CFDTDCreateBiology*>(primitive))
        voxels->takePositions();
    if (dynamic_cast<const CFDTDCreateCustom*>(primitive))
        setGeometryKind(importedKind(m_body));

    for (int i = 1; i < history.count(); ++i) {
        CFDTDObject* entry = history.at(i);
        if (auto* self = dynamic_cast<CFDTDOperationSelf*>(entry)) {
            self->apply(this, -1);
        } else if (auto* multi = dynamic_cast<CFDTDOperationMulti*>(entry)) {
            CFDTDObjectList& targets = multi->targets();
            if (targets.indexOf(this) >= 0)
                continue; // this model is used up by another model's operation
            for (int t = 0; t < targets.count(); ++t) {
                auto* target = dynamic_cast<CFDTDSingle*>(targets.at(t));
                if (target && !target->m_building) {
                    target->releaseBody();
                    target->build();
                } else if (target) {
                    warn(QStringLiteral("Warning: model %1 is used by an operation of its own history; it is not "
                                        "built again.")
                             .arg(target->name()));
                }
            }
            // A sweep says which face of this model it sweeps this time.
            auto* sweep = dynamic_cast<CFDTDOperationSweep*>(multi);
            multi->apply(this, sweep ? sweep->sourceFaceIndex(this) : -1);
            multi->releaseTargetBodies();
        }
    }
    m_building = false;

    if (lumpedElement() && hasBody()) {
        Modeller::Box3 box;
        if (Modeller::tightBox(m_body, box).ok() && !box.empty) {
            const Modeller::Vec3 size = box.size();
            Modeller::Body replacement;
            const Modeller::Outcome made = size.x < 1e-5 || size.y < 1e-5 || size.z < 1e-5
                                               ? Modeller::makeWire({box.low, box.high}, replacement)
                                               : Modeller::makeBlock(box.low, box.high, replacement);
            if (!made.ok())
                warn(QStringLiteral("Warning: the lumped element of model %1 has no wire or block: %2; the model "
                                    "has no body.")
                         .arg(name(), QString::fromStdString(made.message())));
            m_body = replacement;
        }
    }
}

void CFDTDSingle::updateCloneTransforms()
{
    clearCloneResults();
    if (!hasBody())
        return;
    CFDTDModel::updateCloneTransforms();
    dropFirstCloneResult();
}

Modeller::Body CFDTDSingle::cloneBody(int i) const
{
    Modeller::Body out;
    if (i < 0 || i >= cloneCount() || !hasBody())
        return out;
    if (!Modeller::copyBody(m_body, out).ok() ||
        !Modeller::transformEntity(out, cloneTransforms()[static_cast<size_t>(i)]).ok())
        return Modeller::Body();
    return out;
}

void CFDTDSingle::prepareCopies(const Modeller::Vec3& low, const Modeller::Vec3& high)
{
    clearCopies();
    updateCloneTransforms();
    for (int i = 0; i < cloneCount() && hasBody(); ++i) {
        Modeller::Body copied = cloneBody(i);
        if (copied.isNull())
            continue;
        Modeller::Box3 box;
        if (!Modeller::tightBox(copied, box).ok() || box.empty)
            continue;
        bool outside = false;
        for (int axis = 0; axis < 3; ++axis)
            outside = outside || box.high[axis] < low[axis] || box.low[axis] > high[axis];
        if (outside)
            continue;
        m_copies.push_back(copied);
        m_copyAmplitudes.push_back(cloneAmplitudes()[static_cast<size_t>(i)]);
        m_copyDelays.push_back(cloneDelays()[static_cast<size_t>(i)]);
        m_copyTransforms.push_back(cloneTransforms()[static_cast<size_t>(i)]);
    }
}

void CFDTDSingle::clearCopies()
{
    m_copies.clear();
    m_copyAmplitudes.clear();
    m_copyDelays.clear();
    m_copyTransforms.clear();
}

Modeller::Transform CFDTDSingle::copyTransform(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_copyTransforms.size()))
        return Modeller::Transform::identity();
    return m_copyTransforms[static_cast<size_t>(index)];
}

Modeller::Body CFDTDSingle::copy(int index) const
{
    if (index < 0 || index >= copyCount())
        return Modeller::Body();
    return m_copies[static_cast<size_t>(index)];
}

double CFDTDSingle::copyAmplitude(int index) const
{
    if (index < 0 || index >= copyCount())
        return 1.0;
    return m_copyAmplitudes[static_cast<size_t>(index)];
}

double CFDTDSingle::copyDelay(int index) const
{
    if (index < 0 || index >= copyCount())
        return 1.0;
    return m_copyDelays[static_cast<size_t>(index)];
}

bool CFDTDSingle::facet(double maxEdgeLength, int index, Facets& out) const
{
    Modeller::Body entity;
    if (index < 0)
        entity = m_body;
    else if (index < copyCount())
        entity = m_copies[static_cast<size_t>(index)];
    else
        return false;
    if (entity.isNull() || !entity.hasLump())
        return false;

    Modeller::FacetMesh mesh;
    const Modeller::Outcome outcome = Modeller::facetBody(entity, maxEdgeLength, optEdgeLevel, mesh);
    if (!outcome.ok()) {
        warn(QStringLiteral("Faceting model %1 failed: %2")
                 .arg(name(), QString::fromStdString(outcome.message())));
        return false;
    }

    Facets result;
    const size_t n = mesh.positions.size();
    result.vertices.reserve(3 * n);
    for (const Modeller::Vec3& p : mesh.positions) {
        result.vertices.push_back(static_cast<float>(p.x));
        result.vertices.push_back(static_cast<float>(p.y));
        result.vertices.push_back(static_cast<float>(p.z));
    }
    std::vector<Modeller::Vec3> normals(n);
    result.faces.reserve(4 * mesh.triangles.size());
    for (const auto& t : mesh.triangles) {
        result.faces.push_back(3);
        for (int c = 0; c < 3; ++c)
            result.faces.push_back(t[static_cast<size_t>(c)]);
        const Modeller::Vec3& p0 = mesh.positions[static_cast<size_t>(t[0])];
        const Modeller::Vec3& p1 = mesh.positions[static_cast<size_t>(t[1])];
        const Modeller::Vec3& p2 = mesh.positions[static_cast<size_t>(t[2])];
        const Modeller::Vec3 normal = (p1 - p0).cross(p2 - p1);
        for (int c = 0; c < 3; ++c)
            normals[static_cast<size_t>(t[static_cast<size_t>(c)])] += normal;
    }
    result.normals.reserve(3 * n);
    for (const Modeller::Vec3& v : normals) {
        const double length = v.length();
        const Modeller::Vec3 unit = length > 1e-5 ? v / length : Modeller::Vec3();
        result.normals.push_back(static_cast<float>(unit.x));
        result.normals.push_back(static_cast<float>(unit.y));
        result.normals.push_back(static_cast<float>(unit.z));
    }
    out = std::move(result);
    return true;
}

double CFDTDSingle::surfaceCurrentEdgeLength() const
{
    const ExpressionValue& maxLength = surfaceCurrentSetting().maxLength;
    const double m = maxLength.storedValue();
    if (m > 1e-5) {
        const int32_t unit = maxLength.unit();
        if (!CFDTDUtility::isLengthUnit(unit) || !CFDTDUtility::isLengthUnit(g_projectLengthUnit))
            return 0.0;
        return m * maxLength.unitScale()[unit] / maxLength.unitScale()[g_projectLengthUnit];
    }
    const double fieldFrequencyHz = fieldFreqSettings.highestFrequencyHz();
    if (fieldFrequencyHz > 0.0 && optFreqLevel > 0 && CFDTDUtility::isLengthUnit(g_projectLengthUnit))
        return Designer_LightSpeed / fieldFrequencyHz / optFreqLevel / g_lengthUnitScale[g_projectLengthUnit];
    return 0.0;
}

bool CFDTDSingle::facetForSurfaceCurrent(int index, Facets& out) const
{
    double length = surfaceCurrentEdgeLength();
    if (length <= 0.0) {
        // Without a frequency the wavelength gives no length: take the
        // body's diagonal over the edge level instead.
        Modeller::Box3 box;
        if (!hasBody() || !Modeller::tightBox(m_body, box).ok() || box.empty)
            return false;
        length = box.size().length() / (optEdgeLevel > 0 ? optEdgeLevel : 3);
        warn(QStringLiteral("Warning: no field-output frequency above 0 for the surface currents of model %1; "
                            "facet edges of at most %2 are used.")
                 .arg(name())
                 .arg(length));
        if (!(length > 0.0))
            return false;
    }
    return facet(length, index, out);
}
