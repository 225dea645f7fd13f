// The solid modes: the checks of the painted surface, the search for the
// largest value that works, and the reports. The constructions are in
// solid_build.cpp, the checks in solid_check.cpp.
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
        const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        const Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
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

bool relief(const Painted &in, double depth, double sign, const Naming &name, Painted &out,
            SolidReport &r, std::string &error) {
    r = SolidReport{};
    out = Painted{};
    if (!positiveValue(depth, name, error)) return false;
    auto t0 = Clock::now();
    Prepared p;
    if (!prepare(in, name, p, r, error)) return false;
    const std::vector<Vec3> move = unitMoves(in.surface, p.topo, sign);
    r.secondsPrepare = since(t0);

    Painted built;
    int firstMoved = 0;
    long untangled = 0;
    CheckOutcome kept;
    const std::function<const Nearest &()> nearFn = [&]() -> const Nearest & { return p.near(); };
    const Attempt attempt = [&](double value, std::string &why) {
        ++r.tries;
        auto tb = Clock::now();
        std::vector<Vec3> moved = movedPoints(in.surface, p.light, move, value);
        untangled = untangle(in.surface, p.topo, p.light, value, sign, nearFn, moved);
        buildRelief(in.surface, p.topo, p.light, moved, built.surface, &built.light, firstMoved);
        r.secondsBuild += since(tb);
        auto tc = Clock::now();
        const CheckOutcome c = checkSolid(built.surface, p.closed);
        r.secondsCheck += since(tc);
        if (!c.ok) {
            why = describe(c, name.body);
            return false;
        }
        kept = c;
        r.untangled = untangled;
        return true;
    };
    std::string why;
    if (!attempt(depth, why)) {
        if (!inputFault(in, p, error)) refuseTooLarge(depth, why, name, attempt, r, error);
        return false;
    }
    auto tm = Clock::now();
    r.checks = kept.checks;
    r.volume = kept.volume;
    if (p.closed) r.volumeIn = enclosedVolume(in.surface);
    r.moved = static_cast<long>(built.surface.points.size()) - firstMoved;
    measureMoves(p.near(), built.surface, firstMoved, r.moveLow, r.moveHigh);
    r.trianglesOut = static_cast<long>(built.surface.triangles.size());
    r.secondsMeasure = since(tm);
    out = std::move(built);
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
    const std::vector<Vec3> move = unitMoves(in.surface, p.topo, -1);
    r.secondsPrepare = since(t0);

    Surface built;
    int firstMoved = 0;
    long untangled = 0;
    CheckOutcome kept;
    const std::function<const Nearest &()> nearFn = [&]() -> const Nearest & { return p.near(); };
    const Attempt attempt = [&](double value, std::string &why) {
        ++r.tries;
        auto tb = Clock::now();
        std::vector<Vec3> moved = movedPoints(in.surface, keep, move, value);
        untangled = untangle(in.surface, p.topo, keep, value, -1, nearFn, moved);
        buildShell(in.surface, p.topo, keep, moved, built, firstMoved);
        r.secondsBuild += since(tb);
        auto tc = Clock::now();
        const CheckOutcome c = checkSolid(built, true);
        r.secondsCheck += since(tc);
        if (!c.ok) {
            why = describe(c, name.body);
            return false;
        }
        kept = c;
        r.untangled = untangled;
        return true;
    };
    std::string why;
    if (!attempt(o.thickness, why)) {
        if (!inputFault(in, p, error)) refuseTooLarge(o.thickness, why, name, attempt, r, error);
        return false;
    }
    auto tm = Clock::now();
    r.checks = kept.checks;
    r.volume = kept.volume;
    if (p.closed) r.volumeIn = enclosedVolume(in.surface);
    r.moved = static_cast<long>(built.points.size()) - firstMoved;
    measureMoves(p.near(), built, firstMoved, r.moveLow, r.moveHigh);
    r.trianglesOut = static_cast<long>(built.triangles.size());
    r.secondsMeasure = since(tm);
    out.light.assign(built.triangles.size(), 1);
    out.surface = std::move(built);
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
    const std::vector<Vec3> move = unitMoves(in.surface, p.topo, -1);
    r.secondsPrepare = since(t0) - r.secondsCheck;

    Surface shell, other;
    int shellMoved = 0, otherMoved = 0;
    long untangled = 0;
    CheckOutcome keptShell, keptOther;
    const std::function<const Nearest &()> nearFn = [&]() -> const Nearest & { return p.near(); };
    const Attempt attempt = [&](double value, std::string &why) {
        ++r.tries;
        auto tb = Clock::now();
        std::vector<Vec3> moved = movedPoints(in.surface, keep, move, value);
        untangled = untangle(in.surface, p.topo, keep, value, -1, nearFn, moved);
        buildShell(in.surface, p.topo, keep, moved, shell, shellMoved);
        buildRelief(in.surface, p.topo, p.light, moved, other, nullptr, otherMoved);
        r.secondsBuild += since(tb);
        auto tc = Clock::now();
        const CheckOutcome a = checkSolid(shell, true);
        const CheckOutcome b = a.ok ? checkSolid(other, true) : CheckOutcome{};
        r.secondsCheck += since(tc);
        if (!a.ok) {
            why = describe(a, "the light shell");
            return false;
        }
        if (!b.ok) {
            why = describe(b, "the rest of the object");
            return false;
        }
        keptShell = a;
        keptOther = b;
        r.untangled = untangled;
        return true;
    };
    std::string why;
    if (!attempt(depth, why)) {
        refuseTooLarge(depth, why, name, attempt, r, error);
        return false;
    }
    auto tm = Clock::now();
    r.checks = keptShell.checks;
    r.volume = keptShell.volume;
    r.volumeRest = keptOther.volume;
    r.volumeIn = enclosedVolume(in.surface);
    r.moved = static_cast<long>(shell.points.size()) - shellMoved;
    measureMoves(p.near(), shell, shellMoved, r.moveLow, r.moveHigh);
    r.trianglesOut = static_cast<long>(shell.triangles.size() + other.triangles.size());
    r.secondsMeasure = since(tm);
    light = std::move(shell);
    rest = std::move(other);
    return true;
}
