// zorvik-batch on odd but plausible input: each case is a command line in a
// folder of known files, and what must hold after it: the exit status, the
// last line of standard output, and every file of the folder as it was (only
// the files a case names may be new).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "batch_test_util.h"

using namespace batchtest;

namespace {

struct Refusal {
    const char *name;
    std::map<std::string, std::string> files;  // name -> content, before the run
    std::vector<std::string> args;
    int status;
    const char *line;                   // a regular expression the last line matches
    std::vector<std::string> written;   // files that may appear
    // The run asks the off-screen renderer what it draws: Mesa's software
    // driver then leaves allocations behind at exit, in a module it has
    // already unloaded (so no suppression can name it), and the leak check
    // would turn the status into 1.
    bool asksTheRenderer = false;
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

std::string fixture(const char *name) { return testproc::slurp(kFixtures + "/" + name); }

const char kPointsOnly[] =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
    "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n";

// An ASCII STL of many facets, the first coordinate flipped to a letter.
std::string flippedStl() {
    std::string text = "solid x\n";
    for (int i = 0; i < 400; ++i)
        text += std::string("  facet normal 0 0 1\n    outer loop\n      vertex 0 0 ") + (i == 0 ? "x" : "0") +
                "\n      vertex 1 0 0\n      vertex 0 1 0\n    endloop\n  endfacet\n";
    return text + "endsolid x\n";
}

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, StatusLineAndFilesAsTheyWere) {
    const Refusal &c = GetParam();
    const std::string dir = testproc::tempDir();
    for (const auto &[name, text] : c.files) {
        if (const std::size_t slash = name.find('/'); slash != std::string::npos)
            mkdir((dir + "/" + name.substr(0, slash)).c_str(), 0755);
        writeText(dir + "/" + name, text);
    }
    std::string out;
    if (c.asksTheRenderer) {
        std::vector<std::string> argv{"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1",
                                      kBatch};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(testproc::run(argv, "", out, err, dir, 120), c.status) << out;
    } else {
        EXPECT_EQ(runBatch(c.args, dir, out), c.status) << out;
    }
    std::string last;
    for (std::size_t at = 0, nl; at < out.size(); at = nl + 1) {
        nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        if (nl > at) last = out.substr(at, nl - at);
    }
    EXPECT_TRUE(std::regex_match(last, std::regex(c.line))) << last;
    std::vector<std::string> expected;
    for (const auto &[name, text] : c.files) {
        expected.push_back(name);
        EXPECT_EQ(testproc::slurp(dir + "/" + name), text) << name << " changed";
    }
    for (const std::string &name : dirEntries(dir)) {
        if (c.files.count(name) != 0) continue;
        EXPECT_NE(std::find(c.written.begin(), c.written.end(), name), c.written.end())
            << name << " written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, Refused,
    ::testing::Values(
        // Points and no faces: nothing to grow on, and nothing derived or written.
        Refusal{"no_cells", {{"p.ply", kPointsOnly}}, {"p.ply", "-n", "5", "-e", "p.txt"}, 1,
                "Error in p\\.ply: the mesh has no cells \\(faces\\), only 3 vertices; there is "
                "nothing to grow a pattern on\\.",
                {}},
        // A mesh reader that quotes the text it stopped at, to the end of the
        // file, is quoted only a few dozen characters of it.
        Refusal{"reader_quotes_the_rest", {{"f.stl", flippedStl()}}, {"f.stl", "-n", "5"}, 1,
                "Error in f\\.stl: it cannot be read as a mesh: Cannot parse string \"x.{0,90}",
                {}},
        // A mesh that is not a 2-manifold names what mends it.
        Refusal{"non_manifold", {{"m.ply", fixture("nonmanifold.ply")}}, {"m.ply", "-n", "5"}, 1,
                "Error in m\\.ply: .* the mesh is not a 2-manifold\\. zorvik-prep --no-remesh "
                "--keep-position repairs it and changes nothing else\\.",
                {}},
        // Parameters whose steady state is not finite blow up at once: --check
        // says so.
        Refusal{"check_no_finite_start",
                {{"m.ply", fixture("closed.ply")}, {"zero.txt", "0 0 0 0 0\n"}},
                {"m.ply", "-p", "zero.txt", "--check"}, 1,
                "  result +cannot be simulated: no finite start with these parameters", {}},

        // ---- Outputs checked before any work: status 2, nothing written ----
        // An output that is an input, by another spelling.
        Refusal{"ply_is_the_mesh", {{"m.ply", fixture("closed.ply")}}, {"m.ply", "-n", "5", "--ply", "./m.ply"},
                2, "zorvik-batch: --ply \\./m\\.ply is the mesh m\\.ply; name another file to write; usage: .*", {}},
        Refusal{"pattern_is_the_parameter_file",
                {{"m.ply", fixture("closed.ply")}, {"p.txt", "0.04 0.06 0.04 0.05 0.2\n"}},
                {"m.ply", "-p", "p.txt", "-n", "5", "-e", "./p.txt"}, 2,
                "zorvik-batch: -e \\./p\\.txt is the parameter file p\\.txt; .*", {}},
        // The augmented file the start-up is about to write.
        Refusal{"pattern_is_the_augmented_file", {{"m.ply", fixture("closed.ply")}},
                {"m.ply", "-n", "5", "-e", "m_nbs.ply"}, 2,
                "zorvik-batch: -e m_nbs\\.ply and the augmented mesh file m_nbs\\.ply are one file; .*", {}},
        Refusal{"two_outputs_one_file", {{"m.ply", fixture("closed.ply")}},
                {"m.ply", "-n", "5", "-e", "a.png", "--png", "./a.png"}, 2,
                "zorvik-batch: -e a\\.png and --png \\./a\\.png are one file; .*", {}},
        // Outputs that cannot be written where they are named.
        Refusal{"pattern_name_empty", {{"m.ply", fixture("closed.ply")}}, {"m.ply", "-n", "5", "-e", ""},
                2, "zorvik-batch: cannot write -e \"\": the name is empty; usage: .*", {}},
        Refusal{"pattern_in_missing_folder", {{"m.ply", fixture("closed.ply")}},
                {"m.ply", "-n", "5", "-e", "nodir/x.pat"}, 2,
                "zorvik-batch: cannot write -e \"nodir/x\\.pat\": the folder nodir does not exist; usage: .*", {}},
        Refusal{"pattern_is_a_folder", {{"m.ply", fixture("closed.ply")}}, {"m.ply", "-n", "5", "-e", "."},
                2, "zorvik-batch: cannot write -e \"\\.\": it is a folder; usage: .*", {}},
        // Within the sizes the command line takes, beyond what this machine's
        // off-screen renderer draws: refused before the steps, not after.
        Refusal{"picture_too_large", {{"m.ply", fixture("closed.ply")}},
                {"m.ply", "-n", "5", "--png", "p.png", "--size", "8192x100"}, 2,
                "zorvik-batch: the picture size 8192x100 is more than the renderer draws \\(at "
                "most [0-9]+x[0-9]+ pixels\\); usage: .*",
                {},
                true},
        // A frame folder of a longer run: its frames and this run's would not
        // make one time-lapse.
        Refusal{"frames_of_another_run",
                {{"m.ply", fixture("closed.ply")}, {"f/frame-0050.png", "an earlier frame"}},
                {"m.ply", "-n", "50", "--frames", "f"}, 2,
                "zorvik-batch: the frame folder f holds frame-0050\\.png, a frame of another run "
                "\\(this run writes frame-00\\.png to frame-50\\.png\\); empty it or name another "
                "folder; usage: .*",
                {"f"}},
        // One cell held twice.
        Refusal{"initiator_twice", {{"m.ply", fixture("closed.ply")}},
                {"m.ply", "-n", "5", "-i", "0:white", "-i", "0:black"}, 2,
                "zorvik-batch: the initiator cell 0 is given twice \\(-i 0:white and -i 0:black\\); a "
                "cell is held once; usage: .*",
                {}},
        // A mesh whose name does not end in .ply keeps its whole name for its
        // augmented file: the augmented file of torus.ply beside it stays.
        Refusal{"name_without_ply_keeps_its_neighbours_file",
                {{"torus.ply", fixture("closed.ply")}, {"torus_nbs.ply", "the augmented file of torus.ply"},
                 {"torusscan", fixture("closed.ply")}},
                {"torusscan", "-n", "0"}, 0, "0 steps done\\.", {"torusscan_nbs.ply"}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

}  // namespace
