// The flips that widen narrow cells, on small sheets built for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prep/cgal_mesh.h"
#include "prep/remesh_part.h"
#include "surface/surface.h"

namespace {

using remeshing::Mesh;

// A flat strip 4 long and 0.3 wide: five points along its bottom border
// (x = 0 to 4), six along its top one (the ends and x = 0.5 to 3.5), cut
// into two fans (the bottom points to the top right corner, the top points
// to the bottom left one), all of whose cells are narrow. The zigzag
// between the staggered rows has none under 30 degrees. The top points
// between the ends are lifted by `lift`, up and down in turn, which folds
// the cells across them.
Surface fannedStrip(double lift) {
    const double w = 0.3;
    Surface s;
    for (int i = 0; i <= 4; ++i) s.points.push_back({double(i), 0, 0});  // 0 to 4: the bottom
    s.points.push_back({4, w, 0});                                        // 5: top right
    for (int k = 3; k >= 0; --k)                                          // 6 to 9: 3.5 to 0.5
        s.points.push_back({k + 0.5, w, k % 2 == 0 ? lift : -lift});
    s.points.push_back({0, w, 0});  // 10: top left
    for (int i = 0; i < 4; ++i) s.triangles.push_back({i, i + 1, 5});
    for (int k = 5; k < 10; ++k) s.triangles.push_back({0, k, k + 1});
    return s;
}

double smallestAngle(const Surface &s) {
    double least = 180;
    for (const auto &t : s.triangles)
        for (int k = 0; k < 3; ++k) {
            const auto &p = s.points[t[k]], &q = s.points[t[(k + 1) % 3]], &r = s.points[t[(k + 2) % 3]];
            double u[3], v[3];
            for (int c = 0; c < 3; ++c) {
                u[c] = q[c] - p[c];
                v[c] = r[c] - p[c];
            }
            const double cross = std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                            u[0] * v[1] - u[1] * v[0]);
            least = std::min(least, std::atan2(cross, u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) * 180 / M_PI);
        }
    return least;
}

// On a flat strip the narrow cells become the zigzag; where flips would
// move a fold or an edge is a crease, nothing is flipped. The borders, the points and the count of cells stay.
TEST(FlipNarrowCells, WidenOnlyWhereTheShapeStays) {
    struct Case {
        const char *name;
        double lift;
        bool creases;  // every edge a crease
        bool widened;
    };
    for (const Case &c : {Case{"flat", 0, false, true}, Case{"nearly flat", 0.005, false, true},
                          Case{"folded", 0.1, false, false}, Case{"creases", 0, true, false}}) {
        SCOPED_TRACE(c.name);
        const Surface in = fannedStrip(c.lift);
        ASSERT_LT(smallestAngle(in), 10);
        Mesh m;
        cgalmesh::toMesh(in, m);
        auto crease = m.add_property_map<Mesh::Edge_index, bool>("e:crease", c.creases).first;
        const long flips = remeshing::flipNarrowCells(m, crease);
        Surface out;
        cgalmesh::toSurface(m, out);
        EXPECT_EQ(out.points, in.points);
        EXPECT_EQ(out.triangles.size(), in.triangles.size());
        EXPECT_EQ(measureSurface(out).boundaryEdges, 11);
        EXPECT_TRUE(isOrientedManifold(out));
        if (c.widened) {
            EXPECT_GT(flips, 0);
            EXPECT_GE(smallestAngle(out), 30);
        } else {
            EXPECT_EQ(flips, 0);
            EXPECT_EQ(out.triangles, in.triangles);
        }
    }
}

}  // namespace
