/*
 * Runs child programs over pipes and drives a virtual X server on behalf of tests. The Proc that
 * start returns holds the descriptors and collected text that the other calls share. pump does the
 * reading of both output pipes, and waitFor and finish call it in a loop until their condition or
 * the deadline is met; run chains start, send and finish. On the X side, startX fills the display
 * string, xrun puts it before a shell command, and xkey is built on xrun.
 */
#include "proc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char **environ;

namespace testproc {

namespace {

// Seconds on the steady clock, so setting the system time cannot shorten or stretch a wait; only
// differences between two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Reads whatever is available on out/err within `ms`; returns false once both
// are closed.
bool pump(Proc &p, int ms) {
    pollfd fds[2];
    int n = 0;
    // Closed pipes are left out, so a slot in fds does not tell which stream it is; the descriptor
    // is compared with p.out below instead.
    if (p.out >= 0) fds[n++] = {p.out, POLLIN, 0};
    if (p.err >= 0) fds[n++] = {p.err, POLLIN, 0};
    if (n == 0) return false;
    // A time-out and a poll error both count as "still open", so each caller must keep its own
    // deadline.
    if (poll(fds, n, ms) <= 0) return true;
    for (int i = 0; i < n; ++i) {
        // POLLHUP has to lead to a read too: that read returns the remaining data or the 0 that
        // marks the end.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        bool isOut = fds[i].fd == p.out;
        if (got > 0) {
            (isOut ? p.outText : p.errText).append(buf, static_cast<size_t>(got));
        } else {
            close(fds[i].fd);
            (isOut ? p.out : p.err) = -1;
        }
    }
    // True even if this call closed the last pipe; the next call reports it.
    return true;
}

}  // namespace

Proc start(const std::vector<std::string> &argv, const std::string &cwd,
           const std::vector<std::string> &env) {
    int inP[2], outP[2], errP[2];
    if (pipe(inP) || pipe(outP) || pipe(errP)) std::abort();
    Proc p;
    p.pid = fork();
    if (p.pid == 0) {
        dup2(inP[0], 0);
        dup2(outP[1], 1);
        dup2(errP[1], 2);
        // Were the child to keep inP[1], its own standard input would never reach its end.
        for (int fd : {inP[0], inP[1], outP[0], outP[1], errP[0], errP[1]}) close(fd);
        // _exit skips the exit handlers and buffered output that the fork copied from the test.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // putenv keeps the pointer it is given, hence the copy that is not freed.
        for (const auto &e : env) putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path; 127 reports that it could not be
        // started.
        execv(args[0], args.data());
        _exit(127);
    }
    // With the child's ends still open here, reads of its output would never see the end.
    close(inP[0]);
    close(outP[1]);
    close(errP[1]);
    p.in = inP[1];
    p.out = outP[0];
    p.err = errP[0];
    // Writing to a child that has ended now makes write fail, which send handles, instead of
    // killing the test.
    signal(SIGPIPE, SIG_IGN);
    return p;
}

void send(Proc &p, const std::string &text) {
    size_t done = 0;
    while (p.in >= 0 && done < text.size()) {
        // A pipe may take only part of the text, so done marks where the next write resumes.
        ssize_t w = write(p.in, text.data() + done, text.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
}

void closeInput(Proc &p) {
    if (p.in >= 0) close(p.in);
    // The -1 makes a second call harmless and stops send from writing.
    p.in = -1;
}

namespace {

// Every wait here is a guard against a program that hangs, never a measure
// of speed: one that is met ends at once, so a floor costs nothing, and
// keeps a slow or loaded machine (a sanitizer build, a processor slow at
// some arithmetic) from failing a test that only took longer.
constexpr double kLeastWait = 120;

// A request for 60 s gives 120 s from now, one for 300 s stays 300 s.
double deadline(double seconds) { return now() + std::max(seconds, kLeastWait); }

}  // namespace

bool waitFor(Proc &p, const std::string &needle, double seconds) {
    double end = deadline(seconds);
    while (p.outText.find(needle) == std::string::npos) {
        if (now() > end) return false;
        // Once both pipes are closed nothing more can arrive, so the wait fails at once rather
        // than at the deadline.
        if (!pump(p, 50) && p.outText.find(needle) == std::string::npos) return false;
    }
    return true;
}

int finish(Proc &p, double seconds) {
    double end = deadline(seconds);
    // A child that reads its input to the end would otherwise never finish.
    closeInput(p);
    int st = 0;
    for (;;) {
        // Reading between the checks keeps the child from blocking on a full pipe.
        pump(p, 20);
        pid_t w = waitpid(p.pid, &st, WNOHANG);
        if (w == p.pid) break;
        if (now() > end) {
            kill(p.pid, SIGKILL);
            // Reaps the killed child, so no zombie stays behind.
            waitpid(p.pid, &st, 0);
            p.status = -1;
            return -1;
        }
    }
    // Text written just before the exit can still be in the pipes.
    while (pump(p, 100)) {
    }
    // An exit with 3 gives 3, an end by signal 9 gives 137.
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return p.status;
}

int run(const std::vector<std::string> &argv, const std::string &input, std::string &out,
        std::string &err, const std::string &cwd, double seconds) {
    Proc p = start(argv, cwd);
    send(p, input);
    int st = finish(p, seconds);
    out = p.outText;
    err = p.errText;
    return st;
}

XServer startX() {
    XServer x;
    int fds[2];
    if (pipe(fds)) return x;
    x.pid = fork();
    if (x.pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // The write end stays open across the exec, and Xvfb learns its number from this text.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    // If Xvfb dies early, read now returns 0 and ends the loop before its 20 s are over.
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    double end = now() + 20;
    while (now() < end && number.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buf[32];
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0) break;
        number.append(buf, static_cast<size_t>(got));
    }
    close(fds[0]);
    // Without the line end the number may be cut short, so the server is stopped and display stays
    // empty.
    if (number.find('\n') == std::string::npos) {
        stopX(x);
        return x;
    }
    x.display.assign(1, ':');
    // "99\n" becomes ":99".
    x.display.append(number, 0, number.find('\n'));
    return x;
}

void stopX(XServer &x) {
    // kill with pid -1 would signal every process the test may signal.
    if (x.pid > 0) {
        kill(x.pid, SIGTERM);
        waitpid(x.pid, nullptr, 0);
    }
    x.pid = -1;
}

int xrun(const XServer &x, const std::string &command, std::string *out) {
    std::string line = "DISPLAY=" + x.display + " " + command;
    std::FILE *p = popen(line.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, got);
    int st = pclose(p);
    if (out) *out = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int xkey(const XServer &x, const std::string &key) {
    std::string id;
    if (xrun(x, "timeout 20 xdotool search --sync --onlyvisible --name '^Quillmere$' 2>/dev/null",
             &id) != 0)
        return 1;
    // Several windows may match; the first line's id is used.
    id = id.substr(0, id.find('\n'));
    // The program acts on the press; a key that ends it (quit) takes the
    // window away before the release, so only the press decides success.
    int status = xrun(x, "timeout 20 xdotool mousemove --window " + id + " 5 5 keydown " + key);
    xrun(x, "timeout 20 xdotool keyup " + key + " >/dev/null 2>&1");
    return status;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string tempDir() {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zorvik-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    return buf.data();
}

}  // namespace testproc
