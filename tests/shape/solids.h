// Painted test objects for the solid modes, and the measures the tests judge
// their results by, computed here from first principles (independent of the
// code under test): closedness and orientation from the edges, volume from
// signed tetrahedra, distance to a surface by brute force, inside or outside
// by the winding number.
#ifndef ZORVIK_TEST_SOLIDS_H
#define ZORVIK_TEST_SOLIDS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shape/painted.h"
#include "surface/surface.h"

namespace solids {

using Vec3 = std::array<double, 3>;

inline Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Vec3 &a) { return std::sqrt(dot(a, a)); }

// An icosahedron split in four `levels` times, on a sphere of `radius`
// about the origin, facing outward.
inline Surface sphere(int levels, double radius) {
    Surface s;
    const double t = (1 + std::sqrt(5.0)) / 2;
    s.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    s.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    auto unit = [](Vec3 p) {
        const double r = norm(p);
        for (double &x : p) x /= r;
        return p;
    };
    for (auto &p : s.points) p = unit(p);
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            Vec3 p;
            for (int k = 0; k < 3; ++k) p[k] = (s.points[a][k] + s.points[b][k]) / 2;
            s.points.push_back(unit(p));
            return middle[key] = static_cast<int>(s.points.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (auto c : s.triangles) {
            const int ab = mid(c[0], c[1]), bc = mid(c[1], c[2]), ca = mid(c[2], c[0]);
            next.push_back({c[0], ab, ca});
            next.push_back({ab, c[1], bc});
            next.push_back({ca, bc, c[2]});
            next.push_back({ab, bc, ca});
        }
        s.triangles.swap(next);
    }
    for (auto &p : s.points)
        for (double &x : p) x *= radius;
    return s;
}

// A box of size sx x sy x sz centred on the origin, each face a grid of
// squares of side about `cell` cut into two triangles, facing outward.
inline Surface box(double sx, double sy, double sz, double cell) {
    const int n[3] = {std::max(1, static_cast<int>(std::lround(sx / cell))),
                      std::max(1, static_cast<int>(std::lround(sy / cell))),
                      std::max(1, static_cast<int>(std::lround(sz / cell)))};
    const double size[3] = {sx, sy, sz};
    Surface s;
    std::map<std::array<int, 3>, int> index;
    auto at = [&](std::array<int, 3> g) {
        auto it = index.find(g);
        if (it != index.end()) return it->second;
        Vec3 p;
        for (int a = 0; a < 3; ++a) p[a] = -size[a] / 2 + size[a] * g[a] / n[a];
        s.points.push_back(p);
        return index[g] = static_cast<int>(s.points.size()) - 1;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i < n[u]; ++i)
                for (int j = 0; j < n[v]; ++j) {
                    std::array<int, 3> g[4];
                    for (int c = 0; c < 4; ++c) {
                        g[c][axis] = side * n[axis];
                        g[c][u] = i + (c == 1 || c == 2);
                        g[c][v] = j + (c >= 2);
                    }
                    // Corners 0, 1, 2, 3 run counter-clockwise about +axis.
                    int q[4] = {at(g[0]), at(g[1]), at(g[2]), at(g[3])};
                    if (side == 0) std::swap(q[1], q[3]);
                    s.triangles.push_back({q[0], q[1], q[2]});
                    s.triangles.push_back({q[0], q[2], q[3]});
                }
        }
    return s;
}

inline Vec3 centroid(const Surface &s, int t) {
    const auto &c = s.triangles[t];
    Vec3 m{0, 0, 0};
    for (int v : c)
        for (int a = 0; a < 3; ++a) m[a] += s.points[v][a] / 3;
    return m;
}

// Each triangle light where `isLight` holds at its centroid.
inline Painted paint(const Surface &s, const std::function<bool(const Vec3 &)> &isLight) {
    Painted p;
    p.surface = s;
    for (int t = 0; t < static_cast<int>(s.triangles.size()); ++t)
        p.light.push_back(isLight(centroid(s, t)) ? 1 : 0);
    return p;
}

// Light above the plane through `point` with normal `normal`.
inline Painted paintPlane(const Surface &s, Vec3 point, Vec3 normal) {
    return paint(s, [=](const Vec3 &c) { return dot(sub(c, point), normal) > 0; });
}

// Light bands `width` wide across direction `dir` (unit), starting at the
// origin.
inline Painted paintBands(const Surface &s, Vec3 dir, double width) {
    return paint(s, [=](const Vec3 &c) {
        return static_cast<long>(std::floor(dot(c, dir) / width + 1000)) % 2 == 0;
    });
}

inline double twiceArea(const Surface &s, int t) {
    const auto &c = s.triangles[t];
    return norm(cross(sub(s.points[c[1]], s.points[c[0]]), sub(s.points[c[2]], s.points[c[0]])));
}

inline double lightArea(const Painted &p) {
    double a = 0;
    for (int t = 0; t < static_cast<int>(p.light.size()); ++t)
        if (p.light[t]) a += twiceArea(p.surface, t) / 2;
    return a;
}

// The length of the edges between two light triangles whose planes meet at
// a right angle or sharper (a box's edges inside the light region).
inline double lightCreaseLength(const Painted &p) {
    const Surface &s = p.surface;
    std::map<std::pair<int, int>, int> first;
    double length = 0;
    for (int t = 0; t < static_cast<int>(s.triangles.size()); ++t) {
        if (!p.light[t]) continue;
        const auto &c = s.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const auto key = std::minmax(c[k], c[(k + 1) % 3]);
            auto it = first.find(key);
            if (it == first.end()) {
                first[key] = t;
                continue;
            }
            const auto &d = s.triangles[it->second];
            const Vec3 n = cross(sub(s.points[c[1]], s.points[c[0]]), sub(s.points[c[2]], s.points[c[0]]));
            const Vec3 m = cross(sub(s.points[d[1]], s.points[d[0]]), sub(s.points[d[2]], s.points[d[0]]));
            if (dot(n, m) < 0.5 * norm(n) * norm(m))
                length += norm(sub(s.points[key.first], s.points[key.second]));
        }
    }
    return length;
}

// What the edges say: every directed edge once (oriented, at most two
// triangles an edge), and closed when every one has its reverse.
struct Edges {
    bool oriented = true;
    long boundary = 0;
};
inline Edges edges(const Surface &s) {
    std::map<std::pair<int, int>, int> directed;
    Edges e;
    for (const auto &c : s.triangles)
        for (int k = 0; k < 3; ++k)
            if (++directed[{c[k], c[(k + 1) % 3]}] > 1) e.oriented = false;
    for (const auto &[edge, count] : directed)
        if (directed.find({edge.second, edge.first}) == directed.end()) ++e.boundary;
    return e;
}

// Signed volume (positive when a closed surface faces outward).
inline double volume(const Surface &s) {
    double v = 0;
    for (const auto &c : s.triangles)
        v += dot(s.points[c[0]], cross(s.points[c[1]], s.points[c[2]])) / 6;
    return v;
}

// The closest point of triangle a, b, c to p (Ericson, Real-Time Collision
// Detection 5.1.5).
inline Vec3 closestOnTriangle(const Vec3 &p, const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    auto add = [](Vec3 x, const Vec3 &y, double f) {
        for (int k = 0; k < 3; ++k) x[k] += f * y[k];
        return x;
    };
    const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const Vec3 bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return add(a, ab, d1 / (d1 - d3));
    const Vec3 cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return add(a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return add(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1 / (va + vb + vc);
    return add(add(a, ab, vb * denom), ac, vc * denom);
}

inline double distanceTo(const Surface &s, const Vec3 &p) {
    double best = INFINITY;
    for (const auto &c : s.triangles)
        best = std::min(best, norm(sub(p, closestOnTriangle(p, s.points[c[0]], s.points[c[1]],
                                                              s.points[c[2]]))));
    return best;
}

// The points of `out` that are not points of `in` (those that moved).
inline std::vector<Vec3> movedPoints(const Surface &in, const Surface &out) {
    std::vector<Vec3> before(in.points.begin(), in.points.end());
    std::sort(before.begin(), before.end());
    std::vector<Vec3> moved;
    for (const auto &p : out.points)
        if (!std::binary_search(before.begin(), before.end(), p)) moved.push_back(p);
    return moved;
}

// The winding number of closed surface `s` about p: the sum of its
// triangles' signed solid angles over 4 pi (Van Oosterom and Strackee), 1
// inside an outward-facing solid, 0 outside.
inline double winding(const Surface &s, const Vec3 &p) {
    double total = 0;
    for (const auto &c : s.triangles) {
        const Vec3 a = sub(s.points[c[0]], p), b = sub(s.points[c[1]], p), d = sub(s.points[c[2]], p);
        const double la = norm(a), lb = norm(b), ld = norm(d);
        const double num = dot(a, cross(b, d));
        const double den = la * lb * ld + dot(a, b) * ld + dot(a, d) * lb + dot(b, d) * la;
        total += 2 * std::atan2(num, den);
    }
    return total / (4 * M_PI);
}

// A binary STL file of `s`, for the slicer.
inline bool writeStl(const Surface &s, const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    char header[80] = "zorvik test solid";
    std::fwrite(header, 1, 80, f);
    const std::uint32_t n = static_cast<std::uint32_t>(s.triangles.size());
    std::fwrite(&n, 4, 1, f);
    for (const auto &c : s.triangles) {
        float rec[12] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) rec[3 + 3 * k + a] = static_cast<float>(s.points[c[k]][a]);
        std::fwrite(rec, 4, 12, f);
        const std::uint16_t attr = 0;
        std::fwrite(&attr, 2, 1, f);
    }
    return std::fclose(f) == 0;
}

}  // namespace solids

#endif
