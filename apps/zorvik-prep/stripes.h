// The cell size for stripes of a wanted width: bands are a fixed number of
// cells wide for given model parameters, found by a short growth on an even
// sphere.
#ifndef ZORVIK_PREP_STRIPES_H
#define ZORVIK_PREP_STRIPES_H

#include <string>

struct StripeSizing {
    double cells = 0;      // band width in mean edge lengths at these parameters
    double edge = 0;       // the mean edge that gives bands of the wanted width
    double sphereSpread = 0;  // the width's variation over the sphere (coefficient)
    long sphereCells = 0;
    double p1 = 0, p2 = 0, p3 = 0, dg = 0, ds = 0;  // the parameters used
    double anisotropy = 0;  // of the calibration's rings (0: undirected stripes)
};

// Sets the model parameters (p1 p2 p3 Dg Ds of rd.h) from `paramFile` as zorvik
// reads them (up to five numbers, one a line; the rest keep their defaults),
// or leaves the defaults for an empty name; grows stripes on an even sphere
// made by the remesher and measures their width in cells; the edge for bands
// `width` wide is width / cells. With an `anisotropy` above 0 (directed
// stripes) the sphere grows rings about its axis with that anisotropy and
// the width is the one across them. Returns false with `error` (one line)
// when the parameter file cannot be opened or the parameters grow no stripes.
bool edgeForStripes(double width, const std::string &paramFile, double anisotropy,
                    StripeSizing &out, std::string &error);

#endif
