// PLY with colours, through Zorvik's own PLY library: the points shared by
// the regions (the surface stays whole), each face with its material's colour.
#ifndef ZORVIK_MESHIO_PLY_PAINTED_H
#define ZORVIK_MESHIO_PLY_PAINTED_H

#include <string>

#include "meshio/scene.h"

// Writes every body of `scene` into one binary little-endian PLY file at
// `path`: element vertex (float x y z), element face (list uchar int
// vertex_indices, uchar red green blue). Replaced whole or not at all.
// Returns false with `error` (one sentence naming the file) on failure.
bool writeColourPly(const Scene &scene, const std::string &path, std::string &error);

#endif
