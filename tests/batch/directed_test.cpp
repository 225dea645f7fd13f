// A directed mesh end to end: zorvik-prep --direction makes it, zorvik-batch
// and zorvik's start-up read it as a complete file and grow the same levels,
// which the activator weights shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "batch_test_util.h"
#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "shell/shell.h"

using namespace batchtest;

namespace {

// A closed cylinder about the z axis, radius 1, 3 long, as an OBJ file.
void writeCylinder(const std::string &path) {
    std::ostringstream obj;
    const int n = 32;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        obj << "v " << std::cos(a) << " " << std::sin(a) << " -1.5\nv " << std::cos(a) << " "
            << std::sin(a) << " 1.5\n";
    }
    for (int i = 0; i < n; ++i) {
        const int a = 2 * i + 1, b = 2 * ((i + 1) % n) + 1;
        obj << "f " << a << " " << b << " " << b + 1 << " " << a + 1 << "\n";
    }
    obj << "f";
    for (int i = n - 1; i >= 0; --i) obj << " " << 2 * i + 1;
    obj << "\nf";
    for (int i = 0; i < n; ++i) obj << " " << 2 * i + 2;
    obj << "\n";
    writeText(path, obj.str());
}

std::string prepDirected(const std::string &dir) {
    writeCylinder(dir + "/cyl.obj");
    std::string out, err;
    EXPECT_EQ(testproc::run({ZORVIK_PREP, dir + "/cyl.obj", "--cells", "2500", "--direction",
                             "around:0,0,1", "-o", dir + "/cyl.ply"},
                            "", out, err, "", 120),
              0)
        << out << err;
    return dir + "/cyl.ply";
}

// The file with its activator weights taken out: what a reader that knows
// only the neighbours' indices and weights sees.
std::string withoutActivatorWeights(const std::string &text) {
    std::istringstream in(text);
    std::string out, line;
    long vertices = 0, cells = 0, row = -1;
    while (std::getline(in, line)) {
        if (row < 0) {
            std::sscanf(line.c_str(), "element vertex %ld", &vertices);
            std::sscanf(line.c_str(), "element face %ld", &cells);
            if (line == "end_header") row = 0;
            if (line.find("activator_weighting") == std::string::npos) out += line + "\n";
            continue;
        }
        if (row >= vertices + cells) line = line.substr(0, line.rfind(" 3 "));
        out += line + "\n";
        ++row;
    }
    return out;
}

// zorvik's start-up in this process on the mesh, random mode, `steps` idle
// turns, then the 'e' key's export (the name typed on the console).
std::string windowRun(const std::string &dir, int steps) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    static char prog[] = "zorvik", mesh[] = "cyl.ply";
    char *argv[2] = {prog, mesh};
    readParameters(2, argv);
    readPLY();
    if (plyHasNeighbs && !plyHasDiff) findWeights();
    completeMesh();
    setStart();
    maxinitiators = 0;
    runningRD = 1;
    for (int s = 0; s < steps; ++s) updateConc();
    writeText(dir + "/console.in", "zorvik.txt\n");
    EXPECT_NE(std::freopen((dir + "/console.in").c_str(), "r", stdin), nullptr);
    outputConc();
    return testproc::slurp(dir + "/zorvik.txt");
}

TEST(Directed, BatchGrowsTheWindowsLevelsFromTheFileAsItIs) {
    const std::string dir = testproc::tempDir();
    const std::string mesh = prepDirected(dir);
    ASSERT_NE(testproc::slurp(mesh).find("activator_weighting"), std::string::npos);

    std::string out;
    ASSERT_EQ(runBatch({"cyl.ply", "-n", "400", "-e", "batch.txt"}, dir, out), 0) << out;
    // The usual transcript of a file with neighbours, weights and normals:
    // nothing derived, nothing written beside it.
    EXPECT_NE(out.find("This PLY file defines normals to vertices. Good work.\n"
                       "The PLY file contains neighbour data. Hoorah!\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("does not contain"), std::string::npos) << out;
    EXPECT_EQ(dirEntries(dir), (std::vector<std::string>{"batch.txt", "cyl.obj", "cyl.ply"}));

    const std::string window = windowRun(dir, 400);
    const std::string batch = testproc::slurp(dir + "/batch.txt");
    EXPECT_EQ(batch, window);
    EXPECT_EQ(batch.substr(0, batch.find('\n')), "cyl.ply");

    // Without its activator weights the same file grows other levels.
    writeText(dir + "/plain.ply", withoutActivatorWeights(testproc::slurp(mesh)));
    ASSERT_EQ(runBatch({"plain.ply", "-n", "400", "-e", "plain.txt"}, dir, out), 0) << out;
    const std::string plain = testproc::slurp(dir + "/plain.txt");
    ASSERT_EQ(plain.size() > 0, true);
    EXPECT_NE(plain.substr(plain.find('\n')), batch.substr(batch.find('\n')));
}

// --direction measures the grown pattern against the direction after the
// band-width line: the directed file's stripes follow it, the same mesh
// without its activator weights grows a labyrinth.
TEST(Directed, AlignmentLineAfterTheRun) {
    const std::string dir = testproc::tempDir();
    const std::string mesh = prepDirected(dir);
    writeText(dir + "/plain.ply", withoutActivatorWeights(testproc::slurp(mesh)));
    auto alignment = [&dir](const std::string &file) {
        std::string out;
        EXPECT_EQ(runBatch({file, "-n", "3000", "--direction", "around:0,0,1"}, dir, out), 0) << out;
        const std::string head = "Alignment with around:0,0,1: ";
        const std::size_t at = out.find("\n" + head);
        EXPECT_NE(at, std::string::npos) << out;
        EXPECT_LT(out.find("\nBand width: "), at) << out;
        double share = -1, width = 0, cells = 0;
        if (at != std::string::npos) {
            EXPECT_EQ(std::sscanf(out.c_str() + at + 1 + head.size(),
                                  "%lf of the slope within 20 degrees; width across %lf (%lf cells)",
                                  &share, &width, &cells),
                      3)
                << out;
        }
        EXPECT_NEAR(width / cells, 0.15, 0.02) << "the width in cells: the mean edge";
        return share;
    };
    // A small mesh and a short run: rings with a few flaws, against a
    // labyrinth's 0.2 to 0.3.
    const double directed = alignment("cyl.ply"), plain = alignment("plain.ply");
    EXPECT_GT(directed, 0.6);
    EXPECT_LT(plain, 0.4);
    EXPECT_GT(directed - plain, 0.3);

    // No steps, no line; a direction that cannot be found costs no steps.
    std::string out;
    ASSERT_EQ(runBatch({"cyl.ply", "--direction", "along:0,0,1"}, dir, out), 0) << out;
    EXPECT_EQ(out.find("Alignment"), std::string::npos) << out;
    EXPECT_EQ(runBatch({"cyl.ply", "-n", "10", "--direction", "field"}, dir, out), 1) << out;
    EXPECT_NE(out.find("Cannot find the direction field on cyl.ply: cyl.ply carries no vertex "
                       "vectors"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("steps done"), std::string::npos) << out;

    for (const auto &[args, says] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"cyl.ply", "--direction", "sideways"},
              "--direction: the direction \"sideways\" is none of"},
             {{"cyl.ply", "--direction", "around:0,0,0"}, "has a zero axis"},
             {{"cyl.ply", "--check", "--direction", "curvature"},
              "--check measures no pattern; it takes no --direction"},
             {{"cyl.ply", "--direction"}, "option --direction needs a value"}}) {
        EXPECT_EQ(runBatch(args, dir, out), 2) << out;
        EXPECT_EQ(out.rfind("zorvik-batch: ", 0), 0u) << out;
        EXPECT_NE(out.find(says), std::string::npos) << out;
    }
}

}  // namespace
