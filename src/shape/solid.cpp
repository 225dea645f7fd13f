// The solid modes: the checks of the painted surface, trying a value (move,
// untangle, build, check), the search for the largest value that works, and
// the reports. The constructions are in solid_build.cpp, the untangling in
// solid_relax.cpp, the checks in solid_check.cpp.
#include "shape/solid.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "shape/solid_parts.h"

using namespace solidparts;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The painted surface, checked, with its neighbourhoods and joined paint,
// and the search for its nearest places once something needs it.
struct Prepared {
    Topology topo;
    std::vector<std::uint8_t> light;
    bool closed = false;
    const Surface *surface = nullptr;
    std::unique_ptr<Nearest> nearest;
    const Nearest &near() {
        if (!nearest) nearest = std::make_unique<Nearest>(*surface);
        return *nearest;
    }
};

// What the mode is called in messages: "emboss depth 2.5 ...".
struct Naming {
    const char *value;  // "emboss depth"
    const char *noun;   // "depth"
    const char *body;   // "the raised surface": what would fail
};

std::string formatValue(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

bool prepare(const Painted &in, const Naming &name, Prepared &p, SolidReport &r, std::string &error) {
    const Surface &s = in.surface;
    const long nt = static_cast<long>(s.triangles.size());
    const long np = static_cast<long>(s.points.size());
    char line[320];
    r.trianglesIn = nt;
    p.surface = &s;
    if (static_cast<long>(in.light.size()) != nt) {
        std::snprintf(line, sizeof line, "the painted surface has %ld triangles but %zu light flags", nt,
                      in.light.size());
        error = line;
        return false;
    }
    if (nt == 0) {
        error = "the painted surface has no triangles";
        return false;
    }
    for (long v = 0; v < np; ++v)
        for (double x : s.points[v])
            if (!std::isfinite(x)) {
                std::snprintf(line, sizeof line, "point %ld of the painted surface is not finite", v);
                error = line;
                return false;
            }
    for (long i = 0; i < nt; ++i) {
        const auto &c = s.triangles[i];
        for (int v : c)
            if (v < 0 || v >= np) {
                std::snprintf(line, sizeof line, "triangle %ld names point %d of %ld", i, v, np);
                error = line;
                return false;
            }
        const Vec3 &a = s.points[c[0]], &b = s.points[c[1]], &d = s.points[c[2]];
        const Vec3 n = triangleNormal(a, b, d);
        if (!(n[0] != 0 || n[1] != 0 || n[2] != 0)) {
            std::snprintf(line, sizeof line, "triangle %ld of the painted surface has no area (at %s)", i,
                          place(a).c_str());
            error = line;
            return false;
        }
    }
    std::string where;
    if (!buildTopology(s, p.topo, where)) {
        error = "the painted surface is not an oriented 2-manifold: " + where;
        return false;
    }
    p.closed = p.topo.boundaryEdges == 0;
    p.light.assign(in.light.begin(), in.light.end());
    bool any = false;
    for (std::uint8_t &l : p.light) {
        l = l != 0;
        any = any || l;
    }
    if (!any) {
        error = std::string("nothing is light: there is no region to shape by the ") + name.noun;
        return false;
    }
    r.joined = joinCornerTouches(s, p.topo, p.light);
    return true;
}

// Refuses with the painted surface's own fault when it has one: then no
// value can work.
bool inputFault(const Painted &in, const Prepared &p, std::string &error) {
    const CheckOutcome c = checkSolid(in.surface, p.closed);
    if (c.ok) return false;
    error = describe(c, "the painted surface", false) + ", so no solid can be made from it";
    return true;
}

// The number `x` > 0 rounded down to `digits` significant digits, as text
// and as the value that text reads back as (never above `x`).
double roundDown(double x, int digits, std::string &text) {
    const double scale = std::pow(10.0, std::floor(std::log10(x)) - digits + 1);
    for (double m = std::floor(x / scale); m > 0; m -= 1) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", digits, m * scale);
        const double v = std::strtod(buf, nullptr);
        if (v <= x) {
            text = buf;
            return v;
        }
    }
    text = formatValue(x);
    return x;
}

// Tries a value: builds, checks, keeps what it built when it works; fills
// `why` ("the lattice would cross itself near ...") when it does not.
using Attempt = std::function<bool(double value, std::string &why)>;

// One body of a result, built from the moved points: its surface, its light
// flags (reliefs), the painted triangle each of its triangles comes from
// (buildRelief's `source`), where its moved points start, and its check.
struct Body {
    const char *name = "";  // "the lattice": what would fail
    bool closed = true;     // must be closed and bound a volume
    Surface surface;
    std::vector<std::uint8_t> light;
    std::vector<int> source;
    int firstMoved = 0;
    CheckOutcome check;
};

// How a mode makes its result: which triangles' points move, which way, and
// how its bodies are built from the moved points.
struct Shaping {
    const Painted &in;
    Prepared &p;
    std::vector<std::uint8_t> sheet;
    double sign = 1;
    std::vector<Vec3> move;
    std::function<void(const std::vector<Vec3> &moved, std::vector<Body> &bodies)> build;
    std::vector<Body> bodies;
    std::vector<Vec3> moved;
};

// The asked value failed with `why`: finds the largest value that works
// (halving, then bisection to 1%, then rounded down to three or two digits
// and tried again) and writes the refusal naming it.
void refuseTooLarge(double asked, const std::string &firstWhy, const Naming &name,
                    const Attempt &attempt, SolidReport &r, std::string &error) {
    std::string why;
    double lo = 0, hi = asked;
    for (double v = asked / 2; v > asked * 1e-9; v /= 2) {
        if (attempt(v, why)) {
            lo = v;
            break;
        }
        hi = v;
    }
    char line[512];
    if (lo == 0) {
        std::snprintf(line, sizeof line,
                      "%s %s cannot be made: %s, and so it would down to %s",
                      name.value, formatValue(asked).c_str(), firstWhy.c_str(), formatValue(hi).c_str());
        error = line;
        return;
    }
    while (hi - lo > 0.01 * hi) {
        const double mid = (lo + hi) / 2;
        if (attempt(mid, why))
            lo = mid;
        else
            hi = mid;
    }
    // A round number below `lo` that works, three digits or two; near the
    // limit a smaller value can fail where a larger one works, so each is
    // tried, and `lo` itself named when neither does.
    std::string text;
    bool found = false;
    for (int digits : {3, 2}) {
        const double named = roundDown(lo, digits, text);
        if (named == lo || attempt(named, why)) {
            found = true;
            break;
        }
    }
    if (!found) {
        text = formatValue(lo);
        if (std::strtod(text.c_str(), nullptr) > lo) {
            char exact[64];
            std::snprintf(exact, sizeof exact, "%.17g", lo);
            text = exact;
        }
    }
    r.largestWorking = std::strtod(text.c_str(), nullptr);
    std::snprintf(line, sizeof line,
                  "%s %s is too large for this object's curvature or thin parts: %s; the largest "
                  "%s that works is %s",
                  name.value, formatValue(asked).c_str(), firstWhy.c_str(), name.noun, text.c_str());
    error = line;
}

bool positiveValue(double v, const Naming &name, std::string &error) {
    if (std::isfinite(v) && v > 0) return true;
    error = std::string("the ") + name.value + " must be a positive number of output units (got " +
            formatValue(v) + ")";
    return false;
}

// Crossings found by a check that are handed back to the untangling: only a
// few places (more is a part too thin, not a fold), at most this many more
// passes.
constexpr int kMostCrossings = 400, kRepasses = 2;

// Moves the points by `value`, untangles, builds and checks every body;
// where a body crosses itself in a few places, untangles around those
// triangles and tries again. Returns whether every body passed; fills `why`
// when not.
bool tryValue(Shaping &sh, double value, SolidReport &r, std::string &why) {
    ++r.tries;
    const Surface &s = sh.in.surface;
    const std::function<const Nearest &()> near = [&]() -> const Nearest & { return sh.p.near(); };
    auto tb = Clock::now();
    sh.moved = movedPoints(s, sh.sheet, sh.move, value);
    std::vector<int> seeds;
    untangle(s, sh.p.topo, sh.sheet, value, sh.sign, near, seeds, sh.moved);
    settleDistances(s, sh.sheet, value, sh.sign, sh.p.near(), sh.moved);
    for (int pass = 0;; ++pass) {
        sh.build(sh.moved, sh.bodies);
        r.secondsBuild += since(tb);
        auto tc = Clock::now();
        std::vector<std::pair<int, int>> crossing;
        const Body *failed = nullptr;
        for (Body &b : sh.bodies) {
            b.check = checkSolid(b.surface, b.closed, &crossing, kMostCrossings);
            if (!b.check.ok) {
                failed = &b;
                break;
            }
        }
        r.secondsCheck += since(tc);
        if (failed == nullptr) return true;
        why = describe(failed->check, failed->name);
        if (pass == kRepasses || failed->check.fault != CheckOutcome::crossesItself ||
            static_cast<int>(crossing.size()) >= kMostCrossings)
            return false;
        seeds.clear();
        for (const auto &[f, g] : crossing)
            for (int face : {f, g})
                if (failed->source[face] >= 0) seeds.push_back(failed->source[face]);
        if (seeds.empty()) return false;
        tb = Clock::now();
        untangle(s, sh.p.topo, sh.sheet, value, sh.sign, near, seeds, sh.moved);
    }
}

// Runs the shaping at `value`, or refuses with the largest value that works;
// on success fills the report's checks, volumes, moves and times from the
// bodies.
bool shapeOrRefuse(Shaping &sh, double value, const Naming &name, SolidReport &r, std::string &error) {
    std::string why;
    const Attempt attempt = [&](double v, std::string &w) { return tryValue(sh, v, r, w); };
    if (!attempt(value, why)) {
        if (!inputFault(sh.in, sh.p, error)) refuseTooLarge(value, why, name, attempt, r, error);
        sh.bodies.clear();
        return false;
    }
    auto tm = Clock::now();
    const Body &first = sh.bodies.front();
    r.checks = first.check.checks;
    r.volume = first.check.volume;
    if (sh.bodies.size() > 1) r.volumeRest = sh.bodies[1].check.volume;
    if (sh.p.closed) r.volumeIn = enclosedVolume(sh.in.surface);
    r.moved = static_cast<long>(first.surface.points.size()) - first.firstMoved;
    measureMoves(sh.p.near(), first.surface, first.firstMoved, r.moveLow, r.moveHigh);
    // Points the untangling moved off their plain move.
    const Surface &s = sh.in.surface;
    std::vector<std::uint8_t> onSheet(s.points.size(), 0);
    for (std::size_t i = 0; i < s.triangles.size(); ++i)
        if (sh.sheet[i])
            for (int v : s.triangles[i]) onSheet[v] = 1;
    for (std::size_t v = 0; v < s.points.size(); ++v) {
        if (!onSheet[v]) continue;
        for (int a = 0; a < 3; ++a)
            if (sh.moved[v][a] != s.points[v][a] + value * sh.move[v][a]) {
                ++r.untangled;
                break;
            }
    }
    for (const Body &b : sh.bodies) r.trianglesOut += static_cast<long>(b.surface.triangles.size());
    r.secondsMeasure = since(tm);
    return true;
}

bool relief(const Painted &in, double depth, double sign, const Naming &name, Painted &out,
            SolidReport &r, std::string &error) {
    r = SolidReport{};
    out = Painted{};
    if (!positiveValue(depth, name, error)) return false;
    auto t0 = Clock::now();
    Prepared p;
    if (!prepare(in, name, p, r, error)) return false;
    Shaping sh{in, p, p.light, sign, unitMoves(in.surface, p.topo, sign), {}, {}, {}};
    sh.bodies.resize(1);
    sh.bodies[0].name = name.body;
    sh.bodies[0].closed = p.closed;
    sh.build = [&](const std::vector<Vec3> &moved, std::vector<Body> &bodies) {
        Body &b = bodies[0];
        buildRelief(in.surface, p.topo, p.light, moved, b.surface, &b.light, &b.source, b.firstMoved);
    };
    r.secondsPrepare = since(t0);
    if (!shapeOrRefuse(sh, depth, name, r, error)) return false;
    out.surface = std::move(sh.bodies[0].surface);
    out.light = std::move(sh.bodies[0].light);
    return true;
}

void countPieces(const Pieces &pieces, double minPiece, std::vector<std::uint8_t> &keep,
                 SolidReport &r) {
    double keptArea = 0, largest = 0;
    for (double a : pieces.area) {
        if (a < minPiece) {
            ++r.piecesDropped;
            r.droppedArea += a;
            continue;
        }
        ++r.pieces;
        keptArea += a;
        largest = std::max(largest, a);
    }
    r.largestShare = keptArea > 0 ? largest / keptArea : 0;
    for (std::size_t i = 0; i < keep.size(); ++i)
        keep[i] = pieces.of[i] >= 0 && pieces.area[pieces.of[i]] >= minPiece;
}

}  // namespace

bool embossSolid(const Painted &in, double depth, Painted &out, SolidReport &report,
                 std::string &error) {
    return relief(in, depth, +1, {"emboss depth", "depth", "the raised surface"}, out, report, error);
}

bool debossSolid(const Painted &in, double depth, Painted &out, SolidReport &report,
                 std::string &error) {
    return relief(in, depth, -1, {"deboss depth", "depth", "the sunk surface"}, out, report, error);
}

bool latticeSolid(const Painted &in, const LatticeOptions &o, Painted &out, SolidReport &r,
                  std::string &error) {
    r = SolidReport{};
    out = Painted{};
    const Naming name{"lattice thickness", "thickness", "the lattice"};
    if (!positiveValue(o.thickness, name, error)) return false;
    if (!(std::isfinite(o.minPiece) && o.minPiece >= 0)) {
        error = "the minimum piece area must be a number of at least 0 (got " + formatValue(o.minPiece) + ")";
        return false;
    }
    auto t0 = Clock::now();
    Prepared p;
    if (!prepare(in, name, p, r, error)) return false;
    const Pieces pieces = lightPieces(in.surface, p.topo, p.light);
    std::vector<std::uint8_t> keep(p.light.size(), 0);
    countPieces(pieces, o.minPiece, keep, r);
    if (r.pieces == 0) {
        double largest = 0;
        for (double a : pieces.area) largest = std::max(largest, a);
        error = "every light piece is smaller than the minimum piece area " + formatValue(o.minPiece) +
                " (the largest has " + formatValue(largest) + ")";
        return false;
    }
    Shaping sh{in, p, keep, -1, unitMoves(in.surface, p.topo, -1), {}, {}, {}};
    sh.bodies.resize(1);
    sh.bodies[0].name = name.body;
    sh.build = [&](const std::vector<Vec3> &moved, std::vector<Body> &bodies) {
        Body &b = bodies[0];
        buildShell(in.surface, p.topo, keep, moved, b.surface, &b.source, b.firstMoved);
    };
    r.secondsPrepare = since(t0);
    if (!shapeOrRefuse(sh, o.thickness, name, r, error)) return false;
    out.surface = std::move(sh.bodies[0].surface);
    out.light.assign(out.surface.triangles.size(), 1);
    return true;
}

bool splitSolid(const Painted &in, double depth, Surface &light, Surface &rest, SolidReport &r,
                std::string &error) {
    r = SolidReport{};
    light = Surface{};
    rest = Surface{};
    const Naming name{"split depth", "depth", "the light shell"};
    if (!positiveValue(depth, name, error)) return false;
    auto t0 = Clock::now();
    Prepared p;
    if (!prepare(in, name, p, r, error)) return false;
    if (!p.closed) {
        const auto &c = in.surface.triangles[p.topo.firstBoundary / 3];
        const int k = p.topo.firstBoundary % 3;
        const Vec3 &a = in.surface.points[c[k]], &b = in.surface.points[c[(k + 1) % 3]];
        char line[320];
        std::snprintf(line, sizeof line,
                      "a split needs a closed surface, and this one has %ld edges on holes (one from "
                      "point %d to point %d, near %s)",
                      p.topo.boundaryEdges, c[k], c[(k + 1) % 3],
                      place({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}).c_str());
        error = line;
        return false;
    }
    // The bodies fill the object without overlap only if the object is a
    // sound solid itself.
    auto tc0 = Clock::now();
    if (inputFault(in, p, error)) return false;
    r.secondsCheck += since(tc0);
    const Pieces pieces = lightPieces(in.surface, p.topo, p.light);
    std::vector<std::uint8_t> keep(p.light.size(), 0);
    countPieces(pieces, 0, keep, r);
    Shaping sh{in, p, keep, -1, unitMoves(in.surface, p.topo, -1), {}, {}, {}};
    sh.bodies.resize(2);
    sh.bodies[0].name = "the light shell";
    sh.bodies[1].name = "the rest of the object";
    sh.build = [&](const std::vector<Vec3> &moved, std::vector<Body> &bodies) {
        buildShell(in.surface, p.topo, keep, moved, bodies[0].surface, &bodies[0].source,
                   bodies[0].firstMoved);
        buildRelief(in.surface, p.topo, keep, moved, bodies[1].surface, nullptr, &bodies[1].source,
                    bodies[1].firstMoved);
    };
    r.secondsPrepare = since(t0) - r.secondsCheck;
    if (!shapeOrRefuse(sh, depth, name, r, error)) return false;
    light = std::move(sh.bodies[0].surface);
    rest = std::move(sh.bodies[1].surface);
    return true;
}
