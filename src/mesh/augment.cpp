/*
 * Completes a loaded mesh and saves the result for later runs. completeMesh derives whichever of
 * neighbours and normals is missing in the store's global arrays, has makeNbsfile settle the path,
 * and then outputPLY writes a view of those arrays.
 */
#include "mesh/augment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh/derive.h"
#include "mesh/names.h"
#include "mesh/ply_augmented.h"
#include "mesh/store.h"
#include "ply/ply.h"

void makeNbsfile() {
    if (nbsfile != nullptr) return;
    const std::string path = derivedName(filename ? filename : "", DerivedFile::Augmented);
    // calloc zeroes the extra byte, which ends the string after the memcpy below.
    nbsfile = static_cast<char *>(std::calloc(path.size() + 1, 1));
    if (nbsfile == nullptr) {
        std::printf("Cannot allocate memory for the augmented mesh path.\n");
        std::exit(1);
    }
    std::memcpy(nbsfile, path.c_str(), path.size());
}

AugmentedMesh storedMesh() {
    AugmentedMesh m;
    m.nvertices = nvertices;
    m.nfaces = nfaces;
    m.vertices = vertices;
    m.normals = normals;
    m.faces = faces;
    m.neighbours = neighbours;
    m.diffusion = diffusion;
    // Null while there are no activator weights; the writer then leaves that list out.
    m.activator = gdiffusion;
    m.vertexType = vertex_t;
    m.faceLengthType = face_length_t;
    m.faceValueType = face_value_t;
    return m;
}

void outputPLY(const char *path) {
    const AugmentedMesh m = storedMesh();
    std::string notes, why;
    const bool written = writeAugmentedPly(path, m, notes, why);
    // Printed before the outcome is tested, so the writer's notes also appear when the file fails.
    std::fputs(notes.c_str(), stdout);
    if (!written) {
        std::printf("Could not write the augmented mesh file %s: %s; the derived data is used "
                    "for this run only.\n",
                    path, why.c_str());
        return;
    }
    std::printf("PLY file with neighbour and normal data written to %s\n", path);
}

void completeMesh() {
    if (plyHasNeighbs != 0 && plyHasNormals != 0) return;
    std::printf("PLY file does not contain neighbours and/or normals data.\n");
    // Both derivations must precede outputPLY, which reads the arrays they fill.
    if (plyHasNeighbs == 0) findNeighbours();
    if (plyHasNormals == 0) findNormals();
    makeNbsfile();
    outputPLY(nbsfile);
}
