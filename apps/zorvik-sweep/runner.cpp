// Running the sweep's zorvik-batch processes: here, several at once, or
// through GNU parallel on the hosts of an ssh login file.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/child.h"
#include "base/replace.h"
#include "base/progress.h"
#include "zorvik-sweep/sweep.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopSignal = 0;
void onStop(int signal) { stopSignal = signal; }

// SIGINT, SIGTERM and SIGHUP (a closed terminal) set stopSignal (and
// interrupt sleeps) while a sweep runs, so that the runs are stopped and
// their temporary logs removed before the sweep ends.
struct StopSignals {
    struct sigaction oldInt {}, oldTerm {}, oldHup {};
    StopSignals() {
        stopSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = onStop;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
        sigaction(SIGHUP, &sa, &oldHup);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
    }
};

std::string readFile(const std::string &path) {
    std::string text;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The last line of a run's output that says something.
std::string lastOutputLine(const std::string &text) {
    const std::string last = lastLine(text);
    return last.empty() ? "(no output)" : last;
}

// The progress line: runs done, running and time left.
struct Progress {
    ProgressLine line;
    int total = 0, done = 0, doneHere = 0, running = 0;
    Clock::time_point started = Clock::now();

    Progress(int all, int already) : total(all), done(already) {}
    void draw(bool force = false) {
        if (!line.due(force)) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        char left[64] = "time left unknown";
        if (doneHere > 0) {
            const double seconds = elapsed / doneHere * (total - done);
            std::snprintf(left, sizeof left, "about %d min %02d s left",
                          static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
        }
        char now[32] = "";
        if (running >= 0) std::snprintf(now, sizeof now, "%d running, ", running);
        char text[160];
        std::snprintf(text, sizeof text, "runs: %d of %d done, %s%s", done, total, now, left);
        line.draw(text);
    }
    void finishedOne() {
        ++done;
        ++doneHere;
        draw(true);
    }
};

// Completes a run's record from its output: a run that ended with status 0 or
// 3 gets the footer and its log put in place, and a result; any other status
// is a failure, reported on one line, whose output is kept as its log without
// a footer (so a later start does it again). Returns whether it finished.
bool settle(const std::string &folder, const RunSettings &run, const std::string &output, int status,
            double seconds, RunResult &result) {
    const std::string log = folder + "/" + run.name + ".log";
    const bool finished = status == 0 || status == 3;
    const std::string text = finished ? output + logFooter(status, seconds) : output;
    const int err = writeWhole(log, text);
    if (err != 0) {
        std::printf("zorvik-sweep: cannot write %s: %s\n", log.c_str(), std::strerror(err));
        return false;
    }
    if (!finished) {
        std::printf("zorvik-sweep: %s failed with status %d: %s (all its output is in %s)\n",
                    run.name.c_str(), status, lastOutputLine(output).c_str(), log.c_str());
        return false;
    }
    result = readRunLog(text);
    return true;
}

// A program on PATH, or empty.
std::string onPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return std::string();
}

// Starts `argv` with standard output and error on `outFd` (or inherited when
// -1), standard input from /dev/null, in `cwd` when given; the child gets
// SIGTERM when the sweep dies. Returns the pid, or -1 with errno.
// The runs' environment: while they share the cores among themselves, each
// steps on one thread unless --threads says otherwise.
std::vector<std::pair<std::string, std::string>> runEnvironment(const SweepOptions &o) {
    if (!o.threads.empty()) return {};
    return {{"OMP_NUM_THREADS", "1"}};
}

pid_t spawn(const std::vector<std::string> &argv, int outFd, const char *cwd = nullptr,
            const std::vector<std::pair<std::string, std::string>> &env = {}) {
    ChildRequest request;
    request.argv = argv;
    request.outputFd = outFd;
    request.cwd = cwd;
    request.env = env;
    request.endWithParent = true;
    request.startFaultPrefix = "zorvik-sweep: ";
    return startChild(request);
}

}  // namespace

std::string findBatch(const std::string &given) {
    if (!given.empty()) return given;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string beside = self;
        beside = beside.substr(0, beside.rfind('/') + 1) + "zorvik-batch";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return onPath("zorvik-batch");
}

int runLocal(const std::string &batch, const SweepOptions &o, const std::string &mesh,
             const std::string &folder, const std::vector<RunSettings> &runs,
             const std::vector<int> &todo, std::vector<RunResult> &results) {
    struct Running {
        int index;
        std::string temp;
        Clock::time_point started;
    };
    StopSignals signals;
    Progress progress(static_cast<int>(runs.size()),
                      static_cast<int>(runs.size() - todo.size()));
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    bool failed = false;
    const int jobs = o.jobs > 0 ? o.jobs : std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    while (next < todo.size() || !running.empty()) {
        while (!failed && stopSignal == 0 && next < todo.size() &&
               static_cast<int>(running.size()) < jobs) {
            const RunSettings &run = runs[todo[next]];
            const std::string log = folder + "/" + run.name + ".log";
            const std::string temp = tempBeside(log.c_str());
            const int fd = temp.empty() ? -1 : open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) {
                std::printf("zorvik-sweep: cannot write %s: %s\n", log.c_str(),
                            std::strerror(errno));
                if (!temp.empty()) unlink(temp.c_str());
                failed = true;
                break;
            }
            std::vector<std::string> argv{batch};
            for (const std::string &a : runArguments(o, mesh, folder, run)) argv.push_back(a);
            const pid_t pid = spawn(argv, fd, nullptr, runEnvironment(o));
            close(fd);
            if (pid < 0) {
                std::printf("zorvik-sweep: cannot start %s: %s\n", batch.c_str(),
                            std::strerror(errno));
                unlink(temp.c_str());
                failed = true;
                break;
            }
            running[pid] = {todo[next], temp, Clock::now()};
            ++next;
            ++progress.running;
            progress.draw(true);
        }
        if (stopSignal != 0) {
            for (const auto &[pid, r] : running) kill(pid, SIGTERM);
        }
        if (running.empty()) break;
        int wstatus = 0;
        const pid_t pid = waitpid(-1, &wstatus, WNOHANG);
        if (pid <= 0) {
            progress.draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        const Running r = it->second;
        running.erase(it);
        --progress.running;
        const double seconds = std::chrono::duration<double>(Clock::now() - r.started).count();
        if (stopSignal != 0) {
            unlink(r.temp.c_str());
            continue;
        }
        const std::string output = readFile(r.temp);
        unlink(r.temp.c_str());
        if (!settle(folder, runs[r.index], output, exitStatus(wstatus), seconds,
                    results[r.index]))
            failed = true;
        else
            progress.finishedOne();
    }
    if (stopSignal != 0) return 130;
    return failed ? 1 : 0;
}

int runHosts(const std::string &batch, const SweepOptions &o, const std::string &mesh,
             const std::string &folder, const std::vector<RunSettings> &runs,
             const std::vector<int> &todo, std::vector<RunResult> &results) {
    const std::string parallel = onPath("parallel");
    if (parallel.empty()) {
        std::printf("zorvik-sweep: --hosts needs GNU parallel, which is not on PATH (Debian "
                    "package parallel)\n");
        return 1;
    }
    // Every run's arguments are one line of the job list, a tab between two;
    // parallel reads them as data and quotes each for the host's shell, and -q
    // quotes the program's path, so no path is ever taken as shell text or as
    // one of parallel's replacement strings.
    std::string list;
    for (int index : todo) {
        const std::vector<std::string> args = runArguments(o, mesh, folder, runs[index]);
        for (std::size_t k = 0; k < args.size(); ++k) list += (k ? "\t" : "") + args[k];
        list += "\n";
    }
    const std::string jobsFile = folder + "/.sweep-jobs";
    const std::string jobLog = folder + "/.sweep-joblog";
    const std::string outputs = folder + "/.sweep-output";
    unlink(jobLog.c_str());
    mkdir(outputs.c_str(), 0777);
    int err = writeWhole(jobsFile, list);
    if (err != 0) {
        std::printf("zorvik-sweep: cannot write %s: %s\n", jobsFile.c_str(), std::strerror(err));
        return 1;
    }
    std::string hosts = o.hosts;
    if (hosts[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) hosts = std::string(cwd) + "/" + hosts;
    }
    // parallel runs in the folder and is given relative names there: its
    // options are not shell text either, but --results would take braces in a
    // path for replacement strings.
    std::vector<std::string> argv{parallel, "--sshloginfile", hosts, "--joblog",
                                  ".sweep-joblog", "--results", ".sweep-output/{#}",
                                  "--env", "OMP_NUM_THREADS", "--colsep", "\\t", "-q"};
    if (o.jobs > 0) argv.insert(argv.end(), {"-j", std::to_string(o.jobs)});
    argv.insert(argv.end(), {o.batch.empty() ? std::string("zorvik-batch") : batch, "::::",
                             ".sweep-jobs"});
    // parallel's own messages (a host that cannot be reached, say) go to
    // standard error; the jobs' output is read from its files.
    StopSignals signals;
    auto environment = runEnvironment(o);
    environment.push_back({"PARALLEL_SHELL", "/bin/sh"});
    const pid_t pid = spawn(argv, -1, folder.c_str(), environment);
    if (pid < 0) {
        std::printf("zorvik-sweep: cannot start %s: %s\n", parallel.c_str(), std::strerror(errno));
        return 1;
    }

    Progress progress(static_cast<int>(runs.size()),
                      static_cast<int>(runs.size() - todo.size()));
    progress.running = -1;
    std::size_t logRead = 0;  // bytes of the job log taken in
    bool failed = false, ended = false, stopped = false;
    int parallelStatus = 0;
    std::vector<bool> seen(todo.size(), false);
    while (true) {
        if (stopSignal != 0 && !stopped) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        if (!ended) {
            int wstatus = 0;
            if (waitpid(pid, &wstatus, WNOHANG) == pid) {
                ended = true;
                parallelStatus = exitStatus(wstatus);
            }
        }
        // Job log lines: Seq Host Starttime JobRuntime Send Receive Exitval
        // Signal Command; a line counts once it is complete.
        const std::string text = readFile(jobLog);
        while (stopSignal == 0) {
            const std::size_t end = text.find('\n', logRead);
            if (end == std::string::npos) break;
            const std::string line = text.substr(logRead, end - logRead);
            logRead = end + 1;
            long seq = 0;
            double start = 0, runtime = 0;
            int exitval = 0, signal = 0;
            char host[256];
            if (std::sscanf(line.c_str(), "%ld\t%255s\t%lf\t%lf\t%*s\t%*s\t%d\t%d", &seq, host,
                            &start, &runtime, &exitval, &signal) != 6 ||
                seq < 1 || seq > static_cast<long>(todo.size()) || seen[seq - 1])
                continue;
            seen[seq - 1] = true;
            const std::string out = outputs + "/" + std::to_string(seq);
            const std::string output = readFile(out) + readFile(out + ".err");
            for (const char *suffix : {"", ".err", ".seq"}) unlink((out + suffix).c_str());
            const int status = signal != 0 ? 128 + signal : exitval;
            if (!settle(folder, runs[todo[seq - 1]], output, status, runtime,
                        results[todo[seq - 1]]))
                failed = true;
            else
                progress.finishedOne();
        }
        if (ended) break;
        progress.draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    unlink(jobsFile.c_str());
    unlink(jobLog.c_str());
    // Whatever parallel left of jobs that did not end (an interruption).
    for (std::size_t k = 1; k <= todo.size(); ++k)
        for (const char *suffix : {"", ".err", ".seq"})
            unlink((outputs + "/" + std::to_string(k) + suffix).c_str());
    rmdir(outputs.c_str());
    if (stopSignal != 0) return 130;
    if (failed) return 1;
    for (std::size_t k = 0; k < todo.size(); ++k)
        if (!seen[k]) {
            std::printf("zorvik-sweep: GNU parallel ended with status %d before %s ran (see its "
                        "messages above)\n",
                        parallelStatus, runs[todo[k]].name.c_str());
            return 1;
        }
    return 0;
}
