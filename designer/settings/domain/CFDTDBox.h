#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "frame/CFDTDObject.h"
#include "Modeller_Geometry.h"

// A direction (theta, phi) in degrees: theta from +z, phi from +x.
using BoxDirection = std::pair<double, double>;

// Common base of the project's axis-aligned boxes: the computational domain
// and the boxes placed on the grid. It holds the two corners in the project
// length unit (kept in whatever order the owner sets them), a mask of the
// faces that take part and a list of directions.
class CFDTDBox : public CFDTDObject {
public:
    // Face mask bits, one per face, in the domain's face order.
    enum FaceBit { FaceX0 = 1, FaceY0 = 2, FaceZ0 = 4, FaceX1 = 8, FaceY1 = 16, FaceZ1 = 32 };
    static constexpr int32_t kAllFaces = 63;

    explicit CFDTDBox(const QString& name);

    // Boxes are never copied: null.
    std::unique_ptr<CFDTDObject> clone() const override;

    // All six faces, both corners (0, 0, 0), and the one direction (0, 0).
    virtual void reset();

    Modeller::Vec3& minCorner() { return m_minCorner; }
    const Modeller::Vec3& minCorner() const { return m_minCorner; }
    Modeller::Vec3& maxCorner() { return m_maxCorner; }
    const Modeller::Vec3& maxCorner() const { return m_maxCorner; }
    int32_t faceMask() const { return m_faceMask; }
    void setFaceMask(int32_t mask) { m_faceMask = mask; }
    std::vector<BoxDirection>& directions() { return m_directions; }
    const std::vector<BoxDirection>& directions() const { return m_directions; }

    // Writes phi and theta of the direction at index when the index lies in
    // the list and leaves both untouched otherwise; returns the number of
    // directions.
    int directionAt(double& phi, double& theta, int index) const;

private:
    Modeller::Vec3 m_minCorner;
    Modeller::Vec3 m_maxCorner;
    int32_t m_faceMask = kAllFaces;
    std::vector<BoxDirection> m_directions;
};
