// The nearest point of a triangle surface to a query point: the remesher's
// projection onto its input, and the shape error's distances.
#ifndef ZORVIK_PREP_NEAREST_H
#define ZORVIK_PREP_NEAREST_H

#include <array>
#include <cstddef>
#include <vector>

#include "surface/edges.h"
#include "surface/surface.h"

class NearestOnSurface {
public:
    using Point = std::array<double, 3>;

    // A search structure (a tree of boxes, in plain double arithmetic) over
    // the triangles of `s`, each cut (by halving its longest side) into
    // pieces whose sides are at most `longest` long when that is positive. A
    // CAD export's long thin triangles have boxes that reach across the
    // object, and every query near any of them would look at them all; cut,
    // they look at a few pieces near the query. The surface is the same, so
    // the nearest points are too. `s` must outlive this; its corners must
    // index its points.
    NearestOnSurface(const Surface &s, double longest);

    struct Hit {
        Point point{};             // the nearest point of the surface
        std::size_t triangle = 0;  // the index in `s` of the triangle it is on
        double squared = 0;        // the squared distance to it
    };
    // The nearest point to `p`. The surface must have a triangle.
    Hit nearest(const Point &p) const;

    // The nearest point to `p` found by walking from the triangle of `near`
    // (an earlier answer for a point near this one) to a neighbouring
    // triangle (one sharing a corner) that has a nearer point, while there is
    // one: the nearest point of the sheet of surface that `p` lies on, in a
    // few steps, even where another sheet (the far side of a thin wall) is
    // nearer. A walk that does not end within a few dozen steps (a far
    // start) gives nearest(p) instead.
    Hit nearestFrom(const Point &p, const Hit &near) const;

private:
    struct Piece {
        Point a, b, c;
        std::size_t triangle;
    };
    struct Node {
        Point low, high;
        int first, count;  // a leaf's pieces; count 0: children at first, first + 1
    };
    // Fills node `node` for the pieces [begin, end), and the nodes below it.
    void build(int node, int begin, int end);

    const Surface *surface_;
    Fans around_;  // the triangles around each point
    std::vector<Piece> pieces_;
    std::vector<Node> nodes_;
};

#endif
