// The calibration run: random stripes grown on an even sphere in a child
// process, whose band width in cells comes back through a pipe.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bands/bands.h"
#include "bridge/directed.h"
#include "base/child.h"
#include "mesh/derive.h"
#include "mesh/store.h"
#include "bridge/surface_store.h"
#include "rd/rd.h"
#include "rd/stability.h"
#include "rd/threads.h"
#include "surface/vec3.h"

namespace {

// The calibration takes seconds; a run still going after this long is stuck.
constexpr double kCalibrationSeconds = 600;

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
    auto at = [](int v) { return Vec3{vertices[v][0], vertices[v][1], vertices[v][2]}; };
    auto length = [&at](int a, int b) { return distance(at(a), at(b)); };
    for (int i = 0; i < nfaces; ++i) {
        const int o = octant(i);
        const int *c = faces[i];
        area[o] += twiceArea(at(c[0]), at(c[1]), at(c[2])) / 2;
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

// The child's whole work; the store is its own copy.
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
        // Levels that stopped being finite stay so; stepping on would only
        // take long (arithmetic on infinities is slow on some processors).
        const char *species = "";
        float value = 0;
        if (const int cell = firstNonFinite(species, value); cell >= 0) {
            std::snprintf(report.why, sizeof report.why,
                          "at step %ld on the sphere %s = %g in cell %d, which is not finite",
                          step, species, static_cast<double>(value), cell);
            return report;
        }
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

}  // namespace

bool calibrateBands(const Surface &evenSphere, BandCalibration &out, std::string &why,
                    const CalibrationDirection *direction) {
    // Parameters that cannot be run are told without a run.
    if (why = parametersFault(); !why.empty()) return false;
    const auto start = std::chrono::steady_clock::now();
    ChildRequest request;
    request.capture = true;  // the child's messages: the last one is handed on
    request.seconds = kCalibrationSeconds;
    request.work = [&evenSphere, direction](int answer) {
        // The caller's step threads, if it started any, do not survive the
        // fork; one thread needs none.
        if (stepThreadsStarted()) setStepThreads(1);
        const Report report = runInChild(evenSphere, direction);
        return writeAll(answer, &report, sizeof report) ? 0 : 2;
    };
    const ChildResult child = runChild(request);
    if (!child.started) {
        why = std::string("no process for the calibration run: ") + std::strerror(child.startError);
        return false;
    }
    Report report;
    if (!child.succeeded() || child.answer.size() != sizeof report) {
        why = "the calibration run on the sphere failed";
        if (child.late)
            why += " (still at it after " + std::to_string(static_cast<int>(kCalibrationSeconds)) +
                   " s, stopped)";
        else if (child.signal != 0)
            why += " (signal " + std::to_string(child.signal) + ")";
        else
            why += " (status " + std::to_string(child.exitCode) + ")";
        const std::string last = lastLine(child.output);
        if (!last.empty()) why += ": " + last.substr(0, 400);
        return false;
    }
    std::memcpy(&report, child.answer.data(), sizeof report);
    report.c.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out = report.c;
    if (report.ok == 0) {
        why.assign(report.why, strnlen(report.why, sizeof report.why));
        return false;
    }
    return true;
}
