// The step's thread count: measured by timing steps, driven here by made-up
// timings so that the choice can be checked on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>

#include "rd/threads.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Steps a mesh of `cells` cells `steps` times, each step taking what `secondsOn`
// says for the count the step is run on; returns the last count run on.
int drive(int cells, int steps, const std::function<double(int)> &secondsOn) {
    int threads = 1;
    for (int k = 0; k < steps; ++k) {
        threads = threadsForStep(cells);
        stepTook(threads, secondsOn(threads));
    }
    return threads;
}

#ifdef _OPENMP
class StepThreads : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight cores to choose from, whatever this machine has, and no
        // count asked through the environment.
        omp_set_num_threads(8);
        unsetenv("OMP_NUM_THREADS");
        setStepThreads(0);
        resetStepThreads();
    }
    void TearDown() override {
        setStepThreads(0);
        resetStepThreads();
    }
};

TEST_F(StepThreads, TheFastestCountIsKept) {
    struct Case {
        const char *machine;
        std::function<double(int)> secondsOn;
        int chosen;
    } cases[] = {
        // Idle, and the step shares well among the eight cores: every core.
        {"idle", [](int n) { return 0.01 / std::min(n, 8) + 0.0001 * n; }, 8},
        // Every core busy elsewhere, where more threads win more of them.
        {"shared", [](int n) { return 0.01 / n; }, 16},
        // Every core busy elsewhere: each thread more only waits longer.
        {"loaded", [](int n) { return 0.01 * n; }, 1},
        // Two cores free: four threads are already slower than two.
        {"two free", [](int n) { return n <= 2 ? 0.01 / n : 0.004 * n; }, 2},
        // Sharing helps up to four, then the barrier costs more than it saves.
        {"best at four", [](int n) { return n == 1 ? 0.01 : n == 2 ? 0.006 : n == 4 ? 0.004 : 0.009; },
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machine);
        resetStepThreads();
        EXPECT_EQ(drive(100000, 1000, c.secondsOn), c.chosen);
        EXPECT_EQ(settledStepThreads(), c.chosen);
    }
}

// The counts are tried again after a few seconds of steps, so a run follows
// the machine's load as it changes.
TEST_F(StepThreads, FollowsTheLoadAsItChanges) {
    const auto idle = [](int n) { return 0.01 / std::min(n, 8) + 0.0001 * n; };
    EXPECT_EQ(drive(100000, 1000, idle), 8);
    // Loaded from now on: within ten seconds' worth of steps it moves.
    EXPECT_EQ(drive(100000, 2000, [](int n) { return 0.01 * n; }), 1);
    EXPECT_EQ(drive(100000, 3000, idle), 8);
}

TEST_F(StepThreads, SmallMeshesAndAskedCounts) {
    // Too few cells to share: one thread, nothing tried.
    EXPECT_EQ(drive(2 * kCellsPerThread - 1, 50, [](int n) { return 0.01 / n; }), 1);
    // Cells for four threads at most, however many cores.
    EXPECT_EQ(drive(4 * kCellsPerThread + 100, 1000, [](int n) { return 0.01 / n; }), 4);
    // An asked count is kept, whatever the timings say.
    setStepThreads(3);
    EXPECT_EQ(drive(100000, 50, [](int n) { return 0.01 * n; }), 3);
    EXPECT_EQ(threadsForStep(100), 1) << "a small mesh stays on one thread";
    // Without OMP_NUM_THREADS up to twice the cores are tried (here, the
    // runtime's count set by its call); with it, no more than it asks.
    setStepThreads(0);
    resetStepThreads();
    omp_set_num_threads(2);
    unsetenv("OMP_NUM_THREADS");
    EXPECT_EQ(drive(100000, 1000, [](int n) { return 0.01 / n; }), 4);
    resetStepThreads();
    setenv("OMP_NUM_THREADS", "2", 1);
    EXPECT_EQ(drive(100000, 1000, [](int n) { return 0.01 / n; }), 2);
    unsetenv("OMP_NUM_THREADS");
}
#endif

TEST(StepThreadCount, OptionValues) {
    struct Case {
        const char *text;
        bool ok;
        int n;
    } cases[] = {{"auto", true, 0},   {"1", true, 1},     {"16", true, 16},  {"1024", true, 1024},
                 {"0", false, 0},     {"1025", false, 0}, {"-2", false, 0},  {"", false, 0},
                 {"4x", false, 0},    {" 4", false, 0},   {"99999999999", false, 0},
                 {"Auto", false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int n = -1;
        EXPECT_EQ(threadCount(c.text, n), c.ok);
        if (c.ok) {
            EXPECT_EQ(n, c.n);
        }
    }
    EXPECT_EQ(threadCountFault("x"), "the thread count \"x\" is not auto or a whole number from 1 to 1024");
}

}  // namespace
