// zorvik-shape's input and its cut: the mesh a pattern was grown on and the
// pattern export read back, the per-vertex field made from the cells' levels,
// its refinement where the border runs, the threshold, and the cut of the
// surface along the iso-line into a light and a dark region (a Painted
// surface, painted.h). The solid modes build on the Painted surface.
#ifndef ZORVIK_SHAPE_SHAPE_H
#define ZORVIK_SHAPE_SHAPE_H

#include <string>
#include <vector>

#include "shape/painted.h"
#include "surface/surface.h"

// ---- Input ----

// Reads the mesh a pattern was grown on into `out`, its triangles in the
// order zorvik and zorvik-batch number the cells: a PLY file (told as they
// tell it) as it stands, any other format imported and repaired as their
// start-up does it. `format` is set to the import's name of the format
// ("PLY", "STL", ...). Returns false with `error` (one sentence naming the
// file and what is wrong, no line end) when the file is missing, malformed or
// holds no triangles.
bool readShapeMesh(const char *path, Surface &out, std::string &format, std::string &error);

// A pattern export as the window's `e` key and zorvik-batch -e write it: a
// first line naming the mesh, then one level per cell, one a line.
struct PatternFile {
    std::string meshName;        // the first line
    std::vector<double> levels;  // one per cell, in cell order
};

// Reads the pattern export at `path` for a mesh of `cells` cells. Returns
// false with `error` (one sentence, no line end) naming the file and, where it
// applies, the line and its text: the file cannot be read, a level is not a
// finite number or lies beyond the single-precision range zorvik grows
// in, or the file holds another number of levels than `cells`
// (both counts named). Blank lines are skipped; surrounding blanks are
// allowed.
bool readPattern(const char *path, long cells, PatternFile &out, std::string &error);

// Whether a level is one that initiator cells are held at (255 white, 0
// black): such cells are left out of the field and the threshold, so that a
// held cell leaves no dot in the cut.
bool heldLevel(double level);

// ---- The cut ----

// How the threshold is chosen.
enum class LevelRule {
    Otsu,   // Otsu's threshold of the cells' levels, area-weighted, held cells left out
    Share,  // the level that makes `lightShare` of the area light
    Value,  // the level `threshold`
};

// The default rounds of refinement: one halves the border's segments, from
// about a cell to about half a cell, at 2.7 times the triangles on a surface
// covered in bands 4.4 cells wide (two rounds: 5.4 times, for a border no
// closer to the true one).
constexpr int kDefaultRefine = 1;

struct CutOptions {
    int refine = kDefaultRefine;  // rounds of refinement near the border, 0 to kMostRefine
    LevelRule rule = LevelRule::Otsu;
    double lightShare = 0.5;   // for LevelRule::Share, strictly between 0 and 1
    double threshold = 0;      // for LevelRule::Value
};

// The most rounds of refinement: each round quarters the triangles along the
// border, so their count there grows about twice per round.
constexpr int kMostRefine = 5;

struct CutReport {
    long heldCells = 0;        // cells at a held level, left out of field and threshold
    double threshold = 0;      // the level cut at
    double lightShare = 0;     // share of the output's area that is light
    double area = 0;           // area of the surface
    double border = 0;         // length of the cut border
    double staircase = 0;      // length of the cell edges between light and dark cells
    long trianglesIn = 0;      // cells
    long trianglesRefined = 0; // after refinement, before the cut
    long trianglesOut = 0;     // after the cut
    long lightRegions = 0;     // groups of light triangles joined through edges
    long darkRegions = 0;
    long snapped = 0;          // points moved onto the line, leaving no sliver beside it
    double fieldSeconds = 0, refineSeconds = 0, cutSeconds = 0;
};

// Cuts `cells` along the iso-line of the pattern `levels` (one per triangle).
//
// The field: each point gets the area-weighted mean level of its triangles,
// cells at a held level left out (a point with none of its own takes the mean
// of its neighbours'). Refinement, `refine` rounds: every triangle the
// iso-line crosses and its edge-neighbours are split in four (a neighbour
// with one split edge in two, to keep the surface whole), the new points on
// the flat triangles and their field by Loop's subdivision rules, which
// smooth it, so that the iso-line loses the cells' staircase. The threshold
// by `options.rule` (for Share, found on the refined field). The cut: each
// edge the iso-line crosses gets a point where the linear field meets the
// threshold, and each crossed triangle is split there into a light and a dark
// part. Light is above the threshold. Where that point falls within a fifth
// of the edge from an end, the end itself moves there along the edge (its
// level becomes the threshold, and it counts as dark), so that the cut leaves
// no sliver beside the border: a solid made from the cut moves the border's
// points off the surface, and a sliver whose corners move a little apart
// turns over and crosses its wall. An end is not moved when that would turn
// a triangle around it by more than 10 degrees (a crease, a sharp corner) or
// when it lies on a hole's edge; the other crossings stay at least 5% of the
// edge from either end. `report.snapped` counts the ends moved.
//
// `out` gets every triangle wholly light or dark with the border along its
// edges, the orientation of the input kept. `levels` must be finite and as
// many as the triangles (readPattern checks both). Never fails on such input.
void cutPattern(const Surface &cells, const std::vector<double> &levels, const CutOptions &options,
                Painted &out, CutReport &report);

// The connected regions of a Painted surface: groups of triangles of one
// colour joined through shared edges.
void countRegions(const Painted &p, long &light, long &dark);

#endif
