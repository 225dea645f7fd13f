// zorvik-prep's preparation: import, repair, remesh (with the edge length
// chosen, and more cells tried when the result misses even cells), centre,
// direction, write, and the report.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <vector>
#include <string>
#include <vector>

#include <unistd.h>

#include "bands/bands.h"
#include "bridge/directed.h"
#include "base/targets.h"
#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/store.h"
#include "bridge/surface_store.h"
#include "mesh/ply_augmented.h"
#include "prep/describe.h"
#include "prep/direction.h"
#include "prep/import.h"
#include "prep/prep.h"
#include "prep/remesh.h"
#include "prep/shape_error.h"
#include "prep/repair.h"
#include "zorvik-prep/stripes.h"
#include "base/progress.h"
#include "rd/paramfile.h"
#include "rd/threads.h"
#include "surface/vec3.h"
#include "common/report.h"
#include "zorvik-prep/prepare.h"

namespace {

// Even cells, as zorvik-prep promises them at its default size: an
// edge-length spread of at most 0.2, a 1st percentile of the smallest angles
// of at least 20 degrees, a shape error of at most 1% of the diagonal. A
// result that misses one is reported in one line with a cell count that
// would do, found by trying twice and four times the cells and the default
// count for the object when that is more; when none of them does, the line
// says what the most of them still misses.
constexpr double kMostSpread = 0.2;
constexpr double kLeastAngle = 20;
constexpr double kMostShapeShare = 0.01;

// What of the promise `f` (with a shape error of `shapeShare` of the
// diagonal) misses, as a list ("" when nothing).
std::string misses(const SurfaceFigures &f, double shapeShare) {
    std::string what;
    char text[128];
    const auto note = [&](const char *format, double value) {
        std::snprintf(text, sizeof text, format, value);
        what += (what.empty() ? "" : ", ") + std::string(text);
    };
    if (!(f.edgeSpread <= kMostSpread)) note("edge-length spread %.3f (over 0.2)", f.edgeSpread);
    if (!(f.minAngleP1 >= kLeastAngle))
        note("smallest angle's 1st percentile %.1f degrees (under 20)", f.minAngleP1);
    if (!(shapeShare <= kMostShapeShare)) note("shape error %.2f%% of the diagonal (over 1%%)", 100 * shapeShare);
    return what;
}

// The cells of edge length `edge` on `area`, as edgeForCells counts them.
double edgeCells(double area, double edge) { return area / (std::sqrt(3.0) / 4 * edge * edge); }

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Each phase shows its time on the progress line after a second.
using Progress = PhaseProgress;

// The report is gathered and printed at the end, so that a refused input
// prints its one line and nothing else.
std::string report;

// The share of the area of `s` that has a direction, each cell counting with
// its strength.
double directedShare(const Surface &s, const CellDirections &dirs) {
    double area = 0, directed = 0;
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        const auto &c = s.triangles[i];
        const auto &p = s.points;
        const double a = twiceArea(p[static_cast<std::size_t>(c[0])], p[static_cast<std::size_t>(c[1])],
                                   p[static_cast<std::size_t>(c[2])]);
        area += a;
        directed += a * dirs.strength[i];
    }
    return area > 0 ? directed / area : 0;
}

void row(const char *name, const char *format, double before, double after) {
    char a[64], b[64];
    std::snprintf(a, sizeof a, format, before);
    std::snprintf(b, sizeof b, format, after);
    appendLine(report, "  %-34s %14s %14s\n", name, a, b);
}

// The time of each phase, for the report's last line.
struct PhaseSeconds {
    double import = 0, repair = 0, calibrate = 0, remesh = 0, shape = 0, direction = 0, write = 0;
};

// The remeshing's edge length: --edge, the band calibration of
// --stripe-width, --cells or the default count. Sets `o.edge` and `how` (what
// set it, and the cells it asks for). Returns -1, or the exit status after
// the refusal line.
int chooseEdge(const Settings &set, const SurfaceFigures &repaired, RemeshOptions &o,
               std::string &how, PhaseSeconds &seconds) {
    std::string error;
    if (set.edge > 0) {
        o.edge = set.edge;
        how = "--edge";
    } else if (set.stripeWidth > 0) {
        // As the band measure says: an area of fewer than kMinSquares
        // squares of the width holds one or two blotches, not bands.
        if (!(repaired.area >= kMinSquares * set.stripeWidth * set.stripeWidth)) {
            char text[320];
            std::snprintf(text, sizeof text,
                          "%s: no bands %g wide fit on its area %g (%.3g squares of the "
                          "width; bands need at least %g); the widest that fit are %.3g",
                          set.input.c_str(), set.stripeWidth, repaired.area,
                          repaired.area / (set.stripeWidth * set.stripeWidth), kMinSquares,
                          std::sqrt(repaired.area / kMinSquares));
            return refuse(text);
        }
        StripeSizing sizing;
        {
            Progress progress("Finding the band width of the parameters");
            if (!edgeForStripes(set.stripeWidth, set.paramFile,
                                set.direction.empty() ? 0 : set.anisotropy, sizing, error))
                return refuse(error);
            seconds.calibrate = progress.seconds();
        }
        o.edge = sizing.edge;
        char text[256];
        std::snprintf(text, sizeof text,
                      "--stripe-width %g: bands of %.2f cells%s at p1 %g p2 %g p3 %g Dg %g Ds %g",
                      set.stripeWidth, sizing.cells,
                      sizing.anisotropy > 0 ? " across directed stripes" : "", sizing.p1,
                      sizing.p2, sizing.p3, sizing.dg, sizing.ds);
        how = text;
    } else {
        char text[128];
        if (set.cells > 0) {
            o.edge = edgeForCells(repaired.area, set.cells);
            std::snprintf(text, sizeof text, "%.0f cells asked", set.cells);
        } else {
            o.edge = defaultEdge(repaired.area, repaired.diagonal);
            const double cells = repaired.area / (std::sqrt(3.0) / 4 * o.edge * o.edge);
            if (o.edge < edgeForCells(repaired.area, kDefaultCells))
                std::snprintf(text, sizeof text,
                              "%.0f cells asked, the default for an object of this area and size",
                              cells);
            else
                std::snprintf(text, sizeof text, "%.0f cells asked, the default", kDefaultCells);
        }
        how = text;
    }
    return -1;
}

// The warning on a result that misses the object's details (`missed`): the
// results of twice and four times the cells, and of the default count for
// the object when that is more, say which count would do.
std::string moreCellsWarning(const Surface &surface, const RemeshOptions &o,
                             const SurfaceFigures &repaired, double expected,
                             const std::string &missed) {
    const double d = repaired.diagonal > 0 ? repaired.diagonal : 1;
    const double byDefault = edgeCells(repaired.area, defaultEdge(repaired.area, repaired.diagonal));
    // Twice and four times the cells, and the default count for the
    // object when that is more. Past the default too: a result at
    // the default that misses would otherwise get no count at all,
    // and only a result that misses pays for the trials.
    std::vector<double> trials{2 * expected, 4 * expected};
    if (byDefault > expected * (1 + 1e-9)) trials.push_back(byDefault);
    std::sort(trials.begin(), trials.end());
    double would = 0, tried = 0;
    std::string still;  // what the most cells tried still miss
    std::string stopped = formatLine("twice as many would pass the %.0f cells that zorvik-prep makes", kMostCells);
    std::string error;
    for (double cells : trials) {
        if (cells > kMostCells) break;
        RemeshOptions more = o;
        more.edge = edgeForCells(repaired.area, cells);
        Surface trial;
        RemeshReport r;
        if (!remeshSurface(surface, trial, more, r, error)) {
            stopped = "remeshing with more cells failed: " + error;
            break;
        }
        tried = cells;
        still = misses(measureSurface(trial), shapeError(surface, trial).largest / d);
        if (still.empty()) {
            would = cells;
            break;
        }
    }
    if (would > 0)
        return formatLine("Warning: too few cells for the object's details: %s; --cells %.0f would do\n",
                    missed.c_str(), would);
    if (tried > 0)
        return formatLine("Warning: the cells miss the object's details: %s; not even --cells %.0f would "
                    "do, which gives %s\n",
                    missed.c_str(), tried, still.c_str());
    return formatLine("Warning: the cells miss the object's details: %s; no more cells are tried: %s\n",
                missed.c_str(), stopped.c_str());
}

// The remeshing and what it reports. The remesh line names the cells made,
// which the clean-up after the move can still change: it is written with the
// rest of the remeshing's lines after that.
struct Remeshed {
    Surface result;
    RemeshOptions o;
    std::string how;      // what set the edge length, and the cells it asks for
    RemeshReport report;
    std::string warning;  // the line on a result that misses even cells or the shape, if any
    ShapeError shape;
};

// Remeshes the repaired `surface` into `r` as the settings ask. Returns -1,
// or the exit status after the refusal line.
int remesh(const Settings &set, const Surface &surface, const SurfaceFigures &repaired, Remeshed &out,
           PhaseSeconds &seconds) {
    RemeshOptions &o = out.o;
    o.creaseAngle = set.creaseAngle;
    o.iterations = set.iterations;
    if (const int status = chooseEdge(set, repaired, o, out.how, seconds); status >= 0) return status;
    const double expected = repaired.area / (std::sqrt(3.0) / 4 * o.edge * o.edge);
    if (!(expected <= kMostCells)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s: an edge length of %g would make about %.3g cells of its area %g; "
                      "at most %.0f are made",
                      set.input.c_str(), o.edge, expected, repaired.area, kMostCells);
        return refuse(text);
    }
    std::string error;
    {
        Progress progress("Remeshing");
        if (!remeshSurface(surface, out.result, o, out.report, error))
            return refuse(set.input + ": " + error);
        seconds.remesh = progress.seconds();
    }
    {
        Progress progress("Measuring the shape error");
        out.shape = shapeError(surface, out.result);
        seconds.shape = progress.seconds();
    }
    const double d = repaired.diagonal > 0 ? repaired.diagonal : 1;
    const std::string missed = misses(measureSurface(out.result), out.shape.largest / d);
    if (!missed.empty()) {
        Progress progress("Trying more cells");
        out.warning = moreCellsWarning(surface, o, repaired, expected, missed);
        seconds.remesh += progress.seconds();
    }
    return -1;
}

// The direction of --direction on the cells as they are written, found in
// the input's coordinates (where the user's axes and points were given): the
// cells moved back by `moved`. Returns -1, or the exit status after the
// refusal line.
int findDirection(const Settings &set, const Surface &result, const Vec3 &moved,
                  CellDirections &dirs, PhaseSeconds &seconds) {
    Progress progress("Finding the direction");
    Surface unmoved = result;
    for (auto &point : unmoved.points)
        for (std::size_t k = 0; k < 3; ++k) point[k] -= moved[k];
    std::vector<Vec3> vectors;
    std::string error;
    if (set.choice.kind == DirectionChoice::Field) {
        Surface carrier;
        std::vector<Vec3> carried;
        if (!hasPlyMagic(set.input.c_str()))
            return refuse(set.input + ": the field direction needs a PLY input whose vertices "
                                      "carry vx, vy, vz");
        if (!readVertexVectors(set.input.c_str(), carrier, carried, error)) return refuse(error);
        vectors = transferVectors(carrier, carried, unmoved, Vec3{0, 0, 0});
    }
    if (!cellDirections(unmoved, set.choice, &vectors, dirs, error))
        return refuse(set.input + ": " + error);
    seconds.direction = progress.seconds();
    return -1;
}

// The table of the input's and the output's figures, the shape error and the
// phases' times.
void addFigures(const Settings &set, const SurfaceFigures &before, const SurfaceFigures &after,
                const SurfaceFigures &repaired, const ShapeError &shape,
                const PhaseSeconds &seconds, Clock::time_point t) {
    appendLine(report, "  %-34s %14s %14s\n", "", "input", "output");
    row("triangles", "%.0f", static_cast<double>(before.triangles),
        static_cast<double>(after.triangles));
    row("vertices", "%.0f", static_cast<double>(before.vertices),
        static_cast<double>(after.vertices));
    row("components", "%.0f", static_cast<double>(before.components),
        static_cast<double>(after.components));
    row("boundary edges", "%.0f", static_cast<double>(before.boundaryEdges),
        static_cast<double>(after.boundaryEdges));
    row("non-manifold edges", "%.0f", static_cast<double>(before.nonManifoldEdges),
        static_cast<double>(after.nonManifoldEdges));
    row("degenerate triangles", "%.0f", static_cast<double>(before.degenerate),
        static_cast<double>(after.degenerate));
    row("mean edge length", "%.4g", before.meanEdge, after.meanEdge);
    row("edge-length spread (deviation/mean)", "%.3f", before.edgeSpread, after.edgeSpread);
    row("smallest angle, 1st percentile", "%.1f deg", before.minAngleP1, after.minAngleP1);
    row("bounding-box diagonal", "%.4g", before.diagonal, after.diagonal);
    if (set.noRemesh) {
        appendLine(report, "  shape error: none measured (not remeshed)\n");
    } else {
        const double d = repaired.diagonal > 0 ? repaired.diagonal : 1;
        appendLine(report, "  shape error, largest: %.3f%% of the diagonal (%.4g)\n", 100 * shape.largest / d,
            shape.largest);
        appendLine(report, "  shape error, mean:    %.4f%% of the diagonal (%.4g)\n", 100 * shape.mean / d,
            shape.mean);
    }
    appendLine(report, "\nTime: import %.2f s, repair %.2f s", seconds.import, seconds.repair);
    if (!set.noRemesh) {
        if (set.stripeWidth > 0) appendLine(report, ", band calibration %.2f s", seconds.calibrate);
        appendLine(report, ", remesh %.2f s, shape error %.2f s", seconds.remesh, seconds.shape);
    }
    if (!set.direction.empty()) appendLine(report, ", direction %.2f s", seconds.direction);
    appendLine(report, ", write %.2f s; total %.2f s\n", seconds.write, since(t));
}

}  // namespace

int refuse(const std::string &why) {
    std::printf("zorvik-prep: %s\n", why.c_str());
    std::fflush(stdout);
    return 1;
}

int prepare(const Settings &set) {
    const std::string output = set.output.empty() ? preparedName(set.input) : set.output;
    Clock::time_point t = Clock::now();
    PhaseSeconds seconds;

    Surface surface;
    ImportReport imported;
    std::string error;
    {
        Progress progress("Importing");
        if (!importSurface(set.input.c_str(), surface, imported, error)) return refuse(error);
        seconds.import = progress.seconds();
    }
    // The input's figures are measured on a copy, beside the repair.
    std::future<SurfaceFigures> measured =
        std::async(std::launch::async, [imported = surface] { return measureSurface(imported); });
    report += describeInputRow(set.input.c_str(), imported);

    RepairOptions repairOptions;
    repairOptions.minComponentShare = set.minShare;
    RepairCounts counts;
    {
        Progress progress("Repairing");
        if (!repairSurface(surface, repairOptions, counts, error))
            return refuse(set.input + ": " + error);
        seconds.repair = progress.seconds();
    }
    report += describeRepairRows(counts, set.minShare);

    const SurfaceFigures repaired = measureSize(surface);
    Remeshed remeshed;
    if (set.noRemesh) {
        remeshed.result = surface;
    } else if (const int status = remesh(set, surface, repaired, remeshed, seconds); status >= 0) {
        return status;
    }
    Surface &result = remeshed.result;

    Vec3 moved{0, 0, 0};
    std::string centre;
    if (set.keepPosition) {
        centre = "Centre:  kept in place (--keep-position)\n";
    } else {
        const auto shift = centreSurface(result);
        moved = {shift[0], shift[1], shift[2]};
        // Adding zero prints a zero shift as 0, not -0.
        centre = formatLine("Centre:  moved by (%g, %g, %g)\n", shift[0] + 0.0, shift[1] + 0.0, shift[2] + 0.0);
    }

    // Moved, the coordinates are rounded again as they are written: a cell
    // can come out of no area then, and is removed here.
    removeNoAreaCells(result);

    // The remesher comes near the cells asked for, not to them: the line
    // gives both.
    if (set.noRemesh) {
        appendLine(report, "Remesh:  none (--no-remesh)\n");
    } else {
        appendLine(report, "Remesh:  mean edge %g (%s; %zu cells made); %ld crease edges above %g degrees ", remeshed.o.edge,
            remeshed.how.c_str(), result.triangles.size(), remeshed.report.creaseEdges, set.creaseAngle);
        if (remeshed.report.borderEdges > 0) appendLine(report, "and %ld border edges ", remeshed.report.borderEdges);
        appendLine(report, "kept\n");
        report += remeshed.warning;
    }
    report += centre;

    CellDirections dirs;
    if (!set.direction.empty())
        if (const int status = findDirection(set, result, moved, dirs, seconds); status >= 0)
            return status;

    double weights[2] = {0, 0};
    {
        Progress progress("Writing");
        if (set.direction.empty()) {
            if (!writeSurfacePly(result, output.c_str(), error)) return refuse(error);
        } else if (!writeDirectedPly(result, dirs, set.anisotropy, output, weights, error)) {
            return refuse(error);
        }
        seconds.write = progress.seconds();
    }
    if (!set.direction.empty()) {
        const std::string asked = directionText(set.choice), here = directionText(set.choice, moved);
        appendLine(report, "Direction: %s, anisotropy %g: %.1f%% of the area directed; activator weights %.3g "
            "to %.3g\n",
            asked.c_str(), set.anisotropy, 100 * directedShare(result, dirs), weights[0],
            weights[1]);
        if (here != asked) appendLine(report, "           in the output's coordinates: --direction %s\n", here.c_str());
        appendLine(report, "Output:  %s (augmented: neighbours, weights, activator weights and normals)\n\n",
            output.c_str());
    } else {
        appendLine(report, "Output:  %s\n\n", output.c_str());
    }

    addFigures(set, measured.get(), measureSurface(result), repaired, remeshed.shape, seconds, t);
    std::fputs(report.c_str(), stdout);
    return 0;
}
