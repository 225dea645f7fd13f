// The direction field of a --direction on the mesh in the store.
#ifndef ZORVIK_BRIDGE_DIRECTION_STORE_H
#define ZORVIK_BRIDGE_DIRECTION_STORE_H

#include <string>
#include <vector>

#include "surface/vec3.h"

// The direction field of DIR on the mesh in the store (its vertices and
// faces, in cell order); for field, the vectors vx vy vz are read from the
// file `filename` names, which must give one per vertex of the store. What
// zorvik-batch --direction measures a grown pattern against. Returns false
// with `error` (one phrase) when DIR is malformed or the field cannot be
// found. Reads nvertices, nfaces, vertices, faces and `filename`; sets nothing.
bool storeDirections(const std::string &text, std::vector<Vec3> &dir,
                     std::vector<double> &strength, std::string &error);

#endif
