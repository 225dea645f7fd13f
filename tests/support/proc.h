// Drives a real program from a test: its standard input is a pipe we write to,
// its standard output and error are pipes we read, with time limits on every
// wait so a stuck program fails the test instead of hanging it.
#ifndef ZORVIK_TEST_PROC_H
#define ZORVIK_TEST_PROC_H

#include <string>
#include <vector>

namespace testproc {

struct Proc {
    int pid = -1;
    int in = -1;    // write end of the child's standard input
    int out = -1;   // read end of the child's standard output
    int err = -1;   // read end of the child's standard error
    std::string outText;  // everything read from standard output so far
    std::string errText;  // everything read from standard error so far
    int status = -1;      // exit status once reaped (128 + signal when killed)
};

// Starts argv[0] with argv, in directory cwd (empty: the current one), with
// extra environment entries "NAME=value" added to the test's own.
Proc start(const std::vector<std::string> &argv, const std::string &cwd = "",
           const std::vector<std::string> &env = {});

// Writes text to the child's standard input.
void send(Proc &p, const std::string &text);
// Closes the child's standard input (end of input).
void closeInput(Proc &p);

// Every time limit below is a guard against a hang, raised to at least
// 120 s whatever is asked: a condition that is met ends the wait at once.

// Reads standard output until it contains `needle` (searching from the start
// of all output) or the time runs out; returns whether it was found.
bool waitFor(Proc &p, const std::string &needle, double seconds);

// Waits for the child to end, reading all of its output; kills it when the
// time runs out. Returns the exit status (or 128 + signal), -1 on time-out.
int finish(Proc &p, double seconds);

// Runs a program to the end with the given standard input; returns the status
// and fills out/err.
int run(const std::vector<std::string> &argv, const std::string &input, std::string &out,
        std::string &err, const std::string &cwd = "", double seconds = 60);

// A private virtual X server (Xvfb), started by a test and stopped by it.
struct XServer {
    int pid = -1;
    std::string display;  // ":N", empty when the server did not start
};
// Starts Xvfb on a free display (it picks one and tells us when it is ready).
XServer startX();
void stopX(XServer &x);

// Runs a shell command line with DISPLAY set to the server's; returns its
// exit status and fills `out` with its standard output.
int xrun(const XServer &x, const std::string &command, std::string *out = nullptr);

// Presses a key (xdotool's name for it) in the program window titled
// "Quillmere", as a user would: waits until the window is mapped, moves the
// pointer into it (the window under the pointer has the keyboard when no
// window manager runs) and types. Returns xdotool's status (0 on success).
int xkey(const XServer &x, const std::string &key);

// Reads a whole file; empty when it cannot be read.
std::string slurp(const std::string &path);

// A fresh empty directory under the system's temporary folder.
std::string tempDir();

}  // namespace testproc

#endif
