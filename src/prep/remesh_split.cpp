// Cutting a part's long input edges into even pieces before the rounds at
// the target (see remesh_part.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include "prep/remesh_part.h"
#include "surface/edges.h"
#include "surface/vec3.h"

namespace remeshing {

namespace {

using Point = Vec3;

// The triangulation of a wide triangle in its plane: each point knows its
// index in the surface, each face whether it lies inside the triangle.
struct PointIndex {
    int value = -1;
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<PointIndex, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, CGAL::Triangulation_face_base_with_info_2<bool, Kernel>>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, CGAL::Triangulation_data_structure_2<Vb, Fb>>;

}  // namespace

Surface splitLongEdges(const Surface &in, double longer, double piece, std::vector<std::array<int, 2>> &on) {
    Surface out;
    out.points = in.points;
    on.clear();
    // The points cut into each long edge, as (first, count) in out.points,
    // in order from its lower-numbered corner to its higher-numbered one.
    std::unordered_map<std::uint64_t, std::pair<int, int>> cuts;
    for (const auto &t : in.triangles)
        for (int k = 0; k < 3; ++k) {
            const int a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
            const Point from = out.points[static_cast<std::size_t>(std::min(a, b))];
            const Point to = out.points[static_cast<std::size_t>(std::max(a, b))];
            const double length = distance(from, to);
            if (!(length > longer) || cuts.count(edgeKey(a, b)) != 0) continue;
            const double count = std::ceil(length / piece);
            // Indices are ints: a surface that would pass them is left to the
            // remesher as it is.
            if (!(static_cast<double>(out.points.size()) + count < std::numeric_limits<int>::max() / 2)) {
                on.clear();
                return in;
            }
            const int pieces = static_cast<int>(count);
            cuts[edgeKey(a, b)] = {static_cast<int>(out.points.size()), pieces - 1};
            for (int i = 1; i < pieces; ++i) {
                const double s = static_cast<double>(i) / pieces;
                out.points.push_back(along(from, minus(to, from), s));
                on.push_back({std::min(a, b), std::max(a, b)});
            }
        }
    if (cuts.empty()) {
        out.triangles = in.triangles;
        return out;
    }

    // The points along the side from corner a to corner b, both corners
    // included.
    const auto side = [&](int a, int b) {
        std::vector<int> along{a};
        const auto found = cuts.find(edgeKey(a, b));
        if (found != cuts.end()) {
            const auto [first, count] = found->second;
            for (int i = 0; i < count; ++i) along.push_back(a < b ? first + i : first + count - 1 - i);
        }
        along.push_back(b);
        return along;
    };
    const auto at = [&](int i) -> const Point & { return out.points[static_cast<std::size_t>(i)]; };

    const auto narrow = [&](const std::array<int, 3> &t, int k) {
        return twiceArea(at(t[0]), at(t[1]), at(t[2])) <
               piece * distance(at(t[static_cast<std::size_t>(k)]), at(t[static_cast<std::size_t>((k + 1) % 3)]));
    };

    // A wide triangle given the points of a thin neighbour's side would be
    // zipped into slivers as long as it is high. It gets an even grid of
    // points a piece apart inside it instead (none nearer a side than half a
    // piece), and a constrained Delaunay triangulation in its plane of those
    // and the points round its sides. The faces outside the sides (slivers
    // where rounding put a side's point a hair outside the line) are left
    // out; the others turn as the input triangle does, since the plane's
    // axes turn about its normal. Returns false, adding nothing, where the
    // triangulation does not come out whole (two of the points at one place
    // in the plane, or sides that cross as rounded): the triangle is zipped
    // then.
    const auto wideTriangle = [&](const std::array<int, 3> &t) {
        const Point pa = at(t[0]), pb = at(t[1]), pc = at(t[2]);  // copies: points are added below
        const Kernel::Vector_3 ab(pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]);
        const Kernel::Vector_3 ac(pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]);
        const Kernel::Vector_3 normal = CGAL::cross_product(ab, ac);
        const Kernel::Vector_3 u = ab / std::sqrt(ab.squared_length());
        Kernel::Vector_3 v = CGAL::cross_product(normal, u);
        v = v / std::sqrt(v.squared_length());
        const auto plane = [&](const Point &p) {
            const Kernel::Vector_3 d(p[0] - pa[0], p[1] - pa[1], p[2] - pa[2]);
            return Kernel::Point_2(d * u, d * v);
        };
        Cdt cdt;
        std::vector<int> round;
        for (int k = 0; k < 3; ++k) {
            const std::vector<int> along =
                side(t[static_cast<std::size_t>(k)], t[static_cast<std::size_t>((k + 1) % 3)]);
            round.insert(round.end(), along.begin(), along.end() - 1);
        }
        std::vector<Point> added;
        std::vector<std::array<int, 3>> made;
        try {
            std::vector<Cdt::Vertex_handle> handles;
            for (int i : round) {
                handles.push_back(cdt.insert(plane(at(i))));
                if (handles.back()->info().value >= 0) return false;
                handles.back()->info().value = i;
            }
            for (std::size_t i = 0; i < handles.size(); ++i)
                cdt.insert_constraint(handles[i], handles[(i + 1) % handles.size()]);

            const Kernel::Point_2 corners[3] = {plane(pa), plane(pb), plane(pc)};
            double low[2] = {corners[0].x(), corners[0].y()}, high[2] = {low[0], low[1]};
            for (const auto &q : corners) {
                low[0] = std::min(low[0], q.x()), low[1] = std::min(low[1], q.y());
                high[0] = std::max(high[0], q.x()), high[1] = std::max(high[1], q.y());
            }
            // How far q lies inside the side from corner k (negative outside).
            const auto inside = [&](const Kernel::Point_2 &q, int k) {
                const Kernel::Point_2 &p = corners[k], &r = corners[(k + 1) % 3];
                const double length = std::hypot(r.x() - p.x(), r.y() - p.y());
                return ((r.x() - p.x()) * (q.y() - p.y()) - (r.y() - p.y()) * (q.x() - p.x())) / length;
            };
            const double rowStep = piece * std::sqrt(3.0) / 2;
            const int rows = static_cast<int>((high[1] - low[1]) / rowStep) + 1;
            const int columns = static_cast<int>((high[0] - low[0]) / piece) + 1;
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    const double x = low[0] + (column + (row % 2) / 2.0) * piece, y = low[1] + row * rowStep;
                    const Kernel::Point_2 q(x, y);
                    if (inside(q, 0) < piece / 2 || inside(q, 1) < piece / 2 || inside(q, 2) < piece / 2) continue;
                    if (!(static_cast<double>(out.points.size() + added.size()) < std::numeric_limits<int>::max() / 2))
                        return false;
                    const Cdt::Vertex_handle h = cdt.insert(q);
                    if (h->info().value >= 0) return false;
                    h->info().value = static_cast<int>(out.points.size() + added.size());
                    added.push_back({pa[0] + x * u.x() + y * v.x(), pa[1] + x * u.y() + y * v.y(),
                                     pa[2] + x * u.z() + y * v.z()});
                }
        } catch (const Cdt::Intersection_of_constraints_exception &) {
            return false;
        }

        // Outside: the faces reached from the infinite one without crossing
        // a side.
        for (Cdt::Face_handle f : cdt.all_face_handles()) f->info() = true;
        std::vector<Cdt::Face_handle> stack{cdt.infinite_face()};
        cdt.infinite_face()->info() = false;
        while (!stack.empty()) {
            const Cdt::Face_handle f = stack.back();
            stack.pop_back();
            for (int k = 0; k < 3; ++k) {
                const Cdt::Face_handle g = f->neighbor(k);
                if (!g->info() || f->is_constrained(k)) continue;
                g->info() = false;
                stack.push_back(g);
            }
        }
        for (Cdt::Face_handle f : cdt.finite_face_handles()) {
            if (!f->info()) continue;
            const std::array<int, 3> cell{f->vertex(0)->info().value, f->vertex(1)->info().value,
                                          f->vertex(2)->info().value};
            if (cell[0] < 0 || cell[1] < 0 || cell[2] < 0) return false;
            made.push_back(cell);
        }
        out.points.insert(out.points.end(), added.begin(), added.end());
        on.resize(on.size() + added.size(), {-1, -1});
        out.triangles.insert(out.triangles.end(), made.begin(), made.end());
        return true;
    };

    out.triangles.reserve(in.triangles.size());
    for (const auto &t : in.triangles) {
        // The cut side that is longest runs from A to B; C is the third
        // corner. The triangle is zipped from A to B between that side (x)
        // and the way round through C (y), each step taking the next point
        // of the chain whose new edge across is shorter. Every triangle made
        // has a corner strictly inside AB and one off it, so none lies on one
        // line, and they turn as the input triangle does.
        int corner = -1;
        double longest = -1;
        for (int k = 0; k < 3; ++k) {
            const int a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
            if (cuts.count(edgeKey(a, b)) == 0) continue;
            const double length = distance(at(a), at(b));
            if (length > longest) {
                longest = length;
                corner = k;
            }
        }
        if (corner < 0) {
            out.triangles.push_back(t);
            continue;
        }
        const int a = t[static_cast<std::size_t>(corner)], b = t[static_cast<std::size_t>((corner + 1) % 3)],
                  c = t[static_cast<std::size_t>((corner + 2) % 3)];
        if (!narrow(t, corner) && wideTriangle(t)) continue;
        const std::vector<int> x = side(a, b);
        std::vector<int> y = side(c, a);
        std::reverse(y.begin(), y.end());  // a ... c
        const std::vector<int> cb = side(b, c);
        for (auto it = cb.rbegin() + 1; it != cb.rend(); ++it) y.push_back(*it);  // c ... b
        const std::size_t nx = x.size() - 1, ny = y.size() - 1;  // x[nx] == y[ny] == b

        out.triangles.push_back({a, x[1], y[1]});
        std::size_t i = 1, j = 1;
        while (i + 1 < nx || j + 1 < ny) {
            const bool alongX = j + 1 >= ny || (i + 1 < nx && distance(at(x[i + 1]), at(y[j])) <=
                                                                  distance(at(x[i]), at(y[j + 1])));
            if (alongX) {
                out.triangles.push_back({x[i], x[i + 1], y[j]});
                ++i;
            } else {
                out.triangles.push_back({x[i], y[j + 1], y[j]});
                ++j;
            }
        }
        out.triangles.push_back({x[nx - 1], b, y[ny - 1]});
    }
    return out;
}

}  // namespace remeshing
