// The geometry kernel's shared pieces: vector arithmetic, the edge table,
// fans and components, and the measures over a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "surface/edges.h"
#include "surface/geometry.h"
#include "surface/vec3.h"

namespace {

using Triangles = std::vector<std::array<int, 3>>;

TEST(Vec3, UnitsAndTheirZeroCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto f : {unit, unitByDivision}) {
        const Vec3 u = f({3, 4, 0});
        EXPECT_DOUBLE_EQ(u[0], 0.6);
        EXPECT_DOUBLE_EQ(u[1], 0.8);
        EXPECT_EQ(u[2], 0);
        EXPECT_EQ(f({0, 0, 0}), (Vec3{0, 0, 0}));
        EXPECT_EQ(f({nan, 1, 0}), (Vec3{0, 0, 0}));
    }
    // The two roundings are not the same operation: 1 / 3 * 3 is not 3 / 3
    // in the last bit for every length, and callers depend on which.
    bool differ = false;
    for (double x = 1; x < 200 && !differ; ++x) differ = unit({x, 1, 1}) != unitByDivision({x, 1, 1});
    EXPECT_TRUE(differ);
}

TEST(Vec3, TriangleMeasures) {
    const Vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 3, 0};
    EXPECT_EQ(triangleNormal(a, b, c), (Vec3{0, 0, 6}));
    EXPECT_EQ(triangleNormal(a, c, b), (Vec3{0, 0, -6}));
    EXPECT_EQ(twiceArea(a, b, c), 6);
    EXPECT_EQ(along(a, b, 0.25), (Vec3{0.5, 0, 0}));
    EXPECT_EQ(inPlane({1, 2, 3}, {0, 0, 1}), (Vec3{1, 2, 0}));
    EXPECT_EQ(squaredDistance(b, c), 13);
}

// Two triangles on edge 1-2, a third on it from the other side of a fin
// (three on one edge), and one naming point 5 twice.
TEST(EdgeTable, AcrossBordersFinsAndRepeatedCorners) {
    {
        const Triangles two{{0, 1, 2}, {2, 1, 3}};
        const EdgeTable e = edgeTable(two);
        EXPECT_EQ(e.ends.size(), 5u);
        EXPECT_EQ(e.across(0, 1), 1);  // side 1-2 of triangle 0
        EXPECT_EQ(e.across(1, 0), 0);  // side 2-1 of triangle 1
        EXPECT_EQ(e.across(0, 0), -1);
        EXPECT_EQ(e.across(1, 1), -1);
        const auto shared = static_cast<std::size_t>(e.side[1]);
        EXPECT_EQ(e.ends[shared], (std::array<int, 2>{1, 2}));
        EXPECT_EQ(e.cells[shared], (std::array<int, 2>{0, 1}));
        EXPECT_EQ(e.count[shared], 2);
        for (std::size_t i = 1; i < e.ends.size(); ++i)  // in edge key order
            EXPECT_LT(edgeKey(e.ends[i - 1][0], e.ends[i - 1][1]), edgeKey(e.ends[i][0], e.ends[i][1]));
    }
    {
        const Triangles fin{{0, 1, 2}, {2, 1, 3}, {1, 2, 4}};
        const EdgeTable e = edgeTable(fin);
        EXPECT_EQ(e.count[static_cast<std::size_t>(e.side[1])], 3);
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(e.across(t, k), -1) << t << " " << k;
    }
    {
        // Sides 1 and 2 of triangle 0 both lie on edge 5-6: it is its own
        // neighbour there; side 0 (5 to itself) is an edge of one side.
        const Triangles repeated{{5, 5, 6}};
        const EdgeTable e = edgeTable(repeated);
        EXPECT_EQ(e.ends.size(), 2u);
        EXPECT_EQ(e.across(0, 1), 0);
        EXPECT_EQ(e.across(0, 2), 0);
        EXPECT_EQ(e.across(0, 0), -1);
        EXPECT_EQ(e.ends[static_cast<std::size_t>(e.side[0])], (std::array<int, 2>{5, 5}));
    }
}

TEST(Fans, TrianglesAroundEachPointInOrder) {
    const Triangles t{{0, 1, 2}, {2, 1, 3}, {3, 3, 0}};
    const Fans f = fansOf(5, t);
    ASSERT_EQ(f.start.size(), 6u);
    auto around = [&](int v) {
        return std::vector<int>(f.cells.begin() + f.start[static_cast<std::size_t>(v)],
                                f.cells.begin() + f.start[static_cast<std::size_t>(v) + 1]);
    };
    EXPECT_EQ(around(0), (std::vector<int>{0, 2}));
    EXPECT_EQ(around(1), (std::vector<int>{0, 1}));
    EXPECT_EQ(around(3), (std::vector<int>{1, 2, 2}));  // named twice by triangle 2
    EXPECT_TRUE(around(4).empty());                     // unused
}

TEST(Components, SmallestIndexIsTheRoot) {
    // Points 4 and 1 joined through a triangle with 6; 0, 3, 5 through
    // another; 2 alone.
    const Triangles t{{6, 4, 1}, {5, 3, 0}};
    EXPECT_EQ(pointComponents(7, t), (std::vector<int>{0, 1, 2, 0, 1, 0, 1}));
    std::vector<int> parent{0, 1, 2, 3};
    joinComponents(parent, 3, 2);
    joinComponents(parent, 1, 3);
    EXPECT_EQ(componentRoot(parent, 3), 1);
    EXPECT_EQ(componentRoot(parent, 2), 1);
    EXPECT_EQ(componentRoot(parent, 0), 0);
}

TEST(Geometry, CornerAngle) {
    const double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(cornerAngle({0, 0, 0}, {1, 0, 0}, {0, 5, 0}), pi / 2);
    EXPECT_DOUBLE_EQ(cornerAngle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), pi / 4);
    EXPECT_DOUBLE_EQ(cornerAngle({0, 0, 0}, {1, 0, 0}, {-2, 0, 0}), pi);
    EXPECT_EQ(cornerAngle({0, 0, 0}, {0, 0, 0}, {1, 0, 0}), 0);  // a side of no length
}

// The corner of a cube at the origin, three unit faces around it, each cut
// into two triangles: at the corner the angle weighting gives each face its
// quarter turn, the area weighting its area.
TEST(Geometry, VertexNormalSumsByWeight) {
    const std::vector<Vec3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    // Outward (away from the cube at x, y, z > 0): normals -z, -x, -y.
    const Triangles t{{0, 2, 4}, {0, 4, 1}, {0, 3, 5}, {0, 5, 2}, {0, 1, 6}, {0, 6, 3}};
    std::vector<Vec3> n;
    std::vector<double> area;
    for (const auto &c : t) {
        const Vec3 twice = triangleNormal(p[c[0]], p[c[1]], p[c[2]]);
        n.push_back(unit(twice));
        area.push_back(norm(twice) / 2);
    }
    const std::vector<Vec3> byAngle = vertexNormalSums(p, t, n, NormalWeight::angle);
    const double quarter = std::numbers::pi / 4;
    for (double x : byAngle[0]) EXPECT_NEAR(x, -2 * quarter, 1e-15);
    const std::vector<Vec3> byArea = vertexNormalSums(p, t, n, NormalWeight::area, area);
    for (double x : byArea[0]) EXPECT_NEAR(x, -1, 1e-15);
    // As given: the unit normals summed once per corner that names a point.
    const std::vector<Vec3> plain = vertexNormalSums(p, t, n, NormalWeight::one);
    EXPECT_EQ(plain[4], (Vec3{0, 0, -2}));
    EXPECT_EQ(plain[1], (Vec3{0, -1, -1}));
    EXPECT_EQ(vertexNormalSums({{0, 0, 0}}, {}, {}, NormalWeight::one)[0], (Vec3{0, 0, 0}));
}

TEST(Geometry, CornerAveragesLeaveOutWeightZero) {
    // Cells 0 and 1 share points 1 and 2; cell 2 alone holds point 4 and has
    // weight 0 (held): point 4 gets nothing; point 3 only cell 1's value.
    const Triangles t{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}};
    const CornerAverages a = cornerAverages(6, t, {10, 40, 1e9}, {3, 1, 0});
    EXPECT_EQ(a.known, (std::vector<char>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(a.value[0], 10);
    EXPECT_EQ(a.value[1], 17.5);  // (3 * 10 + 1 * 40) / 4
    EXPECT_EQ(a.value[3], 40);
    EXPECT_EQ(a.value[4], 0);
}

TEST(Geometry, GradientOfALinearValue) {
    // f = 2x - y + 5 over a triangle in the plane z = 1 of twice-area 6.
    const Vec3 p0{0, 0, 1}, p1{2, 0, 1}, p2{0, 3, 1};
    auto f = [](const Vec3 &p) { return 2 * p[0] - p[1] + 5; };
    const double v[3] = {f(p0), f(p1), f(p2)};
    const Vec3 n = unit(triangleNormal(p0, p1, p2));
    const Vec3 g = gradientTimesTwiceArea(n, p0, p1, p2, v);
    EXPECT_DOUBLE_EQ(g[0], 2 * 6);
    EXPECT_DOUBLE_EQ(g[1], -1 * 6);
    EXPECT_EQ(g[2], 0);
}

}  // namespace
