// The direction field of the mesh in the store, for the measure of a grown
// pattern.
#include <string>
#include <vector>

#include "mesh/store.h"
#include "bridge/surface_store.h"
#include "bridge/direction_store.h"
#include "prep/direction.h"

// Parses the direction text, takes the surface from the store and computes one direction and
// strength per cell. Vertex vectors are read from the mesh file only when the choice is a field.
bool storeDirections(const std::string &text, std::vector<Vec3> &dir,
                     std::vector<double> &strength, std::string &error) {
    DirectionChoice choice;
    if (!parseDirection(text, choice, error)) return false;
    const Surface s = storedSurface();
    std::vector<Vec3> vectors;
    if (choice.kind == DirectionChoice::Field) {
        Surface carrier;
        const char *path = filename != nullptr ? filename : "";
        if (!readVertexVectors(path, carrier, vectors, error)) return false;
        // Vectors are matched to vertices by index, so the counts must agree.
        if (vectors.size() != s.points.size()) {
            error = std::string(path) + " carries " + std::to_string(vectors.size()) +
                    " vertex vectors for a mesh of " + std::to_string(s.points.size()) +
                    " vertices";
            return false;
        }
    }
    CellDirections d;
    if (!cellDirections(s, choice, &vectors, d, error)) return false;
    // Handed over last: on failure `dir` and `strength` keep their former contents.
    dir = std::move(d.dir);
    strength = std::move(d.strength);
    return true;
}
