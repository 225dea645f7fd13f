// Neighbours, weights and normals: the fast derivations against the all-pairs
// definitions, the hand-checked cases, and the meshes that are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "allpairs.h"
#include "mesh/derive.h"
#include "mesh/store.h"

using allpairs::Mesh;

namespace {

// ---- Small meshes ----

// Regular tetrahedron: every edge of length sqrt(8).
Mesh tetrahedron() {
    return {{1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1}, {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}};
}

// A flat cell (cell 2) with sides 1, 1, 2 and a cell across each side, indexed
// so that its edges 0-1, 1-2, 2-0 meet cells 3, 0, 1.
Mesh oneOneTwo() {
    return {{0, 0, 0, 1, 0, 0, 2, 0, 0, 0.5f, 1, 0, 1.5f, 1, 0, 1, -1, 0},
            {2, 1, 4, 0, 2, 5, 0, 1, 2, 1, 0, 3}};
}

// Two cells touching at vertex 0 only.
Mesh bowtie() {
    return {{0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0}, {0, 1, 2, 0, 3, 4}};
}

// Unit square of two cells sharing the diagonal 0-2.
Mesh square() { return {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}}; }

Mesh singleCell() { return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}; }

// A closed tetrahedron whose four vertices sit on one point.
Mesh collapsed() {
    Mesh m = tetrahedron();
    for (float &x : m.xyz) x = 0.25f;
    return m;
}

// A large cell in the plane z = 0 and a small one in the plane x = 0, sharing
// vertex 0; vertex 5 is used by no cell.
Mesh bigAndSmall() {
    return {{0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, -1, 0, 7, 7, 7}, {0, 1, 2, 0, 3, 4}};
}

// The same triangle twice, wound both ways: the normals cancel exactly.
Mesh cancelling() { return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 1}}; }

// Far from the origin and with unround coordinates, so a different precision
// anywhere shows in the last bits.
Mesh farAway() {
    Mesh m = allpairs::scrambled(allpairs::torus(14, 9, 0.3f, 7), 8);
    for (float &x : m.xyz) x = x * 1234.567f + 98765.4f;
    return m;
}

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Runs `call` in this process with standard output sent to standard error,
// where death tests look for messages.
#define TO_STDERR(call)                     \
    {                                       \
        std::fflush(stdout);                \
        dup2(STDERR_FILENO, STDOUT_FILENO); \
        call;                               \
    }

// ---- Fast versus all-pairs, bit for bit ----

struct Case {
    const char *name;
    Mesh (*make)();
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class SameAsAllPairs : public testing::TestWithParam<Case> {};

TEST_P(SameAsAllPairs, NeighboursWeightsAndNormals) {
    allpairs::load(GetParam().make());
    std::vector<int> nb;
    std::vector<float> w, n;
    allpairs::neighbours(nb, w);
    allpairs::normals(n);

    findNeighbours();
    findNormals();
    for (int i = 0; i < nfaces; ++i)
        for (int s = 0; s < 3; ++s) {
            ASSERT_EQ(neighbours[i][s], nb[3 * i + s]) << "cell " << i << " slot " << s;
            ASSERT_EQ(bits(diffusion[i][s]), bits(w[3 * i + s]))
                << "cell " << i << " slot " << s << ": " << diffusion[i][s] << " vs " << w[3 * i + s];
        }
    for (int v = 0; v < nvertices; ++v)
        for (int a = 0; a < 3; ++a)
            ASSERT_EQ(bits(normals[v][a]), bits(n[3 * v + a]))
                << "vertex " << v << " axis " << a << ": " << normals[v][a] << " vs " << n[3 * v + a];
    for (int j = 0; j < nfaces; ++j)
        for (int a = 0; a < 3; ++a)
            ASSERT_EQ(bits(faceNorm(j, a)), bits(allpairs::cellNormal(j, a))) << "cell " << j;

    // Neighbours as a file would carry them, without weights: the weights
    // derived from the listed cells are the same, self slots included.
    for (int i = 0; i < nfaces; ++i)
        for (int s = 0; s < 3; ++s) diffusion[i][s] = NAN;
    findWeights();
    for (int i = 0; i < nfaces; ++i)
        for (int s = 0; s < 3; ++s)
            ASSERT_EQ(bits(diffusion[i][s]), bits(w[3 * i + s])) << "cell " << i << " slot " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, SameAsAllPairs,
    testing::Values(
        Case{"tetrahedron", tetrahedron}, Case{"oneOneTwo", oneOneTwo}, Case{"bowtie", bowtie},
        Case{"square", square}, Case{"singleCell", singleCell}, Case{"collapsed", collapsed},
        Case{"bigAndSmall", bigAndSmall}, Case{"farAway", farAway},
        Case{"noCells", [] { return Mesh{{0, 0, 0, 1, 2, 3}, {}}; }},
        Case{"closedTorus", [] { return allpairs::scrambled(allpairs::torus(24, 16, 0.2f, 1), 2); }},
        Case{"openSheet", [] { return allpairs::scrambled(allpairs::sheet(20, 15, 0.4f, 3), 4); }},
        Case{"torusWithHoles",
             [] { return allpairs::scrambled(allpairs::withHoles(allpairs::torus(30, 20, 0.2f, 5), 7, 6), 7); }},
        Case{"sheetWithHoles",
             [] { return allpairs::scrambled(allpairs::withHoles(allpairs::sheet(25, 25, 0.1f, 9), 3, 10), 11); }}),
    [](const testing::TestParamInfo<Case> &p) { return std::string(p.param.name); });

// ---- Hand-checked rows ----

struct Row {
    const char *name;
    Mesh (*make)();
    int cell;
    int nb[3];
    float w[3];
};

void PrintTo(const Row &c, std::ostream *os) { *os << c.name; }

class KnownRows : public testing::TestWithParam<Row> {};

TEST_P(KnownRows, NeighboursAndWeights) {
    const Row &row = GetParam();
    allpairs::load(row.make());
    findNeighbours();
    long double sum = 0;
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(neighbours[row.cell][s], row.nb[s]) << "slot " << s;
        EXPECT_NEAR(diffusion[row.cell][s], row.w[s], 2e-7) << "slot " << s;
        sum += diffusion[row.cell][s];
    }
    EXPECT_NEAR(static_cast<double>(sum), 3.0, 1e-6);
}

const float kSquareSide = static_cast<float>(3 / (2 + std::sqrt(2.0)));
const float kSquareDiag = static_cast<float>(3 * std::sqrt(2.0) / (2 + std::sqrt(2.0)));

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownRows,
    testing::Values(
        // The other three cells in increasing order, all weights 1.
        Row{"tetrahedronCell0", tetrahedron, 0, {1, 2, 3}, {1, 1, 1}},
        Row{"tetrahedronCell3", tetrahedron, 3, {0, 1, 2}, {1, 1, 1}},
        // Lengths 1, 1, 2 scale by 0.75; slots by cell index, not by edge.
        Row{"oneOneTwo", oneOneTwo, 2, {0, 1, 3}, {0.75f, 1.5f, 0.75f}},
        // Sharing one vertex makes no neighbour: three self slots.
        Row{"bowtieCell0", bowtie, 0, {0, 0, 0}, {kSquareSide, kSquareSide, kSquareDiag}},
        Row{"bowtieCell1", bowtie, 1, {1, 1, 1}, {kSquareSide, kSquareSide, kSquareDiag}},
        // Self slots sit in index order among the others, in edge order.
        Row{"squareCell0", square, 0, {0, 0, 1}, {kSquareSide, kSquareSide, kSquareDiag}},
        Row{"squareCell1", square, 1, {0, 1, 1}, {kSquareDiag, kSquareSide, kSquareSide}},
        // Shared edges all of length 0.
        Row{"collapsed", collapsed, 2, {0, 1, 3}, {1, 1, 1}}),
    [](const testing::TestParamInfo<Row> &p) { return std::string(p.param.name); });

TEST(Weights, FollowTheSlotsAFileListsThemIn) {
    allpairs::load(oneOneTwo());
    findNeighbours();
    int listed[3] = {3, 1, 0};
    for (int s = 0; s < 3; ++s) neighbours[2][s] = listed[s];
    findWeights();
    EXPECT_EQ(diffusion[2][0], 0.75f);
    EXPECT_EQ(diffusion[2][1], 1.5f);
    EXPECT_EQ(diffusion[2][2], 0.75f);
}

// ---- Normals ----

struct Normal {
    const char *name;
    Mesh (*make)();
    int vertex;
    float n[3];
};

void PrintTo(const Normal &c, std::ostream *os) { *os << c.name; }

class KnownNormals : public testing::TestWithParam<Normal> {};

TEST_P(KnownNormals, OfVertex) {
    const Normal &c = GetParam();
    allpairs::load(c.make());
    findNormals();
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(normals[c.vertex][a], c.n[a], 1e-6) << "axis " << a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownNormals,
    testing::Values(
        Normal{"singleCell0", singleCell, 0, {0, 0, 1}},
        Normal{"singleCell2", singleCell, 2, {0, 0, 1}},
        Normal{"reversed", [] { return Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1}}; }, 1, {0, 0, -1}},
        Normal{"flatSquare0", square, 0, {0, 0, 1}},
        Normal{"flatSquare3", square, 3, {0, 0, 1}},
        // Area-weighted: (1, 0, 16) normalised leans to the large cell.
        Normal{"bigAndSmall", bigAndSmall, 0,
               {static_cast<float>(1 / std::sqrt(257.0)), 0, static_cast<float>(16 / std::sqrt(257.0))}},
        Normal{"unused", bigAndSmall, 5, {0, 0, 0}},
        Normal{"cancelling", cancelling, 1, {0, 0, 0}}),
    [](const testing::TestParamInfo<Normal> &p) { return std::string(p.param.name); });

TEST(FaceNorm, IsTwiceTheAreaAlongTheNormal) {
    allpairs::load(Mesh{{0, 0, 0, 3, 0, 0, 0, 2, 0}, {0, 1, 2}});
    EXPECT_EQ(faceNorm(0, 0), 0.0f);
    EXPECT_EQ(faceNorm(0, 1), 0.0f);
    EXPECT_EQ(faceNorm(0, 2), 6.0f);
}

TEST(Messages, BeforeAndAfterEachDerivation) {
    allpairs::load(tetrahedron());
    testing::internal::CaptureStdout();
    findNeighbours();
    findNormals();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Finding neighbours (may take some time)...\nDone.\n"
              "Calculating normals (may take some time)...\nDone.\n");
}

// ---- Refused meshes ----

struct Refusal {
    const char *name;
    Mesh (*make)();
    void (*prepare)();  // sets listed neighbours for findWeights, or null
    void (*call)();
    const char *message;
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithOneLineAndStatus1) {
    const Refusal &c = GetParam();
    allpairs::load(c.make());
    if (c.prepare) c.prepare();
    EXPECT_EXIT(TO_STDERR(c.call()), testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        Refusal{"repeatedCorner",
                [] { return Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 3}}; }, nullptr,
                findNeighbours,
                "\nError in the mesh: face 1 repeats vertex 3 among its corners; a cell needs "
                "three distinct corners. zorvik-prep --no-remesh --keep-position repairs it and "
                "changes nothing else.\n$"},
        // Three cells on the edge 0-1.
        Refusal{"bookOfThree",
                [] {
                    return Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 2, 1, 0, 3, 0, 4, 1}};
                },
                nullptr, findNeighbours,
                "\nError in the mesh: cell 0 shares its edge from vertex 0 to 1 with cells 1 and "
                "2; the mesh is not a 2-manifold. zorvik-prep --no-remesh --keep-position "
                "repairs it and changes nothing else.\n$"},
        // A tetrahedron with cell 2 repeated as cell 4.
        Refusal{"duplicateInClosedMesh",
                [] {
                    Mesh m = tetrahedron();
                    m.tri.insert(m.tri.end(), {2, 3, 0});
                    return m;
                },
                nullptr, findNeighbours,
                "\nError in the mesh: cell 0 shares its edge from vertex 2 to 0 with cells 2 and "
                "4; the mesh is not a 2-manifold. zorvik-prep --no-remesh --keep-position "
                "repairs it and changes nothing else.\n$"},
        Refusal{"duplicatePair", [] { return Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 2, 0, 1}}; },
                nullptr, findNeighbours,
                "\nError in the mesh: cell 0 has the same corners as cell 1; the mesh is not a "
                "2-manifold. zorvik-prep --no-remesh --keep-position repairs it and changes "
                "nothing else.\n$"},
        Refusal{"listedNeighbourSharesNoEdge", [] { return allpairs::sheet(4, 4, 0, 1); },
                [] {
                    findNeighbours();
                    neighbours[0][2] = 17;
                },
                findWeights,
                "^Error in the mesh: cell 0 lists neighbour 17, which shares no edge with it.\n$"},
        Refusal{"listedNeighbourOutOfRange", tetrahedron, [] { neighbours[1][0] = 4; }, findWeights,
                "^Error in the mesh: cell 1 names neighbour 4 in a mesh of 4 cells.\n$"},
        Refusal{"repeatedCornerWithListedNeighbours",
                [] { return Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 2, 2, 1}}; },
                nullptr, findWeights, "^Error in the mesh: face 1 repeats vertex 2"},
        Refusal{"cornerOutOfRange", [] { return Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}}; },
                nullptr, findNormals,
                "\nError in the mesh: face 0 names vertex 3 in a mesh of 3 vertices.\n$"}),
    [](const testing::TestParamInfo<Refusal> &p) { return std::string(p.param.name); });

}  // namespace
