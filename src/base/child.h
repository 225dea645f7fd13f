// Child processes: one runner for every program that starts one. A child is
// either another program (an argument vector, exec'd) or a function of this
// program run in a fork, which hands its answer back through a pipe. The
// runner gives the child its standard streams, a working folder and
// environment, a time limit and a memory limit, and reports how it ended:
// its exit status or signal, what it wrote, and its last line.
#ifndef ZORVIK_BASE_CHILD_H
#define ZORVIK_BASE_CHILD_H

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ChildRequest {
    // What runs: `argv` (argv[0] the program's path) when `work` is empty;
    // otherwise `work`, in a fork of this process, with the write end of the
    // answer pipe; its result is the child's exit status.
    std::vector<std::string> argv;
    std::function<int(int answer)> work;

    // Standard output and error: captured into ChildResult::output and
    // ::errors (`capture`), or both sent to `outputFd` when it is not -1, or
    // inherited. Standard input is /dev/null.
    bool capture = false;
    int outputFd = -1;

    const char *cwd = nullptr;                                // working folder, or this one
    std::vector<std::pair<std::string, std::string>> env;     // set in the child
    bool endWithParent = false;  // the child gets SIGTERM when this process dies
    // A program that cannot be started writes "cannot start <program>:
    // <reason>" on the child's standard output, after this prefix.
    std::string startFaultPrefix;

    // The child is killed (SIGKILL) when it has not ended after this many
    // seconds; 0: no limit.
    double seconds = 0;
    // The child's address space may grow by this share of the machine's
    // memory beyond what it maps at the start (0: no limit), so that a child
    // that would take it all fails an allocation instead. Not applied under
    // AddressSanitizer, whose shadow memory is mapped address space.
    double memoryShare = 0;
};

struct ChildResult {
    bool started = false;  // false: no pipe or no process (`startError` says why)
    int startError = 0;
    bool late = false;     // killed at the time limit
    int exitCode = -1;     // the exit status, when it exited
    int signal = 0;        // the signal that ended it, when one did
    std::string output;    // standard output, when captured
    std::string errors;    // standard error, when captured
    std::string answer;    // what `work` wrote on its answer pipe

    // The exit status as a shell reports it: exitCode, or 128 + signal.
    int status() const { return signal != 0 ? 128 + signal : exitCode; }
    // Whether it exited with status 0 in time.
    bool succeeded() const { return started && !late && signal == 0 && exitCode == 0; }
};

// Starts the child, collects its streams and answer until it ends or its time
// runs out, and waits for it. Interrupted calls are retried. Whatever this
// process has buffered on its stdio streams is flushed first, so that a fork
// does not write it twice.
ChildResult runChild(const ChildRequest &request);

// Starts the child and returns at once: its pid, or -1 with errno set. For a
// caller that runs several children and waits for them itself (waitpid);
// `capture`, `seconds` and the answer pipe are not available here.
pid_t startChild(const ChildRequest &request);

// The exit status of a waitpid status as a shell reports it: the status, or
// 128 + the signal.
int exitStatus(int wstatus);

// The last line of `text` that holds more than blanks, less its line end;
// empty when there is none.
std::string lastLine(const std::string &text);

// Writes all of `size` bytes to `fd`, retrying interrupted and partial
// writes. Returns false when the write fails.
bool writeAll(int fd, const void *data, std::size_t size);

#endif
