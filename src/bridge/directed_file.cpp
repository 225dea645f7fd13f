// The augmented file of a surface with the activator weights of a direction
// field, made through the store.
#include <cmath>
#include <string>

#include "bridge/directed.h"
#include "bridge/quiet.h"
#include "bridge/surface_store.h"
#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/ply_augmented.h"
#include "mesh/store.h"
#include "surface/surface.h"

// Loads the surface into the store, derives there what the augmented file holds, writes it and
// reports the range of the activator weights. The manifold test comes first, so a refused surface
// leaves the store as it was.
bool writeDirectedPly(const Surface &s, const CellDirections &dirs, double anisotropy,
                      const std::string &path, double weights[2], std::string &error) {
    if (!isOrientedManifold(s)) {
        error = "cannot write " + path + ": the surface is not a 2-manifold, which neighbours need";
        return false;
    }
    // Only the pointer is kept, so `path` must outlive the uses of `filename`.
    filename = path.c_str();
    runQuietly([&] {
        storeSurface(s);
        // Must precede directWeights, which reads the neighbours.
        findNeighbours();
        findNormals();
        directWeights(dirs.dir, dirs.strength, anisotropy);
    });
    const AugmentedMesh m = storedMesh();
    std::string notes, why;
    if (!writeAugmentedPly(path.c_str(), m, notes, why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    // Starting from the infinities, the first weight replaces both; without cells they remain.
    weights[0] = INFINITY;
    weights[1] = -INFINITY;
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            weights[0] = std::fmin(weights[0], gdiffusion[i][k]);
            weights[1] = std::fmax(weights[1], gdiffusion[i][k]);
        }
    return true;
}
