/*
 * Checks the PLY reader against small fixture files, by what it leaves in the global store and by
 * what it prints. Files that should load are read inside the test process: the helper points the
 * global filename at the fixture, captures standard output around the read and returns the text,
 * and the test then inspects the store's globals. Those globals outlive a test, so their values
 * are only meaningful after that test's own load. Refused files would end the test process, so
 * they go to a separate probe program whose exit status and last output line are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "mesh/reader.h"
#include "mesh/store.h"
#include "proc.h"

namespace {

// FIXTURES is joined to the name as it stands, with no separator added, so the macro has to end in
// one.
std::string fixture(const std::string &name) { return std::string(FIXTURES) + name; }

// Loads a fixture in this process and returns what the load printed.
std::string load(const std::string &name) {
    // Static because filename keeps a bare pointer into this string after the function returns.
    // The next load changes the string and sets the pointer again at once.
    static std::string path;
    path = fixture(name);
    filename = path.c_str();
    testing::internal::CaptureStdout();
    readPLY();
    // Text still in the stdio buffer must reach the redirected descriptor before the capture ends.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Every corner has squared length 1 + 1 + 1 = 3, so its unit normal is the corner divided by the
// square root of 3, which the normals check relies on.
const float kV[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
const int kF[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
// Each face of a tetrahedron touches the other three, so row i holds every cell but i. The rows
// ascend and do not follow edge order: face 0 meets cells 1, 3, 2 along its edges 0-1, 1-2, 2-0,
// yet its row is 1, 2, 3.
const int kN[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

class CompleteMesh : public testing::TestWithParam<const char *> {};

// The same tetrahedron in the three storage formats loads the same store.
TEST_P(CompleteMesh, LoadsEverythingTheFileCarries) {
    std::string out = load(GetParam());
    EXPECT_EQ(out,
              "This PLY file defines normals to vertices. Good work.\n"
              "The PLY file contains neighbour data. Hoorah!\n"
              "Vertices: 4\nFaces: 4\nDone mallocating memory.\n");
    EXPECT_EQ(plyHasNormals, 1);
    EXPECT_EQ(plyHasNeighbs, 1);
    EXPECT_EQ(plyHasDiff, 1);
    EXPECT_EQ(plyHasGDiff, 0);
    EXPECT_EQ(gdiffusion, nullptr);  // the activators share the weights
    EXPECT_EQ(vertex_t, PLY_FLOAT);
    EXPECT_EQ(face_length_t, PLY_UCHAR);
    EXPECT_EQ(face_value_t, PLY_INT);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(vertices[i][k], kV[i][k]);
            // The quotient is rounded, so this allows a few units in the last place, while the
            // coordinates of 1 and -1 are exact in a float and compared exactly.
            EXPECT_FLOAT_EQ(normals[i][k], kV[i][k] / std::sqrt(3.0f));
            EXPECT_EQ(faces[i][k], kF[i][k]);
            EXPECT_EQ(neighbours[i][k], kN[i][k]);
            EXPECT_EQ(diffusion[i][k], 1.0f);
        }
    EXPECT_EQ(maxv, 1.0f);
    EXPECT_EQ(minv, -1.0f);
    // The view is the extent's width: 1 - (-1) = 2.
    EXPECT_EQ(view, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(StorageFormats, CompleteMesh,
                         testing::Values("tetra_full.ply", "tetra_full_le.ply",
                                         "tetra_full_be.ply"));

// Activator weights after the weights: the same messages as any complete
// file, each record's three lists in the same cell row.
TEST(Reader, ActivatorWeightsFollowTheWeights) {
    std::string out = load("tetra_directed.ply");
    EXPECT_EQ(out,
              "This PLY file defines normals to vertices. Good work.\n"
              "The PLY file contains neighbour data. Hoorah!\n"
              "Vertices: 4\nFaces: 4\nDone mallocating memory.\n");
    EXPECT_EQ(plyHasDiff, 1);
    EXPECT_EQ(plyHasGDiff, 1);
    ASSERT_NE(gdiffusion, nullptr);
    // The rows differ from one another and from the plain weights of 1, so a shifted row or a
    // mix-up of the two lists shows. All the values are exact in binary, which lets the loop
    // compare with EXPECT_EQ.
    const float act[4][3] = {{0.5f, 1, 1.5f}, {1.5f, 0.5f, 1}, {1, 1.5f, 0.5f}, {0.25f, 0.75f, 2}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(neighbours[i][k], kN[i][k]);
            EXPECT_EQ(diffusion[i][k], 1.0f);
            EXPECT_EQ(gdiffusion[i][k], act[i][k]) << i << "," << k;
        }
}

// A face of four corners is cut into two triangles in its place, and a line
// says so; the cells that follow keep their order.
TEST(Reader, SkipsOtherPropertiesAndCutsPolygonFaces) {
    std::string out = load("extra_props.ply");
    // The Faces line gives the 2 records of the file, while nfaces ends at 3, after the cutting.
    EXPECT_EQ(out, "Vertices: 4\nFaces: 2\nDone mallocating memory.\n"
                   "The PLY file has 1 face of more than three corners: cut into triangles, 3 "
                   "cells in all.\n");
    const float v[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(vertices[i][k], v[i][k]) << i << "," << k;
    // An assertion, since the loop below reads three rows of faces.
    ASSERT_EQ(nfaces, 3);
    // The polygon 0, 1, 2, 3 is cut from its first corner into 0, 1, 2 and 0, 2, 3, and the
    // triangle that was face 1 moves to cell 2.
    const int f[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 3}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(faces[i][k], f[i][k]) << i << "," << k;
    // When the tests share a process, an earlier load may have left these flags at 1, so 0 also
    // shows that a load clears them.
    EXPECT_EQ(plyHasNormals, 0);
    EXPECT_EQ(plyHasNeighbs, 0);
}

TEST(Reader, NeighboursWithoutWeightsAdvanceByIndices) {
    std::string out = load("neighbours_no_weights.ply");
    EXPECT_NE(out.find("The PLY file contains neighbour data. Hoorah!\n"), std::string::npos);
    EXPECT_EQ(plyHasNeighbs, 1);
    EXPECT_EQ(plyHasDiff, 0);
    // All four rows are compared because a wrong step between records would leave the first row
    // right and spoil the later ones.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(neighbours[i][k], kN[i][k]);
}

struct ExtentCase {
    const char *file;
    float maxv, minv;
};

// Name the cases in test listings instead of dumping their bytes.
void PrintTo(const ExtentCase &c, std::ostream *os) { *os << c.file; }

class Extent : public testing::TestWithParam<ExtentCase> {};

// The extent starts from -100 and 100, not from the first vertex.
TEST_P(Extent, StartsFromItsFixedValues) {
    load(GetParam().file);
    EXPECT_EQ(maxv, GetParam().maxv);
    EXPECT_EQ(minv, GetParam().minv);
    EXPECT_EQ(view, GetParam().maxv - GetParam().minv);
}

// In the second case no coordinate is below 100, so minv stays there and the view is 300 - 100 =
// 200. In the third none is above -100, so maxv stays there and the view is -100 + 500 = 400.
INSTANTIATE_TEST_SUITE_P(Ranges, Extent,
                         testing::Values(ExtentCase{"extent_0_1.ply", 1, 0},
                                         ExtentCase{"extent_200_300.ply", 300, 100},
                                         ExtentCase{"extent_neg.ply", -100, -500}),
                         [](const testing::TestParamInfo<ExtentCase> &c) {
                             // Test names may not contain the dots and underscores of the file
                             // names, so the case's index is used.
                             return std::to_string(c.index);
                         });

TEST(Reader, ZeroRecordElementsCountAsAbsent) {
    std::string out = load("empty.ply");
    EXPECT_EQ(out, "Vertices: 0\nFaces: 0\nDone mallocating memory.\n");
    EXPECT_EQ(plyHasNormals, 0);
    // With no vertex to move them, maxv stays at -100 and minv at 100, so the view is -100 - 100 =
    // -200.
    EXPECT_EQ(view, -200.0f);
}

struct Refusal {
    const char *file;
    const char *message;  // the line on standard output, after the file's path
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.file; }

class RefusedFile : public testing::TestWithParam<Refusal> {};

// Every malformed file ends start-up with one line naming the fault and
// status 1, never a crash or a store written out of bounds.
TEST_P(RefusedFile, EndsWithOneClearLine) {
    std::string path = fixture(GetParam().file), out, err;
    // A refusal exits the process, so the load runs in a child; status 1 tells it from a completed
    // load (0) and from a missing argument (2).
    int status = testproc::run({PROBE, path}, "", out, err, "", 60);
    EXPECT_EQ(status, 1) << out << err;
    // The search starts before the final newline and so finds the one that precedes the last line.
    // With a single line it finds none, and npos + 1 wraps to 0, which takes the whole output.
    std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    std::string expected = GetParam().message;
    // A message that already begins with "Error " is the complete line; any other gets the prefix
    // with the file's path.
    if (expected.rfind("Error ", 0) != 0) expected = "Error in " + path + ": " + expected;
    EXPECT_EQ(last, expected + "\n") << out;
    EXPECT_EQ(out.find("loaded"), std::string::npos);
}

// Indices in the messages count from 0: cell 3 is the last of 4 cells, and neighbour 7 lies past
// the end.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedFile,
    testing::Values(
        Refusal{"bad_corner_range.ply", "face 1 names vertex 9 in a mesh of 4 vertices."},
        // A polygon's later corners are checked as its first three are.
        Refusal{"bad_polygon_range.ply", "face 1 names vertex 9 in a mesh of 4 vertices."},
        // Three neighbours a face cannot be cut with the face.
        Refusal{"bad_polygon_neighbours.ply",
                "face 0 has more than three corners, and the neighbours element gives three "
                "neighbours a face, which cannot belong to its triangles; without that element "
                "the faces are cut and their neighbours derived."},
        Refusal{"bad_short_face.ply", "face 1 has a list of 2 entries where three are needed."},
        Refusal{"bad_short_last_face.ply",
                "face 3 has a list of 2 entries where three are needed."},
        Refusal{"bad_neighbour_count.ply", "the neighbours element has 5 records for 4 faces."},
        Refusal{"bad_neighbour_range.ply", "cell 3 names neighbour 7 in a mesh of 4 cells."},
        Refusal{"bad_normals_first.ply",
                "vertex 0 has property \"xnorm\" where \"x\" was expected."},
        Refusal{"bad_coord_order.ply", "vertex 0 has property \"y\" where \"x\" was expected."},
        Refusal{"bad_missing_z.ply", "vertex 0 does not have its properties x, y, z in that order."},
        Refusal{"bad_missing_ynorm.ply",
                "vertex 0 has property \"znorm\" where \"ynorm\" was expected."},
        Refusal{"bad_fraction_index.ply",
                "face 1 names vertex 1.5, which is not a whole 32-bit number."},
        Refusal{"bad_weights_first.ply",
                "neighbours record 1 is not a list of three cells followed by its weights."},
        Refusal{"bad_activator_count.ply",
                "cell 1 has 2 activator weights where three are needed."},
        Refusal{"bad_activator_first.ply",
                "the neighbours element declares activator_weighting before "
                "diffusion_weighting; it must follow vertex_indices and diffusion_weighting."},
        Refusal{"bad_activator_alone.ply",
                "the neighbours element has activator_weighting without diffusion_weighting "
                "before it."},
        Refusal{"bad_nan_coord.ply", "vertex 2 has coordinate nan, which is not a finite number."},
        Refusal{"bad_truncated.ply", "Error extracting vertices."},
        Refusal{"bad_header.ply", "Error opening PLY file or reading header."},
        Refusal{"no_such_file.ply", "Error opening PLY file or reading header."}),
    [](const testing::TestParamInfo<Refusal> &c) {
        std::string name = c.param.file;
        // The part before the dot becomes the test name, with X for each underscore:
        // bad_nan_coord.ply gives badXnanXcoord. Two entries must not share that part, as test
        // names have to be unique.
        name = name.substr(0, name.find('.'));
        for (char &ch : name)
            if (ch == '_') ch = 'X';
        return name;
    });

// A 253-byte file that declares two billion faces ends at once: the store
// reserves memory without committing it, and the read finds the data missing.
TEST(Reader, HugeDeclaredCountCostsNothingUntilDataArrives) {
    std::string out, err;
    int status = testproc::run({PROBE, fixture("bad_huge_count.ply")}, "", out, err, "", 30);
    EXPECT_EQ(status, 1) << out << err;
    // The count itself fits a signed 32-bit int, but three corners a face make 6,000,000,000
    // entries, which does not.
    EXPECT_NE(out.find("Faces: 2000000000\n"), std::string::npos) << out;
    std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    // Either ending is accepted, since whether so large a reservation is granted depends on the
    // system. The second is matched only by its beginning.
    bool clear = last == "Error extracting vertices.\n" ||
                 last.rfind("Cannot allocate memory for a mesh of 3 vertices and 2000000000 faces",
                            0) == 0;
    EXPECT_TRUE(clear) << out;
}

}  // namespace
