// The alignment measure on painted bands at known angles to the direction
// asked, on a labyrinth-like pattern, with directionless parts, and the
// width measured across the stripes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bands/bands.h"
#include "mesh/store.h"
#include "paint.h"
#include "rd/rd.h"

namespace {

using Dirs = std::vector<std::array<double, 3>>;

// Every cell asked to run along x, at full strength.
Dirs alongX() { return Dirs(static_cast<std::size_t>(nfaces), {1, 0, 0}); }
std::vector<double> full() { return std::vector<double>(static_cast<std::size_t>(nfaces), 1.0); }

double centre(int i, int axis) {
    return (static_cast<double>(vertices[faces[i][0]][axis]) + vertices[faces[i][1]][axis] +
            vertices[faces[i][2]][axis]) / 3;
}

// Smooth bands: the level a sine of the phase, period two band widths.
void paintSmooth(const paint::Phase &phase, double width) {
    for (int i = 0; i < nfaces; ++i)
        activator[i] = static_cast<float>(
            std::sin(M_PI * phase(centre(i, 0), centre(i, 1), centre(i, 2)) / width));
}

struct AngleCase {
    double degrees;     // of the bands' borders from the direction asked
    double low, high;   // the alignment expected
};

class PaintedAngle : public testing::TestWithParam<AngleCase> {};

// Bands 4.4 edges wide on a jittered flat lattice: borders within 20 degrees
// of the direction count, those beyond do not. The slope of each cell comes
// from the levels at its corners, which a few cells' levels decide, so the
// angle it finds is blurred by a few degrees (more for sharp bands than for
// smooth ones, as grown stripes are): bands 10 or 30 degrees off lie that near
// the limit.
TEST_P(PaintedAngle, AlignedOnlyWithinTwentyDegrees) {
    paint::load(paint::lattice(160, 140, 0.15));
    maxinitiators = 0;
    const AngleCase &c = GetParam();
    paintSmooth(paint::straight(c.degrees, 0.3), 4.4);
    AlignmentFigures f = measureAlignment(alongX(), full());
    ASSERT_TRUE(f.measured) << f.why;
    EXPECT_GE(f.alignment, c.low) << "smooth";
    EXPECT_LE(f.alignment, c.high) << "smooth";
    EXPECT_NEAR(f.directedShare, 1, 1e-12);
    paint::paintBands(paint::straight(c.degrees, 0.3), 4.4);
    f = measureAlignment(alongX(), full());
    EXPECT_GE(f.alignment, c.low - 0.15) << "sharp";
    EXPECT_LE(f.alignment, c.high + 0.15) << "sharp";
}

INSTANTIATE_TEST_SUITE_P(Angles, PaintedAngle,
                         testing::Values(AngleCase{0, 0.97, 1}, AngleCase{10, 0.8, 1},
                                         AngleCase{30, 0, 0.2}, AngleCase{45, 0, 0.05},
                                         AngleCase{90, 0, 0.05}),
                         [](const testing::TestParamInfo<AngleCase> &p) {
                             return std::to_string(static_cast<int>(p.param.degrees)) + "deg";
                         });

// Rings about the middle of the sheet have borders in every direction, as a
// labyrinth does: about 2 x 20 / 180 of them lie within 20 degrees (counted
// on a disc about their centre, where every direction is as common).
TEST(PaintedLabyrinth, ScoresAboutTheShareOfTheAngle) {
    paint::load(paint::lattice(160, 140, 0.15));
    maxinitiators = 0;
    const paint::Phase rings = [](double x, double y, double) {
        return std::hypot(x - 41, y - 60);
    };
    paintSmooth(rings, 4.4);
    std::vector<double> disc = full();
    for (int i = 0; i < nfaces; ++i)
        if (rings(centre(i, 0), centre(i, 1), 0) > 38) disc[static_cast<std::size_t>(i)] = 0;
    const AlignmentFigures f = measureAlignment(alongX(), disc);
    EXPECT_NEAR(f.alignment, 40.0 / 180, 0.03);
}

// Cells without a direction do not count: crossing bands on the half whose
// strength is 0 leave the aligned half's figure as it is.
TEST(PaintedHalves, CellsWithoutADirectionDoNotCount) {
    paint::load(paint::lattice(160, 140, 0.15));
    maxinitiators = 0;
    std::vector<double> strength = full();
    const paint::Phase aligned = paint::straight(0, 0.3), crossing = paint::straight(90, 0.3);
    for (int i = 0; i < nfaces; ++i) {
        const bool left = centre(i, 0) < 40;
        const double x = centre(i, 0), y = centre(i, 1);
        activator[i] = static_cast<float>(std::sin(M_PI * (left ? crossing : aligned)(x, y, 0) / 4.4));
        if (left) strength[static_cast<std::size_t>(i)] = 0;
    }
    const AlignmentFigures f = measureAlignment(alongX(), strength);
    EXPECT_GT(f.alignment, 0.95);
    EXPECT_NEAR(f.directedShare, 0.5, 0.05);
    // With every cell counted, the crossing half brings it down.
    EXPECT_LT(measureAlignment(alongX(), full()).alignment, 0.75);
}

// The width across sharp bands: the band width where they run along the
// direction, and the width along the direction's normal (width / cos) where
// they cross it at an angle; with no staircase to correct on a lattice
// whose edges run in three directions.
TEST(PaintedWidth, AcrossTheDirection) {
    for (const double jitter : {0.0, 0.15}) {
        SCOPED_TRACE(jitter);
        paint::load(paint::lattice(160, 140, jitter));
        maxinitiators = 0;
        for (const double degrees : {0.0, 15.0, 30.0}) {
            for (const double width : {3.0, 4.4}) {
                paint::paintBands(paint::straight(degrees, 0.3), width);
                const AlignmentFigures f = measureAlignment(alongX(), full());
                ASSERT_TRUE(f.bands) << f.why;
                EXPECT_NEAR(f.width / (width / std::cos(degrees * M_PI / 180)), 1, 0.05)
                    << width << " wide at " << degrees;
                EXPECT_NEAR(f.cells, f.width / measureBands().meanEdge, 1e-9);
            }
        }
    }
}

TEST(AlignmentLine, SaysWhatWasMeasured) {
    AlignmentFigures f;
    f.why = "no cell has both a direction and a slope of its level";
    EXPECT_EQ(alignmentLine("curvature", f),
              "Alignment with curvature: not measured (no cell has both a direction and a "
              "slope of its level)\n");
    f.measured = true;
    f.alignment = 0.8249;
    EXPECT_EQ(alignmentLine("around:0,0,1", f),
              "Alignment with around:0,0,1: 0.82 of the slope within 20 degrees; width across: "
              "none (no bands)\n");
    f.bands = true;
    f.width = 0.123456;
    f.cells = 3.456;
    EXPECT_EQ(alignmentLine("around:0,0,1", f),
              "Alignment with around:0,0,1: 0.82 of the slope within 20 degrees; width across "
              "0.1235 (3.46 cells)\n");
    // A field that does not match the mesh is not measured.
    paint::load(paint::lattice(20, 20, 0));
    EXPECT_FALSE(measureAlignment(Dirs(3), std::vector<double>(3, 1)).measured);
}

}  // namespace
