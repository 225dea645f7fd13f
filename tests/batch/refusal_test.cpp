// zorvik-batch on odd but plausible input: each case is a command line in a
// folder of known files, and what must hold after it: the exit status, the
// last line of standard output, and every file of the folder as it was (only
// the files a case names may be new).
#include <gtest/gtest.h>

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
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

std::string fixture(const char *name) { return testproc::slurp(kFixtures + "/" + name); }

const char kPointsOnly[] =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
    "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n";

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, StatusLineAndFilesAsTheyWere) {
    const Refusal &c = GetParam();
    const std::string dir = testproc::tempDir();
    for (const auto &[name, text] : c.files) writeText(dir + "/" + name, text);
    std::string out;
    EXPECT_EQ(runBatch(c.args, dir, out), c.status) << out;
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
                "  result +cannot be simulated: no finite start with these parameters", {}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

}  // namespace
