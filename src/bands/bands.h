// Band width of a grown stripe pattern: how wide the light and dark bands are
// on the object, in its own units and in cells, and what cell size gives bands
// of a wanted width for the model's parameters.
#ifndef ZORVIK_BANDS_H
#define ZORVIK_BANDS_H

#include <array>
#include <string>
#include <vector>

#include "bridge/directed.h"
#include "surface/surface.h"

// ---- The measure ----

// What the measure finds on the levels in the store.
struct BandFigures {
    bool bands = false;       // the levels part into a light and a dark population
    double width = 0;         // band width in object units (staircase corrected)
    double cells = 0;         // width / meanEdge
    double lightShare = 0;    // share of the measured area that is light
    double threshold = 0;     // level that parts light (above) from dark
    double separation = 0;    // Otsu's between-class share of the level variance, 0 to 1
    double contrast = 0;      // (light mean - dark mean) / (|light mean| + |dark mean|)
    double area = 0;          // area of the measured cells
    double border = 0;        // length of the cell edges between light and dark cells
    double meanEdge = 0;      // mean side length of the measured cells
    double edgeSpread = 0;    // coefficient of variation of their side lengths
    double staircase = 0;     // staircaseFactor(edgeSpread)
    long measured = 0;        // cells measured (every cell but the held initiators)
    std::string why;          // when there are no bands: why not, one phrase
};

// Staircase factor: a border that follows triangle edges is this many times
// longer, on average over directions, than the straight border it stands for.
// It grows with the unevenness of the cells: `edgeSpread` is the coefficient
// of variation of the cells' side lengths. Calibrated up to a spread of 0.3
// and held there beyond. The measure divides the raw border length by it.
double staircaseFactor(double edgeSpread);

// Otsu's threshold of `levels`, each counted with its weight (the two
// vectors run in parallel; weights are positive): the split of a 256-bin
// histogram over the levels' range that maximises the between-class variance,
// placed half-way between the highest level below it and the lowest above,
// so that "level > threshold" is exactly the split. Levels must be finite.
// Every level the same: that level; none: 0. The band measure parts cells
// with it, and zorvik-shape cuts its surfaces with it.
double otsuThreshold(const std::vector<double> &levels, const std::vector<double> &weights);

// The parting criterion: the levels form bands when their two Otsu classes
// explain at least kMinSeparation of the level variance (0.75 for levels
// spread evenly over a range, about 0.64 for a bell curve, 1 for two levels;
// grown stripes give 0.78 to 0.90), the class means differ by at least
// kMinContrast of their summed size (grown stripes 0.44 to 0.70; the slow
// blotches of parameters that grow no stripes 0.1 to 0.3), and the area holds
// at least kMinSquares squares of the width (a pattern a few bands across,
// not one or two blotches on the whole object).
extern const double kMinSeparation;
extern const double kMinContrast;
extern const double kMinSquares;

// Measures the band width of `activator` on the mesh in the store. Needs the
// faces, vertices and neighbours (derived or read); the held initiator cells
// (the first maxinitiators entries of `initiators`, at most 10, when
// maxinitiators > 0) are left out of the levels, the area and the border.
// The levels are parted at Otsu's threshold over an area-weighted histogram;
// width = area / (border / staircase). No bands (bands = false, `why` says
// which) when no cell is measured, every level is the same, a level is not
// finite, or the parting criterion fails; lightShare is still set then.
BandFigures measureBands();

// The line zorvik-batch prints after a run, ending in a newline:
// "Band width: %.4g (%.2f cells); light share %.3f" or
// "Band width: none (no bands); light share %.3f".
std::string bandLine(const BandFigures &f);

// Edge-length spread (coefficient of variation) above which the bands of a
// pattern visibly vary in width over the object, since a band is a fixed
// number of cells wide: --check says so above it.
extern const double kUnevenSpread;

// ---- Alignment with a direction ----

// How well a grown pattern follows a direction asked of it.
struct AlignmentFigures {
    bool measured = false;    // some cell had a direction and a slope of its level
    double alignment = 0;     // share of the pattern's slope within kAlignedDegrees of
                              // the direction across the stripes (a labyrinth: about
                              // 2 x kAlignedDegrees / 180 = 0.22; stripes that follow
                              // the direction: near 1)
    double directedShare = 0; // share of the area that has a direction (weighted by its
                              // strength)
    bool bands = false;       // the levels part into bands (measureBands' criterion)
    double width = 0;         // band width across the stripes, object units
    double cells = 0;         // width / mean edge
    std::string why;          // when not measured, or no width: why not
};

// The share of the pattern's slope that lies within this angle of the
// direction across the stripes counts as aligned.
constexpr double kAlignedDegrees = 20;

// Measures `activator` on the mesh in the store against a direction field:
// `dir` (unit vectors in the cells' planes, the direction the stripes should
// run in) and `strength` (0 to 1, how much each cell's direction counts), one
// entry per cell. The slope is the gradient, over each cell, of the levels
// averaged at the corners (area-weighted, held initiators left out); each cell
// counts with its slope's size times its area times its strength, and is
// aligned when its slope is within kAlignedDegrees of the direction across
// (the stripes' borders then run within that angle of the direction). The
// width across: the area divided by the length of the light/dark border (at
// measureBands' threshold) projected on the direction, each weighted by the
// strength; for stripes along the direction that is the distance between
// borders measured across them, with no staircase to correct (a border that
// follows triangle edges projects to the length of the line it follows). No
// width when measureBands finds no bands. Not measured when no cell has both
// a direction and a slope.
AlignmentFigures measureAlignment(const std::vector<std::array<double, 3>> &dir,
                                  const std::vector<double> &strength);

// The line zorvik-batch prints after the band-width line, ending in a newline:
// "Alignment with <dir>: %.2f of the slope within 20 degrees; width across
// %.4g (%.2f cells)", with "no bands" in place of the width when there are
// none, or "Alignment with <dir>: not measured (<why>)".
std::string alignmentLine(const std::string &dir, const AlignmentFigures &f);

// ---- Calibration: band width in cells for the model's parameters ----

struct BandCalibration {
    double cells = 0;     // band width in mean edge lengths
    double spread = 0;    // coefficient of variation of the width over the eight
                          // octants of the sphere (how evenly it holds)
    double drift = 0;     // relative change of the width over the last quarter of the run
    double lightShare = 0;
    long steps = 0;       // model steps run
    long sphereCells = 0; // cells of the sphere
    double meanEdge = 0;  // of the sphere
    double seconds = 0;   // wall time of the whole calibration
};

// Steps of a calibration run: the width has settled by 2000 steps and creeps
// up about 2% by 4000, the length of run the width is asked for.
constexpr long kCalibrationSteps = 4000;

// Grows random stripes for kCalibrationSteps on `evenSphere` (an even mesh of
// a closed object; 5 to 20 thousand cells take one to five seconds) with the
// parameters p1 p2 p3 Dg Ds as they stand now, and measures the band width in
// cells. Runs in a forked child process, which loads the sphere into its own
// copy of the store, so the caller's store, model state and generator are
// untouched; the child's messages are kept for its last line and the figures
// come back through a pipe. The child steps on the threads that
// setStepThreads asks (rd/threads.h), or on one when this process has already
// stepped on several. A run still going after 600 s is stopped and fails.
// Returns false with `why` (one phrase) when the parameters cannot be run at
// all (parametersFault's phrase, found before any step: a bound that fails, a
// start that is not finite), when they grow no bands on the sphere ("after
// 4000 steps on the sphere the levels are nearly even (contrast 0.204, below
// 0.300)"), when a level stops being finite (the run stops at that step: "at
// step 1754 on the sphere g1 = inf in cell 12, which is not finite"), or when
// the child fails (a mesh that cannot be simulated, whose refusal line `why`
// ends with; no process).
//
// With `direction` (one entry per triangle of the sphere), the run directs
// the activator weights by it (directWeights) and `cells` is the width
// across the stripes (measureAlignment's), the width that --stripe-width
// asks of directed stripes.
struct CalibrationDirection {
    std::vector<std::array<double, 3>> dir;
    std::vector<double> strength;
    double anisotropy = kDefaultAnisotropy;
};
bool calibrateBands(const Surface &evenSphere, BandCalibration &out, std::string &why,
                    const CalibrationDirection *direction = nullptr);

// A unit sphere of 20 x 4^subdivisions near-equilateral triangles: an
// icosahedron whose faces are split in four `subdivisions` times, every point
// pushed out onto the sphere. Edge spread about 0.08 from 3 subdivisions on.
Surface icosphere(int subdivisions);

#endif
