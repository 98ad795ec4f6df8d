#include "CFDTDRelativeCS.h"

#include "frame/CFDTDGroup.h"
#include "CFDTDOperation.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"

using Modeller::Matrix3;
using Modeller::Vec3;

namespace {

ExpressionPoint projectPoint(double x, double y, double z)
{
    ExpressionPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.ux = p.uy = p.uz = g_projectLengthUnit;
    return p;
}

// The point in the project unit; expression texts are not used. A unit
// index outside the length units is noted with its element.
Vec3 toProject(const ExpressionPoint& p)
{
    const QString none;
    return Vec3(CFDTDUtility::scaledValue(p.x, none, p.ux, none, p.place(QStringLiteral("ux"))),
                CFDTDUtility::scaledValue(p.y, none, p.uy, none, p.place(QStringLiteral("uy"))),
                CFDTDUtility::scaledValue(p.z, none, p.uz, none, p.place(QStringLiteral("uz"))));
}

void appendMissing(CFDTDObjectList& from, CFDTDObjectList& out)
{
    for (CFDTDObject* model = from.first(); model; model = from.next()) {
        if (out.indexOf(model) < 0)
            out.append(model);
    }
}

} // namespace

CFDTDRelativeCS::CFDTDRelativeCS(const QString& name, CFDTDRelativeCS* parent)
    : CFDTDObject(name),
      m_reference(parent),
      m_origin(projectPoint(0, 0, 0)),
      m_axisX(projectPoint(1, 0, 0)),
      m_axisY(projectPoint(0, 1, 0))
{
    if (parent) {
        m_globalOrigin = parent->m_globalOrigin;
        m_xAxis = parent->m_xAxis;
        m_yAxis = parent->m_yAxis;
        m_zAxis = parent->m_zAxis;
    }
    m_axesMatrix = Matrix3::fromRows(m_xAxis, m_yAxis, m_zAxis);
    if (!m_axesMatrix.inverse(m_rotation))
        m_rotation = Matrix3::identity();
}

CFDTDRelativeCS::~CFDTDRelativeCS()
{
    m_children.clear(false);
    m_operations.clear(false);
}

void CFDTDRelativeCS::setOrigin(const ExpressionPoint& point)
{
    m_origin = point;
    const Vec3 o = toProject(point);
    m_globalOrigin = m_reference ? m_reference->toGlobal(o) : o;
}

bool CFDTDRelativeCS::setAxes(const ExpressionPoint& xPoint, const ExpressionPoint& yPoint)
{
    m_axisX = xPoint;
    m_axisY = yPoint;
    const Vec3 c = toProject(m_origin);
    Vec3 x = toProject(xPoint) - c;
    Vec3 y = toProject(yPoint) - c;
    m_xAxis = x;
    m_yAxis = y;
    if (!(x.length() >= 1e-5))
        return false;
    x = x / x.length();
    m_xAxis = x;
    if (!(y.length() >= 1e-5))
        return false;
    y = y / y.length();
    m_yAxis = y;
    Vec3 z = x.cross(y);
    if (!(z.length() >= 1e-5))
        return false;
    z = z / z.length();
    y = z.cross(x);
    x = x.normalized();
    y = y.normalized();
    if (m_reference) {
        x = m_reference->rotateVector(x);
        y = m_reference->rotateVector(y);
        z = m_reference->rotateVector(z);
    }
    m_xAxis = x;
    m_yAxis = y;
    m_zAxis = z;
    m_axesMatrix = Matrix3::fromRows(x, y, z);
    Matrix3 inverse;
    if (m_axesMatrix.inverse(inverse))
        m_rotation = inverse;
    return true;
}

Modeller::Transform CFDTDRelativeCS::placement() const
{
    return Modeller::Transform(m_rotation, m_globalOrigin);
}

void CFDTDRelativeCS::collectAffectedModels(CFDTDObjectList& out)
{
    out.clear(false);
    CFDTDObjectList part;
    for (int i = 0; i < m_operations.count(); ++i) {
        if (auto* operation = dynamic_cast<CFDTDOperation*>(m_operations.at(i))) {
            operation->collectAffectedModels(part);
            appendMissing(part, out);
        }
    }
    for (int i = 0; i < m_children.count(); ++i) {
        if (auto* child = dynamic_cast<CFDTDRelativeCS*>(m_children.at(i))) {
            child->collectAffectedModels(part);
            appendMissing(part, out);
        }
    }
}

void CFDTDRelativeCS::rebuildAffectedModels()
{
    CFDTDObjectList models;
    collectAffectedModels(models);
    for (int i = 0; i < models.count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(models.at(i));
        if (!model)
            continue;
        if (auto* single = dynamic_cast<CFDTDSingle*>(model)) {
            if (single->hasBody())
                single->releaseBody();
        } else if (auto* group = dynamic_cast<CFDTDGroup*>(model)) {
            group->releaseBodies();
        }
        model->build();
    }
}
