// Loading a surface held in memory into the store, for meshes that do not come
// from a PLY file (the programs import other formats into a Surface first).
#ifndef ZORVIK_BRIDGE_SURFACE_STORE_H
#define ZORVIK_BRIDGE_SURFACE_STORE_H

#include "surface/surface.h"

// Loads `s` into the store as readPLY loads a file: prints
// "Vertices: %ld\nFaces: %ld\n", allocates the store (which prints its own
// line), copies the points rounded to float and the triangles, sets the extent
// by the reader's rules (maxv from -100, minv from 100, strict tests) and
// `view`. The augmented mesh file is then written with float coordinates and
// uchar/int face lists. The flags stay 0, so start-up derives neighbours and
// normals. Runs once per process, like readPLY. A surface larger than a cell
// index can count, a corner out of range or a coordinate that is not finite
// (as float) ends the process with status 1 after one line naming `filename`
// and the offending value.
// Reads `filename`; sets the store (nvertices, nfaces, vertices, faces and
// the arrays allocStore makes), maxv, minv and view.
void storeSurface(const Surface &s);

// The store's mesh as a surface: its vertices (in double) and faces, for the
// tools that measure or direct a mesh that was read from a file.
// Reads nvertices, nfaces, vertices and faces; sets nothing.
Surface storedSurface();

#endif
