// Solids for printing from a painted surface: the light region raised or sunk
// (relief), the light region alone thickened into a lattice, or the object
// split into a light shell and the rest. Every result is checked before it is
// handed out; a depth or thickness the object cannot take is refused with
// the largest value that works.
//
// Input, for every function: a Painted surface (src/shape/painted.h), already
// in output units and with the roles of light and dark already chosen. Its
// surface must be an oriented 2-manifold (every edge in one or two triangles
// whose corner orders agree, every point's triangles one fan), free of
// triangles of no area, and, where it is closed, facing outward.
//
// Two things are done to the paint before shaping, for every mode:
// - Light regions that meet only at a corner (two light fans around one
//   point, as a border that passes exactly through a point leaves them) are
//   joined: the dark triangles between them at that corner turn light (all
//   but the largest dark fan around a point inside the surface; those
//   between two light fans at a point on a hole's edge). `joined` in the
//   report counts them. Without this a relief's corner or a lattice's pieces
//   would touch at a single point, which no solid can.
// - Points move along their surface normal (the normal of their triangles'
//   fan, each triangle weighted by its angle at the point; where that
//   normal would face a triangle of the fan at more than about 84 degrees,
//   as at a crumpled tip of a scan, the direction that faces every triangle
//   of the fan most squarely, as near as a short search finds it), by the value
//   divided by the fan's reach factor: the distance from point + normal to the
//   infinite cone of the fan. That factor is 1 on flat and convex fans (the
//   moved point then stands exactly the value from the point, its nearest
//   place on the surface) and below 1 in hollows and on the inner side of
//   edges (the moved point then stands the value from each triangle's plane),
//   so that a moved point stands the value from the surface around it in both
//   cases: a box's faces stay flat and their distance is the value.
// - Where that folds the moved copy of the region over itself (inward past a
//   sharp edge, outward in a hollow's crease, once the value exceeds the
//   distance of a point to that edge), the points around the fold are
//   evened out over the moved copy (each to the mean of its neighbours;
//   a point on the region's border moves by the mean of its neighbours'
//   moves along the border, so the border keeps its shape) and put back at
//   the value's distance from the surface, until it no longer folds:
//   `untangled` in the report counts them. Their distance from the surface
//   stays the value; the walls at the border may lean along the border.
// - Any other moved point that another part of the surface comes closer to
//   than the value (off it by more than half a percent) is carried back to
//   the value's distance from its nearest place; one that finds no such
//   place (a part thinner than the value) stays where it is, and the checks
//   judge. So every moved point stands the value from the surface except in
//   parts too thin for it, and `moveLow` / `moveHigh` say how far they do.
//
// The checks of every result, before anything is returned:
// - manifold: an oriented 2-manifold (as above);
// - closed: every edge in exactly two triangles;
// - no self-intersection: no two triangles cross or touch other than along
//   their shared edges and corners (CGAL's self-intersection test, exact
//   predicates);
// - bounds a volume: each closed part faces outward, parts inside other parts
//   face the other way, nothing overlaps (CGAL's does_bound_a_volume), and the
//   enclosed volume is positive.
// A result that fails any of them is never returned. When the value asked for
// fails and a smaller one works (too deep for the object's curvature or thin
// parts), the function tries smaller values (halving, then bisection to 1%),
// and refuses with the largest value found that works, rounded down to three
// digits (or two, or not at all, whichever is the first that itself passes
// the checks), named in the error and in `report.largestWorking`.
#ifndef ZORVIK_SHAPE_SOLID_H
#define ZORVIK_SHAPE_SOLID_H

#include <string>

#include "shape/painted.h"
#include "surface/surface.h"

// Which checks a result passed (all of them, for a result that is returned;
// `closed` and `boundsVolume` are false for a relief of an open surface).
struct SolidChecks {
    bool manifold = false;
    bool closed = false;
    bool noSelfIntersection = false;
    bool boundsVolume = false;
};

// What a shaping did, for the report. Volumes are in cubic output units,
// areas in square output units, times in seconds of wall-clock time.
struct SolidReport {
    long trianglesIn = 0;   // triangles of the painted surface
    long trianglesOut = 0;  // triangles of the result (both bodies for a split)
    long joined = 0;        // dark triangles turned light to join corner-touching light regions
    long moved = 0;         // points moved off the surface (raised, sunk, or the inner side)
    long untangled = 0;     // of those, points smoothed where moving folded the sheet

    // Lattice and split: the light region's pieces (groups of light triangles
    // joined through edges). `largestShare` is the largest kept piece's share
    // of the kept light area; a lattice whose largest share is below 1 falls
    // apart into that many parts.
    long pieces = 0;
    long piecesDropped = 0;  // lattice: pieces below the minimum area, left out
    double droppedArea = 0;
    double largestShare = 0;

    // The distance from each moved point to the painted surface, lowest and
    // highest: the relief's height or depth, the lattice's or shell's
    // thickness. Both are the value asked for (to half a percent), but lower
    // where a part of the object is thinner than that.
    double moveLow = 0, moveHigh = 0;

    double volumeIn = 0;    // volume the painted surface encloses (closed surfaces; 0 if open)
    double volume = 0;      // the result's (emboss, deboss, lattice) or the light shell's (split)
    double volumeRest = 0;  // split: the rest of the object

    SolidChecks checks;         // of the result returned (for a split, both bodies passed)
    int tries = 0;              // results built and checked, the value asked for included
    double largestWorking = 0;  // on a refusal for too large a value: the value named; else 0

    double secondsPrepare = 0;  // input checks, corner joining, normals, pieces
    double secondsBuild = 0;    // building the results tried
    double secondsCheck = 0;    // checking them (summed over tries)
    double secondsMeasure = 0;  // volumes and distances of the result returned
};

// The light region raised by `depth` (> 0) along the surface normal, with
// walls along the border between light and dark: light triangles move, dark
// ones stay, and each edge between a light and a dark triangle gets a wall of
// two triangles from its place on the surface up to its moved copy. A closed
// surface gives a closed solid. An open surface stays as open as it was: no
// wall is put on a hole's edge, so light triangles there rise with their
// edge, and each point where the border meets a hole adds a short upright
// edge to that hole's outline (the holes stay, none is added or closed); the
// result is then checked as an oriented 2-manifold without self-intersection
// only. In `out`, raised triangles and walls are light, the rest dark.
// Returns false with a one-line `error` (nothing in `out`) when the input
// cannot be used, nothing is light, or the depth is too large.
bool embossSolid(const Painted &in, double depth, Painted &out, SolidReport &report,
                 std::string &error);

// The same with the light region sunk by `depth` (> 0) against the surface
// normal: a relief cut into the object, the walls running down into it.
bool debossSolid(const Painted &in, double depth, Painted &out, SolidReport &report,
                 std::string &error);

struct LatticeOptions {
    double thickness = 0;  // how far the light region is thickened inward (> 0)
    double minPiece = 0;   // light pieces of less area are left out (0 keeps all)
};

// Only the light region, thickened inward (against the surface normal) by
// `o.thickness` into a closed solid: its triangles as the outside, a moved
// copy facing the other way as the inside, and walls along every edge of the
// region (on the border with dark and on the surface's own holes). Takes open
// and closed surfaces. Pieces of the light region below `o.minPiece` area are
// left out first (counted in the report); a region entirely light on a closed
// surface gives a hollow shell. Every triangle of `out` is light. Returns
// false with a one-line `error` when the input cannot be used, nothing is
// light, every piece is below the minimum, or the thickness is too large.
bool latticeSolid(const Painted &in, const LatticeOptions &o, Painted &out, SolidReport &report,
                  std::string &error);

// The object cut into two closed bodies that fill it exactly and do not
// overlap: `light`, the light region as a shell of `depth` (> 0) (the lattice
// of that thickness, no piece left out), and `rest`, the object with the light
// region sunk by `depth` (the deboss of that depth). The two share their walls
// and the shell's inner side point for point, so their volumes add up to the
// object's and, both being checked solids whose surfaces together make the
// object's, no place lies inside both. The painted surface must be closed and
// bound a volume itself (a surface that is not closed is refused, naming a
// hole's edge). Returns false with a one-line `error` (both bodies empty)
// when the input cannot be used, nothing is light, or the depth is too large
// for either body.
bool splitSolid(const Painted &in, double depth, Surface &light, Surface &rest, SolidReport &report,
                std::string &error);

#endif
