#include "zorvik-prep/stripes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bands/bands.h"
#include "prep/direction.h"
#include "prep/remesh.h"
#include "rd/paramfile.h"
#include "rd/rd.h"
#include "rd/stability.h"

namespace {

// Cells of the calibration sphere: the calibration run on it takes a few seconds, and
// the band width in cells does not depend on the cell count from about 5000.
constexpr double kSphereCells = 20000;

}  // namespace

bool edgeForStripes(double width, const std::string &paramFile, double anisotropy,
                    StripeSizing &out, std::string &error) {
    if (!paramFile.empty()) {
        // The reading of zorvik's start-up: values before the first failed
        // conversion are taken, the rest keep their defaults.
        float values[5] = {p1, p2, p3, Dg, Ds};
        if (!readParameterFile(paramFile.c_str(), values)) {
            error = "cannot open the parameter file " + paramFile + ": " + std::strerror(errno);
            return false;
        }
        p1 = values[0], p2 = values[1], p3 = values[2], Dg = values[3], Ds = values[4];
    }
    out.p1 = p1, out.p2 = p2, out.p3 = p3, out.dg = Dg, out.ds = Ds;
    // The one line of a refusal: what the parameters do, and why.
    const auto refuse = [&](const char *what, const std::string &why) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "the parameters p1 %g p2 %g p3 %g Dg %g Ds %g %s (%s); no cell size gives "
                      "bands of width %g",
                      out.p1, out.p2, out.p3, out.dg, out.ds, what, why.c_str(), width);
        error = line;
        return false;
    };
    if (const std::string fault = parametersFault(); !fault.empty())
        return refuse("cannot be run", fault);

    // The object is remeshed by the same remesher, so the sphere has the same
    // kind of cells.
    const Surface start = icosphere(4);
    Surface sphere;
    RemeshOptions o;
    o.edge = edgeForCells(measureSize(start).area, kSphereCells);
    RemeshReport unused;
    if (!remeshSurface(start, sphere, o, unused, error)) return false;

    // Directed stripes are narrower than a labyrinth's bands: they are
    // calibrated as rings about the sphere's axis, with their anisotropy.
    CalibrationDirection rings;
    out.anisotropy = anisotropy > 0 ? anisotropy : 0;
    if (anisotropy > 0) {
        DirectionChoice choice;
        CellDirections field;
        if (!parseDirection("around:0,0,1", choice, error) ||
            !cellDirections(sphere, choice, nullptr, field, error))
            return false;
        rings.dir = std::move(field.dir);
        rings.strength = std::move(field.strength);
        rings.anisotropy = anisotropy;
    }
    BandCalibration calibration;
    std::string why;
    if (!calibrateBands(sphere, calibration, why, anisotropy > 0 ? &rings : nullptr))
        return refuse("grow no stripes", why);
    out.cells = calibration.cells;
    out.sphereSpread = calibration.spread;
    out.sphereCells = calibration.sphereCells;
    out.edge = width / calibration.cells;
    return true;
}
