/*
 * Does the arithmetic behind the vectors, matrices, transforms and boxes. Matrices act on column
 * vectors, so the right-hand factor of a matrix product applies first, and Transform::then swaps
 * the operands to read in order of use. Degenerate directions raise no error: normalized leaves a
 * zero vector at zero, and rotation, reflection and coordinate test for that and fall back to a
 * transform that keeps the orientation. A singular matrix is reported through the return value of
 * inverse.
 */
#include "Modeller_Geometry.h"

#include "Modeller_Tolerance.h"

#include <algorithm>
#include <cmath>

namespace Modeller {

double Vec3::length() const { return std::sqrt(x * x + y * y + z * z); }

Vec3 Vec3::normalized() const
{
    const double l = length();
    // Also true for vectors so small that their squares underflow, such as (1e-200, 0, 0).
    if (l == 0.0)
        return Vec3();
    return *this / l;
}

Matrix3 Matrix3::fromRows(const Vec3 &r0, const Vec3 &r1, const Vec3 &r2)
{
    Matrix3 r;
    r.m = {{{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}}};
    return r;
}

Matrix3 Matrix3::fromColumns(const Vec3 &c0, const Vec3 &c1, const Vec3 &c2)
{
    return fromRows(c0, c1, c2).transposed();
}

Vec3 Matrix3::operator*(const Vec3 &v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix3 Matrix3::operator*(const Matrix3 &o) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

Matrix3 Matrix3::transposed() const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

double Matrix3::determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool Matrix3::inverse(Matrix3 &out) const
{
    const double det = determinant();
    // Relative test: the matrix is singular when its determinant vanishes
    // against the size of its entries.
    double scale = 0.0;
    for (const auto &r : m)
        for (double v : r)
            scale = std::max(scale, std::fabs(v));
    // The determinant grows with the cube of the entries. Scaling by 1e-6 has 1e-18 against a cube
    // of 1e-18 and is inverted; diag(1, 1, 1e-15) has 1e-15 against 1 and is refused.
    if (scale == 0.0 || std::fabs(det) <= 1e-14 * scale * scale * scale) {
        out = Matrix3();
        return false;
    }
    const double d = 1.0 / det;
    // Transposed cofactors over the determinant. out must be another matrix than this one, as m is
    // still read while out is filled.
    out.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * d;
    out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * d;
    out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * d;
    out.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * d;
    out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * d;
    out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * d;
    out.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * d;
    out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * d;
    out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * d;
    return true;
}

Transform Transform::translation(const Vec3 &v) { return Transform(Matrix3(), v); }

Transform Transform::rotation(double angle, const Vec3 &axis)
{
    const Vec3 u = axis.normalized();
    if (u.length() == 0.0)
        return Transform();
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    Matrix3 r;
    // A quarter turn about z has c = 0, s = 1 and t = 1, so the first column is (0, 1, 0): x goes
    // to y.
    r.m = {{{t * u.x * u.x + c, t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y},
            {t * u.x * u.y + s * u.z, t * u.y * u.y + c, t * u.y * u.z - s * u.x},
            {t * u.x * u.z - s * u.y, t * u.y * u.z + s * u.x, t * u.z * u.z + c}}};
    return Transform(r, Vec3());
}

Transform Transform::reflection(const Vec3 &normal)
{
    const Vec3 n = normal.normalized();
    if (n.length() == 0.0)
        return Transform();
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
    return Transform(r, Vec3());
}

Transform Transform::scaling(double factor) { return scaling(factor, factor, factor); }

Transform Transform::scaling(double sx, double sy, double sz)
{
    Matrix3 r;
    r.m = {{{sx, 0, 0}, {0, sy, 0}, {0, 0, sz}}};
    return Transform(r, Vec3());
}

Transform Transform::coordinate(const Vec3 &origin, const Vec3 &xAxis, const Vec3 &yAxis)
{
    const Vec3 x = xAxis.normalized();
    // Removes the part of yAxis along x: the axes (2, 0, 0) and (1, 3, 0) leave (0, 3, 0), so y
    // becomes (0, 1, 0).
    Vec3 y = yAxis - x * yAxis.dot(x);
    y = y.normalized();
    if (x.length() == 0.0 || y.length() == 0.0)
        return translation(origin); // degenerate axes: keep the orientation
    const Vec3 z = x.cross(y).normalized();
    return Transform(Matrix3::fromColumns(x, y, z), origin);
}

Transform Transform::then(const Transform &next) const
{
    // This is next applied to A p + t, multiplied out. A shift by (1, 0, 0) and then a scaling by
    // 2 takes the origin to (2, 0, 0); the other order gives (1, 0, 0).
    return Transform(next.m_linear * m_linear, next.m_linear * m_translation + next.m_translation);
}

bool Transform::inverse(Transform &out) const
{
    Matrix3 inv;
    if (!m_linear.inverse(inv)) {
        out = Transform();
        return false;
    }
    // Solves q = A p + t for p. The new transform is complete before it is assigned, so out may be
    // this transform itself.
    out = Transform(inv, -(inv * m_translation));
    return true;
}

bool Transform::isIdentity() const
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            if (std::fabs(m_linear.m[i][j] - (i == j ? 1.0 : 0.0)) > 1e-15)
                return false;
        // Unlike the linear part, the translation gets no tolerance: the smallest shift already
        // counts.
        if (m_translation[i] != 0.0)
            return false;
    }
    return true;
}

bool Transform::isConformal() const
{
    // A^T A must be s^2 I for some s > 0.
    const Matrix3 g = m_linear.transposed() * m_linear;
    // g holds the dot products of the columns, and s2 is the mean of their squared lengths.
    // scaling(1, 1, 2) gives 1, 1 and 4 with s2 = 2, so it is not conformal.
    const double s2 = (g.m[0][0] + g.m[1][1] + g.m[2][2]) / 3.0;
    if (s2 <= 0.0)
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(g.m[i][j] - (i == j ? s2 : 0.0)) > 1e-12 * s2)
                return false;
    return true;
}

void Box3::include(const Vec3 &p)
{
    // The first point sets both corners; growing from the default corners would draw the origin
    // into the box.
    if (empty) {
        low = high = p;
        empty = false;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        low[i] = std::min(low[i], p[i]);
        high[i] = std::max(high[i], p[i]);
    }
}

void Box3::include(const Box3 &b)
{
    // The corners of an empty box are not points of it and must not widen this one.
    if (b.empty)
        return;
    include(b.low);
    include(b.high);
}

bool Box3::contains(const Box3 &inner, double tolerance) const
{
    if (empty || inner.empty)
        return false;
    for (int i = 0; i < 3; ++i)
        if (inner.low[i] < low[i] - tolerance || inner.high[i] > high[i] + tolerance)
            return false;
    return true;
}

} // namespace Modeller
