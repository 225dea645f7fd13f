// The remesher's last clean-up: no cell of no area leaves zorvik-prep.
#include <algorithm>
#include <cmath>
#include <vector>

#include <CGAL/boost/graph/Euler_operations.h>

#include "prep/cgal_mesh.h"
#include "prep/remesh.h"

namespace {

using cgalmesh::Mesh;
using cgalmesh::Point3;

// Rounds of closing and flipping: each can leave a neighbour of no area (a
// needle's collapse moves a point by the needle's short side).
constexpr int kRounds = 8;
// A cell whose largest angle is above this is a cap (a corner on its
// longest side), fixed by a flip; below, a needle, fixed by closing its
// shortest side.
constexpr double kCapAngle = 120;

std::array<double, 3> at(const Mesh &m, Mesh::Vertex_index v) {
    const Point3 &p = m.point(v);
    return {p.x(), p.y(), p.z()};
}

bool noArea(const Mesh &m, Mesh::Face_index f, double diagonal) {
    const Mesh::Halfedge_index h = m.halfedge(f);
    return hasNoArea(at(m, m.source(h)), at(m, m.target(h)), at(m, m.target(m.next(h))), diagonal);
}

// Whether moving `v` onto `to` leaves every triangle around it that does not
// also have the corner `other` with some area and facing as before.
bool keepsCells(const Mesh &m, Mesh::Vertex_index v, Mesh::Vertex_index other, const Point3 &to,
                double diagonal) {
    for (Mesh::Halfedge_index h : CGAL::halfedges_around_target(v, m)) {
        if (m.is_border(h)) continue;
        const Mesh::Vertex_index a = m.target(m.next(h)), b = m.source(h);
        if (a == other || b == other) continue;
        const Point3 &pa = m.point(a), &pb = m.point(b);
        const auto before = CGAL::cross_product(pa - m.point(v), pb - m.point(v));
        const auto after = CGAL::cross_product(pa - to, pb - to);
        if (!(before * after > 0) ||
            hasNoArea({pa.x(), pa.y(), pa.z()}, {pb.x(), pb.y(), pb.z()}, {to.x(), to.y(), to.z()}, diagonal))
            return false;
    }
    return true;
}

// Fixes the cell `f` of no area; returns whether it changed the mesh.
bool fix(Mesh &m, Mesh::Face_index f, double diagonal) {
    // Its sides, from the halfedges of the face; side k is opposite corner k.
    Mesh::Halfedge_index sides[3];
    double length[3];
    Mesh::Halfedge_index h = m.halfedge(f);
    for (int k = 0; k < 3; ++k, h = m.next(h)) {
        sides[k] = h;
        length[k] = std::sqrt(CGAL::squared_distance(m.point(m.source(h)), m.point(m.target(h))));
    }
    const int longest = static_cast<int>(std::max_element(length, length + 3) - length);
    const int shortest = static_cast<int>(std::min_element(length, length + 3) - length);
    // The angle opposite the longest side, from the law of cosines.
    const double a = length[(longest + 1) % 3], b = length[(longest + 2) % 3], c = length[longest];
    const double cosine = a > 0 && b > 0 ? (a * a + b * b - c * c) / (2 * a * b) : 1;
    if (cosine < std::cos(kCapAngle * M_PI / 180)) {
        // A cap: its corner lies on the longest side, so the flip splits the
        // triangle across that side at that corner; the shape stays.
        const Mesh::Halfedge_index side = sides[longest];
        if (!m.is_border(m.edge(side))) {
            const Mesh::Vertex_index p = m.target(m.next(side));
            const Mesh::Vertex_index q = m.target(m.next(m.opposite(side)));
            if (p != q && !CGAL::halfedge(p, q, m).second) {
                CGAL::Euler::flip_edge(side, m);
                return true;
            }
        }
    }
    // A needle (or a cap that cannot flip): close its shortest side onto the
    // end whose move keeps the cells around it as they face.
    const Mesh::Halfedge_index side = sides[shortest];
    const Mesh::Edge_index e = m.edge(side);
    if (!CGAL::Euler::does_satisfy_link_condition(e, m)) return false;
    const Mesh::Vertex_index p = m.source(side), q = m.target(side);
    for (const auto &[keep, go] : {std::pair{q, p}, std::pair{p, q}}) {
        const Point3 to = m.point(keep);
        if (!keepsCells(m, go, keep, to, diagonal)) continue;
        const Mesh::Vertex_index kept = CGAL::Euler::collapse_edge(e, m);
        m.point(kept) = to;
        return true;
    }
    return false;
}

}  // namespace

long removeNoAreaCells(Surface &s) {
    for (auto &p : s.points)
        for (double &x : p) x = static_cast<double>(static_cast<float>(x));
    const double diagonal = measureSize(s).diagonal;
    const auto count = [&] {
        long n = 0;
        for (const auto &t : s.triangles)
            n += hasNoArea(s.points[static_cast<std::size_t>(t[0])], s.points[static_cast<std::size_t>(t[1])],
                           s.points[static_cast<std::size_t>(t[2])], diagonal);
        return n;
    };
    if (count() == 0 || !isOrientedManifold(s)) return count();

    Mesh m;
    cgalmesh::toMesh(s, m);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Mesh::Face_index> faces;
        for (Mesh::Face_index f : m.faces())
            if (noArea(m, f, diagonal)) faces.push_back(f);
        bool changed = false;
        for (Mesh::Face_index f : faces)
            if (!m.is_removed(f) && noArea(m, f, diagonal)) changed = fix(m, f, diagonal) || changed;
        if (!changed) break;
    }
    // What can be neither flipped nor closed (a part too small to close an
    // edge of, as a flat tetrahedron of two coincident corners) is dropped:
    // the hole it leaves has no area either.
    std::vector<Mesh::Face_index> left;
    for (Mesh::Face_index f : m.faces())
        if (noArea(m, f, diagonal)) left.push_back(f);
    for (Mesh::Face_index f : left) CGAL::Euler::remove_face(m.halfedge(f), m);
    cgalmesh::toSurface(m, s);
    return count();
}
