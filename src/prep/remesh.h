// Remeshing a repaired surface into even, near-equilateral triangles of a
// chosen edge length.
#ifndef ZORVIK_PREP_REMESH_H
#define ZORVIK_PREP_REMESH_H

#include <string>

#include "surface/surface.h"

struct RemeshOptions {
    double edge = 0;          // wanted mean edge length of the result (> 0)
    double creaseAngle = 40;  // degrees between the normals of two triangles
                              // above which their edge is a crease, kept in place
    int iterations = 6;       // rounds of split, collapse, flip, relax, project
    // CGAL's remesher as it comes, for comparison: its target is `edge`, one
    // round, no thinning, creases, corners or second pass (the other fields
    // are unused).
    bool asItComes = false;
};

struct RemeshReport {
    // Edges kept in place, of the input or of its thinned copy: those between
    // triangles whose normals differ by more than the crease angle, and the
    // borders, which stay whatever the angle (counted apart, so that a
    // crease angle of 180 on an open surface does not report its holes'
    // rims as creases).
    long creaseEdges = 0;
    long borderEdges = 0;
};

// Remeshes `in` (a repaired surface: every edge in one or two triangles,
// oriented) into `out` with CGAL's isotropic remeshing. An input of many
// times the cells of the result (a dense scan) is first thinned by edge
// collapses to edges of half the target (thinSurface). Each connected part is
// then remeshed on its own, the parts on all cores (the result does not
// depend on how many): a part's input edges longer than twice the target
// (a CAD export's long fans and strips) are first cut into even pieces of
// the target, so that the rounds do not cut them into slivers
// (splitLongEdges, the same surface). Then edges are split and collapsed toward the wanted length (scaled so that the mean edge
// of the result comes close to `o.edge`), flipped toward valence six, relaxed
// along the surface (our own relaxation: no move turns a triangle over) and
// put back on the input surface (the nearest point of the sheet a point lies
// on, where the input there faces as its cells do). Crease edges and borders
// stay where they are (split and collapsed along their line), and so do border
// corners as sharp as a crease. Crease details narrower than half a cell (a
// chamfer, a thin rim, a small step, a groove's flank) are closed into one
// crease line or corner, each closing moving points by no more than the short
// edge it closes; those that cannot be closed are let go and the cells around
// them evened by a short second pass. Cells of no area are removed at the end
// (removeNoAreaCells). Holes stay open. Returns false with `error` when `in`
// cannot be taken as a surface (not a 2-manifold) or the length is not
// positive and finite.
bool remeshSurface(const Surface &in, Surface &out, const RemeshOptions &o, RemeshReport &report,
                   std::string &error);

// The remesher's last clean-up, which zorvik-prep runs again on the
// coordinates it writes (after moving the object): rounds every point of `s`
// to float, as the PLY file holds it, then removes every cell of no area
// (hasNoArea, for the bounding-box diagonal of `s`) while the surface stays
// a 2-manifold of the same shape: a cap (a corner on its longest side) by
// flipping that side, which splits the triangle across it at that corner; a
// needle (a side far shorter than the others) by closing its shortest side
// onto the end whose move turns no cell around it over; one that can be
// neither (a flat part too small to close an edge of) is dropped, leaving a
// hole of no area. `s` must be an oriented 2-manifold to be changed (it is
// only rounded otherwise). Returns the number of cells of no area left: 0
// for an oriented 2-manifold.
long removeNoAreaCells(Surface &s);

#endif
