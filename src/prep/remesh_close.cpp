// Details of a part narrower than a cell: closing the short edges between
// held points.
#include <algorithm>
#include <cmath>
#include <vector>

#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/boost/graph/Euler_operations.h>

#include "prep/remesh_part.h"
#include "surface/geometry.h"

namespace PMP = CGAL::Polygon_mesh_processing;

namespace remeshing {

namespace {

// A triangle around a point that moves to close a short edge may turn by at
// most this much (its normal's cosine to the one before): enough for a
// chamfer that folds into its crease, not for a fold-over.
constexpr double kMostTurnCosine = 0.5;

// The cells flipped to widen their angles: those under this smallest angle,
// ...
constexpr double kNarrowDegrees = 20;
// ... when the two triangles on the edge turn from each other by less than
// this many degrees (so that the flip keeps the shape) ...
constexpr double kMostFlipTurn = 10;
// ... in at most this many sweeps.
constexpr int kFlipSweeps = 4;

// The smallest angle of the triangle a, b, c, in radians: the kernel's,
// whose arithmetic is CGAL's vector arithmetic on the same doubles.
double smallestAngle(const Point3 &a, const Point3 &b, const Point3 &c) {
    auto at = [](const Point3 &p) { return Vec3{p.x(), p.y(), p.z()}; };
    return smallestCornerAngle(at(a), at(b), at(c));
}

}  // namespace

long flipNarrowCells(Mesh &m, const EdgeFlags &crease) {
    const double narrow = kNarrowDegrees * M_PI / 180, flat = std::cos(kMostFlipTurn * M_PI / 180);
    // The edges to look at: those of the narrow cells, then those around
    // the edges flipped in the sweep before.
    std::vector<Mesh::Edge_index> edges;
    for (Mesh::Face_index f : m.faces()) {
        const Mesh::Halfedge_index h = m.halfedge(f);
        if (smallestAngle(m.point(m.source(h)), m.point(m.target(h)), m.point(m.target(m.next(h)))) < narrow)
            for (Mesh::Halfedge_index g : CGAL::halfedges_around_face(h, m)) edges.push_back(m.edge(g));
    }
    long flips = 0;
    for (int sweep = 0; sweep < kFlipSweeps && !edges.empty(); ++sweep) {
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<Mesh::Edge_index> around;
        for (Mesh::Edge_index e : edges) {
            if (crease[e] || m.is_border(e)) continue;
            const Mesh::Halfedge_index h = m.halfedge(e), g = m.opposite(h);
            const Mesh::Vertex_index a = m.source(h), b = m.target(h);
            const Mesh::Vertex_index c = m.target(m.next(h)), d = m.target(m.next(g));
            const Point3 &pa = m.point(a), &pb = m.point(b), &pc = m.point(c), &pd = m.point(d);
            const double before = std::min(smallestAngle(pa, pb, pc), smallestAngle(pb, pa, pd));
            if (!(before < narrow) || c == d || CGAL::halfedge(c, d, m).second) continue;
            // The triangles before (a b c and b a d) and after (c a d and
            // c d b): each pair within the turn allowed of each other, and
            // the pair after of the pair before.
            const Kernel::Vector_3 n1 = CGAL::cross_product(pb - pa, pc - pa);
            const Kernel::Vector_3 n2 = CGAL::cross_product(pa - pb, pd - pb);
            const Kernel::Vector_3 n3 = CGAL::cross_product(pa - pc, pd - pc);
            const Kernel::Vector_3 n4 = CGAL::cross_product(pd - pc, pb - pc);
            const auto within = [&](const Kernel::Vector_3 &x, const Kernel::Vector_3 &y) {
                return x * y > flat * std::sqrt(x.squared_length() * y.squared_length());
            };
            if (!within(n1, n2) || !within(n3, n4) || !within(n1 + n2, n3) || !within(n1 + n2, n4)) continue;
            if (!(std::min(smallestAngle(pc, pa, pd), smallestAngle(pc, pd, pb)) > before)) continue;
            for (Mesh::Halfedge_index side : {m.next(h), m.prev(h), m.next(g), m.prev(g)})
                around.push_back(m.edge(side));
            CGAL::Euler::flip_edge(h, m);
            ++flips;
        }
        edges.swap(around);
    }
    return flips;
}

int holding(const Mesh &m, Mesh::Vertex_index v, const EdgeFlags &crease, const VertexFlags &fixed) {
    if (fixed[v]) return 2;
    int lines = 0;
    for (Mesh::Halfedge_index h : CGAL::halfedges_around_target(v, m))
        if (crease[m.edge(h)] || m.is_border(m.edge(h))) ++lines;
    return lines == 0 ? 0 : lines == 2 ? 1 : 2;
}

bool keepsFacing(const Mesh &m, Mesh::Vertex_index v, Mesh::Vertex_index other, const Point3 &to,
                 double cosine) {
    for (Mesh::Halfedge_index h : CGAL::halfedges_around_target(v, m)) {
        if (m.is_border(h)) continue;
        const Mesh::Vertex_index a = m.target(m.next(h)), b = m.source(h);
        if (a == other || b == other) continue;
        const Point3 &pa = m.point(a), &pb = m.point(b);
        const Kernel::Vector_3 before = CGAL::cross_product(pa - m.point(v), pb - m.point(v));
        const Kernel::Vector_3 after = CGAL::cross_product(pa - to, pb - to);
        if (!(before * after > cosine * std::sqrt(before.squared_length() * after.squared_length())) ||
            after == CGAL::NULL_VECTOR)
            return false;
    }
    return true;
}

long closeShortEdges(Mesh &m, double shortest, EdgeFlags &crease, VertexFlags &fixed,
                     std::vector<Mesh::Vertex_index> &closedAt) {
    std::vector<std::pair<double, Mesh::Halfedge_index>> shorts;
    for (Mesh::Edge_index e : m.edges()) {
        const double length = std::sqrt(PMP::squared_edge_length(m.halfedge(e), m));
        if (length < shortest) shorts.push_back({length, m.halfedge(e)});
    }
    std::sort(shorts.begin(), shorts.end());
    long closed = 0;
    for (const auto &entry : shorts) {
        const Mesh::Halfedge_index h = entry.second;
        // An earlier collapse may have removed this edge or changed its length.
        if (m.is_removed(h) || std::sqrt(PMP::squared_edge_length(h, m)) >= shortest) continue;
        const Mesh::Edge_index e = m.edge(h);
        if (!CGAL::Euler::does_satisfy_link_condition(e, m)) continue;
        const Mesh::Vertex_index p = m.source(h), q = m.target(h);
        const int holdsP = holding(m, p, crease, fixed), holdsQ = holding(m, q, crease, fixed);
        const Point3 to = holdsP > holdsQ   ? m.point(p)
                          : holdsQ > holdsP ? m.point(q)
                                            : CGAL::midpoint(m.point(p), m.point(q));
        if (!keepsFacing(m, p, q, to, kMostTurnCosine) || !keepsFacing(m, q, p, to, kMostTurnCosine))
            continue;
        // The two triangles on the edge go, and of each one's other two edges
        // one stays: a crease on either is a crease on the one that stays.
        for (Mesh::Halfedge_index g : {h, m.opposite(h)}) {
            if (m.is_border(g)) continue;
            const Mesh::Edge_index a = m.edge(m.next(g)), b = m.edge(m.prev(g));
            crease[a] = crease[b] = crease[a] || crease[b];
        }
        crease[e] = false;
        // Where a corner meets another point it stays a corner, even when
        // the lines that made it one have become a single line.
        const bool fix = holdsP == 2 || holdsQ == 2;
        const Mesh::Vertex_index kept = CGAL::Euler::collapse_edge(e, m);
        m.point(kept) = to;
        fixed[kept] = fix;
        closedAt.push_back(kept);
        ++closed;
    }
    return closed;
}

std::vector<Mesh::Face_index> facesAround(const Mesh &m, std::vector<Mesh::Vertex_index> around,
                                          int rings) {
    std::vector<Mesh::Face_index> faces;
    std::vector<char> taken(m.number_of_faces() + m.number_of_removed_faces(), 0);
    std::vector<Mesh::Vertex_index> next;
    for (int ring = 0; ring < rings; ++ring) {
        next.clear();
        for (Mesh::Vertex_index v : around) {
            if (m.is_removed(v)) continue;
            for (Mesh::Face_index f : CGAL::faces_around_target(m.halfedge(v), m)) {
                if (f == Mesh::null_face() || taken[f.idx()]) continue;
                taken[f.idx()] = 1;
                faces.push_back(f);
                for (Mesh::Vertex_index u : CGAL::vertices_around_face(m.halfedge(f), m))
                    next.push_back(u);
            }
        }
        around.swap(next);
    }
    return faces;
}

}  // namespace remeshing
