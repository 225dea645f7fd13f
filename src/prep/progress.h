// The progress line of the preparing and shaping programs: a line on
// standard error, redrawn in place, for a phase that has taken more than a
// second, when standard error is a terminal.
#ifndef ZORVIK_PREP_PROGRESS_H
#define ZORVIK_PREP_PROGRESS_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

// The phases are single library calls without a fraction done, so the line
// shows the time spent. Construct it when a phase starts; it is erased when
// the object goes.
class Progress {
    using Clock = std::chrono::steady_clock;

public:
    explicit Progress(const char *phase) : phase_(phase), start_(Clock::now()) {
        if (isatty(STDERR_FILENO) == 1) thread_ = std::thread([this] { run(); });
    }
    ~Progress() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        bool drawn = false;
        while (!wake_.wait_for(lock, std::chrono::milliseconds(drawn ? 500 : 1000),
                               [this] { return done_; })) {
            std::fprintf(stderr, "\r%s... %.0f s\033[K", phase_, seconds());
            std::fflush(stderr);
            drawn = true;
        }
        if (drawn) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
        }
    }
    const char *phase_;
    Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

#endif
