// zorvik-shape's solid modes as the program runs them (see solid_mode.h).
#include "zorvik-shape/solid_mode.h"

#include "common/report.h"

#include <cmath>
#include <cstdio>

// Builds the solid for a chosen mode and words the report lines about it. makeSolid hands the
// painted surface to the builder for the mode, then gives each triangle of the result a material.
// solidReport only formats the figures the builder left in solid.report, so it needs a Solid that
// makeSolid has filled and returned true for. Emboss, deboss and lattice keep their body in
// relief, while split keeps two, light and rest.
const char *modeName(Mode m) {
    switch (m) {
    case Mode::Emboss: return "emboss";
    case Mode::Deboss: return "deboss";
    case Mode::Lattice: return "lattice";
    case Mode::Split: return "split";
    case Mode::Paint: break;
    }
    return "paint";
}

bool makeSolid(Mode mode, double value, double minPiece, const Painted &painted, Solid &solid,
               std::string &error) {
    bool made = false;
    switch (mode) {
    case Mode::Emboss: made = embossSolid(painted, value, solid.relief, solid.report, error); break;
    case Mode::Deboss: made = debossSolid(painted, value, solid.relief, solid.report, error); break;
    case Mode::Lattice:
        made = latticeSolid(painted, {value, minPiece}, solid.relief, solid.report, error);
        break;
    case Mode::Split:
        made = splitSolid(painted, value, solid.light, solid.rest, solid.report, error);
        break;
    // Paint builds nothing: made stays false and the call returns false with error untouched.
    case Mode::Paint: break;
    }
    if (!made) return false;
    if (mode == Mode::Split) {
        // The materials follow the light body's triangles and then the rest's, in one numbering.
        // Since resize fills only the added entries, 3 light and 2 rest triangles give 0, 0, 0, 1,
        // 1.
        solid.material.assign(solid.light.triangles.size(), 0);
        solid.material.resize(solid.light.triangles.size() + solid.rest.triangles.size(), 1);
    } else {
        // A relief flags its light triangles with nonzero, the reverse of the material numbers, so
        // the flag is turned round here.
        solid.material.resize(solid.relief.light.size());
        for (std::size_t t = 0; t < solid.material.size(); ++t) solid.material[t] = solid.relief.light[t] ? 0 : 1;
    }
    return true;
}

std::string solidReport(Mode mode, double value, double minPiece, const Solid &solid, const char *unit) {
    std::string report;
    const SolidReport &r = solid.report;
    appendLine(report, "Solid:     %s %g: %ld triangles -> %ld; %ld points moved, standing %.6g to %.6g from the "
        "surface",
        modeName(mode), value, r.trianglesIn, r.trianglesOut, r.moved, r.moveLow, r.moveHigh);
    if (r.untangled > 0) appendLine(report, " (%ld evened out where the moved copy would fold)", r.untangled);
    if (r.joined > 0) appendLine(report, "; %ld triangle%s turned light to join regions meeting at a corner", r.joined,
                          r.joined == 1 ? "" : "s");
    // The optional notes above continue the same printed line, which ends only here.
    appendLine(report, "\n");
    if (mode == Mode::Lattice || mode == Mode::Split) {
        appendLine(report, "Pieces:    %ld light piece%s", r.pieces, r.pieces == 1 ? "" : "s");
        if (r.piecesDropped > 0)
            appendLine(report, " (%ld more below --min-piece %g left out, area %.4g)", r.piecesDropped, minPiece,
                r.droppedArea);
        appendLine(report, "; the largest has %.4f of the light region's area%s%s\n", r.largestShare,
            r.piecesDropped > 0 ? " kept" : "",
            r.pieces > 1 && mode == Mode::Lattice ? ": the lattice falls apart into that many parts"
                                                      : "");
    }
    if (mode == Mode::Split) {
        // The two bodies should add up to the object: 30 + 69 against 100 prints 1% apart. An
        // object volume of zero or less prints 0 instead of dividing by it.
        const double sum = r.volume + r.volumeRest;
        appendLine(report, "Volume:    light shell %.6g + rest %.6g = %.6g%s; the object %.6g (%.3g%% apart)\n", r.volume,
            r.volumeRest, sum, unit, r.volumeIn, r.volumeIn > 0 ? 100 * std::fabs(sum - r.volumeIn) / r.volumeIn : 0.0);
    } else if (r.checks.closed) {
        // An open surface encloses no volume, so this line is left out for one.
        appendLine(report, "Volume:    %.6g%s", r.volume, unit);
        if (r.volumeIn > 0) appendLine(report, " (the object %.6g)", r.volumeIn);
        appendLine(report, "\n");
    }
    appendLine(report, "Checks:    %s2-manifold, %sno self-intersection%s (%d tr%s)\n",
        r.checks.closed ? "closed, " : "open as the surface was (its holes kept), ",
        r.checks.boundsVolume ? "outward, bounds a volume, " : "", mode == Mode::Split ? ", both bodies" : "",
        r.tries, r.tries == 1 ? "y" : "ies");
    return report;
}
