// The calibration run: the width in cells at the default parameters on an
// even sphere, the parameters that grow no stripes, the caller's store left
// alone, and the runs that fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bands/bands.h"
#include "mesh/store.h"
#include "paint.h"
#include "rd/rd.h"

namespace {

// The default parameters grow bands about 4.4 cells wide on even meshes;
// the run also leaves the calling process's store, levels and generator as
// they were.
TEST(Calibration, DefaultParametersOnAnEvenSphere) {
    // Something in the store that the calibration must not touch.
    paint::load(paint::lattice(40, 30, 0.1));
    paint::paintBands(paint::straight(20, 0), 3);
    const int cells = nfaces;
    const std::vector<float> levels(activator, activator + nfaces);

    const Surface sphere = icosphere(5);
    BandCalibration c;
    std::string why;
    ASSERT_TRUE(calibrateBands(sphere, c, why)) << why;
    EXPECT_GT(c.cells, 4.1);
    EXPECT_LT(c.cells, 4.7);
    EXPECT_EQ(c.steps, kCalibrationSteps);
    EXPECT_EQ(c.sphereCells, 20480);
    EXPECT_NEAR(c.meanEdge, measureSurface(sphere).meanEdge, 1e-6);
    EXPECT_LT(c.spread, 0.1) << "the width holds over the sphere";
    EXPECT_LT(c.drift, 0.05) << "settled";
    EXPECT_NEAR(c.lightShare, 0.5, 0.05);
    EXPECT_GT(c.seconds, 0);

    EXPECT_EQ(nfaces, cells);
    EXPECT_EQ(std::vector<float>(activator, activator + nfaces), levels);
    EXPECT_EQ(maxinitiators, 10) << "the model's run control is the caller's";
    EXPECT_EQ(zrand(), 41) << "the generator has not moved: this is its first draw";
}

struct FailCase {
    const char *name;
    float dg, ds;
    bool brokenSphere;  // a doubled triangle: no neighbours can be derived
    const char *why;
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class CalibrationFails : public ::testing::TestWithParam<FailCase> {};

// Parameters that grow no stripes (Dg 0.1 with Ds 0.1), parameters that blow
// the levels up, and a sphere the model cannot run on: false, with the reason.
TEST_P(CalibrationFails, SaysWhy) {
    const FailCase &c = GetParam();
    Dg = c.dg;
    Ds = c.ds;
    Surface sphere = icosphere(4);
    if (c.brokenSphere) sphere.triangles.push_back(sphere.triangles[5]);
    BandCalibration out;
    std::string why;
    EXPECT_FALSE(calibrateBands(sphere, out, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    if (std::string(c.name) == "blow_up") {
        // Stopped where the levels went, long before the run's end.
        EXPECT_EQ(why.rfind("at step ", 0), 0u) << why;
        EXPECT_LT(std::stol(why.substr(8)), 100) << why;
        EXPECT_NE(why.find(", which is not finite"), std::string::npos) << why;
    }
    EXPECT_EQ(faces, nullptr) << "the caller's store stays empty";
}

INSTANTIATE_TEST_SUITE_P(
    Bands, CalibrationFails,
    ::testing::Values(
        FailCase{"no_stripes", 0.1f, 0.1f, false,
                 "after 4000 steps on the sphere "},
        // Past the bound: told before any step.
        FailCase{"past_the_bound", 5.0f, 0.2f, false,
                 "the explicit step is unstable: speed x (p1 + 6 Dg) = 30.04, more than 2"},
        // Within the bound, but diffusing backwards: the run stops at the
        // first step whose levels are not finite.
        FailCase{"blow_up", -0.3f, 0.2f, false, " on the sphere "},
        FailCase{"broken_sphere", 0.05f, 0.2f, true,
                 "the calibration run on the sphere failed (status 1): Error in the "
                 "calibration sphere: cell 5 has the same corners as cell 5120"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

}  // namespace
