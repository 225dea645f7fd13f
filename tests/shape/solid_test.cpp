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
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "shape/solid.h"
#include "solids.h"
#include "surface/edges.h"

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

namespace {

// Counts the groups of triangles joined through shared edges.
long components(const Surface &s) {
    std::vector<int> parent(s.triangles.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
    std::map<std::pair<int, int>, int> first;
    for (int t = 0; t < static_cast<int>(s.triangles.size()); ++t)
        for (int k = 0; k < 3; ++k) {
            const auto key = std::minmax(s.triangles[t][k], s.triangles[t][(k + 1) % 3]);
            auto it = first.find(key);
            if (it == first.end())
                first[key] = t;
            else
                parent[componentRoot(parent, t)] = componentRoot(parent, it->second);
        }
    long n = 0;
    for (int t = 0; t < static_cast<int>(parent.size()); ++t) n += componentRoot(parent, t) == t;
    return n;
}

// Counts the closed loops the hole edges make (each point on a hole's edge
// starts one edge and ends one).
long holeLoops(const Surface &s) {
    std::map<std::pair<int, int>, int> directed;
    for (const auto &c : s.triangles)
        for (int k = 0; k < 3; ++k) directed[{c[k], c[(k + 1) % 3]}] = 1;
    std::map<int, int> next;
    for (const auto &[e, one] : directed)
        if (!directed.count({e.second, e.first})) next[e.second] = e.first;
    long loops = 0;
    std::map<int, int> seen;
    for (const auto &[start, unused] : next) {
        if (seen.count(start)) continue;
        ++loops;
        for (int v = start; !seen.count(v); v = next[v]) seen[v] = 1;
    }
    return loops;
}

TEST(Solid, TooLargeIsRefusedWithAValueThatWorks) {
    struct Case {
        const char *name;
        Painted painted;
        int mode;  // 0 deboss, 1 lattice, 2 split
        double value, limit;  // asked, and what the object allows
    };
    const Surface ball = solids::sphere(3, 10);
    const Surface plate = solids::box(20, 20, 2, 1);
    const Case cases[] = {
        {"deboss beyond a sphere's radius", solids::paintBands(ball, {0, 0, 1}, 4), 0, 15, 10},
        {"lattice thicker than half a plate", solids::paint(plate, [](const Vec3 &) { return true; }), 1, 3, 1},
        // The light region runs 1 down the plate's sides: deeper than that,
        // the shell's inside would have to end above its own border.
        {"split deeper than the light sides", solids::paintPlane(plate, {0, 0, 0}, {0, 0, 1}), 2, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Painted out;
        Surface light, rest;
        SolidReport r;
        std::string error;
        auto run = [&](double v) {
            return c.mode == 0 ? debossSolid(c.painted, v, out, r, error)
                 : c.mode == 1 ? latticeSolid(c.painted, {v, 0}, out, r, error)
                               : splitSolid(c.painted, v, light, rest, r, error);
        };
        ASSERT_FALSE(run(c.value));
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find("too large"), std::string::npos) << error;
        EXPECT_TRUE(out.surface.triangles.empty() && light.triangles.empty() && rest.triangles.empty());
        const double named = r.largestWorking;
        ASSERT_GT(named, 0.5 * c.limit) << error;
        ASSERT_LE(named, c.limit) << error;
        // The value named is the one in the message, and it works.
        EXPECT_EQ(std::strtod(error.substr(error.rfind(' ')).c_str(), nullptr), named) << error;
        ASSERT_TRUE(run(named)) << error;
        if (c.mode == 2) {
            expectSound(light, "light");
            expectSound(rest, "rest");
        } else {
            expectSound(out.surface, c.name);
        }
    }
}

TEST(Solid, UnusableInputIsRefusedInOneLine) {
    const Surface ball = solids::sphere(2, 10);
    const Painted good = solids::paintPlane(ball, {0, 0, 0}, {0, 0, 1});
    Painted shortFlags = good;
    shortFlags.light.pop_back();
    Painted dark = solids::paint(ball, [](const Vec3 &) { return false; });
    Painted flat = good;  // a triangle whose corners lie on one line
    flat.surface.points.push_back({0, 0, 20});
    flat.surface.points.push_back({0, 0, 21});
    flat.surface.points.push_back({0, 0, 22});
    const int n = static_cast<int>(flat.surface.points.size());
    flat.surface.triangles.push_back({n - 3, n - 2, n - 1});
    flat.light.push_back(1);
    Painted fin = good;  // a third triangle on an edge
    fin.surface.points.push_back({0, 0, 30});
    const auto e = fin.surface.triangles[0];
    fin.surface.triangles.push_back({e[0], e[1], static_cast<int>(fin.surface.points.size()) - 1});
    fin.light.push_back(0);
    // A second ball touching the first at one point, which both share: the
    // first's point 0, where the second's point 3 (its opposite) would be.
    Painted pinched = good;
    {
        const Vec3 p0 = ball.points[0];
        const int n0 = static_cast<int>(pinched.surface.points.size());
        std::vector<int> index(ball.points.size());
        for (std::size_t k = 0; k < ball.points.size(); ++k) {
            if (k == 3) {
                index[k] = 0;
                continue;
            }
            index[k] = static_cast<int>(pinched.surface.points.size());
            const Vec3 &q = ball.points[k];
            pinched.surface.points.push_back({q[0] + 2 * p0[0], q[1] + 2 * p0[1], q[2] + 2 * p0[2]});
        }
        for (const auto &c : ball.triangles) {
            pinched.surface.triangles.push_back({index[c[0]], index[c[1]], index[c[2]]});
            pinched.light.push_back(0);
        }
        ASSERT_GT(static_cast<int>(pinched.surface.points.size()), n0);
    }
    char pinchedAt[160];
    std::snprintf(pinchedAt, sizeof pinchedAt, "point 0 at (%.4g, %.4g, %.4g) form more than one fan",
                  ball.points[0][0], ball.points[0][1], ball.points[0][2]);
    Painted outOfRange = good;
    outOfRange.surface.triangles[5][1] = 100000;
    Painted open = good;  // a hole
    open.surface.triangles.erase(open.surface.triangles.begin() + 10);
    open.light.erase(open.light.begin() + 10);

    struct Case {
        const char *name;
        const Painted *painted;
        int mode;  // 0 emboss, 1 lattice, 2 split
        double value;
        const char *says;
    };
    const Case cases[] = {
        {"flags and triangles disagree", &shortFlags, 0, 1, "light flags"},
        {"nothing light", &dark, 1, 1, "nothing is light"},
        {"a triangle of no area", &flat, 0, 1, "has no area"},
        {"three triangles on an edge", &fin, 1, 1, "not an oriented 2-manifold"},
        {"two parts touching at a point", &pinched, 0, 1, pinchedAt},
        {"a corner out of range", &outOfRange, 2, 1, "names point 100000"},
        {"split of an open surface", &open, 2, 1, "needs a closed surface"},
        {"zero depth", &good, 0, 0, "positive number"},
        {"negative thickness", &good, 1, -1, "positive number"},
        {"depth not a number", &good, 2, NAN, "positive number"},
        {"infinite depth", &good, 0, INFINITY, "positive number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Painted out;
        Surface light, rest;
        SolidReport r;
        std::string error;
        const bool ok = c.mode == 0   ? embossSolid(*c.painted, c.value, out, r, error)
                        : c.mode == 1 ? latticeSolid(*c.painted, {c.value, 0}, out, r, error)
                                      : splitSolid(*c.painted, c.value, light, rest, r, error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(out.surface.triangles.empty() && light.triangles.empty() && rest.triangles.empty());
    }
}

// Two light squares of a box's face that touch only at a corner: joined, so
// the lattice is one piece and a sound solid.
TEST(Solid, LightRegionsTouchingAtACornerAreJoined) {
    const Surface brick = solids::box(8, 8, 8, 2);
    const Painted p = solids::paint(brick, [](const Vec3 &c) {
        return c[2] > 3.9 && ((c[0] > -2 && c[0] < 0 && c[1] > -2 && c[1] < 0) ||
                              (c[0] > 0 && c[0] < 2 && c[1] > 0 && c[1] < 2));
    });
    for (bool lattice : {true, false}) {
        Painted out;
        SolidReport r;
        std::string error;
        ASSERT_TRUE(lattice ? latticeSolid(p, {0.5, 0}, out, r, error) : embossSolid(p, 0.5, out, r, error))
            << error;
        // One of the two dark squares at the corner turns light (its one or
        // two triangles there).
        EXPECT_GE(r.joined, 1);
        EXPECT_LE(r.joined, 2);
        expectSound(out.surface, lattice ? "lattice" : "emboss");
        if (lattice) {
            EXPECT_EQ(r.pieces, 1);
        }
    }
}

TEST(Solid, LatticePiecesAndTheSmallOnesDropped) {
    const Surface ball = solids::sphere(3, 10);
    const Painted bands = solids::paintBands(ball, {0, 0, 1}, 3);
    // The light pieces and their areas, found here from the paint.
    Surface lightOnly;
    lightOnly.points = ball.points;
    std::vector<double> areas;
    for (int t = 0; t < static_cast<int>(ball.triangles.size()); ++t)
        if (bands.light[t]) lightOnly.triangles.push_back(ball.triangles[t]);
    Painted out;
    SolidReport r;
    std::string error;
    ASSERT_TRUE(latticeSolid(bands, {0.5, 0}, out, r, error)) << error;
    EXPECT_EQ(r.pieces, components(lightOnly));
    EXPECT_EQ(components(out.surface), r.pieces);  // each piece one closed shell
    ASSERT_GE(r.pieces, 3);

    // The caps at the poles are the smallest pieces: a minimum between
    // their area and the bands' drops them.
    const double total = solids::lightArea(bands);
    const double minPiece = 0.6 * total / r.pieces;
    Painted fewer;
    SolidReport rf;
    ASSERT_TRUE(latticeSolid(bands, {0.5, minPiece}, fewer, rf, error)) << error;
    EXPECT_GE(rf.piecesDropped, 1);
    EXPECT_EQ(rf.pieces + rf.piecesDropped, r.pieces);
    EXPECT_EQ(components(fewer.surface), rf.pieces);
    EXPECT_LT(rf.droppedArea, rf.piecesDropped * minPiece);
    EXPECT_GT(rf.largestShare, r.largestShare);
    EXPECT_NEAR(solids::volume(fewer.surface) / solids::volume(out.surface),
                (total - rf.droppedArea) / total, 0.03);
    expectSound(fewer.surface, "fewer pieces");

    Painted none;
    EXPECT_FALSE(latticeSolid(bands, {0.5, total}, none, rf, error));
    EXPECT_NE(error.find("every light piece is smaller"), std::string::npos) << error;

    // An entirely light sphere: a hollow ball, its inside facing inward.
    const Painted all = solids::paint(ball, [](const Vec3 &) { return true; });
    ASSERT_TRUE(latticeSolid(all, {2, 0}, out, r, error)) << error;
    expectSound(out.surface, "hollow ball");
    EXPECT_EQ(components(out.surface), 2);
    EXPECT_EQ(r.pieces, 1);
    EXPECT_DOUBLE_EQ(r.largestShare, 1);
    const double outer = solids::volume(ball);
    EXPECT_NEAR(solids::volume(out.surface), outer * (1 - std::pow(0.8, 3)), 0.02 * outer);
}

// An open surface keeps its holes: a relief of a sphere with its top cut
// off has one hole, like the input, and is sound but for it.
TEST(Solid, ReliefOfAnOpenSurfaceKeepsItsHoles) {
    Surface cut = solids::sphere(3, 10);
    std::vector<std::array<int, 3>> kept;
    for (int t = 0; t < static_cast<int>(cut.triangles.size()); ++t)
        if (solids::centroid(cut, t)[2] < 7) kept.push_back(cut.triangles[t]);
    cut.triangles = kept;
    // Light bands that run into the hole.
    const Painted p = solids::paintBands(cut, {1, 0, 0}, 4);
    ASSERT_EQ(holeLoops(cut), 1);
    for (bool up : {true, false}) {
        Painted out;
        SolidReport r;
        std::string error;
        ASSERT_TRUE(up ? embossSolid(p, 0.8, out, r, error) : debossSolid(p, 0.8, out, r, error)) << error;
        EXPECT_TRUE(solids::edges(out.surface).oriented);
        EXPECT_TRUE(isOrientedManifold(out.surface));
        EXPECT_FALSE(PMP::does_self_intersect(toMesh(out.surface)));
        EXPECT_EQ(holeLoops(out.surface), 1);
        EXPECT_FALSE(r.checks.closed);
        EXPECT_TRUE(r.checks.manifold && r.checks.noSelfIntersection);
        expectHeights(p.surface, out.surface, 0.8, up ? "emboss" : "deboss");
    }
    // A lattice of it is closed all the same: walls run along the hole too.
    Painted out;
    SolidReport r;
    std::string error;
    ASSERT_TRUE(latticeSolid(p, {0.8, 0}, out, r, error)) << error;
    expectSound(out.surface, "lattice of an open surface");
}

// Inward past a box's edges by several cells: the moved copy is evened out
// where it would fold, and everything still stands the value from the box.
// The border runs across the middle of a row of squares, so it zigzags
// through their diagonals and over the box's upright edges.
TEST(Solid, DeepIntoABoxPastItsEdges) {
    const Painted p = solids::paintPlane(solids::box(20, 16, 12, 0.5), {0, 0, 1.25}, {0, 0, 1});
    const double value = 3;  // six cells
    Painted out;
    SolidReport r;
    std::string error;
    ASSERT_TRUE(latticeSolid(p, {value, 0}, out, r, error)) << error;
    EXPECT_GT(r.untangled, 0);
    expectSound(out.surface, "lattice");
    expectHeights(p.surface, out.surface, value, "lattice");
    Surface light, rest;
    ASSERT_TRUE(splitSolid(p, value, light, rest, r, error)) << error;
    expectSound(light, "light");
    expectSound(rest, "rest");
    EXPECT_NEAR(solids::volume(light) + solids::volume(rest), solids::volume(p.surface),
                1e-9 * solids::volume(p.surface));
}

// A double cone whose top apex sits in a crumpled fan: its ring rises above
// the apex on one side and falls far below it on others, so that the normal
// of the fan (each triangle weighted by its angle at the apex) leaves one of
// the triangles behind it. Moving the apex along that normal turns the
// triangle's moved copy over at any value, however small; a direction that
// faces every triangle of the fan exists (about 69 degrees from each at
// most), and the modes must find it.
TEST(Solid, ApexOfACrumpledFanMovesSoThatItFacesEveryTriangle) {
    Surface s;
    s.points = {{0, 0, 0.3}, {0, 0, -3}};
    const double angle[] = {0.29, 2.283, 2.299, 3.398, 5.244, 5.561};
    const double z[] = {-0.112, -0.105, -0.592, 0.869, -1.485, -0.841};
    for (int i = 0; i < 6; ++i) s.points.push_back({std::cos(angle[i]), std::sin(angle[i]), z[i]});
    for (int i = 0; i < 6; ++i) {
        const int a = 2 + i, b = 2 + (i + 1) % 6;
        s.triangles.push_back({0, a, b});
        s.triangles.push_back({1, b, a});
    }
    // The fault this guards against: the apex's angle-weighted normal.
    solids::Vec3 normal{0, 0, 0};
    double worst = 1;
    for (int i = 0; i < 6; ++i) {
        const solids::Vec3 u = solids::sub(s.points[2 + i], s.points[0]);
        const solids::Vec3 w = solids::sub(s.points[2 + (i + 1) % 6], s.points[0]);
        const solids::Vec3 n = solids::cross(u, w);
        const double a = std::acos(solids::dot(u, w) / (solids::norm(u) * solids::norm(w)));
        for (int k = 0; k < 3; ++k) normal[k] += a * n[k] / solids::norm(n);
    }
    for (int i = 0; i < 6; ++i) {
        const solids::Vec3 n = solids::cross(solids::sub(s.points[2 + i], s.points[0]),
                                             solids::sub(s.points[2 + (i + 1) % 6], s.points[0]));
        worst = std::min(worst, solids::dot(normal, n) / (solids::norm(normal) * solids::norm(n)));
    }
    ASSERT_LT(worst, -0.2);

    // Every way of painting the apex's six triangles (the cone below dark),
    // at values far below the object's size and curvature elsewhere.
    Painted p = solids::paint(s, [](const solids::Vec3 &) { return false; });
    for (int mask = 1; mask < 64; ++mask)
        for (double value : {0.001, 0.01}) {
            for (int i = 0; i < 6; ++i) p.light[2 * i] = (mask >> i) & 1;
            const std::string what = "apex triangles " + std::to_string(mask) + ", value " + std::to_string(value);
            SCOPED_TRACE(what);
            Painted out;
            SolidReport r;
            std::string error;
            ASSERT_TRUE(embossSolid(p, value, out, r, error)) << error;
            expectSound(out.surface, what + ", emboss");
            ASSERT_TRUE(debossSolid(p, value, out, r, error)) << error;
            expectSound(out.surface, what + ", deboss");
            ASSERT_TRUE(latticeSolid(p, {value, 0}, out, r, error)) << error;
            expectSound(out.surface, what + ", lattice");
        }
}

}  // namespace
