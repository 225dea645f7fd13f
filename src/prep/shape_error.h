// The distance between two surfaces: how much of the shape a remeshing kept.
#ifndef ZORVIK_PREP_SHAPE_ERROR_H
#define ZORVIK_PREP_SHAPE_ERROR_H

#include "surface/surface.h"

// The distance between two surfaces, both ways: from every point and
// triangle centre of one to the nearest point of the other.
struct ShapeError {
    double largest = 0;  // the largest such distance
    double mean = 0;     // the mean over the triangle centres, weighted by area
};

// Measures how far `a` and `b` are apart (in their own units). Either empty:
// zeros.
ShapeError shapeError(const Surface &a, const Surface &b);

#endif
