// The shape operator of every cell, for the direction of least curvature:
// how the surface normal turns along each of the cell's edges, fitted by the
// symmetric 2 x 2 form that turns it so (least squares over the three edges).
#include <cmath>

#include "prep/direction_geometry.h"

namespace dirgeo {

std::vector<Sym3> shapeOperators(const Surface &s, const Cells &c) {
    const std::vector<Vec3> normals = vertexNormals(s, c);
    std::vector<Sym3> shape(s.triangles.size(), Sym3{});
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        if (!(c.area[i] > 0)) continue;
        const auto &tri = s.triangles[i];
        const Vec3 &p0 = s.points[static_cast<std::size_t>(tri[0])];
        const Vec3 &p1 = s.points[static_cast<std::size_t>(tri[1])];
        const Vec3 u = unit(minus(p1, p0)), v = cross(c.normal[i], u);
        // Unknowns e, f, g of II = [[e, f], [f, g]] in the (u, v) frame:
        // along an edge d, II (d.u, d.v) = (dn.u, dn.v) for the change dn of
        // the normal; the normal equations of the six rows.
        double m[3][3] = {}, rhs[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int a = tri[static_cast<std::size_t>(k)], b = tri[static_cast<std::size_t>((k + 1) % 3)];
            const Vec3 d = minus(s.points[static_cast<std::size_t>(b)], s.points[static_cast<std::size_t>(a)]);
            const Vec3 dn = minus(normals[static_cast<std::size_t>(b)], normals[static_cast<std::size_t>(a)]);
            const double du = dot(d, u), dv = dot(d, v), nu = dot(dn, u), nv = dot(dn, v);
            // Row 1: e du + f dv = nu; row 2: f du + g dv = nv.
            const double r1[3] = {du, dv, 0}, r2[3] = {0, du, dv};
            for (int x = 0; x < 3; ++x) {
                for (int y = 0; y < 3; ++y) m[x][y] += r1[x] * r1[y] + r2[x] * r2[y];
                rhs[x] += r1[x] * nu + r2[x] * nv;
            }
        }
        // Cramer's rule on the 3 x 3 system.
        const auto det3 = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double det = det3(m);
        if (!(std::fabs(det) > 0)) continue;
        double x[3];
        for (int col = 0; col < 3; ++col) {
            double a[3][3];
            for (int r = 0; r < 3; ++r)
                for (int q = 0; q < 3; ++q) a[r][q] = q == col ? rhs[r] : m[r][q];
            x[col] = det3(a) / det;
        }
        if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) continue;
        // e u u^T + f (u v^T + v u^T) + g v v^T.
        const Sym3 uu = outer(u, x[0]), vv = outer(v, x[2]);
        const Sym3 uv = {2 * x[1] * u[0] * v[0], 2 * x[1] * u[1] * v[1], 2 * x[1] * u[2] * v[2],
                         x[1] * (u[0] * v[1] + v[0] * u[1]), x[1] * (u[0] * v[2] + v[0] * u[2]),
                         x[1] * (u[1] * v[2] + v[1] * u[2])};
        for (int k = 0; k < 6; ++k)
            shape[i][static_cast<std::size_t>(k)] =
                uu[static_cast<std::size_t>(k)] + vv[static_cast<std::size_t>(k)] + uv[static_cast<std::size_t>(k)];
    }
    return shape;
}

}  // namespace dirgeo
