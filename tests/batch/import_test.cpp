// zorvik-batch on meshes that are not PLY: imported, welded, repaired, then
// started up as a PLY file without neighbours and normals, with the augmented
// file named after the input less its extension. PLY files, whatever their
// name, and files that cannot be opened keep the reader and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "batch_test_util.h"

namespace {

using namespace batchtest;

const std::string kPrep = PREP_FIXTURES;

const std::string kDefaults =
    "Using default parameters:\n\tp1: 0.040000\n\tp2: 0.060000\n\tp3: 0.040000\n"
    "\tDg: 0.050000\n\tDs: 0.200000\n";

// Copies a fixture byte for byte (binary ones hold zero bytes).
void copyIn(const std::string &dir, const std::string &name, const std::string &as = "") {
    const std::string bytes = testproc::slurp(kPrep + name);
    ASSERT_FALSE(bytes.empty()) << name;
    std::ofstream(dir + "/" + (as.empty() ? name : as), std::ios::binary) << bytes;
}

// The start-up of a mesh loaded into the store without neighbours and normals.
std::string derived(int vertices, int faces, const std::string &nbs) {
    return "Vertices: " + std::to_string(vertices) + "\nFaces: " + std::to_string(faces) +
           "\nDone mallocating memory.\nPLY file does not contain neighbours and/or normals "
           "data.\nFinding neighbours (may take some time)...\nDone.\nCalculating normals (may "
           "take some time)...\nDone.\nPLY file with neighbour and normal data written to " +
           nbs + "\nInitialisation done.\n";
}

struct Imported {
    const char *name;
    std::vector<std::string> files;  // the mesh first, then what it refers to
    std::string lines;               // the import and repair lines
    int vertices, faces;
    std::string nbs;
};

void PrintTo(const Imported &c, std::ostream *os) { *os << c.name; }

class ImportedMesh : public testing::TestWithParam<Imported> {};

// Writes the vertices and faces of a PLY file, nothing else, as a plain ascii
// PLY file (coordinates to float precision).
void writePlain(const PlyFile &from, const std::string &path) {
    std::ostringstream t;
    t << "ply\nformat ascii 1.0\nelement vertex " << from.counts.at("vertex")
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face "
      << from.counts.at("face") << "\nproperty list uchar int vertex_indices\nend_header\n";
    t.precision(9);
    const auto &x = from.values.at("vertex.x"), &y = from.values.at("vertex.y"),
               &z = from.values.at("vertex.z");
    for (std::size_t i = 0; i < x.size(); ++i) t << x[i] << ' ' << y[i] << ' ' << z[i] << '\n';
    const auto &f = from.values.at("face.vertex_indices");
    for (std::size_t i = 0; i < f.size(); i += 4)
        t << f[i] << ' ' << f[i + 1] << ' ' << f[i + 2] << ' ' << f[i + 3] << '\n';
    writeText(path, t.str());
}

// The pattern file less its first line, which names the mesh file.
std::string levels(const std::string &path) {
    const std::string text = testproc::slurp(path);
    return text.substr(text.find('\n') + 1);
}

// The run on the imported file writes the augmented file and grows the
// pattern that a run on a PLY file of the same vertices and faces does.
TEST_P(ImportedMesh, StartsUpAsThePlyFileOfItsSurface) {
    const Imported &c = GetParam();
    const std::string dir = testproc::tempDir();
    for (const std::string &f : c.files) copyIn(dir, f);
    const std::string mesh = c.files[0];

    std::string out;
    ASSERT_EQ(runBatch({mesh, "-n", "40", "-e", "imported.txt"}, dir, out), 0) << out;
    const std::string start = mesh + "\n" + kDefaults + c.lines + derived(c.vertices, c.faces, c.nbs);
    EXPECT_EQ(out.substr(0, start.size()), start);
    EXPECT_NE(out.find("Concentration levels exported to imported.txt.\n"), std::string::npos)
        << out;
    std::vector<std::string> expected = c.files;
    expected.push_back(c.nbs);
    expected.push_back("imported.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dirEntries(dir), expected);

    const PlyFile nbs = readPly(dir + "/" + c.nbs);
    ASSERT_TRUE(nbs.ok);
    EXPECT_EQ(nbs.properties.at("vertex"),
              (std::vector<std::string>{"x float", "y float", "z float", "xnorm float",
                                        "ynorm float", "znorm float"}));
    EXPECT_EQ(nbs.properties.at("face"),
              std::vector<std::string>{"vertex_indices list uchar int"});
    writePlain(nbs, dir + "/plain.ply");
    ASSERT_EQ(runBatch({"plain.ply", "-n", "40", "-e", "plain.txt"}, dir, out), 0) << out;
    EXPECT_EQ(testproc::slurp(dir + "/plain_nbs.ply"), testproc::slurp(dir + "/" + c.nbs));
    const std::string pattern = levels(dir + "/imported.txt");
    EXPECT_EQ(std::count(pattern.begin(), pattern.end(), '\n'), c.faces);
    EXPECT_EQ(pattern, levels(dir + "/plain.txt"));
}

const std::string kClean = "Repair: nothing to mend.\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, ImportedMesh,
    testing::Values(
        Imported{"StlBinary", {"cube_binary.stl"},
                 "Imported cube_binary.stl as STL: 1 mesh, 12 triangles, 36 points welded into "
                 "8; its augmented file is cube_binary.stl_nbs.ply.\n" + kClean +
                 "Centred: moved by (-0.5, -0.5, -0.5) to put its middle where the view looks; "
                 "zorvik-prep --no-remesh --keep-position keeps its coordinates.\n",
                 8, 12, "cube_binary.stl_nbs.ply"},
        Imported{"ObjSeams", {"seams.obj"},
                 "Imported seams.obj as OBJ: 3 meshes, 16 triangles (6 polygons cut), 36 points "
                 "welded into 12; its augmented file is seams.obj_nbs.ply.\n" + kClean +
                 "Centred: moved by (-1.5, -0.5, -0.5) to put its middle where the view looks; "
                 "zorvik-prep --no-remesh --keep-position keeps its coordinates.\n",
                 12, 16, "seams.obj_nbs.ply"},
        // Modelled away from the origin: moved to it, as zorvik-prep moves it.
        Imported{"GltfWithBuffer", {"two_meshes.gltf", "two_meshes.bin"},
                 "Imported two_meshes.gltf as glTF 2.0: 2 meshes, 16 triangles, 28 points welded "
                 "into 12; its augmented file is two_meshes.gltf_nbs.ply.\n" + kClean +
                 "Centred: moved by (-5.5, -1, -3.5) to put its middle where the view looks; "
                 "zorvik-prep --no-remesh --keep-position keeps its coordinates.\n",
                 12, 16, "two_meshes.gltf_nbs.ply"},
        Imported{"Collada", {"cube_placed.dae"},
                 "Imported cube_placed.dae as Collada: 1 mesh, 12 triangles (6 polygons cut), 24 "
                 "points welded into 8; its augmented file is cube_placed.dae_nbs.ply.\n" +
                     kClean + "Centred: moved by (-1.5, 2.5, -1.5) to put its middle where the view looks; "
                 "zorvik-prep --no-remesh --keep-position keeps its coordinates.\n",
                 8, 12, "cube_placed.dae_nbs.ply"},
        // One triangle turned, one twice, one with a corner named twice.
        Imported{"StlNeedingRepair", {"cube_repair.stl"},
                 "Imported cube_repair.stl as STL: 1 mesh, 14 triangles, 42 points welded into "
                 "8; its augmented file is cube_repair.stl_nbs.ply.\nRepair: dropped 1 triangle "
                 "with a repeated corner; dropped 1 duplicate triangle; turned 1 triangle.\n" +
                     std::string("Centred: moved by (-0.5, -0.5, -0.5) to put its middle where the view looks; "
                 "zorvik-prep --no-remesh --keep-position keeps its coordinates.\n"),
                 8, 12, "cube_repair.stl_nbs.ply"}),
    [](const testing::TestParamInfo<Imported> &c) { return std::string(c.param.name); });

class SameAsPrep : public testing::TestWithParam<const char *> {};

// Opening a file directly is opening what zorvik-prep --no-remesh makes of
// it (repaired and centred): the same augmented file, the same pattern.
TEST_P(SameAsPrep, DirectImportEqualsThePreparedFile) {
    const std::string mesh = GetParam();
    const std::string dir = testproc::tempDir();
    copyIn(dir, mesh);
    std::string out, err;
    ASSERT_EQ(testproc::run({ZORVIK_PREP, mesh, "--no-remesh", "-o", "prepared.ply"},
                            "", out, err, dir, 120),
              0)
        << out << err;
    ASSERT_EQ(runBatch({mesh, "-n", "40", "-e", "direct.txt"}, dir, out), 0) << out;
    ASSERT_EQ(runBatch({"prepared.ply", "-n", "40", "-e", "prepared.txt"}, dir, out), 0) << out;
    const std::string augmented = testproc::slurp(dir + "/" + mesh + "_nbs.ply");
    EXPECT_FALSE(augmented.empty());
    EXPECT_EQ(augmented, testproc::slurp(dir + "/prepared_nbs.ply"));
    EXPECT_EQ(levels(dir + "/direct.txt"), levels(dir + "/prepared.txt"));
}

INSTANTIATE_TEST_SUITE_P(Formats, SameAsPrep,
                         testing::Values("seams.obj", "cube_repair.stl", "two_meshes.glb"));

// PLY content under another name goes to the reader: its messages, and the
// augmented file named by its rule (a name not ending in .ply kept whole).
TEST(ImportDecision, PlyContentIsReadAsPly) {
    const std::string dir = testproc::tempDir();
    copyIn(dir, "tetra_ply_content.stl");
    std::string out;
    ASSERT_EQ(runBatch({"tetra_ply_content.stl", "-n", "1"}, dir, out), 0) << out;
    EXPECT_EQ(out.substr(0, out.find("Initialisation done.\n") + 21),
              "tetra_ply_content.stl\n" + kDefaults +
                  derived(4, 4, "tetra_ply_content.stl_nbs.ply"));
}

struct Refused {
    const char *name;
    std::string source, as;  // fixture copied in under the name `as` (none: no file)
    std::string line;        // the whole line after the parameters, or its start
    bool prefix;
};

void PrintTo(const Refused &c, std::ostream *os) { *os << c.name; }

class Refusals : public testing::TestWithParam<Refused> {};

TEST_P(Refusals, OneLineStatusOneNothingWritten) {
    const Refused &c = GetParam();
    const std::string dir = testproc::tempDir();
    if (!c.source.empty()) copyIn(dir, c.source, c.as);
    const std::vector<std::string> before = dirEntries(dir);
    std::string out;
    EXPECT_EQ(runBatch({c.as, "-n", "5", "-e", "p.txt"}, dir, out), 1) << out;
    const std::string head = c.as + "\n" + kDefaults;
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    const std::string rest = out.substr(head.size());
    if (c.prefix) {
        EXPECT_EQ(rest.substr(0, c.line.size()), c.line) << rest;
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
    } else {
        EXPECT_EQ(rest, c.line);
    }
    EXPECT_EQ(dirEntries(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Import, Refusals,
    testing::Values(
        Refused{"PointsOnly", "points.obj", "points.obj",
                "Error in points.obj: it holds no triangles, only points or lines.\n", false},
        Refused{"LinesOnly", "lines.obj", "lines.obj",
                "Error in lines.obj: it holds no triangles, only points or lines.\n", false},
        Refused{"TruncatedStl", "truncated.stl", "truncated.stl",
                "Error in truncated.stl: it cannot be read as a mesh: ", true},
        Refused{"ThreeMfWithoutItsModel", "no_model.3mf", "no_model.3mf",
                "Error in no_model.3mf: it cannot be read as a mesh: ", true},
        // A 3MF file is a zip archive: plain XML under that name is said to be
        // so, not "Failed to open file".
        Refused{"ThreeMfOfPlainXml", "cube_placed.dae", "part.3mf",
                "Error in part.3mf: it is not a 3MF package: a 3MF file is a zip archive holding "
                "its model, and this one is plain XML (a model unpacked from its archive?).\n",
                false},
        // The reader of the format crashes on it: still one line, status 1.
        Refused{"CrashesAssimp", "breaks_assimp.off", "breaks_assimp.off",
                "Error in breaks_assimp.off: it cannot be read as a mesh: assimp's reader broke "
                "down on it (",
                true},
        // Files that cannot be opened, and names ending in .ply, keep the
        // reader's refusal.
        Refused{"MissingFile", "", "missing.stl", "Error opening PLY file or reading header.\n",
                false},
        Refused{"StlUnderPlyName", "cube_binary.stl", "cube.PLY",
                "Error opening PLY file or reading header.\n", false}),
    [](const testing::TestParamInfo<Refused> &c) { return std::string(c.param.name); });

}  // namespace
