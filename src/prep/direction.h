// Directions for stripes: the direction the bands should run in at every cell
// of a surface (rings around an axis, bands along an axis, along the least
// curvature, rings around points, a field made elsewhere), and the activator
// weights that grow them.
//
// Stripes follow a direction when the two species that diffuse at Dg (g1, g2)
// spread faster along it than across it, while the two at Ds keep the
// isotropic weights: the activator weights of a cell favour the neighbours
// across the edges that the direction runs through. They stay positive and
// sum to 3 per cell, as derived weights do, so the explicit step's stability
// bound holds unchanged at every strength. Where the direction is undefined or
// vanishes (an axis's poles, umbilic points, the points themselves, where two
// rings' families meet) the direction's strength falls smoothly to 0 and the
// weights to the derived ones, so the pattern shows no seam or spot there.
#ifndef ZORVIK_PREP_DIRECTION_H
#define ZORVIK_PREP_DIRECTION_H

#include <array>
#include <string>
#include <vector>

#include "surface/surface.h"
#include "surface/vec3.h"

// ---- What --direction asks for ----

struct DirectionChoice {
    enum Kind { Around, Along, Curvature, From, Field };
    Kind kind = Around;
    Vec3 axis{0, 0, 1};         // around, along: unit length
    Vec3 axisGiven{0, 0, 1};    // ... as written
    bool hasPoint = false;      // around, along: the axis's point was given
    Vec3 point{0, 0, 0};        // ... that point (else the bounding-box centre)
    std::vector<Vec3> points;   // from: the centres of the rings
};

// Reads DIR, one of
//   around:X,Y,Z[@PX,PY,PZ]   rings around the axis (X,Y,Z) through P, or
//                             through the bounding-box centre
//   along:X,Y,Z[@PX,PY,PZ]    bands parallel to the axis
//   curvature                 bands along the direction of least curvature
//   from:X,Y,Z[;X,Y,Z...]     rings around the surface points nearest to these
//   field                     the input's per-vertex vectors vx vy vz
// Numbers in C notation; the axis must not be zero. Returns false with
// `error` (one phrase naming what is wrong and what would work) otherwise.
bool parseDirection(const std::string &text, DirectionChoice &out, std::string &error);

// DIR written back in the form parseDirection reads (numbers to six
// digits, the axis as written), with every point moved by `shift` (the
// translation a preparation added to the coordinates), so the text names the
// same places in the moved coordinates. Axes do not move.
std::string directionText(const DirectionChoice &choice, const Vec3 &shift = Vec3{0, 0, 0});

// ---- The direction field ----

// Per cell of a surface: the unit direction the stripes run in, in the cell's
// plane, and how strongly it holds, from 0 (no direction: isotropic) to 1.
struct CellDirections {
    std::vector<Vec3> dir;
    std::vector<double> strength;
};

// Finds the direction field of `choice` on `s` (a triangle surface, corners in
// range; open edges, several components and cells of no area are allowed;
// such cells get strength 0). `vectors` holds one vector per point of `s` for
// Field (a vector of length 1 or more gives full strength, a shorter one
// proportionally less, a zero one none) and is ignored otherwise. The raw field
// is averaged over a few cells (curvature: over about the width of a limb of
// the object) as a tensor, so the direction turns smoothly, and the strength
// drops where nearby directions disagree. Returns false with `error` (one
// phrase) when the field cannot be found: Field without one vector per point,
// from: on a surface whose distance solve fails.
bool cellDirections(const Surface &s, const DirectionChoice &choice, const std::vector<Vec3> *vectors,
                    CellDirections &out, std::string &error);

// Geodesic distance from the sources (point indices of `s`) to every point of
// `s`, along the surface, by CGAL's heat method on an intrinsic Delaunay
// triangulation; infinity on components without a source. Returns false with
// `error` when the solve fails.
bool surfaceDistance(const Surface &s, const std::vector<int> &sources, std::vector<double> &out,
                     std::string &error);

// ---- Vectors carried by a PLY file ----

// Reads the per-vertex vectors vx vy vz of the PLY file at `path` with its
// points and faces (polygons cut into fans). Returns false with `error` (one
// phrase) when the file cannot be read or carries no vx, vy, vz.
bool readVertexVectors(const char *path, Surface &mesh, std::vector<Vec3> &vectors,
                       std::string &error);

// The vectors of `from` (one per point) carried onto the points of `to`:
// each point of `to` takes the vector at the nearest point of `from`'s
// surface, interpolated in its triangle (the three corners' vectors turned to
// agree in sign first: a direction has no sense). `shift` is what was added to
// `to`'s coordinates after it was made from `from`.
std::vector<Vec3> transferVectors(const Surface &from, const std::vector<Vec3> &vectors,
                                  const Surface &to, const Vec3 &shift);

#endif
