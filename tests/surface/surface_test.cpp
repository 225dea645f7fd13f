/*
 * Checks the surface figures, the edge length for a wanted cell count and the oriented-manifold
 * test on small meshes whose answers can be worked out by hand. Most cases start from one
 * tetrahedron, which is then extended, cut or given other triangles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surface/surface.h"

namespace {

// A regular tetrahedron with edge sqrt(8): closed, one component, even.
Surface tetrahedron() {
    Surface s;
    s.points = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    // Each of the six edges is run once in each direction by its two faces, which makes the
    // winding consistent.
    s.triangles = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    return s;
}

TEST(Surface, ClosedEvenTetrahedron) {
    const SurfaceFigures f = measureSurface(tetrahedron());
    EXPECT_EQ(f.triangles, 4);
    EXPECT_EQ(f.vertices, 4);
    EXPECT_EQ(f.components, 1);
    EXPECT_EQ(f.edges, 6);
    EXPECT_EQ(f.boundaryEdges, 0);
    EXPECT_EQ(f.nonManifoldEdges, 0);
    EXPECT_EQ(f.degenerate, 0);
    EXPECT_NEAR(f.meanEdge, std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(f.edgeSpread, 0, 1e-7);
    EXPECT_NEAR(f.minAngleP1, 60, 1e-9);
    // Four equilateral faces of sqrt(3) / 4 * 8 each, about 13.86 in all.
    EXPECT_NEAR(f.area, 4 * std::sqrt(3.0) / 4 * 8, 1e-9);
    // The points span -1 to 1 on each axis: sqrt(4 + 4 + 4).
    EXPECT_NEAR(f.diagonal, std::sqrt(12.0), 1e-12);
}

TEST(Surface, OpenFinAndSpeckAndUnusedPoint) {
    Surface s = tetrahedron();
    s.points.push_back({5, 5, 5});     // 4: a third triangle on edge 0-1
    s.points.push_back({9, 9, 9});     // 5: unused
    s.points.push_back({20, 0, 0});    // 6..8: a separate speck
    s.points.push_back({21, 0, 0});
    s.points.push_back({20, 1, 0});
    s.triangles.push_back({0, 1, 4});
    s.triangles.push_back({6, 7, 8});
    s.triangles.push_back({6, 6, 7});  // repeated corner
    const SurfaceFigures f = measureSurface(s);
    // Nine points less the unused one.
    EXPECT_EQ(f.vertices, 8);
    // The fin hangs on the tetrahedron by edge 0-1, so only the speck is separate.
    EXPECT_EQ(f.components, 2);
    EXPECT_EQ(f.nonManifoldEdges, 1);
    // fin: 1-4 and 4-0; speck: 7-8 and 8-6 (6-7 is shared with the degenerate cell).
    EXPECT_EQ(f.boundaryEdges, 4);
    EXPECT_EQ(f.degenerate, 1);
    // The cell with the repeated corner brings this to 0.
    EXPECT_EQ(f.minAngleP1, 0);
    EXPECT_DOUBLE_EQ(f.high[0], 21);
}

TEST(Surface, EmptyAndEdgeForCells) {
    const SurfaceFigures f = measureSurface(Surface());
    EXPECT_EQ(f.triangles, 0);
    EXPECT_EQ(f.components, 0);
    EXPECT_EQ(f.diagonal, 0);
    // 100 equilateral triangles of edge 1 cover 100 sqrt(3)/4.
    EXPECT_NEAR(edgeForCells(100 * std::sqrt(3.0) / 4, 100), 1, 1e-12);
    EXPECT_EQ(edgeForCells(0, 10), 0);
}

TEST(Surface, OrientedManifold) {
    // Around point 0 of the tetrahedron, and a flat fan of four triangles
    // about point 0 at the centre of a square (1 2 3 4), open at its rim.
    Surface fan;
    // Points 5 and 6 lie off the square and serve the cases that need further triangles.
    fan.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {2, 2, 2}, {3, 2, 2}};
    fan.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
    // Takes the surface by value, so fan itself keeps its triangles for the later rows.
    const auto with = [](Surface s, std::vector<std::array<int, 3>> triangles) {
        s.triangles = std::move(triangles);
        return s;
    };
    // To pass, the two triangles on an edge must run it in opposite directions, no edge may have a
    // third, and the triangles around a point must form one fan. The turned face {0, 3, 2} runs 0
    // to 3 just as {0, 3, 1} does, so it fails. The gap and the two fans fail although no edge is
    // wrong, because their parts meet only at point 0. The rim triangle {1, 4, 3} passes: it runs
    // 1-4 and 4-3 against the fan's 4-1 and 3-4.
    const struct {
        const char *what;
        Surface surface;
        bool manifold;
    } cases[] = {
        {"closed tetrahedron", tetrahedron(), true},
        {"tetrahedron less a face", with(tetrahedron(), {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}}), true},
        {"a face turned", with(tetrahedron(), {{0, 1, 2}, {0, 3, 1}, {0, 3, 2}, {1, 3, 2}}), false},
        {"the same face twice", with(tetrahedron(), {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}, {1, 2, 0}}), false},
        {"repeated corner", with(tetrahedron(), {{0, 1, 1}}), false},
        {"open fan", fan, true},
        {"fan with a gap", with(fan, {{0, 1, 2}, {0, 3, 4}}), false},
        {"two fans at one point", with(fan, {{0, 1, 2}, {0, 2, 3}, {0, 5, 6}}), false},
        {"rim chained back", with(fan, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 4, 3}}), true},
        {"third triangle on an edge", with(fan, {{0, 1, 2}, {2, 1, 5}, {1, 2, 6}}), false},
        {"nothing", Surface(), true},
    };
    for (const auto &c : cases) EXPECT_EQ(isOrientedManifold(c.surface), c.manifold) << c.what;
}

}  // namespace
