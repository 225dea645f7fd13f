/*
 * Centres a surface by its bounding box and chooses a default edge length from its area and
 * diagonal.
 */
#include "prep/prep.h"

#include <algorithm>

std::array<double, 3> centreSurface(Surface &s) {
    const SurfaceFigures f = measureSize(s);
    std::array<double, 3> shift{0, 0, 0};
    if (f.vertices == 0) return shift;
    for (int k = 0; k < 3; ++k) shift[k] = -(f.low[k] + f.high[k]) / 2;
    for (auto &p : s.points)
        for (int k = 0; k < 3; ++k) p[k] += shift[k];
    return shift;
}

double defaultEdge(double area, double diagonal) {
    const double edge = edgeForCells(area, kDefaultCells);
    const double finest = edgeForCells(area, kDefaultMostCellsShare * kDefaultCells);
    // The outer min means a small diagonal can shorten the edge but a large one cannot lengthen
    // it.
    return std::min(edge, std::max(finest, diagonal / kDefaultEdgesAcross));
}


