#pragma once

#include <QString>
#include <vector>

#include "CFDTDCreate3D.h"

// One label of a voxel model: the voxels of a raw data file (one byte per
// voxel, x fastest, then y, then z, no header) whose byte equals the file
// id. The body is a wire along the diagonal of the box that encloses the
// selected voxels; beside it the build collects the surface voxels (the
// selected ones with a differently labelled neighbour), on a grid sampled
// every "Downsampling" voxels. Neither is placed in the relative
// coordinate system: the reference point alone positions the model.
class CFDTDCreateBiology : public CFDTDCreate3D {
public:
    explicit CFDTDCreateBiology(CFDTDRelativeCS* relativeCS = nullptr);

    QStringList referencedParameters() const override;
    void readXml(const QDomElement& element) override;
    // Reads the file named in the project folder and builds the diagonal;
    // null, with one line naming the model (and the file), for a missing
    // "Dimension", counts below 1 or a model over 2^31 bytes, sampling steps
    // below 1, a voxel size below 1e-5, a file name that is empty, absolute
    // or leaves the project folder, a file that cannot be opened or is
    // shorter than the voxel count, or a label no voxel carries.
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const QString& fileName() const { return m_fileName; }
    int32_t fileId() const { return m_fileId; }
    void dimension(int32_t& nx, int32_t& ny, int32_t& nz) const;
    bool hasDimension() const { return m_hasDimension; }
    void delta(ExpressionValue& dx, ExpressionValue& dy, ExpressionValue& dz) const;
    const ExpressionPoint& refPoint() const { return m_refPoint; }
    // The voxel sizes and the reference point scaled into the project unit
    // (no expression is evaluated).
    Modeller::Vec3 scaledDelta() const;
    Modeller::Vec3 scaledRefPoint() const;

    // Hands over the surface positions of the last build, emptying the list.
    std::vector<Modeller::Vec3> takePositions();

    // Why the last build gave no body (the voxel file cannot be read, the
    // counts or sizes are refused); empty when it gave one or no voxel
    // carries the label. The driver refuses a project with such a model.
    const QString& buildError() const { return m_buildError; }

    // The largest voxel file read, in bytes.
    static constexpr int64_t kMaxVoxels = int64_t(1) << 31;

private:
    QString m_fileName;
    int32_t m_fileId = -1;
    bool m_hasDimension = false;
    int32_t m_dimension[3] = {0, 0, 0};
    ExpressionValue m_delta[3];
    int32_t m_downsampling[3] = {1, 1, 1};
    ExpressionPoint m_refPoint;
    std::vector<Modeller::Vec3> m_positions;
    QString m_buildError;
};
