// The remeshing of one connected part, and the pieces of it that live in
// files of their own (internal to src/prep; remesh.h is the manual).
#ifndef ZORVIK_PREP_REMESH_PART_H
#define ZORVIK_PREP_REMESH_PART_H

#include <vector>

#include "prep/cgal_mesh.h"
#include "prep/remesh.h"

namespace remeshing {

using cgalmesh::Kernel;
using cgalmesh::Mesh;
using cgalmesh::Point3;
using EdgeFlags = Mesh::Property_map<Mesh::Edge_index, bool>;
using VertexFlags = Mesh::Property_map<Mesh::Vertex_index, bool>;

// Remeshes the connected part `part` (an oriented 2-manifold) with CGAL's
// remesher aiming at `target` (its length, not the mean edge wanted), as
// remeshSurface describes, into `out`. Returns the crease and border edges
// found on the part.
RemeshReport remeshPart(const Surface &part, const RemeshOptions &o, double target, Surface &out);

// `in` with every edge longer than `longer` cut into equal pieces no longer
// than `piece` (the same surface, turned the same way; `in`'s points keep
// their indices, the new ones follow). A triangle with cut sides that is
// narrower than a piece across its longest cut side is zipped into
// triangles between that side and its other two; a wider one gets an even
// grid of points a piece apart inside it and a constrained Delaunay
// triangulation of them and its sides' points. A CAD export's long thin
// triangles thus become strips of cells about `piece` long, where CGAL's
// remesher would halve their long edges again and again into a fan of
// slivers whose collapses take most of its time. `on` gets, for each new
// point (in order), the corners of the input edge it was cut into, lower
// first, or {-1, -1} for a point inside a triangle.
Surface splitLongEdges(const Surface &in, double longer, double piece, std::vector<std::array<int, 2>> &on);

// How much of the shape a point holds in place: 0 none, 1 a point of one
// crease line or border, 2 a corner (kept fixed, or the end or branching of
// such lines).
int holding(const Mesh &m, Mesh::Vertex_index v, const EdgeFlags &crease, const VertexFlags &fixed);

// Whether moving `v` to `to` keeps every triangle around it facing about as
// before (the cosine of its normal to the one before above `cosine`) and of
// some area, leaving out the triangles that also have the corner `other`
// (those go when `v` and `other` meet; null_vertex for none).
bool keepsFacing(const Mesh &m, Mesh::Vertex_index v, Mesh::Vertex_index other, const Point3 &to,
                 double cosine);

// Closes every edge shorter than `shortest`, shortest first, where that keeps
// the surface a 2-manifold and turns no triangle over: these are the edges the
// remesher leaves because both their ends are held (two crease lines closer
// than a cell, as across a narrow chamfer, the rim of a thin fin or a small
// step; two corners close together). The two ends meet at the one that holds
// more of the shape, or halfway when they hold as much, so that no point
// moves by more than the edge's length and a detail that small becomes one
// crease line or one corner instead of being let go. Returns the number of
// edges closed and adds the points where they closed to `closedAt`.
long closeShortEdges(Mesh &m, double shortest, EdgeFlags &crease, VertexFlags &fixed,
                     std::vector<Mesh::Vertex_index> &closedAt);

// Flips every edge (on no crease or border) of a narrow triangle (its
// smallest angle under 20 degrees) where the two triangles on it lie
// nearly in one plane and the flip widens their smallest angle: across a
// strip between two crease lines closer than a cell, the remesher's flips
// (toward six edges at a point) leave the diagonals that join points right
// across the strip, where the ones between staggered points make wider
// cells. Repeated around the edges flipped (a few sweeps at most). Returns the
// number of flips.
long flipNarrowCells(Mesh &m, const EdgeFlags &crease);

// The triangles within `rings` rings around the points `around` (those still
// in the mesh).
std::vector<Mesh::Face_index> facesAround(const Mesh &m, std::vector<Mesh::Vertex_index> around,
                                          int rings);

}  // namespace remeshing

#endif
