// Polygons cut into triangles, for every format's reader.
#include "prep/import_parts.h"

#include <algorithm>
#include <cstdint>

namespace prepimport {

namespace {

constexpr std::size_t kMaxClipped = 256;

}  // namespace

void cutPolygon(const std::vector<FloatPoint> &points, const long *c, std::size_t n,
                std::vector<std::array<long, 3>> &out) {
    auto at = [&](std::size_t k) -> const FloatPoint & {
        return points[static_cast<std::size_t>(c[k])];
    };
    double normal[3] = {0, 0, 0};
    for (std::size_t k = 0; k < n; ++k) {
        const FloatPoint &fa = at(k), &fb = at((k + 1) % n);
        const double a[3] = {fa[0], fa[1], fa[2]}, b[3] = {fb[0], fb[1], fb[2]};
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int drop = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(normal[a]) > std::fabs(normal[drop])) drop = a;
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    // Seen from the side the normal points to, the polygon turns counter-
    // clockwise in (u, v) when that component is positive.
    const double turn = normal[drop] >= 0 ? 1.0 : -1.0;
    auto cross = [&](long o, long a, long b) {
        const FloatPoint &po = points[static_cast<std::size_t>(o)];
        const FloatPoint &pa = points[static_cast<std::size_t>(a)];
        const FloatPoint &pb = points[static_cast<std::size_t>(b)];
        const auto iu = static_cast<std::size_t>(u), iv = static_cast<std::size_t>(v);
        const double au = pa[iu] - static_cast<double>(po[iu]), av = pa[iv] - static_cast<double>(po[iv]);
        const double bu = pb[iu] - static_cast<double>(po[iu]), bv = pb[iv] - static_cast<double>(po[iv]);
        return turn * (au * bv - av * bu);
    };
    // Corners at the position of the corner before them add no edge.
    std::vector<long> rest;
    for (std::size_t k = 0; k < n; ++k)
        if (k == 0 || !samePoint(at(k), at(k - 1))) rest.push_back(c[k]);
    while (rest.size() > 1 && samePoint(points[static_cast<std::size_t>(rest.back())],
                                        points[static_cast<std::size_t>(rest.front())]))
        rest.pop_back();
    if (rest.size() < 3) rest.assign(c, c + n);
    auto same = [&](long x, long y) {
        return samePoint(points[static_cast<std::size_t>(x)], points[static_cast<std::size_t>(y)]);
    };
    if (normal[drop] != 0 && n <= kMaxClipped)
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

}  // namespace prepimport
