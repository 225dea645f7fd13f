/*
 * Keeps one line of standard error up to date while work runs. ProgressLine draws and erases it,
 * and since draw() does not limit the rate, a caller asks due() first. PhaseProgress redraws from
 * its own thread, which its destructor stops and joins, so the line is erased before the
 * destructor returns.
 */
#include "base/progress.h"

#include <unistd.h>

#include <cstdio>

// Setting last_ one interval back makes the first due() true without force.
ProgressLine::ProgressLine(bool wanted, Clock::duration interval)
    : shown_(wanted && isatty(STDERR_FILENO) == 1), interval_(interval),
      last_(Clock::now() - interval) {}

bool ProgressLine::due(bool force) {
    if (!shown_) return false;
    const Clock::time_point now = Clock::now();
    if (!force && now - last_ < interval_) return false;
    last_ = now;
    return true;
}

void ProgressLine::draw(const std::string &text) {
    if (!shown_) return;
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::erase() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

namespace {

const char *phaseProgram = nullptr;

}  // namespace

void PhaseProgress::namePhasesWhenNotTerminal(const char *program) { phaseProgram = program; }

PhaseProgress::PhaseProgress(const char *phase)
    : phase_(phase), start_(std::chrono::steady_clock::now()) {
    if (isatty(STDERR_FILENO) == 1) {
        thread_ = std::thread([this] { run(); });
    } else if (phaseProgram != nullptr) {
        std::fprintf(stderr, "%s: %s...\n", phaseProgram, phase);
        std::fflush(stderr);
    }
}

PhaseProgress::~PhaseProgress() {
    {
        // Without the lock, done_ could change between the thread's check and its sleep, and the
        // wake would be lost until the timeout.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

double PhaseProgress::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void PhaseProgress::run() {
    ProgressLine line;
    std::unique_lock<std::mutex> lock(mutex_);
    bool drawn = false;
    // A timeout returns false and draws; done_ returns true and ends the loop, so a phase under
    // one second draws nothing.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(drawn ? 500 : 1000),
                           [this] { return done_; })) {
        char text[256];
        std::snprintf(text, sizeof text, "%s... %.0f s", phase_, seconds());
        line.draw(text);
        drawn = true;
    }
}
