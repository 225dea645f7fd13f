// zorvik-prep as a user runs it: the report, the file it writes, the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

#include "prep/import.h"
#include "prep/repair.h"
#include "proc.h"
#include "version.h"

namespace {

// A 4 x 2 x 1 box of six quads, far from the origin, turned inside out.
const char *kBox =
    "v 100 50 20\nv 104 50 20\nv 100 52 20\nv 104 52 20\n"
    "v 100 50 21\nv 104 50 21\nv 100 52 21\nv 104 52 21\n"
    "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";

std::string write(const std::string &dir, const std::string &name, const std::string &text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int prep(const std::vector<std::string> &args, std::string &out, std::string *err = nullptr) {
    std::vector<std::string> argv{ZORVIK_PREP};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string e;
    const int status = testproc::run(argv, "", out, e, "", 120);
    if (err != nullptr) *err = e;
    return status;
}

// An ASCII STL of many facets, the first coordinate flipped to a letter:
// the reader's reason quotes the file from there to its end.
std::string flippedStl() {
    std::string text = "solid x\n";
    for (int i = 0; i < 400; ++i)
        text += std::string("  facet normal 0 0 1\n    outer loop\n      vertex 0 0 ") + (i == 0 ? "x" : "0") +
                "\n      vertex 1 0 0\n      vertex 0 1 0\n    endloop\n  endfacet\n";
    return text + "endsolid x\n";
}

TEST(Program, VersionAndHelp) {
    std::string out;
    EXPECT_EQ(prep({"--version"}, out), 0);
    EXPECT_EQ(out, std::string("zorvik-prep ") + ZORVIK_VERSION + "\n");
    EXPECT_EQ(prep({"--help"}, out), 0);
    for (const char *option : {"-o,--output", "--cells", "--edge", "--stripe-width", "-p,--params",
                               "--crease-angle", "--iterations", "--min-component-share",
                               "--no-remesh", "--keep-position", "--direction", "--anisotropy",
                               "around:X,Y,Z", "curvature", "from:X,Y,Z", "field", "--version",
                               "--help",
                               "70000", "Status:"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST(Program, BadCommandLines) {
    const std::string dir = testproc::tempDir();
    const std::string box = write(dir, "box.obj", kBox);
    const std::vector<std::vector<std::string>> table = {
        {},
        {box, "--bogus"},
        {box, "--cells", "1000", "--edge", "0.1"},
        {box, "--edge", "0.1", "--stripe-width", "1"},
        {box, "--no-remesh", "--cells", "1000"},
        {box, "-p", "params.txt"},
        {box, "--cells", "-5"},
        {box, "--cells", "3e7"},
        {box, "--edge", "abc"},
        {box, "--edge", "0"},
        {box, "--stripe-width", "inf"},
        {box, "--crease-angle", "200"},
        {box, "--iterations", "0"},
        {box, "--min-component-share", "1"},
        {box, "--anisotropy", "0.5"},
        {box, "--direction", "sideways"},
        {box, "--direction", "around:0,0,0"},
        {box, "--direction", "curvature", "--anisotropy", "1.5"},
    };
    for (const auto &args : table) {
        std::string out, line;
        for (const auto &a : args) line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(prep(args, out), 2);
        EXPECT_EQ(out.rfind("zorvik-prep: ", 0), 0u) << out;
        EXPECT_NE(out.find("\nusage: zorvik-prep <input>"), std::string::npos) << out;
        EXPECT_FALSE(exists(dir + "/box_prep.ply"));
    }
}

TEST(Program, RefusedFilesWriteNothing) {
    const std::string dir = testproc::tempDir();
    const std::string box = write(dir, "box.obj", kBox);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string says;  // within the one line, after "zorvik-prep: "
        int status = 1;
    };
    const std::vector<Case> table = {
        {"missing", {dir + "/none.obj"}, ""},
        {"pointsOnly", {write(dir, "points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n")}, ""},
        {"broken", {write(dir, "broken.stl", "solid x\n  facet normal 0 0 1\n    outer loop\n")}, ""},
        {"degenerateOnly",
         {write(dir, "flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\nf 1 1 2\n")},
         "flat.obj: no triangle is left after repair (1 with a repeated corner, 1 of zero area"},
        // Outputs are checked before any work, as the command line is.
        {"unwritable", {box, "-o", dir + "/no/such/folder/out.ply"}, "cannot write -o ", 2},
        {"outputIsTheInput", {box, "-o", dir + "/./box.obj"}, "-o " + dir + "/./box.obj is the input ", 2},
        // The output is PLY whatever its name says.
        {"outputNamedStl", {box, "-o", dir + "/o.STL"},
         "-o " + dir + "/o.STL ends in .STL, but zorvik-prep writes PLY only; name it " + dir +
             "/o.ply",
         2},
        {"outputNamedEmpty", {box, "-o", ""},
         "-o is given an empty name: a name such as " + dir + "/box_prep.ply (the name without -o) would do", 2},
        // A reader that quotes the text it stopped at, here to the end of
        // the file, is quoted only a few dozen characters of it.
        {"readerQuotesTheRest", {write(dir, "flipped.stl", flippedStl())},
         "flipped.stl: it cannot be read as a mesh: Cannot parse string \"x"},
        {"noParameterFile", {box, "--stripe-width", "1", "-p", dir + "/none.txt"},
         "cannot open the parameter file "},
        // Bands wider than the object holds: one or two blotches, no bands.
        {"bandsTooWide", {box, "--stripe-width", "1000"},
         "box.obj: no bands 1000 wide fit on its area"},
        // Parameters past the step's stability bound: told before any step.
        {"pastTheBound",
         {box, "--stripe-width", "1", "-p", write(dir, "unstable.txt", "0.04\n0.06\n0.04\n0.5\n")},
         "the parameters p1 0.04 p2 0.06 p3 0.04 Dg 0.5 Ds 0.2 cannot be run (the explicit "
         "step is unstable: speed x (p1 + 6 Dg) = 3.04, more than 2); no cell size gives bands "
         "of width 1"},
        // Within the bound, but the levels run away: the calibration stops
        // at the step where they do.
        {"blowsUp",
         {box, "--stripe-width", "1", "-p", write(dir, "backwards.txt", "0.04 0.06 0.04 -0.3\n")},
         "the parameters p1 0.04 p2 0.06 p3 0.04 Dg -0.3 Ds 0.2 grow no stripes (at step "},
        {"fieldNotPly", {box, "--direction", "field"},
         "the field direction needs a PLY input whose vertices carry vx, vy, vz"},
        {"fieldWithoutVectors",
         {write(dir, "tri.ply",
                "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                "property float z\nelement face 4\nproperty list uchar int vertex_indices\n"
                "end_header\n1 1 1\n1 -1 -1\n-1 1 -1\n-1 -1 1\n3 0 1 2\n3 0 3 1\n3 0 2 3\n"
                "3 1 3 2\n"),
          "--no-remesh", "--direction", "field"},
         "carries no vertex vectors: the field direction needs the vertex properties vx, vy, vz"},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(prep(c.args, out), c.status);
        ASSERT_EQ(out.rfind(std::string("zorvik-prep: "), 0), 0u) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
        EXPECT_LT(out.size(), 400u) << out;                 // that a reader takes in
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    EXPECT_EQ(testproc::slurp(box), kBox);
    // Nothing but the inputs in the folder.
    for (const char *name :
         {"box_prep.ply", "points_prep.ply", "broken_prep.ply", "flat_prep.ply", "tri_prep.ply",
          "flipped_prep.ply"})
        EXPECT_FALSE(exists(dir + "/" + name)) << name;
}

TEST(Program, PreparesCentresAndReports) {
    const std::string dir = testproc::tempDir();
    const std::string box = write(dir, "box.obj", kBox);
    std::string out, err;
    ASSERT_EQ(prep({box, "--cells", "3000"}, out, &err), 0) << out;
    // Standard error is no terminal here: each phase is named as it starts.
    EXPECT_EQ(err, "zorvik-prep: Importing...\nzorvik-prep: Repairing...\nzorvik-prep: "
                   "Remeshing...\nzorvik-prep: Measuring the shape error...\nzorvik-prep: "
                   "Writing...\n");
    for (const char *line :
         {"Input:   ", "(OBJ: 1 mesh, 6 polygons cut into triangles", "turned 12 triangles",
          "Remesh:  mean edge ", "(3000 cells asked; ", " cells made); 12 crease edges above 40 degrees kept\n",
          "Centre:  moved by (-102, -51, -20.5)", "Output:  ", "box_prep.ply",
          "edge-length spread", "smallest angle, 1st percentile", "shape error, largest: ",
          "shape error, mean: ", "Time: import "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    Surface s;
    ImportReport report;
    std::string error;
    ASSERT_TRUE(importSurface((dir + "/box_prep.ply").c_str(), s, report, error)) << error;
    const SurfaceFigures f = measureSurface(s);
    EXPECT_EQ(f.components, 1);
    EXPECT_EQ(f.boundaryEdges, 0);
    EXPECT_EQ(f.nonManifoldEdges, 0);
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;  // even cells, said nothing of
    EXPECT_NEAR(f.triangles, 3000, 450);
    // The cells made are the file's.
    const std::size_t made = out.find(" cells made)");
    ASSERT_NE(made, std::string::npos) << out;
    EXPECT_EQ(out.substr(out.rfind(' ', made - 1) + 1, made - out.rfind(' ', made - 1) - 1),
              std::to_string(f.triangles))
        << out;
    EXPECT_LE(f.edgeSpread, 0.2);
    EXPECT_GE(f.minAngleP1, 20);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.low[k], -f.high[k], 1e-5);
    EXPECT_NEAR(f.high[0], 2, 1e-5);
    // Facing outward: repair has nothing to turn.
    RepairCounts counts;
    ASSERT_TRUE(repairSurface(s, RepairOptions(), counts, error));
    EXPECT_EQ(counts.reoriented, 0);
}

// Without remeshing and in place, the output is the import repaired: what
// zorvik and zorvik-batch load from a file that is not PLY.
TEST(Program, NoRemeshKeepPositionIsTheRepairedImport) {
    const std::string dir = testproc::tempDir();
    const std::string box = write(dir, "box.obj", kBox);
    std::string out;
    ASSERT_EQ(prep({box, "--no-remesh", "--keep-position", "-o", dir + "/plain.ply"}, out), 0)
        << out;
    EXPECT_NE(out.find("Remesh:  none (--no-remesh)"), std::string::npos);
    EXPECT_NE(out.find("Centre:  kept in place (--keep-position)"), std::string::npos);
    EXPECT_NE(out.find("shape error: none measured (not remeshed)"), std::string::npos);

    Surface expected, written;
    ImportReport report;
    RepairCounts counts;
    std::string error;
    ASSERT_TRUE(importSurface(box.c_str(), expected, report, error));
    ASSERT_TRUE(repairSurface(expected, RepairOptions(), counts, error));
    ASSERT_TRUE(importSurface((dir + "/plain.ply").c_str(), written, report, error));
    // The same triangles with the same corners in the same order (the import
    // numbers points in order of first use).
    ASSERT_EQ(written.triangles.size(), expected.triangles.size());
    for (std::size_t t = 0; t < expected.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(written.points[written.triangles[t][k]],
                      expected.points[expected.triangles[t][k]]);
}

// The box without its top: its rim is kept as a border at any crease angle
// and counted as one, never as creases (at 180 degrees nothing is a crease).
TEST(Program, BordersAreCountedApartFromCreases) {
    const std::string dir = testproc::tempDir();
    std::string open = kBox;
    open.erase(open.find("f 5 7 8 6\n"), 10);
    const std::string box = write(dir, "open.obj", open);
    for (const auto &[angle, kept] : {std::pair<const char *, const char *>{"40", "; 8 crease edges above 40 degrees "
                                                                                  "and 4 border edges kept\n"},
                                      {"180", "; 0 crease edges above 180 degrees and 4 border edges kept\n"}}) {
        SCOPED_TRACE(angle);
        std::string out;
        ASSERT_EQ(prep({box, "--cells", "1000", "--crease-angle", angle}, out), 0) << out;
        EXPECT_NE(out.find(kept), std::string::npos) << out;
    }
}

// With a direction the output is the augmented layout, whose activator
// weights are positive and sum to 3 in every record; the report gives the
// direction in the input's coordinates and in the output's.
TEST(Program, DirectedOutputCarriesEverythingTheProgramsRead) {
    const std::string dir = testproc::tempDir();
    const std::string box = write(dir, "box.obj", kBox);
    std::string out;
    ASSERT_EQ(prep({box, "--cells", "3000", "--direction", "along:1,0,0@100,51,20",
                    "--anisotropy", "0.8"},
                   out),
              0)
        << out;
    for (const char *line :
         {"Direction: along:1,0,0@100,51,20, anisotropy 0.8: ", "% of the area directed; "
          "activator weights ", "           in the output's coordinates: --direction "
          "along:1,0,0@-2,0,-0.5\n", "(augmented: neighbours, weights, activator weights and "
          "normals)", ", direction "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    std::ifstream in(dir + "/box_prep.ply");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.find("end_header\n");
    ASSERT_NE(end, std::string::npos);
    const std::string header = text.substr(0, end);
    for (const char *line : {"format ascii 1.0", "property float xnorm", "element neighbours ",
                             "property list uchar float diffusion_weighting\n"
                             "property list uchar float activator_weighting\n"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    long vertices = 0, cells = 0;
    std::sscanf(header.c_str() + header.find("element vertex "), "element vertex %ld", &vertices);
    std::sscanf(header.c_str() + header.find("element face "), "element face %ld", &cells);
    ASSERT_GT(cells, 2000);
    std::istringstream body(text.substr(end + 11));
    std::string row;
    for (long i = 0; i < vertices + cells; ++i) std::getline(body, row);
    int unequal = 0;
    for (long i = 0; i < cells; ++i) {
        ASSERT_TRUE(std::getline(body, row));
        std::istringstream r(row);
        double n, x[3], w[3], g[3];
        r >> n >> x[0] >> x[1] >> x[2] >> n >> w[0] >> w[1] >> w[2] >> n >> g[0] >> g[1] >> g[2];
        ASSERT_TRUE(r) << row;
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(g[k], 0) << row;
            unequal += std::fabs(g[k] - w[k]) > 0.05;
        }
        EXPECT_NEAR(g[0] + g[1] + g[2], 3, 1e-4) << row;
        EXPECT_NEAR(w[0] + w[1] + w[2], 3, 1e-4) << row;
    }
    EXPECT_GT(unequal, cells) << "the activator weights are directed";
}

}  // namespace

// Too few cells for the box's 1-unit sides: the report says what the cells
// miss and a count that would do, in one line, and that count does.
TEST(Program, TooFewCellsAreNamedWithACountThatDoes) {
    const std::string dir = testproc::tempDir();
    const std::string box = write(dir, "box.obj", kBox);
    std::string out;
    ASSERT_EQ(prep({box, "--cells", "10"}, out), 0) << out;
    const std::string warning = "Warning: too few cells for the object's details: ";
    const std::size_t at = out.find(warning);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find("shape error"), std::string::npos) << line;
    const std::size_t cells = line.find("; --cells ");
    ASSERT_NE(cells, std::string::npos) << line;
    const std::string would = line.substr(cells + 10, line.find(' ', cells + 10) - cells - 10);
    EXPECT_EQ(line.substr(cells + 10 + would.size()), " would do");
    ASSERT_EQ(prep({box, "--cells", would}, out), 0) << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
}

// A needle on a block, thinner than the cells of the default size: the
// default misses its shape, and the count named lies past the default (none
// was named there before), and does.
TEST(Program, PastTheDefaultACountIsNamedToo) {
    const std::string dir = testproc::tempDir();
    // A 10 cube, and a cone of radius 0.05 and 32 sides rising 6 above it.
    std::string obj =
        "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 10 10 0\nv 0 0 10\nv 10 0 10\nv 0 10 10\nv 10 10 10\n"
        "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    const int sides = 32;
    for (int k = 0; k < sides; ++k) {
        char v[96];
        std::snprintf(v, sizeof v, "v %.9g %.9g 9.9\n", 5 + 0.05 * std::cos(2 * M_PI * k / sides),
                      5 + 0.05 * std::sin(2 * M_PI * k / sides));
        obj += v;
    }
    obj += "v 5 5 16\nv 5 5 9.9\n";
    const int tip = 9 + sides, base = tip + 1;
    for (int k = 0; k < sides; ++k) {
        const int a = 9 + k, b = 9 + (k + 1) % sides;
        obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(tip) + "\n";
        obj += "f " + std::to_string(b) + " " + std::to_string(a) + " " + std::to_string(base) + "\n";
    }
    const std::string needle = write(dir, "needle.obj", obj);
    std::string out;
    ASSERT_EQ(prep({needle}, out), 0) << out;
    ASSERT_NE(out.find("(70000 cells asked, the default; "), std::string::npos) << out;
    const std::string warning = "Warning: too few cells for the object's details: shape error ";
    const std::size_t at = out.find(warning);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const std::size_t cells = line.find("; --cells ");
    ASSERT_NE(cells, std::string::npos) << line;
    const std::string would = line.substr(cells + 10, line.find(' ', cells + 10) - cells - 10);
    EXPECT_EQ(line.substr(cells + 10 + would.size()), " would do");
    EXPECT_GT(std::stol(would), 70000) << line;
    ASSERT_EQ(prep({needle, "--cells", would}, out), 0) << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
}
