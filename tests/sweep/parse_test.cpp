// The sweep's readings of text: --vary, parameter values, the band-width line
// of a run's output and the completeness of a run's log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorvik-sweep/sweep.h"

namespace {

// One --vary text with its expected reading. param counts in the order p1, p2, p3, Dg, Ds, so Ds
// is 4; param and values are not looked at when ok is false.
struct VaryCase {
    const char *name;
    std::string text;
    bool ok;
    int param;
    std::vector<double> values;
    std::string fault;  // the start of the fault, when refused
};

// GoogleTest finds this by argument type and prints the row's name in place of the struct's raw
// bytes.
void PrintTo(const VaryCase &c, std::ostream *os) { *os << c.name; }

class VaryText : public ::testing::TestWithParam<VaryCase> {};

TEST_P(VaryText, ValuesOrFault) {
    const VaryCase &c = GetParam();
    Vary v;
    std::string fault;
    // A wrong verdict ends the test here, since the checks below depend on which way it went.
    ASSERT_EQ(parseVary(c.text, v, fault), c.ok) << fault;
    if (!c.ok) {
        // rfind from position 0 matches only at the start, so a row may give just as much of the
        // message as it wants to pin down.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
        return;
    }
    EXPECT_EQ(v.param, c.param);
    const std::vector<double> values = varyValues(v);
    // Must stop on a wrong size, as the loop indexes both vectors by the same k.
    ASSERT_EQ(values.size(), c.values.size());
    // Compared within a few units in the last place, because steps such as 0.1 + 0.05 need not
    // land on the exact double of 0.15.
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_DOUBLE_EQ(values[k], c.values[k]);
}

// Both ends are included: 0.1 to 0.3 in 5 values steps by 0.2 / 4 = 0.05. FROM may be above TO,
// and a COUNT of 1 gives FROM alone, so the 9 in "one" goes unused. The refused rows take one part
// of the text at a time, and the last three break the NAME=FROM:TO:COUNT shape itself. The row
// names become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sweep, VaryText,
    ::testing::Values(
        VaryCase{"five", "Ds=0.1:0.3:5", true, 4, {0.1, 0.15, 0.2, 0.25, 0.3}, ""},
        VaryCase{"descending", "p1=0.06:0.02:3", true, 0, {0.06, 0.04, 0.02}, ""},
        VaryCase{"one", "Dg=0.05:9:1", true, 3, {0.05}, ""},
        VaryCase{"exponent", "p3=1e-2:-2e-2:2", true, 2, {0.01, -0.02}, ""},
        VaryCase{"unknown_name", "ds=0:1:3", false, 0, {},
                 "--vary \"ds=0:1:3\": \"ds\" is not a parameter (p1, p2, p3, Dg or Ds)"},
        VaryCase{"count_zero", "Ds=0:1:0", false, 0, {},
                 "--vary \"Ds=0:1:0\": COUNT \"0\" is not a whole number from 1 to 100"},
        VaryCase{"count_too_many", "Ds=0:1:101", false, 0, {}, "--vary \"Ds=0:1:101\": COUNT"},
        VaryCase{"count_fraction", "Ds=0:1:2.5", false, 0, {}, "--vary \"Ds=0:1:2.5\": COUNT"},
        VaryCase{"count_huge", "Ds=0:1:99999999999", false, 0, {}, "--vary \"Ds=0:1:99999999999\": COUNT"},
        VaryCase{"from_not_number", "Ds=a:1:3", false, 0, {},
                 "--vary \"Ds=a:1:3\": FROM \"a\" is not a number"},
        VaryCase{"from_empty", "Ds=:1:3", false, 0, {}, "--vary \"Ds=:1:3\": FROM \"\""},
        VaryCase{"to_trailing", "Ds=0:1x:3", false, 0, {}, "--vary \"Ds=0:1x:3\": TO \"1x\""},
        VaryCase{"to_infinite", "Ds=0:inf:3", false, 0, {}, "--vary \"Ds=0:inf:3\": TO"},
        VaryCase{"no_equals", "Ds:0:1:3", false, 0, {}, "--vary \"Ds:0:1:3\" is not NAME=FROM:TO:COUNT"},
        VaryCase{"two_parts", "Ds=0:1", false, 0, {}, "--vary \"Ds=0:1\" is not NAME=FROM:TO:COUNT"},
        VaryCase{"four_parts", "Ds=0:1:3:4", false, 0, {}, "--vary \"Ds=0:1:3:4\" is not"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// Parameters are written as the shortest text that reads back as the same
// float, so files and labels say 0.05, and values closer than six digits
// apart stay apart.
TEST(SweepParamText, ShortestThatReadsBackTheSameFloat) {
    EXPECT_EQ(paramText(0.05), "0.05");
    // A different double from 0.15 but the same float, so the short text is enough.
    EXPECT_EQ(paramText(0.15000000000000002), "0.15");
    EXPECT_EQ(paramText(-2), "-2");
    EXPECT_EQ(paramText(0.1000001), "0.1000001");
    // Six significant digits would print both as 0.1; as floats they differ, so their texts must
    // too.
    EXPECT_NE(paramText(0.1000001), paramText(0.1000002));
}

// One output line and its reading. ok says that the line is a band line at all, bands that it
// reports a width; "none" is ok without bands, has width and cells 0 and still carries a light
// share.
struct BandCase {
    const char *name;
    std::string line;
    bool ok, bands;
    double width, cells, light;
};

void PrintTo(const BandCase &c, std::ostream *os) { *os << c.name; }

class BandLine : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandLine, ReadOrRefused) {
    const BandCase &c = GetParam();
    RunResult r;
    ASSERT_EQ(parseBandLine(c.line, r), c.ok);
    // measured must follow the return value, so that a refused line never leaves a result that
    // looks measured.
    EXPECT_EQ(r.measured, c.ok);
    if (!c.ok) return;
    EXPECT_EQ(r.bands, c.bands);
    EXPECT_DOUBLE_EQ(r.width, c.width);
    EXPECT_DOUBLE_EQ(r.cells, c.cells);
    EXPECT_DOUBLE_EQ(r.light, c.light);
}

// The whole line has to match: text after the share is refused just like a missing share, with or
// without bands. The exponent row covers widths printed as 1.25e-05.
INSTANTIATE_TEST_SUITE_P(
    Sweep, BandLine,
    ::testing::Values(
        BandCase{"bands", "Band width: 0.1799 (2.33 cells); light share 0.483", true, true,
                 0.1799, 2.33, 0.483},
        BandCase{"exponent", "Band width: 1.25e-05 (0.50 cells); light share 0.010", true, true,
                 1.25e-05, 0.5, 0.01},
        BandCase{"none", "Band width: none (no bands); light share 1.000", true, false, 0, 0, 1},
        BandCase{"trailing", "Band width: 0.2 (2.00 cells); light share 0.5 extra", false, false,
                 0, 0, 0},
        BandCase{"no_share", "Band width: 0.2 (2.00 cells)", false, false, 0, 0, 0},
        BandCase{"none_no_share", "Band width: none (no bands); light share ", false, false, 0,
                 0, 0},
        BandCase{"other", "500 steps done.", false, false, 0, 0, 0}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// A log is complete only with the sweep's footer as its last line, for a run
// that ended with 0 or 3; it gives the band line, the blown step and the time.
TEST(SweepRunLog, CompleteOnlyWithTheFooter) {
    // Holds everything a good run prints except the footer, so the cases below differ only in what
    // is done with the footer.
    const std::string body =
        "Random stripes, 500 steps.\n500 steps done.\n"
        "Band width: 0.35 (4.53 cells); light share 0.503\nPicture written to x.png.\n";
    RunResult r = readRunLog(body + logFooter(0, 1.5));
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0);
    EXPECT_DOUBLE_EQ(r.seconds, 1.5);
    EXPECT_TRUE(r.measured && r.bands);
    EXPECT_DOUBLE_EQ(r.width, 0.35);
    EXPECT_DOUBLE_EQ(r.cells, 4.53);

    EXPECT_FALSE(readRunLog(body).finished);
    // The footer is present but not last, which must not count.
    EXPECT_FALSE(readRunLog(logFooter(0, 1.5) + body).finished);
    std::string cut = body + logFooter(0, 1.5);
    cut.pop_back();  // the footer's line end never reached the disk
    EXPECT_FALSE(readRunLog(cut).finished);
    // A whole footer is not enough: status 1 leaves the run unfinished, so an error such as a full
    // disk does not pass for a result.
    EXPECT_FALSE(readRunLog("Error writing to file x.png: No space left on device.\n" +
                            logFooter(1, 0.2))
                     .finished);

    // A blown-up run prints no band line; the step number is taken from the message, here 17.
    r = readRunLog("Random stripes, 50 steps.\nStep 17 left g1 = inf in cell 3, which is not "
                   "finite: the parameters make the explicit step unstable. Nothing exported.\n" +
                   logFooter(3, 0.1));
    // Status 3 counts as finished, unlike status 1: the blow-up is itself the outcome for these
    // parameters.
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.blewAt, 17);
    EXPECT_FALSE(r.measured);
}

}  // namespace
