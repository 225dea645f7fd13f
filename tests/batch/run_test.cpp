// zorvik-batch runs: the export equals zorvik's after the same steps, blow-ups
// stop the run, bad command lines are refused, progress shows only on a
// terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch_test_util.h"
#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "shell/shell.h"
#include "version.h"

using namespace batchtest;

namespace {

struct Pick {
    int cell;
    bool white;
};

// zorvik's start-up in this process, without the window and the prompt:
// the parameters, the mesh load, the missing-data branch, the initial state,
// then the prompt's answer and the mouse's picks as zorvik makes them.
void zorvikStartUp(const std::string &dir, const std::string &params,
                   const std::vector<Pick> &picks) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    static char prog[] = "zorvik", mesh[] = "torus.ply", opt[] = "-p", file[] = "params.txt";
    char *argv[4] = {prog, mesh, opt, file};
    readParameters(params.empty() ? 2 : 4, argv);
    readPLY();
    if (plyHasNeighbs && !plyHasDiff) findWeights();
    completeMesh();
    setStart();
    maxinitiators = static_cast<int>(picks.size());  // the answer to the prompt
    for (const Pick &p : picks) {                    // a mouse press per pick
        initiators[initiatorindex] = p.cell;
        ++initiatorindex;
        const float level = p.white ? 255.0f : 0.0f;
        activator[p.cell] = level;
        g1[p.cell] = level;
    }
    runningRD = 1;  // random mode, or the pause key once the picks are made
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}


struct EqualityCase {
    const char *name;
    std::string params;  // parameter file text, empty for the defaults
    std::vector<Pick> picks;
    int steps;
};

void PrintTo(const EqualityCase &c, std::ostream *os) { *os << c.name; }

class SameAsWindow : public ::testing::TestWithParam<EqualityCase> {};

// The pattern after N batch steps is byte for byte the file that zorvik's 'e'
// key writes after N idle turns of the same run (driven in this process by
// stepping updateConc, as the idle callback does, and exporting through
// outputConc with the name typed on the console).
TEST_P(SameAsWindow, ExportIsByteForByteZorviks) {
    const EqualityCase &c = GetParam();
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    if (!c.params.empty()) writeText(dir + "/params.txt", c.params);

    zorvikStartUp(dir, c.params, c.picks);
    for (int s = 0; s < c.steps; ++s) updateConc();
    writeText(dir + "/console.in", "zorvik.txt\n");
    ASSERT_NE(std::freopen((dir + "/console.in").c_str(), "r", stdin), nullptr);
    outputConc();
    const std::string window = testproc::slurp(dir + "/zorvik.txt");

    std::vector<std::string> args{"torus.ply", "-n", std::to_string(c.steps), "-e", "batch.txt"};
    if (!c.params.empty()) args.insert(args.end(), {"-p", "params.txt"});
    for (const Pick &p : c.picks)
        args.insert(args.end(), {"-i", std::to_string(p.cell) + (p.white ? ":white" : ":black")});
    std::string out, err;
    ASSERT_EQ(runBatch(args, dir, out, &err), 0) << out;
    const std::string batch = testproc::slurp(dir + "/batch.txt");
    EXPECT_EQ(batch, window);
    EXPECT_EQ(err, "") << "no progress display when standard error is not a terminal";

    // A real pattern, headed by the augmented mesh both runs read from.
    const std::vector<std::string> l = lines(batch);
    ASSERT_EQ(l.size(), 193u);
    EXPECT_EQ(l[0], "torus_nbs.ply");
    EXPECT_GT(std::set<std::string>(l.begin() + 1, l.end()).size(), 20u);
    for (const Pick &p : c.picks)
        EXPECT_EQ(l[static_cast<std::size_t>(p.cell) + 1], p.white ? "255.000000" : "0.000000");
}

INSTANTIATE_TEST_SUITE_P(
    Batch, SameAsWindow,
    ::testing::Values(EqualityCase{"random", "", {}, 250},
                      EqualityCase{"two_initiators", "", {{5, true}, {77, false}}, 150},
                      EqualityCase{"parameter_file", "0.045 0.06\n0.04 0.055 0.22\n",
                                   {{100, true}, {3, true}}, 120}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// After a run of more than 0 steps, the line after "N steps done." gives the
// band width in one of its two forms, which other programs parse: with the
// default parameters, stripes about 4.4 cells wide in half the area; with Dg
// 0.1 and Ds 0.1, which grow none, no width. A run of 0 steps has no line.
TEST(BatchBands, OneLineAfterTheSteps) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 100, 36);  // 7200 cells: one thread, a second or so
    writeText(dir + "/none.txt", "0.04 0.06 0.04 0.1 0.1\n");
    std::string out;
    auto lineAfter = [&](const std::string &mark) {
        const std::size_t at = out.find(mark);
        if (at == std::string::npos) return std::string("(no \"" + mark + "\")");
        const std::size_t from = at + mark.size();
        return out.substr(from, out.find('\n', from) + 1 - from);
    };

    ASSERT_EQ(runBatch({"torus.ply", "-n", "2000", "-e", "p.txt"}, dir, out), 0) << out;
    std::string line = lineAfter("2000 steps done.\n");
    double width = 0, cells = 0, share = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Band width: %lf (%lf cells); light share %lf", &width,
                          &cells, &share),
              3)
        << line;
    char again[160];
    std::snprintf(again, sizeof again, "Band width: %.4g (%.2f cells); light share %.3f\n", width,
                  cells, share);
    EXPECT_EQ(line, again);
    EXPECT_GT(cells, 3.5);
    EXPECT_LT(cells, 5.5);
    EXPECT_NEAR(share, 0.5, 0.1);
    EXPECT_EQ(lineAfter(line), "Concentration levels exported to p.txt.\n");

    ASSERT_EQ(runBatch({"torus.ply", "-p", "none.txt", "-n", "2000"}, dir, out), 0) << out;
    line = lineAfter("2000 steps done.\n");
    ASSERT_EQ(std::sscanf(line.c_str(), "Band width: none (no bands); light share %lf", &share), 1)
        << line;
    std::snprintf(again, sizeof again, "Band width: none (no bands); light share %.3f\n", share);
    EXPECT_EQ(line, again);

    ASSERT_EQ(runBatch({"torus.ply", "-n", "0"}, dir, out), 0) << out;
    EXPECT_EQ(out.find("Band width"), std::string::npos) << out;
}

// Parameters that make the explicit step blow up: the run stops at the first
// step that leaves a non-finite level, names that step and the first such
// cell, writes no export and ends with status 3.
TEST(BatchBlowUp, StopsAtTheFirstNonFiniteStep) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    const std::string params = "0.04 0.06 0.04 5 0.2\n";  // Dg 5: far past the bound
    writeText(dir + "/params.txt", params);

    // Where the same run first goes non-finite, found here step by step.
    zorvikStartUp(dir, params, {});
    int step = 0, cell = -1;
    while (cell < 0 && step < 1000) {
        updateConc();
        ++step;
        for (int i = 0; i < nfaces && cell < 0; ++i)
            if (!std::isfinite(g1[i]) || !std::isfinite(g2[i]) || !std::isfinite(r[i]) ||
                !std::isfinite(s1[i]) || !std::isfinite(s2[i]))
                cell = i;
    }
    ASSERT_GE(cell, 0) << "these parameters were meant to blow up";
    ASSERT_GT(step, 1);

    std::string out;
    EXPECT_EQ(runBatch({"torus.ply", "-p", "params.txt", "-n", "1000", "-e", "pattern.txt",
                        "--ply", "coloured.ply"},
                       dir, out),
              3);
    const std::string head = "Step " + std::to_string(step) + " left ";
    const std::size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find(" in cell " + std::to_string(cell) + ", which is not finite"),
              std::string::npos)
        << line;
    EXPECT_EQ(out.find("steps done"), std::string::npos);
    EXPECT_EQ(testproc::slurp(dir + "/pattern.txt"), "");
    EXPECT_EQ(testproc::slurp(dir + "/coloured.ply"), "");
}

// A parameter that makes the initial state itself non-finite (p1 0 divides by
// zero) stops before the first step.
TEST(BatchBlowUp, NonFiniteInitialState) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 4, 3);
    writeText(dir + "/params.txt", "0\n");
    std::string out;
    EXPECT_EQ(runBatch({"torus.ply", "-p", "params.txt", "-n", "5", "-e", "p.txt"}, dir, out), 3);
    EXPECT_NE(out.find("The initial state has g1 = inf in cell 0, which is not finite"),
              std::string::npos)
        << out;
    EXPECT_EQ(testproc::slurp(dir + "/p.txt"), "");
}

struct BadCase {
    const char *name;
    std::vector<std::string> args;
    std::string fault;  // what the usage line must say
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BadOptions : public ::testing::TestWithParam<BadCase> {};

// Every bad command line gets one usage line naming the fault and status 2,
// and leaves no file behind.
TEST_P(BadOptions, UsageLineAndStatus2) {
    const BadCase &c = GetParam();
    const std::string dir = testproc::tempDir();
    writeText(dir + "/m.ply", testproc::slurp(kFixtures + "/closed.ply"));
    std::string out;
    EXPECT_EQ(runBatch(c.args, dir, out), 2) << out;
    const std::vector<std::string> l = lines(out);
    ASSERT_FALSE(l.empty());
    const std::string &usage = l.back();
    EXPECT_EQ(usage.rfind("zorvik-batch: " + c.fault + "; usage: zorvik-batch <plyfile>", 0), 0u)
        << usage;
    EXPECT_EQ(dirEntries(dir), std::vector<std::string>{"m.ply"});
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadOptions,
    ::testing::Values(
        BadCase{"unknown", {"m.ply", "--frobnicate"}, "unknown option \"--frobnicate\""},
        BadCase{"unknown_short", {"m.ply", "-x", "3"}, "unknown option \"-x\""},
        BadCase{"missing_steps", {"m.ply", "-n"}, "option -n needs a value"},
        BadCase{"missing_export", {"m.ply", "-n", "3", "-e"}, "option -e needs a value"},
        BadCase{"missing_initiator", {"m.ply", "-i"}, "option -i needs a value"},
        BadCase{"fraction_steps", {"m.ply", "-n", "12.5"},
                "the step count \"12.5\" is not a whole number of steps"},
        BadCase{"negative_steps", {"m.ply", "-n", "-3"},
                "the step count \"-3\" is not a whole number of steps"},
        BadCase{"exponent_steps", {"m.ply", "-n", "1e3"},
                "the step count \"1e3\" is not a whole number of steps"},
        BadCase{"empty_steps", {"m.ply", "-n", ""},
                "the step count \"\" is not a whole number of steps"},
        BadCase{"huge_steps", {"m.ply", "-n", "99999999999999999999"},
                "the step count \"99999999999999999999\" is not a whole number of steps"},
        BadCase{"cell_out_of_range", {"m.ply", "-i", "1:white", "-i", "4:black"},
                "the initiator cell 4 is out of range: the mesh has 4 cells"},
        BadCase{"negative_cell", {"m.ply", "-i", "-1:white"},
                "the initiator cell \"-1\" is not a cell number (a whole number from 0)"},
        BadCase{"no_colour", {"m.ply", "-i", "2"},
                "the initiator \"2\" is not <cell>:white or <cell>:black"},
        BadCase{"grey", {"m.ply", "-i", "2:grey"},
                "the initiator \"2:grey\" is not <cell>:white or <cell>:black"},
        BadCase{"eleven_initiators",
                {"m.ply", "-i", "0:white", "-i", "1:white", "-i", "2:white", "-i", "3:white",
                 "-i", "0:black", "-i", "1:black", "-i", "2:black", "-i", "3:black", "-i",
                 "0:white", "-i", "1:white", "-i", "2:white"},
                "more than 10 initiator cells (-i 2:white is the 11th); the table holds 10"},
        BadCase{"no_mesh", {"-n", "5"}, "no mesh file given"},
        BadCase{"two_meshes", {"m.ply", "other.ply"},
                "a second mesh \"other.ply\" after \"m.ply\"; one mesh per run"},
        BadCase{"check_with_run", {"m.ply", "--check", "-e", "p.txt"},
                "--check writes nothing; it takes no -e, --ply or --png"},
        BadCase{"check_with_picture", {"m.ply", "--check", "--png", "p.png"},
                "--check writes nothing; it takes no -e, --ply or --png"},
        BadCase{"threads_zero", {"m.ply", "--threads", "0"},
                "the thread count \"0\" is not auto or a whole number from 1 to 1024"},
        BadCase{"threads_words", {"m.ply", "--threads", "many"},
                "the thread count \"many\" is not auto or a whole number from 1 to 1024"},
        BadCase{"missing_picture", {"m.ply", "--png"}, "option --png needs a value"},
        BadCase{"size_zero", {"m.ply", "--png", "p.png", "--size", "0x10"},
                "the picture size \"0x10\" is not <W>x<H> with each from 1 to 8192"},
        BadCase{"size_huge", {"m.ply", "--png", "p.png", "--size", "9000x10"},
                "the picture size \"9000x10\" is not <W>x<H> with each from 1 to 8192"},
        BadCase{"size_one_number", {"m.ply", "--png", "p.png", "--size", "300"},
                "the picture size \"300\" is not <W>x<H> with each from 1 to 8192"},
        BadCase{"view_five_numbers", {"m.ply", "--png", "p.png", "--view", "0,0,0,1.5,0"},
                "the view \"0,0,0,1.5,0\" is not auto, auto:<axis> (+x, -x, +y, -y, +z or -z) "
                "or six numbers <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>"},
        BadCase{"view_trailing_text", {"m.ply", "--png", "p.png", "--view", "0,0,0,1.5,0,0x"},
                "the view \"0,0,0,1.5,0,0x\" is not auto, auto:<axis> (+x, -x, +y, -y, +z or -z) "
                "or six numbers <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>"},
        BadCase{"view_auto_axis", {"m.ply", "--png", "p.png", "--view", "auto:w"},
                "the view \"auto:w\" is not auto, auto:<axis> (+x, -x, +y, -y, +z or -z) "
                "or six numbers <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>"},
        BadCase{"background_named", {"m.ply", "--png", "p.png", "--background", "white"},
                "the background \"white\" is not a colour #rrggbb (such as #ffffff)"},
        BadCase{"background_short", {"m.ply", "--png", "p.png", "--background", "#fff"},
                "the background \"#fff\" is not a colour #rrggbb (such as #ffffff)"},
        BadCase{"missing_background", {"m.ply", "--png", "p.png", "--background"},
                "option --background needs a value"},
        BadCase{"size_without_picture", {"m.ply", "--size", "100x100"},
                "--size, --view and --background describe the --png picture; give --png too"},
        BadCase{"background_without_picture", {"m.ply", "--background", "#ffffff"},
                "--size, --view and --background describe the --png picture; give --png too"},
        BadCase{"auto_without_picture", {"m.ply", "-n", "5", "--view", "auto"},
                "--size, --view and --background describe the --png picture; give --png too"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// --version and --help answer before anything is read (the mesh need not
// exist): status 0, one answer, no file written.
TEST(BatchInfo, VersionAndHelpAnswerAndWriteNothing) {
    const std::string dir = testproc::tempDir();
    std::string out;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--version"}, {"missing.ply", "-n", "5", "--version"}}) {
        EXPECT_EQ(runBatch(args, dir, out), 0);
        EXPECT_EQ(out, "zorvik-batch " ZORVIK_VERSION "\n");
    }
    EXPECT_EQ(runBatch({"missing.ply", "--help"}, dir, out), 0);
    EXPECT_EQ(out.rfind("Usage: zorvik-batch <plyfile> [-p <paramfile>]", 0), 0u) << out;
    EXPECT_NE(out.find("\n  --version "), std::string::npos) << out;
    EXPECT_TRUE(dirEntries(dir).empty());
}

// --png draws the grown pattern without any display: the picture has the
// asked size, and another view gives another picture.
TEST(BatchPicture, DrawnWithoutADisplayAtTheAskedSizeAndView) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    std::string out, err;
    auto run = [&](std::vector<std::string> args) {
        // Mesa's driver leaves allocations behind at exit that the sanitizer
        // build's leak check would count as ours.
        std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "ASAN_OPTIONS=detect_leaks=0",
                                      kBatch, "torus.ply", "-n", "20"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testproc::run(argv, "", out, err, dir, 120);
    };
    ASSERT_EQ(run({"--png", "first.png", "--size", "120x80"}), 0) << out << err;
    EXPECT_NE(out.find("Picture written to first.png.\n"), std::string::npos) << out;
    const std::string first = testproc::slurp(dir + "/first.png");
    EXPECT_EQ(pngSize(first), std::make_pair(120u, 80u));
    ASSERT_EQ(run({"--png", "turned.png", "--size", "120x80", "--view", "-40,10,0,1.2,0.1,0"}), 0)
        << out << err;
    const std::string turned = testproc::slurp(dir + "/turned.png");
    EXPECT_EQ(pngSize(turned), std::make_pair(120u, 80u));
    EXPECT_NE(first, turned);
    ASSERT_EQ(run({"--png", "default.png"}), 0) << out << err;
    EXPECT_EQ(pngSize(testproc::slurp(dir + "/default.png")), std::make_pair(250u, 250u));
}

// The pixels of a PNG file, 8-bit RGB, top row first; empty when it is none.
std::vector<unsigned char> pngPixels(const std::string &path) {
    png_image p;
    std::memset(&p, 0, sizeof p);
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path.c_str())) return {};
    p.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(p));
    if (!png_image_finish_read(&p, nullptr, rgb.data(), 0, nullptr)) return {};
    return rgb;
}

// A closed cylinder standing on z, `height` tall and 1 wide: 24 sides, each
// cut into `rows` quads of two cells, and two caps.
void writeCylinder(const std::string &path, double height, int rows) {
    const int n = 24;
    std::vector<std::array<double, 3>> v;
    std::vector<std::array<int, 3>> f;
    const double pi = std::acos(-1.0);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i < n; ++i)
            v.push_back({0.5 * std::cos(2 * pi * i / n), 0.5 * std::sin(2 * pi * i / n), height * j / rows});
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * n + i, b = j * n + (i + 1) % n;
            f.push_back({a, b, b + n});
            f.push_back({a, b + n, a + n});
        }
    v.push_back({0, 0, 0});
    v.push_back({0, 0, height});
    const int bottom = static_cast<int>(v.size()) - 2, top = bottom + 1;
    for (int i = 0; i < n; ++i) {
        f.push_back({bottom, (i + 1) % n, i});
        f.push_back({top, rows * n + i, rows * n + (i + 1) % n});
    }
    std::FILE *out = std::fopen(path.c_str(), "w");
    std::fprintf(out,
                 "ply\nformat ascii 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %zu\nproperty list uchar int vertex_indices\n"
                 "end_header\n",
                 v.size(), f.size());
    for (const auto &p : v) std::fprintf(out, "%.6f %.6f %.6f\n", p[0], p[1], p[2]);
    for (const auto &t : f) std::fprintf(out, "3 %d %d %d\n", t[0], t[1], t[2]);
    std::fclose(out);
}

// --view auto: a cylinder six times as tall as wide fits whole, with a margin,
// and fills most of the picture's height; the background asked shows at the
// corners.
TEST(BatchPicture, AutoFitsATallObjectOnTheBackgroundAsked) {
    const std::string dir = testproc::tempDir();
    writeCylinder(dir + "/tall.ply", 6, 24);
    std::string out, err;
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "ASAN_OPTIONS=detect_leaks=0",
                                      kBatch, "tall.ply", "-n", "0", "--size", "160x120"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testproc::run(argv, "", out, err, dir, 120);
    };
    ASSERT_EQ(run({"--png", "auto.png", "--view", "auto", "--background", "#00ff00"}), 0) << out << err;
    const std::vector<unsigned char> rgb = pngPixels(dir + "/auto.png");
    ASSERT_EQ(rgb.size(), 160u * 120u * 3u);
    // Cells are grey, so no pixel of the object is pure green.
    auto object = [&](int x, int y) {
        const unsigned char *p = &rgb[(static_cast<std::size_t>(y) * 160 + x) * 3];
        return !(p[0] == 0 && p[1] == 255 && p[2] == 0);
    };
    int top = 120, bottom = -1, left = 160, right = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            if (object(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "nothing drawn";
    EXPECT_GE(top, 2);
    EXPECT_LE(bottom, 117);
    EXPECT_GE(left, 2);
    EXPECT_LE(right, 157);
    EXPECT_GT(bottom - top + 1, 0.8 * 120);
    EXPECT_LT(right - left + 1, 0.5 * 160);
    EXPECT_FALSE(object(0, 0));
    EXPECT_FALSE(object(159, 119));
}

// --background with the window's view changes the background and nothing
// else: every pixel of the window's dark blue turns to the colour asked, every
// other pixel stays as it was.
TEST(BatchPicture, BackgroundChangesOnlyTheBackground) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    std::string out, err;
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "ASAN_OPTIONS=detect_leaks=0",
                                      kBatch, "torus.ply", "-n", "20", "--size", "120x80"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testproc::run(argv, "", out, err, dir, 120);
    };
    ASSERT_EQ(run({"--png", "blue.png"}), 0) << out << err;
    ASSERT_EQ(run({"--png", "orange.png", "--background", "#FF8000"}), 0) << out << err;
    const std::vector<unsigned char> blue = pngPixels(dir + "/blue.png"),
                                     orange = pngPixels(dir + "/orange.png");
    ASSERT_EQ(blue.size(), 120u * 80u * 3u);
    ASSERT_EQ(orange.size(), blue.size());
    int background = 0, same = 0;
    for (std::size_t i = 0; i < blue.size(); i += 3) {
        const bool windowBlue = blue[i] == 0 && blue[i + 1] == 0 && (blue[i + 2] == 127 || blue[i + 2] == 128);
        if (windowBlue) {
            ++background;
            EXPECT_TRUE(orange[i] == 255 && orange[i + 1] == 128 && orange[i + 2] == 0) << "pixel " << i / 3;
        } else {
            ++same;
            EXPECT_EQ(std::memcmp(&blue[i], &orange[i], 3), 0) << "pixel " << i / 3;
        }
    }
    EXPECT_GT(background, 1000);
    EXPECT_GT(same, 1000);
}

// A picture that cannot be written after all (a full device: the check
// before the run finds a device it may write) is one line and status 1, and
// the device stays a device.
TEST(BatchPicture, FailedWriteIsStatus1AndTheDeviceStays) {
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    std::string out, err;
    EXPECT_EQ(testproc::run({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", kBatch, "torus.ply",
                             "-n", "2", "--png", "/dev/full"},
                            "", out, err, dir, 120),
              1)
        << out << err;
    EXPECT_EQ(lines(out).back(), "zorvik-batch: cannot write /dev/full: No space left on device")
        << out;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
}

// On a terminal, standard error carries a one-line display that is redrawn in
// place and erased at the end; standard output is untouched by it.
TEST(BatchProgress, OnATerminalDrawnAndErased) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 6, 4);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int outPipe[2];
    ASSERT_EQ(pipe(outPipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDERR_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(master);
        if (chdir(dir.c_str()) != 0) _exit(99);
        execl(kBatch.c_str(), kBatch.c_str(), "torus.ply", "-n", "40", nullptr);
        _exit(98);
    }
    close(slave);
    close(outPipe[1]);
    std::string out, tty;
    char buf[4096];
    for (ssize_t n; (n = read(outPipe[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) tty.append(buf, n);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    close(outPipe[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(tty.rfind("\rstep 1 of 40, ", 0), 0u) << tty;
    EXPECT_NE(tty.find(" steps/s, "), std::string::npos) << tty;
    EXPECT_EQ(tty.find('\n'), std::string::npos) << tty;
    ASSERT_GE(tty.size(), 4u);
    EXPECT_EQ(tty.substr(tty.size() - 4), "\r\033[K") << tty;
    EXPECT_EQ(out.find("steps/s"), std::string::npos);
}

}  // namespace
