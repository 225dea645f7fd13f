// The augmented layout: a mesh with its vertex normals and each cell's three
// edge-neighbours and diffusion weights, as ascii PLY. Element vertex (x y z
// xnorm ynorm znorm), element face (list vertex_indices), element neighbours
// (list vertex_indices, list diffusion_weighting, and list activator_weighting
// when the mesh has activator weights), one comment; the property
// types are the ones the input mesh file declared. What the stripe programs
// save beside a mesh so that later runs skip the derivations.
#ifndef ZORVIK_MESH_PLY_AUGMENTED_H
#define ZORVIK_MESH_PLY_AUGMENTED_H

#include <string>

#include "ply/ply.h"

// Views of the arrays to write, and the types to declare; nothing is copied
// or owned.
struct AugmentedMesh {
    int nvertices = 0, nfaces = 0;
    const float (*vertices)[3] = nullptr;
    const float (*normals)[3] = nullptr;
    const int (*faces)[3] = nullptr;
    const int (*neighbours)[3] = nullptr;
    const float (*diffusion)[3] = nullptr;
    const float (*activator)[3] = nullptr;  // the activator weights, or none
    e_ply_type vertexType = PLY_FLOAT;      // coordinates, normals and weights
    e_ply_type faceLengthType = PLY_UCHAR;  // every list's length
    e_ply_type faceValueType = PLY_INT;     // corner and neighbour indices
};

// Writes `m` to `path`, replaced whole or not at all. A declaration or the
// header that the library refuses is noted in `notes` ("cant add vertex
// element\n", "cant add face element\n", "cant add neighbours element\n",
// "cant write header\n") and the writing goes on. Returns false with `why`
// set to the reason when the file cannot be written: the system's, or which
// record holds a value its declared type cannot hold.
bool writeAugmentedPly(const char *path, const AugmentedMesh &m, std::string &notes,
                       std::string &why);

#endif
