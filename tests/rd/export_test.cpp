// The pattern export, called in-process with standard input read from a file
// and standard output captured.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mesh/store.h"
#include "proc.h"
#include "rd/rd.h"

namespace {

// Checks an export through what a user would see: the text printed and the files left in the
// directory. The fixture sets up the mesh names, flags and cell levels as globals and points stdin
// at a file of words. Each call of outputConc then takes its file name from there, so a test may
// queue several names and call it again without new input. The working directory, stdin and the
// store are shared by the whole process, so SetUp gives them fresh values before each test. The
// prompt is expected ahead of every outcome, refusals and end of input included.
const char *const kPrompt = "Enter filename for pattern export:\n\t";
// The file named here is fixed text: the tests expect this line whatever name was typed.
const char *const kCannotOpen = "Error writing to file pattern.cnc.\n";

// Works in a fresh directory with the given console input; the store holds
// four cells with these levels.
class Export : public ::testing::Test {
protected:
    // The directory comes before anything that opens a file, since the tests use relative names
    // throughout. nfaces is set before allocStore, and the levels are copied in only once the
    // store exists.
    void SetUp() override {
        // Without buffering, each piece of text reaches the descriptor that the capture redirects
        // as soon as it is printed.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        dir = testproc::tempDir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        nfaces = 4;
        allocStore();
        const float levels[4] = {0.75f, 255.0f, 0.0f, -1.5f};
        std::copy(levels, levels + 4, activator);
        filename = "meshes/input.ply";
        nbsfile = nbs;
        // With both flags set the header names filename; clearing either one makes it name nbsfile
        // instead.
        plyHasNeighbs = plyHasNormals = 1;
    }

    // Closing the file first puts the whole text on disk before stdin opens it. Reopening also
    // drops buffered words and the end-of-file state of the previous input, so reading starts at
    // the first new word.
    void input(const std::string &text) {
        std::FILE *f = std::fopen("console.in", "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        ASSERT_NE(std::freopen("console.in", "r", stdin), nullptr);
    }

    // Runs one export and returns what it printed.
    std::string exportOnce() {
        // stdin is left as it is, so a second call goes on from the word after the last one taken.
        testing::internal::CaptureStdout();
        outputConc();
        return testing::internal::GetCapturedStdout();
    }

    // The directory's entries besides the console input.
    std::vector<std::string> files() {
        // Only the two dot entries and the console file are skipped, so a leftover helper file,
        // even a hidden one, shows up in the comparison. readdir promises no order, hence the
        // sort.
        std::vector<std::string> names;
        DIR *d = opendir(".");
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && n != "console.in") names.push_back(n);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
    // A member rather than a local of SetUp, so the characters last as long as the test.
    char nbs[32] = "meshes/input_nbs.ply";
};

// SetUp's four levels with six decimals, one to a line. Each is exact in binary, so no rounding
// enters the text.
const char *const kLevels = "0.750000\n255.000000\n0.000000\n-1.500000\n";

TEST_F(Export, HeaderNamesTheMeshThatCarriesTheNeighbourData) {
    struct Case {
        int neighbs, normals;
        std::string header;
    } cases[] = {
        {1, 1, "meshes/input.ply"},
        {0, 1, "meshes/input_nbs.ply"},
        {1, 0, "meshes/input_nbs.ply"},
        {0, 0, "meshes/input_nbs.ply"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header + " " + std::to_string(c.neighbs) + std::to_string(c.normals));
        plyHasNeighbs = c.neighbs;
        plyHasNormals = c.normals;
        input("pattern.txt\n");
        EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                    "Exporting concentration levels to pattern.txt... Done\n");
        EXPECT_EQ(testproc::slurp("pattern.txt"), c.header + "\n" + kLevels);
    }
}

// The store still has its four levels; nfaces alone decides how many are written. The name has no
// newline after it, so end of input must also end a word.
TEST_F(Export, NoCellsWritesTheHeaderOnly) {
    nfaces = 0;
    input("empty.txt");
    exportOnce();
    EXPECT_EQ(testproc::slurp("empty.txt"), "meshes/input.ply\n");
}

TEST_F(Export, ExistingFileIsReplacedWholeKeepingItsMode) {
    std::FILE *f = std::fopen("old.txt", "w");
    // Far longer than the 56 bytes of the new content, so a file overwritten without being cut
    // short would keep a tail of x's.
    std::fputs(std::string(5000, 'x').c_str(), f);
    std::fclose(f);
    // chmod is not subject to the umask, so the mode is exactly 0640, unlike the 0644 a new file
    // commonly gets.
    ASSERT_EQ(chmod("old.txt", 0640), 0);
    input("old.txt\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Exporting concentration levels to old.txt... Done\n");
    EXPECT_EQ(testproc::slurp("old.txt"), std::string("meshes/input.ply\n") + kLevels);
    struct stat st;
    ASSERT_EQ(stat("old.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(files(), std::vector<std::string>{"old.txt"});  // nothing left beside it
}

// The run's mesh and its augmented file, by any spelling, are never written
// over: one line each, and the next export goes on as ever.
TEST_F(Export, TheMeshAndItsAugmentedFileAreLeftAlone) {
    ASSERT_EQ(mkdir("meshes", 0755), 0);
    for (const char *name : {"meshes/input.ply", "meshes/input_nbs.ply"}) {
        std::FILE *f = std::fopen(name, "w");
        // Each file holds its own name, so any write to either one shows in the checks below.
        std::fputs(name, f);
        std::fclose(f);
    }
    // Both spellings differ as text from the names in filename and nbsfile, so comparing strings
    // alone would let them through.
    input("meshes/./input.ply ./meshes/input_nbs.ply next.txt\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Not exported: meshes/./input.ply is the mesh of this run; name "
                                "another file.\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Not exported: ./meshes/input_nbs.ply is the augmented mesh file "
                                "of this run; name another file.\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Exporting concentration levels to next.txt... Done\n");
    EXPECT_EQ(testproc::slurp("meshes/input.ply"), "meshes/input.ply");
    EXPECT_EQ(testproc::slurp("meshes/input_nbs.ply"), "meshes/input_nbs.ply");
    EXPECT_EQ(files(), (std::vector<std::string>{"meshes", "next.txt"}));
}

// Each export takes the next word; what follows it waits for the next export,
// and the end of input opens nothing.
TEST_F(Export, NamesAreTakenWordByWord) {
    input("  first second\n\n\t third");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Exporting concentration levels to first... Done\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Exporting concentration levels to second... Done\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Exporting concentration levels to third... Done\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"first", "second", "third"}));
    for (const char *name : {"first", "second", "third"})
        EXPECT_EQ(testproc::slurp(name), std::string("meshes/input.ply\n") + kLevels);
    const std::string out = exportOnce();
    EXPECT_EQ(out.rfind(kPrompt, 0), 0u);
    const std::string line = out.substr(std::string(kPrompt).size());
    EXPECT_EQ(line, "No file name given (end of input): nothing exported.\n");
    EXPECT_EQ(files().size(), 3u);
}

TEST_F(Export, LongNamesAreWhole) {
    // Close to the 255 bytes that common file systems allow for one name, which leaves only five
    // for a suffix on any helper file.
    const std::string name(250, 'n');
    input(name + "\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) + "Exporting concentration levels to " + name +
                                "... Done\n");
    EXPECT_EQ(testproc::slurp(name), std::string("meshes/input.ply\n") + kLevels);
}

TEST_F(Export, UnopenablePathsGetTheOpenMessageAndNoFile) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    std::FILE *f = std::fopen("locked.txt", "w");
    std::fputs("keep\n", f);
    std::fclose(f);
    ASSERT_EQ(chmod("locked.txt", 0444), 0);
    // In turn: a missing directory, a directory, the same with a slash, a name beyond Linux's
    // 4096-byte path limit, and one beyond the usual 255 bytes for a single name.
    std::vector<std::string> names = {"nodir/pattern.txt", "sub", "sub/", std::string(5000, 'x'),
                                      std::string(300, 'y')};
    // The directory itself is writable, so replacing this file by a rename would succeed; the case
    // holds the export to the file's own mode.
    if (geteuid() != 0) names.push_back("locked.txt");  // root may write anything
    for (const std::string &name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        input(name + " after");
        EXPECT_EQ(exportOnce(), std::string(kPrompt) + kCannotOpen);
        EXPECT_EQ(files(), (std::vector<std::string>{"locked.txt", "sub"}));
        // The whole name was taken: the next export reads the next word.
        EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                    "Exporting concentration levels to after... Done\n");
        // Removed so that the next round's listing again holds just the two starting entries.
        unlink("after");
    }
    EXPECT_EQ(testproc::slurp("locked.txt"), "keep\n");
}

TEST_F(Export, WriteErrorIsReportedInPlaceOfDone) {
    // Enough cells that the levels do not fit in one stdio buffer.
    nfaces = 0;
    // The store was allocated for four cells, so it is made anew before 20000 levels are filled
    // in. At nine bytes a line they come to 180000 bytes.
    freeStore();
    nfaces = 20000;
    allocStore();
    std::fill(activator, activator + nfaces, 0.5f);
    // On Linux this device opens normally and fails each write with "no space left", so the error
    // comes after the "Exporting" text.
    input("/dev/full\n");
    EXPECT_EQ(exportOnce(), std::string(kPrompt) +
                                "Exporting concentration levels to /dev/full... Error writing to "
                                "file /dev/full: No space left on device.\n");
}

// A file-size limit stands in for a full disk: the export fails part-way,
// an existing file keeps its old content and a new one is not left behind.
TEST_F(Export, FailedWriteLeavesNoPartialFile) {
    nfaces = 0;
    freeStore();
    nfaces = 20000;
    allocStore();
    std::fill(activator, activator + nfaces, 0.5f);
    std::FILE *f = std::fopen("old.txt", "w");
    std::fputs("keep\n", f);
    std::fclose(f);
    input("old.txt new.txt");
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with "File too large" instead.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    // Only the soft limit is lowered, since an unprivileged process may raise that again but not
    // the hard one. 4096 bytes still hold the short captured messages, while the 180017-byte
    // export cannot fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both exports run under the limit and are compared after it is lifted, so the test's own
    // output is not cut off by it.
    const std::string first = exportOnce();
    const std::string second = exportOnce();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(first, std::string(kPrompt) +
                         "Exporting concentration levels to old.txt... Error writing to file "
                         "old.txt: File too large.\n");
    EXPECT_EQ(second, std::string(kPrompt) +
                          "Exporting concentration levels to new.txt... Error writing to file "
                          "new.txt: File too large.\n");
    EXPECT_EQ(testproc::slurp("old.txt"), "keep\n");
    EXPECT_EQ(files(), std::vector<std::string>{"old.txt"});
}

}  // namespace
