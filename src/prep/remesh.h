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
    long creaseEdges = 0;  // edges kept as creases (of the input, or of its thinned copy)
};

// Remeshes `in` (a repaired surface: every edge in one or two triangles,
// oriented) into `out` with CGAL's isotropic remeshing. An input of many
// times the cells of the result (a dense scan) is first thinned by edge
// collapses to edges of half the target (thinSurface). Then edges are split and
// collapsed toward the wanted length (scaled so that the mean edge of the
// result comes close to `o.edge`), flipped toward valence six, relaxed along
// the surface and put back on the input surface. Crease edges and borders
// stay where they are (split and collapsed along their line), and so do
// border corners as sharp as a crease. Crease details narrower than a cell
// (a chamfer, a thin rim, a small step) are closed into one crease line or
// corner, each closing moving points by no more than the short edge it
// closes; those that cannot be closed are let go and evened by a short
// second pass. Cells of zero area are removed at the end. Holes stay open.
// Returns false with `error` when `in` cannot be taken as a surface (not a
// 2-manifold) or the length is not positive and finite.
bool remeshSurface(const Surface &in, Surface &out, const RemeshOptions &o, RemeshReport &report,
                   std::string &error);

#endif
