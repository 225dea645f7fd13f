/*
 * Runs work in a forked process, either an exec'd program or a function, and gathers what it wrote
 * and how it ended. runChild makes the pipes a request needs, forks through fork_, closes its own
 * write ends, polls the read ends until they finish or time runs out, and then reaps the child.
 * startChild takes the same path through fork_ without pipes and leaves the waiting to its caller.
 * In the child, streams, folder, environment and memory limit are set up before the work or the
 * exec.
 */
#include "base/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// In the child: its memory may grow by `share` of the machine's beyond what
// the process already maps.
void limitMemory(double share) {
#ifndef ZORVIK_ADDRESS_SANITIZER
    if (share <= 0) return;
    long mapped = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the whole mapped size in pages, not bytes; if it can't be
        // read, no limit is set.
        if (std::fscanf(f, "%ld", &mapped) != 1) mapped = 0;
        std::fclose(f);
    }
    const long page = sysconf(_SC_PAGESIZE), physical = sysconf(_SC_PHYS_PAGES);
    if (mapped <= 0 || page <= 0 || physical <= 0) return;
    rlimit limit{};
    // With 50,000 pages mapped, 4,000,000 physical pages and a share of 0.5, the limit is
    // 2,050,000 pages, about 8.4 GB at 4096 bytes each.
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(mapped) * static_cast<rlim_t>(page) +
        static_cast<rlim_t>(static_cast<double>(physical) * share) * static_cast<rlim_t>(page);
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)share;
#endif
}

void closeBoth(int fds[2]) {
    for (int k = 0; k < 2; ++k)
        if (fds[k] >= 0) close(fds[k]);
    fds[0] = fds[1] = -1;
}

// Forks and sets the child up; in the child, runs `work` or execs `argv` and
// never returns. `out`, `err` and `answer` are pipes (-1 when not used): the
// child keeps their write ends.
pid_t fork_(const ChildRequest &request, int out[2], int err[2], int answer[2]) {
    // Built before the fork because allocating is not async-signal-safe in the child. The pointers
    // borrow from request.argv, which must outlive the call.
    std::vector<char *> av;
    for (const std::string &a : request.argv) av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    const pid_t parent = getpid();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls until exec, apart from setenv.
    if (request.endWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before the prctl call would never trigger the signal; the changed
        // parent pid reveals that case.
        if (getppid() != parent) _exit(127);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    if (out[1] >= 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
    }
    if (err[1] >= 0) {
        close(err[0]);
        dup2(err[1], STDERR_FILENO);
    }
    // Comes after the capture pipes, so outputFd wins when both are set.
    if (request.outputFd >= 0) {
        dup2(request.outputFd, STDOUT_FILENO);
        dup2(request.outputFd, STDERR_FILENO);
    }
    if (answer[0] >= 0) close(answer[0]);
    if (request.cwd != nullptr && chdir(request.cwd) != 0) _exit(127);
    for (const auto &[name, value] : request.env) setenv(name.c_str(), value.c_str(), 1);
    limitMemory(request.memoryShare);
    if (request.work) {
        const int status = request.work(answer[1]);
        // _exit skips the exit handlers and static destructors inherited from the parent, and
        // stdio flushing with them, so the streams are flushed by hand.
        std::fflush(nullptr);
        _exit(status);
    }
    // Returns only on failure, so everything below reports why the program did not start.
    execv(av[0], av.data());
    const char *why = std::strerror(errno);
    const char msg[] = "cannot start ";
    const std::string &prefix = request.startFaultPrefix;
    if (write(STDOUT_FILENO, prefix.data(), prefix.size()) < 0 ||
        write(STDOUT_FILENO, msg, sizeof msg - 1) < 0 ||
        write(STDOUT_FILENO, av[0], std::strlen(av[0])) < 0 || write(STDOUT_FILENO, ": ", 2) < 0 ||
        write(STDOUT_FILENO, why, std::strlen(why)) < 0 || write(STDOUT_FILENO, "\n", 1) < 0) {
    }
    _exit(127);
}

}  // namespace

int exitStatus(int wstatus) {
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string lastLine(const std::string &text) {
    std::size_t end = text.size();
    // Trailing blanks and line ends go first, across several lines if need be: "boot\nfailed \n\n"
    // shrinks to "boot\nfailed", the search finds the break at 4, and "failed" is returned.
    while (end > 0) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
        const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        if (end > from) return text.substr(from, end - from);
        if (start == std::string::npos) break;
        end = start;
    }
    return std::string();
}

bool writeAll(int fd, const void *data, std::size_t size) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, since retrying it could loop forever.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

pid_t startChild(const ChildRequest &request) {
    int none[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    return fork_(request, out, err, none);
}

ChildResult runChild(const ChildRequest &request) {
    using Clock = std::chrono::steady_clock;
    ChildResult result;
    int out[2] = {-1, -1}, err[2] = {-1, -1}, answer[2] = {-1, -1};
    const bool pipes = (!request.capture || (pipe(out) == 0 && pipe(err) == 0)) &&
                       (!request.work || pipe(answer) == 0);
    if (!pipes) {
        // Saved before the closes, which may overwrite errno.
        result.startError = errno;
        closeBoth(out);
        closeBoth(err);
        closeBoth(answer);
        return result;
    }
    const pid_t pid = fork_(request, out, err, answer);
    if (pid < 0) {
        result.startError = errno;
        closeBoth(out);
        closeBoth(err);
        closeBoth(answer);
        return result;
    }
    result.started = true;
    // While the parent held a write end, read would never report the end of that stream and the
    // loop below would not finish.
    for (int *p : {out, err, answer})
        if (p[1] >= 0) {
            close(p[1]);
            p[1] = -1;
        }

    // Every stream at once, so that none can fill up and stall the child.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(request.seconds > 0 ? request.seconds : 0));
    // poll skips negative descriptors, so unused and finished streams can keep their slots.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {answer[0], POLLIN, 0}};
    std::string *into[3] = {&result.output, &result.errors, &result.answer};
    int live = 0;
    for (const pollfd &f : fds) live += f.fd >= 0 ? 1 : 0;
    char buf[65536];
    while (live > 0) {
        int wait = -1;
        if (request.seconds > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                result.late = true;
                break;
            }
            // Waits at most a second before the deadline is checked again; with 250 ms left it
            // waits 250.
            wait = static_cast<int>(std::min<long long>(left.count(), 1000));
        }
        const int ready = poll(fds, 3, wait);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int k = 0; k < 3; ++k) {
            // A hang-up without data also sets revents; the read then returns 0 and closes the
            // stream.
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                into[k]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --live;
            }
        }
    }
    for (pollfd &f : fds)
        if (f.fd >= 0) close(f.fd);
    // A child that is late, or whose streams could not be read to the end,
    // is not waited for.
    if (live > 0) kill(pid, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child killed for lateness normally lands in the signal branch, leaving exitCode at -1.
    if (WIFEXITED(wstatus))
        result.exitCode = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.signal = WTERMSIG(wstatus);
    return result;
}
