// Polygons cut into triangles: the one cut of every reader that meets faces of
// more than three corners (the import of every format, and the PLY reader of
// zorvik and zorvik-batch), so that one polygon gives the same triangles, in
// the same order, whichever program reads it.
#ifndef ZORVIK_MESH_POLYGON_CUT_H
#define ZORVIK_MESH_POLYGON_CUT_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

// Above this many corners a polygon is cut as a fan: clipping is quadratic to
// cubic in its corners.
constexpr std::size_t kMostClippedCorners = 256;

// Whether two float points are the same, bit for bit (the readers make -0 into
// +0 first, so the two zeros are one).
inline bool sameFloatPoint(const std::array<float, 3> &a, const std::array<float, 3> &b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Cuts a planar polygon (corners c[0..n) of the points that `at(index)`
// gives as std::array<float, 3>, n > 3) into triangles by clipping ears, in
// the plane across the largest component of its Newell normal, so concave
// polygons stay inside their outline. Appends them to `out`; each keeps the
// polygon's winding. Corners at the position of the corner before them add no
// edge and are passed over (a polygon left with fewer than three is cut whole).
// A polygon with no ear left (one that crosses itself, or spans no area) has
// its rest cut as a fan, and so has one of more than kMostClippedCorners
// corners (such polygons are in practice convex caps, for which a fan is
// right). A convex polygon comes out as the fan from its first corner.
template <typename At>
void cutPolygon(At at, const long *c, std::size_t n, std::vector<std::array<long, 3>> &out) {
    double normal[3] = {0, 0, 0};
    for (std::size_t k = 0; k < n; ++k) {
        const std::array<float, 3> fa = at(c[k]), fb = at(c[(k + 1) % n]);
        const double a[3] = {fa[0], fa[1], fa[2]}, b[3] = {fb[0], fb[1], fb[2]};
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int drop = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(normal[a]) > std::fabs(normal[drop])) drop = a;
    const auto iu = static_cast<std::size_t>((drop + 1) % 3), iv = static_cast<std::size_t>((drop + 2) % 3);
    // Seen from the side the normal points to, the polygon turns counter-
    // clockwise in (u, v) when that component is positive.
    const double turn = normal[drop] >= 0 ? 1.0 : -1.0;
    auto cross = [&](long o, long a, long b) {
        const std::array<float, 3> po = at(o), pa = at(a), pb = at(b);
        const double au = pa[iu] - static_cast<double>(po[iu]), av = pa[iv] - static_cast<double>(po[iv]);
        const double bu = pb[iu] - static_cast<double>(po[iu]), bv = pb[iv] - static_cast<double>(po[iv]);
        return turn * (au * bv - av * bu);
    };
    auto same = [&](long x, long y) { return sameFloatPoint(at(x), at(y)); };
    std::vector<long> rest;
    for (std::size_t k = 0; k < n; ++k)
        if (k == 0 || !same(c[k], c[k - 1])) rest.push_back(c[k]);
    while (rest.size() > 1 && same(rest.back(), rest.front())) rest.pop_back();
    if (rest.size() < 3) rest.assign(c, c + n);
    if (normal[drop] != 0 && n <= kMostClippedCorners)
        while (rest.size() > 3) {
            const std::size_t m = rest.size();
            bool clipped = false;
            // From the second corner on, so a convex polygon comes out as the
            // fan from its first corner that writers of quads expect.
            for (std::size_t step = 1; step <= m && !clipped; ++step) {
                const std::size_t k = step % m;
                const long a = rest[(k + m - 1) % m], b = rest[k], d = rest[(k + 1) % m];
                if (cross(a, b, d) <= 0) continue;  // a reflex or flat corner
                bool empty = true;
                for (std::size_t q = 0; q < m && empty; ++q) {
                    const long x = rest[q];
                    // A corner where the outline meets itself (a bridge to a
                    // hole) may sit on the ear's own corners.
                    if (same(x, a) || same(x, b) || same(x, d)) continue;
                    if (cross(a, b, x) >= 0 && cross(b, d, x) >= 0 && cross(d, a, x) >= 0)
                        empty = false;
                }
                if (!empty) continue;
                out.push_back({a, b, d});
                rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
                clipped = true;
            }
            if (!clipped) break;
        }
    for (std::size_t k = 1; k + 1 < rest.size(); ++k) out.push_back({rest[0], rest[k], rest[k + 1]});
}

#endif
