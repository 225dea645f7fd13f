// Faces of more than three corners in a PLY file: the reader keeps corners 0
// to 2 of every face in the store's face rows and hands the rest of each
// corner list here; after the read the faces are cut into triangles by the
// surface's one polygon cut (surface/polygon.h), as the import cuts the
// polygons of every other format, so that such a face is whole. A file of
// triangles only never reaches this and reads exactly as before.
#ifndef ZORVIK_MESH_POLYGONS_H
#define ZORVIK_MESH_POLYGONS_H

#include "ply/ply.h"

// The face list's callback for value index 3 and on: keeps the corner for
// face `instance` (the element record being read). A value that is not a
// whole 32-bit vertex index is noted and the file refused after the read.
// Returns 1 (go on).
int polygon_corner_cb(p_ply_argument argument);

// After the read and its checks: when faces had more than three corners, cuts
// every such face into triangles, keeping the cells in face order (a face's
// triangles take its place), grows the store's cell rows and per-cell arrays
// to the triangles (zero-filled again, as allocation leaves them), sets
// `nfaces` to their count and prints "The PLY file has N face(s) of more than
// three corners: cut into triangles, M cells in all.\n". A corner out of range,
// a corner that is no whole index, or neighbour data given for such faces
// (whose records cannot be cut with them) ends the process with status 1 after
// one line naming `filename` and the face. Does nothing for a file of
// triangles only.
void cutPolygonFaces();

#endif
