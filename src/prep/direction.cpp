// The direction field of --direction: parsing DIR, the raw direction of each
// kind at every cell, and the averaging that makes it turn smoothly and fade
// where it is undefined.
#include "prep/direction.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "prep/direction_geometry.h"
#include "surface/edges.h"
#include "surface/geometry.h"

using namespace dirgeo;

namespace {

// Averaging of the direction tensors, every kind: about two mean edges, so
// the field turns smoothly and a singular point's disagreeing directions
// cancel into a weak tensor.
constexpr int kDirectionRounds = 16;
// Averaging of the shape operators for `curvature`: about ten mean edges, the
// scale of a limb or a tail of an object remeshed to the default size; below
// it a scan's bumps and the cells' own facets steer the bands (from trying on
// glmark2's horse and CGAL's elephant at 70 000 cells: alignment on the legs
// 0.70 and 0.64 after 60 rounds, 0.73 and 0.68 after 150, 0.76 and 0.73 after
// 400, no better after 1000).
constexpr int kCurvatureRounds = 400;
// Curvatures below this many times 1 / diagonal count as flat: a plane or a
// gentle bulge has no direction of least curvature worth following, a tube
// whose radius is half the diagonal has one.
constexpr double kFlatCurvature = 2;
// Rings around a point or an axis shrink toward it; within about two band
// widths (this many mean edges) of it their direction fades out.
constexpr double kCentreEdges = 8;
// A direction whose in-plane part is below the first share of its length
// (the cell faces the direction end-on) counts for nothing; above the second,
// in full.
constexpr double kEdgeOnLow = 0.2, kEdgeOnHigh = 0.7;

double edgeOnFactor(double inPlaneShare) {
    return smoothstep((inPlaneShare - kEdgeOnLow) / (kEdgeOnHigh - kEdgeOnLow));
}

// Reads "X,Y,Z" from `text` at `at`; advances `at` past it.
bool readTriple(const std::string &text, std::size_t &at, Vec3 &v) {
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (at >= text.size() || text[at] != ',') return false;
            ++at;
        }
        const char *start = text.c_str() + at;
        char *end = nullptr;
        errno = 0;
        const double x = std::strtod(start, &end);
        if (end == start || errno == ERANGE || !std::isfinite(x)) return false;
        // strtod skips leading blanks; a number here must start at once.
        if (*start == ' ' || *start == '\t') return false;
        v[static_cast<std::size_t>(k)] = x;
        at += static_cast<std::size_t>(end - start);
    }
    return true;
}

std::string number(double x) {
    char b[40];
    std::snprintf(b, sizeof b, "%.6g", x + 0.0);
    return b;
}

std::string triple(const Vec3 &v) {
    return number(v[0]) + "," + number(v[1]) + "," + number(v[2]);
}

}  // namespace

bool parseDirection(const std::string &text, DirectionChoice &out, std::string &error) {
    const std::string forms =
        "around:X,Y,Z[@PX,PY,PZ], along:X,Y,Z[@PX,PY,PZ], curvature, from:X,Y,Z[;X,Y,Z...] or "
        "field";
    DirectionChoice d;
    if (text == "curvature" || text == "field") {
        d.kind = text == "curvature" ? DirectionChoice::Curvature : DirectionChoice::Field;
        out = d;
        return true;
    }
    const std::size_t colon = text.find(':');
    const std::string kind = colon == std::string::npos ? text : text.substr(0, colon);
    if (kind != "around" && kind != "along" && kind != "from") {
        error = "the direction \"" + text + "\" is none of " + forms;
        return false;
    }
    std::size_t at = colon + 1;
    if (kind == "from") {
        d.kind = DirectionChoice::From;
        for (;;) {
            Vec3 p{};
            if (!readTriple(text, at, p)) {
                error = "the direction \"" + text + "\" needs from:X,Y,Z with three numbers per "
                        "point, points separated by ';' (for example from:0,0,1;0,0,-1)";
                return false;
            }
            d.points.push_back(p);
            if (at == text.size()) break;
            if (text[at] != ';') {
                error = "the direction \"" + text + "\" has \"" + text.substr(at) +
                        "\" after a point; points are separated by ';'";
                return false;
            }
            ++at;
        }
        out = d;
        return true;
    }
    d.kind = kind == "around" ? DirectionChoice::Around : DirectionChoice::Along;
    Vec3 axis{};
    const std::string example = kind + ":0,0,1 or " + kind + ":0,0,1@0,0,2";
    if (!readTriple(text, at, axis)) {
        error = "the direction \"" + text + "\" needs an axis of three numbers (for example " +
                example + ")";
        return false;
    }
    if (!(norm(axis) > 0)) {
        error = "the direction \"" + text + "\" has a zero axis; give it a length (for example " +
                example + ")";
        return false;
    }
    d.axis = unit(axis);
    d.axisGiven = axis;
    if (at < text.size()) {
        if (text[at] != '@' || !readTriple(text, ++at, d.point) || at != text.size()) {
            error = "the direction \"" + text + "\" must end after its axis or after @ and a "
                    "point of three numbers (for example " + example + ")";
            return false;
        }
        d.hasPoint = true;
    }
    out = d;
    return true;
}

std::string directionText(const DirectionChoice &choice, const Vec3 &shift) {
    switch (choice.kind) {
    case DirectionChoice::Curvature:
        return "curvature";
    case DirectionChoice::Field:
        return "field";
    case DirectionChoice::From: {
        std::string t = "from:";
        for (std::size_t i = 0; i < choice.points.size(); ++i) {
            if (i > 0) t += ";";
            t += triple(add(choice.points[i], shift));
        }
        return t;
    }
    default: {
        std::string t = choice.kind == DirectionChoice::Around ? "around:" : "along:";
        t += triple(choice.axisGiven);
        if (choice.hasPoint) {
            t += "@";
            t += triple(add(choice.point, shift));
        }
        return t;
    }
    }
}

namespace dirgeo {

Cells cellsOf(const Surface &s) {
    Cells c;
    const std::size_t n = s.triangles.size();
    c.normal.assign(n, Vec3{0, 0, 0});
    c.centroid.assign(n, Vec3{0, 0, 0});
    c.area.assign(n, 0);
    c.across.assign(n, {-1, -1, -1});
    double edges = 0, edgeSum = 0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto &t = s.triangles[i];
        const Vec3 &a = s.points[static_cast<std::size_t>(t[0])];
        const Vec3 &b = s.points[static_cast<std::size_t>(t[1])];
        const Vec3 &d = s.points[static_cast<std::size_t>(t[2])];
        const Vec3 twice = triangleNormal(a, b, d);
        c.area[i] = norm(twice) / 2;
        c.normal[i] = unit(twice);
        c.centroid[i] = scale(add(add(a, b), d), 1.0 / 3);
        for (int k = 0; k < 3; ++k) {
            const int p = t[static_cast<std::size_t>(k)], q = t[static_cast<std::size_t>((k + 1) % 3)];
            edgeSum += norm(minus(s.points[static_cast<std::size_t>(p)], s.points[static_cast<std::size_t>(q)]));
            edges += 1;
            for (int m = 0; m < 3; ++m) {
                const double x = s.points[static_cast<std::size_t>(p)][static_cast<std::size_t>(m)];
                if (!any || x < c.low[static_cast<std::size_t>(m)]) c.low[static_cast<std::size_t>(m)] = x;
                if (!any || x > c.high[static_cast<std::size_t>(m)]) c.high[static_cast<std::size_t>(m)] = x;
            }
            any = true;
        }
    }
    c.meanEdge = edges > 0 ? edgeSum / edges : 0;
    // The cells across each side; an edge of three or more cells joins none
    // of them.
    const EdgeTable table = edgeTable(s.triangles);
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            c.across[i][static_cast<std::size_t>(k)] = table.across(static_cast<int>(i), k);
    return c;
}

std::vector<Vec3> vertexNormals(const Surface &s, const Cells &c) {
    std::vector<Vec3> n = vertexNormalSums(s.points, s.triangles, c.normal, NormalWeight::area, c.area);
    for (auto &m : n) m = unit(m);
    return n;
}

void smoothTensors(const Cells &c, std::vector<Sym3> &t, int rounds) {
    std::vector<Sym3> next(t.size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            Sym3 sum = t[i];
            double count = 1;
            for (int j : c.across[i]) {
                if (j < 0) continue;
                for (int k = 0; k < 6; ++k) sum[static_cast<std::size_t>(k)] += t[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
                count += 1;
            }
            for (double &x : sum) x /= count;
            next[i] = sum;
        }
        t.swap(next);
    }
}

void planeEigen(const Sym3 &t, const Vec3 &n, double &big, Vec3 &bigDir, double &small,
                Vec3 &smallDir) {
    // A frame of the plane: u square to n (and to an axis n is not close
    // to), v = n x u.
    Vec3 helper{1, 0, 0};
    if (std::fabs(n[0]) > 0.6) helper = {0, 1, 0};
    const Vec3 u = unit(cross(n, helper)), v = cross(n, u);
    const double a = form(t, u, u), b = form(t, u, v), d = form(t, v, v);
    const double mean = (a + d) / 2, half = std::sqrt(((a - d) / 2) * ((a - d) / 2) + b * b);
    big = mean + half;
    small = mean - half;
    // The angle of the larger eigenvector in the (u, v) frame.
    const double angle = 0.5 * std::atan2(2 * b, a - d);
    bigDir = add(scale(u, std::cos(angle)), scale(v, std::sin(angle)));
    smallDir = cross(n, bigDir);
}

}  // namespace dirgeo

namespace {

// The raw direction tensors of the kinds that need no solve: s t t^T with t
// the unit direction in the cell's plane and s its strength.
std::vector<Sym3> axisTensors(const Surface &s, const Cells &c, const DirectionChoice &choice) {
    const std::size_t n = s.triangles.size();
    std::vector<Sym3> t(n, Sym3{});
    const Vec3 centre =
        choice.hasPoint ? choice.point : scale(add(c.low, c.high), 0.5);
    const double centreScale = kCentreEdges * c.meanEdge;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(c.area[i] > 0)) continue;
        Vec3 want;
        double strength = 1;
        if (choice.kind == DirectionChoice::Around) {
            const Vec3 r = minus(c.centroid[i], centre);
            const Vec3 radial = inPlane(r, choice.axis);
            const double distance = norm(radial);
            want = unit(cross(choice.axis, radial));
            strength = centreScale > 0 ? smoothstep(distance / centreScale) : 1;
        } else {
            want = choice.axis;
        }
        const Vec3 flat = inPlane(want, c.normal[i]);
        strength *= edgeOnFactor(norm(flat));
        if (strength > 0) t[i] = outer(unit(flat), strength);
    }
    return t;
}

std::vector<Sym3> fieldTensors(const Surface &s, const Cells &c, const std::vector<Vec3> &vectors) {
    const std::size_t n = s.triangles.size();
    std::vector<Sym3> t(n, Sym3{});
    for (std::size_t i = 0; i < n; ++i) {
        if (!(c.area[i] > 0)) continue;
        // The corners' vectors turned to agree with the first before they are
        // added: a direction has no sense.
        const auto &tri = s.triangles[i];
        const Vec3 first = vectors[static_cast<std::size_t>(tri[0])];
        Vec3 sum{0, 0, 0};
        for (int v : tri) {
            const Vec3 &x = vectors[static_cast<std::size_t>(v)];
            sum = add(sum, dot(x, first) < 0 ? scale(x, -1) : x);
        }
        const Vec3 mean = scale(sum, 1.0 / 3);
        const double length = norm(mean);
        if (!(length > 0)) continue;
        const Vec3 flat = inPlane(mean, c.normal[i]);
        const double strength = std::min(1.0, length) * edgeOnFactor(norm(flat) / length);
        if (strength > 0) t[i] = outer(unit(flat), strength);
    }
    return t;
}

std::vector<Sym3> fromTensors(const Surface &s, const Cells &c, const DirectionChoice &choice,
                              std::string &error, bool &ok) {
    ok = true;
    const std::size_t n = s.triangles.size();
    std::vector<Sym3> t(n, Sym3{});
    // Each point's source: the nearest point of the surface that a cell uses.
    std::vector<char> used(s.points.size(), 0);
    for (const auto &tri : s.triangles)
        for (int v : tri) used[static_cast<std::size_t>(v)] = 1;
    std::vector<int> sources;
    for (const Vec3 &p : choice.points) {
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t v = 0; v < s.points.size(); ++v) {
            if (!used[v]) continue;
            const Vec3 d = minus(s.points[v], p);
            const double q = dot(d, d);
            if (q < bestDistance) {
                bestDistance = q;
                best = static_cast<int>(v);
            }
        }
        if (best >= 0) sources.push_back(best);
    }
    std::vector<double> distance;
    if (!surfaceDistance(s, sources, distance, error)) {
        ok = false;
        return t;
    }
    const double centreScale = kCentreEdges * c.meanEdge;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(c.area[i] > 0)) continue;
        const auto &tri = s.triangles[i];
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = distance[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])];
        if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2])) continue;
        // The gradient of the distance, linear over the cell: the sum of
        // each corner's value times the normal turned onto the opposite edge,
        // over twice the area.
        const Vec3 gradient =
            scale(gradientTimesTwiceArea(c.normal[i], s.points[static_cast<std::size_t>(tri[0])],
                                         s.points[static_cast<std::size_t>(tri[1])],
                                         s.points[static_cast<std::size_t>(tri[2])], d),
                  1 / (2 * c.area[i]));
        if (!(norm(gradient) > 0)) continue;
        // Rings run across the distance's gradient.
        const Vec3 ring = unit(cross(c.normal[i], gradient));
        const double mean = (d[0] + d[1] + d[2]) / 3;
        const double strength = centreScale > 0 ? smoothstep(mean / centreScale) : 1;
        if (strength > 0) t[i] = outer(ring, strength);
    }
    return t;
}

// For curvature: the least-curvature direction of the averaged shape
// operators, as direction tensors whose strength is how much the two
// curvatures differ.
std::vector<Sym3> curvatureTensors(const Surface &s, const Cells &c) {
    std::vector<Sym3> shape = shapeOperators(s, c);
    smoothTensors(c, shape, kCurvatureRounds);
    const Vec3 size = minus(c.high, c.low);
    const double diagonal = norm(size);
    const double flat = diagonal > 0 ? kFlatCurvature / diagonal : 0;
    std::vector<Sym3> t(s.triangles.size(), Sym3{});
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!(c.area[i] > 0)) continue;
        double k1 = 0, k2 = 0;
        Vec3 d1, d2;
        planeEigen(shape[i], c.normal[i], k1, d1, k2, d2);
        // The direction of the curvature of least size.
        const bool firstLeast = std::fabs(k1) < std::fabs(k2);
        const double least = firstLeast ? std::fabs(k1) : std::fabs(k2);
        const double most = firstLeast ? std::fabs(k2) : std::fabs(k1);
        const double strength = (most - least) / std::max(most + least, flat);
        if (strength > 0) t[i] = outer(firstLeast ? d1 : d2, std::min(1.0, strength));
    }
    return t;
}

}  // namespace

bool cellDirections(const Surface &s, const DirectionChoice &choice, const std::vector<Vec3> *vectors,
                    CellDirections &out, std::string &error) {
    const Cells c = cellsOf(s);
    std::vector<Sym3> t;
    switch (choice.kind) {
    case DirectionChoice::Around:
    case DirectionChoice::Along:
        t = axisTensors(s, c, choice);
        break;
    case DirectionChoice::Curvature:
        t = curvatureTensors(s, c);
        break;
    case DirectionChoice::From: {
        bool ok = true;
        t = fromTensors(s, c, choice, error, ok);
        if (!ok) return false;
        break;
    }
    case DirectionChoice::Field:
        if (vectors == nullptr || vectors->size() != s.points.size()) {
            error = "the field direction needs one vector (vx, vy, vz) per vertex of the mesh";
            return false;
        }
        t = fieldTensors(s, c, *vectors);
        break;
    }
    smoothTensors(c, t, kDirectionRounds);
    const std::size_t n = s.triangles.size();
    out.dir.assign(n, Vec3{0, 0, 0});
    out.strength.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!(c.area[i] > 0)) continue;
        double big = 0, small = 0;
        Vec3 bigDir, smallDir;
        planeEigen(t[i], c.normal[i], big, bigDir, small, smallDir);
        out.dir[i] = bigDir;
        // Agreeing directions keep their strength; directions that turn
        // within the averaging cancel.
        out.strength[i] = std::clamp(big - small, 0.0, 1.0);
    }
    return true;
}
