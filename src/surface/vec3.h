// Small vector arithmetic in double for the geometry of surfaces: the one
// home of these operations, for every layer that measures points and
// triangles outside the core.
//
// Each operation is written out coordinate by coordinate in a fixed order, and
// callers rely on that: the programs' files and reports are compared byte for
// byte between versions, so an operation here must never change its order of
// arithmetic (x * (1 / n) and x / n, or (a + b) + c and a + (b + c), differ in
// the last bit). Where two callers need different roundings, there are two
// operations, each saying which it is.
//
// None of these fail or allocate; a zero vector or one with a coordinate that
// is not a number goes through as IEEE arithmetic takes it, except where an
// operation says otherwise (unit, unitByDivision).
#ifndef ZORVIK_SURFACE_VEC3_H
#define ZORVIK_SURFACE_VEC3_H

#include <array>
#include <cmath>

using Vec3 = std::array<double, 3>;

// a + b.
inline Vec3 add(const Vec3 &a, const Vec3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// a - b.
inline Vec3 minus(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// a s, each coordinate times s.
inline Vec3 scale(const Vec3 &a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// a / s, each coordinate divided by s (rounded once, unlike scale(a, 1 / s)).
inline Vec3 divide(const Vec3 &a, double s) { return {a[0] / s, a[1] / s, a[2] / s}; }

// a + t d: the point at parameter t along direction d from a.
inline Vec3 along(const Vec3 &a, const Vec3 &d, double t) {
    return {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
}

inline Vec3 cross(const Vec3 &u, const Vec3 &v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

inline double dot(const Vec3 &u, const Vec3 &v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// The squared length.
inline double norm2(const Vec3 &u) { return dot(u, u); }

// The length.
inline double norm(const Vec3 &u) { return std::sqrt(norm2(u)); }

inline double squaredDistance(const Vec3 &a, const Vec3 &b) { return norm2(minus(a, b)); }

inline double distance(const Vec3 &a, const Vec3 &b) { return std::sqrt(squaredDistance(a, b)); }

// `a` scaled to length 1 by multiplying with the reciprocal of its length, or
// the zero vector when its length is not above 0 (zero, or not a number).
inline Vec3 unit(const Vec3 &a) {
    const double n = norm(a);
    return n > 0 ? scale(a, 1 / n) : Vec3{0, 0, 0};
}

// `a` scaled to length 1 by dividing each coordinate by its length, or the
// zero vector when its length is not above 0. The same direction as unit(a)
// up to the last bit; the two stay apart because what each caller wrote (the
// store's directed weights, the normals of an STL file) was measured with its
// own rounding.
inline Vec3 unitByDivision(const Vec3 &a) {
    const double n = norm(a);
    return n > 0 ? divide(a, n) : Vec3{0, 0, 0};
}

// The part of `a` in the plane whose unit normal is `n`.
inline Vec3 inPlane(const Vec3 &a, const Vec3 &n) { return minus(a, scale(n, dot(a, n))); }

// The normal of the triangle a b c, of twice its area: (b - a) x (c - a),
// pointing to where the corners turn counter-clockwise.
inline Vec3 triangleNormal(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    return cross(minus(b, a), minus(c, a));
}

// Twice the area of the triangle a b c: the length of triangleNormal.
inline double twiceArea(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    return norm(triangleNormal(a, b, c));
}

#endif
