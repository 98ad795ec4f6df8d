#include "CFDTDCreateBiology.h"

#include <QDomElement>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "Modeller_Make.h"
#include "frame/SceneReading.h"

namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// A length scaled from its unit into the project unit; 0 for a unit index
// outside the table.
double scaled(double value, int32_t unit)
{
    if (!CFDTDUtility::isLengthUnit(unit) || !CFDTDUtility::isLengthUnit(g_projectLengthUnit))
        return 0.0;
    return value * g_lengthUnitScale[unit] / g_lengthUnitScale[g_projectLengthUnit];
}

} // namespace

CFDTDCreateBiology::CFDTDCreateBiology(CFDTDRelativeCS* relativeCS)
    : CFDTDCreate3D(QStringLiteral("CreateBiology"), relativeCS)
{
    m_refPoint.ux = m_refPoint.uy = m_refPoint.uz = g_projectLengthUnit;
}

QStringList CFDTDCreateBiology::referencedParameters() const
{
    QMap<QString, double> names;
    collectNames(m_refPoint, names);
    return nameList(names);
}

void CFDTDCreateBiology::readXml(const QDomElement& element)
{
    CFDTDOperation::readXml(element);
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("File")) {
            m_fileName = SceneReading::attribute(e, QStringLiteral("name"));
            m_fileId = SceneNumbers::wholeNumber(e, "id");
        } else if (tag == QLatin1String("RefPoint")) {
            m_refPoint.readXml(e);
        } else if (tag == QLatin1String("Dimension")) {
            m_hasDimension = true;
            m_dimension[0] = SceneNumbers::wholeNumber(e, "x");
            m_dimension[1] = SceneNumbers::wholeNumber(e, "y");
            m_dimension[2] = SceneNumbers::wholeNumber(e, "z");
        } else if (tag == QLatin1String("Delta")) {
            const char* const value[3] = {"x", "y", "z"};
            const char* const unit[3] = {"ux", "uy", "uz"};
            for (int a = 0; a < 3; ++a) {
                m_delta[a].setStoredValue(SceneNumbers::number(e, value[a]));
                m_delta[a].setUnit(SceneNumbers::wholeNumber(e, unit[a]));
            }
        } else if (tag == QLatin1String("Downsampling")) {
            m_downsampling[0] = SceneNumbers::wholeNumber(e, "x");
            m_downsampling[1] = SceneNumbers::wholeNumber(e, "y");
            m_downsampling[2] = SceneNumbers::wholeNumber(e, "z");
        }
    }
}

void CFDTDCreateBiology::dimension(int32_t& nx, int32_t& ny, int32_t& nz) const
{
    nx = m_dimension[0];
    ny = m_dimension[1];
    nz = m_dimension[2];
}

void CFDTDCreateBiology::delta(ExpressionValue& dx, ExpressionValue& dy, ExpressionValue& dz) const
{
    dx = m_delta[0];
    dy = m_delta[1];
    dz = m_delta[2];
}

Modeller::Vec3 CFDTDCreateBiology::scaledDelta() const
{
    return Modeller::Vec3(scaled(m_delta[0].storedValue(), m_delta[0].unit()),
                          scaled(m_delta[1].storedValue(), m_delta[1].unit()),
                          scaled(m_delta[2].storedValue(), m_delta[2].unit()));
}

Modeller::Vec3 CFDTDCreateBiology::scaledRefPoint() const
{
    return Modeller::Vec3(scaled(m_refPoint.x, m_refPoint.ux), scaled(m_refPoint.y, m_refPoint.uy),
                          scaled(m_refPoint.z, m_refPoint.uz));
}

std::vector<Modeller::Vec3> CFDTDCreateBiology::takePositions()
{
    std::vector<Modeller::Vec3> out;
    out.swap(m_positions);
    return out;
}

Modeller::Body CFDTDCreateBiology::apply(CFDTDModel* model, int)
{
    const QString modelName = model ? model->name() : QString();
    m_buildError.clear();
    const auto refuse = [&](const QString& why) {
        m_buildError = why;
        report(QStringLiteral("Model %1: %2; the model has no body.").arg(modelName, why));
        return Modeller::Body();
    };
    if (!m_hasDimension)
        return refuse(QStringLiteral("the voxel model has no Dimension"));
    const int64_t nx = m_dimension[0], ny = m_dimension[1], nz = m_dimension[2];
    if (nx < 1 || ny < 1 || nz < 1)
        return refuse(QStringLiteral("the voxel counts %1 x %2 x %3 are not all at least 1").arg(nx).arg(ny).arg(nz));
    // Each count is below 2^31, so nx * ny fits 64 bits; the third factor
    // is checked before it is multiplied in.
    const int64_t plane = nx * ny;
    if (plane > kMaxVoxels || nz > kMaxVoxels / plane)
        return refuse(QStringLiteral("the voxel model of %1 x %2 x %3 voxels is larger than %4 bytes")
                          .arg(nx)
                          .arg(ny)
                          .arg(nz)
                          .arg(kMaxVoxels));
    const int64_t count = plane * nz;
    const int64_t sx = m_downsampling[0], sy = m_downsampling[1], sz = m_downsampling[2];
    if (sx < 1 || sy < 1 || sz < 1)
        return refuse(QStringLiteral("the downsampling steps %1, %2, %3 are not all at least 1").arg(sx).arg(sy).arg(sz));
    const Modeller::Vec3 d = scaledDelta();
    if (!(d.x >= 1e-5) || !(d.y >= 1e-5) || !(d.z >= 1e-5))
        return refuse(QStringLiteral("the voxel size %1 x %2 x %3 is below 1e-5").arg(d.x).arg(d.y).arg(d.z));
    if (m_fileName.isEmpty())
        return refuse(QStringLiteral("the voxel model names no file"));
    const QString path = CFDTDExcitationPlane::projectDataPath(m_fileName);
    if (path.isEmpty())
        return refuse(QStringLiteral("the voxel file name \"%1\" is absolute or leaves the project folder").arg(m_fileName));

    const QString problem = CFDTDUtility::regularFileProblem(path);
    if (!problem.isEmpty())
        return refuse(QStringLiteral("the voxel file %1 %2").arg(path, problem));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the voxel file %1 cannot be opened").arg(path));
    std::vector<unsigned char> grid;
    try {
        grid.resize(static_cast<size_t>(count));
    } catch (const std::exception&) {
        return refuse(QStringLiteral("no memory for the %1 bytes of the voxel file %2").arg(count).arg(path));
    }
    int64_t got = 0;
    while (got < count) {
        const qint64 n = file.read(reinterpret_cast<char*>(grid.data()) + got, count - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < count)
        return refuse(QStringLiteral("the voxel file %1 holds %2 bytes, fewer than the %3 of its %4 x %5 x %6 voxels")
                          .arg(path)
                          .arg(got)
                          .arg(count)
                          .arg(nx)
                          .arg(ny)
                          .arg(nz));

    // The box of the selected voxels over the full grid.
    int64_t lo[3] = {nx, ny, nz}, hi[3] = {-1, -1, -1};
    for (int64_t k = 0; k < nz; ++k)
        for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < nx; ++i) {
                if (grid[static_cast<size_t>(i + nx * (j + ny * k))] != m_fileId)
                    continue;
                const int64_t at[3] = {i, j, k};
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], at[a]);
                    hi[a] = std::max(hi[a], at[a]);
                }
            }
    if (hi[0] < 0) {
        report(QStringLiteral("Warning: no voxel of the file %1 carries the label %2; model %3 has no body.")
                   .arg(path)
                   .arg(m_fileId)
                   .arg(modelName));
        return Modeller::Body();
    }

    // The sampled grid: the first voxel of each block of sx x sy x sz.
    const int64_t cx = (nx + sx - 1) / sx, cy = (ny + sy - 1) / sy, cz = (nz + sz - 1) / sz;
    if (sx * sy * sz > 1) {
        std::vector<unsigned char> sampled(static_cast<size_t>(cx * cy * cz));
        for (int64_t c = 0; c < cz; ++c)
            for (int64_t b = 0; b < cy; ++b)
                for (int64_t a = 0; a < cx; ++a)
                    sampled[static_cast<size_t>(a + cx * (b + cy * c))] =
                        grid[static_cast<size_t>(sx * a + nx * (sy * b + ny * sz * c))];
        grid.swap(sampled);
    }

    const Modeller::Vec3 o = scaledRefPoint();
    const Modeller::Vec3 p0(lo[0] * d.x + o.x, lo[1] * d.y + o.y, lo[2] * d.z + o.z);
    const Modeller::Vec3 p1 = p0 + Modeller::Vec3((hi[0] - lo[0] + 1) * d.x, (hi[1] - lo[1] + 1) * d.y,
                                                  (hi[2] - lo[2] + 1) * d.z);
    Modeller::Body body;
    if (!Modeller::makeWire({p0, p1}, body).ok())
        return refuse(QStringLiteral("the voxel box cannot be made"));

    // Surface voxels: selected samples with a differently labelled sample
    // among their in-grid neighbours.
    m_positions.clear();
    const auto label = [&](int64_t a, int64_t b, int64_t c) { return grid[static_cast<size_t>(a + cx * (b + cy * c))]; };
    for (int64_t c = 0; c < cz; ++c)
        for (int64_t b = 0; b < cy; ++b)
            for (int64_t a = 0; a < cx; ++a) {
                if (label(a, b, c) != m_fileId)
                    continue;
                bool surface = false;
                for (int64_t k = std::max<int64_t>(c - 1, 0); k <= std::min(c + 1, cz - 1) && !surface; ++k)
                    for (int64_t j = std::max<int64_t>(b - 1, 0); j <= std::min(b + 1, cy - 1) && !surface; ++j)
                        for (int64_t i = std::max<int64_t>(a - 1, 0); i <= std::min(a + 1, cx - 1); ++i)
                            if (label(i, j, k) != m_fileId) {
                                surface = true;
                                break;
                            }
                if (surface)
                    m_positions.emplace_back(sx * a * d.x + o.x, sy * b * d.y + o.y, sz * c * d.z + o.z);
            }
    return body;
}
