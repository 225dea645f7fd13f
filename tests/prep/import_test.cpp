// Import of every format from tiny fixtures (made by fixtures/make_fixtures.py):
// seams weld, polygons become triangles, node transforms apply, meshes gather;
// files with no surface and broken files are refused on one line.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "prep/import.h"
#include "surface/surface.h"

namespace {

std::string fixture(const std::string &name) { return std::string(FIXTURES) + name; }

// Signed volume enclosed by the triangles: positive when they face outward,
// so it shows both the placement and the winding.
double signedVolume(const Surface &s) {
    double v = 0;
    for (const auto &t : s.triangles) {
        const auto &a = s.points[static_cast<std::size_t>(t[0])];
        const auto &b = s.points[static_cast<std::size_t>(t[1])];
        const auto &c = s.points[static_cast<std::size_t>(t[2])];
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6;
}

// Whether every directed edge occurs once: neighbouring triangles wound alike.
bool consistentlyWound(const Surface &s) {
    std::map<std::pair<int, int>, int> directed;
    for (const auto &t : s.triangles)
        for (int k = 0; k < 3; ++k)
            if (++directed[{t[static_cast<std::size_t>(k)], t[static_cast<std::size_t>((k + 1) % 3)]}] > 1)
                return false;
    return true;
}

struct Format {
    const char *name;
    const char *file;
    const char *format;
    long meshes, polygons, triangles, pointsBefore, pointsAfter;
    long components, boundaryEdges;
    double area;    // total area
    double volume;  // signed volume (0: an open surface, not checked)
    std::array<double, 3> low, high;
};

void PrintTo(const Format &f, std::ostream *os) { *os << f.name; }

const double kTetraArea = 1.5 + std::sqrt(3.0) / 2;

class Formats : public testing::TestWithParam<Format> {};

TEST_P(Formats, GatherWeldTriangulateAndPlace) {
    const Format &c = GetParam();
    Surface s;
    s.points.push_back({9, 9, 9});  // replaced, not appended to
    ImportReport r;
    std::string error;
    testing::internal::CaptureStdout();
    const bool ok = importSurface(fixture(c.file).c_str(), s, r, error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the import prints nothing";
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(r.format, c.format);
    EXPECT_EQ(r.meshes, c.meshes);
    EXPECT_EQ(r.polygons, c.polygons);
    EXPECT_EQ(r.triangles, c.triangles);
    EXPECT_EQ(r.pointsBefore, c.pointsBefore);
    EXPECT_EQ(r.pointsAfter, c.pointsAfter);
    EXPECT_EQ(r.skipped, 0);

    const SurfaceFigures f = measureSurface(s);
    EXPECT_EQ(f.triangles, c.triangles);
    EXPECT_EQ(f.vertices, c.pointsAfter) << "every point is used";
    EXPECT_EQ(static_cast<long>(s.points.size()), c.pointsAfter);
    EXPECT_EQ(f.components, c.components);
    EXPECT_EQ(f.boundaryEdges, c.boundaryEdges);
    EXPECT_EQ(f.nonManifoldEdges, 0);
    EXPECT_EQ(f.degenerate, 0);
    EXPECT_NEAR(f.area, c.area, 1e-9);
    if (c.volume != 0) {
        EXPECT_NEAR(signedVolume(s), c.volume, 1e-9);
    }
    EXPECT_TRUE(consistentlyWound(s));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(f.low[static_cast<std::size_t>(k)], c.low[static_cast<std::size_t>(k)]) << k;
        EXPECT_EQ(f.high[static_cast<std::size_t>(k)], c.high[static_cast<std::size_t>(k)]) << k;
    }
}

// Cube: 8 corners, 6 faces, 12 triangles, area 6, volume 1. The files that
// carry per-corner data split it into more points, which weld back to 8.
INSTANTIATE_TEST_SUITE_P(
    Import, Formats,
    testing::Values(
        Format{"StlAscii", "cube_ascii.stl", "STL", 1, 0, 12, 36, 8, 1, 0, 6, 1, {0, 0, 0}, {1, 1, 1}},
        Format{"StlBinary", "cube_binary.stl", "STL", 1, 0, 12, 36, 8, 1, 0, 6, 1, {0, 0, 0}, {1, 1, 1}},
        Format{"PlyQuads", "cube_quads.ply", "PLY", 1, 6, 12, 8, 8, 1, 0, 6, 1, {0, 0, 0}, {1, 1, 1}},
        // Binary PLY with an STL name: the content decides.
        Format{"PlyContentUnderStlName", "tetra_ply_content.stl", "PLY", 1, 0, 4, 4, 4, 1, 0,
               kTetraArea, 1.0 / 6, {0, 0, 0}, {1, 1, 1}},
        Format{"OffQuads", "cube_quads.off", "OFF", 1, 6, 12, 8, 8, 1, 0, 6, 1, {0, 0, 0}, {1, 1, 1}},
        // Two groups of the cube and a tetrahedron object at x + 2.
        Format{"ObjSeamsGroupsObjects", "seams.obj", "OBJ", 3, 6, 16, 36, 12, 2, 0, 6 + kTetraArea,
               1 + 1.0 / 6, {0, 0, 0}, {3, 1, 1}},
        // An L-shaped hexagon: cut into triangles inside it, area 3.
        Format{"ObjConcavePolygon", "concave.obj", "OBJ", 1, 1, 4, 6, 6, 1, 6, 3, 0, {0, 0, 0},
               {2, 2, 0}},
        Format{"PlyConcavePolygon", "concave.ply", "PLY", 1, 1, 4, 6, 6, 1, 6, 3, 0, {0, 0, 0},
               {2, 2, 0}},
        // Split cube moved by (10, 0, 0); tetrahedron scaled by 2 under a
        // parent moved by (0, 0, 5).
        Format{"GltfWithBuffer", "two_meshes.gltf", "glTF 2.0", 2, 0, 16, 28, 12, 2, 0,
               6 + 4 * kTetraArea, 1 + 8.0 / 6, {0, 0, 0}, {11, 2, 7}},
        Format{"Glb", "two_meshes.glb", "glTF 2.0", 2, 0, 16, 28, 12, 2, 0, 6 + 4 * kTetraArea,
               1 + 8.0 / 6, {0, 0, 0}, {11, 2, 7}},
        // Build item moved by (0, 3, 0).
        Format{"ThreeMf", "cube.3mf", "3MF", 1, 0, 12, 8, 8, 1, 0, 6, 1, {0, 3, 0}, {1, 4, 1}},
        // Node scaled by 3 and moved by (0, -4, 0).
        Format{"Collada", "cube_placed.dae", "Collada", 1, 6, 12, 24, 8, 1, 0, 54, 27, {0, -4, 0},
               {3, -1, 3}}),
    [](const testing::TestParamInfo<Format> &c) { return std::string(c.param.name); });

// A convex quad is cut along the diagonal from its first corner, as writers
// of quads expect (the other diagonal can fold a quad onto a neighbour).
TEST(Polygons, ConvexQuadsAreCutFromTheirFirstCorner) {
    using P = std::array<double, 3>;
    struct Case {
        const char *file;
        std::array<P, 4> quad;  // the file's first face
    };
    const P o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, xy{1, 1, 0}, xz{1, 0, 1}, z{0, 0, 1};
    for (const Case &c : {Case{"cube_quads.ply", {o, y, xy, x}}, Case{"cube_quads.off", {o, y, xy, x}},
                          Case{"seams.obj", {o, x, xz, z}}}) {
        Surface s;
        ImportReport r;
        std::string error;
        ASSERT_TRUE(importSurface(fixture(c.file).c_str(), s, r, error)) << error;
        ASSERT_GE(s.triangles.size(), 2u);
        auto at = [&](int t, int k) {
            return s.points[static_cast<std::size_t>(
                s.triangles[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)])];
        };
        EXPECT_EQ((std::array<P, 3>{at(0, 0), at(0, 1), at(0, 2)}),
                  (std::array<P, 3>{c.quad[0], c.quad[1], c.quad[2]}))
            << c.file;
        EXPECT_EQ((std::array<P, 3>{at(1, 0), at(1, 1), at(1, 2)}),
                  (std::array<P, 3>{c.quad[0], c.quad[2], c.quad[3]}))
            << c.file;
    }
}

struct Refusal {
    const char *name;
    std::string path;
    std::string line;  // the whole error line, or its start when `prefix`
    bool prefix;
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, OneLineNamingTheFile) {
    const Refusal &c = GetParam();
    Surface s;
    ImportReport r;
    std::string error;
    testing::internal::CaptureStdout();
    const bool ok = importSurface(c.path.c_str(), s, r, error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    if (c.prefix) {
        EXPECT_EQ(error.substr(0, c.line.size()), c.line) << error;
        EXPECT_GT(error.size(), c.line.size()) << "a reason follows";
    } else {
        EXPECT_EQ(error, c.line);
    }
}

std::string noTriangles(const std::string &path) {
    return "Error in " + path + ": it holds no triangles, only points or lines.";
}

INSTANTIATE_TEST_SUITE_P(
    Import, Refusals,
    testing::Values(
        Refusal{"Missing", fixture("none.stl"),
                "Error in " + fixture("none.stl") + ": it cannot be opened (No such file or directory).",
                false},
        Refusal{"Folder", FIXTURES, std::string("Error in ") + FIXTURES + ": it cannot be read (Is a directory).",
                false},
        Refusal{"PointsObj", fixture("points.obj"), noTriangles(fixture("points.obj")), false},
        Refusal{"LinesObj", fixture("lines.obj"), noTriangles(fixture("lines.obj")), false},
        Refusal{"PointsPly", fixture("points.ply"), noTriangles(fixture("points.ply")), false},
        Refusal{"PlyCornerOutOfRange", fixture("bad_corner.ply"),
                "Error in " + fixture("bad_corner.ply") +
                    ": malformed PLY file: face 0 names vertex 7 in a mesh of 3 vertices.",
                false},
        Refusal{"TruncatedStl", fixture("truncated.stl"),
                "Error in " + fixture("truncated.stl") + ": it cannot be read as a mesh: ", true},
        Refusal{"TruncatedGlb", fixture("truncated.glb"),
                "Error in " + fixture("truncated.glb") + ": it cannot be read as a mesh: ", true},
        // assimp's internal check fails: a refusal, not the end of the process.
        Refusal{"ThreeMfWithoutItsModel", fixture("no_model.3mf"),
                "Error in " + fixture("no_model.3mf") + ": it cannot be read as a mesh: ", true},
        // assimp crashes on it: the read runs in a child process.
        Refusal{"CrashesAssimp", fixture("breaks_assimp.off"),
                "Error in " + fixture("breaks_assimp.off") +
                    ": it cannot be read as a mesh: assimp's reader broke down on it (",
                true},
        // assimp loops for ever on it: stopped after 10 s.
        Refusal{"HangsAssimp", fixture("hangs_assimp.txt"),
                "Error in " + fixture("hangs_assimp.txt") +
                    ": it cannot be read as a mesh: assimp's reader was still at it after 10 s and "
                    "was stopped.",
                false},
        // The same bytes named as PLY: refused as not PLY, as the stripe
        // programs' reader refuses it, and no other reader guesses at it.
        Refusal{"NamedPlyIsNot", fixture("hangs_assimp.ply"),
                fixture("hangs_assimp.ply") + " is not a PLY file (it does not start with \"ply\").",
                false},
        // The reader's memory is limited, so the allocation for the points
        // it announces fails (under AddressSanitizer, which cannot have that
        // limit, the sanitizer's allocator refuses it).
        Refusal{"DeclaresTooManyPoints", fixture("huge_count.off"),
#if defined(__SANITIZE_ADDRESS__)
                "Error in " + fixture("huge_count.off") + ": it cannot be read as a mesh: ", true},
#else
                "Error in " + fixture("huge_count.off") +
                    ": it cannot be read as a mesh: it needs more memory than the reader may use.",
                false},
#endif
        Refusal{"BrokenGltf", fixture("broken.gltf"),
                "Error in " + fixture("broken.gltf") + ": it cannot be read as a mesh: ", true},
        Refusal{"NotAMesh", fixture("make_fixtures.py"),
                "Error in " + fixture("make_fixtures.py") + ": it cannot be read as a mesh: ",
                true}),
    [](const testing::TestParamInfo<Refusal> &c) { return std::string(c.param.name); });

}  // namespace
