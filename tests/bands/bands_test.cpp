// The band-width measure on painted bands of known width, the fields that
// hold no bands, the held initiators, the light share, and the printed line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bands/bands.h"
#include "mesh/store.h"
#include "paint.h"
#include "rd/rd.h"

namespace {

struct LatticeCase {
    const char *name;
    double jitter;  // of the points, in edge lengths
};

void PrintTo(const LatticeCase &c, std::ostream *os) { *os << c.name; }

class StraightBands : public ::testing::TestWithParam<LatticeCase> {};

// Straight bands of 2.5, 4.4 and 8 edge lengths at 48 directions, three
// offsets each, on a flat patch of about 34 000 cells. Averaged over the
// directions the measured width is the painted one within 1%; at a single
// direction the staircase is shorter or longer than its mean, which leaves
// up to 12.5% (bands along an edge direction are measured narrower, bands
// across one wider).
TEST_P(StraightBands, WidthWithinTheStatedError) {
    paint::load(paint::lattice(200, 170, GetParam().jitter));
    for (const double width : {2.5, 4.4, 8.0}) {
        double ratioSum = 0;
        int directions = 0;
        for (double degrees = 0; degrees < 180; degrees += 3.75) {
            double area = 0, measuredBorder = 0, trueBorder = 0, staircase = 0;
            for (const double offset : {0.0, 0.37, 0.71}) {
                trueBorder += paint::paintBands(paint::straight(degrees, offset), width);
                const BandFigures f = measureBands();
                ASSERT_TRUE(f.bands) << f.why;
                EXPECT_NEAR(f.lightShare, 0.5, 0.03);
                area += f.area;
                measuredBorder += f.border;
                staircase = f.staircase;
                // The painted width in object units is the width in cells here:
                // the lattice's edges are about one long.
                EXPECT_NEAR(f.cells, f.width / f.meanEdge, 1e-12);
            }
            const double measured = area * staircase / measuredBorder;
            const double painted = area / trueBorder;
            EXPECT_NEAR(measured / painted, 1, 0.125) << width << " wide at " << degrees;
            ratioSum += measured / painted;
            ++directions;
        }
        EXPECT_NEAR(ratioSum / directions, 1, 0.01) << width << " wide";
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, StraightBands,
                         ::testing::Values(LatticeCase{"regular", 0},
                                           LatticeCase{"jittered_0_15", 0.15},
                                           LatticeCase{"jittered_0_3", 0.3}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// Rings about twelve axes on an icosphere of 20 480 cells, 2.5, 4.4 and 8 mean
// edge lengths wide: borders in every direction on one pattern, as grown
// stripes have them. Each within 4%, their mean within 1.5%.
TEST(RingBands, WidthWithinTheStatedError) {
    const Surface sphere = icosphere(5);
    paint::load(sphere);
    const double meanEdge = measureSurface(sphere).meanEdge;
    for (const double cells : {2.5, 4.4, 8.0}) {
        double sum = 0;
        for (int a = 0; a < 12; ++a) {
            const double truth = paint::paintBands(
                paint::rings(std::sin(a * 1.3) + 0.1, std::cos(a * 2.1), std::sin(a * 0.7 + 0.3)),
                cells * meanEdge);
            const BandFigures f = measureBands();
            ASSERT_TRUE(f.bands) << f.why;
            const double painted = f.area / truth;
            EXPECT_NEAR(f.width / painted, 1, 0.04) << cells << " cells, axis " << a;
            sum += f.width / painted;
        }
        EXPECT_NEAR(sum / 12, 1, 0.015) << cells << " cells";
    }
}

struct FlatCase {
    const char *name;
    float level;       // every cell's level
    double noise;      // relative, uniform, by a fixed generator
    int nan;           // a cell made not finite, or -1
    bool halves;       // level 2 on the cells left of the middle, not `level`
    int held;          // cells held at 255 and 0 (the first ones), 0 to 10;
                       // 10 makes a mesh of 8 cells, every one held
    const char *why;   // what the measure says
};

void PrintTo(const FlatCase &c, std::ostream *os) { *os << c.name; }

class NoBands : public ::testing::TestWithParam<FlatCase> {};

// Fields without bands: one level, one level around held initiators (which
// would otherwise make two populations), small noise about one level, two
// halves of the object (one border, no bands), a level that is not finite,
// and every cell held. None gives a width; the line says so.
TEST_P(NoBands, SaysSoInsteadOfAWidth) {
    const FlatCase &c = GetParam();
    paint::load(paint::lattice(c.held == 10 ? 3 : 60, c.held == 10 ? 2 : 50, 0.1));
    std::uint32_t state = 7;
    for (int i = 0; i < nfaces; ++i) {
        state = state * 1664525u + 1013904223u;
        const double u = (state >> 8) / 16777216.0 * 2 - 1;
        activator[i] = static_cast<float>(c.level * (1 + c.noise * u));
    }
    if (c.halves)
        for (int i = 0; i < nfaces; ++i)
            if (vertices[faces[i][0]][0] < 15) activator[i] = 2;
    if (c.nan >= 0) activator[c.nan] = NAN;
    const int held = std::min(c.held, nfaces);
    maxinitiators = held;
    for (int k = 0; k < held; ++k) {
        initiators[k] = k;
        activator[k] = k % 2 == 0 ? 255.0f : 0.0f;
    }
    const BandFigures f = measureBands();
    EXPECT_FALSE(f.bands);
    EXPECT_NE(f.why.find(c.why), std::string::npos) << f.why;
    EXPECT_EQ(bandLine(f).rfind("Band width: none (no bands); light share ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, NoBands,
    ::testing::Values(
        FlatCase{"one_level", 0.75f, 0, -1, false, 0, "every cell has the same level"},
        FlatCase{"one_level_around_held", 0.75f, 0, -1, false, 4,
                 "every cell has the same level"},
        FlatCase{"noise", 0.75f, 0.01, -1, false, 0, "nearly even"},
        FlatCase{"noise_around_held", 0.75f, 0.01, -1, false, 6, "nearly even"},
        FlatCase{"halves", 0.75f, 0.01, -1, true, 0, "too coarse for bands"},
        FlatCase{"not_finite", 0.75f, 0.01, 17, false, 0, "a level is not finite"},
        FlatCase{"every_cell_held", 0.75f, 0, -1, false, 10, "no cell to measure"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// Initiators held at 255 and 0 among bands of levels 0.3 and 1.2 leave the
// measure as it was without them: their levels would move the threshold
// above every band cell, their edges would add border.
TEST(HeldInitiators, LeftOutOfLevelsAreaAndBorder) {
    const Surface sphere = icosphere(5);
    paint::load(sphere);
    paint::paintBands(paint::rings(0.3, 1, 0.2), 4.4 * measureSurface(sphere).meanEdge, 1.2f,
                      0.3f);
    const BandFigures before = measureBands();
    ASSERT_TRUE(before.bands) << before.why;

    // White initiators in dark cells, black ones in light cells.
    std::vector<int> held;
    for (int i = 0; i < nfaces && held.size() < 6; i += 997) held.push_back(i);
    maxinitiators = static_cast<int>(held.size());
    for (int k = 0; k < maxinitiators; ++k) {
        initiators[k] = held[static_cast<std::size_t>(k)];
        activator[initiators[k]] = activator[initiators[k]] < 1 ? 255.0f : 0.0f;
    }
    const BandFigures after = measureBands();
    ASSERT_TRUE(after.bands) << after.why;
    EXPECT_NEAR(after.width / before.width, 1, 0.01);
    EXPECT_NEAR(after.lightShare, before.lightShare, 0.002);
    EXPECT_GT(after.threshold, 0.3);
    EXPECT_LT(after.threshold, 1.2);
    EXPECT_EQ(after.measured, nfaces - 6);

    // Counted in, they wreck the measure.
    maxinitiators = 0;
    const BandFigures counted = measureBands();
    EXPECT_GT(counted.threshold, 1.2);
    EXPECT_LT(counted.lightShare, 0.01);
}

// The light share is the share of the measured area above the threshold,
// whichever level is the light one: bands of period 10 edge lengths, 3 of
// them light.
TEST(LightShare, AreaShareOfTheLightSide) {
    paint::load(paint::lattice(120, 100, 0.2));
    for (const bool lightHigh : {true, false}) {
        for (int i = 0; i < nfaces; ++i) {
            const double x = (static_cast<double>(vertices[faces[i][0]][0]) +
                              vertices[faces[i][1]][0] + vertices[faces[i][2]][0]) / 3;
            const bool narrow = x / 10 - std::floor(x / 10) < 0.3;
            activator[i] = narrow == lightHigh ? 2.0f : 1.0f;
        }
        const BandFigures f = measureBands();
        ASSERT_TRUE(f.bands) << f.why;
        EXPECT_NEAR(f.lightShare, lightHigh ? 0.3 : 0.7, 0.01);
        EXPECT_NEAR(f.threshold, 1.5, 0.01);
    }
}

// The two forms of the printed line, rounded as zorvik-sweep reads them.
TEST(BandLine, TheTwoForms) {
    BandFigures f;
    f.bands = true;
    f.width = 0.123456;
    f.cells = 4.4449;
    f.lightShare = 0.49951;
    EXPECT_EQ(bandLine(f), "Band width: 0.1235 (4.44 cells); light share 0.500\n");
    f.width = 123456;
    EXPECT_EQ(bandLine(f), "Band width: 1.235e+05 (4.44 cells); light share 0.500\n");
    f.bands = false;
    f.lightShare = 0;
    EXPECT_EQ(bandLine(f), "Band width: none (no bands); light share 0.000\n");
}

// The staircase factor: the regular lattice's at spread 0, growing with it,
// held past the calibrated range.
TEST(Staircase, GrowsWithTheSpreadAndIsHeldPastIt) {
    EXPECT_DOUBLE_EQ(staircaseFactor(0), 1.267);
    EXPECT_NEAR(staircaseFactor(0.12), 1.281, 0.001);
    EXPECT_NEAR(staircaseFactor(0.23), 1.318, 0.001);
    EXPECT_DOUBLE_EQ(staircaseFactor(0.9), staircaseFactor(0.3));
    EXPECT_DOUBLE_EQ(staircaseFactor(-1), staircaseFactor(0));
}

}  // namespace
