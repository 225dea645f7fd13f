// zorvik-batch --check: the mesh report on small meshes of each kind, its exit
// status, and the stability warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>

#include "batch_test_util.h"

using namespace batchtest;

namespace {

std::string row(const std::string &label, const std::string &value) {
    char b[256];
    std::snprintf(b, sizeof b, "  %-20s %s\n", label.c_str(), value.c_str());
    return b;
}

int entries(const std::string &dir) {
    int n = 0;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

struct CheckCase {
    const char *fixture;
    std::vector<std::pair<std::string, std::string>> rows;  // label, value
    int status;
};

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.fixture; }

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, ReportFiguresAndStatus) {
    const CheckCase &c = GetParam();
    const std::string dir = testproc::tempDir();
    const std::string mesh = dir + "/" + c.fixture + ".ply";
    writeText(mesh, testproc::slurp(kFixtures + "/" + c.fixture + ".ply"));
    std::string out;
    EXPECT_EQ(runBatch({mesh, "--check"}, dir, out), c.status) << out;
    const std::size_t report = out.find("\nMesh report for " + mesh + ":\n");
    ASSERT_NE(report, std::string::npos) << out;
    for (const auto &[label, value] : c.rows)
        EXPECT_NE(out.find(row(label, value), report), std::string::npos)
            << "expected " << row(label, value) << "in\n" << out;
    EXPECT_EQ(out.find("warning"), std::string::npos);
    EXPECT_EQ(entries(dir), 1) << "--check writes nothing";

    // The verdict is the real start-up's: a run of one step on the same mesh
    // succeeds exactly when the report says it can.
    const std::string runDir = testproc::tempDir();
    writeText(runDir + "/m.ply", testproc::slurp(mesh));
    std::string runOut;
    const int run = runBatch({"m.ply", "-n", "1"}, runDir, runOut);
    EXPECT_EQ(run, c.status) << runOut;
}

INSTANTIATE_TEST_SUITE_P(
    Batch, Check,
    ::testing::Values(
        // A regular tetrahedron: closed, every edge 2 sqrt 2, every weight 1.
        CheckCase{"closed",
                  {{"vertices", "4"},
                   {"cells", "4"},
                   {"components", "1"},
                   {"boundary edges", "0 (0 cells get no-flux self slots)"},
                   {"non-manifold edges", "0"},
                   {"degenerate cells", "0"},
                   {"zero-area cells", "0"},
                   {"edges", "6"},
                   {"edge lengths", "2.82843 to 2.82843"},
                   {"edge-length spread", "0.000 (deviation / mean)"},
                   {"smallest angle", "60.0 degrees (1st percentile over cells)"},
                   {"diffusion weights", "1 to 1"},
                   {"result", "can be simulated"}},
                  0},
        // A square of two cells and a lone triangle: every cell has open
        // edges, so self slots; weights 3/(2 + sqrt 2) and 3 sqrt 2/(2 + sqrt 2).
        CheckCase{"open",
                  {{"vertices", "7"},
                   {"cells", "3"},
                   {"components", "2"},
                   {"boundary edges", "7 (3 cells get no-flux self slots)"},
                   {"non-manifold edges", "0"},
                   {"edges", "8"},
                   {"edge lengths", "1 to 1.41421"},
                   {"edge-length spread", "0.163 (deviation / mean)"},
                   {"smallest angle", "45.0 degrees (1st percentile over cells)"},
                   {"diffusion weights", "0.87868 to 1.24264"},
                   {"result", "can be simulated"}},
                  0},
        CheckCase{"nonmanifold",
                  {{"cells", "3"},
                   {"components", "1"},
                   {"boundary edges", "6 (3 cells get no-flux self slots)"},
                   {"non-manifold edges", "1"},
                   {"degenerate cells", "0"},
                   {"diffusion weights", "- (not derived)"},
                   {"result", "cannot be simulated: non-manifold edges: 1"}},
                  1},
        // The line cell spans no area; the repeated-corner cell shares the
        // line cell's edge from vertex 4 to 5.
        CheckCase{"degenerate",
                  {{"cells", "4"},
                   {"components", "2"},
                   {"boundary edges", "6 (3 cells get no-flux self slots)"},
                   {"non-manifold edges", "0"},
                   {"degenerate cells", "1"},
                   {"zero-area cells", "1"},
                   {"edges", "8"},
                   {"edge lengths", "1 to 2"},
                   {"smallest angle", "0.0 degrees (1st percentile over cells)"},
                   {"result", "cannot be simulated: degenerate cells: 1"}},
                  1},
        // A sliver 1e-12 high on a unit square: not of zero area, but of no
        // area for an object of this size (the rule zorvik-prep removes by).
        CheckCase{"sliver",
                  {{"cells", "3"},
                   {"degenerate cells", "0"},
                   {"zero-area cells", "1"},
                   {"smallest angle", "0.0 degrees (1st percentile over cells)"},
                   {"result", "can be simulated"}},
                  0},
        // Two copies of one cell: every edge has two cells, both the same.
        CheckCase{"duplicate",
                  {{"cells", "2"},
                   {"components", "1"},
                   {"boundary edges", "0 (0 cells get no-flux self slots)"},
                   {"non-manifold edges", "3"},
                   {"result", "cannot be simulated: non-manifold edges: 3"}},
                  1},
        // A cube of six four-cornered faces: each cut in two, the cube closed
        // (a reader that kept three corners of each would leave six holes).
        CheckCase{"quads",
                  {{"vertices", "8"},
                   {"cells", "12"},
                   {"components", "1"},
                   {"boundary edges", "0 (0 cells get no-flux self slots)"},
                   {"non-manifold edges", "0"},
                   {"degenerate cells", "0"},
                   {"result", "can be simulated"}},
                  0},
        // Neighbours from the file, weights derived from their shared edges.
        CheckCase{"neighbours_no_weights",
                  {{"cells", "4"},
                   {"non-manifold edges", "0"},
                   {"diffusion weights", "1 to 1"},
                   {"result", "can be simulated"}},
                  0},
        // Activator weights from the file: their range beside the weights'.
        CheckCase{"directed",
                  {{"cells", "4"},
                   {"diffusion weights", "0.5 to 1.5"},
                   {"activator weights", "0.25 to 2 (activator_weighting, for g1 and g2)"},
                   {"result", "can be simulated"}},
                  0}),
    [](const auto &testInfo) { return std::string(testInfo.param.fixture); });

// The bound follows the parameters given: Ds 0.5 puts speed x (p3 + 6 Ds) at
// 3.04, past 2, which the report warns about: such parameters cannot be run,
// and no trial is made.
TEST(CheckStability, WarnsWhenTheStepIsUnstable) {
    const std::string dir = testproc::tempDir();
    writeText(dir + "/m.ply", testproc::slurp(kFixtures + "/closed.ply"));
    writeText(dir + "/params.txt", "0.04 0.06 0.04 0.05 0.5\n");
    std::string out;
    EXPECT_EQ(runBatch({"m.ply", "-p", "params.txt", "--check"}, dir, out), 1) << out;
    EXPECT_NE(out.find(row("trial run", "none (the parameters or the mesh cannot be run)")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(row("result", "cannot be simulated: the explicit step is unstable with "
                                     "these parameters")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(row("stability bound",
                           "speed x (p1 + 6 Dg) = 0.34, speed x (p3 + 6 Ds) = 3.04 "
                           "(each at most 2)")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  warning: speed x (p3 + 6 Ds) exceeds 2, so the explicit step is "
                       "unstable with these parameters"),
              std::string::npos)
        << out;

    // The defaults are within the bound: no warning.
    EXPECT_EQ(runBatch({"m.ply", "--check"}, dir, out), 0);
    EXPECT_NE(out.find("speed x (p1 + 6 Dg) = 0.34, speed x (p3 + 6 Ds) = 1.24"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

// Activator weights that are not positive with a sum of 3 break what the
// stability bound rests on: the report says so; the mesh can still be run.
TEST(CheckStability, WarnsOfActivatorWeightsOutOfShape) {
    const std::string dir = testproc::tempDir();
    writeText(dir + "/m.ply", testproc::slurp(kFixtures + "/directed_bad.ply"));
    std::string out;
    EXPECT_EQ(runBatch({"m.ply", "--check"}, dir, out), 0) << out;
    EXPECT_NE(out.find(row("activator weights", "0 to 2 (activator_weighting, for g1 and g2)")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  warning: the activator weights are not all positive with a sum of 3 "
                       "per cell (lowest 0, a sum off by 0.5), so the stability bound below "
                       "does not hold for them.\n"),
              std::string::npos)
        << out;
}

// Parameters that give no finite start (p1 or p2 zero: the steady state
// divides by them; a parameter that is not a number) blow up at the first
// step whatever the mesh: the report says so, and status 1.
TEST(CheckStability, NoFiniteStartCannotBeSimulated) {
    const std::string dir = testproc::tempDir();
    writeText(dir + "/m.ply", testproc::slurp(kFixtures + "/closed.ply"));
    for (const char *params : {"0 0 0 0 0\n", "0 0.06 0.04 0.05 0.2\n", "0.04 0 0.04 0.05 0.2\n",
                               "0.04 0.06 0.04 nan 0.2\n"}) {
        writeText(dir + "/params.txt", params);
        std::string out;
        EXPECT_EQ(runBatch({"m.ply", "-p", "params.txt", "--check"}, dir, out), 1) << params << out;
        EXPECT_NE(out.find("  warning: the run starts from g = p2 / (2 p1) = "), std::string::npos)
            << params << out;
        // A parameter that is no number fails the bound as well.
        std::string result = row("result", "cannot be simulated: ");
        result.pop_back();  // the faults follow on the same line
        EXPECT_NE(out.find(result), std::string::npos) << params << out;
        EXPECT_NE(out.find("no finite start with these parameters\n"), std::string::npos)
            << params << out;
    }
}

// Within the bound the levels can still run away: the trial runs the steps
// of the run (-n, with its -i cells) and stops where the run would, and the
// run's own message does not blame the step's stability.
TEST(CheckStability, TrialFindsWhatTheBoundCannot) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    writeText(dir + "/params.txt", "0.04 0.06 0.04 -0.3\n");  // diffusing backwards
    struct Case {
        std::vector<std::string> args;
        std::string what;
    } cases[] = {{{}, "of 4000 steps of random stripes: step "},
                 {{"-n", "300", "-i", "7:white"}, "of 300 steps from 1 initiator cells: step "}};
    for (const Case &c : cases) {
        std::vector<std::string> run = {"torus.ply", "-p", "params.txt"};
        run.insert(run.end(), c.args.begin(), c.args.end());
        if (c.args.empty()) run.insert(run.end(), {"-n", "4000"});
        std::string ran;
        ASSERT_EQ(runBatch(run, dir, ran), 3) << ran;
        const std::size_t at = ran.find("\nStep ");
        ASSERT_NE(at, std::string::npos) << ran;
        const long step = std::stol(ran.substr(at + 6));
        EXPECT_NE(ran.find("which is not finite: the levels ran away with these parameters, "
                           "although the explicit step's stability bound holds (speed x (p1 + "
                           "6 Dg) = -1.76, speed x (p3 + 6 Ds) = 1.24). Nothing exported.\n"),
                  std::string::npos)
            << ran;

        std::vector<std::string> check = {"torus.ply", "-p", "params.txt", "--check"};
        check.insert(check.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(runBatch(check, dir, out), 1) << out;
        std::string trial = row("trial run", c.what + std::to_string(step) + " left ");
        trial.pop_back();
        EXPECT_NE(out.find(trial), std::string::npos) << out;
        EXPECT_NE(out.find(row("result", "cannot be simulated: the levels are not finite from "
                                         "step " + std::to_string(step) + " of the trial")),
                  std::string::npos)
            << out;
    }

    // Parameters that hold: the trial says so and the verdict stands.
    std::string out;
    EXPECT_EQ(runBatch({"torus.ply", "--check", "-n", "200"}, dir, out), 0) << out;
    EXPECT_NE(out.find(row("trial run", "200 steps of random stripes: every level stayed finite")),
              std::string::npos)
        << out;
    EXPECT_EQ(runBatch({"torus.ply", "--check", "-n", "0"}, dir, out), 0) << out;
    EXPECT_NE(out.find(row("trial run", "none (-n 0)")), std::string::npos) << out;
}

// Cells of very different sizes: the report gives the spread and one line
// saying that bands will vary in width and that zorvik-prep makes the cells
// even; an even mesh gets no such line. The mesh can still be simulated.
TEST(CheckEvenness, UnevenCellsGetOneLineAboutIt) {
    const std::string dir = testproc::tempDir();
    writeText(dir + "/uneven.ply", testproc::slurp(kFixtures + "/uneven.ply"));
    writeText(dir + "/closed.ply", testproc::slurp(kFixtures + "/closed.ply"));
    std::string out;
    EXPECT_EQ(runBatch({"uneven.ply", "--check"}, dir, out), 0) << out;
    EXPECT_NE(out.find(row("edge-length spread", "0.600 (deviation / mean)")), std::string::npos)
        << out;
    EXPECT_NE(out.find(row("smallest angle", "60.0 degrees (1st percentile over cells)")),
              std::string::npos)
        << out;
    const std::string uneven =
        "  uneven cells: an edge-length spread above 0.30 makes the bands visibly wider on "
        "large cells than on small ones; zorvik-prep remeshes the object into even cells.\n";
    const std::size_t at = out.find(uneven);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(uneven, at + 1), std::string::npos) << "one line";
    EXPECT_LT(at, out.find(row("result", "can be simulated")));

    EXPECT_EQ(runBatch({"closed.ply", "--check"}, dir, out), 0) << out;
    EXPECT_EQ(out.find("uneven cells"), std::string::npos) << out;
}

// A file that cannot be read is refused by the mesh load itself: status 1.
TEST(CheckStability, UnreadableMeshIsStatus1) {
    const std::string dir = testproc::tempDir();
    std::string out;
    EXPECT_EQ(runBatch({"missing.ply", "--check"}, dir, out), 1);
    EXPECT_NE(out.find("Error opening PLY file or reading header."), std::string::npos) << out;
    EXPECT_EQ(out.find("Mesh report"), std::string::npos);
}

}  // namespace
