#include "base/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace {

// A slot is free (0), being filled (1) or holding a path (2). The handler
// reads only slots that hold a path, with plain async-signal-safe calls.
struct Slot {
    std::atomic<int> state{0};
    pid_t owner = 0;  // a forked child inherits the table but owns none of it
    char path[PATH_MAX + 32] = {};
};

constexpr int kSlots = 32;
Slot slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount];
std::atomic<bool> installed{false};

void onSignal(int signal, siginfo_t *info, void *context) {
    int k = 0;
    while (k < kSignalCount && kSignals[k] != signal) ++k;
    if (k == kSignalCount) return;
    const struct sigaction &old = previous[k];
    // The program's own handler decides what an interruption does.
    if ((old.sa_flags & SA_SIGINFO) != 0 && old.sa_sigaction != nullptr) {
        old.sa_sigaction(signal, info, context);
        return;
    }
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler != SIG_DFL &&
        old.sa_handler != SIG_IGN) {
        old.sa_handler(signal);
        return;
    }
    // The process ends: its fresh files go first.
    const pid_t self = getpid();
    for (Slot &s : slots)
        if (s.state.load() == 2 && s.owner == self) unlink(s.path);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while this handler runs; delivered, with its default action,
    // as it returns.
    raise(signal);
}

void install() {
    if (installed.exchange(true)) return;
    for (int k = 0; k < kSignalCount; ++k) {
        struct sigaction now {};
        if (sigaction(kSignals[k], nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) continue;
        previous[k] = now;
        struct sigaction mine {};
        mine.sa_sigaction = onSignal;
        mine.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&mine.sa_mask);
        for (int s : kSignals) sigaddset(&mine.sa_mask, s);
        sigaction(kSignals[k], &mine, nullptr);
    }
}

}  // namespace

int removeOnInterrupt(const std::string &path) {
    if (path.size() >= sizeof slots[0].path) return -1;
    install();
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].owner = getpid();
        slots[i].state.store(2);
        return i;
    }
    return -1;
}

void releaseOnInterrupt(int token) {
    if (token < 0 || token >= kSlots) return;
    slots[token].state.store(0);
}
