// The augmented mesh file: the mesh with its derived neighbours, weights and
// normals, saved beside the input so later runs skip the derivations.
#ifndef ZORVIK_AUGMENT_H
#define ZORVIK_AUGMENT_H

#include "mesh/ply_augmented.h"

// Sets `nbsfile` from `filename`: a path ending in ".ply" (any case) less
// those four characters, any other path whole, followed by "_nbs.ply"
// (derivedName's rule, the same in every program). A `nbsfile` already set is kept: a mesh load that names its
// own augmented file (an imported mesh's) sets it first.
void makeNbsfile();

// The store's mesh as the augmented writer takes it: pointers into the store's
// arrays and its recorded input types, valid while the store is unchanged.
AugmentedMesh storedMesh();

// Writes the store as an ascii PLY file at `path` (vertices with normals, faces,
// neighbours with weights, in the recorded input types; the activator weights
// as activator_weighting after diffusion_weighting when `gdiffusion` is set). The file is written
// beside the target and renamed over it only when complete; a file that cannot
// be written is reported on one line and the run goes on.
void outputPLY(const char *path);

// The missing-data branch of start-up: when the file lacked neighbours or
// normals, prints the branch message, derives what is missing, builds
// `nbsfile` and writes the augmented mesh file there.
void completeMesh();

#endif
