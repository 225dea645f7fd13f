// The batch run: zorvik's start-up without the window and the prompt, the
// steps, and the exports.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>

#include <sys/stat.h>

#include "bands/bands.h"
#include "bridge/direction_store.h"
#include "bridge/load.h"
#include "zorvik-batch/batch.h"
#include "bridge/offscreen.h"
#include "viewer/viewer.h"
#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "rd/stability.h"
#include "rd/threads.h"
#include "shell/shell.h"

void holdInitiators(const std::vector<BatchInitiator> &cells, bool say) {
    maxinitiators = static_cast<int>(cells.size());
    for (const BatchInitiator &c : cells) {
        const int cell = static_cast<int>(c.cell);
        if (say)
            std::printf("\tSetting cell %d as %s stripe initiator cell.\n", cell,
                    c.white ? "white" : "black");
        holdCell(cell, c.white);
    }
}

namespace {

// Start-up's mesh load: any format; a file that cannot be used ends the run
// with status 1 after its one line.
void loadAnyMeshOrEnd() {
    std::string error;
    if (loadAnyMesh(error)) return;
    std::printf("%s\n", error.c_str());
    std::exit(1);
}

// Stops the run when a level is not finite; `step` 0 is the initial state.
bool allFinite(long long step) {
    const char *species = "";
    float value = 0;
    const int cell = firstNonFinite(species, value);
    if (cell < 0) return true;
    // The progress line goes first, so the message stands on a line of its own.
    progressEnd();
    if (step == 0)
        std::printf("The initial state has %s = %f in cell %d, which is not finite: the "
                    "parameters cannot be simulated. Nothing exported.\n",
                    species, static_cast<double>(value), cell);
    else if (const StabilityBound b = stabilityBound(); !b.holds())
        std::printf("Step %lld left %s = %f in cell %d, which is not finite: the parameters "
                    "make the explicit step unstable (%s; each must be at most 2). Nothing "
                    "exported.\n",
                    step, species, static_cast<double>(value), cell, boundFigures(b).c_str());
    else
        // Within the bound the decay and diffusion of a step cannot grow:
        // what ran away is the rest (an activator outgrowing its inhibitor,
        // a diffusion rate below 0), which the bound does not cover.
        std::printf("Step %lld left %s = %f in cell %d, which is not finite: the levels ran "
                    "away with these parameters, although the explicit step's stability bound "
                    "holds (%s). Nothing exported.\n",
                    step, species, static_cast<double>(value), cell, boundFigures(b).c_str());
    return false;
}

}  // namespace

std::string framePath(const char *folder, long long step, long long last) {
    const int digits = static_cast<int>(std::to_string(last).size());
    char name[64];
    std::snprintf(name, sizeof name, "frame-%0*lld.png", digits, step);
    return std::string(folder) + "/" + name;
}

bool makeFrameFolder(const char *folder) {
    struct stat st;
    if (stat(folder, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        std::printf("The frame folder %s is not a folder.\n", folder);
        return false;
    }
    if (mkdir(folder, 0777) != 0) {
        std::printf("Cannot make the frame folder %s: %s.\n", folder, std::strerror(errno));
        return false;
    }
    return true;
}

namespace {

// The direction a grown pattern is measured against (--direction), one per
// cell.
struct MeasuredDirection {
    std::vector<std::array<double, 3>> directions;
    std::vector<double> strength;
};

// Start-up as zorvik's, without the window and the prompt: the parameters, the
// mesh, the checks of the cells asked for, the derivations, the direction and
// the model's initial state with the cells held. Also the --check report.
// Returns -1 when the run goes on, else the exit status.
int startBatch(const BatchOptions &o, char *program, MeasuredDirection &d) {
    // The parameters as zorvik takes them: its argument layout, with the mesh
    // path itself as `filename`.
    char option[] = "-p";
    char *layout[4] = {program, const_cast<char *>(o.mesh), option, const_cast<char *>(o.params)};
    readParameters(o.params != nullptr ? 4 : 2, layout);

    loadAnyMeshOrEnd();
    for (const BatchInitiator &c : o.initiators)
        if (c.cell >= nfaces) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "the initiator cell %ld is out of range: the mesh has %d cells", c.cell,
                          nfaces);
            printBatchFault(line);
            return 2;
        }
    if (o.check) {
        CheckTrial trial;
        trial.steps = o.stepsGiven ? o.steps : kCheckSteps;
        trial.initiators = o.initiators;
        return checkReport(trial);
    }
    // A pattern grows on the cells: a mesh of points only has nothing to run
    // on or export (the window still shows its empty view).
    if (nfaces == 0) {
        std::printf("Error in %s: the mesh has no cells (faces), only %d vertices; there is "
                    "nothing to grow a pattern on.\n",
                    filename, nvertices);
        return 1;
    }

    deriveMissing();
    // The direction the pattern is measured against, found before the run so
    // that one that cannot be found costs no steps.
    if (o.direction != nullptr) {
        std::string why;
        if (!storeDirections(o.direction, d.directions, d.strength, why)) {
            std::printf("Cannot find the direction %s on %s: %s.\n", o.direction, filename,
                        why.c_str());
            return 1;
        }
    }
    startModel();

    if (o.initiators.empty()) {
        maxinitiators = 0;
        std::printf("Random stripes, %lld steps.\n", o.steps);
    } else {
        holdInitiators(o.initiators);
        std::printf("Stripes from %d initiator cells, %lld steps.\n", maxinitiators, o.steps);
    }
    runningRD = 1;
    return allFinite(0) ? -1 : 3;
}

// One picture: the window's frame (on another background when asked), or the
// fitted view. A failure leaves its line in `why`.
struct Drawer {
    const BatchOptions &o;
    std::string why;
    bool operator()(const char *path) {
        if (o.view.fitted) return renderFittedPNG(path, o.width, o.height, o.view, o.background, why);
        return renderPNG(path, o.width, o.height, why, o.hasBackground ? o.background : nullptr);
    }
};

// The steps, with the time-lapse frames (the initial state, every K steps and
// the last step, each drawn as the run reaches it), then the lines on what
// grew. Returns -1 when the run goes on, else the exit status.
int growPattern(const BatchOptions &o, Drawer &draw, const MeasuredDirection &d) {
    long long frames = 0;
    auto frame = [&](long long step) {
        if (o.frames == nullptr || (step % o.every != 0 && step != o.steps)) return true;
        if (!draw(framePath(o.frames, step, o.steps).c_str())) {
            progressEnd();
            std::printf("zorvik-batch: %s\n", draw.why.c_str());
            return false;
        }
        ++frames;
        return true;
    };
    if (o.frames != nullptr && !makeFrameFolder(o.frames)) return 1;
    if (!frame(0)) return 1;
    progressStart(o.steps);
    for (long long step = 1; step <= o.steps; ++step) {
        updateConc();
        if (!allFinite(step)) return 3;
        if (!frame(step)) return 1;
        progressStep(step);
    }
    progressEnd();
    std::printf("%lld steps done.\n", o.steps);
    if (o.steps > 0) std::fputs(bandLine(measureBands()).c_str(), stdout);
    if (o.steps > 0 && o.direction != nullptr)
        std::fputs(alignmentLine(o.direction, measureAlignment(d.directions, d.strength)).c_str(),
                   stdout);
    if (o.frames != nullptr) std::printf("%lld frames written to %s.\n", frames, o.frames);
    return -1;
}

// The exports of the grown pattern: -e, --ply and --png. Returns the exit
// status.
int writeExports(const BatchOptions &o, Drawer &draw) {
    if (o.pattern != nullptr) {
        const int err = writeConc(o.pattern);
        if (err != 0) {
            std::printf("zorvik-batch: cannot write %s: %s\n", o.pattern, std::strerror(err));
            return 1;
        }
        std::printf("Concentration levels exported to %s.\n", o.pattern);
    }
    if (o.coloured != nullptr) {
        if (!writeColouredPly(o.coloured, initiators, maxinitiators)) return 1;
        std::printf("Coloured mesh written to %s.\n", o.coloured);
    }
    if (o.picture != nullptr) {
        if (!draw(o.picture)) {
            std::printf("zorvik-batch: %s\n", draw.why.c_str());
            return 1;
        }
        std::printf("Picture written to %s.\n", o.picture);
    }
    return 0;
}

}  // namespace

int runBatch(int argc, char **argv) {
    BatchOptions o;
    std::string fault;
    if (!parseBatchOptions(argc, argv, o, fault)) {
        printBatchFault(fault);
        return 2;
    }
    if (o.help) {
        printBatchHelp();
        return 0;
    }
    if (o.version) {
        printBatchVersion();
        return 0;
    }
    if (const int status = checkBatchTargets(o); status >= 0) return status;
    setStepThreads(o.threads);

    MeasuredDirection direction;
    if (const int status = startBatch(o, argv[0], direction); status >= 0) return status;
    // The view of the frames and the picture; drawing leaves it as it is. A
    // fitted view (auto) uses none of it.
    if (o.hasView && !o.view.fitted) {
        xangle = o.view.look[0];
        yangle = o.view.look[1];
        zangle = o.view.look[2];
        zoom = o.view.look[3];
        atX = o.view.look[4];
        atY = o.view.look[5];
    }
    Drawer draw{o, {}};
    if (const int status = growPattern(o, draw, direction); status >= 0) return status;
    return writeExports(o, draw);
}
