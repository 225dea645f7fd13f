#include "rd/threads.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// A count is timed over at least this many steps and this much time, after
// one step that is not counted (a new count may first start its threads): on
// a loaded machine a step's time swings with the scheduler's slices, so a
// sample spans many of them.
constexpr int kSampleSteps = 5;
constexpr double kSampleSeconds = 0.1;
// Steps run this long on the chosen count before the counts are tried again.
constexpr double kSettledSeconds = 10.0;
// Counts are tried up to this many threads per core. On a machine whose
// cores are busy with other work, more threads than cores can be faster (the
// scheduler shares a core among threads, not processes), and on an idle one
// measuring rejects them; no count is ruled out by guessing.
constexpr int kThreadsPerCore = 2;

struct Tuner {
    int asked = 0;          // setStepThreads
    int cells = -1;         // of the mesh measured
    bool started = false;   // a step ran on more than one thread
    std::vector<int> tries; // the counts to time, ascending
    std::size_t at = 0;     // the count being timed
    bool trying = true;
    int best = 1;
    double bestPerStep = 0;
    // The count being timed: steps seen (the first not counted) and time.
    int seen = 0, counted = 0;
    double time = 0;
    double settledFor = 0;  // time run on `best` since it was chosen
};

Tuner tuner;

int mostThreads() {
#ifdef _OPENMP
    return std::max(1, omp_get_max_threads());
#else
    return 1;
#endif
}

void startTrying() {
    Tuner &t = tuner;
    t.tries.clear();
    // OMP_NUM_THREADS, when set, is a count asked for (zorvik-sweep sets 1
    // for runs that share the cores among themselves): never more than it.
    const int perCore = std::getenv("OMP_NUM_THREADS") != nullptr ? 1 : kThreadsPerCore;
    const int most = std::min(perCore * mostThreads(), std::max(1, t.cells / kCellsPerThread));
    for (int n = 1; n < most; n *= 2) t.tries.push_back(n);
    t.tries.push_back(most);
    t.at = 0;
    t.trying = t.tries.size() > 1;
    t.best = 1;
    t.bestPerStep = 0;
    t.seen = t.counted = 0;
    t.time = 0;
    t.settledFor = 0;
}

void settle() {
    tuner.trying = false;
    tuner.settledFor = 0;
}

}  // namespace

void setStepThreads(int n) { tuner.asked = std::clamp(n, 0, kMostStepThreads); }

int stepThreadsAsked() { return tuner.asked; }

int threadsForStep(int cells) {
    if (cells < 2 * kCellsPerThread) return 1;
#ifndef _OPENMP
    return 1;
#else
    if (tuner.asked > 0) return tuner.asked;
    if (cells != tuner.cells) {
        tuner.cells = cells;
        startTrying();
    }
    return tuner.trying ? tuner.tries[tuner.at] : tuner.best;
#endif
}

void stepTook(int threads, double seconds) {
    Tuner &t = tuner;
    if (threads > 1) t.started = true;
    if (t.asked > 0 || t.cells < 2 * kCellsPerThread || t.tries.empty()) return;
    if (!t.trying) {
        t.settledFor += seconds;
        if (t.settledFor >= kSettledSeconds) startTrying();
        return;
    }
    if (threads != t.tries[t.at]) return;
    if (t.seen++ == 0) return;
    ++t.counted;
    t.time += seconds;
    if (t.counted < kSampleSteps || t.time < kSampleSeconds) return;
    const double perStep = t.time / t.counted;
    if (t.at == 0 || perStep < t.bestPerStep) {
        t.best = threads;
        t.bestPerStep = perStep;
    }
    if (++t.at == t.tries.size()) {
        settle();
        return;
    }
    t.seen = t.counted = 0;
    t.time = 0;
}

int settledStepThreads() { return tuner.trying || tuner.tries.empty() ? 1 : tuner.best; }

bool stepThreadsStarted() { return tuner.started; }

void resetStepThreads() {
    const bool started = tuner.started;
    const int asked = tuner.asked;
    tuner = Tuner();
    tuner.started = started;
    tuner.asked = asked;
}

bool threadCount(const char *text, int &n) {
    if (std::string(text) == "auto") {
        n = 0;
        return true;
    }
    long value = 0;
    int digits = 0;
    for (const char *c = text; *c != '\0'; ++c, ++digits) {
        if (*c < '0' || *c > '9' || digits >= 5) return false;
        value = value * 10 + (*c - '0');
    }
    if (digits == 0 || value < 1 || value > kMostStepThreads) return false;
    n = static_cast<int>(value);
    return true;
}

std::string threadCountFault(const char *text) {
    return "the thread count \"" + std::string(text) + "\" is not auto or a whole number from 1 to " +
           std::to_string(kMostStepThreads);
}
