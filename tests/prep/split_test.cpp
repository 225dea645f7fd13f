// The cutting of long input edges into even pieces before the remesher's
// rounds, on small surfaces built for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "prep/remesh_part.h"
#include "surface/surface.h"

namespace {

using P = std::array<double, 3>;

P sub(const P &a, const P &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P cross(const P &a, const P &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const P &a, const P &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const P &a) { return std::sqrt(dot(a, a)); }

// Each triangle's area vector (half the cross product of its sides).
std::vector<P> areaVectors(const Surface &s) {
    std::vector<P> out;
    for (const auto &t : s.triangles) {
        const P n = cross(sub(s.points[t[1]], s.points[t[0]]), sub(s.points[t[2]], s.points[t[0]]));
        out.push_back({n[0] / 2, n[1] / 2, n[2] / 2});
    }
    return out;
}

// The summed area vector (zero for a closed surface) and the summed areas.
std::pair<P, double> areas(const Surface &s) {
    P sum{0, 0, 0};
    double total = 0;
    for (const P &a : areaVectors(s)) {
        for (int c = 0; c < 3; ++c) sum[c] += a[c];
        total += norm(a);
    }
    return {sum, total};
}

// The signed volume a closed surface holds.
double volume(const Surface &s) {
    double v = 0;
    for (const auto &t : s.triangles)
        v += dot(s.points[t[0]], cross(s.points[t[1]], s.points[t[2]])) / 6;
    return v;
}

Surface tetrahedron() {
    Surface s;
    s.points = {{0, 0, 0}, {9.5, 0, 0}, {0, 7.3, 0}, {0, 0, 12.1}};
    s.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    return s;
}

TEST(SplitLongEdges, SameSurfaceTurnedTheSameWayInEvenPieces) {
    struct Case {
        const char *name;
        Surface in;
        bool closed;
    };
    const double longer = 2, piece = 1;
    std::vector<Case> cases;
    // A strip 100 long and 0.3 wide (a CAD export's long thin pair).
    cases.push_back({"strip", {{{0, 0, 0}, {100, 0, 0}, {100, 0.3, 0}, {0, 0.3, 0}}, {{0, 1, 2}, {0, 2, 3}}}, false});
    // A needle: two long sides, a short one.
    cases.push_back({"needle", {{{0, 0, 0}, {40, 0.2, 0}, {40, -0.1, 0}}, {{0, 2, 1}}}, false});
    // A wide triangle, every side long: points inside it too.
    cases.push_back({"wide", {{{0, 0, 0}, {10, 0, 0}, {3, 8, 0}}, {{0, 1, 2}}}, false});
    // A flat sliver whose three sides are long.
    cases.push_back({"three long sides", {{{0, 0, 0}, {10, 0, 0}, {20, 0.05, 0}}, {{0, 1, 2}}}, false});
    // A wide triangle beside a thin one, sharing a long side, and tilted out
    // of the axes' planes.
    cases.push_back({"wide beside thin",
                     {{{0, 0, 0}, {12, 0, 1}, {6, 0.4, 0.5}, {5, -9, 3}}, {{0, 1, 2}, {0, 3, 1}}},
                     false});
    // One long side and two short ones (a flat sliver on it).
    cases.push_back({"one long side", {{{0, 0, 0}, {9, 0, 0}, {8.5, 0.4, 0}}, {{0, 1, 2}}}, false});
    // A fan of thin triangles around a point, sharing long sides.
    Surface fan;
    fan.points.push_back({0, 0, 0});
    for (int k = 0; k <= 6; ++k) fan.points.push_back({30.4 * std::cos(k * 0.05), 30.4 * std::sin(k * 0.05), 0});
    for (int k = 1; k <= 6; ++k) fan.triangles.push_back({0, k, k + 1});
    cases.push_back({"fan", fan, false});
    // Closed: every edge long and shared.
    cases.push_back({"tetrahedron", tetrahedron(), true});
    // Nothing long: the surface as it was.
    cases.push_back({"short", {{{0, 0, 0}, {1.5, 0, 0}, {0, 1.5, 0}}, {{0, 1, 2}}}, false});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::array<int, 2>> on;
        const Surface out = remeshing::splitLongEdges(c.in, longer, piece, on);
        ASSERT_TRUE(isOrientedManifold(out));
        // The input's points stay where they were, under their indices.
        ASSERT_GE(out.points.size(), c.in.points.size());
        for (std::size_t i = 0; i < c.in.points.size(); ++i) EXPECT_EQ(out.points[i], c.in.points[i]);

        // No triangle of no area, none turned over or folded over another:
        // the areas add up to the input's, and each faces as the input does
        // (for the flat cases, the one normal; for the closed one, the
        // volume holds).
        const auto [inSum, inTotal] = areas(c.in);
        const auto [outSum, outTotal] = areas(out);
        EXPECT_NEAR(outTotal, inTotal, 1e-9 * inTotal);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(outSum[k], inSum[k], 1e-9 * inTotal);
        const SurfaceFigures figures = measureSurface(out);
        EXPECT_EQ(figures.degenerate, 0);
        // No sliver as long as the triangle is wide: no edge is longer than
        // two pieces (nor, here, than `longer`).
        for (const auto &t : out.triangles)
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(norm(sub(out.points[t[k]], out.points[t[(k + 1) % 3]])), 2 * piece + 1e-9);
        if (c.closed) {
            EXPECT_NEAR(volume(out), volume(c.in), 1e-9 * std::abs(volume(c.in)));
        } else {
            const P up = areaVectors(c.in)[0];
            for (const P &a : areaVectors(out)) EXPECT_GT(dot(a, up), 0);
        }

        // Each new point names the input edge it lies on, or none when it
        // lies inside a triangle.
        ASSERT_EQ(on.size(), out.points.size() - c.in.points.size());
        for (std::size_t i = 0; i < on.size(); ++i) {
            const P &p = out.points[c.in.points.size() + i];
            if (on[i][0] < 0) continue;
            const P &pa = c.in.points[on[i][0]], &pb = c.in.points[on[i][1]];
            EXPECT_LT(norm(cross(sub(p, pa), sub(pb, pa))), 1e-9 * dot(sub(pb, pa), sub(pb, pa))) << "point " << i;
        }

        // Every input edge longer than `longer` is cut into equal pieces of
        // at most `piece`; the others stay whole. (Points inside a wide
        // triangle lie on no edge.)
        std::map<std::pair<int, int>, bool> seen;
        for (const auto &t : c.in.triangles)
            for (int k = 0; k < 3; ++k) {
                const int a = std::min(t[k], t[(k + 1) % 3]), b = std::max(t[k], t[(k + 1) % 3]);
                if (seen[{a, b}]) continue;
                seen[{a, b}] = true;
                const P &pa = c.in.points[a], &pb = c.in.points[b];
                const double length = norm(sub(pb, pa));
                std::vector<double> along{0, 1};
                for (std::size_t i = c.in.points.size(); i < out.points.size(); ++i) {
                    const P d = sub(out.points[i], pa);
                    const double s = dot(d, sub(pb, pa)) / (length * length);
                    const P off = sub(d, {s * (pb[0] - pa[0]), s * (pb[1] - pa[1]), s * (pb[2] - pa[2])});
                    if (s > 0 && s < 1 && norm(off) < 1e-9 * length) along.push_back(s);
                }
                std::sort(along.begin(), along.end());
                const std::size_t pieces = along.size() - 1;
                EXPECT_EQ(pieces, length > longer ? static_cast<std::size_t>(std::ceil(length / piece)) : 1u)
                    << "edge " << a << "-" << b;
                for (std::size_t i = 1; i < along.size(); ++i)
                    EXPECT_NEAR((along[i] - along[i - 1]) * length, length / pieces, 1e-9 * length);
            }
    }
}

}  // namespace
