#include "prep/remesh.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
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
// An input of more than this many times the cells of the result is thinned
// before remeshing.
constexpr double kThinAbove = 8;
// Rounds of the pass that evens the cells where such details were let go.
constexpr int kReleaseIterations = 2;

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
    const auto remesh = [&](int iterations) {
        PMP::isotropic_remeshing(
            mesh.faces(), target, mesh,
            CGAL::parameters::number_of_iterations(static_cast<unsigned>(iterations))
                .edge_is_constrained_map(crease)
                .vertex_is_constrained_map(fixed));
    };
    remesh(std::max(1, o.iterations));

    // Two corners closer than the cells are wide (crease details smaller than
    // a cell: a narrow chamfer, a fold of a scan's noise) leave an edge that
    // can be neither collapsed nor made even. The creases and corners at such
    // an edge are let go, and a short second pass rounds the detail off.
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
    if (released) remesh(kReleaseIterations);
    toSurface(mesh, out);
    return true;
}

namespace {

using Triangle3 = Kernel::Triangle_3;
using SoupTree = CGAL::AABB_tree<CGAL::AABB_traits<
    Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>>>;

struct Side {
    double largest = 0, weighted = 0, area = 0;
};

// Distances need triangles only, not a manifold: any surface's triangles.
std::vector<Triangle3> triangles3(const Surface &s) {
    std::vector<Triangle3> out;
    out.reserve(s.triangles.size());
    const auto point = [&](int v) {
        const auto &p = s.points[static_cast<std::size_t>(v)];
        return Point3(p[0], p[1], p[2]);
    };
    for (const auto &t : s.triangles) out.emplace_back(point(t[0]), point(t[1]), point(t[2]));
    return out;
}

// From every point and every triangle centre of `from` to the triangles `to`.
Side oneWay(const Surface &from, const std::vector<Triangle3> &to) {
    SoupTree tree(to.begin(), to.end());
    tree.accelerate_distance_queries();
    Side side;
    std::vector<char> used(from.points.size(), 0);
    for (const auto &t : from.triangles)
        for (int v : t) used[static_cast<std::size_t>(v)] = 1;
    for (std::size_t v = 0; v < from.points.size(); ++v)
        if (used[v]) {
            const auto &p = from.points[v];
            side.largest = std::max(side.largest,
                                    std::sqrt(tree.squared_distance(Point3(p[0], p[1], p[2]))));
        }
    for (const auto &t : from.triangles) {
        const auto &a = from.points[static_cast<std::size_t>(t[0])];
        const auto &b = from.points[static_cast<std::size_t>(t[1])];
        const auto &c = from.points[static_cast<std::size_t>(t[2])];
        const Point3 centre((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                            (a[2] + b[2] + c[2]) / 3);
        const double d = std::sqrt(tree.squared_distance(centre));
        const double area = std::sqrt(CGAL::squared_area(Point3(a[0], a[1], a[2]),
                                                         Point3(b[0], b[1], b[2]),
                                                         Point3(c[0], c[1], c[2])));
        side.largest = std::max(side.largest, d);
        side.weighted += d * area;
        side.area += area;
    }
    return side;
}

}  // namespace

ShapeError shapeError(const Surface &a, const Surface &b) {
    ShapeError e;
    if (a.triangles.empty() || b.triangles.empty()) return e;
    // The two ways are independent: the second runs on its own thread.
    Side ab, ba;
    {
        std::jthread other([&] { ba = oneWay(b, triangles3(a)); });
        ab = oneWay(a, triangles3(b));
    }
    e.largest = std::max(ab.largest, ba.largest);
    const double ma_ = ab.area > 0 ? ab.weighted / ab.area : 0;
    const double mb_ = ba.area > 0 ? ba.weighted / ba.area : 0;
    e.mean = (ma_ + mb_) / 2;
    return e;
}
