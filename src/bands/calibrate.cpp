// The calibration run: random stripes grown on an even sphere in a child
// process, whose band width in cells comes back through a pipe.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bands/bands.h"
#include "mesh/derive.h"
#include "mesh/store.h"
#include "mesh/surface_store.h"
#include "rd/rd.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// What the child sends back: plain bytes of one struct through the pipe.
struct Report {
    int ok = 0;
    char why[200] = {};
    BandCalibration c;
};

// Band width over the cells whose centre lies in each of the eight octants
// about the mesh's centre, with the whole mesh's threshold: each border edge
// counts half in the octant of each of its two cells. Returns the coefficient
// of variation of the eight widths (0 when an octant has no border).
double octantSpread(const BandFigures &f) {
    double lowc[3] = {INFINITY, INFINITY, INFINITY}, highc[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int v = 0; v < nvertices; ++v)
        for (int k = 0; k < 3; ++k) {
            lowc[k] = std::fmin(lowc[k], vertices[v][k]);
            highc[k] = std::fmax(highc[k], vertices[v][k]);
        }
    double area[8] = {}, border[8] = {};
    auto octant = [&](int i) {
        int o = 0;
        for (int k = 0; k < 3; ++k) {
            const double c = (static_cast<double>(vertices[faces[i][0]][k]) +
                              vertices[faces[i][1]][k] + vertices[faces[i][2]][k]) / 3;
            if (c > (lowc[k] + highc[k]) / 2) o |= 1 << k;
        }
        return o;
    };
    auto length = [](int a, int b) {
        double s = 0;
        for (int k = 0; k < 3; ++k) {
            const double d = static_cast<double>(vertices[a][k]) - vertices[b][k];
            s += d * d;
        }
        return std::sqrt(s);
    };
    for (int i = 0; i < nfaces; ++i) {
        const int o = octant(i);
        const int *c = faces[i];
        double u[3], w[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = static_cast<double>(vertices[c[1]][k]) - vertices[c[0]][k];
            w[k] = static_cast<double>(vertices[c[2]][k]) - vertices[c[0]][k];
        }
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        area[o] += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        const bool light = activator[i] > f.threshold;
        for (int k = 0; k < 3; ++k) {
            const int j = neighbours[i][k];
            if (j == i || light == (activator[j] > f.threshold)) continue;
            // The shared side: the two corners of i that j also has.
            int shared[3], m = 0;
            for (int a = 0; a < 3; ++a)
                if (c[a] == faces[j][0] || c[a] == faces[j][1] || c[a] == faces[j][2])
                    shared[m++] = c[a];
            if (m == 2) border[o] += length(shared[0], shared[1]) / 2;
        }
    }
    double sum = 0, squares = 0;
    for (int o = 0; o < 8; ++o) {
        if (!(border[o] > 0)) return 0;
        const double w = area[o] / border[o];
        sum += w;
        squares += w * w;
    }
    const double mean = sum / 8;
    return std::sqrt(std::fmax(0.0, squares / 8 - mean * mean)) / mean;
}

// The band width the calibration asks for: the width, or with a direction
// the width across the stripes.
BandFigures measured(const CalibrationDirection *direction) {
    BandFigures f = measureBands();
    if (direction == nullptr || !f.bands) return f;
    const AlignmentFigures a = measureAlignment(direction->dir, direction->strength);
    if (!a.bands) {
        f.bands = false;
        f.why = a.why;
        return f;
    }
    f.width = a.width;
    f.cells = a.cells;
    return f;
}

// The child's whole work; the store is its own copy.
Report runInChild(const Surface &sphere, const CalibrationDirection *direction) {
    Report report;
    if (filename == nullptr) filename = "the calibration sphere";
    storeSurface(sphere);
    findNeighbours();
    if (direction != nullptr) directWeights(direction->dir, direction->strength, direction->anisotropy);
    maxinitiators = 0;
    initiatorindex = 0;
    setStart();
    runningRD = 1;
    const long steps = kCalibrationSteps, early = 3 * steps / 4;
    double earlyWidth = 0;
    for (long step = 1; step <= steps; ++step) {
        updateConc();
        if (step == early) {
            const BandFigures e = measured(direction);
            earlyWidth = e.bands ? e.width : 0;
        }
    }
    const BandFigures f = measured(direction);
    report.c.steps = steps;
    report.c.sphereCells = nfaces;
    report.c.meanEdge = f.meanEdge;
    report.c.lightShare = f.lightShare;
    if (!f.bands) {
        std::snprintf(report.why, sizeof report.why, "after %ld steps on the sphere %s", steps,
                      f.why.c_str());
        return report;
    }
    report.ok = 1;
    report.c.cells = f.cells;
    report.c.spread = octantSpread(f);
    report.c.drift = earlyWidth > 0 ? std::fabs(f.width - earlyWidth) / f.width : 1;
    return report;
}

// The last line the child wrote that says something, less its newline.
std::string lastLine(std::FILE *messages) {
    if (messages == nullptr) return "";
    std::rewind(messages);
    std::string line, last;
    for (int c; (c = std::fgetc(messages)) != EOF;) {
        if (c != '\n') {
            if (line.size() < 400) line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty()) last = line;
        line.clear();
    }
    return line.empty() ? last : line;
}

}  // namespace

bool calibrateBands(const Surface &evenSphere, BandCalibration &out, std::string &why,
                    const CalibrationDirection *direction) {
    const auto start = std::chrono::steady_clock::now();
    int fds[2];
    if (pipe(fds) != 0) {
        why = std::string("no pipe for the calibration run: ") + std::strerror(errno);
        return false;
    }
    // The child's messages go to a scratch file, so that the line of a run
    // that stops can be handed on.
    std::FILE *messages = std::tmpfile();
    // Whatever the caller has buffered must not be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        why = std::string("no process for the calibration run: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        if (messages != nullptr) std::fclose(messages);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const int sink = messages != nullptr ? fileno(messages) : open("/dev/null", O_WRONLY);
        if (sink >= 0) dup2(sink, STDOUT_FILENO);
#ifdef _OPENMP
        // The caller may have started OpenMP threads, which do not survive a
        // fork; one thread needs none.
        omp_set_num_threads(1);
#endif
        const Report report = runInChild(evenSphere, direction);
        const char *p = reinterpret_cast<const char *>(&report);
        std::size_t left = sizeof report;
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) _exit(2);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    Report report;
    char *p = reinterpret_cast<char *>(&report);
    std::size_t got = 0;
    while (got < sizeof report) {
        const ssize_t n = read(fds[0], p + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "the calibration run on the sphere failed";
        if (WIFEXITED(status))
            why += " (status " + std::to_string(WEXITSTATUS(status)) + ")";
        else if (WIFSIGNALED(status))
            why += " (signal " + std::to_string(WTERMSIG(status)) + ")";
        const std::string last = lastLine(messages);
        if (!last.empty()) why += ": " + last;
        if (messages != nullptr) std::fclose(messages);
        return false;
    }
    if (messages != nullptr) std::fclose(messages);
    report.c.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out = report.c;
    if (report.ok == 0) {
        why.assign(report.why, strnlen(report.why, sizeof report.why));
        return false;
    }
    return true;
}
