#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>

#include "prep/thin.h"

namespace {

using Point = std::array<double, 3>;

// A grid of nu x nv quads over (u, v) in [0, 1)^2 (or [0, 1] where the grid
// does not wrap round), each cut into two triangles, the points placed by
// `at`.
Surface grid(int nu, int nv, bool wrapU, bool wrapV, const std::function<Point(double, double)> &at) {
    Surface s;
    const int pu = wrapU ? nu : nu + 1, pv = wrapV ? nv : nv + 1;
    for (int j = 0; j < pv; ++j)
        for (int i = 0; i < pu; ++i) s.points.push_back(at(double(i) / nu, double(j) / nv));
    const auto index = [&](int i, int j) { return (j % pv) * pu + (i % pu); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            s.triangles.push_back({a, b, c});
            s.triangles.push_back({a, c, d});
        }
    return s;
}

constexpr double kTau = 2 * std::numbers::pi;

// A torus of radii 1 and 0.3 about the z axis, facing outward.
Surface torus(int nu, int nv) {
    return grid(nu, nv, true, true, [](double u, double v) {
        const double r = 1 + 0.3 * std::cos(kTau * v);
        return Point{r * std::cos(kTau * u), r * std::sin(kTau * u), 0.3 * std::sin(kTau * v)};
    });
}

Point torusNormal(const Point &p) {
    const double rho = std::hypot(p[0], p[1]);
    return {p[0] - p[0] / rho, p[1] - p[1] / rho, p[2]};
}

// A unit square in the plane z = 0 with gentle waves, open at its border.
Surface square(int n) {
    return grid(n, n, false, false, [](double u, double v) {
        return Point{u, v, 0.02 * std::sin(kTau * u) * std::sin(kTau * v)};
    });
}

// The box [0,2] x [0,1] x [0,1] with each face a grid of 2n x n (or n x n)
// quads: twelve creases and eight corners.
Surface box(int n) {
    Surface s;
    const auto face = [&](int nu, int nv, const std::function<Point(double, double)> &at) {
        const Surface f = grid(nu, nv, false, false, at);
        const int base = static_cast<int>(s.points.size());
        s.points.insert(s.points.end(), f.points.begin(), f.points.end());
        for (auto t : f.triangles) s.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    };
    face(2 * n, n, [](double u, double v) { return Point{2 * u, v, 1}; });
    face(2 * n, n, [](double u, double v) { return Point{2 * u, 1 - v, 0}; });
    face(2 * n, n, [](double u, double v) { return Point{2 * u, 0, v}; });
    face(2 * n, n, [](double u, double v) { return Point{2 * u, 1, 1 - v}; });
    face(n, n, [](double u, double v) { return Point{0, 1 - u, v}; });
    face(n, n, [](double u, double v) { return Point{2, u, v}; });
    // Weld the faces' shared edges (1 - u and v may differ in the last bit).
    std::vector<int> same(s.points.size());
    std::map<std::array<long long, 3>, int> first;
    for (std::size_t p = 0; p < s.points.size(); ++p) {
        const Point &q = s.points[p];
        const std::array<long long, 3> key{std::llround(q[0] * 1e6), std::llround(q[1] * 1e6),
                                           std::llround(q[2] * 1e6)};
        same[p] = first.emplace(key, static_cast<int>(p)).first->second;
    }
    for (auto &t : s.triangles)
        for (int &v : t) v = same[static_cast<std::size_t>(v)];
    return s;
}

// Points, edges and triangles, as the Euler characteristic counts them.
long euler(const Surface &s) {
    std::set<std::pair<int, int>> edges;
    std::set<int> points;
    for (auto t : s.triangles)
        for (int k = 0; k < 3; ++k) {
            edges.insert(std::minmax(t[k], t[(k + 1) % 3]));
            points.insert(t[k]);
        }
    return static_cast<long>(points.size()) - static_cast<long>(edges.size()) +
           static_cast<long>(s.triangles.size());
}

// The border's points (on an edge of one triangle), sorted.
std::vector<Point> border(const Surface &s) {
    std::map<std::pair<int, int>, int> count;
    for (auto t : s.triangles)
        for (int k = 0; k < 3; ++k) ++count[std::minmax(t[k], t[(k + 1) % 3])];
    std::vector<Point> out;
    for (const auto &[e, n] : count)
        if (n == 1) {
            out.push_back(s.points[static_cast<std::size_t>(e.first)]);
            out.push_back(s.points[static_cast<std::size_t>(e.second)]);
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Point normal(const Surface &s, const std::array<int, 3> &t) {
    const Point &a = s.points[static_cast<std::size_t>(t[0])], &b = s.points[static_cast<std::size_t>(t[1])],
                &c = s.points[static_cast<std::size_t>(t[2])];
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Whether `points` has one within rounding of `p`.
bool has(const std::vector<Point> &points, const Point &p) {
    return std::any_of(points.begin(), points.end(), [&](const Point &q) {
        return std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]) < 1e-12;
    });
}

// Thinning keeps the topology, the border and the facing, and makes the
// edges about as long as asked: a closed surface with a handle thinned
// nearly to its tube's width, an open wavy square, and an open tube.
TEST(Thin, KeepsTopologyBorderAndFacing) {
    const struct {
        const char *name;
        Surface surface;
        double shortest;
        std::function<Point(const Point &)> outward;  // the smooth surface's normal at a point
        std::vector<Point> corners;
    } cases[] = {
        {"torus", torus(240, 72), 0.12, torusNormal, {}},
        {"square", square(150), 0.05, [](const Point &) { return Point{0, 0, 1}; },
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
        {"tube", grid(200, 60, true, false,
                      [](double u, double v) {
                          return Point{std::cos(kTau * u), std::sin(kTau * u), 2 * v};
                      }),
         0.1, [](const Point &p) { return Point{p[0], p[1], 0}; }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Surface s = c.surface;
        thinSurface(s, c.shortest, 40);
        EXPECT_TRUE(isOrientedManifold(s));
        EXPECT_EQ(euler(s), euler(c.surface));
        // The border is thinned along itself: its points are points of
        // the input's border, and its corners stay.
        const std::vector<Point> rim = border(s), inputRim = border(c.surface);
        if (!inputRim.empty()) {
            EXPECT_LT(rim.size(), inputRim.size() / 2);
        }
        for (const Point &p : rim) EXPECT_TRUE(std::binary_search(inputRim.begin(), inputRim.end(), p));
        for (const Point &p : c.corners) EXPECT_TRUE(has(s.points, p)) << p[0] << " " << p[1];
        const SurfaceFigures before = measureSurface(c.surface), after = measureSurface(s);
        EXPECT_EQ(after.components, 1);
        EXPECT_EQ(after.vertices, static_cast<long>(s.points.size()));  // no unused point left
        EXPECT_LT(after.triangles, before.triangles / 4);
        EXPECT_GT(after.meanEdge, 0.6 * c.shortest);
        EXPECT_NEAR(after.area, before.area, 0.04 * before.area);
        for (auto t : s.triangles) {
            const Point n = normal(s, t);
            const Point &a = s.points[static_cast<std::size_t>(t[0])];
            const Point o = c.outward(a);
            EXPECT_GT(n[0] * o[0] + n[1] * o[1] + n[2] * o[2], 0) << "triangle turned over";
        }
    }
}

// The points on the box's creases do not move and the creases stay
// straight: every point stays on the box's surface, and every corner stays.
TEST(Thin, KeepsCreasesAndCorners) {
    const Surface in = box(40);
    ASSERT_TRUE(isOrientedManifold(in));
    Surface s = in;
    thinSurface(s, 0.2, 40);
    EXPECT_TRUE(isOrientedManifold(s));
    EXPECT_EQ(euler(s), 2);
    EXPECT_LT(s.triangles.size(), in.triangles.size() / 4);
    for (const Point &p : s.points) {
        const double off = std::min({std::abs(p[0]), std::abs(p[0] - 2), std::abs(p[1]),
                                     std::abs(p[1] - 1), std::abs(p[2]), std::abs(p[2] - 1)});
        EXPECT_LT(off, 1e-12) << p[0] << " " << p[1] << " " << p[2];
    }
    for (double x : {0.0, 2.0})
        for (double y : {0.0, 1.0})
            for (double z : {0.0, 1.0})
                EXPECT_TRUE(has(s.points, {x, y, z}));
    EXPECT_NEAR(measureSurface(s).area, 10, 1e-9);
}

// Thinned to a length far beyond their size (and no creases to hold them),
// a tetrahedron stays whole and a torus keeps its hole; a length that is not
// positive: nothing done.
TEST(Thin, BeyondTheSizeAndNoLength) {
    Surface tetrahedron;
    tetrahedron.points = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    tetrahedron.triangles = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    Surface s = tetrahedron;
    thinSurface(s, 100, 180);
    EXPECT_EQ(s.triangles.size(), 4u);
    EXPECT_TRUE(isOrientedManifold(s));
    const Surface in = torus(30, 10);
    s = in;
    thinSurface(s, 100, 180);
    EXPECT_TRUE(isOrientedManifold(s));
    EXPECT_EQ(euler(s), 0);
    EXPECT_GE(s.points.size(), 7u);
    for (double length : {0.0, -1.0, std::nan("")}) {
        s = in;
        thinSurface(s, length, 40);
        EXPECT_EQ(s.points, in.points);
        EXPECT_EQ(s.triangles, in.triangles);
    }
}

}  // namespace
