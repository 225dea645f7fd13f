// The coloured layout: a mesh with a colour per vertex as binary
// little-endian PLY, vertex x y z nx ny nz (float) red green blue (uchar),
// face vertex_indices (list uchar int), one comment. MeshLab, Blender and
// slicers show the colours.
#ifndef ZORVIK_MESHIO_PLY_COLOUR_H
#define ZORVIK_MESHIO_PLY_COLOUR_H

#include <string>

// Views of the arrays to write; nothing is copied or owned.
struct ColouredMesh {
    int nvertices = 0, nfaces = 0;
    const float (*vertices)[3] = nullptr;
    const float (*normals)[3] = nullptr;
    const int (*faces)[3] = nullptr;
    const unsigned char *colours = nullptr;  // red, green, blue of each vertex in turn
    const char *comment = "";
};

// Writes `m` to `path`, replaced whole or not at all. Returns false with
// `why` set to the reason (the system's, or the PLY library's first
// complaint) when it cannot be written; the caller words the line.
bool writeColouredPly(const char *path, const ColouredMesh &m, std::string &why);

#endif
