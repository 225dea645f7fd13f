// zorvik-batch --frames: a time-lapse of pictures named by step, and the
// README's recipe that turns them into a video with ffmpeg.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "batch_test_util.h"

using namespace batchtest;

namespace {

// Mesa's driver leaves allocations behind at exit that the sanitizer build's
// leak check would count as ours.
int runFrames(const std::vector<std::string> &args, const std::string &dir, std::string &out) {
    std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "ASAN_OPTIONS=detect_leaks=0",
                                  kBatch};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    const int status = testproc::run(argv, "", out, err, dir, 120);
    out += err;
    return status;
}

// Frames at step 0, every K steps and the last step, zero-padded to the last
// step's digits so they sort in step order, each a whole picture of --size
// in --view; the folder is made when missing.
TEST(BatchFrames, EveryKStepsNamedByStep) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    std::string out;
    ASSERT_EQ(runFrames({"torus.ply", "-n", "100", "--frames", "lapse", "--every", "30", "--size",
                         "64x40", "--view", "-40,0,0,1.5,0,0"},
                        dir, out),
              0)
        << out;
    EXPECT_NE(out.find("5 frames written to lapse.\n"), std::string::npos) << out;
    const std::vector<std::string> frames = dirEntries(dir + "/lapse");
    EXPECT_EQ(frames, (std::vector<std::string>{"frame-000.png", "frame-030.png", "frame-060.png",
                                                "frame-090.png", "frame-100.png"}));
    for (const std::string &f : frames)
        EXPECT_EQ(pngSize(testproc::slurp(dir + "/lapse/" + f)), std::make_pair(64u, 40u)) << f;
    // The pattern grows: the first and last frames differ, and the last is the
    // picture --png draws after the same run.
    ASSERT_EQ(runFrames({"torus.ply", "-n", "100", "--png", "end.png", "--size", "64x40",
                         "--view", "-40,0,0,1.5,0,0"},
                        dir, out),
              0)
        << out;
    EXPECT_NE(testproc::slurp(dir + "/lapse/frame-000.png"),
              testproc::slurp(dir + "/lapse/frame-100.png"));
    EXPECT_EQ(testproc::slurp(dir + "/lapse/frame-100.png"), testproc::slurp(dir + "/end.png"));
}

// Frames are written as the run goes: the first is there long before the run
// ends.
TEST(BatchFrames, WrittenAsTheRunGoes) {
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    testproc::Proc p = testproc::start(
        {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", kBatch, "torus.ply", "-n", "100000000",
         "--frames", "lapse", "--every", "50000000", "--size", "16x16"},
        dir);
    ASSERT_TRUE(testproc::waitFor(p, "Random stripes", 60)) << p.outText;
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = access((dir + "/lapse/frame-000000000.png").c_str(), F_OK) == 0;
        if (!seen) usleep(50000);
    }
    EXPECT_TRUE(seen);
    kill(p.pid, SIGKILL);
    testproc::finish(p, 10);
}

// The README's one-line ffmpeg recipe turns a frame folder into a video of as
// many frames.
TEST(BatchFrames, ReadmeRecipeMakesAVideo) {
    if (system("command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null") != 0)
        GTEST_SKIP() << "no ffmpeg";
    std::string recipe;
    std::istringstream readme(testproc::slurp(README_PATH));
    for (std::string line; std::getline(readme, line);)
        if (line.rfind("    ffmpeg ", 0) == 0 && line.find("frames/") != std::string::npos)
            recipe = line;
    ASSERT_FALSE(recipe.empty()) << "no ffmpeg line on frames/ in the README";

    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 12, 8);
    std::string out;
    // An odd size, which the recipe pads for the video codec.
    ASSERT_EQ(runFrames({"torus.ply", "-n", "60", "--frames", "frames", "--every", "10", "--size",
                         "65x49"},
                        dir, out),
              0)
        << out;
    ASSERT_EQ(testproc::run({"/bin/sh", "-c", recipe}, "", out, out, dir, 120),
              0)
        << recipe << "\n"
        << out;
    std::string err;
    ASSERT_EQ(testproc::run({"/bin/sh", "-c",
                             "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=nb_read_frames -of csv=p=0 timelapse.mp4"},
                            "", out, err, dir, 60),
              0)
        << err;
    EXPECT_EQ(out, "7\n");
}

struct BadCase {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string line;
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BadFrames : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFrames, OneLineAndNoFrames) {
    const BadCase &c = GetParam();
    const std::string dir = testproc::tempDir();
    writeTorus(dir + "/torus.ply", 6, 4);
    std::string out;
    EXPECT_EQ(runFrames(c.args, dir, out), c.status) << out;
    std::vector<std::string> l;
    std::istringstream in(out);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().rfind(c.line, 0), 0u) << l.back();
    for (const std::string &n : dirEntries(dir))
        EXPECT_TRUE(n == "torus.ply" || n == "torus_nbs.ply" || n == "file") << n;
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadFrames,
    ::testing::Values(
        BadCase{"every_zero", {"torus.ply", "--frames", "f", "--every", "0"}, 2,
                "zorvik-batch: the frame interval \"0\" is not a whole number of steps from 1"},
        BadCase{"every_fraction", {"torus.ply", "--frames", "f", "--every", "2.5"}, 2,
                "zorvik-batch: the frame interval \"2.5\" is not a whole number of steps from 1"},
        BadCase{"every_alone", {"torus.ply", "--every", "5"}, 2,
                "zorvik-batch: --every sets the interval of the --frames pictures; give --frames "
                "too"},
        BadCase{"frames_empty", {"torus.ply", "--frames", ""}, 2,
                "zorvik-batch: the frame folder \"\" is empty; name a folder"},
        BadCase{"with_check", {"torus.ply", "--check", "--frames", "f"}, 2,
                "zorvik-batch: --check writes nothing; it takes no --frames"},
        // Checked before any work, as a bad command line.
        BadCase{"folder_unmakeable", {"torus.ply", "-n", "3", "--frames", "torus.ply/f"}, 2,
                "zorvik-batch: cannot write the frames into --frames \"torus.ply/f\": Not a "
                "directory; usage: "},
        BadCase{"folder_is_a_file", {"torus.ply", "-n", "3", "--frames", "torus.ply"}, 2,
                "zorvik-batch: cannot write the frames into --frames \"torus.ply\": it is not a "
                "folder; usage: "}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

}  // namespace
