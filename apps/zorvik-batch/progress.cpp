// zorvik-batch's progress display: steps done, steps per second and time
// left, on the shared progress line.
#include <chrono>
#include <cstdio>
#include <memory>

#include "zorvik-batch/batch.h"
#include "base/progress.h"

namespace {

using Clock = std::chrono::steady_clock;

// Null except between progressStart and progressEnd, so a step or an end outside a run does
// nothing; a run that stops early can call progressEnd whether or not the line was started.
std::unique_ptr<ProgressLine> line;
long long totalSteps = 0;
Clock::time_point started;

}  // namespace

void progressStart(long long total) {
    line = std::make_unique<ProgressLine>(total > 0);
    totalSteps = total;
    started = Clock::now();
}

void progressStep(long long done) {
    if (line == nullptr || !line->due()) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    // With 1000 steps in all, 200 done after 4 s give 50 steps/s and 800 / 50 = 16 s left; a zero
    // rate gives 0 instead of a division by zero.
    const double left = rate > 0 ? static_cast<double>(totalSteps - done) / rate : 0;
    char text[128];
    std::snprintf(text, sizeof text, "step %lld of %lld, %.1f steps/s, %.0f s left", done,
                  totalSteps, rate, left);
    line->draw(text);
}

void progressEnd() { line.reset(); }
