// The coloured mesh: vertex greys from the pattern, the binary PLY file read
// back through our library, and the file that a run writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zorvik-batch/batch.h"
#include "batch_test_util.h"
#include "mesh/store.h"

using namespace batchtest;

namespace {

// A tetrahedron of cells (0 1 2) (0 3 1) (0 2 3) (1 3 2), plus vertex 4 that
// no cell uses.
void tetraStore(const float levels[4]) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    nvertices = 5;
    nfaces = 4;
    allocStore();
    const float p[5][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {7, 8, 9}};
    const int f[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (int v = 0; v < 5; ++v)
        for (int k = 0; k < 3; ++k) {
            vertices[v][k] = p[v][k];
            normals[v][k] = 0.25f * static_cast<float>(k + 1) - static_cast<float>(v);
        }
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) faces[i][k] = f[i][k];
        activator[i] = levels[i];
    }
}

struct GreyCase {
    const char *name;
    float levels[4];
    std::vector<int> held;
    std::vector<int> greys;  // vertices 0 to 4
};

void PrintTo(const GreyCase &c, std::ostream *os) { *os << c.name; }

class Greys : public ::testing::TestWithParam<GreyCase> {};

// Vertex means (cells around each vertex: 0 1 2 / 0 1 3 / 0 2 3 / 1 2 3)
// mapped from the free cells' range onto 0..255.
TEST_P(Greys, MeanLevelMappedFromTheFreeCellsRange) {
    const GreyCase &c = GetParam();
    tetraStore(c.levels);
    const std::vector<unsigned char> g = vertexGreys(c.held.data(), static_cast<int>(c.held.size()));
    ASSERT_EQ(g.size(), 5u);
    for (std::size_t v = 0; v < 5; ++v) EXPECT_EQ(g[v], c.greys[v]) << "vertex " << v;
}

INSTANTIATE_TEST_SUITE_P(
    Batch, Greys,
    ::testing::Values(
        // Free range 1..4: means 4/3, 5/3, 7/3, 8/3 give 28.3, 56.7, 113.3, 141.7.
        // Were the black cell counted, the range would be 0..4 and vertex 3 170.
        GreyCase{"black_initiator", {0, 1, 3, 4}, {0}, {28, 57, 113, 142, 0}},
        // A white cell pulls its vertices past the top: clamped to 255.
        GreyCase{"white_initiator", {255, 1, 3, 4}, {0}, {255, 255, 255, 142, 0}},
        // No initiators: the range of all cells, 0..4: means 4/3 ... 8/3.
        GreyCase{"random_mode", {0, 1, 3, 4}, {}, {85, 106, 149, 170, 0}},
        // Every cell held: the range falls back to all cells.
        GreyCase{"all_held", {0, 255, 0, 255}, {0, 1, 2, 3}, {85, 170, 85, 170, 0}},
        // One free level: that level is mid-grey, above it white, below black.
        GreyCase{"flat", {0.75f, 0.75f, 0.75f, 255}, {3}, {128, 255, 255, 255, 0}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });


// The file read back through our library: binary little-endian, the declared
// properties, the store's coordinates, normals and faces, and the greys as
// red = green = blue. It replaces an existing file and leaves nothing beside it.
TEST(ColouredPly, ReadsBackWithCountsAndColours) {
    const float levels[4] = {0, 1, 3, 4};
    tetraStore(levels);
    const std::string dir = testproc::tempDir();
    const std::string path = dir + "/coloured.ply";
    writeText(path, "an older file");
    const int held[1] = {0};
    ASSERT_TRUE(writeColouredPly(path.c_str(), held, 1));
    EXPECT_EQ(dirEntries(dir), std::vector<std::string>{"coloured.ply"});

    const PlyFile f = readPly(path);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.format, "binary_little_endian 1.0");
    EXPECT_EQ(f.counts.at("vertex"), 5);
    EXPECT_EQ(f.counts.at("face"), 4);
    EXPECT_EQ(f.properties.at("vertex"),
              (std::vector<std::string>{"x float", "y float", "z float", "nx float", "ny float",
                                        "nz float", "red uchar", "green uchar", "blue uchar"}));
    EXPECT_EQ(f.properties.at("face"),
              std::vector<std::string>{"vertex_indices list uchar int"});
    const char *const coord[3] = {"vertex.x", "vertex.y", "vertex.z"};
    const char *const normal[3] = {"vertex.nx", "vertex.ny", "vertex.nz"};
    const int greys[5] = {28, 57, 113, 142, 0};
    for (std::size_t v = 0; v < 5; ++v) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.values.at(coord[k])[v], vertices[v][k]);
            EXPECT_EQ(f.values.at(normal[k])[v], normals[v][k]);
        }
        EXPECT_EQ(f.values.at("vertex.red")[v], greys[v]) << v;
        EXPECT_EQ(f.values.at("vertex.green")[v], greys[v]) << v;
        EXPECT_EQ(f.values.at("vertex.blue")[v], greys[v]) << v;
    }
    const std::vector<double> &list = f.values.at("face.vertex_indices");
    ASSERT_EQ(list.size(), 16u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[4 * i], 3);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(list[4 * i + 1 + k], faces[i][k]);
    }
}

// A file that cannot be written: one line, false, nothing created.
TEST(ColouredPly, UnwritablePlaceIsOneLine) {
    const float levels[4] = {0, 1, 3, 4};
    tetraStore(levels);
    const std::string dir = testproc::tempDir();
    const std::string path = dir + "/no-such-folder/c.ply";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writeColouredPly(path.c_str(), nullptr, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "zorvik-batch: cannot write " + path + ": No such file or directory\n");
    EXPECT_TRUE(dirEntries(dir).empty());
}

// A target that cannot be replaced (a folder holding a file): refused, the
// folder left as it was, no copy beside it.
TEST(ColouredPly, TargetThatCannotBeReplacedIsLeftAlone) {
    const float levels[4] = {0, 1, 3, 4};
    tetraStore(levels);
    const std::string dir = testproc::tempDir();
    const std::string path = dir + "/c.ply";
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    writeText(path + "/keep.txt", "kept");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writeColouredPly(path.c_str(), nullptr, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "zorvik-batch: cannot write " + path + ": Is a directory\n");
    EXPECT_EQ(dirEntries(dir), std::vector<std::string>{"c.ply"});
    EXPECT_EQ(testproc::slurp(path + "/keep.txt"), "kept");
}

// A run with two initiator cells: the coloured mesh has the input's vertices
// and cells, and every vertex's grey is the mean of its cells' exported levels
// mapped from the free cells' range (within 1 for the six decimals of the
// export).
TEST(ColouredPly, RunWritesThePatternAsVertexGreys) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    std::string out;
    ASSERT_EQ(runBatch({"torus.ply", "-n", "120", "-i", "10:white", "-i", "50:black", "-e",
                        "pattern.txt", "--ply", "coloured.ply"},
                       dir, out),
              0)
        << out;
    const PlyFile in = readPly(dir + "/torus.ply");
    const PlyFile f = readPly(dir + "/coloured.ply");
    ASSERT_TRUE(in.ok && f.ok);
    EXPECT_EQ(f.counts.at("vertex"), 96);
    EXPECT_EQ(f.counts.at("face"), 192);
    EXPECT_EQ(f.values.at("face.vertex_indices"), in.values.at("face.vertex_indices"));
    EXPECT_EQ(f.values.at("vertex.x"), in.values.at("vertex.x"));

    std::vector<double> level;
    std::istringstream pattern(testproc::slurp(dir + "/pattern.txt"));
    std::string line;
    std::getline(pattern, line);
    while (std::getline(pattern, line)) level.push_back(std::stod(line));
    ASSERT_EQ(level.size(), 192u);
    double lo = 1e30, hi = -1e30;
    for (std::size_t i = 0; i < level.size(); ++i)
        if (i != 10 && i != 50) lo = std::min(lo, level[i]), hi = std::max(hi, level[i]);
    ASSERT_LT(lo, hi);
    std::vector<double> sum(96, 0);
    std::vector<int> count(96, 0);
    const std::vector<double> &list = f.values.at("face.vertex_indices");
    for (std::size_t i = 0; i < 192; ++i)
        for (std::size_t k = 1; k <= 3; ++k) {
            const auto v = static_cast<std::size_t>(list[4 * i + k]);
            sum[v] += level[i];
            ++count[v];
        }
    // The white cell lifts its neighbours well above the rest yet far below
    // 255, so mapping from the free cells' range differs from mapping 0..255.
    ASSERT_LT(hi, 200);
    for (std::size_t v = 0; v < 96; ++v) {
        const double want = std::clamp((sum[v] / count[v] - lo) / (hi - lo) * 255, 0.0, 255.0);
        const double red = f.values.at("vertex.red")[v];
        EXPECT_NEAR(red, want, 1.0) << "vertex " << v;
        EXPECT_EQ(f.values.at("vertex.green")[v], red);
        EXPECT_EQ(f.values.at("vertex.blue")[v], red);
    }
}

}  // namespace
