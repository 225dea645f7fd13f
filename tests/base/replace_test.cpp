// The replace-whole routine on every kind of target a user may name (a file, a
// link, a dangling link, a folder, a named pipe), through both of its ways in,
// and its clean-up when a signal ends the program in the middle of a write.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/replace.h"
#include "proc.h"

namespace {

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void put(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// The two ways a program writes a whole file.
using Writer = std::function<bool(const std::string &target, const std::string &bytes)>;

bool byWriteWhole(const std::string &target, const std::string &bytes) {
    return writeWhole(target, bytes) == 0;
}

bool byStream(const std::string &target, const std::string &bytes) {
    WholeStream s;
    if (!openWholeStream(target.c_str(), s)) return false;
    const int err = std::fputs(bytes.c_str(), s.file) < 0 ? EIO : 0;
    return closeWholeStream(s, err) == 0;
}

class EachWriter : public ::testing::TestWithParam<const char *> {
protected:
    Writer write() const { return std::string(GetParam()) == "writeWhole" ? byWriteWhole : byStream; }
};

TEST_P(EachWriter, PlainFileAndLinksReplaceTheFileTheyLeadTo) {
    const std::string dir = testproc::tempDir();
    put(dir + "/old.txt", "old\n");
    ASSERT_EQ(symlink("old.txt", (dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../new.txt", (dir + "/sub/dangling.txt").c_str()), 0);

    ASSERT_TRUE(write()(dir + "/link.txt", "through the link\n"));
    ASSERT_TRUE(write()(dir + "/sub/dangling.txt", "made where it points\n"));

    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(testproc::slurp(dir + "/old.txt"), "through the link\n");
    ASSERT_EQ(lstat((dir + "/sub/dangling.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testproc::slurp(dir + "/new.txt"), "made where it points\n");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"link.txt", "new.txt", "old.txt", "sub"}));
    EXPECT_EQ(entries(dir + "/sub"), std::vector<std::string>{"dangling.txt"});
}

TEST_P(EachWriter, FolderIsRefusedAndLeftAsItWas) {
    const std::string dir = testproc::tempDir();
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
    put(dir + "/out/keep.txt", "mine\n");
    ASSERT_EQ(symlink("out", (dir + "/to-out").c_str()), 0);
    for (const char *name : {"/out", "/to-out"}) {
        errno = 0;
        EXPECT_FALSE(write()(dir + name, "x\n")) << name;
    }
    struct stat st;
    ASSERT_EQ(stat((dir + "/out").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(entries(dir + "/out"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"out", "to-out"}));
}

// A named pipe takes the content as it comes and stays a pipe: its reader gets
// every byte.
TEST_P(EachWriter, NamedPipeIsWrittenDirectly) {
    const std::string dir = testproc::tempDir();
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buf[256];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0) close(fd);
    });
    const bool written = write()(fifo, "down the pipe\n");
    if (!written) {
        // Let the reader go.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    }
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got, "down the pipe\n");
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced by a file";
    EXPECT_EQ(entries(dir), std::vector<std::string>{"pipe"});
}

INSTANTIATE_TEST_SUITE_P(Ways, EachWriter, ::testing::Values("writeWhole", "stream"));

// ---- Interruptions ----

struct Interruption {
    const char *name;
    int signal;
    bool existing;  // a file is replaced (else a new one is written)
    bool stream;    // through openWholeStream (else replaceWholeStream)
};

void PrintTo(const Interruption &c, std::ostream *os) { *os << c.name; }

class Interrupted : public ::testing::TestWithParam<Interruption> {};

// A child starts writing, says so on a pipe, and waits to be ended: the
// signal ends it as it would have, and its half-written file is gone.
TEST_P(Interrupted, LeavesNoPartialFile) {
    const Interruption &c = GetParam();
    const std::string dir = testproc::tempDir();
    const std::string target = dir + "/out.png";
    if (c.existing) put(target, "the user's\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        auto halfway = [&](std::FILE *f) {
            std::fputs("half of a picture", f);
            std::fflush(f);
            (void)!::write(ready[1], "x", 1);
            for (;;) pause();
        };
        if (c.stream) {
            WholeStream s;
            if (openWholeStream(target.c_str(), s)) halfway(s.file);
        } else {
            std::string why;
            replaceWholeStream(
                target.c_str(), [&](std::FILE *f, std::string &) {
                    halfway(f);
                    return true;
                },
                why);
        }
        _exit(99);
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 60000), 1) << "the child never started writing";
    char x = 0;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    close(ready[0]);
    // The partial file is there while the child writes.
    EXPECT_EQ(entries(dir).size(), c.existing ? 2u : 1u);
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    if (c.existing) {
        EXPECT_EQ(entries(dir), std::vector<std::string>{"out.png"});
        EXPECT_EQ(testproc::slurp(target), "the user's\n");
    } else {
        EXPECT_EQ(entries(dir), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    ::testing::Values(Interruption{"int_replacing", SIGINT, true, false},
                      Interruption{"term_replacing", SIGTERM, true, false},
                      Interruption{"term_new_file", SIGTERM, false, false},
                      Interruption{"int_stream_replacing", SIGINT, true, true},
                      Interruption{"term_stream_new_file", SIGTERM, false, true}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// A program with a handler of its own decides what an interruption does: the
// handler runs, the process goes on, and the write completes. In a child of
// its own, so that the handlers of this process stay as they were.
TEST(InterruptedWithHandler, TheProgramsHandlerRunsAndTheWriteCompletes) {
    const std::string dir = testproc::tempDir();
    const std::string target = dir + "/out.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        static volatile sig_atomic_t seen = 0;
        struct sigaction mine {};
        mine.sa_handler = [](int) { seen = 1; };
        sigemptyset(&mine.sa_mask);
        sigaction(SIGTERM, &mine, nullptr);
        std::string why;
        const bool ok = replaceWholeStream(
            target.c_str(), [](std::FILE *f, std::string &) {
                std::fputs("done\n", f);
                raise(SIGTERM);
                return true;
            },
            why);
        _exit(ok && seen == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testproc::slurp(target), "done\n");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"out.txt"});
}

}  // namespace
