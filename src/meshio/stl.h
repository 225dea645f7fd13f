// Binary STL: every body's triangles in one file, with facet normals. STL
// holds no colours or materials; a body per file is the caller's choice.
#ifndef ZORVIK_MESHIO_STL_H
#define ZORVIK_MESHIO_STL_H

#include <string>

#include "meshio/scene.h"

// The bytes of a binary STL file: an 80-byte header naming the program, the
// triangle count, then per triangle its unit normal (zero for a triangle of
// no area), its three corners as little-endian floats and a zero attribute.
std::string stlBytes(const Scene &scene);

#endif
