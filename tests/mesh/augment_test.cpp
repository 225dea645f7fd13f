// The augmented mesh file: its path, its exact text in the input's types, what
// happens when it cannot be written, and reading it back.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "allpairs.h"
#include "mesh/augment.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "proc.h"

namespace {

// Returns the entry names in sorted order, since readdir gives them in no fixed order and the
// callers compare the result with an exact list. A folder that cannot be opened gives an empty
// list, the same as an empty folder.
std::vector<std::string> listDir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so its text can be read back as soon as this returns. An existing file is truncated, and a
// failure to write goes unreported here.
void writeFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ---- The derived path ----

struct PathCase {
    const char *input;
    const char *expected;
};

class NbsPath : public testing::TestWithParam<PathCase> {};

// Input and output both pass through globals: makeNbsfile takes no argument, so filename has to be
// set before the call, and the result is read from nbsfile.
TEST_P(NbsPath, DropsTheExtensionPlyOrKeepsTheNameWhole) {
    filename = GetParam().input;
    makeNbsfile();
    EXPECT_STREQ(nbsfile, GetParam().expected);
}

// The extension matches in either case, but the appended one is in lower case. "abc" and "" are
// shorter than the four characters of ".ply", so they check that the test for the ending copes
// with short names, while ".ply" is nothing but the ending and leaves an empty stem.
INSTANTIATE_TEST_SUITE_P(Cases, NbsPath,
                         testing::Values(PathCase{"bunny.ply", "bunny_nbs.ply"},
                                         PathCase{"meshes/torus.PLY", "meshes/torus_nbs.ply"},
                                         PathCase{".ply", "_nbs.ply"},
                                         // No .ply to drop: kept whole.
                                         PathCase{"torusscan", "torusscan_nbs.ply"},
                                         PathCase{"a.pl", "a.pl_nbs.ply"},
                                         PathCase{"abc", "abc_nbs.ply"}, PathCase{"", "_nbs.ply"}));

// ---- The file's text ----

// Four vertices, two cells: values that show the number forms (six digits,
// exponent form, a float that is not exact in decimal, negatives) and list
// slots that must stay in their order.
void fillStore(e_ply_type coords, e_ply_type length, e_ply_type index) {
    // The counts are set before allocStore, which takes no arguments and so has only the globals
    // to go by.
    nvertices = 4;
    nfaces = 2;
    allocStore();
    // Each row is a position followed by a normal. At six digits 1234567 is written as
    // 1.23457e+06, 1 / 3.0f as 0.333333 and 0.1f as 0.1.
    const float v[4][6] = {{0, 0, 0, 0, 0, 1},
                           {1.5f, 0, 0, 0, 0, 1},
                           {1.5f, 1234567, 0, 1 / 3.0f, 2 / 3.0f, 2 / 3.0f},
                           {0, 0.1f, -2.25f, 0, -1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            vertices[i][k] = v[i][k];
            normals[i][k] = v[i][k + 3];
        }
    // The two cells share the edge 0-2 and their other edges are open. An open edge puts the
    // cell's own index in a slot, so cell 0 lists 0 0 1 and cell 1 lists 0 1 1.
    const int f[2][3] = {{0, 1, 2}, {0, 2, 3}}, n[2][3] = {{0, 0, 1}, {0, 1, 1}};
    const float w[2][3] = {{0.75f, 0.75f, 1.5f}, {1.5f, 0.75f, 0.75f}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) {
            faces[i][k] = f[i][k];
            neighbours[i][k] = n[i][k];
            diffusion[i][k] = w[i][k];
        }
    // The types are plain globals apart from the data, so a test can change one after this call
    // and leave the values as they are.
    vertex_t = coords;
    face_length_t = length;
    face_value_t = index;
}

// Builds the header for the mesh of fillStore, with its counts of 4 and 2 fixed in the text. The
// coordinate type also serves the normals and the weights, and the length and index types serve
// both the face list and the neighbour list.
std::string header(const std::string &coords, const std::string &length, const std::string &index) {
    std::string h =
        "ply\nformat ascii 1.0\n"
        "comment Extra neighbour and vertex normal data generated for Reaction-Diffusion simulations\n"
        "element vertex 4\n";
    for (const char *p : {"x", "y", "z", "xnorm", "ynorm", "znorm"})
        h += "property " + coords + " " + p + "\n";
    // The neighbour list carries the same property name as the face list, vertex_indices, so only
    // the element it belongs to tells the two apart.
    return h + "element face 2\nproperty list " + length + " " + index + " vertex_indices\n" +
           "element neighbours 2\nproperty list " + length + " " + index + " vertex_indices\n" +
           "property list " + length + " " + coords + " diffusion_weighting\nend_header\n";
}

// A neighbour row holds two lists, each with its own count: in "3 0 0 1 3 0.75 0.75 1.5" the first
// 3 opens the neighbours and the second the weights. This constant has to stay above kFloatBody,
// because namespace-scope strings in one source file are initialised in order of definition.
const std::string kFacesAndNeighbours = "3 0 1 2\n3 0 2 3\n3 0 0 1 3 0.75 0.75 1.5\n3 0 1 1 3 1.5 0.75 0.75\n";
const std::string kFloatBody =
    "0 0 0 0 0 1\n1.5 0 0 0 0 1\n1.5 1.23457e+06 0 0.333333 0.666667 0.666667\n0 0.1 -2.25 0 -1 0\n" +
    kFacesAndNeighbours;

struct TextCase {
    const char *name;
    e_ply_type coords, length, index;
    std::string expected;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter;
// otherwise it would print the struct as raw bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class AugmentedText : public testing::TestWithParam<TextCase> {};

TEST_P(AugmentedText, IsExactlyTheMeshInItsInputTypes) {
    const TextCase &c = GetParam();
    fillStore(c.coords, c.length, c.index);
    std::string dir = testproc::tempDir(), path = dir + "/m_nbs.ply";
    // An existing file at the target shows that the new text replaces the old rather than being
    // added to it.
    writeFile(path, "an older file\n");
    testing::internal::CaptureStdout();
    outputPLY(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PLY file with neighbour and normal data written to " + path + "\n");
    EXPECT_EQ(testproc::slurp(path), c.expected);
    // The exact listing also catches a temporary file left beside the result.
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"m_nbs.ply"});
}

// In the int case the weights 0.75 0.75 1.5 become 0 0 1, and -2.25 becomes -2, not -3: the
// conversion cuts towards zero rather than rounding down.
INSTANTIATE_TEST_SUITE_P(
    Types, AugmentedText,
    testing::Values(
        TextCase{"float", PLY_FLOAT, PLY_UCHAR, PLY_INT, header("float", "uchar", "int") + kFloatBody},
        TextCase{"float32", PLY_FLOAT32, PLY_UINT8, PLY_INT32,
                 header("float32", "uint8", "int32") + kFloatBody},
        // Integer coordinates make integer normals and weights, fractions dropped.
        TextCase{"int", PLY_INT, PLY_UCHAR, PLY_INT,
                 header("int", "uchar", "int") +
                     "0 0 0 0 0 1\n1 0 0 0 0 1\n1 1234567 0 0 0 0\n0 0 -2 0 -1 0\n"
                     "3 0 1 2\n3 0 2 3\n3 0 0 1 3 0 0 1\n3 0 1 1 3 1 0 0\n"}),
    [](const testing::TestParamInfo<TextCase> &p) { return std::string(p.param.name); });

// ---- Files that cannot be written ----

struct FailCase {
    const char *name;
    const char *target;  // under a fresh folder
    // Runs after fillStore and before the write, so it can set up the folder or alter the store.
    // Null means there is nothing to prepare.
    void (*prepare)(const std::string &dir);
    // Compared as exact text between the path and the semicolon of the message; it is either the
    // system's error text or a description of the bad value.
    const char *reason;
    std::vector<std::string> left;  // the folder's entries afterwards
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class Unwritable : public testing::TestWithParam<FailCase> {};

TEST_P(Unwritable, SaysSoOnOneLineAndLeavesNoPartialFile) {
    const FailCase &c = GetParam();
    fillStore(PLY_FLOAT, PLY_UCHAR, PLY_INT);
    std::string dir = testproc::tempDir(), path = dir + "/" + c.target;
    if (c.prepare) c.prepare(dir);
    testing::internal::CaptureStdout();
    outputPLY(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not write the augmented mesh file " + path + ": " + c.reason +
                  "; the derived data is used for this run only.\n");
    EXPECT_EQ(listDir(dir), c.left);
    // The name alone does not tell whether m_nbs.ply is a file or a folder, so stat decides. The
    // old text is compared only for a regular file, which leaves out the case where the target is
    // itself a folder.
    if (c.left == std::vector<std::string>{"m_nbs.ply"} && c.prepare != nullptr) {
        struct stat st {};
        if (stat((dir + "/m_nbs.ply").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            EXPECT_EQ(testproc::slurp(dir + "/m_nbs.ply"), "an older file\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unwritable,
    testing::Values(
        FailCase{"missingFolder", "missing/m_nbs.ply", nullptr, "No such file or directory", {}},
        FailCase{"targetIsAFolder", "m_nbs.ply",
                 [](const std::string &dir) { mkdir((dir + "/m_nbs.ply").c_str(), 0755); },
                 "Is a directory", {"m_nbs.ply"}},
        // A cell index that the recorded list type cannot hold.
        FailCase{"valueOutOfType", "m_nbs.ply",
                 [](const std::string &dir) {
                     // The older file gives the test something to lose: the write fails on a value
                     // inside the face data, and the old text must still be there afterwards.
                     writeFile(dir + "/m_nbs.ply", "an older file\n");
                     face_value_t = PLY_UCHAR;
                     // A uchar holds at most 255. Face 0 and the first two corners of face 1 still
                     // fit, so the bad value comes after good ones. The next fillStore sets both
                     // the type and the corner again.
                     faces[1][2] = 300;
                 },
                 "face 1 has the value 300, which the type uchar cannot hold", {"m_nbs.ply"}}),
    [](const testing::TestParamInfo<FailCase> &p) { return std::string(p.param.name); });

// A disk that fills up mid-file: the old file stays as it was.
TEST(UnwritableDeathTest, FullDiskKeepsTheOldFile) {
    fillStore(PLY_FLOAT, PLY_UCHAR, PLY_INT);
    std::string dir = testproc::tempDir(), path = dir + "/m_nbs.ply";
    writeFile(path, "an older file\n");
    // EXPECT_EXIT runs this in a child process, so the size limit, the ignored signal and the
    // redirected output end with the child and do not reach later tests.
    auto writeWithSmallDisk = [&path] {
        rlimit limit{400, 400};  // below the file, above the messages
        setrlimit(RLIMIT_FSIZE, &limit);
        // By default SIGXFSZ kills a process that writes past the limit. With the signal ignored
        // the write fails instead with EFBIG, whose text is the "File too large" expected below.
        std::signal(SIGXFSZ, SIG_IGN);
        // Flushing first sends text that is already buffered to the old standard output, so that
        // it does not mix with the standard error that the death test matches.
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        outputPLY(path.c_str());
        // Reached only if outputPLY returns after the failure. std::exit also flushes the stdio
        // buffers, so the message gets to the redirected descriptor.
        std::exit(0);
    };
    EXPECT_EXIT(writeWithSmallDisk(), testing::ExitedWithCode(0),
        "\nCould not write the augmented mesh file [^\n]*/m_nbs.ply: File too large; the derived "
        "data is used for this run only.\n$");
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"m_nbs.ply"});
    EXPECT_EQ(testproc::slurp(path), "an older file\n");
}

// ---- Through the reader ----

struct PipelineCase {
    const char *name;
    // Appended directly to FIXTURES, with no separator added between them.
    const char *fixture;
    std::string expected;
};

void PrintTo(const PipelineCase &c, std::ostream *os) { *os << c.name; }

// The vertices are (±1, ±1, ±1) around the origin, so each normal points along its own vertex with
// parts of 1/sqrt(3) = 0.57735. All edges are equally long, which makes every weight 1, and each
// cell lists the other three in increasing order.
const std::string kTetraBody =
    "1 1 1 0.57735 0.57735 0.57735\n"
    "1 -1 -1 0.57735 -0.57735 -0.57735\n"
    "-1 1 -1 -0.57735 0.57735 -0.57735\n"
    "-1 -1 1 -0.57735 -0.57735 0.57735\n"
    "3 0 1 2\n3 0 3 1\n3 0 2 3\n3 1 3 2\n"
    "3 1 2 3 3 1 1 1\n3 0 2 3 3 1 1 1\n3 0 1 3 3 1 1 1\n3 0 1 2 3 1 1 1\n";

// Reuses header and changes only the two cell counts, because both meshes have four vertices. If
// header's wording changed so that a search failed, replace would throw std::out_of_range.
std::string tetraHeader(const std::string &coords, const std::string &length,
                        const std::string &index) {
    std::string h = header(coords, length, index);
    for (auto [from, to] : {std::pair{"element face 2", "element face 4"},
                            std::pair{"element neighbours 2", "element neighbours 4"}})
        h.replace(h.find(from), std::string(from).size(), to);
    return h;
}

class ReadDeriveWrite : public testing::TestWithParam<PipelineCase> {};

// A file without neighbours or normals, read, completed and saved: the saved
// file declares the types as the input named them, and only what the system
// uses (no comment, colour or element of the input).
TEST_P(ReadDeriveWrite, SavesTheCompletedMesh) {
    std::string dir = testproc::tempDir(), input = dir + "/tet.ply";
    // Works on a copy in a fresh folder, because the saved file is placed beside its input and
    // would otherwise land among the fixtures.
    writeFile(input, testproc::slurp(std::string(FIXTURES) + GetParam().fixture));
    // filename only borrows the characters of input, so the string must stay alive and unchanged
    // while readPLY and completeMesh run.
    filename = input.c_str();
    testing::internal::CaptureStdout();
    readPLY();
    completeMesh();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Vertices: 4\nFaces: 4\nDone mallocating memory.\n"
              "PLY file does not contain neighbours and/or normals data.\n"
              "Finding neighbours (may take some time)...\nDone.\n"
              "Calculating normals (may take some time)...\nDone.\n"
              "PLY file with neighbour and normal data written to " + dir + "/tet_nbs.ply\n");
    EXPECT_STREQ(nbsfile, (dir + "/tet_nbs.ply").c_str());
    EXPECT_EQ(testproc::slurp(dir + "/tet_nbs.ply"), GetParam().expected);
}

// The two inputs share one expected body and differ in the header, so these cases check that
// float32 is not turned into float, nor uint8 into uchar.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadDeriveWrite,
    testing::Values(PipelineCase{"float", "tetra_bare.ply", tetraHeader("float", "uchar", "int") + kTetraBody},
                    PipelineCase{"float32", "tetra_float32.ply",
                                 tetraHeader("float32", "uint8", "int32") + kTetraBody}),
    [](const testing::TestParamInfo<PipelineCase> &p) { return std::string(p.param.name); });

// A file with activator weights that lacks normals: the saved file keeps the
// activator weights, after the weights, in the weights' type.
TEST(ReadDeriveWrite, KeepsTheActivatorWeights) {
    std::string dir = testproc::tempDir(), input = dir + "/tet.ply";
    writeFile(input, testproc::slurp(std::string(FIXTURES) + "tetra_directed.ply"));
    filename = input.c_str();
    testing::internal::CaptureStdout();
    readPLY();
    completeMesh();
    // There is no line about finding neighbours: the ones in the file are kept, and only the
    // normals are derived.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "The PLY file contains neighbour data. Hoorah!\n"
              "Vertices: 4\nFaces: 4\nDone mallocating memory.\n"
              "PLY file does not contain neighbours and/or normals data.\n"
              "Calculating normals (may take some time)...\nDone.\n"
              "PLY file with neighbour and normal data written to " + dir + "/tet_nbs.ply\n");
    std::string expected = tetraHeader("float", "uchar", "int") + kTetraBody;
    const std::string weights = "property list uchar float diffusion_weighting\n";
    expected.insert(expected.find(weights) + weights.size(),
                    "property list uchar float activator_weighting\n");
    // Each pair is a derived row and the row that replaces it. The first new row keeps the file's
    // own order 3 2 1 instead of the sorted 1 2 3, with the weights 0.5 1 1.5 still matched to it
    // and the activator weights 1.5 1 0.5 last.
    const char *rows[4][2] = {{"3 1 2 3 3 1 1 1\n", "3 3 2 1 3 0.5 1 1.5 3 1.5 1 0.5\n"},
                              {"3 0 2 3 3 1 1 1\n", "3 0 2 3 3 1 1 1 3 0.25 0.75 2\n"},
                              {"3 0 1 3 3 1 1 1\n", "3 0 1 3 3 1 1 1 3 1 1 1\n"},
                              {"3 0 1 2 3 1 1 1\n", "3 0 1 2 3 1 1 1 3 2 0.5 0.5\n"}};
    // The search text includes the weights, so it cannot hit a face row that begins alike, such as
    // "3 0 1 2".
    for (const auto &row : rows) expected.replace(expected.find(row[0]), std::strlen(row[0]), row[1]);
    EXPECT_EQ(testproc::slurp(dir + "/tet_nbs.ply"), expected);
}

// The saved file is a complete input: read back with both messages, weights
// present, the values to six digits, and nothing left to derive or save.
TEST(ReadBack, FindsEverythingAndWritesNothing) {
    fillStore(PLY_FLOAT, PLY_UCHAR, PLY_INT);
    std::string dir = testproc::tempDir(), path = dir + "/m_nbs.ply";
    testing::internal::CaptureStdout();
    outputPLY(path.c_str());
    testing::internal::GetCapturedStdout();
    // A flat copy of the store in a fixed order: position and normal in turn for each axis, then
    // corner, neighbour and weight for each slot. That is 24 + 18 = 42 values, and the loops at
    // the end must walk them in the same order.
    std::vector<float> wrote;
    for (int i = 0; i < nvertices; ++i)
        for (int k = 0; k < 3; ++k) wrote.insert(wrote.end(), {vertices[i][k], normals[i][k]});
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k)
            wrote.insert(wrote.end(), {static_cast<float>(faces[i][k]),
                                       static_cast<float>(neighbours[i][k]), diffusion[i][k]});
    testing::internal::CaptureStdout();
    // The old store is released and the counts are zeroed, so what is compared later has to come
    // from the file. The capture around the call only keeps its output out of the test log.
    freeStore();
    testing::internal::GetCapturedStdout();
    nvertices = nfaces = 0;

    filename = path.c_str();
    testing::internal::CaptureStdout();
    readPLY();
    completeMesh();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "This PLY file defines normals to vertices. Good work.\n"
              "The PLY file contains neighbour data. Hoorah!\n"
              "Vertices: 4\nFaces: 2\nDone mallocating memory.\n");
    EXPECT_EQ(plyHasDiff, 1);
    EXPECT_EQ(nbsfile, nullptr);
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"m_nbs.ply"});
    std::size_t at = 0;
    for (int i = 0; i < nvertices; ++i)
        for (int k = 0; k < 3; ++k) {
            // Six significant digits are off by at most 5e-6 of the value: 1234567 comes back as
            // 1234570, a difference of 3 where about 6.2 is allowed. For a value of 0 the
            // tolerance is 0 too, so it must return exactly.
            EXPECT_NEAR(vertices[i][k], wrote[at], std::fabs(wrote[at]) * 5e-6) << i;
            EXPECT_NEAR(normals[i][k], wrote[at + 1], 1e-6) << i;
            at += 2;
        }
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(faces[i][k], wrote[at]);
            EXPECT_EQ(neighbours[i][k], wrote[at + 1]);
            // Exact equality works here because 0.75 and 1.5 survive six digits unchanged.
            EXPECT_EQ(diffusion[i][k], wrote[at + 2]);
            at += 3;
        }
}

// ---- A later run on the saved file ----

// Writes a generated mesh as an ascii file with coordinates and faces only.
void writeMesh(const allpairs::Mesh &m, const std::string &path) {
    std::ostringstream text;
    text << "ply\nformat ascii 1.0\nelement vertex " << m.xyz.size() / 3
         << "\nproperty float x\nproperty float y\nproperty float z\nelement face "
         << m.tri.size() / 3 << "\nproperty list uchar int vertex_indices\nend_header\n";
    // Nine significant digits are enough to bring any float back bit for bit, so the file
    // describes exactly the generated mesh. With the default of six the coordinates would already
    // be rounded.
    text.precision(9);
    for (std::size_t i = 0; i < m.xyz.size(); i += 3)
        text << m.xyz[i] << " " << m.xyz[i + 1] << " " << m.xyz[i + 2] << "\n";
    for (std::size_t i = 0; i < m.tri.size(); i += 3)
        text << "3 " << m.tri[i] << " " << m.tri[i + 1] << " " << m.tri[i + 2] << "\n";
    writeFile(path, text.str());
}

// Collects the numbers that follow the "levels" line, where 7 is the length of that marker with
// its newline. Reading stops at the first token that is not a number or at the end of the text.
std::vector<double> levels(const std::string &out) {
    std::vector<double> v;
    std::istringstream in(out.substr(std::min(out.size(), out.find("levels\n") + 7)));
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The saved weights carry six digits, so a run on the saved file follows the
// run that wrote it to about that precision, open edges included.
TEST(LaterRun, SimulatesLikeTheRunThatSavedTheFile) {
    std::string dir = testproc::tempDir(), input = dir + "/sheet.ply";
    auto mesh = allpairs::withHoles(allpairs::sheet(24, 18, 0.4f, 21), 9, 22);
    writeMesh(mesh, input);

    std::string first, second, err;
    // Each run is a process of its own, so the second can learn of the first only through the
    // saved file.
    ASSERT_EQ(testproc::run({PROBE, input, "300"}, "", first, err), 0) << first << err;
    ASSERT_NE(first.find("PLY file with neighbour and normal data written to " + dir +
                         "/sheet_nbs.ply\n"),
              std::string::npos)
        << first;
    ASSERT_EQ(testproc::run({PROBE, dir + "/sheet_nbs.ply", "300"}, "", second, err), 0)
        << second << err;
    // If the second run derived its data again, the levels could agree without the saved weights
    // ever being used.
    EXPECT_EQ(second.find("PLY file does not contain"), std::string::npos) << second;

    std::vector<double> a = levels(first), b = levels(second);
    // One level is expected for each cell. These checks must stop the test on failure, since the
    // code below reads a[0] and indexes b by the size of a.
    ASSERT_EQ(a.size(), mesh.tri.size() / 3);
    ASSERT_EQ(b.size(), a.size());
    double lowest = a[0], highest = a[0];
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The tolerance is absolute up to a level of 1 and relative above it: a level of 0.2 may
        // differ by 0.0001, one of 50 by 0.005.
        EXPECT_NEAR(b[i], a[i], 1e-4 * std::max(1.0, std::fabs(a[i]))) << "cell " << i;
        lowest = std::min(lowest, a[i]);
        highest = std::max(highest, a[i]);
    }
    // A pattern has begun, so the weights had something to shape.
    EXPECT_GT(highest - lowest, 1e-3);
}

}  // namespace
