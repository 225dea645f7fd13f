// The cut of a pattern into light and dark triangles: the border's length
// against the true border of painted bands, the light share asked, held
// initiator cells, and the surface kept whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bands/bands.h"
#include "mesh/store.h"
#include "paint.h"
#include "rd/rd.h"
#include "shape/shape.h"

namespace {

// The store's levels, as the pattern export gives them.
std::vector<double> storeLevels() {
    std::vector<double> levels(static_cast<std::size_t>(nfaces));
    for (int i = 0; i < nfaces; ++i) levels[static_cast<std::size_t>(i)] = activator[i];
    return levels;
}

Painted cut(const Surface &s, const std::vector<double> &levels, CutReport &report,
            CutOptions options = {}) {
    Painted p;
    cutPattern(s, levels, options, p, report);
    return p;
}

double areaOf(const Surface &s, const std::vector<std::uint8_t> *light = nullptr) {
    double a = 0;
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
        if (light != nullptr && !(*light)[t]) continue;
        const auto &c = s.triangles[t];
        const auto &p = s.points[static_cast<std::size_t>(c[0])], &q = s.points[static_cast<std::size_t>(c[1])],
                   &r = s.points[static_cast<std::size_t>(c[2])];
        const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        a += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    return a;
}

// A box of the plane z = 0 away from a flat patch's jagged rim, where a band
// border that grazes the rim is painted by the cells' centres only in part.
struct Window {
    double x0, y0, x1, y1;
    bool holds(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The length of the cut border inside the window: the edges between a light
// and a dark triangle whose middle lies in it.
double borderInside(const Painted &p, const Window &w) {
    std::map<std::pair<int, int>, int> side;  // edge -> colour + 1, or 3 when both
    for (std::size_t t = 0; t < p.surface.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = p.surface.triangles[t][static_cast<std::size_t>(k)];
            const int b = p.surface.triangles[t][static_cast<std::size_t>((k + 1) % 3)];
            int &s = side[{std::min(a, b), std::max(a, b)}];
            s |= p.light[t] ? 1 : 2;
        }
    double length = 0;
    for (const auto &[edge, colours] : side) {
        if (colours != 3) continue;
        const auto &a = p.surface.points[static_cast<std::size_t>(edge.first)];
        const auto &b = p.surface.points[static_cast<std::size_t>(edge.second)];
        if (w.holds((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)) length += std::hypot(a[0] - b[0], a[1] - b[1]);
    }
    return length;
}

// The true border inside the window: the level lines phase = k width in
// every cell of the store, the phase linear between its corners, each
// segment counted when its middle lies in the window.
double trueBorderInside(const paint::Phase &phase, double width, const Window &w) {
    double border = 0;
    for (int i = 0; i < nfaces; ++i) {
        double p[3][2], f[3];
        for (int k = 0; k < 3; ++k) {
            p[k][0] = vertices[faces[i][k]][0];
            p[k][1] = vertices[faces[i][k]][1];
            f[k] = phase(p[k][0], p[k][1], 0);
        }
        const double lo = std::fmin(f[0], std::fmin(f[1], f[2])), hi = std::fmax(f[0], std::fmax(f[1], f[2]));
        for (double level = std::ceil(lo / width) * width; level < hi; level += width) {
            double q[2][2];
            int n = 0;
            for (int k = 0; k < 3 && n < 2; ++k) {
                const int m = (k + 1) % 3;
                const double a = f[k] - level, b = f[m] - level;
                if ((a < 0) == (b < 0)) continue;
                const double t = a / (a - b);
                for (int d = 0; d < 2; ++d) q[n][d] = p[k][d] + t * (p[m][d] - p[k][d]);
                ++n;
            }
            if (n == 2 && w.holds((q[0][0] + q[1][0]) / 2, (q[0][1] + q[1][1]) / 2))
                border += std::hypot(q[0][0] - q[1][0], q[0][1] - q[1][1]);
        }
    }
    return border;
}

struct LatticeCase {
    const char *name;
    double jitter;  // of the points, in edge lengths
    double mean;    // the cut border against the true one, over the directions
    double worst;   // at any one direction
};
void PrintTo(const LatticeCase &c, std::ostream *os) { *os << c.name; }

class StraightBands : public ::testing::TestWithParam<LatticeCase> {};

// The band measure's calibration set: straight bands 2.5, 4.4 and 8 edges
// wide at 24 directions, two offsets each, on flat lattices of unit edges.
// The cells' staircase is about 27% longer than the painted border. On the
// even lattices (edge spread 0 and 0.12; zorvik-prep makes about 0.15) the
// cut border, with the default refinement and without any, is within 3% of
// the true one over the directions and within 7% at any one (measured away
// from the patch's rim; a band along the regular lattice's rows is painted
// by its cells' centres with a zigzag of its own, which shortens or
// lengthens it). On the uneven one (spread 0.23) the painted cells stray
// from the line by more, and the cut border is about 5% long.
TEST_P(StraightBands, BorderWithinThreePercentOfTheTrueOne) {
    const Surface lattice = paint::lattice(120, 100, GetParam().jitter);
    paint::load(lattice);
    const Window window{4, 4, 56, 82};
    for (const int refine : {kDefaultRefine, 0})
        for (const double width : {2.5, 4.4, 8.0}) {
            double ratioSum = 0, stairSum = 0, worst = 0;
            int directions = 0;
            for (double degrees = 0; degrees < 180; degrees += 7.5) {
                double trueBorder = 0, border = 0;
                for (const double offset : {0.0, 0.37}) {
                    const paint::Phase phase = paint::straight(degrees, offset);
                    paint::paintBands(phase, width, 1.2f, 0.3f);
                    trueBorder += trueBorderInside(phase, width, window);
                    CutReport r;
                    CutOptions o;
                    o.refine = refine;
                    const Painted p = cut(lattice, storeLevels(), r, o);
                    border += borderInside(p, window);
                    stairSum += r.staircase / r.border / 2;
                }
                EXPECT_NEAR(border / trueBorder, 1, GetParam().worst)
                    << width << " wide at " << degrees << " degrees, refine " << refine;
                ratioSum += border / trueBorder;
                worst = std::max(worst, std::fabs(border / trueBorder - 1));
                ++directions;
            }
            std::printf("%s, %.1f wide, refine %d: cut border / true %.4f (worst direction %.4f), "
                        "staircase / cut border %.3f\n",
                        GetParam().name, width, refine, ratioSum / directions, worst, stairSum / directions);
            EXPECT_NEAR(ratioSum / directions, 1, GetParam().mean) << width << " wide, refine " << refine;
            EXPECT_GT(stairSum / directions, 1.2) << width << " wide, refine " << refine;
        }
}

INSTANTIATE_TEST_SUITE_P(Cut, StraightBands,
                         ::testing::Values(LatticeCase{"regular", 0, 0.03, 0.07},
                                           LatticeCase{"jittered_0_15", 0.15, 0.03, 0.07},
                                           LatticeCase{"jittered_0_3", 0.3, 0.06, 0.08}),
                         [](const auto &c) { return std::string(c.param.name); });

// Rings about several axes on an icosphere: borders in every direction on a
// curved, closed surface. The border is within 3% of the true one, and the
// cut keeps the surface: about the same area, closed, consistently oriented.
TEST(Cut, RingsOnASphere) {
    const Surface sphere = icosphere(5);
    paint::load(sphere);
    const double edge = measureSurface(sphere).meanEdge;
    const double area = areaOf(sphere);
    for (int axis = 0; axis < 4; ++axis) {
        const double a = axis * 0.9;
        const double trueBorder = paint::paintBands(
            paint::rings(std::sin(a * 1.3) + 0.1, std::cos(a * 2.1), std::sin(a * 0.7 + 0.3)), 4.4 * edge,
            1.2f, 0.3f);
        CutReport r;
        const Painted p = cut(sphere, storeLevels(), r);
        EXPECT_NEAR(r.border / trueBorder, 1, 0.03) << "axis " << axis;
        EXPECT_GT(r.staircase / trueBorder, 1.15) << "axis " << axis;
        ASSERT_EQ(p.light.size(), p.surface.triangles.size());
        // Points moved onto the border slide along their edges, bending
        // no triangle by more than a few degrees: the area barely changes.
        EXPECT_NEAR(areaOf(p.surface) / area, 1, 1e-5);
        const SurfaceFigures f = measureSurface(p.surface);
        EXPECT_EQ(f.boundaryEdges, 0);
        EXPECT_EQ(f.nonManifoldEdges, 0);
        EXPECT_TRUE(isOrientedManifold(p.surface));
        EXPECT_NEAR(r.lightShare, areaOf(p.surface, &p.light) / areaOf(p.surface), 1e-9);
        // No sliver beside the border: a solid moves the border's points off
        // the surface, and a sliver whose corners move a little apart turns
        // over. Twice the area over the longest side squared: 0.87 for an
        // even triangle, 0.002 for the slivers a cut leaves without moving
        // the points near the border onto it.
        double thinnest = 1;
        for (const auto &c : p.surface.triangles) {
            const auto &x = p.surface.points[c[0]], &y = p.surface.points[c[1]], &z = p.surface.points[c[2]];
            const double ab = std::hypot(y[0] - x[0], y[1] - x[1], y[2] - x[2]);
            const double bd = std::hypot(z[0] - y[0], z[1] - y[1], z[2] - y[2]);
            const double da = std::hypot(x[0] - z[0], x[1] - z[1], x[2] - z[2]);
            const double s = (ab + bd + da) / 2;
            const double twiceArea = 2 * std::sqrt(std::max(0.0, s * (s - ab) * (s - bd) * (s - da)));
            const double longest = std::max({ab, bd, da});
            thinnest = std::min(thinnest, twiceArea / (longest * longest));
        }
        std::printf("axis %d: thinnest triangle %.4f\n", axis, thinnest);
        EXPECT_GT(thinnest, 0.05) << "axis " << axis;
        EXPECT_GT(r.trianglesOut, r.trianglesRefined);
        EXPECT_GT(r.trianglesRefined, r.trianglesIn);
    }
}

// --light-share: the share of the output's area that is light is the share
// asked within 1%, whatever the refinement.
TEST(Cut, LightShareAsAsked) {
    const Surface sphere = icosphere(4);
    paint::load(sphere);
    const double edge = measureSurface(sphere).meanEdge;
    // Smooth levels, not two values: a share picks a level between them.
    for (int i = 0; i < nfaces; ++i) {
        double c[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) c[a] += vertices[faces[i][k]][a] / 3.0;
        activator[i] = static_cast<float>(1.5 + std::sin(c[0] * 2.2 / (4.4 * edge) * 3) * std::cos(c[2] * 1.7));
    }
    for (const double share : {0.2, 0.5, 0.73})
        for (const int refine : {0, 1, 2}) {
            CutOptions o;
            o.rule = LevelRule::Share;
            o.lightShare = share;
            o.refine = refine;
            CutReport r;
            const Painted p = cut(sphere, storeLevels(), r, o);
            EXPECT_NEAR(areaOf(p.surface, &p.light) / areaOf(p.surface), share, 0.01 * share)
                << "share " << share << ", refine " << refine;
        }
}

// A held initiator cell (level 255 or 0) inside a band of the other colour
// leaves no dot: the cut is the one without it.
TEST(Cut, HeldCellsLeaveNoDot) {
    const Surface sphere = icosphere(4);
    paint::load(sphere);
    paint::paintBands(paint::rings(0, 0, 1), 4.4 * measureSurface(sphere).meanEdge, 1.2f, 0.3f);
    std::vector<double> levels = storeLevels();
    CutReport plain;
    const Painted without = cut(sphere, levels, plain);
    // A dark cell away from the border held white, a light one held black:
    // cells whose three neighbours share their level.
    int white = -1, black = -1;
    for (int i = 0; i < nfaces && (white < 0 || black < 0); ++i) {
        bool inside = true;
        for (int k = 0; k < 3; ++k) inside = inside && activator[neighbours[i][k]] == activator[i];
        if (!inside) continue;
        if (activator[i] < 1 && white < 0) white = i;
        if (activator[i] > 1 && black < 0) black = i;
    }
    ASSERT_GE(white, 0);
    ASSERT_GE(black, 0);
    levels[static_cast<std::size_t>(white)] = 255;
    levels[static_cast<std::size_t>(black)] = 0;
    CutReport held;
    const Painted with = cut(sphere, levels, held);
    EXPECT_EQ(held.heldCells, 2);
    EXPECT_EQ(held.lightRegions, plain.lightRegions);
    EXPECT_EQ(held.darkRegions, plain.darkRegions);
    EXPECT_NEAR(held.lightShare, plain.lightShare, 1e-3);
    EXPECT_NEAR(held.border, plain.border, 1e-3 * plain.border);
    EXPECT_EQ(with.surface.triangles.size(), without.surface.triangles.size());
}

// A threshold outside the levels: no border, the whole surface one colour,
// the triangles as they came.
TEST(Cut, ThresholdOutsideTheLevels) {
    const Surface sphere = icosphere(2);
    paint::load(sphere);
    paint::paintBands(paint::rings(0, 0, 1), 0.5, 1.2f, 0.3f);
    for (const double level : {-5.0, 5.0}) {
        CutOptions o;
        o.rule = LevelRule::Value;
        o.threshold = level;
        CutReport r;
        const Painted p = cut(sphere, storeLevels(), r, o);
        EXPECT_EQ(r.border, 0);
        EXPECT_EQ(p.surface.triangles.size(), sphere.triangles.size());
        EXPECT_EQ(r.lightShare, level < 0 ? 1 : 0);
        EXPECT_EQ(r.lightRegions + r.darkRegions, 1);
    }
}

}  // namespace
