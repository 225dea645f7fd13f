// zorvik-sweep through the real programs: a grid with runs that blow up, the
// restart after a kill, GNU parallel with the local login, and bad input.
#include <gtest/gtest.h>

#include <cairo.h>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch_test_util.h"

using namespace batchtest;

namespace {

const std::string kSweep = ZORVIK_SWEEP;

// The sweep's command line in `dir`. Unless the arguments name one, the runs
// use the zorvik-batch that the sweep finds beside itself in the build's
// program folder: no zorvik-batch is on the PATH given. Mesa's driver leaves
// allocations behind at exit that the sanitizer build's leak check would
// count as the runs'.
std::vector<std::string> sweepArgv(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "PATH=/usr/bin:/bin",
                                  "ASAN_OPTIONS=detect_leaks=0", kSweep};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Whether, within `seconds`, no process is left whose working folder is one
// of `folders` (a sweep's runs work in its folder; a run forked but not yet
// started works where the sweep does).
bool noProcessWorksIn(const std::vector<std::string> &folders, double seconds) {
    std::vector<std::string> real;
    for (const std::string &f : folders) {
        char buf[PATH_MAX];
        if (realpath(f.c_str(), buf) != nullptr) real.push_back(buf);
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        bool busy = false;
        if (DIR *proc = opendir("/proc")) {
            while (const dirent *e = readdir(proc)) {
                if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
                char buf[PATH_MAX];
                const std::string link = std::string("/proc/") + e->d_name + "/cwd";
                const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
                if (n <= 0) continue;
                buf[n] = 0;
                for (const std::string &f : real) busy = busy || f == buf;
            }
            closedir(proc);
        }
        if (!busy) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int sweep(const std::vector<std::string> &args, const std::string &dir, std::string &out) {
    std::string err;
    const int status = testproc::run(sweepArgv(args), "", out, err, dir, 300);
    out += err;
    return status;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> f;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        f.push_back(line.substr(at, tab - at));
    f.push_back(line.substr(at));
    return f;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Pixels of a PNG that are strongly red, as the cross of a blown-up tile.
int redPixels(const std::string &path) {
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    int red = -1;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        red = 0;
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char *data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned px;
                std::memcpy(&px, data + y * stride + 4 * x, 4);
                const int r = px >> 16 & 255, g = px >> 8 & 255, b = px & 255;
                red += r > 150 && g < 80 && b < 80;
            }
    }
    cairo_surface_destroy(s);
    return red;
}

// A 3 x 2 grid where the larger Ds make the step unstable: the stable runs
// leave their files and figures, the unstable ones a status 3 row and a
// crossed-out tile; the augmented mesh is derived once into the folder.
TEST(SweepGrid, RunsResultsAndSheet) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/t.ply", 16, 8);
    std::string out;
    ASSERT_EQ(sweep({"t.ply", "--vary", "Ds=0.1:2.1:3", "--vary", "Dg=0.02:0.06:2", "-n", "100",
                     "-j", "2", "--size", "96x96", "-o", "maps"},
                    dir, out),
              0)
        << out;
    const std::string maps = dir + "/maps";
    EXPECT_FALSE(exists(dir + "/t_nbs.ply")) << "written beside the user's mesh";
    ASSERT_TRUE(exists(maps + "/mesh_nbs.ply"));

    const std::vector<std::string> rows = lines(testproc::slurp(maps + "/results.tsv"));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0],
              "run\tp1\tp2\tp3\tDg\tDs\tsteps\tstatus\tband_width\tband_cells\tlight_share\tseconds");
    const char *const ds[3] = {"0.1", "1.1", "2.1"};
    const char *const dg[2] = {"0.02", "0.06"};
    for (int k = 0; k < 6; ++k) {
        const std::vector<std::string> f = fields(rows[k + 1]);
        ASSERT_EQ(f.size(), 12u) << rows[k + 1];
        const std::string name = "run-" + std::to_string(k);
        EXPECT_EQ(f[0], name);
        EXPECT_EQ(f[1] + " " + f[2] + " " + f[3], "0.04 0.06 0.04");
        EXPECT_EQ(f[4], dg[k / 3]);
        EXPECT_EQ(f[5], ds[k % 3]);
        EXPECT_EQ(f[6], "100");
        const bool stable = k % 3 == 0;  // 1 x (0.04 + 6 Ds) at most 2 only for Ds 0.1
        EXPECT_EQ(f[7], stable ? "0" : "3") << rows[k + 1];
        EXPECT_EQ(exists(maps + "/" + name + ".png"), stable);
        EXPECT_EQ(exists(maps + "/" + name + ".pattern"), stable);
        if (stable) {
            EXPECT_NE(f[10], "NA");
            const std::string pattern = testproc::slurp(maps + "/" + name + ".pattern");
            EXPECT_EQ(pattern.substr(0, pattern.find('\n')), maps + "/mesh_nbs.ply");
            EXPECT_EQ(lines(pattern).size(), 257u);
        } else {
            EXPECT_EQ(f[8] + f[9] + f[10], "NANANA");
        }
        EXPECT_EQ(testproc::slurp(maps + "/" + name + ".params"),
                  std::string("0.04\n0.06\n0.04\n") + dg[k / 3] + "\n" + ds[k % 3] + "\n");
    }
    EXPECT_GT(redPixels(maps + "/sheet.png"), 50) << "no crossed-out tile";

    // The same command again does nothing new and draws the same sheet.
    const std::string sheet = testproc::slurp(maps + "/sheet.png");
    ASSERT_EQ(sweep({"t.ply", "--vary", "Ds=0.1:2.1:3", "--vary", "Dg=0.02:0.06:2", "-n", "100",
                     "--size", "96x96", "-o", "maps"},
                    dir, out),
              0)
        << out;
    EXPECT_NE(out.find("6 runs of 100 steps in maps, 6 of them done before"), std::string::npos)
        << out;
    EXPECT_EQ(testproc::slurp(maps + "/sheet.png"), sheet);
    // The mesh is the same file however its path is spelt.
    ASSERT_EQ(sweep({"./t.ply", "--vary", "Ds=0.1:2.1:3", "--vary", "Dg=0.02:0.06:2", "-n", "100",
                     "--size", "96x96", "-o", "maps"},
                    dir, out),
              0)
        << out;
    EXPECT_NE(out.find("6 of them done before"), std::string::npos) << out;

    // Other settings in the same folder would mix two sweeps: refused, naming
    // the first setting that differs.
    ASSERT_EQ(sweep({"t.ply", "--vary", "Ds=0.1:2.1:3", "-n", "50", "-o", "maps"}, dir, out), 1);
    EXPECT_EQ(lines(out), std::vector<std::string>{"zorvik-sweep: the folder maps holds another "
                                                   "sweep (-n 100 there, -n 50 here); give "
                                                   "another folder"});
}

// A folder of the user's own files is no sweep's folder: refused before
// anything in it is replaced, naming a file the sweep did not write. An empty
// folder is used.
TEST(SweepFolder, UsersFilesAreRefusedAnEmptyFolderIsUsed) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/t.ply", 6, 4);
    ASSERT_EQ(mkdir((dir + "/mine").c_str(), 0777), 0);
    const std::map<std::string, std::string> mine{
        {"results.tsv", "my table\n"}, {"run-0.png", "my picture"}, {"notes.txt", "my notes\n"}};
    for (const auto &[name, text] : mine) writeText(dir + "/mine/" + name, text);
    std::string out;
    EXPECT_EQ(sweep({"t.ply", "--vary", "Ds=0.1:0.2:2", "-n", "5", "--size", "20x20", "-o", "mine"},
                    dir, out),
              1);
    EXPECT_EQ(lines(out), std::vector<std::string>{
                              "zorvik-sweep: the folder mine holds notes.txt and no sweep.txt: it "
                              "is not a sweep's folder, and the sweep would write over its files; "
                              "give an empty or a new folder"});
    EXPECT_EQ(dirEntries(dir + "/mine"), (std::vector<std::string>{"notes.txt", "results.tsv", "run-0.png"}));
    for (const auto &[name, text] : mine) EXPECT_EQ(testproc::slurp(dir + "/mine/" + name), text);

    ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0777), 0);
    EXPECT_EQ(sweep({"t.ply", "--vary", "Ds=0.1:0.2:2", "-n", "5", "--size", "20x20", "-o", "empty"},
                    dir, out),
              0)
        << out;
    EXPECT_TRUE(exists(dir + "/empty/results.tsv"));
}

// Whether every pixel of the sheet's outermost columns and rows is white: a
// label cut off at the sheet's edge leaves ink there.
bool marginsBlank(const std::string &path) {
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    bool blank = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (blank) {
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char *data = cairo_image_surface_get_data(s);
        auto white = [&](int x, int y) {
            unsigned px;
            std::memcpy(&px, data + y * stride + 4 * x, 4);
            return (px & 0xffffff) == 0xffffff;
        };
        for (int y = 0; y < h; ++y) blank = blank && white(0, y) && white(w - 1, y);
        for (int x = 0; x < w; ++x) blank = blank && white(x, 0) && white(x, h - 1);
    }
    cairo_surface_destroy(s);
    return blank;
}

// Without -n every run grows a pattern (4000 steps); results.tsv has its
// band columns even when no run measured bands; small tiles keep their title
// and labels inside the sheet.
TEST(SweepDefaults, StepsColumnsAndLabels) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/t.ply", 16, 8);
    std::string out;
    ASSERT_EQ(sweep({"t.ply", "--vary", "Ds=0.1:0.2:2", "--vary", "Dg=0.0123456:0.05:2",
                     "--size", "40x40", "-o", "grown"},
                    dir, out),
              0)
        << out;
    const std::vector<std::string> rows = lines(testproc::slurp(dir + "/grown/results.tsv"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(fields(rows[1])[6], "4000");
    EXPECT_TRUE(marginsBlank(dir + "/grown/sheet.png"));

    for (const std::vector<std::string> &grid :
         {std::vector<std::string>{"--vary", "Ds=0.1:0.2:2"},
          std::vector<std::string>{"--vary", "Ds=0.1:0.1:1", "-i", "3:white"}}) {
        std::vector<std::string> args{"t.ply", "-n", "0", "--size", "40x40", "-o", "still"};
        args.insert(args.end(), grid.begin(), grid.end());
        ASSERT_EQ(sweep(args, dir, out), 0) << out;
        const std::vector<std::string> still = lines(testproc::slurp(dir + "/still/results.tsv"));
        ASSERT_GE(still.size(), 2u);
        EXPECT_EQ(still[0],
                  "run\tp1\tp2\tp3\tDg\tDs\tsteps\tstatus\tband_width\tband_cells\tlight_share\t"
                  "seconds");
        const std::vector<std::string> f = fields(still[1]);
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[8] + f[9] + f[10], "NANANA");
        EXPECT_TRUE(marginsBlank(dir + "/still/sheet.png"));
        ASSERT_EQ(system(("rm -rf '" + dir + "/still'").c_str()), 0);
    }
}

// A sweep stopped by a signal (Ctrl-C, kill, a closed terminal) stops its
// runs and leaves none of their temporary logs behind. The stand-in for
// zorvik-batch checks the mesh as the real one does, then marks that a run
// has started and waits to be stopped.
TEST(SweepSignals, StopTheRunsAndLeaveNoTemporaries) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string dir = testproc::tempDir();
        writeTorus(dir + "/t.ply", 12, 8);
        writeText(dir + "/batch.sh",
                  "#!/bin/sh\ncase \" $* \" in *' -n 0 '*|*' -n 0') exec '" + kBatch +
                      "' \"$@\";; esac\ntouch '" + dir + "/started'\nexec sleep 300\n");
        ASSERT_EQ(chmod((dir + "/batch.sh").c_str(), 0755), 0);
        testproc::Proc p = testproc::start(
            sweepArgv({"t.ply", "--vary", "Ds=0.1:0.2:3", "-n", "10", "-j", "2", "-o", "maps",
                       "--batch", dir + "/batch.sh"}),
            dir);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (access((dir + "/started").c_str(), F_OK) != 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(access((dir + "/started").c_str(), F_OK), 0) << "no run started";
        kill(p.pid, signal);
        EXPECT_EQ(testproc::finish(p, 60), 130) << p.outText << p.errText;
        DIR *d = opendir((dir + "/maps").c_str());
        ASSERT_NE(d, nullptr);
        while (const dirent *e = readdir(d))
            EXPECT_EQ(std::string(e->d_name).find(".log."), std::string::npos) << e->d_name;
        closedir(d);
        EXPECT_TRUE(noProcessWorksIn({dir, dir + "/maps"}, 60)) << "a run goes on";
    }
}

// A sweep killed part-way and started again with the same command runs each
// unfinished run once and none of the finished ones, and leaves no fresh
// file of the killed run behind. A stand-in for zorvik-batch records which
// run starts.
TEST(SweepRestart, KilledPartWayRedoesOnlyTheUnfinished) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/t.ply", 40, 20);
    const std::string ledger = dir + "/ledger";
    writeText(dir + "/batch.sh", "#!/bin/sh\nfor a; do case \"$a\" in *.params) echo \"$a\" >> '" +
                                     ledger + "';; esac; done\nexec '" + kBatch + "' \"$@\"\n");
    ASSERT_EQ(chmod((dir + "/batch.sh").c_str(), 0755), 0);
    const std::vector<std::string> args{"t.ply", "--vary", "Ds=0.1:0.2:8", "-n", "3000", "-j",
                                        "1", "--size", "32x32", "-o", "maps", "--batch",
                                        dir + "/batch.sh"};
    const std::string maps = dir + "/maps";
    auto finished = [&] {
        std::set<std::string> done;
        for (int k = 0; k < 8; ++k) {
            const std::string log = testproc::slurp(maps + "/run-" + std::to_string(k) + ".log");
            if (log.find("zorvik-sweep: the run ended with status 0") != std::string::npos)
                done.insert("run-" + std::to_string(k));
        }
        return done;
    };

    testproc::Proc p = testproc::start(sweepArgv(args), dir);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (finished().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(p.pid, SIGKILL);
    testproc::finish(p, 30);
    const std::set<std::string> before = finished();
    ASSERT_GE(before.size(), 2u);
    ASSERT_LT(before.size(), 8u) << "the sweep ended before the kill";
    // The killed sweep's runs end too (they are told when their parent dies);
    // wait until none is left, so that no late start reaches the ledger.
    ASSERT_TRUE(noProcessWorksIn({dir, maps}, 60)) << "a run of the killed sweep goes on";
    const std::size_t startsBefore = lines(testproc::slurp(ledger)).size();

    std::string out;
    ASSERT_EQ(sweep(args, dir, out), 0) << out;
    EXPECT_NE(out.find("8 runs of 3000 steps in maps, " + std::to_string(before.size()) +
                       " of them done before"),
              std::string::npos)
        << out;
    const std::vector<std::string> starts = lines(testproc::slurp(ledger));
    std::map<std::string, int> again;
    for (std::size_t k = startsBefore; k < starts.size(); ++k) {
        const std::string name = starts[k].substr(starts[k].rfind('/') + 1);
        ++again[name.substr(0, name.size() - 7)];  // less ".params"
    }
    for (int k = 0; k < 8; ++k) {
        const std::string name = "run-" + std::to_string(k);
        EXPECT_EQ(again[name], before.count(name) ? 0 : 1) << name;
    }
    EXPECT_EQ(finished().size(), 8u);
    EXPECT_EQ(lines(testproc::slurp(maps + "/results.tsv")).size(), 9u);
    for (const std::string &name : dirEntries(maps))
        EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// Through GNU parallel with the local login ':' the runs are the same
// command lines, so the files are byte for byte those of the local sweep (in
// the same folder: an export names the augmented mesh by its path). Blanks,
// quotes, shell characters and parallel's own replacement strings in the
// names reach zorvik-batch as they are.
TEST(SweepHosts, LocalLoginGivesTheSameFiles) {
    if (system("command -v parallel > /dev/null") != 0) GTEST_SKIP() << "no GNU parallel";
    const std::string dir = testproc::tempDir();
    const std::string mesh = "my torus; $HOME 'q'.ply", folder = "maps {} {.} \"$(x)\" & *";
    writeTorus(dir + "/" + mesh, 16, 8);
    writeText(dir + "/hosts", ":\n");
    const std::string tools = dir + "/tools & $(more)";
    ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
    ASSERT_EQ(symlink(kBatch.c_str(), (tools + "/zorvik batch").c_str()), 0);
    const std::vector<std::string> args{mesh, "--vary", "Ds=0.1:0.2:2", "--vary",
                                        "p1=0.03:0.05:2", "-n", "200", "-i", "5:white",
                                        "--size", "40x40", "-o", folder,
                                        "--batch", tools + "/zorvik batch"};
    std::string out;
    ASSERT_EQ(sweep(args, dir, out), 0) << out;
    const std::string maps = dir + "/" + folder;
    EXPECT_EQ(testproc::slurp(maps + "/run-0.pattern").rfind(maps + "/mesh_nbs.ply\n", 0), 0u);
    ASSERT_EQ(rename(maps.c_str(), (dir + "/local").c_str()), 0);
    std::vector<std::string> hosted = args;
    hosted.insert(hosted.end(), {"--hosts", "hosts", "-j", "2"});
    ASSERT_EQ(sweep(hosted, dir, out), 0) << out;

    const std::vector<std::string> names = dirEntries(dir + "/local");
    EXPECT_EQ(dirEntries(maps), names);
    int compared = 0;
    for (const std::string &n : names) {
        const std::string ext = n.substr(n.rfind('.'));
        if (ext != ".pattern" && ext != ".png" && ext != ".params") continue;
        EXPECT_EQ(testproc::slurp(maps + "/" + n), testproc::slurp(dir + "/local/" + n)) << n;
        ++compared;
    }
    EXPECT_EQ(compared, 13);  // 4 runs x 3 files, and the sheet
    // results.tsv agrees but for the seconds.
    const std::vector<std::string> a = lines(testproc::slurp(maps + "/results.tsv"));
    const std::vector<std::string> b = lines(testproc::slurp(dir + "/local/results.tsv"));
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    for (std::size_t k = 1; k < a.size(); ++k)
        EXPECT_EQ(a[k].substr(0, a[k].rfind('\t')), b[k].substr(0, b[k].rfind('\t')));
    for (const std::string &name : dirEntries(maps))
        EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// On a terminal, standard error carries one progress line (runs done,
// running, time left), redrawn in place and erased at the end; standard
// output has none of it.
TEST(SweepProgress, OnATerminalDrawnAndErased) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/t.ply", 16, 8);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int outPipe[2];
    ASSERT_EQ(pipe(outPipe), 0);
    const std::vector<std::string> args =
        sweepArgv({"t.ply", "--vary", "Ds=0.1:0.2:3", "-n", "200", "-j", "2", "--size", "32x32",
                   "-o", "maps"});
    std::vector<char *> av;
    for (const std::string &a : args) av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDERR_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(master);
        if (chdir(dir.c_str()) != 0) _exit(99);
        execv(av[0], av.data());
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
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << tty;
    EXPECT_NE(tty.find("\rruns: 0 of 3 done, 1 running, time left unknown\033[K"),
              std::string::npos)
        << tty;
    EXPECT_NE(tty.find("\rruns: 3 of 3 done, 0 running, about "), std::string::npos) << tty;
    EXPECT_EQ(tty.substr(tty.size() - 4), "\r\033[K");
    EXPECT_EQ(out.find("runs:"), std::string::npos) << out;
}

struct BadCase {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string line;  // the start of the one line of output
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BadSweep : public ::testing::TestWithParam<BadCase> {};

// Bad input: one line, status 2 for the command line and 1 for a file or
// folder that cannot be used, and nothing written.
TEST_P(BadSweep, OneLineAndNothingWritten) {
    const BadCase &c = GetParam();
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/t.ply", 6, 4);
    writeText(dir + "/garbage.ply", "ply\nformat ascii 1.0\nelement vertex 3\nend_header\n1 2\n");
    const std::vector<std::string> listing = dirEntries(dir);
    std::string out;
    EXPECT_EQ(sweep(c.args, dir, out), c.status) << out;
    const std::vector<std::string> l = lines(out);
    ASSERT_EQ(l.size(), 1u) << out;
    EXPECT_EQ(l[0].rfind(c.line, 0), 0u) << l[0];
    EXPECT_EQ(dirEntries(dir), listing);
}

const std::vector<std::string> kGrid{"--vary", "Ds=0.1:0.2:2", "-n", "5"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, BadSweep,
    ::testing::Values(
        BadCase{"unknown_name", {"t.ply", "--vary", "Xs=0:1:3", "-o", "out"}, 2,
                "zorvik-sweep: --vary \"Xs=0:1:3\": \"Xs\" is not a parameter (p1, p2, p3, Dg or "
                "Ds); see zorvik-sweep --help"},
        BadCase{"count_zero", {"t.ply", "--vary", "Ds=0:1:0", "-o", "out"}, 2,
                "zorvik-sweep: --vary \"Ds=0:1:0\": COUNT \"0\" is not a whole number from 1 to 100"},
        BadCase{"from_not_number", {"t.ply", "--vary", "Ds=x:1:3", "-o", "out"}, 2,
                "zorvik-sweep: --vary \"Ds=x:1:3\": FROM \"x\" is not a number"},
        BadCase{"no_vary", {"t.ply", "-o", "out"}, 2, "zorvik-sweep: --vary is required"},
        BadCase{"no_folder", with({"t.ply"}, kGrid), 2, "zorvik-sweep: -o is required"},
        BadCase{"three_vary",
                {"t.ply", "--vary", "Ds=0:1:2", "--vary", "Dg=0:1:2", "--vary", "p1=0:1:2", "-o",
                 "out"},
                2, "zorvik-sweep: at most two --vary (a row or a grid)"},
        BadCase{"same_twice", {"t.ply", "--vary", "Ds=0:1:2", "--vary", "Ds=1:2:2", "-o", "out"},
                2, "zorvik-sweep: two --vary of the same parameter Ds"},
        BadCase{"jobs_zero", with({"t.ply", "-j", "0", "-o", "out"}, kGrid), 2,
                "zorvik-sweep: -j \"0\" is not a whole number from 1 to 1024"},
        BadCase{"steps_fraction", {"t.ply", "--vary", "Ds=0:1:2", "-n", "2.5", "-o", "out"}, 2,
                "zorvik-sweep: the step count \"2.5\" is not a whole number of steps"},
        BadCase{"size", with({"t.ply", "--size", "0x5", "-o", "out"}, kGrid), 2,
                "zorvik-sweep: the picture size \"0x5\" is not <W>x<H>"},
        BadCase{"view", with({"t.ply", "--view", "auto:+q", "-o", "out"}, kGrid), 2,
                "zorvik-sweep: the view \"auto:+q\" is not auto, auto:<axis> (+x, -x, +y, -y, +z or "
                "-z) or six numbers <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>; see zorvik-sweep "
                "--help"},
        BadCase{"view_empty", with({"t.ply", "--view", "", "-o", "out"}, kGrid), 2,
                "zorvik-sweep: the view \"\" is not auto, "},
        BadCase{"background", with({"t.ply", "--background", "#12345", "-o", "out"}, kGrid), 2,
                "zorvik-sweep: the background \"#12345\" is not a colour #rrggbb (such as #ffffff); "
                "see zorvik-sweep --help"},
        BadCase{"initiator_form", with({"t.ply", "-i", "3", "-o", "out"}, kGrid), 2,
                "zorvik-sweep: the initiator \"3\" is not <cell>:white or <cell>:black"},
        // The command line is at fault, not the mesh.
        BadCase{"initiator_beyond_mesh", with({"t.ply", "-i", "48:white", "-o", "out"}, kGrid),
                2,
                "zorvik-sweep: the initiator cell 48 is out of range: the mesh has 48 cells"},
        BadCase{"unknown_option", with({"t.ply", "--frobnicate", "-o", "out"}, kGrid), 2,
                "zorvik-sweep: "},
        BadCase{"mesh_missing", with({"missing.ply", "-o", "out"}, kGrid), 1,
                "zorvik-sweep: the mesh missing.ply cannot be used: "},
        BadCase{"mesh_unreadable", with({"garbage.ply", "-o", "out"}, kGrid), 1,
                "zorvik-sweep: the mesh garbage.ply cannot be used: "},
        BadCase{"folder_is_a_file", with({"t.ply", "-o", "t.ply"}, kGrid), 1,
                "zorvik-sweep: t.ply is not a folder"},
        BadCase{"folder_unmakeable", with({"t.ply", "-o", "t.ply/maps"}, kGrid), 1,
                "zorvik-sweep: cannot make the folder t.ply/maps: Not a directory"},
        BadCase{"params_missing", with({"t.ply", "-p", "none.txt", "-o", "out"}, kGrid), 1,
                "zorvik-sweep: cannot read the parameter file none.txt: No such file or directory"},
        BadCase{"hosts_missing", with({"t.ply", "--hosts", "none", "-o", "out"}, kGrid), 1,
                "zorvik-sweep: cannot read the ssh login file none: No such file or directory"},
        BadCase{"batch_missing", with({"t.ply", "--batch", "/no/zorvik-batch", "-o", "out"}, kGrid),
                1, "zorvik-sweep: cannot run the zorvik-batch program /no/zorvik-batch: "},
        // A program that is not zorvik-batch is named, not the mesh blamed
        // with nothing after the colon, and never taken for a sweep done.
        BadCase{"batch_false", with({"t.ply", "--batch", "/bin/false", "-o", "out"}, kGrid), 1,
                "zorvik-sweep: /bin/false ended with status 1 and printed nothing, as zorvik-batch "
                "never does; name zorvik-batch with --batch"},
        BadCase{"batch_true", with({"t.ply", "--batch", "/bin/true", "-o", "out"}, kGrid), 1,
                "zorvik-sweep: /bin/true ended with status 0 and printed nothing, as zorvik-batch "
                "never does; name zorvik-batch with --batch"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// --help names every option; --version the program and its version.
TEST(SweepHelp, HelpAndVersion) {
    std::string out, err;
    ASSERT_EQ(testproc::run({kSweep, "--version"}, "", out, err), 0);
    EXPECT_EQ(out, std::string("zorvik-sweep ") + ZORVIK_VERSION_TEXT + "\n");
    ASSERT_EQ(testproc::run({kSweep, "--help"}, "", out, err), 0);
    for (const char *option : {"--vary", "-p ", "-n ", "-i ", "-j ", "--size", "--view", "--background", "-o ",
                               "--hosts", "--batch", "--version", "--help", "Exit status"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

}  // namespace

// A mesh whose file names a companion by a path relative to itself (a .gltf
// its buffers, an .obj its materials) sweeps as zorvik-batch grows it: the
// augmented mesh is derived once into the folder, every run ends with status
// 0, and nothing is written beside the mesh.
TEST(SweepCompanions, GltfWithItsBuffersAndObjWithItsMaterials) {
    struct Case {
        std::string mesh;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
    };
    const std::string prep = PREP_FIXTURES;
    const std::string cubeObj =
        "mtllib cube.mtl\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
        "usemtl paint\n"
        "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    const Case cases[] = {
        {"scene/two_meshes.gltf",
         {{"two_meshes.gltf", testproc::slurp(prep + "two_meshes.gltf")},
          {"two_meshes.bin", testproc::slurp(prep + "two_meshes.bin")}}},
        {"scene/cube.obj",
         {{"cube.obj", cubeObj}, {"cube.mtl", "newmtl paint\nKd 0.8 0.2 0.2\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mesh);
        const std::string dir = testproc::tempDir();
        ASSERT_EQ(mkdir((dir + "/scene").c_str(), 0777), 0);
        for (const auto &[name, content] : c.files) {
            std::FILE *f = std::fopen((dir + "/scene/" + name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
            std::fclose(f);
        }
        const std::vector<std::string> beside = dirEntries(dir + "/scene");
        std::string out;
        ASSERT_EQ(sweep({c.mesh, "--vary", "Ds=0.1:0.2:2", "-n", "5", "--size", "20x20", "-o",
                         "maps"},
                        dir, out),
                  0)
            << out;
        // The folder's link to the mesh keeps its extension, and so does the
        // augmented file named after it.
        const std::string nbs = dir + "/maps/mesh" + c.mesh.substr(c.mesh.rfind('.')) + "_nbs.ply";
        EXPECT_TRUE(exists(nbs)) << out;
        const std::vector<std::string> rows = lines(testproc::slurp(dir + "/maps/results.tsv"));
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(fields(rows[r])[7], "0") << rows[r];
        EXPECT_EQ(testproc::slurp(dir + "/maps/run-0.pattern").rfind(nbs + "\n", 0), 0u);
        EXPECT_EQ(dirEntries(dir + "/scene"), beside);
    }
}
