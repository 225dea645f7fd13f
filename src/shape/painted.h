// A surface parted into a light and a dark region along a smooth border:
// what the cut of a grown pattern hands to the shaping modes and the writers.
#ifndef ZORVIK_SHAPE_PAINTED_H
#define ZORVIK_SHAPE_PAINTED_H

#include <cstdint>
#include <vector>

#include "surface/surface.h"

// Every triangle is wholly light or wholly dark; the border between the two
// regions runs along edges of `surface`. `light` has one entry per triangle
// of `surface`: 1 light, 0 dark.
struct Painted {
    Surface surface;
    std::vector<std::uint8_t> light;
};

#endif
