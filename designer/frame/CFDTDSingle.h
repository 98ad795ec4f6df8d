#pragma once

#include <cstdint>
#include <vector>

#include "CFDTDModel.h"
#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"

// A model whose geometry is one body, built by running its operation
// history. It also keeps the transformed copies of its clone array that lie
// in the computational domain, and facets the body for surface currents.
class CFDTDSingle : public CFDTDModel {
public:
    explicit CFDTDSingle(const QString& name);
    ~CFDTDSingle() override;

    // Builds the body: the first operation of the history (a primitive)
    // makes it, every later self operation changes it, every later
    // combining operation (unless this model is one of its targets) combines
    // freshly built target bodies into it. A model with a lumped element
    // ends with the bounding block of its body (a wire along the diagonal
    // when the box is flat); when neither can be made (a point body) the
    // model is left without a body, with a warning. The caller releases the
    // previous body first.
    void build() override;

    // The clone transforms without the body itself (the identity the base
    // puts first); none without a body.
    void updateCloneTransforms() override;

    // The body; a null handle when none is built.
    const Modeller::Body& body() const { return m_body; }
    // The body's handle; operations that change a group change the members'
    // bodies through it.
    Modeller::Body* bodyHandle() { return &m_body; }
    bool hasBody() const { return !m_body.isNull(); }
    // Releases as releaseBody() does, then keeps the given body.
    void setBody(const Modeller::Body& body);
    // Drops the body and every copy.
    void releaseBody();

    // Number of clone transforms as the last updateCloneTransforms() left them.
    int cloneCount() const { return static_cast<int>(cloneTransforms().size()); }
    // A new copy of the body moved by clone transform i; a null body when i
    // is out of range or there is no body.
    Modeller::Body cloneBody(int i) const;

    // Recomputes the clone transforms and keeps every moved copy of the body
    // whose box is not wholly outside [low, high] (touching counts as inside).
    void prepareCopies(const Modeller::Vec3& low, const Modeller::Vec3& high);
    void clearCopies();
    int copyCount() const { return static_cast<int>(m_copies.size()); }
    // The copy at index; a null body when index is out of range.
    Modeller::Body copy(int index) const;
    // Amplitude and delay (seconds) of a copy; 1 for an index out of range.
    double copyAmplitude(int index) const;
    double copyDelay(int index) const;
    // The clone transform that made the copy; the identity for an index out
    // of range.
    Modeller::Transform copyTransform(int index) const;

    // A triangle mesh of the body (index -1) or of copy index.
    struct Facets {
        std::vector<float> vertices;  // x, y, z per vertex
        std::vector<float> normals;   // unit vertex normals (zero when undefined)
        std::vector<int32_t> faces;   // per triangle: 3, then three vertex indices
    };
    // Facets the entity with every triangle edge at most maxEdgeLength
    // (project unit). False (out untouched) when there is no such entity,
    // it holds no geometry, or faceting fails.
    bool facet(double maxEdgeLength, int index, Facets& out) const;
    // facet() with the edge length of the surface-current setting, or one
    // derived from the highest field-output frequency of the project
    // (fieldFreqSettings) when the setting gives none. False when no edge
    // length can be found.
    bool facetForSurfaceCurrent(int index, Facets& out) const;
    // The edge length facetForSurfaceCurrent() uses: the maximum length of
    // the setting, else the free-space wavelength at the largest frequency of
    // the project's field-frequency list (its "to" when the list is empty)
    // over optFreqLevel; 0 when neither gives one.
    double surfaceCurrentEdgeLength() const;

private:
    Modeller::Body m_body;
    std::vector<Modeller::Body> m_copies;
    std::vector<double> m_copyAmplitudes;
    std::vector<double> m_copyDelays;
    std::vector<Modeller::Transform> m_copyTransforms;
    bool m_building = false; // guards against histories that use each other
};
