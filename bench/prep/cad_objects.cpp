#include "cad_objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using Point2 = std::array<double, 2>;

// Adds points and triangles to a surface, part after part.
struct Builder {
    Surface s;

    int point(double x, double y, double z) {
        s.points.push_back({x, y, z});
        return static_cast<int>(s.points.size()) - 1;
    }
    void triangle(int a, int b, int c) { s.triangles.push_back({a, b, c}); }
    // Two triangles; a b c d in turn about the quad's outward normal.
    void quad(int a, int b, int c, int d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
};

double angleOf(const Point2 &p) {
    const double a = std::atan2(p[1], p[0]);
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

// Joins two closed loops around the origin, both counter-clockwise and in
// order of angle from their first point (the one of smallest angle), by
// triangles between them, as a CAD program cuts the flat face between an
// outline and a hole: few points on one loop give long fans to many on the
// other. `outer` and `inner` are the loops' points (their 2-D positions in
// `outerAt`, `innerAt`); `up` says which way the face looks.
void zip(Builder &b, const std::vector<int> &outer, const std::vector<Point2> &outerAt,
         const std::vector<int> &inner, const std::vector<Point2> &innerAt, bool up) {
    const std::size_t n = outer.size(), m = inner.size();
    const auto next = [](const std::vector<Point2> &at, std::size_t i) {
        return i + 1 < at.size() ? angleOf(at[i + 1]) : angleOf(at[0]) + 2 * std::numbers::pi;
    };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        const double o = i < n ? next(outerAt, i) : std::numeric_limits<double>::infinity();
        const double h = j < m ? next(innerAt, j) : std::numeric_limits<double>::infinity();
        int a, c, d;
        if (o <= h) {
            a = outer[i % n], c = outer[(i + 1) % n], d = inner[j % m];
            ++i;
        } else {
            a = outer[i % n], c = inner[(j + 1) % m], d = inner[j % m];
            ++j;
        }
        if (up)
            b.triangle(a, c, d);
        else
            b.triangle(a, d, c);
    }
}

// A prism of the outline `outer` (counter-clockwise about the origin, in
// order of angle from angle 0) with the hole `inner` (the same; empty for
// none), from z0 to z1 in `layers` layers turned by `twist` radians in all,
// moved to (cx, cy). Its flat ends are cut as zip() cuts them, or in a fan
// from the centre without a hole.
void prism(Builder &b, const std::vector<Point2> &outer, const std::vector<Point2> &inner,
           double z0, double z1, int layers, double twist, double cx, double cy) {
    std::vector<std::vector<int>> o(static_cast<std::size_t>(layers) + 1),
        h(static_cast<std::size_t>(layers) + 1);
    for (int l = 0; l <= layers; ++l) {
        const double z = z0 + (z1 - z0) * l / layers, turn = twist * l / layers;
        const double cs = std::cos(turn), sn = std::sin(turn);
        for (const Point2 &p : outer)
            o[static_cast<std::size_t>(l)].push_back(b.point(cx + cs * p[0] - sn * p[1], cy + sn * p[0] + cs * p[1], z));
        for (const Point2 &p : inner)
            h[static_cast<std::size_t>(l)].push_back(b.point(cx + cs * p[0] - sn * p[1], cy + sn * p[0] + cs * p[1], z));
    }
    const std::size_t n = outer.size(), m = inner.size();
    for (std::size_t l = 0; l < static_cast<std::size_t>(layers); ++l) {
        for (std::size_t i = 0; i < n; ++i)
            b.quad(o[l][i], o[l][(i + 1) % n], o[l + 1][(i + 1) % n], o[l + 1][i]);
        for (std::size_t i = 0; i < m; ++i)
            b.quad(h[l][(i + 1) % m], h[l][i], h[l + 1][i], h[l + 1][(i + 1) % m]);
    }
    if (m > 0) {
        zip(b, o.back(), outer, h.back(), inner, true);
        zip(b, o.front(), outer, h.front(), inner, false);
        return;
    }
    const int top = b.point(cx, cy, z1), bottom = b.point(cx, cy, z0);
    for (std::size_t i = 0; i < n; ++i) {
        b.triangle(top, o.back()[i], o.back()[(i + 1) % n]);
        b.triangle(bottom, o.front()[(i + 1) % n], o.front()[i]);
    }
}

std::vector<Point2> circle(double r, int n) {
    std::vector<Point2> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        out.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

// A gear outline: `teeth` teeth from radius `root` to `tip`, `perTooth`
// points a tooth (flat root, flanks, flat tip).
std::vector<Point2> gearOutline(int teeth, double root, double tip, int perTooth) {
    std::vector<Point2> out;
    const int n = teeth * perTooth;
    for (int i = 0; i < n; ++i) {
        const double u = static_cast<double>(i % perTooth) / perTooth;
        const double rise = std::clamp((u - 0.15) / 0.2, 0.0, 1.0) - std::clamp((u - 0.65) / 0.2, 0.0, 1.0);
        const double r = root + (tip - root) * rise, a = 2 * std::numbers::pi * i / n;
        out.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

// A box from `lo` to `hi`: 12 triangles.
void box(Builder &b, std::array<double, 3> lo, std::array<double, 3> hi) {
    int p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = b.point((i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]);
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto &f : faces) b.triangle(p[f[0]], p[f[1]], p[f[2]]);
}

void torus(Builder &b, double big, double small, int nu, int nv, double cx, double cy, double cz) {
    std::vector<int> id(static_cast<std::size_t>(nu * nv));
    for (int u = 0; u < nu; ++u)
        for (int v = 0; v < nv; ++v) {
            const double a = 2 * std::numbers::pi * u / nu, c = 2 * std::numbers::pi * v / nv;
            const double r = big + small * std::cos(c);
            id[static_cast<std::size_t>(u * nv + v)] =
                b.point(cx + r * std::cos(a), cy + r * std::sin(a), cz + small * std::sin(c));
        }
    const auto at = [&](int u, int v) { return id[static_cast<std::size_t>((u % nu) * nv + v % nv)]; };
    for (int u = 0; u < nu; ++u)
        for (int v = 0; v < nv; ++v) b.quad(at(u, v), at(u + 1, v), at(u + 1, v + 1), at(u, v + 1));
}

}  // namespace

CadObject perforatedBed() {
    Builder b;
    // The plate: a grid of nx x ny square cells of side `cell`, each with a
    // hole of 4q sides, inside a solid rim; points on the cells' sides are
    // shared between neighbours, so the plate is one closed part.
    const int nx = 24, ny = 20, q = 3;
    const double cell = 8, rim = 12, thick = 3, hole = 1.5;
    const double width = nx * cell + 2 * rim, depth = ny * cell + 2 * rim;
    const double cx = width / 2, cy = depth / 2;
    struct Layer {
        std::vector<int> corner, across, along;  // corners, points on x sides, on y sides
    };
    Layer layer[2];
    const auto cornerAt = [&](int i, int j) { return static_cast<std::size_t>(j * (nx + 1) + i); };
    const auto acrossAt = [&](int i, int j, int k) {  // k-th point on the x side from corner (i, j)
        return static_cast<std::size_t>((j * nx + i) * (q - 1) + k - 1);
    };
    const auto alongAt = [&](int i, int j, int k) {  // k-th point on the y side from corner (i, j)
        return static_cast<std::size_t>((j * (nx + 1) + i) * (q - 1) + k - 1);
    };
    for (int z = 0; z < 2; ++z) {
        Layer &L = layer[z];
        const double h = z * thick;
        L.corner.resize(static_cast<std::size_t>((nx + 1) * (ny + 1)));
        L.across.resize(static_cast<std::size_t>(nx * (ny + 1) * (q - 1)));
        L.along.resize(static_cast<std::size_t>((nx + 1) * ny * (q - 1)));
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const double x = rim + i * cell, y = rim + j * cell;
                L.corner[cornerAt(i, j)] = b.point(x, y, h);
                for (int k = 1; k < q; ++k) {
                    if (i < nx) L.across[acrossAt(i, j, k)] = b.point(x + cell * k / q, y, h);
                    if (j < ny) L.along[alongAt(i, j, k)] = b.point(x, y + cell * k / q, h);
                }
            }
    }
    // A cell's outline, counter-clockwise from its low corner.
    const auto outline = [&](const Layer &L, int i, int j) {
        std::vector<int> out;
        out.push_back(L.corner[cornerAt(i, j)]);
        for (int k = 1; k < q; ++k) out.push_back(L.across[acrossAt(i, j, k)]);
        out.push_back(L.corner[cornerAt(i + 1, j)]);
        for (int k = 1; k < q; ++k) out.push_back(L.along[alongAt(i + 1, j, k)]);
        out.push_back(L.corner[cornerAt(i + 1, j + 1)]);
        for (int k = q - 1; k >= 1; --k) out.push_back(L.across[acrossAt(i, j + 1, k)]);
        out.push_back(L.corner[cornerAt(i, j + 1)]);
        for (int k = q - 1; k >= 1; --k) out.push_back(L.along[alongAt(i, j, k)]);
        return out;
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double mx = rim + (i + 0.5) * cell, my = rim + (j + 0.5) * cell;
            std::vector<int> ring[2], outlineOf[2];
            for (int z = 0; z < 2; ++z) {
                outlineOf[z] = outline(layer[z], i, j);
                for (int v : outlineOf[z]) {
                    const auto &p = b.s.points[static_cast<std::size_t>(v)];
                    const double dx = p[0] - mx, dy = p[1] - my, r = std::hypot(dx, dy);
                    ring[z].push_back(b.point(mx + hole * dx / r, my + hole * dy / r, z * thick));
                }
            }
            const std::size_t n = ring[0].size();
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t k1 = (k + 1) % n;
                b.quad(outlineOf[1][k], outlineOf[1][k1], ring[1][k1], ring[1][k]);  // top
                b.quad(outlineOf[0][k1], outlineOf[0][k], ring[0][k], ring[0][k1]);  // bottom
                b.quad(ring[1][k], ring[1][k1], ring[0][k1], ring[0][k]);            // hole wall
            }
        }
    // The rim: between the plate's four corners and the grid's outline, cut
    // in fans from each corner.
    for (int z = 0; z < 2; ++z) {
        const Layer &L = layer[z];
        std::vector<int> grid, plate;
        std::vector<Point2> gridAt, plateAt;
        const auto put = [&](std::vector<int> &ids, std::vector<Point2> &at, int v) {
            ids.push_back(v);
            const auto &p = b.s.points[static_cast<std::size_t>(v)];
            at.push_back({p[0] - cx, p[1] - cy});
        };
        for (int i = 0; i < nx; ++i) {
            put(grid, gridAt, L.corner[cornerAt(i, 0)]);
            for (int k = 1; k < q; ++k) put(grid, gridAt, L.across[acrossAt(i, 0, k)]);
        }
        for (int j = 0; j < ny; ++j) {
            put(grid, gridAt, L.corner[cornerAt(nx, j)]);
            for (int k = 1; k < q; ++k) put(grid, gridAt, L.along[alongAt(nx, j, k)]);
        }
        for (int i = nx; i > 0; --i) {
            put(grid, gridAt, L.corner[cornerAt(i, ny)]);
            for (int k = q - 1; k >= 1; --k) put(grid, gridAt, L.across[acrossAt(i - 1, ny, k)]);
        }
        for (int j = ny; j > 0; --j) {
            put(grid, gridAt, L.corner[cornerAt(0, j)]);
            for (int k = q - 1; k >= 1; --k) put(grid, gridAt, L.along[alongAt(0, j - 1, k)]);
        }
        for (const Point2 &c : {Point2{width, depth}, Point2{0, depth}, Point2{0, 0}, Point2{width, 0}})
            put(plate, plateAt, b.point(c[0], c[1], z * thick));
        // Both loops from their point of smallest angle about the centre.
        for (auto *loop : {&grid, &plate}) {
            auto &at = loop == &grid ? gridAt : plateAt;
            std::size_t first = 0;
            for (std::size_t k = 1; k < at.size(); ++k)
                if (angleOf(at[k]) < angleOf(at[first])) first = k;
            std::rotate(loop->begin(), loop->begin() + static_cast<long>(first), loop->end());
            std::rotate(at.begin(), at.begin() + static_cast<long>(first), at.end());
        }
        zip(b, plate, plateAt, grid, gridAt, z == 1);
        layer[z].corner.push_back(plate[0]);  // keep the plate's corners for the walls
        for (std::size_t k = 1; k < 4; ++k) layer[z].corner.push_back(plate[k]);
    }
    const std::size_t c0 = static_cast<std::size_t>((nx + 1) * (ny + 1));
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t k1 = (k + 1) % 4;
        b.quad(layer[0].corner[c0 + k], layer[0].corner[c0 + k1], layer[1].corner[c0 + k1],
               layer[1].corner[c0 + k]);
    }
    // Ribs 1.2 thick and bosses with bores standing on it.
    for (int r = 0; r < 3; ++r) box(b, {4, 20 + 72.0 * r, thick}, {width - 4, 21.2 + 72.0 * r, thick + 10});
    for (int k = 0; k < 4; ++k)
        prism(b, circle(5, 48), circle(1.6, 24), thick, thick + 8, 4, 0, 30 + 52.0 * k, depth - 6);
    return {"bed", "a perforated printer-bed plate: 480 holes of 3, long fans, ribs and bosses (8 parts)",
            b.s};
}

CadObject helicalGear() {
    Builder b;
    prism(b, gearOutline(150, 38, 40, 10), circle(6, 64), 0, 12, 9, 15 * std::numbers::pi / 180, 0, 0);
    return {"gear", "a helical gear of 150 fine teeth with a bore (one part)", b.s};
}

CadObject finnedBlock() {
    Builder b;
    box(b, {0, 0, 0}, {100, 60, 10});
    for (int f = 0; f < 48; ++f) box(b, {1 + 2.05 * f, 10, 10}, {1.4 + 2.05 * f, 50, 25});
    return {"fins", "a block with 48 fins 0.4 thick standing on it (49 parts)", b.s};
}

CadObject engineAssembly() {
    Builder b;
    for (int k = 0; k < 24; ++k) {
        const double x = (k % 6) * 30.0, y = (k / 6) * 30.0;
        torus(b, 8, 2, 64, 24, x, y, 0);
        prism(b, circle(9, 96), circle(6.5, 48), -4, 4, 4, 0, x, y);
        prism(b, gearOutline(24, 4, 5, 8), circle(1.5, 24), 4, 7, 1, 0, x, y);
        box(b, {x - 12, y + 11, -3}, {x + 12, y + 13, 3});
    }
    return {"engine", "an assembly of 96 finely divided parts: tori, rings, gears, bars", b.s};
}

std::vector<CadObject> cadObjects() {
    std::vector<CadObject> out;
    out.push_back(perforatedBed());
    out.push_back(helicalGear());
    out.push_back(finnedBlock());
    out.push_back(engineAssembly());
    return out;
}
