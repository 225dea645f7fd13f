// zorvik-shape run as a program: its refusals, and its files read back by the
// tools that take them (assimp, PrusaSlicer, Khronos' glTF validator, our PLY
// library).
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bands/bands.h"
#include "ply/ply.h"
#include "prep/prep.h"
#include "proc.h"

namespace {

const std::string kProgram = ZORVIK_SHAPE;

// A closed box of n x n squares a side, two triangles each, facing outward.
Surface makeBox(int n, double sx, double sy, double sz) {
    Surface s;
    auto face = [&](std::array<double, 3> o, std::array<double, 3> u, std::array<double, 3> v) {
        const int base = static_cast<int>(s.points.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                s.points.push_back({o[0] + (u[0] * i + v[0] * j) / n, o[1] + (u[1] * i + v[1] * j) / n,
                                    o[2] + (u[2] * i + v[2] * j) / n});
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                s.triangles.push_back({a, b, d});
                s.triangles.push_back({a, d, c});
            }
    };
    const double x = sx / 2, y = sy / 2, z = sz / 2;
    face({-x, -y, -z}, {0, sy, 0}, {sx, 0, 0});
    face({-x, -y, z}, {sx, 0, 0}, {0, sy, 0});
    face({-x, -y, -z}, {sx, 0, 0}, {0, 0, sz});
    face({-x, y, -z}, {0, 0, sz}, {sx, 0, 0});
    face({-x, -y, -z}, {0, 0, sz}, {0, sy, 0});
    face({x, -y, -z}, {0, sy, 0}, {0, 0, sz});
    // Weld the points the faces share.
    std::map<std::array<double, 3>, int> index;
    std::vector<int> to(s.points.size());
    Surface w;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        const auto found = index.emplace(s.points[i], static_cast<int>(w.points.size()));
        if (found.second) w.points.push_back(s.points[i]);
        to[i] = found.first->second;
    }
    for (const auto &t : s.triangles) w.triangles.push_back({to[t[0]], to[t[1]], to[t[2]]});
    return w;
}

// Bands across the surface: levels 0.3 to 1.2 by the cells' centres.
std::string bandsPattern(const Surface &s, const std::string &name, double period) {
    std::string text = name + "\n";
    for (const auto &t : s.triangles) {
        double c[3] = {0, 0, 0};
        for (int v : t)
            for (int k = 0; k < 3; ++k) c[k] += s.points[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)] / 3;
        char line[32];
        std::snprintf(line, sizeof line, "%f\n", 0.75 + 0.45 * std::sin((c[0] + 0.7 * c[1] + 0.3 * c[2]) * 2 * M_PI / period));
        text += line;
    }
    return text;
}

void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A folder with a sphere and a box, each with a pattern of bands.
struct Fixture {
    std::string dir, sphere, spherePattern, box, boxPattern;
    long sphereCells = 0, boxCells = 0;
    Fixture() {
        dir = testproc::tempDir();
        const Surface s = icosphere(4), b = makeBox(12, 2, 1.4, 1);
        sphere = dir + "/sphere.ply";
        box = dir + "/box.ply";
        std::string error;
        EXPECT_TRUE(writeSurfacePly(s, sphere.c_str(), error)) << error;
        EXPECT_TRUE(writeSurfacePly(b, box.c_str(), error)) << error;
        spherePattern = dir + "/sphere.pattern";
        boxPattern = dir + "/box.pattern";
        writeText(spherePattern, bandsPattern(s, sphere, 0.6));
        writeText(boxPattern, bandsPattern(b, box, 0.7));
        sphereCells = static_cast<long>(s.triangles.size());
        boxCells = static_cast<long>(b.triangles.size());
    }
};

// Runs zorvik-shape; `out` is its standard output, and when the status is not
// 0 and it wrote to standard error, that too (for the failure message: a
// library that ends the process says why only there).
int shape(const std::vector<std::string> &args, std::string &out) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    // Mesa's renderer threads leave a few allocations of the sanitizer runtime
    // behind at exit, which the leak check of a sanitizer build would turn into
    // status 1; a run that draws is checked without it, as the other programs'
    // pictures are.
    std::vector<std::string> env;
    if (std::find(args.begin(), args.end(), "--png") != args.end())
        env.push_back("ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1");
    testproc::Proc p = testproc::start(argv, "", env);
    // A hang guard only: a solid's refusal searches for the largest depth that
    // works, which under the sanitizers on a busy two-core machine has taken
    // past two minutes. It stays under ctest's limit of 600 s per test.
    const int status = testproc::finish(p, 500);
    out = p.outText;
    if (status != 0 && !p.errText.empty()) out += "[standard error:]\n" + p.errText;
    return status;
}

std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

struct Refusal {
    const char *name;
    std::vector<std::string> args;  // $M mesh, $P pattern, $D folder
    int status;
    const char *says;
};
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

class Refusals : public ::testing::TestWithParam<Refusal> {};

// Every refusal is one line (with the usage line for a bad command line), the
// status, and nothing written; an existing output is left as it was.
TEST_P(Refusals, OneLineAndNothingWritten) {
    Fixture f;
    writeText(f.dir + "/short.pattern", "x\n0.5\n0.7\n");
    std::string bad = f.sphere + "\n";
    for (long i = 0; i < f.sphereCells; ++i) bad += i == 3 ? "0.5x\n" : "0.5\n";
    writeText(f.dir + "/bad.pattern", bad);
    // A level no float holds, either way: the cut's sums would overflow into
    // NaN points.
    for (const char *level : {"1e308", "-1e308"}) {
        std::string text = f.sphere + "\n";
        for (long i = 0; i < f.sphereCells; ++i) text += i == 3 ? std::string(level) + "\n" : "0.5\n";
        writeText(f.dir + "/" + (level[0] == '-' ? "low" : "high") + ".pattern", text);
    }
    // A mesh of no area: its cells' corners on one line.
    Surface flat;
    flat.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    flat.triangles = {{0, 1, 2}, {1, 3, 2}};
    std::string flatError;
    ASSERT_TRUE(writeSurfacePly(flat, (f.dir + "/flat.ply").c_str(), flatError)) << flatError;
    writeText(f.dir + "/flat.pattern", "flat\n0.5\n1\n");
    writeText(f.dir + "/old.3mf", "old");
    ASSERT_EQ(symlink((f.dir + "/sphere.pattern").c_str(), (f.dir + "/link.ply").c_str()), 0);
    // The sphere with a cap cut off: an open surface.
    Surface open = icosphere(3);
    std::vector<std::array<int, 3>> kept;
    for (const auto &t : open.triangles)
        if (open.points[static_cast<std::size_t>(t[0])][2] < 0.8) kept.push_back(t);
    open.triangles = kept;
    std::string error;
    ASSERT_TRUE(writeSurfacePly(open, (f.dir + "/open.ply").c_str(), error)) << error;
    writeText(f.dir + "/open.pattern", bandsPattern(open, "open", 0.6));
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        for (const auto &[key, value] : {std::pair<std::string, std::string>{"$M", f.sphere},
                                         {"$P", f.spherePattern}, {"$D", f.dir}})
            for (std::size_t at; (at = a.find(key)) != std::string::npos;) a.replace(at, 2, value);
        args.push_back(a);
    }
    std::string out;
    EXPECT_EQ(shape(args, out), GetParam().status) << out;
    EXPECT_NE(firstLine(out).find(GetParam().says), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), GetParam().status == 2 ? 2 : 1) << out;
    EXPECT_EQ(testproc::slurp(f.dir + "/old.3mf"), "old");
    EXPECT_FALSE(exists(f.dir + "/new.3mf"));
    EXPECT_FALSE(exists(f.dir + "/new.png"));
    EXPECT_EQ(testproc::slurp(f.spherePattern).substr(0, f.sphere.size()), f.sphere);
}

INSTANTIATE_TEST_SUITE_P(
    Shape, Refusals,
    ::testing::Values(
        Refusal{"WrongCellCount", {"$M", "$D/short.pattern", "-o", "$D/old.3mf"}, 1,
                "short.pattern holds 2 levels, but the mesh has 5120 cells"},
        Refusal{"NotANumber", {"$M", "$D/bad.pattern", "-o", "$D/old.3mf"}, 1,
                "bad.pattern, line 5: \"0.5x\" is not a level"},
        Refusal{"MissingMesh", {"$D/none.ply", "$P", "-o", "$D/new.3mf"}, 1,
                "none.ply: No such file or directory"},
        Refusal{"MissingPattern", {"$M", "$D/none.pattern", "-o", "$D/new.3mf"}, 1,
                "none.pattern: No such file or directory"},
        Refusal{"NoOutput", {"$M", "$P"}, 2, "--output is required"},
        Refusal{"UnknownFormat", {"$M", "$P", "-o", "$D/new.xyz"}, 2, "has no extension of a format"},
        Refusal{"ShareOutOfRange", {"$M", "$P", "-o", "$D/new.3mf", "--light-share", "1.5"}, 2,
                "--light-share must be between 0 and 1"},
        Refusal{"ShareAndThreshold", {"$M", "$P", "-o", "$D/new.3mf", "--light-share", "0.4", "--threshold", "1"}, 2,
                "excludes"},
        Refusal{"BadColours", {"$M", "$P", "-o", "$D/new.3mf", "--colours", "#fff,#000"}, 2,
                "is not two colours"},
        Refusal{"SizeWithoutPicture", {"$M", "$P", "-o", "$D/new.3mf", "--size", "100x100"}, 2,
                "give --png too"},
        Refusal{"BackgroundWithoutPicture", {"$M", "$P", "-o", "$D/new.3mf", "--background", "#ffffff"}, 2,
                "--size, --view and --background describe the --png picture; give --png too"},
        Refusal{"BadView", {"$M", "$P", "-o", "$D/new.3mf", "--png", "$D/p.png", "--view", "auto:up"}, 2,
                "the view auto:up is not auto, auto:<axis> (+x, -x, +y, -y, +z or -z) or six numbers "
                "<xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>"},
        Refusal{"BadBackground", {"$M", "$P", "-o", "$D/new.3mf", "--png", "$D/p.png", "--background", "black"}, 2,
                "the background black is not a colour #rrggbb (such as #ffffff)"},
        Refusal{"RefineTooMuch", {"$M", "$P", "-o", "$D/new.3mf", "--refine", "9"}, 2, "--refine must be"},
        Refusal{"TwoModes", {"$M", "$P", "-o", "$D/new.3mf", "--emboss", "1", "--lattice", "1"}, 2, "excludes"},
        Refusal{"DepthNotPositive", {"$M", "$P", "-o", "$D/new.3mf", "--deboss", "0"}, 2,
                "--deboss must be a positive length"},
        Refusal{"MinPieceWithoutLattice", {"$M", "$P", "-o", "$D/new.3mf", "--split", "1", "--min-piece", "2"}, 2,
                "--min-piece goes with --lattice"},
        Refusal{"TooDeep", {"$D/box.ply", "$D/box.pattern", "-o", "$D/new.3mf", "--fit", "40", "--deboss", "12"}, 1,
                "deboss depth 12 is too large for this object's curvature or thin parts"},
        Refusal{"SplitOfAnOpenSurface", {"$D/open.ply", "$D/open.pattern", "-o", "$D/new.3mf", "--split", "0.05"}, 1,
                "a split needs a closed surface"},
        Refusal{"OutputIsTheMesh", {"$M", "$P", "-o", "$D/./sphere.ply"}, 2, "/./sphere.ply is the mesh "},
        Refusal{"OutputLinksToThePattern", {"$M", "$P", "-o", "$D/link.ply"}, 2, "/link.ply is the pattern "},
        Refusal{"TwoOutputsOneFile", {"$M", "$P", "-o", "$D/new.3mf", "--png", "$D/./new.3mf"}, 2,
                "/./new.3mf are one file"},
        Refusal{"OutputInAMissingFolder", {"$M", "$P", "-o", "$D/none/new.3mf"}, 2,
                "cannot write -o "},
        // Hostile numbers: each refused before any work, naming a value that
        // would do, where they overflowed into NaN points or a SIGFPE.
        Refusal{"LevelPastAnyFloat", {"$M", "$D/high.pattern", "-o", "$D/new.3mf"}, 1,
                "high.pattern, line 5 (cell 3): the level \"1e308\" is beyond any zorvik grows"},
        Refusal{"LevelPastAnyFloatBelow", {"$M", "$D/low.pattern", "-o", "$D/new.3mf"}, 1,
                "low.pattern, line 5 (cell 3): the level \"-1e308\" is beyond any zorvik grows"},
        Refusal{"MeshOfNoArea", {"$D/flat.ply", "$D/flat.pattern", "-o", "$D/new.3mf"}, 1,
                "flat.ply: the mesh has no area (its 2 cells lie on a line or a point)"},
        Refusal{"EmbossPastTheObject", {"$M", "$P", "-o", "$D/new.3mf", "--emboss", "1e308", "--fit", "60"}, 2,
                "--emboss 1e+308 is more than the object's size, 60 across: a value from 6e-05 to 60, such as "
                "0.6, would do"},
        Refusal{"DebossPastTheObject", {"$M", "$P", "-o", "$D/new.3mf", "--deboss", "1e308", "--fit", "60"}, 2,
                "--deboss 1e+308 is more than the object's size"},
        Refusal{"LatticePastTheObject", {"$M", "$P", "-o", "$D/new.3mf", "--lattice", "1e308", "--fit", "60"}, 2,
                "--lattice 1e+308 is more than the object's size"},
        Refusal{"SplitPastTheObject", {"$M", "$P", "-o", "$D/new.3mf", "--split", "1e308", "--fit", "60"}, 2,
                "--split 1e+308 is more than the object's size"},
        Refusal{"DepthBelowTheObjectsResolution", {"$M", "$P", "-o", "$D/new.3mf", "--emboss", "1e-9", "--fit", "60"},
                2, "--emboss 1e-09 is too small for the object's size, 60 across: a value from 6e-05 to 60"},
        Refusal{"ScaleToInfinity",
                {"$M", "$P", "-o", "$D/new.3mf", "--emboss", "0.3", "--dark", "--light-share", "1e-9", "--scale",
                 "1e308"},
                2, "--scale 1e+308 makes the object inf across, outside the sizes worked with (1e-06 to 1e+09): "
                   "a --scale from 5e-07 to 5e+08 would do, or --fit 80"},
        Refusal{"ScaleFarPastAPrint", {"$M", "$P", "-o", "$D/new.3mf", "--emboss", "0.3", "--scale", "1e30"}, 2,
                "--scale 1e+30 makes the object 2e+30 across"},
        Refusal{"ScaleToNothing", {"$M", "$P", "-o", "$D/new.3mf", "--scale", "4.9e-324"}, 2,
                "--scale 4.94066e-324 makes the object 9.88131e-324 across"},
        Refusal{"FitToInfinity", {"$M", "$P", "-o", "$D/new.3mf", "--fit", "1e308"}, 2,
                "--fit 1e+308 is outside the sizes worked with (1e-06 to 1e+09): --fit 80 would do"},
        Refusal{"FitToNothing", {"$M", "$P", "-o", "$D/new.3mf", "--fit", "1e-320"}, 2, "--fit 9.99989e-321 is outside"},
        Refusal{"PictureSideWrapsAround",
                {"$M", "$P", "-o", "$D/new.3mf", "--png", "$D/new.png", "--size", "4294967297x1"}, 2,
                "the picture size 4294967297x1 is not <W>x<H>"},
        Refusal{"RefineEmpty", {"$M", "$P", "-o", "$D/new.3mf", "--refine", ""}, 2,
                "--refine is given an empty value: a whole number from 0 to 5, such as 1, would do"},
        Refusal{"MinPieceEmpty", {"$M", "$P", "-o", "$D/new.3mf", "--lattice", "0.05", "--min-piece", ""}, 2,
                "--min-piece is given an empty value: an area of 0 or more"}),
    [](const auto &c) { return std::string(c.param.name); });

// The light and dark triangles of a file, by the tool that reads it.
struct Counts {
    long light = 0, dark = 0;
};

// assimp's reading: faces per material, by the material's name.
bool assimpCounts(const std::string &path, Counts &c, std::string &why) {
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (scene == nullptr) {
        why = importer.GetErrorString();
        return false;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        const std::string name = scene->mMaterials[mesh->mMaterialIndex]->GetName().C_Str();
        (name == "dark" ? c.dark : c.light) += mesh->mNumFaces;
    }
    return true;
}

// Our PLY library's reading: faces by their red value.
int countRed(p_ply_argument argument) {
    long unused = 0;
    void *data = nullptr;
    ply_get_argument_user_data(argument, &data, &unused);
    auto *c = static_cast<Counts *>(data);
    ++(ply_get_argument_value(argument) > 128 ? c->light : c->dark);
    return 1;
}

bool plyCounts(const std::string &path, Counts &c) {
    p_ply ply = ply_open(path.c_str(), nullptr, 0, nullptr);
    if (ply == nullptr) return false;
    const bool ok = ply_read_header(ply) && ply_set_read_cb(ply, "face", "red", countRed, &c, 0) > 0 &&
                    ply_read(ply);
    ply_close(ply);
    return ok;
}

// The validator's verdict: "errors N warnings M" and the exit status.
int validate(const std::string &path, std::string &out) {
    std::string err;
    return testproc::run({NODE, ZORVIK_SOURCE "/tests/meshio/validate-gltf.js",
                          ZORVIK_SOURCE "/tools/node/node_modules/gltf-validator", path},
                         "", out, err, "", 120);
}

std::string prusaInfo(const std::string &path) {
    std::string out, err;
    testproc::run({PRUSA_SLICER, "--info", path}, "", out, err, "", 120);
    return out;
}

// --paint into every format, on a sphere and a box: each file read back by
// the tools, the same light and dark triangles in each; the 3MF a closed
// solid for PrusaSlicer, the glTF files valid.
TEST(Shape, EveryWriterReadBack) {
    Fixture f;
    for (const auto &[mesh, pattern] : {std::pair{f.sphere, f.spherePattern}, std::pair{f.box, f.boxPattern}}) {
        SCOPED_TRACE(mesh);
        const std::string base = mesh.substr(0, mesh.size() - 4) + "-painted";
        std::string out;
        ASSERT_EQ(shape({mesh, pattern, "-o", base + ".ply"}, out), 0) << out;
        Counts reference;
        ASSERT_TRUE(plyCounts(base + ".ply", reference));
        EXPECT_GT(reference.light, 0);
        EXPECT_GT(reference.dark, 0);
        const std::string made = out.substr(out.find("cut: ") + 5);
        EXPECT_EQ(std::stol(made), reference.light + reference.dark);
        for (const char *ext : {".obj", ".glb", ".gltf", ".stl", ".3mf"}) {
            SCOPED_TRACE(ext);
            const std::string file = base + ext;
            ASSERT_EQ(shape({mesh, pattern, "-o", file, "--fit", "40"}, out), 0) << out;
            // Only the 3MF assigns extruders; STL holds no colours either.
            const std::string output = out.substr(out.find("Output:"), out.find('\n', out.find("Output:")) -
                                                                           out.find("Output:"));
            EXPECT_EQ(output.find("extruder") != std::string::npos, std::string(ext) == ".3mf") << output;
            EXPECT_EQ(output.find("painted: light #") != std::string::npos, std::string(ext) != ".stl") << output;
            Counts c;
            std::string why;
            ASSERT_TRUE(assimpCounts(file, c, why)) << why;
            if (std::string(ext) == ".stl" || std::string(ext) == ".3mf") {
                EXPECT_EQ(c.light + c.dark, reference.light + reference.dark);
            } else {
                EXPECT_EQ(c.light, reference.light);
                EXPECT_EQ(c.dark, reference.dark);
            }
            if (std::string(ext) == ".glb" || std::string(ext) == ".gltf") {
                std::string verdict;
                EXPECT_EQ(validate(file, verdict), 0) << verdict;
                EXPECT_EQ(verdict.substr(0, 9), "errors 0 ") << verdict;
            }
            if (std::string(ext) == ".3mf" || std::string(ext) == ".stl") {
                const std::string info = prusaInfo(file);
                EXPECT_NE(info.find("manifold = yes"), std::string::npos) << info;
                EXPECT_NE(info.find("number_of_facets = " + std::to_string(reference.light + reference.dark)),
                          std::string::npos) << info;
                EXPECT_NE(info.find("size_x = 40.0"), std::string::npos) << info;
            }
        }
    }
}

// The README's command that slices the painted 3MF for two extruders, run as
// it stands there (but for the path of prusa-slicer) on a painted box named
// as the README names it: the G-code changes tools, each extruder prints,
// each about its region's share of the extrusion (the wipe tower and the
// skirt left out).
TEST(Shape, ReadmeTwoExtruderSlice) {
    std::vector<std::string> command;
    std::istringstream readme(testproc::slurp(ZORVIK_SOURCE "/README.md"));
    for (std::string line; std::getline(readme, line);)
        if (line.rfind("    prusa-slicer ", 0) == 0 && line.find(" part.3mf ") != std::string::npos) {
            std::istringstream words(line);
            command.assign(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
        }
    ASSERT_FALSE(command.empty()) << "no prusa-slicer line on part.3mf in the README";
    command[0] = PRUSA_SLICER;
    const auto o = std::find(command.begin(), command.end(), "-o");
    ASSERT_TRUE(o != command.end() && o + 1 != command.end()) << "the README's prusa-slicer line names no -o";

    Fixture f;
    std::string out, err;
    ASSERT_EQ(shape({f.box, f.boxPattern, "-o", f.dir + "/part.3mf", "--fit", "30"}, out), 0) << out;
    const double share = std::stod(out.substr(out.find("light share ") + 12));
    ASSERT_EQ(testproc::run(command, "", out, err, f.dir, 300), 0) << out << err;
    std::ifstream in(f.dir + "/" + *(o + 1));
    ASSERT_TRUE(in) << *(o + 1) << " not written";
    std::string line, type;
    int tool = 0;
    double extruded[2] = {0, 0};
    bool used[2] = {false, false};
    while (std::getline(in, line)) {
        if (line == "T0" || line == "T1") {
            tool = line[1] - '0';
            used[tool] = true;
        } else if (line.rfind(";TYPE:", 0) == 0) {
            type = line.substr(6);
        } else if (line.rfind("G1 ", 0) == 0 && type != "Wipe tower" && type != "Skirt/Brim") {
            const std::size_t e = line.find(" E");
            if (e != std::string::npos) {
                const double amount = std::atof(line.c_str() + e + 2);
                if (amount > 0) extruded[tool] += amount;
            }
        }
    }
    EXPECT_TRUE(used[0] && used[1]);
    EXPECT_GT(extruded[0], 0);
    EXPECT_GT(extruded[1], 0);
    ASSERT_GT(extruded[0] + extruded[1], 0);
    EXPECT_NEAR(extruded[0] / (extruded[0] + extruded[1]), share, 0.1)
        << "T0 " << extruded[0] << ", T1 " << extruded[1];
}

// --png draws the result; --dark swaps the light share; the report names the
// held cells and the staircase.
TEST(Shape, PictureAndReport) {
    Fixture f;
    std::string pattern = testproc::slurp(f.spherePattern);
    // Two cells held, as zorvik-batch -i holds them.
    const std::size_t second = pattern.find('\n') + 1, third = pattern.find('\n', second) + 1;
    pattern.replace(second, third - second, "255.000000\n");
    writeText(f.dir + "/held.pattern", pattern);
    std::string out;
    ASSERT_EQ(shape({f.sphere, f.dir + "/held.pattern", "-o", f.dir + "/s.glb", "--png", f.dir + "/s.png",
                     "--size", "120x90", "--view", "-40,0,0,1.5,0,0"},
                    out),
              0)
        << out;
    EXPECT_NE(out.find("1 cell at a held initiator's level (0 or 255) left out"), std::string::npos) << out;
    EXPECT_NE(out.find("times as long"), std::string::npos) << out;
    EXPECT_EQ(testproc::slurp(f.dir + "/s.png").substr(1, 3), "PNG");
    const double light = std::stod(out.substr(out.find("light share ") + 12));
    ASSERT_EQ(shape({f.sphere, f.dir + "/held.pattern", "-o", f.dir + "/d.glb", "--dark"}, out), 0) << out;
    EXPECT_NEAR(std::stod(out.substr(out.find("light share ") + 12)), 1 - light, 1e-3) << out;
}

// The number after `key` in `text` (0 when it is not there).
double after(const std::string &text, const std::string &key) {
    const std::size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + key.size());
}

// PrusaSlicer's --info on each object of a file: its volumes, and whether
// every object is manifold.
struct Info {
    std::vector<double> volumes;
    bool manifold = true;
};
Info objects(const std::string &path) {
    Info info;
    const std::string text = prusaInfo(path);
    for (std::size_t at = 0; (at = text.find("manifold = ", at)) != std::string::npos; ++at)
        info.manifold = info.manifold && text.compare(at + 11, 3, "yes") == 0;
    for (std::size_t at = 0; (at = text.find("\nvolume = ", at)) != std::string::npos; ++at)
        info.volumes.push_back(std::atof(text.c_str() + at + 10));
    if (info.volumes.empty()) info.manifold = false;
    return info;
}

// Every solid mode through the program, 40 mm wide: the files PrusaSlicer
// reads as manifold objects of the volume the report gives; a split's two
// bodies fill the object; with an .stl name a split writes two files.
TEST(Shape, SolidModes) {
    struct Case {
        const char *name;
        bool box;
        std::vector<std::string> mode;
        const char *file;   // written in the folder; a split to STL writes -light and -rest
        int objects;        // in the file (or the two files)
        double low, high;   // the volume against the object's
    };
    const Case cases[] = {
        {"emboss a box", true, {"--emboss", "1"}, "e.3mf", 1, 1.01, 1.2},
        {"deboss a sphere", false, {"--deboss", "1"}, "d.3mf", 1, 0.8, 0.99},
        {"lattice of a sphere", false, {"--lattice", "1", "--min-piece", "20"}, "l.3mf", 1, 0.05, 0.2},
        {"split a sphere", false, {"--split", "1"}, "s.3mf", 2, 0.995, 1.005},
        {"split a box to STL", true, {"--split", "0.2"}, "s.stl", 2, 0.995, 1.005},
    };
    Fixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = f.dir + "/" + c.file;
        std::vector<std::string> args{c.box ? f.box : f.sphere, c.box ? f.boxPattern : f.spherePattern, "-o", file,
                                      "--fit", "40"};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        std::string out;
        ASSERT_EQ(shape(args, out), 0) << out;
        EXPECT_NE(out.find("Checks:    closed, 2-manifold, outward, bounds a volume, no self-intersection"),
                  std::string::npos) << out;
        if (c.mode[0] == "--lattice" || c.mode[0] == "--split") {
            EXPECT_NE(out.find(" of the light region's area"), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("extruder") != std::string::npos, std::string(c.file).find(".3mf") != std::string::npos &&
                                                                c.mode[0] != "--lattice")
            << out;
        const double object = after(out, "the object ");
        ASSERT_GT(object, 0) << out;
        std::vector<double> volumes;
        std::vector<std::string> files{file};
        if (std::string(c.file).find(".stl") != std::string::npos) {
            EXPECT_FALSE(exists(file));
            files = {f.dir + "/s-light.stl", f.dir + "/s-rest.stl"};
        }
        for (const std::string &name : files) {
            const Info info = objects(name);
            EXPECT_TRUE(info.manifold) << name << "\n" << prusaInfo(name);
            volumes.insert(volumes.end(), info.volumes.begin(), info.volumes.end());
        }
        ASSERT_EQ(static_cast<int>(volumes.size()), c.objects) << out;
        double sum = 0;
        for (double v : volumes) sum += v;
        EXPECT_GT(sum, c.low * object) << out;
        EXPECT_LT(sum, c.high * object) << out;
        // The report's volume is the file's (PrusaSlicer keeps single precision).
        EXPECT_NEAR(after(out, "Volume:    ") + after(out, "light shell ") + after(out, "+ rest "), sum, 1e-4 * sum)
            << out;
    }
}

// --dark keeps the other region: cut at a level that makes about 0.3 of the
// sphere light, the dark region's lattice has about 7/3 of the light one's
// volume, as the light shares the report gives say.
TEST(Shape, DarkSwapsTheSolidsRegion) {
    Fixture f;
    double volume[2] = {0, 0}, share[2] = {0, 0};
    for (int dark = 0; dark < 2; ++dark) {
        std::vector<std::string> args{f.sphere, f.spherePattern, "-o", f.dir + "/l.3mf", "--fit", "40",
                                      "--threshold", "1.01", "--lattice", "1"};
        if (dark) args.push_back("--dark");
        std::string out;
        ASSERT_EQ(shape(args, out), 0) << out;
        volume[dark] = after(out, "Volume:    ");
        share[dark] = after(out, "light share ");
    }
    EXPECT_NEAR(share[0], 0.3, 0.1);
    EXPECT_NEAR(share[0] + share[1], 1, 1e-3);
    ASSERT_GT(volume[0], 0);
    EXPECT_NEAR(volume[1] / volume[0], share[1] / share[0], 0.15 * share[1] / share[0]);
}

}  // namespace
