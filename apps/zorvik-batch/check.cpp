// The mesh health report of --check: what the mesh is made of, what would stop
// a run on it, and whether the parameters keep the explicit step stable.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bands/bands.h"
#include "zorvik-batch/batch.h"
#include "mesh/derive.h"
#include "mesh/store.h"
#include "bridge/surface_store.h"
#include "rd/rd.h"
#include "rd/stability.h"
#include "surface/edges.h"
#include "surface/surface.h"
#include "surface/vec3.h"

namespace {

// Weights read back from an ascii file carry six digits: their sums are 3
// within a few units of the sixth.
constexpr double kWeightSumTolerance = 1e-4;

bool sameCorners(int a, int b) {
    int x[3] = {faces[a][0], faces[a][1], faces[a][2]};
    int y[3] = {faces[b][0], faces[b][1], faces[b][2]};
    std::sort(x, x + 3);
    std::sort(y, y + 3);
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

// The distance between vertices a and b of the store.
double distance(int a, int b) {
    const auto at = [](int v) { return Vec3{vertices[v][0], vertices[v][1], vertices[v][2]}; };
    return ::distance(at(a), at(b));
}

// The bound says nothing of the reaction, so the run itself is tried: the
// steps asked from the initial state, with the cells held that the run would
// hold, stopping at the first level that is not finite. Returns that step, or
// 0 when every level stayed finite; says which in the "trial run" row.
template <typename Line>
long long trialRun(const CheckTrial &trial, const Line &line) {
    if (trial.steps <= 0) {
        line("trial run", "none (-n 0)");
        return 0;
    }
    setStart();
    maxinitiators = 0;
    if (!trial.initiators.empty()) holdInitiators(trial.initiators, false);
    runningRD = 1;
    const std::string what = std::to_string(trial.steps) +
                             (trial.initiators.empty() ? " steps of random stripes"
                                                       : " steps from " +
                                                             std::to_string(maxinitiators) +
                                                             " initiator cells");
    progressStart(trial.steps);
    for (long long step = 1; step <= trial.steps; ++step) {
        updateConc();
        const char *species = "";
        float value = 0;
        if (const int cell = firstNonFinite(species, value); cell >= 0) {
            progressEnd();
            char b[200];
            std::snprintf(b, sizeof b, "of %s: step %lld left %s = %g in cell %d, not finite",
                          what.c_str(), step, species, static_cast<double>(value), cell);
            line("trial run", b);
            std::printf("  the levels ran away within the stability bound: the bound covers the "
                        "step's decay and diffusion, not the growth of the reaction.\n");
            return step;
        }
        progressStep(step);
    }
    progressEnd();
    line("trial run", what + ": every level stayed finite");
    return 0;
}

}  // namespace

void measureMesh(MeshHealth &h) {
    h = MeshHealth();
    h.vertices = nvertices;
    h.cells = nfaces;

    // A cell has no area by the surface rule, relative to the size of the
    // object: the bounding box of the points that cells use.
    const auto point = [](int v) { return Vec3{vertices[v][0], vertices[v][1], vertices[v][2]}; };
    Vec3 low{}, high{};
    bool first = true;
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = point(faces[i][k]);
            for (int a = 0; a < 3; ++a) {
                low[a] = first ? p[a] : std::min(low[a], p[a]);
                high[a] = first ? p[a] : std::max(high[a], p[a]);
            }
            first = false;
        }
    const double diagonal = ::distance(low, high);

    std::vector<std::array<int, 3>> cells(static_cast<std::size_t>(nfaces));
    for (int i = 0; i < nfaces; ++i) {
        const int *c = faces[i];
        cells[static_cast<std::size_t>(i)] = {c[0], c[1], c[2]};
        const bool repeated = c[0] == c[1] || c[0] == c[2] || c[1] == c[2];
        if (repeated)
            ++h.degenerateCells;
        else if (hasNoArea(point(c[0]), point(c[1]), point(c[2]), diagonal))
            ++h.zeroAreaCells;
    }
    // Each distinct pair of corners once: a repeated corner gives no side
    // from a vertex to itself.
    const std::vector<Side> sides = sortedSides(cells);
    cells = {};

    std::vector<int> parent(static_cast<std::size_t>(nfaces));
    for (int i = 0; i < nfaces; ++i) parent[static_cast<std::size_t>(i)] = i;
    std::vector<char> onBoundary(static_cast<std::size_t>(nfaces), 0);
    for (std::size_t s = 0; s < sides.size();) {
        std::size_t e = s + 1;
        while (e < sides.size() && sides[e].first == sides[s].first) ++e;
        const std::size_t n = e - s;
        if (n == 1) {
            ++h.boundaryEdges;
            onBoundary[static_cast<std::size_t>(sides[s].second)] = 1;
        } else if (n > 2 || sameCorners(sides[s].second, sides[s + 1].second)) {
            ++h.nonManifoldEdges;
        }
        for (std::size_t t = s + 1; t < e; ++t) joinComponents(parent, sides[s].second, sides[t].second);
        const double length = distance(edgeLow(sides[s].first), edgeHigh(sides[s].first));
        if (h.edges == 0 || length < h.minEdge) h.minEdge = length;
        if (h.edges == 0 || length > h.maxEdge) h.maxEdge = length;
        ++h.edges;
        s = e;
    }
    for (int i = 0; i < nfaces; ++i) {
        if (componentRoot(parent, i) == i) ++h.components;
        h.boundaryCells += onBoundary[static_cast<std::size_t>(i)];
    }
}

namespace {

// One row of the report: a label and its value.
void reportLine(const char *label, const std::string &value) {
    std::printf("  %-20s %s\n", label, value.c_str());
}

std::string figure(double x) {
    char b[48];
    std::snprintf(b, sizeof b, "%g", x);
    return std::string(b);
}

// The rows on the mesh itself: counts, edges, evenness and angles.
void meshRows(const MeshHealth &h) {
    reportLine("vertices", std::to_string(h.vertices));
    reportLine("cells", std::to_string(h.cells));
    reportLine("components", std::to_string(h.components));
    reportLine("boundary edges", std::to_string(h.boundaryEdges) + " (" +
                                     std::to_string(h.boundaryCells) +
                                     " cells get no-flux self slots)");
    reportLine("non-manifold edges", std::to_string(h.nonManifoldEdges));
    reportLine("degenerate cells", std::to_string(h.degenerateCells));
    reportLine("zero-area cells", std::to_string(h.zeroAreaCells));
    if (h.zeroAreaCells > 0)
        std::printf("  cells of no area: their corners lie on one line (or at one point) as far as "
                    "the coordinates tell, so their normals and angles mean nothing; zorvik-prep "
                    "removes such cells.\n");
    reportLine("edges", std::to_string(h.edges));
    reportLine("edge lengths",
               h.edges > 0 ? figure(h.minEdge) + " to " + figure(h.maxEdge) : std::string("-"));
    const SurfaceFigures even = measureSurface(storedSurface());
    char evenness[96];
    std::snprintf(evenness, sizeof evenness, "%.3f (deviation / mean)", even.edgeSpread);
    reportLine("edge-length spread", h.edges > 0 ? evenness : "-");
    std::snprintf(evenness, sizeof evenness, "%.1f degrees (1st percentile over cells)",
                  even.minAngleP1);
    reportLine("smallest angle", h.cells > 0 ? evenness : "-");
    if (h.edges > 0 && even.edgeSpread > kUnevenSpread)
        std::printf("  uneven cells: an edge-length spread above %.2f makes the bands visibly "
                    "wider on large cells than on small ones; zorvik-prep remeshes the object "
                    "into even cells.\n",
                    kUnevenSpread);
}

// The rows on the diffusion and activator weights (derived in memory when the
// file lacked them), or a dash when the mesh cannot have them.
void weightRows(bool usable) {
    if (!usable) {
        reportLine("diffusion weights", "- (not derived)");
        return;
    }
    double lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            lo = std::fmin(lo, static_cast<double>(diffusion[i][k]));
            hi = std::fmax(hi, static_cast<double>(diffusion[i][k]));
        }
    reportLine("diffusion weights", figure(lo) + " to " + figure(hi));
    if (gdiffusion == nullptr) return;
    // The bound below holds for positive weights that sum to 3 per cell.
    double glo = INFINITY, ghi = -INFINITY, worstSum = 0;
    for (int i = 0; i < nfaces; ++i) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const double w = gdiffusion[i][k];
            glo = std::fmin(glo, w);
            ghi = std::fmax(ghi, w);
            sum += w;
        }
        worstSum = std::fmax(worstSum, std::fabs(sum - 3));
    }
    reportLine("activator weights", figure(glo) + " to " + figure(ghi) +
                                        " (activator_weighting, for g1 and g2)");
    if (!(glo > 0) || !(worstSum <= kWeightSumTolerance))
        std::printf("  warning: the activator weights are not all positive with a sum of "
                    "3 per cell (lowest %g, a sum off by %g), so the stability bound "
                    "below does not hold for them.\n",
                    glo, worstSum);
}

// The row on the stability bound and the warnings on the parameters; adds
// what makes them unrunnable to `faults`.
void parameterRows(std::vector<std::string> &faults) {
    // The bound covers the step's decay and diffusion only: within it the
    // reaction can still run away, which only a run shows.
    const StabilityBound bound = stabilityBound();
    reportLine("stability bound", boundFigures(bound) + " (each at most 2)");
    if (!bound.holds()) {
        std::printf("  warning: %s exceeds 2, so the explicit step is unstable with these "
                    "parameters and the levels will blow up.\n",
                    !(bound.g <= 2) && !(bound.s <= 2) ? "both bounds"
                    : !(bound.g <= 2)                  ? "speed x (p1 + 6 Dg)"
                                                       : "speed x (p3 + 6 Ds)");
        faults.push_back("the explicit step is unstable with these parameters");
    }

    // The run starts from the steady state; parameters for which it is not
    // finite (p1 or p2 zero, a parameter that is not a finite number) blow up
    // at the first step whatever the mesh.
    float g0 = 0, r0 = 0;
    startLevels(g0, r0);
    bool startsFinite = std::isfinite(g0) && std::isfinite(r0) && r0 != 0;
    for (const float p : {p1, p2, p3, Dg, Ds}) startsFinite = startsFinite && std::isfinite(p);
    if (!startsFinite) {
        std::printf("  warning: the run starts from g = p2 / (2 p1) = %g and r = 0.02 g^3 / p2 = "
                    "%g, which must be finite with r not 0 (p1 and p2 not 0, every parameter a "
                    "finite number), so the levels are not finite from the first step.\n",
                    static_cast<double>(g0), static_cast<double>(r0));
        faults.push_back("no finite start with these parameters");
    }
}

}  // namespace

int checkReport(const CheckTrial &trial) {
    MeshHealth h;
    measureMesh(h);

    // What start-up would refuse: the derivations need three distinct corners
    // per cell, and deriving neighbours needs every edge shared by at most two
    // cells that are not copies of each other.
    std::vector<std::string> faults;
    if (nfaces == 0) faults.push_back("it has no cells");
    const bool derivesNeighbours = plyHasNeighbs == 0;
    const bool derivesWeights = plyHasNeighbs != 0 && plyHasDiff == 0;
    if (h.degenerateCells > 0 && (derivesNeighbours || derivesWeights))
        faults.push_back("degenerate cells: " + std::to_string(h.degenerateCells));
    if (h.nonManifoldEdges > 0 && derivesNeighbours)
        faults.push_back("non-manifold edges: " + std::to_string(h.nonManifoldEdges));

    // What the file lacks, derived in memory only.
    const bool usable = faults.empty();
    if (usable) {
        if (derivesWeights) findWeights();
        if (derivesNeighbours) findNeighbours();
        if (plyHasNormals == 0) findNormals();
    }

    std::printf("\nMesh report for %s:\n", filename);
    meshRows(h);
    weightRows(usable);
    parameterRows(faults);
    if (usable && faults.empty()) {
        const long long blewAt = trialRun(trial, reportLine);
        if (blewAt > 0)
            faults.push_back("the levels are not finite from step " + std::to_string(blewAt) +
                             " of the trial");
    } else {
        reportLine("trial run", "none (the parameters or the mesh cannot be run)");
    }

    if (faults.empty()) {
        reportLine("result", "can be simulated");
        return 0;
    }
    std::string why;
    for (const std::string &f : faults) why += (why.empty() ? "" : ", ") + f;
    reportLine("result", "cannot be simulated: " + why);
    return 1;
}
