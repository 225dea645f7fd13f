// The real program, started in a real window on a private virtual X server,
// its console driven through pipes.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <ostream>
#include <string>

#include "proc.h"

namespace {

// The heading and echo for a start without -p, which is how the Startup fixture runs the program.
const std::string kDefaults =
    "Using default parameters:\n\tp1: 0.040000\n\tp2: 0.060000\n\tp3: 0.040000\n"
    "\tDg: 0.050000\n\tDs: 0.200000\n";
// Ends in the prompt, with its trailing space and no newline. A test that has waited for this text
// knows that the program has reached its question and can be sent an answer.
const std::string kControls =
    "Initialisation done.\n"
    "Controls:\n\tRotate on X axis: 'a' and 'd'\n\tRotate on Y axis: 's' and 'w'\n"
    "\tRotate on Z axis: 'z' and 'c'\n\tZoom in and out: '+', '-'\n"
    "\tMove object: Left, Right, Up and Down arrows\n\tReset view: 'r'\n"
    "\tExport concentration levels: 'e'\n\tSelect stripe initiator cells: Mouse\n"
    "\tPause/resume simulation: 'p'\n\tQuit: 'q'\n"
    "\nHow many stripe initiator cells? [0-10] [0 = random stripes] ";
// The reply to 0 and to negative answers.
const std::string kRandom = "\nRandom stripes will be generated.\nR-D simulation running...\n";

// The reply when n cells are to be picked; it is compared byte for byte, so it must follow the
// program's wording exactly.
std::string selection(int n) {
    return "\nSelect " + std::to_string(n) +
           " stripe initator cells using the mouse pointer...\n"
           "\t[left-click to set white; right-click to set black]\n";
}

// Gives each test its own X server, so windows and key presses of one test cannot reach another.
class Startup : public testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs and hands x to stopX.
    void SetUp() override {
        x = testproc::startX();
        ASSERT_FALSE(x.display.empty()) << "the virtual X server did not start";
    }
    void TearDown() override { testproc::stopX(x); }

    // DISPLAY points the child at this test's server rather than at the desktop of whoever runs
    // the tests.
    testproc::Proc start(const std::string &mesh) {
        return testproc::start({ZORVIK, mesh}, "", {"DISPLAY=" + x.display});
    }
    // Presses a key in the program's window, as a user would.
    void key(const std::string &k) { ASSERT_EQ(testproc::xkey(x, k), 0); }
    testproc::XServer x;
};

// FIXTURES must end in a path separator, since the file name is appended directly. This mesh
// already holds normals and neighbours, so start-up derives nothing and writes no augmented file.
std::string tetra() { return std::string(FIXTURES) + "tetra_full.ply"; }

// All output up to and including the prompt. The counts and the two remarks on normals and
// neighbours fit the tetra() mesh only.
std::string header(const std::string &mesh) {
    return mesh + "\n" + kDefaults +
           "This PLY file defines normals to vertices. Good work.\n"
           "The PLY file contains neighbour data. Hoorah!\n"
           "Vertices: 4\nFaces: 4\nDone mallocating memory.\n" + kControls;
}

// The steps must keep this order: wait for the prompt, answer it, wait for the mode's message,
// then press the key. The final comparison covers the whole of standard output, so an extra or
// repeated line fails too.
TEST_F(Startup, RandomModeTranscriptAndQuit) {
    auto p = start(tetra());
    ASSERT_TRUE(testproc::waitFor(p, kControls, 30)) << p.outText << p.errText;
    testproc::send(p, "0\n");
    ASSERT_TRUE(testproc::waitFor(p, kRandom, 30)) << p.outText;
    key("q");
    EXPECT_EQ(testproc::finish(p, 30), 0) << p.errText;
    EXPECT_EQ(p.outText, header(tetra()) + kRandom + "Freeing memory\nAll done.\n");
}

// Quits while cells are still to be selected, with none picked, and with a capital Q, so both the
// waiting state and the upper-case key are covered.
TEST_F(Startup, SelectionModeTranscriptAndQuit) {
    auto p = start(tetra());
    ASSERT_TRUE(testproc::waitFor(p, kControls, 30)) << p.outText << p.errText;
    testproc::send(p, "2\n");
    ASSERT_TRUE(testproc::waitFor(p, selection(2), 30)) << p.outText;
    key("Q");
    EXPECT_EQ(testproc::finish(p, 30), 0) << p.errText;
    EXPECT_EQ(p.outText, header(tetra()) + selection(2) + "Freeing memory\nAll done.\n");
}

struct Answer {
    const char *name;
    const char *typed;     // what the user types at the prompt; null: input ends
    std::string response;  // what the program prints after the prompt
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Answer &a, std::ostream *os) { *os << a.name; }

// Startup is a plain fixture without parameters; WithParamInterface adds GetParam to it while
// keeping the X server set-up.
class Answers : public Startup, public testing::WithParamInterface<Answer> {};

TEST_P(Answers, ChooseTheMode) {
    auto p = start(tetra());
    ASSERT_TRUE(testproc::waitFor(p, kControls, 30)) << p.outText << p.errText;
    // Closing the pipe makes the program meet end of input at the prompt, which differs from an
    // empty line.
    if (GetParam().typed)
        testproc::send(p, GetParam().typed);
    else
        testproc::closeInput(p);
    std::string expected = header(tetra()) + GetParam().response;
    // Not fatal on purpose: the child must still be killed and collected below when the text never
    // comes.
    EXPECT_TRUE(testproc::waitFor(p, expected, 30)) << p.outText;
    // The answer is what is tested here, not quitting, so a signal ends the program and its exit
    // status is not checked.
    kill(p.pid, SIGTERM);
    testproc::finish(p, 30);
    EXPECT_EQ(p.outText, expected);
}

// Zero or less means random stripes; text without a number and end of input both fall back to 10.
// In "\n\n  3 and more\n" blank lines and spaces are skipped, 3 is taken and the rest ignored. 11
// is cut to 10, with a line saying so before the usual reply.
INSTANTIATE_TEST_SUITE_P(
    Prompt, Answers,
    testing::Values(Answer{"Negative", "-3\n", kRandom}, Answer{"Four", "4\n", selection(4)},
                    Answer{"Ten", "10\n", selection(10)},
                    Answer{"Letters", "many\n", selection(10)},
                    Answer{"EmptyLinesFirst", "\n\n  3 and more\n", selection(3)},
                    Answer{"AboveTen", "11\n",
                           "\nAt most 10 initiator cells can be held; 11 asked, 10 taken." +
                               selection(10)},
                    Answer{"EndOfInput", nullptr, selection(10)}),
    [](const testing::TestParamInfo<Answer> &c) { return std::string(c.param.name); });

// ---- Meshes in other formats ----

struct ImportCase {
    const char *name;
    const char *file;
    std::string import;  // the import line, up to the augmented file's name
    std::string lines;   // the repair and centring lines
    // Counts after welding and cutting into triangles, as printed and as written to the augmented
    // file.
    int vertices, faces;
    // The bare file name; the test puts its temporary directory in front.
    const char *nbs;
};

void PrintTo(const ImportCase &c, std::ostream *os) { *os << c.name; }

class Imports : public Startup, public testing::WithParamInterface<ImportCase> {};

// The window opens on an imported mesh after the import's lines and the
// derivations, the augmented file lands beside the input under the input's
// whole name and "_nbs.ply", the object is moved to the origin where the view
// looks, and the program runs and quits as on a PLY file.
TEST_P(Imports, StartUpRunAndQuit) {
    const ImportCase &c = GetParam();
    // The mesh is copied to a temporary directory because the program writes its augmented file
    // beside the input, which would otherwise land among the fixtures.
    const std::string dir = testproc::tempDir();
    const std::string mesh = dir + "/" + c.file;
    const std::string bytes = testproc::slurp(std::string(PREP_FIXTURES) + c.file);
    ASSERT_FALSE(bytes.empty());
    // The unnamed stream is destroyed at the end of this statement, so the copy is flushed and
    // closed before the program starts.
    std::ofstream(mesh, std::ios::binary) << bytes;

    auto p = start(mesh);
    ASSERT_TRUE(testproc::waitFor(p, kControls, 30)) << p.outText << p.errText;
    testproc::send(p, "0\n");
    ASSERT_TRUE(testproc::waitFor(p, kRandom, 30)) << p.outText;
    key("q");
    EXPECT_EQ(testproc::finish(p, 30), 0) << p.errText;
    const std::string nbs = dir + "/" + c.nbs;
    // The augmented file's path appears twice, once when the import announces it and once when it
    // has been written.
    EXPECT_EQ(p.outText,
              mesh + "\n" + kDefaults + "Imported " + mesh + c.import + "; its augmented file is " +
                  nbs + ".\n" + c.lines + "Vertices: " +
                  std::to_string(c.vertices) + "\nFaces: " + std::to_string(c.faces) +
                  "\nDone mallocating memory.\nPLY file does not contain neighbours and/or "
                  "normals data.\nFinding neighbours (may take some time)...\nDone.\n"
                  "Calculating normals (may take some time)...\nDone.\nPLY file with neighbour "
                  "and normal data written to " + nbs + "\n" + kControls + kRandom +
                  "Freeing memory\nAll done.\n");
    const std::string augmented = testproc::slurp(nbs);
    // The newline after the number makes the match exact: "element vertex 8" alone would also
    // match 80.
    EXPECT_NE(augmented.find("element vertex " + std::to_string(c.vertices) + "\n"),
              std::string::npos);
    EXPECT_NE(augmented.find("element neighbours " + std::to_string(c.faces) + "\n"),
              std::string::npos);
}

// The binary STL stores three corners for each of 12 triangles, 36 points, which weld into the
// cube's 8. Its middle (0.5, 0.5, 0.5) goes to the origin, hence the negative move.
INSTANTIATE_TEST_SUITE_P(
    Formats, Imports,
    testing::Values(
        ImportCase{"StlBinary", "cube_binary.stl",
                   " as STL: 1 mesh, 12 triangles, 36 points welded into 8",
                   "Repair: nothing to mend.\nCentred: moved by (-0.5, -0.5, -0.5) to put its "
                   "middle where the view looks; zorvik-prep --no-remesh --keep-position keeps "
                   "its coordinates.\n",
                   8, 12, "cube_binary.stl_nbs.ply"},
        ImportCase{"ObjWithSeams", "seams.obj",
                   " as OBJ: 3 meshes, 16 triangles (6 polygons cut), 36 points welded into "
                   "12",
                   "Repair: nothing to mend.\nCentred: moved by (-1.5, -0.5, -0.5) to put its "
                   "middle where the view looks; zorvik-prep --no-remesh --keep-position keeps "
                   "its coordinates.\n",
                   12, 16, "seams.obj_nbs.ply"}),
    [](const testing::TestParamInfo<ImportCase> &c) { return std::string(c.param.name); });

// The augmented file start-up would write is the parameter file (by another
// spelling): refused before any window opens, and the file left as it was.
TEST(Overwrite, AugmentedFileThatIsTheParameterFileIsRefused) {
    // No X server is started for this test, as the refusal has to come before a window is needed.
    const std::string dir = testproc::tempDir();
    const std::string params = "0.04 0.06 0.04 0.05 0.2\n";
    std::ofstream(dir + "/m.ply") << testproc::slurp(std::string(PREP_FIXTURES) + "cube_quads.ply");
    std::ofstream(dir + "/m_nbs.ply") << params;
    std::string out, err;
    // The program runs in dir, so m.ply leads to m_nbs.ply while the option says ./m_nbs.ply: the
    // same file under different strings, which comparing the names alone would not catch.
    EXPECT_EQ(testproc::run({ZORVIK, "m.ply", "-p", "./m_nbs.ply"}, "", out, err, dir, 60), 2)
        << out << err;
    // Takes the last line: the search starts before the final newline. For "a\nb\n", of size 4, it
    // starts at 2, finds the newline at 1 and leaves "b\n". With a single line nothing is found,
    // npos + 1 wraps to 0 and the whole text is compared.
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1),
              "zorvik: the augmented mesh file m_nbs.ply is the parameter file ./m_nbs.ply: it "
              "would be written over; move one of them.\n");
    EXPECT_EQ(testproc::slurp(dir + "/m_nbs.ply"), params);
}

TEST(Usage, PrintedForNoMeshAndNothingElse) {
    const std::string usage =
        "Zorvik\n\nusage:\tzorvik <plyfile> [-p <paramfile>]\n\n"
        "\tOptions:\n\t-p\t\t- Use R-D parameters in <paramfile>\n\t\t\t  [If not specified "
        "defaults are used]\n\n"
        "\tControls:\n\t\tRotate on X axis: 'a' and 'd'\n\t\tRotate on Y axis: 's' and 'w'\n"
        "\t\tRotate on Z axis: 'z' and 'c'\n\t\tZoom in and out: '+', '-'\n\t\tMove object: "
        "Left, Right, Up and Down arrows\n\t\tReset view: 'r'\n\t\tExport concentration levels: "
        "'e'\n\t\tSelect stripe initiator cells: Mouse\n\t\tPause/resume simulation: "
        "'p'\n\t\tQuit: 'q'\n\n"
        "\tParameter file format:\n\t\t<p1 value>\t\t- ~0.04\n\t\t<p2 value>\t\t- "
        "~0.06\n\t\t<p3 value>\t\t- ~0.04\n\t\t<Dg value>\t\t- ~0.05\n\t\t<Ds value>\t\t- "
        "~0.2\n\n"
        "If the PLY input file does not contain additional data about vertex normals and "
        "neighbour cells, this will be generated before R-D simulation begins. In this case a "
        "PLY file with the extra data is stored at <plyfile>_nbs.ply, and this file should be "
        "used in future to save on computation time.\n\n";
    // In the second command line -p comes where the mesh should be; it must not be taken for a
    // mesh name, and params.txt need not exist.
    for (std::vector<std::string> args : {std::vector<std::string>{ZORVIK},
                                          std::vector<std::string>{ZORVIK, "-p", "params.txt"}}) {
        std::string out, err;
        // No display is needed: the usage path opens no window.
        EXPECT_EQ(testproc::run(args, "", out, err), 0);
        EXPECT_EQ(out, usage);
        EXPECT_EQ(err, "");
    }
}

}  // namespace
