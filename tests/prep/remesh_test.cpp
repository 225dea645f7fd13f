#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unistd.h>

#include "prep/import.h"
#include "prep/prep.h"
#include "prep/remesh.h"
#include "prep/shape_error.h"
#include "prep/repair.h"
#include "proc.h"

namespace {

// A unit sphere from an octahedron whose faces are split in four `levels`
// times, points pushed onto the sphere: fairly uneven (spread about 0.2).
Surface sphere(int levels) {
    Surface s;
    s.points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    s.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                   {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            std::array<double, 3> p;
            for (int k = 0; k < 3; ++k) p[k] = (s.points[a][k] + s.points[b][k]) / 2;
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            for (double &x : p) x /= r;
            s.points.push_back(p);
            return middle[key] = static_cast<int>(s.points.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (auto t : s.triangles) {
            const int ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
            next.push_back({t[0], ab, ca});
            next.push_back({ab, t[1], bc});
            next.push_back({ca, bc, t[2]});
            next.push_back({ab, bc, ca});
        }
        s.triangles = next;
    }
    return s;
}

// A box of 12 triangles, 4 x 2 x 1, its low corner at `low`: long thin
// triangles and twelve sharp edges.
Surface box(std::array<double, 3> low = {0, 0, 0}) {
    Surface s;
    for (int i = 0; i < 8; ++i)
        s.points.push_back({low[0] + 4.0 * (i & 1), low[1] + 2.0 * ((i >> 1) & 1),
                            low[2] + 1.0 * ((i >> 2) & 1)});
    s.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return s;
}

// How far a point is from the surface of the box [0,4] x [0,2] x [0,1].
double offBox(const std::array<double, 3> &p) {
    const double size[3] = {4, 2, 1};
    double outside = 0, inside = 1e9;
    for (int k = 0; k < 3; ++k) {
        const double below = -p[k], above = p[k] - size[k];
        outside += std::pow(std::max({below, above, 0.0}), 2);
        inside = std::min(inside, std::min(-below, -above));
    }
    return outside > 0 ? std::sqrt(outside) : std::max(inside, 0.0);
}

struct Evenness {
    const char *name;
    Surface input;
    double cells;
};

// The figures zorvik-prep promises, on a curved closed surface, on a part
// with sharp edges and on a dense surface that is thinned first: a closed
// 2-manifold of about the asked cells, even cells, the mean edge at the
// wanted length, the shape kept.
TEST(Remesh, EvenCellsKeepTheShape) {
    for (Evenness &c : std::vector<Evenness>{
             {"sphere", sphere(3), 4000}, {"box", box(), 3000}, {"denseSphere", sphere(6), 2000}}) {
        SCOPED_TRACE(c.name);
        const SurfaceFigures in = measureSurface(c.input);
        RemeshOptions o;
        o.edge = edgeForCells(in.area, c.cells);
        Surface out;
        RemeshReport report;
        std::string error;
        ASSERT_TRUE(remeshSurface(c.input, out, o, report, error)) << error;
        const SurfaceFigures f = measureSurface(out);
        EXPECT_EQ(f.components, 1);
        EXPECT_EQ(f.boundaryEdges, 0);
        EXPECT_EQ(f.nonManifoldEdges, 0);
        EXPECT_EQ(f.degenerate, 0);
        EXPECT_NEAR(f.triangles / c.cells, 1, 0.15);
        EXPECT_NEAR(f.meanEdge / o.edge, 1, 0.07);  // 0.94 to 0.95 here, near 1 from 50k cells
        EXPECT_LE(f.edgeSpread, 0.2);
        EXPECT_GE(f.minAngleP1, 20);
        const ShapeError e = shapeError(c.input, out);
        EXPECT_LE(e.largest, 0.005 * in.diagonal);
        EXPECT_LE(e.mean, e.largest);
        // Turned consistently, outward like the input.
        RepairCounts counts;
        ASSERT_TRUE(repairSurface(out, RepairOptions(), counts, error));
        EXPECT_EQ(counts.reoriented, 0);
    }
}

TEST(Remesh, BoxKeepsEdgesAndCorners) {
    const Surface in = box();
    RemeshOptions o;
    o.edge = 0.2;
    Surface out;
    RemeshReport report;
    std::string error;
    ASSERT_TRUE(remeshSurface(in, out, o, report, error)) << error;
    EXPECT_EQ(report.creaseEdges, 12);  // the box's edges, not its face diagonals
    double worst = 0;
    for (const auto &p : out.points) worst = std::max(worst, offBox(p));
    EXPECT_LT(worst, 1e-9);  // every point on a face, edge or corner
    for (const auto &corner : in.points)
        EXPECT_NE(std::find(out.points.begin(), out.points.end(), corner), out.points.end());
    EXPECT_NEAR(measureSurface(out).area, measureSurface(in).area, 1e-9);
}

TEST(Remesh, OpenSheetKeepsItsBorderAndCorners) {
    // A 3 x 1 rectangle of two triangles: the border stays, the corners too.
    Surface in;
    in.points = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}};
    in.triangles = {{0, 1, 2}, {0, 2, 3}};
    RemeshOptions o;
    o.edge = 0.1;
    Surface out;
    RemeshReport report;
    std::string error;
    ASSERT_TRUE(remeshSurface(in, out, o, report, error)) << error;
    const SurfaceFigures f = measureSurface(out);
    EXPECT_EQ(f.components, 1);
    EXPECT_NEAR(f.area, 3, 1e-9);
    EXPECT_NEAR(f.boundaryEdges, 8 / 0.1, 8);  // the border, split to about the length
    EXPECT_LE(f.edgeSpread, 0.2);
    for (const auto &corner : in.points)
        EXPECT_NE(std::find(out.points.begin(), out.points.end(), corner), out.points.end());
}

// A cube 20 on a side with an input point 1 from the middle of one of its
// top edges: on the top face (the edge a crease), or on the side face below
// the edge with the top left open (the edge a border). The face holding the
// point is a fan around it, whose thin triangle along the edge is many cells
// long. The line stays where it is: every cell lies in one face of the cube
// and no area is cut off (a line carried through the point would run across
// the face, its cells joining two faces or leaving a sliver uncovered).
TEST(Remesh, CreasesAndBordersStayBesideAnInputPoint) {
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "border" : "crease");
        Surface in;
        for (int i = 0; i < 8; ++i)
            in.points.push_back({20.0 * (i & 1), 20.0 * ((i >> 1) & 1), 20.0 * ((i >> 2) & 1)});
        // Corners 0-7 as in box(); the point beside the edge 4-5 (y = 0, z = 20).
        in.points.push_back(open ? std::array<double, 3>{10, 0, 19} : std::array<double, 3>{10, 1, 20});
        in.triangles = {{0, 2, 3}, {0, 3, 1}, {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
        if (open)  // the side y = 0 fanned around the point; no top
            in.triangles.insert(in.triangles.end(), {{4, 8, 5}, {5, 8, 1}, {1, 8, 0}, {0, 8, 4}});
        else  // the side y = 0 as two triangles; the top fanned around the point
            in.triangles.insert(in.triangles.end(),
                                {{0, 1, 5}, {0, 5, 4}, {4, 5, 8}, {5, 7, 8}, {7, 6, 8}, {6, 4, 8}});
        RemeshOptions o;
        o.edge = 1;
        Surface out;
        RemeshReport report;
        std::string error;
        ASSERT_TRUE(remeshSurface(in, out, o, report, error)) << error;
        EXPECT_NEAR(measureSurface(out).area, measureSurface(in).area, 1e-9);
        int across = 0;
        for (const auto &t : out.triangles) {
            bool inOneFace = false;
            for (int k = 0; k < 3; ++k)
                for (double side : {0.0, 20.0}) {
                    bool all = true;
                    for (int c : t) all = all && std::abs(out.points[static_cast<std::size_t>(c)][k] - side) < 1e-9;
                    inOneFace = inOneFace || all;
                }
            if (!inOneFace) ++across;
        }
        EXPECT_EQ(across, 0);
    }
}

// A prism along x, `length` long, of a profile polygon in the yz plane,
// ends capped; oriented outward by repair.
Surface prism(const std::vector<std::array<double, 2>> &profile, double length) {
    Surface s;
    const int n = static_cast<int>(profile.size());
    for (double x : {0.0, length})
        for (const auto &p : profile) s.points.push_back({x, p[0], p[1]});
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        s.triangles.push_back({i, j, n + j});
        s.triangles.push_back({i, n + j, n + i});
    }
    for (int i = 1; i + 1 < n; ++i) {
        s.triangles.push_back({0, i + 1, i});
        s.triangles.push_back({n, n + i, n + i + 1});
    }
    RepairCounts counts;
    std::string error;
    EXPECT_TRUE(repairSurface(s, RepairOptions(), counts, error)) << error;
    return s;
}

// Details narrower than a cell between two creases: a chamfer along one edge
// of a block, a thin plate's rim, a small step. The cells stay even and the
// detail becomes one crease line: the shape moves by less than the detail's
// width (letting the creases go instead cuts the block's corners off by up
// to half a cell).
TEST(Remesh, DetailsNarrowerThanACellKeepTheShape) {
    const double w = 0.04;  // the detail's width; cells about 0.3 wide
    struct Case {
        const char *name;
        std::vector<std::array<double, 2>> profile;
    };
    for (const Case &c : std::vector<Case>{
             {"chamfer", {{0, 0}, {2, 0}, {2, 1 - w}, {2 - w, 1}, {0, 1}}},
             {"thinPlate", {{0, 0}, {2, 0}, {2, w}, {0, w}}},
             {"step", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 1 - w}, {0, 1 - w}}},
         }) {
        SCOPED_TRACE(c.name);
        const Surface in = prism(c.profile, 4);
        RemeshOptions o;
        o.edge = 0.3;
        Surface out;
        RemeshReport report;
        std::string error;
        ASSERT_TRUE(remeshSurface(in, out, o, report, error)) << error;
        const SurfaceFigures f = measureSurface(out);
        EXPECT_EQ(f.components, 1);
        EXPECT_EQ(f.boundaryEdges, 0);
        EXPECT_EQ(f.degenerate, 0);
        EXPECT_LE(f.edgeSpread, 0.2);
        EXPECT_GE(f.minAngleP1, 20);
        EXPECT_LE(shapeError(in, out).largest, w);
    }
}

// A rail 300 long of a 20 by 20 profile with a V-groove in each side and
// chamfered lips and corners: faces 0.8 to 2.2 wide, crease lines along its
// length, as an aluminium extrusion in a printer's CAD model. As a CAD export
// does, each long face is one strip of thin triangles zipped between points
// that lie at their own places along each crease line (2 to 11 of them, from
// a fixed sequence), and the ends are fans from their middles.
Surface staggeredRail() {
    std::vector<std::array<double, 2>> side{{-9.2, 10}, {-3.8, 10},  {-3, 9.2}, {-2.2, 7.2}, {-0.6, 7.2},
                                            {0.6, 7.2}, {2.2, 7.2}, {3, 9.2},   {3.8, 10},   {9.2, 10}};
    std::vector<std::array<double, 2>> profile;
    for (int k = 0; k < 4; ++k)  // the four sides, turning clockwise (seen from +z)
        for (const auto &q : side) {
            const double c = std::cos(-k * M_PI / 2), s = std::sin(-k * M_PI / 2);
            profile.push_back({c * q[0] - s * q[1], s * q[0] + c * q[1]});
        }
    std::reverse(profile.begin(), profile.end());  // counter-clockwise
    const double length = 300;
    unsigned state = 12345;
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
    Surface s;
    std::vector<std::vector<int>> lines;
    for (const auto &q : profile) {
        std::vector<double> zs{0, length};
        for (unsigned i = 0, n = 2 + next() % 10; i < n; ++i) zs.push_back(length * (next() % 10000) / 10000.0);
        std::sort(zs.begin(), zs.end());
        zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
        lines.emplace_back();
        for (double z : zs) {
            lines.back().push_back(static_cast<int>(s.points.size()));
            s.points.push_back({q[0], q[1], z});
        }
    }
    const int n = static_cast<int>(profile.size());
    for (int i = 0; i < n; ++i) {
        const std::vector<int> &a = lines[i], &b = lines[(i + 1) % n];
        std::size_t j = 0, k = 0;
        while (j + 1 < a.size() || k + 1 < b.size()) {
            if (k + 1 == b.size() || (j + 1 < a.size() && s.points[a[j + 1]][2] <= s.points[b[k + 1]][2])) {
                s.triangles.push_back({a[j], b[k], a[j + 1]});
                ++j;
            } else {
                s.triangles.push_back({a[j], b[k], b[k + 1]});
                ++k;
            }
        }
    }
    const int bottom = static_cast<int>(s.points.size()), top = bottom + 1;
    s.points.push_back({0, 0, 0});
    s.points.push_back({0, 0, length});
    for (int i = 0; i < n; ++i) {
        s.triangles.push_back({bottom, lines[(i + 1) % n].front(), lines[i].front()});
        s.triangles.push_back({top, lines[i].back(), lines[(i + 1) % n].back()});
    }
    return s;
}

// Faces 0.2 to 0.55 of a cell wide between crease lines whose points lie at
// their own places: the cells across them stay wide enough.
TEST(Remesh, NarrowFacesOfAStaggeredExtrusionGetWideEnoughCells) {
    const Surface in = staggeredRail();
    ASSERT_TRUE(isOrientedManifold(in));
    RemeshOptions o;
    o.edge = 4;
    Surface out;
    RemeshReport report;
    std::string error;
    ASSERT_TRUE(remeshSurface(in, out, o, report, error)) << error;
    const SurfaceFigures f = measureSurface(out);
    EXPECT_EQ(f.components, 1);
    EXPECT_EQ(f.boundaryEdges, 0);
    EXPECT_EQ(f.degenerate, 0);
    EXPECT_LE(f.edgeSpread, 0.2);
    EXPECT_GE(f.minAngleP1, 20);
    EXPECT_LE(shapeError(in, out).largest, 0.5 * o.edge);
    RepairCounts counts;
    ASSERT_TRUE(repairSurface(out, RepairOptions(), counts, error));
    EXPECT_EQ(counts.reoriented, 0);
}

TEST(Remesh, Refusals) {
    Surface fin = box();
    fin.points.push_back({2, -3, 0});
    fin.triangles.push_back({0, 8, 1});  // a third triangle on the edge 0-1
    RemeshOptions o;
    o.edge = 0.5;
    Surface out;
    RemeshReport report;
    std::string error;
    EXPECT_FALSE(remeshSurface(fin, out, o, report, error));
    EXPECT_EQ(error, "the surface is not an oriented 2-manifold (repair it first)");
    for (double edge : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        o.edge = edge;
        EXPECT_FALSE(remeshSurface(box(), out, o, report, error));
        EXPECT_EQ(error, "the edge length must be positive and finite");
    }
}

TEST(ShapeError, KnownDistances) {
    Surface square;
    square.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    Surface lifted = square;
    for (auto &p : lifted.points) p[2] = 0.25;
    ShapeError e = shapeError(square, lifted);
    EXPECT_NEAR(e.largest, 0.25, 1e-12);
    EXPECT_NEAR(e.mean, 0.25, 1e-12);
    e = shapeError(square, square);
    EXPECT_EQ(e.largest, 0);
    // One corner raised: the largest distance is at that corner, both ways;
    // the mean is smaller.
    Surface tent = square;
    tent.points[2][2] = 0.5;
    e = shapeError(square, tent);
    EXPECT_NEAR(e.largest, 0.5, 1e-9);
    EXPECT_LT(e.mean, e.largest / 2);
    e = shapeError(square, Surface());
    EXPECT_EQ(e.largest, 0);
}

TEST(Prep, CentreAndName) {
    Surface s = box({10, -20, 3});
    s.points.push_back({1000, 1000, 1000});  // unused: not part of the box
    const auto shift = centreSurface(s);
    EXPECT_EQ(shift, (std::array<double, 3>{-12, 19, -3.5}));
    const SurfaceFigures f = measureSurface(s);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(f.low[k], -f.high[k]);
    Surface empty;
    EXPECT_EQ(centreSurface(empty), (std::array<double, 3>{0, 0, 0}));

    const std::pair<const char *, const char *> names[] = {
        {"part.stl", "part_prep.ply"},
        {"dir/part.stl", "dir/part_prep.ply"},
        {"dir.v2/part", "dir.v2/part_prep.ply"},
        {"a.b.obj", "a.b_prep.ply"},
        {".hidden", "_prep.ply"},
        {"/x/.hidden", "/x/_prep.ply"},
    };
    for (auto [in, out] : names) EXPECT_EQ(preparedName(in), out) << in;
}

// The default size: 70 000 cells for a compact object; finer, up to four
// times the cells, for one whose area is large for its size.
TEST(Prep, DefaultEdge) {
    const double sphere = 4 * M_PI, sphereDiagonal = 2 * std::sqrt(3.0);
    EXPECT_DOUBLE_EQ(defaultEdge(sphere, sphereDiagonal), edgeForCells(sphere, 70000));
    // Fins: an area of 2 diagonals squared wants 150 edges across (about
    // 104 000 cells).
    EXPECT_DOUBLE_EQ(defaultEdge(2, 1), 1.0 / 150);
    // Far more area than that: held at 280 000 cells.
    EXPECT_DOUBLE_EQ(defaultEdge(100, 1), edgeForCells(100, 280000));
    EXPECT_EQ(defaultEdge(0, 0), 0);
}

TEST(Prep, WriteReadsBackAsBinaryPly) {
    const std::string dir = testproc::tempDir();
    const std::string path = dir + "/box.ply";
    const Surface s = box({0.5, 0, 0});
    std::string error;
    ASSERT_TRUE(writeSurfacePly(s, path.c_str(), error)) << error;
    const std::string text = testproc::slurp(path);
    const std::string header =
        "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\n"
        "property float y\nproperty float z\nelement face 12\n"
        "property list uchar int vertex_indices\nend_header\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(text.size(), header.size() + 8 * 12 + 12 * 13);
    Surface back;
    ImportReport report;
    ASSERT_TRUE(importSurface(path.c_str(), back, report, error)) << error;
    ASSERT_EQ(back.triangles.size(), s.triangles.size());
    for (std::size_t t = 0; t < s.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(back.points[back.triangles[t][k]], s.points[s.triangles[t][k]]);

    // A folder that is not there: refused, nothing written.
    const std::string missing = dir + "/none/box.ply";
    EXPECT_FALSE(writeSurfacePly(s, missing.c_str(), error));
    EXPECT_EQ(error.rfind("cannot write " + missing + ": ", 0), 0u) << error;
}

}  // namespace

// Cells of no area on a regular tetrahedron (corners 0 to 3, faces outward):
// a cap (a point on the middle of an edge, the cell across that edge being
// the cap), two needles (corner 1 split into two coincident points), and a
// flat tetrahedron of two coincident corners, as a remeshed thin plate of a
// building model left it (neither flipped nor closed: dropped). Every one
// goes; the surface keeps its area and stays an oriented 2-manifold.
TEST(Remesh, NoCellOfNoAreaIsLeft) {
    const std::vector<std::array<double, 3>> tetra = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    struct Case {
        const char *name;
        Surface s;
        long cellsOfNoArea;
        long cellsFewer;  // a flip keeps the count; a closing or a drop does not
    };
    Case cases[] = {
        {"cap", {tetra, {{0, 4, 2}, {4, 1, 2}, {1, 4, 0}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}}, 1, 0},
        {"needles", {tetra, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {4, 3, 2}, {3, 4, 1}, {2, 1, 4}}}, 2, 2},
        {"flat tetrahedron",
         {{{0, 0, 0}, {1, 0, 0}, {1, 0.05, 0}, {1, 0, 0}}, {{1, 3, 2}, {0, 1, 2}, {0, 3, 1}, {0, 2, 3}}},
         2, 2},
    };
    cases[0].s.points.push_back({1, 0, 0});    // the middle of edge 0-1
    cases[1].s.points.push_back(tetra[1]);     // corner 1 again
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(isOrientedManifold(c.s));
        const SurfaceFigures before = measureSurface(c.s);
        ASSERT_EQ(before.degenerate, c.cellsOfNoArea);
        EXPECT_EQ(removeNoAreaCells(c.s), 0);
        const SurfaceFigures after = measureSurface(c.s);
        EXPECT_EQ(after.degenerate, 0);
        EXPECT_EQ(after.triangles, before.triangles - c.cellsFewer);
        EXPECT_NEAR(after.area, before.area, 1e-6 * before.area);  // rounded to float
        EXPECT_EQ(after.nonManifoldEdges, 0);
        EXPECT_TRUE(isOrientedManifold(c.s));
    }
}
