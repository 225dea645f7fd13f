// Thinning of a dense surface (a scan of millions of triangles prepared into
// far fewer cells) by edge collapses, before the remesher evens the cells:
// the remesher's own collapses, and CGAL's general edge-collapse
// simplification, spend most of their time keeping a priority queue of every
// edge, which a fixed length to reach does not need.
#ifndef ZORVIK_PREP_THIN_H
#define ZORVIK_PREP_THIN_H

#include "surface/surface.h"

// Collapses edges of `s` shorter than `shortest`, shortest lengths first (in
// rounds of growing length), keeping what the remesher must keep: the
// surface's topology (a collapse that would join two sheets, close a hole or
// pinch a handle is not made), its borders and creases (edges whose
// triangles' normals differ by more than `creaseAngle` degrees, in runs at
// least three times `shortest` long: shorter runs are noise), and its
// facing (a collapse that would turn a triangle by more than half the crease
// angle, or leave one of no area, is not made). A point on a border or crease
// line only goes into the next point along that line; the corners of such
// lines (ends, branchings, sharp turns) stay; any other point goes into a
// line point it meets, or meets its partner halfway. `s` must be an oriented
// 2-manifold (isOrientedManifold); the result is one too, without unused
// points, the kept points in their order. Does nothing for a `shortest` that
// is not positive.
void thinSurface(Surface &s, double shortest, double creaseAngle);

#endif
