// The prepared layout: a surface as binary little-endian PLY with element
// vertex (float x y z) and element face (list uchar int vertex_indices),
// nothing else. What zorvik-prep writes and every program reads.
#ifndef ZORVIK_MESHIO_PLY_SURFACE_H
#define ZORVIK_MESHIO_PLY_SURFACE_H

#include <string>

#include "surface/surface.h"

// Writes `s` to `path` in the prepared layout (coordinates rounded to float),
// replaced whole or not at all. Returns false with `error` set to "cannot
// write <path>: <reason>" (the system's or the PLY library's) when it cannot
// be written.
bool writeSurfacePly(const Surface &s, const char *path, std::string &error);

#endif
