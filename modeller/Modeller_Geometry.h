#pragma once
// Plain geometry of the solid-modeller layer: positions and vectors, 3 x 3
// matrices, affine transforms and axis-aligned boxes. Nothing here depends
// on the modelling kernel, so callers may use these types freely.

#include <array>

namespace Modeller {

// A position or a vector in model length units.
struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vec3() = default;
    constexpr Vec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
    Vec3 &operator+=(const Vec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3 &operator-=(const Vec3 &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }

    double dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3 &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const;
    // The unit vector of this one; the zero vector stays zero.
    Vec3 normalized() const;
};

inline Vec3 operator*(double s, const Vec3 &v) { return v * s; }

// 3 x 3 matrix stored by rows.
struct Matrix3 {
    std::array<std::array<double, 3>, 3> m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

    static Matrix3 identity() { return Matrix3(); }
    static Matrix3 fromRows(const Vec3 &r0, const Vec3 &r1, const Vec3 &r2);
    static Matrix3 fromColumns(const Vec3 &c0, const Vec3 &c1, const Vec3 &c2);

    Vec3 row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    Vec3 column(int j) const { return {m[0][j], m[1][j], m[2][j]}; }

    Vec3 operator*(const Vec3 &v) const;
    Matrix3 operator*(const Matrix3 &o) const;
    Matrix3 transposed() const;
    double determinant() const;
    // Inverse; false (and the identity) when the matrix is singular.
    bool inverse(Matrix3 &out) const;
};

// Affine map p -> A p + t. Transforms combine with `then`: a.then(b) applies
// a first and b second; operator* is the same product (a * b = a.then(b)).
class Transform {
public:
    Transform() = default;
    Transform(const Matrix3 &linear, const Vec3 &translation)
        : m_linear(linear), m_translation(translation) {}

    static Transform identity() { return Transform(); }
    static Transform translation(const Vec3 &v);
    // Rotation by `angle` radians about the axis through the origin along
    // `axis` (right-hand rule). A zero axis gives the identity.
    static Transform rotation(double angle, const Vec3 &axis);
    // Reflection in the plane through the origin with the given normal.
    static Transform reflection(const Vec3 &normal);
    // Uniform scaling about the origin.
    static Transform scaling(double factor);
    static Transform scaling(double sx, double sy, double sz);
    // Map from the local coordinates of a system to absolute coordinates:
    // p -> origin + p.x X + p.y Y + p.z Z, with X = unit(xAxis),
    // Y = unit(yAxis made perpendicular to X), Z = X x Y.
    static Transform coordinate(const Vec3 &origin, const Vec3 &xAxis, const Vec3 &yAxis);

    Transform then(const Transform &next) const;
    Transform operator*(const Transform &next) const { return then(next); }
    // False when the linear part is singular.
    bool inverse(Transform &out) const;

    Vec3 apply(const Vec3 &p) const { return m_linear * p + m_translation; }
    Vec3 applyToVector(const Vec3 &v) const { return m_linear * v; }

    const Matrix3 &linear() const { return m_linear; }
    const Vec3 &translationPart() const { return m_translation; }

    bool isIdentity() const;
    // Rotation, reflection or uniform scale, possibly combined (angles kept).
    bool isConformal() const;

private:
    Matrix3 m_linear;
    Vec3 m_translation;
};

// Axis-aligned box. An empty box holds no point; `include` grows it.
struct Box3 {
    Vec3 low;
    Vec3 high;
    bool empty = true;

    void include(const Vec3 &p);
    void include(const Box3 &b);
    Vec3 size() const { return empty ? Vec3() : high - low; }
    // True when `inner` lies in this box, every face allowed to stand out
    // by at most `tolerance`.
    bool contains(const Box3 &inner, double tolerance) const;
};

} // namespace Modeller
