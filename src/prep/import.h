// Import: reads a mesh file of any common format into one triangle surface.
// PLY goes through our own PLY library; STL, OBJ, OFF, glTF 2.0, 3MF, Collada
// and the other formats Debian's assimp knows go through assimp. Every mesh of
// the file is gathered into one surface with its node transforms applied,
// polygons are cut into triangles, and points at equal positions are welded
// into one, so that seams split by texture or normal data join again.
#ifndef ZORVIK_PREP_IMPORT_H
#define ZORVIK_PREP_IMPORT_H

#include <string>

#include "surface/surface.h"

// What an import found and did.
struct ImportReport {
    std::string format;         // "PLY", "STL", "OBJ", "OFF", "glTF 2.0", "3MF", "Collada", ...
    long meshes = 0;            // meshes gathered (a mesh placed by two nodes counts twice)
    long polygons = 0;          // faces of more than three corners, cut into triangles
    long triangles = 0;         // triangles of the surface
    long skipped = 0;           // points and lines of the file, which are not surface
    long pointsBefore = 0;      // points of the gathered meshes
    long pointsAfter = 0;       // distinct positions the triangles use, after welding
};

// Reads the mesh file at `path` into `out` (replacing its contents) and fills
// `report`. The format is told by content: a file that starts with "ply" and a
// line end is PLY, whatever its name; anything else goes to assimp, which picks
// its reader by the name's extension and, when no reader claims it, by content.
//
// Welding: two points are one when their three coordinates, after the node
// transform (applied in double) and rounded to float as the mesh store holds
// them, are the same floats (+0 and -0 are the same). The surface's points are
// those float values, in double, in order of first use by a triangle; points no
// triangle uses are left out. Triangles are kept as the file gives them, even
// those whose corners weld together (repair drops those).
//
// PLY: vertex x, y, z in any storage format; faces ("vertex_indices" or
// "vertex_index") of any length, polygons cut into triangles by clipping ears
// in their plane (concave ones stay inside their outline; above 256 corners a
// fan from the first); faces of fewer than three corners are skipped as lines
// or points. The polygons of the other formats are cut the same way.
//
// assimp reads in a child process (fork), which sends back what it found:
// a reader that crashes on a malformed file, is still at it after 10 s and
// 1 s per MB of the file (it loops), or would take more than half the
// machine's memory (a file that declares billions of points) makes a
// refusal, not the end, the hang or the exhaustion of the program.
//
// Returns false with `error` set to one sentence (no line end) naming the file
// and what is wrong: it cannot be opened, it is malformed (assimp's or the PLY
// library's reason; a corner out of range; a coordinate that is not finite;
// assimp's reader broke down on it or was stopped), or it holds no triangles
// (points or lines only). assimp prints nothing.
bool importSurface(const char *path, Surface &out, ImportReport &report, std::string &error);

#endif
