// The store's activator weights from a direction field: how the stripes of
// zorvik-prep --direction are made to run one way.
#ifndef ZORVIK_BRIDGE_DIRECTED_H
#define ZORVIK_BRIDGE_DIRECTED_H

#include <array>
#include <string>
#include <vector>

#include "prep/direction.h"
#include "surface/surface.h"

// The anisotropy A, 0 (isotropic) to 1: at full strength the activators'
// conductance along a direction is kMostRatio^A times that across it. Every
// strength keeps the weights positive with a sum of 3 per cell, so the step
// is stable wherever the derived weights make it so; kMostRatio is where the
// weakest link of a cell falls to about a tenth of the mean, beyond which
// the cells' rows hardly couple across the direction.
constexpr double kMostRatio = 16;
constexpr double kDefaultAnisotropy = 0.5;

// Fills the store's activator weights `gdiffusion` (allocating them) from its
// faces, vertices and neighbours (derived or read; open edges' self slots
// take the open edges in corner order, as the weight derivation gives them)
// and a direction field: `dir` (unit vectors in the cells' planes, the way the
// stripes should run) and `strength` (0 to 1), one entry per cell. Each
// slot's weight is the shared edge's length times r cos^2 + sin^2 of the
// angle between the direction and the normal to that edge in the cell's
// plane, where r = kMostRatio^(A x strength), the row scaled to sum 3. A = 0
// or strength 0 gives the derived weights (up to rounding).
// Reads nfaces, vertices, faces and neighbours; sets gdiffusion.
void directWeights(const std::vector<std::array<double, 3>> &dir,
                   const std::vector<double> &strength, double anisotropy);

// Writes `s` to `path` in the augmented layout with the activator weights of
// `dirs` at `anisotropy`: neighbours and weights derived as the stripe
// programs derive them (through the store, whose mesh it replaces and whose
// `filename` it sets to `path`), vertex normals, and the activator weights,
// so that the programs read it with nothing to derive. The store's messages
// are not shown. `weights` gets the activator weights' range. Returns false
// with `error` ("cannot write <path>: <reason>") when `s` is not an oriented
// 2-manifold or the file cannot be written.
// Sets the store (as storeSurface), `filename`, neighbours, diffusion,
// normals and gdiffusion.
bool writeDirectedPly(const Surface &s, const CellDirections &dirs, double anisotropy,
                      const std::string &path, double weights[2], std::string &error);

#endif
