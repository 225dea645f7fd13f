/*
 * Checks that repairSurface turns damaged triangle meshes into consistently oriented 2-manifolds,
 * reports what it changed, and refuses input that leaves no triangle. Small hand-built meshes,
 * derived from one tetrahedron or written out point by point, go in with the counts and sizes
 * expected afterwards. Repair works in place, so each test looks at the same surface object it
 * passed in. The results are judged by measureSurface and also by independent checks of edge
 * directions, fans and enclosed volume written here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "prep/repair.h"

namespace {

// A regular tetrahedron, faces turned outward, moved by (dx, 0, 0) and scaled.
Surface tetrahedron(double dx = 0, double scale = 1) {
    Surface s;
    s.points = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    for (auto &p : s.points) {
        // Scaled before the shift, so dx is the centre's x whatever the scale: tetrahedron(10,
        // 0.1) spans x from 9.9 to 10.1.
        for (double &x : p) x *= scale;
        p[0] += dx;
    }
    s.triangles = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    return s;
}

void append(Surface &s, const Surface &t) {
    // Taken before the points go in: it is the index the first appended point gets. Appending to a
    // tetrahedron turns {0, 1, 2} into {4, 5, 6}. The two surfaces must be different objects,
    // since a vector can't insert its own range.
    const int base = static_cast<int>(s.points.size());
    s.points.insert(s.points.end(), t.points.begin(), t.points.end());
    for (auto c : t.triangles) s.triangles.push_back({c[0] + base, c[1] + base, c[2] + base});
}

// Every directed edge at most once and every edge in at most two triangles:
// a consistently oriented 2-manifold (corners with one fan are checked by
// the fan count below).
bool orientedManifold(const Surface &s) {
    // Counting directions covers both rules: an edge has only two, so a third triangle on it must
    // repeat one, and so must two neighbours turned against each other. A border edge is used once
    // and passes.
    std::map<std::pair<int, int>, int> directed;
    for (auto t : s.triangles)
        for (int k = 0; k < 3; ++k)
            if (++directed[{t[k], t[(k + 1) % 3]}] > 1) return false;
    return true;
}

// Every corner's triangles form one fan (joined through shared edges).
bool singleFans(const Surface &s) {
    std::map<int, std::vector<std::array<int, 3>>> around;
    for (auto t : s.triangles)
        for (int v : t) around[v].push_back(t);
    for (auto &[v, tris] : around) {
        // Each triangle starts as its own group, and neighbours take the smaller of their two
        // numbers. Only the pair is renumbered, not their whole groups, so passes repeat until one
        // changes nothing; the numbers only fall, so this ends.
        std::vector<int> group(tris.size());
        for (std::size_t i = 0; i < tris.size(); ++i) group[i] = static_cast<int>(i);
        bool changed = true;
        while (changed) {
            changed = false;
            for (std::size_t i = 0; i < tris.size(); ++i)
                for (std::size_t j = 0; j < tris.size(); ++j) {
                    int shared = 0;
                    for (int a : tris[i])
                        for (int b : tris[j]) shared += a == b;
                    // Both triangles hold v, so two shared corners mean a shared edge at v. One
                    // shared corner is mere touching at v and joins nothing.
                    if (i != j && shared == 2 && group[i] != group[j]) {
                        const int g = std::min(group[i], group[j]);
                        group[i] = group[j] = g;
                        changed = true;
                    }
                }
        }
        if (std::count(group.begin(), group.end(), group[0]) != static_cast<long>(group.size()))
            return false;
    }
    return true;
}

// Sums the signed volumes of the tetrahedra from the origin to each triangle. For a closed surface
// the sum doesn't depend on where the origin lies, and it is positive when the faces turn outward:
// 8/3 for the unscaled tetrahedron. It says nothing useful about an open surface.
double signedVolume(const Surface &s) {
    double v = 0;
    for (auto t : s.triangles) {
        const auto &a = s.points[t[0]], &b = s.points[t[1]], &c = s.points[t[2]];
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
    }
    return v;
}

// One row of the table: the input, the counts repair should report, and the size of the surface
// after repair, not before.
struct Case {
    const char *name;
    Surface input;
    RepairCounts expected;
    long triangles, points, components, boundaryEdges;
};

RepairCounts counts(long repeated, long zero, long dup, long nmEdges, long nmVertices, long added,
                    long reoriented, long partsDropped = 0, long partTriangles = 0) {
    RepairCounts c;
    c.repeatedCorner = repeated, c.zeroArea = zero, c.duplicate = dup;
    c.nonManifoldEdges = nmEdges, c.nonManifoldVertices = nmVertices, c.verticesAdded = added;
    c.reoriented = reoriented, c.componentsDropped = partsDropped;
    c.componentTriangles = partTriangles;
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"clean", tetrahedron(), counts(0, 0, 0, 0, 0, 0, 0), 4, 4, 1, 0});
    {
        Surface s = tetrahedron();
        for (auto &t : s.triangles) std::swap(t[1], t[2]);
        out.push_back({"insideOut", s, counts(0, 0, 0, 0, 0, 0, 4), 4, 4, 1, 0});
    }
    {
        Surface s = tetrahedron();
        s.points.push_back({0, 0, 1});  // 4: on the line from 0 to 3
        s.triangles.push_back({0, 0, 1});
        s.triangles.push_back({2, 3, 3});
        s.triangles.push_back({0, 4, 3});  // corners on one line
        s.triangles.push_back({0, 1, 2});  // same as the first
        s.triangles.push_back({1, 0, 2});  // the same corners turned
        s.triangles.push_back({2, 0, 1});  // the same corners rotated
        out.push_back({"dropped", s, counts(2, 1, 3, 0, 0, 0, 0), 4, 4, 1, 0});
    }
    {
        // A fin: a fifth point with a triangle on edge 0-1.
        Surface s = tetrahedron();
        // Edge 0-1 now has three triangles. The fin is split off with its own copies of corners 0
        // and 1, so 5 points become 7, and its three edges are the only border; the tetrahedron
        // stays closed.
        s.points.push_back({3, 3, 0});
        s.triangles.push_back({0, 4, 1});
        Case c{"fin", s, counts(0, 0, 0, 1, 2, 2, 0), 5, 7, 2, 3};
        out.push_back(c);
    }
    {
        // Two tetrahedra touching at one corner: the second's corner
        // (1, 1, -1) is replaced by the first's (1, 1, 1), which keeps it
        // facing outward; the point it leaves is used by nothing.
        Surface s = tetrahedron();
        append(s, tetrahedron(2));
        for (auto &c : s.triangles)
            for (int &v : c)
                if (v == 6) v = 0;
        // Still 8 points: the shared corner is doubled, and the abandoned point 6 is removed.
        out.push_back({"bowtie", s, counts(0, 0, 0, 0, 1, 1, 0), 8, 8, 2, 0});
    }
    {
        // An open strip of two squares, one of its four triangles turned
        // against the others: that one is turned back, the border stays.
        Surface s;
        s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
        // The third triangle is the odd one: it runs 1 to 5, as its neighbour does. The expected
        // count of 1 means the minority is turned, not the other three.
        s.triangles = {{0, 1, 2}, {0, 2, 3}, {1, 5, 4}, {1, 5, 2}};
        out.push_back({"openStrip", s, counts(0, 0, 0, 0, 0, 0, 1), 4, 6, 1, 6});
    }
    {
        // A speck of 1/100 the area beside a tetrahedron.
        Surface s = tetrahedron();
        append(s, tetrahedron(10, 0.1));
        Case c{"speck", s, counts(0, 0, 0, 0, 0, 0, 0, 1, 4), 4, 4, 1, 0};
        out.push_back(c);
    }
    return out;
}

TEST(Repair, TableOfCases) {
    for (Case &c : cases()) {
        SCOPED_TRACE(c.name);
        RepairOptions o;
        // The speck's area share is about 0.01, below 0.05, so it goes. The other cases keep the
        // default options and must lose no component, not even the fin's single triangle.
        if (std::string(c.name) == "speck") o.minComponentShare = 0.05;
        RepairCounts got;
        std::string error;
        ASSERT_TRUE(repairSurface(c.input, o, got, error)) << error;
        EXPECT_EQ(got.repeatedCorner, c.expected.repeatedCorner);
        EXPECT_EQ(got.zeroArea, c.expected.zeroArea);
        EXPECT_EQ(got.duplicate, c.expected.duplicate);
        EXPECT_EQ(got.nonManifoldEdges, c.expected.nonManifoldEdges);
        EXPECT_EQ(got.nonManifoldVertices, c.expected.nonManifoldVertices);
        EXPECT_EQ(got.verticesAdded, c.expected.verticesAdded);
        EXPECT_EQ(got.reoriented, c.expected.reoriented);
        EXPECT_EQ(got.componentsDropped, c.expected.componentsDropped);
        EXPECT_EQ(got.componentTriangles, c.expected.componentTriangles);
        const SurfaceFigures f = measureSurface(c.input);
        EXPECT_EQ(f.triangles, c.triangles);
        EXPECT_EQ(static_cast<long>(c.input.points.size()), c.points);
        EXPECT_EQ(f.vertices, c.points);  // no unused point is left
        EXPECT_EQ(f.components, c.components);
        EXPECT_EQ(f.boundaryEdges, c.boundaryEdges);
        EXPECT_EQ(f.nonManifoldEdges, 0);
        EXPECT_EQ(f.degenerate, 0);
        EXPECT_TRUE(orientedManifold(c.input));
        EXPECT_TRUE(singleFans(c.input));
    }
}

TEST(Repair, ClosedComponentsFaceOutward) {
    Surface s = tetrahedron(5);
    // Swapping two corners turns every face inward, so the volume starts at -8/3. With the centre
    // at x = 5 the origin is outside, and single faces add terms of either sign; only the sum
    // tells.
    for (auto &t : s.triangles) std::swap(t[0], t[1]);
    RepairCounts got;
    std::string error;
    ASSERT_TRUE(repairSurface(s, RepairOptions(), got, error));
    EXPECT_GT(signedVolume(s), 0);
}

TEST(Repair, MoebiusStripIsCutOpenAndOriented) {
    // A strip of 8 quads whose ends join with a half twist.
    Surface s;
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        const double u = 2 * M_PI * i / n;
        for (double w : {-0.3, 0.3}) {
            // The angle u / 2 gains only half a turn around the ring, so the side w = -0.3 arrives
            // where w = 0.3 began, at radius 1.3.
            const double r = 1 + w * std::cos(u / 2);
            s.points.push_back({r * std::cos(u), r * std::sin(u), w * std::sin(u / 2)});
        }
    }
    for (int i = 0; i < n; ++i) {
        const int a = 2 * i, b = 2 * i + 1;
        int c = 2 * (i + 1), d = 2 * (i + 1) + 1;
        // Joins the last quad to points 1 and 0, crossed over; the plain formula would give 16 and
        // 17, past the 16 points. Quad 7 then runs 1 to 0, as quad 0 already does.
        if (i == n - 1) c = 1, d = 0;  // the twist
        s.triangles.push_back({a, c, b});
        s.triangles.push_back({b, c, d});
    }
    ASSERT_FALSE(orientedManifold(s));  // no orientation of the input agrees everywhere...
    RepairCounts got;
    std::string error;
    ASSERT_TRUE(repairSurface(s, RepairOptions(), got, error));
    EXPECT_TRUE(orientedManifold(s));
    EXPECT_TRUE(singleFans(s));
    // Cutting the strip open needs copies of points along the cut, while all 16 triangles stay.
    EXPECT_GT(got.verticesAdded, 0);
    EXPECT_EQ(measureSurface(s).triangles, 2 * n);
}

TEST(Repair, RefusesWhatLeavesNothing) {
    struct Empty {
        const char *name;
        Surface s;
        double share;
        const char *says;
    };
    Surface line;
    line.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    line.triangles = {{0, 1, 2}, {0, 0, 1}};
    Surface none;
    none.points = {{0, 0, 0}};
    // The share of 1.5 can't be met: a lone component holds the whole area, a share of 1.
    std::vector<Empty> table = {{"degenerate", line, 0, "no triangle is left after repair (1 with "
                                                        "a repeated corner, 1 of zero area"},
                                {"noTriangles", none, 0, "the surface has no triangles"},
                                {"allBelowShare", tetrahedron(), 1.5, "no triangle is left"}};
    for (Empty &e : table) {
        SCOPED_TRACE(e.name);
        RepairOptions o;
        o.minComponentShare = e.share;
        RepairCounts got;
        std::string error;
        EXPECT_FALSE(repairSurface(e.s, o, got, error));
        // Searching backwards from position 0 matches only at the start, so the table gives just
        // the beginning of each message.
        EXPECT_EQ(error.rfind(e.says, 0), 0u) << error;
        EXPECT_TRUE(e.s.triangles.empty());
    }
}

}  // namespace
