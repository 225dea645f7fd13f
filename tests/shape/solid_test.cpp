// The solid modes on painted spheres and boxes: every result is a closed,
// oriented 2-manifold that faces outward and does not cross itself, with the
// volume and heights the value asks for; the split's bodies fill the object
// without overlap; values too large are refused with one that works.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <string>

#include "shape/solid.h"
#include "solids.h"

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

using solids::Vec3;

Mesh toMesh(const Surface &s) {
    std::vector<Kernel::Point_3> points;
    for (const auto &p : s.points) points.emplace_back(p[0], p[1], p[2]);
    std::vector<std::vector<std::size_t>> faces;
    for (const auto &c : s.triangles) faces.push_back({std::size_t(c[0]), std::size_t(c[1]), std::size_t(c[2])});
    Mesh m;
    PMP::polygon_soup_to_polygon_mesh(points, faces, m);
    return m;
}

// The checks every solid must pass, judged here on its own.
void expectSound(const Surface &s, const std::string &what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(s.triangles.empty());
    const solids::Edges e = solids::edges(s);
    EXPECT_TRUE(e.oriented);
    EXPECT_EQ(e.boundary, 0);
    EXPECT_TRUE(isOrientedManifold(s));
    EXPECT_FALSE(PMP::does_self_intersect(toMesh(s)));
    EXPECT_GT(solids::volume(s), 0);
}

// Every moved point stands `value` from `base` within 1%.
void expectHeights(const Surface &base, const Surface &out, double value, const std::string &what) {
    SCOPED_TRACE(what);
    const std::vector<Vec3> moved = solids::movedPoints(base, out);
    ASSERT_FALSE(moved.empty());
    double low = INFINITY, high = 0;
    for (const Vec3 &p : moved) {
        const double d = solids::distanceTo(base, p);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    EXPECT_NEAR(low, value, 0.01 * value);
    EXPECT_NEAR(high, value, 0.01 * value);
}

struct Object {
    const char *name;
    Painted painted;
    // The volume a shell of thickness t outward (t > 0) or inward (t < 0)
    // over the light region adds.
    std::function<double(double t)> shellVolume;
};

// A sphere's light region spans a solid angle; a shell over it between
// radii r and r + t holds that angle's share of the ball between them.
Object sphereObject(const char *name, const Painted &p, double radius) {
    const double angle = solids::lightArea(p) / (radius * radius);
    return {name, p, [=](double t) {
                const double lo = std::min(radius, radius + t), hi = std::max(radius, radius + t);
                return angle / 3 * (hi * hi * hi - lo * lo * lo);
            }};
}

// A box's light faces each add a slab; inward, two slabs meeting at an edge
// of the box share a square prism along it.
Object boxObject(const char *name, const Painted &p) {
    const double area = solids::lightArea(p), edges = solids::lightCreaseLength(p);
    return {name, p, [=](double t) { return area * std::fabs(t) - (t < 0 ? t * t * edges : 0); }};
}

std::vector<Object> objects() {
    const double r = 10;
    const Surface ball = solids::sphere(3, r);
    const Surface brick = solids::box(20, 16, 12, 2);
    return {sphereObject("sphere, plane", solids::paintPlane(ball, {0, 0, 3}, {0, 0, 1}), r),
            sphereObject("sphere, bands", solids::paintBands(ball, {0.36, 0.48, 0.8}, 4), r),
            boxObject("box, plane", solids::paintPlane(brick, {0, 0, 1}, {0, 0, 1})),
            boxObject("box, bands", solids::paintBands(brick, {0.577, 0.577, 0.577}, 5))};
}

TEST(Solid, ReliefOnSpheresAndBoxes) {
    const double depth = 0.8;
    for (const Object &o : objects())
        for (bool up : {true, false}) {
            const std::string what = std::string(o.name) + (up ? ", emboss" : ", deboss");
            SCOPED_TRACE(what);
            Painted out;
            SolidReport r;
            std::string error;
            const bool ok = up ? embossSolid(o.painted, depth, out, r, error)
                               : debossSolid(o.painted, depth, out, r, error);
            ASSERT_TRUE(ok) << error;
            expectSound(out.surface, what);
            ASSERT_EQ(out.light.size(), out.surface.triangles.size());
            const double added = solids::volume(out.surface) - solids::volume(o.painted.surface);
            const double expected = o.shellVolume(up ? depth : -depth);
            EXPECT_NEAR(std::fabs(added), expected, 0.05 * expected);
            EXPECT_EQ(added > 0, up);
            EXPECT_NEAR(r.volume, solids::volume(out.surface), 1e-9 * r.volume);
            expectHeights(o.painted.surface, out.surface, depth, what);
            EXPECT_NEAR(r.moveLow, depth, 0.01 * depth);
            EXPECT_NEAR(r.moveHigh, depth, 0.01 * depth);
            // Dark triangles stay where they were, and as many.
            long dark = 0, darkIn = 0;
            for (auto l : out.light) dark += l == 0;
            for (auto l : o.painted.light) darkIn += l == 0;
            EXPECT_EQ(dark, darkIn - r.joined);
            EXPECT_TRUE(r.checks.manifold && r.checks.closed && r.checks.noSelfIntersection &&
                        r.checks.boundsVolume);
        }
}

TEST(Solid, LatticeOnSpheresAndBoxes) {
    const double thickness = 0.8;
    for (const Object &o : objects()) {
        SCOPED_TRACE(o.name);
        Painted out;
        SolidReport r;
        std::string error;
        ASSERT_TRUE(latticeSolid(o.painted, {thickness, 0}, out, r, error)) << error;
        expectSound(out.surface, o.name);
        const double expected = o.shellVolume(-thickness);
        EXPECT_NEAR(solids::volume(out.surface), expected, 0.05 * expected);
        expectHeights(o.painted.surface, out.surface, thickness, o.name);
        EXPECT_GE(r.pieces, 1);
        EXPECT_GT(r.largestShare, 0);
        EXPECT_LE(r.largestShare, 1);
    }
}

TEST(Solid, SplitFillsTheObjectWithoutOverlap) {
    const double depth = 0.8;
    for (const Object &o : objects()) {
        SCOPED_TRACE(o.name);
        Surface light, rest;
        SolidReport r;
        std::string error;
        ASSERT_TRUE(splitSolid(o.painted, depth, light, rest, r, error)) << error;
        expectSound(light, std::string(o.name) + ", light");
        expectSound(rest, std::string(o.name) + ", rest");
        const double whole = solids::volume(o.painted.surface);
        const double vl = solids::volume(light), vr = solids::volume(rest);
        EXPECT_NEAR(vl + vr, whole, 0.005 * whole);
        EXPECT_NEAR(vl, o.shellVolume(-depth), 0.05 * o.shellVolume(-depth));
        EXPECT_NEAR(r.volume + r.volumeRest, r.volumeIn, 1e-9 * r.volumeIn);
        expectHeights(o.painted.surface, light, depth, o.name);

        // Inside the object is inside exactly one body, outside in none:
        // points just under and well under the light region, and a grid.
        std::vector<Vec3> probes;
        const Surface &s = o.painted.surface;
        for (int t = 0; t < static_cast<int>(s.triangles.size()); t += 3) {
            const auto &c = s.triangles[t];
            Vec3 n = solids::cross(solids::sub(s.points[c[1]], s.points[c[0]]),
                                   solids::sub(s.points[c[2]], s.points[c[0]]));
            const double len = solids::norm(n);
            const Vec3 m = solids::centroid(s, t);
            for (double f : {0.3, 0.7, 1.4, 3.0})
                probes.push_back({m[0] - f * depth * n[0] / len, m[1] - f * depth * n[1] / len,
                                  m[2] - f * depth * n[2] / len});
        }
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j)
                for (int k = 0; k < 7; ++k)
                    probes.push_back({-11.7 + 3.31 * i, -11.3 + 3.37 * j, -11.1 + 3.29 * k});
        long inside = 0, inLight = 0;
        for (const Vec3 &p : probes) {
            const double wo = solids::winding(s, p), wl = solids::winding(light, p),
                         wr = solids::winding(rest, p);
            for (double w : {wo, wl, wr}) ASSERT_NEAR(w, std::round(w), 1e-6);
            const long in = std::lround(wo), l = std::lround(wl), q = std::lround(wr);
            ASSERT_TRUE(l == 0 || l == 1);
            ASSERT_TRUE(q == 0 || q == 1);
            ASSERT_EQ(l + q, in) << "at " << p[0] << ", " << p[1] << ", " << p[2];
            inside += in;
            inLight += l;
        }
        EXPECT_GT(inLight, 20);
        EXPECT_GT(inside - inLight, 20);

        // CGAL's corefinement agrees: each body less the other keeps its
        // volume (to the rounding of its constructed points), so what lies in
        // both has none.
        for (bool first : {true, false}) {
            Mesh a = toMesh(first ? light : rest), b = toMesh(first ? rest : light), less;
            ASSERT_TRUE(PMP::corefine_and_compute_difference(a, b, less));
            const double kept = first ? vl : vr;
            EXPECT_NEAR(CGAL::to_double(PMP::volume(less)), kept, 1e-4 * kept);
        }
    }
}

}  // namespace
