// The checks every program makes of the files it is about to write: one file
// by any spelling or link, the first clash named, and why a path cannot be
// written, each in a folder of known files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/targets.h"
#include "proc.h"

namespace {

// A fresh folder for each test, in which mesh.ply is one file with four names: its own, a link
// beside it, a link from sub, and a hard link.
struct Folder {
    std::string dir = testproc::tempDir();
    Folder() {
        // The file has to exist before the hard link below, since link() fails without its source;
        // the symbolic links could be made without it.
        std::FILE *f = std::fopen((dir + "/mesh.ply").c_str(), "w");
        std::fputs("ply\n", f);
        std::fclose(f);
        mkdir((dir + "/sub").c_str(), 0755);
        symlink("mesh.ply", (dir + "/link.ply").c_str());
        // A relative link is resolved from the folder that holds it, so from sub it needs the ../
        // to reach mesh.ply.
        symlink("../mesh.ply", (dir + "/sub/up.ply").c_str());
        link((dir + "/mesh.ply").c_str(), (dir + "/hard.ply").c_str());
    }
    // Joins text only: "./" and "sub/../" stay in the path, so the function under test meets the
    // spelling as written.
    std::string operator()(const std::string &name) const { return dir + "/" + name; }
};

TEST(SameFile, ByAnySpellingOrLink) {
    const Folder f;
    struct Case {
        std::string a, b;
        bool same;
    };
    // The hard link has no target to follow, so comparing resolved paths would miss it; both names
    // share one inode. Two empty names are equal text but name no file, hence false.
    const Case cases[] = {
        {f("mesh.ply"), f("./mesh.ply"), true},
        {f("mesh.ply"), f("sub/../mesh.ply"), true},
        {f("mesh.ply"), f("link.ply"), true},
        {f("mesh.ply"), f("sub/up.ply"), true},
        {f("mesh.ply"), f("hard.ply"), true},
        // Not yet written: the same place by two spellings.
        {f("new.ply"), f("sub/../new.ply"), true},
        {f("mesh.ply"), f("mesh.PLY"), false},
        {f("mesh.ply"), f("new.ply"), false},
        {f("sub/new.ply"), f("new.ply"), false},
        {"", "", false},
    };
    for (const Case &c : cases) EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(SameFileFault, NamesTheFirstClash) {
    const Folder f;
    const std::vector<NamedFile> inputs{{"the mesh", f("mesh.ply")}, {"the parameter file", f("p.txt")}};
    EXPECT_EQ(sameFileFault(inputs, {{"-e", f("out.txt")}, {"--png", f("o.png")}}), "");
    // The message puts the output first, then the input it would overwrite, each with its label
    // and the path as given.
    EXPECT_EQ(sameFileFault(inputs, {{"-e", f("out.txt")}, {"--ply", f("link.ply")}}),
              "--ply " + f("link.ply") + " is the mesh " + f("mesh.ply"));
    // An input that does not exist yet is still one place.
    EXPECT_EQ(sameFileFault(inputs, {{"-e", f("sub/../p.txt")}}),
              "-e " + f("sub/../p.txt") + " is the parameter file " + f("p.txt"));
    // The clashing outputs are first and third, so comparing neighbours alone would miss them.
    EXPECT_EQ(sameFileFault(inputs, {{"-e", f("a.txt")}, {"--ply", f("b.ply")}, {"--png", f("./a.txt")}}),
              "-e " + f("a.txt") + " and --png " + f("./a.txt") + " are one file");
    // An empty output is left to cannotWriteFile.
    EXPECT_EQ(sameFileFault(inputs, {{"-e", ""}, {"--png", ""}}), "");
}

TEST(CannotWrite, SaysWhyBeforeAnyWork) {
    const Folder f;
    // Nothing reads this pipe, so a check that opened it for plain writing would block here.
    mkfifo(f("pipe").c_str(), 0644);
    // An empty regular file, used below as if it were a parent folder.
    std::FILE *file = std::fopen(f("sub/plain").c_str(), "w");
    std::fclose(file);
    struct Case {
        std::string path;
        std::string why;
    };
    const Case files[] = {
        {f("mesh.ply"), ""},
        {f("new.png"), ""},
        {f("link.ply"), ""},
        {f("pipe"), ""},
        {"", "the name is empty"},
        {f("sub"), "it is a folder"},
        {f("none/x.png"), "the folder " + f("none") + " does not exist"},
        {f("sub/plain/x.png"), f("sub/plain") + " is not a folder"},
        {f("new/"), "the name ends in /, as a folder's does"},
    };
    for (const Case &c : files) EXPECT_EQ(cannotWriteFile(c.path), c.why) << c.path;
    // Only the last part of the path may be missing: frames passes, none/frames does not. The
    // trailing slash refused for a file is accepted here.
    const Case folders[] = {
        {f("sub"), ""},
        {f("frames"), ""},
        {f("frames/"), ""},
        {"", "the name is empty"},
        {f("mesh.ply"), "it is not a folder"},
        {f("none/frames"), "the folder " + f("none") + " does not exist"},
    };
    for (const Case &c : folders) EXPECT_EQ(cannotWriteFolder(c.path), c.why) << c.path;
}

}  // namespace
