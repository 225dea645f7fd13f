// The missing-data branch of start-up in the real program, on a private
// virtual X server: which derivations run, in what order, whether the
// augmented mesh file is written, and that a run on that file finds it whole.
#include <gtest/gtest.h>

#include <string>

#include "proc.h"

namespace {

const std::string kPrompt = "\nHow many stripe initiator cells? [0-10] [0 = random stripes] ";
const std::string kRandom = "\nRandom stripes will be generated.\nR-D simulation running...\n";
const std::string kBranch = "PLY file does not contain neighbours and/or normals data.\n";
const std::string kNeighbours = "Finding neighbours (may take some time)...\nDone.\n";
const std::string kNormals = "Calculating normals (may take some time)...\nDone.\n";

struct Branch {
    const char *name;
    std::string fixture;  // path of the input mesh
    std::string derived;  // what start-up prints between the allocation and its end
    std::string carried;  // a line the augmented file must keep from the input, or empty
};

void PrintTo(const Branch &c, std::ostream *os) { *os << c.name; }

class MissingData : public testing::TestWithParam<Branch> {
protected:
    void TearDown() override { testproc::stopX(x); }

    // Runs the program on `mesh` in random mode, on an X server of its own,
    // and quits it with 'q'; returns what it printed between the store's
    // allocation and the end of start-up.
    std::string startUp(const std::string &mesh) {
        testproc::stopX(x);
        x = testproc::startX();
        if (x.display.empty()) {
            ADD_FAILURE() << "the virtual X server did not start";
            return "";
        }
        auto p = testproc::start({ZORVIK, mesh}, "", {"DISPLAY=" + x.display});
        bool prompted = testproc::waitFor(p, kPrompt, 30);
        EXPECT_TRUE(prompted) << p.outText << p.errText;
        if (prompted) {
            testproc::send(p, "0\n");
            EXPECT_TRUE(testproc::waitFor(p, kRandom, 30)) << p.outText;
            // The press alone: the program quits on it and its window is gone
            // before a release could be delivered.
            EXPECT_EQ(testproc::xrun(x, "xdotool search --sync --name '^Quillmere$' windowfocus "
                                        "--sync keydown q"),
                      0);
        }
        EXPECT_EQ(testproc::finish(p, 30), 0) << p.outText << p.errText;
        const std::string from = "Done mallocating memory.\n", to = "Initialisation done.\n";
        std::size_t a = p.outText.find(from), b = p.outText.find(to);
        if (a == std::string::npos || b == std::string::npos || b < a) {
            ADD_FAILURE() << p.outText;
            return "";
        }
        return p.outText.substr(a + from.size(), b - a - from.size());
    }

    testproc::XServer x;
};

TEST_P(MissingData, DerivesWhatIsMissingAndSavesIt) {
    const Branch &c = GetParam();
    std::string dir = testproc::tempDir(), input = dir + "/tet.ply", saved = dir + "/tet_nbs.ply";
    std::string text = testproc::slurp(c.fixture);
    ASSERT_FALSE(text.empty()) << c.fixture;
    {
        FILE *f = std::fopen(input.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    bool branch = !c.derived.empty();
    EXPECT_EQ(startUp(input),
              branch ? kBranch + c.derived + "PLY file with neighbour and normal data written to " +
                           saved + "\n"
                     : "");
    std::string augmented = testproc::slurp(saved);
    if (!branch) {
        EXPECT_EQ(augmented, "");
        return;
    }
    ASSERT_NE(augmented, "");
    if (!c.carried.empty()) {
        EXPECT_NE(augmented.find("\n" + c.carried + "\n"), std::string::npos) << augmented;
    }

    // The saved file has everything: no branch, and no file saved from it.
    EXPECT_EQ(startUp(saved), "");
    EXPECT_EQ(testproc::slurp(dir + "/tet_nbs_nbs.ply"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Branches, MissingData,
    testing::Values(
        Branch{"neither", std::string(FIXTURES) + "tetra_bare.ply", kNeighbours + kNormals, ""},
        // The normals as read, the neighbours derived.
        Branch{"normalsOnly", std::string(FIXTURES) + "tetra_normals.ply", kNeighbours,
               "1 -1 -1 0 0.5 0"},
        // The neighbours and weights as read, in their order, the normals derived.
        Branch{"neighboursOnly", std::string(FIXTURES) + "tetra_neighbours.ply", kNormals,
               "3 3 2 1 3 0.5 1 1.5"},
        Branch{"both", std::string(FIXTURES) + "tetra_complete.ply", "", ""}),
    [](const testing::TestParamInfo<Branch> &p) { return std::string(p.param.name); });

}  // namespace
