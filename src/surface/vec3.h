// Small vector arithmetic in double for the geometry of surfaces: every
// subsystem that measures triangles uses these, in this order of operations.
#ifndef ZORVIK_SURFACE_VEC3_H
#define ZORVIK_SURFACE_VEC3_H

#include <array>
#include <cmath>

using Vec3 = std::array<double, 3>;

inline Vec3 minus(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline Vec3 cross(const Vec3 &u, const Vec3 &v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

inline double dot(const Vec3 &u, const Vec3 &v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// The squared length.
inline double norm2(const Vec3 &u) { return dot(u, u); }

inline double distance(const Vec3 &a, const Vec3 &b) { return std::sqrt(norm2(minus(a, b))); }

// The normal of the triangle a b c, of twice its area: (b - a) x (c - a).
inline Vec3 triangleNormal(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    return cross(minus(b, a), minus(c, a));
}

#endif
