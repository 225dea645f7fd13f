// The progress display on standard error: one line, redrawn in place.
#include <chrono>
#include <cstdio>

#include <unistd.h>

#include "batch/batch.h"

namespace {

using Clock = std::chrono::steady_clock;

bool shown = false;       // standard error is a terminal
bool drawn = false;       // something is on the line to erase
long long totalSteps = 0;
Clock::time_point started, lastDrawn;

// Redraws at most this often.
constexpr auto kInterval = std::chrono::milliseconds(250);

}  // namespace

void progressStart(long long total) {
    shown = isatty(STDERR_FILENO) == 1 && total > 0;
    drawn = false;
    totalSteps = total;
    started = Clock::now();
    // The first step is shown at once.
    lastDrawn = started - kInterval;
}

void progressStep(long long done) {
    if (!shown) return;
    const Clock::time_point now = Clock::now();
    if (now - lastDrawn < kInterval) return;
    lastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - started).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(totalSteps - done) / rate : 0;
    // Carriage return, the line, and erase whatever a longer line left.
    std::fprintf(stderr, "\rstep %lld of %lld, %.1f steps/s, %.0f s left\033[K", done,
                 totalSteps, rate, left);
    std::fflush(stderr);
    drawn = true;
}

void progressEnd() {
    if (drawn) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    shown = drawn = false;
}
