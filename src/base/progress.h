// The one-line progress display on standard error: drawn over itself (a
// carriage return, the text, and an erase of whatever a longer line left),
// only when standard error is a terminal, at most a few times a second, and
// erased when the work is done, so that a pipe or a file never sees it.
#ifndef ZORVIK_BASE_PROGRESS_H
#define ZORVIK_BASE_PROGRESS_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Shown when `wanted` and standard error is a terminal; redrawn at most
    // once per `interval`. The first draw is due at once.
    explicit ProgressLine(bool wanted = true,
                          Clock::duration interval = std::chrono::milliseconds(250));
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    bool shown() const { return shown_; }
    // Whether a redraw is due now (and, when it is, counts it as done):
    // always when `force`, else when `interval` has passed since the last.
    bool due(bool force = false);
    // Draws `text` over the line.
    void draw(const std::string &text);
    // Erases the line when something was drawn on it.
    void erase();

private:
    bool shown_ = false, drawn_ = false;
    Clock::duration interval_;
    Clock::time_point last_;
};

// A phase of work without a fraction done (a single library call): after a
// second, "<phase>... N s" on the progress line, redrawn twice a second from
// a thread of its own until the phase object is destroyed.
class PhaseProgress {
public:
    // When standard error is not a terminal (a log file, a pipe), a program
    // whose phases can run for minutes names each on standard error as it
    // starts instead, "<program>: <phase>...", so that a long run is not
    // silent. Off until a program turns it on (a pipe sees nothing by default).
    static void namePhasesWhenNotTerminal(const char *program);

    explicit PhaseProgress(const char *phase);
    ~PhaseProgress();
    PhaseProgress(const PhaseProgress &) = delete;
    PhaseProgress &operator=(const PhaseProgress &) = delete;
    // Seconds since the phase began.
    double seconds() const;

private:
    void run();
    const char *phase_;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

#endif
