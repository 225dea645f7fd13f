#include "prep/remesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/detect_features.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include "prep/thin.h"

namespace PMP = CGAL::Polygon_mesh_processing;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point3>;

// The isotropic remesher splits edges above 4/3 of its target and collapses
// those below 4/5, so the mean edge it leaves is below the target: 0.92 to
// 0.95 of it on scans, machined parts and open surfaces of the CGAL and
// glmark2 data. Its target is the wanted mean edge times this ratio.
constexpr double kTargetPerMeanEdge = 1.07;

// Edges below this share of the target after remeshing mark crease details
// smaller than a cell.
constexpr double kShortestKept = 0.4;
// A triangle around a point that moves to close a short edge may turn by at
// most this much (its normal's cosine to the one before): enough for a
// chamfer that folds into its crease, not for a fold-over.
constexpr double kMostTurnCosine = 0.5;
// An input of more than this many times the cells of the result is thinned
// before remeshing.
constexpr double kThinAbove = 8;
// Rounds of the pass that evens the cells where such details were let go.
constexpr int kReleaseIterations = 2;
// Closing short edges and evening the cells around them is repeated while
// edges close (a closed edge can leave a short one beside it), this many
// times at most.
constexpr int kClosingRounds = 4;
// The cells evened after a closing: those within this many rings of triangles
// around the points where edges closed.
constexpr int kClosingRings = 3;

bool toMesh(const Surface &s, Mesh &m, std::string &error) {
    if (!isOrientedManifold(s)) {
        error = "the surface is not an oriented 2-manifold (repair it first)";
        return false;
    }
    std::vector<Point3> points;
    points.reserve(s.points.size());
    for (const auto &p : s.points) points.emplace_back(p[0], p[1], p[2]);
    std::vector<std::array<std::size_t, 3>> triangles;
    triangles.reserve(s.triangles.size());
    for (const auto &t : s.triangles)
        triangles.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]),
                             static_cast<std::size_t>(t[2])});
    PMP::polygon_soup_to_polygon_mesh(points, triangles, m);
    return true;
}

void toSurface(Mesh &m, Surface &s) {
    m.collect_garbage();
    s.points.clear();
    s.triangles.clear();
    s.points.reserve(m.number_of_vertices());
    for (Mesh::Vertex_index v : m.vertices()) {
        const Point3 &p = m.point(v);
        s.points.push_back({p.x(), p.y(), p.z()});
    }
    s.triangles.reserve(m.number_of_faces());
    for (Mesh::Face_index f : m.faces()) {
        std::array<int, 3> t{};
        int k = 0;
        for (Mesh::Vertex_index v : CGAL::vertices_around_face(m.halfedge(f), m))
            if (k < 3) t[static_cast<std::size_t>(k++)] = static_cast<int>(v.idx());
        s.triangles.push_back(t);
    }
}

using EdgeFlags = Mesh::Property_map<Mesh::Edge_index, bool>;
using VertexFlags = Mesh::Property_map<Mesh::Vertex_index, bool>;

// How much of the shape a point holds in place: 0 none, 1 a point of one
// crease line or border, 2 a corner (kept fixed, or the end or branching of
// such lines).
int holding(const Mesh &m, Mesh::Vertex_index v, const EdgeFlags &crease, const VertexFlags &fixed) {
    if (fixed[v]) return 2;
    int lines = 0;
    for (Mesh::Halfedge_index h : CGAL::halfedges_around_target(v, m))
        if (crease[m.edge(h)] || m.is_border(m.edge(h))) ++lines;
    return lines == 0 ? 0 : lines == 2 ? 1 : 2;
}

// Whether moving `v` to `to` keeps every triangle around it that does not
// also have the corner `other` facing about as before (and of some area).
bool movesWithoutFolding(const Mesh &m, Mesh::Vertex_index v, Mesh::Vertex_index other,
                         const Point3 &to) {
    for (Mesh::Halfedge_index h : CGAL::halfedges_around_target(v, m)) {
        if (m.is_border(h)) continue;
        const Mesh::Vertex_index a = m.target(m.next(h)), b = m.source(h);
        if (a == other || b == other) continue;
        const Point3 &pa = m.point(a), &pb = m.point(b);
        const Kernel::Vector_3 before = CGAL::cross_product(pa - m.point(v), pb - m.point(v));
        const Kernel::Vector_3 after = CGAL::cross_product(pa - to, pb - to);
        if (!(before * after >
              kMostTurnCosine * std::sqrt(before.squared_length() * after.squared_length())))
            return false;
    }
    return true;
}

// Closes every edge shorter than `shortest`, shortest first, where that keeps
// the surface a 2-manifold and turns no triangle over: these are the edges the
// remesher leaves because both their ends are held (two crease lines closer
// than a cell, as across a narrow chamfer, the rim of a thin fin or a small
// step; two corners close together). The two ends meet at the one that holds
// more of the shape, or halfway when they hold as much, so that no point
// moves by more than the edge's length and a detail that small becomes one
// crease line or one corner instead of being let go. Returns the number of
// edges closed and adds the points where they closed to `closedAt`.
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
        if (!movesWithoutFolding(m, p, q, to) || !movesWithoutFolding(m, q, p, to)) continue;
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

// The triangles within `rings` rings around the points `around` (those still
// in the mesh).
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

}  // namespace

bool remeshSurface(const Surface &in, Surface &out, const RemeshOptions &o, RemeshReport &report,
                   std::string &error) {
    report = RemeshReport{};
    if (!(o.edge > 0) || !std::isfinite(o.edge)) {
        error = "the edge length must be positive and finite";
        return false;
    }
    // A dense input (a scan remeshed to far fewer cells) is first thinned to
    // edges of half the target, keeping its topology, borders and creases:
    // the remesher's own collapses take several times as long for the same.
    const double target = o.edge * kTargetPerMeanEdge;
    const double cells = measureSize(in).area / (std::sqrt(3.0) / 4 * target * target);
    Mesh mesh;
    if (!o.asItComes && static_cast<double>(in.triangles.size()) > kThinAbove * cells) {
        if (!isOrientedManifold(in)) {
            error = "the surface is not an oriented 2-manifold (repair it first)";
            return false;
        }
        Surface thinned = in;
        thinSurface(thinned, target / 2, o.creaseAngle);
        if (!toMesh(thinned, mesh, error)) return false;
    } else if (!toMesh(in, mesh, error)) {
        return false;
    }

    if (o.asItComes) {
        PMP::isotropic_remeshing(mesh.faces(), o.edge, mesh);
        toSurface(mesh, out);
        return true;
    }

    auto crease = mesh.add_property_map<Mesh::Edge_index, bool>("e:crease", false).first;
    PMP::detect_sharp_edges(mesh, o.creaseAngle, crease);
    for (Mesh::Edge_index e : mesh.edges())
        if (crease[e]) ++report.creaseEdges;

    // Where a border turns as sharply as a crease, its corner stays: the
    // remesher would cut it off (a border is a line of constrained edges,
    // and only its ends and branchings are kept as they are).
    auto fixed = mesh.add_property_map<Mesh::Vertex_index, bool>("v:fixed", false).first;
    const double creaseCosine = std::cos(o.creaseAngle * M_PI / 180);
    for (Mesh::Halfedge_index h : mesh.halfedges()) {
        if (!mesh.is_border(h)) continue;
        const Mesh::Halfedge_index next = mesh.next(h);
        const Kernel::Vector_3 incoming = mesh.point(mesh.target(h)) - mesh.point(mesh.source(h));
        const Kernel::Vector_3 outgoing = mesh.point(mesh.target(next)) - mesh.point(mesh.source(next));
        const double lengths = std::sqrt(incoming.squared_length() * outgoing.squared_length());
        if (incoming * outgoing < creaseCosine * lengths) fixed[mesh.target(h)] = true;
    }

    // Crease edges are split and collapsed along their line, never flipped or
    // moved; ends and branchings of crease lines and borders (corners) stay.
    const auto remesh = [&](const auto &faces, int iterations) {
        PMP::isotropic_remeshing(
            faces, target, mesh,
            CGAL::parameters::number_of_iterations(static_cast<unsigned>(iterations))
                .edge_is_constrained_map(crease)
                .vertex_is_constrained_map(fixed));
    };
    remesh(mesh.faces(), std::max(1, o.iterations));

    // Two held points closer than the cells are wide (crease details smaller
    // than a cell: a narrow chamfer, a thin rim, a fold of a scan's noise)
    // leave an edge that the remesher can neither collapse nor make even.
    // Such edges are closed where that keeps the surface whole, merging the
    // detail into one crease or corner, and a short pass evens the cells
    // around them (only there: on a large smooth surface they are few). The
    // creases and corners at the short edges left after that are let go, and
    // a second short pass rounds those details off.
    for (int round = 0; round < kClosingRounds; ++round) {
        std::vector<Mesh::Vertex_index> closedAt;
        if (closeShortEdges(mesh, kShortestKept * target, crease, fixed, closedAt) == 0) break;
        remesh(facesAround(mesh, closedAt, kClosingRings), kReleaseIterations);
    }
    bool released = false;
    for (Mesh::Edge_index e : mesh.edges()) {
        const Mesh::Halfedge_index h = mesh.halfedge(e);
        if (std::sqrt(PMP::squared_edge_length(h, mesh)) >= kShortestKept * target) continue;
        for (Mesh::Vertex_index v : {mesh.source(h), mesh.target(h)}) {
            if (fixed[v]) {
                fixed[v] = false;
                released = true;
            }
            for (Mesh::Halfedge_index g : CGAL::halfedges_around_target(v, mesh))
                if (crease[mesh.edge(g)]) {
                    crease[mesh.edge(g)] = false;
                    released = true;
                }
        }
    }
    if (released) remesh(mesh.faces(), kReleaseIterations);

    toSurface(mesh, out);
    // A cell of no area (three corners on one line, as far as the written
    // coordinates tell) has no normal and no share of the surface: the rare
    // one the passes leave is flipped or closed away.
    removeNoAreaCells(out);
    return true;
}
