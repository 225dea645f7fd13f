// One part's remeshing: CGAL's split, collapse and flip, with our own
// relaxation and projection onto the part's input.
#include "prep/remesh_part.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include <CGAL/Polygon_mesh_processing/detect_features.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>

#include "prep/nearest.h"
#include "surface/edges.h"

namespace PMP = CGAL::Polygon_mesh_processing;

namespace remeshing {

namespace {

// Input edges longer than this many times the target are cut into pieces
// of the target before the rounds (splitLongEdges).
constexpr double kSplitAbove = 2;
// The search structure for the projection cuts the input's triangles into
// pieces at most this many targets long.
constexpr double kLongestPiece = 4;
// A point goes back onto the input only where the input faces the way its
// cells do: within the crease angle, and at least this many degrees.
constexpr double kLeastFacingAngle = 30;
// Edges below this share of the target after remeshing mark crease details
// smaller than a cell. Up to half a cell: a face that narrow between two
// crease lines (a chamfer, the flank of a groove) leaves cells across it
// whose smallest angle is under 20 degrees wherever the points of its two
// lines do not fall in between each other; closed, it moves points by no
// more than half a cell, which no pattern of such cells could show.
constexpr double kShortestKept = 0.5;
// Rounds of the passes that even the cells where details were closed or let
// go.
constexpr int kReleaseIterations = 2;
// Closing short edges and evening the cells around them is repeated while
// edges close (a closed edge can leave a short one beside it), this many
// times at most.
constexpr int kClosingRounds = 4;
// The cells evened after a closing or a letting go: those within this many
// rings of triangles around the points where it was.
constexpr int kClosingRings = 3;

// Where a moved point goes back: the nearest point of the part's input,
// found by walking from where the point (or a neighbour) went last time, so
// that a point stays on its own sheet of surface; but only where the input
// there faces about the way the cells around the point do, so that a point
// that has strayed past a crease or onto the far side of a thin wall stays
// where it is instead. CGAL calls it as its projection and so does relax().
class OntoInput {
public:
    using Near = Mesh::Property_map<Mesh::Vertex_index, NearestOnSurface::Hit>;

    OntoInput(const Mesh &mesh, const Surface &input, const NearestOnSurface &nearest, double cosine,
              Near near, VertexFlags known)
        : mesh_(&mesh), input_(&input), nearest_(&nearest), cosine_(cosine), near_(near), known_(known) {}

    Point3 operator()(Mesh::Vertex_index v) const {
        const Point3 &p = mesh_->point(v);
        Kernel::Vector_3 around = CGAL::NULL_VECTOR;
        Mesh::Vertex_index neighbour = Mesh::null_vertex();
        for (Mesh::Halfedge_index h : CGAL::halfedges_around_target(v, *mesh_)) {
            if (known_[mesh_->source(h)]) neighbour = mesh_->source(h);
            if (mesh_->is_border(h)) continue;
            const Point3 &a = mesh_->point(mesh_->source(h));
            const Point3 &c = mesh_->point(mesh_->target(mesh_->next(h)));
            around = around + CGAL::cross_product(p - a, c - a);
        }
        const NearestOnSurface::Point at{p.x(), p.y(), p.z()};
        const NearestOnSurface::Hit hit = known_[v]                         ? nearest_->nearestFrom(at, near_[v])
                                          : neighbour != Mesh::null_vertex() ? nearest_->nearestFrom(at, near_[neighbour])
                                                                             : nearest_->nearest(at);
        near_[v] = hit;
        known_[v] = true;
        const auto &t = input_->triangles[hit.triangle];
        const auto &a = input_->points[static_cast<std::size_t>(t[0])];
        const auto &b = input_->points[static_cast<std::size_t>(t[1])];
        const auto &c = input_->points[static_cast<std::size_t>(t[2])];
        const Kernel::Vector_3 facing =
            CGAL::cross_product(Kernel::Vector_3(b[0] - a[0], b[1] - a[1], b[2] - a[2]),
                                Kernel::Vector_3(c[0] - a[0], c[1] - a[1], c[2] - a[2]));
        if (!(around * facing > cosine_ * std::sqrt(around.squared_length() * facing.squared_length())))
            return p;
        return Point3(hit.point[0], hit.point[1], hit.point[2]);
    }

private:
    const Mesh *mesh_;
    const Surface *input_;
    const NearestOnSurface *nearest_;
    double cosine_;
    mutable Near near_;
    mutable VertexFlags known_;
};

// One round of tangential relaxation: every free point (inside the faces
// flagged in `inside`, or anywhere when it is empty; on no crease or border;
// not fixed) moves to the mean of its neighbours, within the plane through it
// that its triangles face, by as much of the way (all, half, ... a 32nd) as
// turns none of its triangles over; then every free point goes back onto the
// input. The moves are found from the positions before the round, so the
// order of the points does not matter. (CGAL's own relaxation does the same
// with a costlier normal, and reads outside its tables at a point whose
// triangles have all become of no area.)
void relax(Mesh &m, const std::vector<char> &inside, const EdgeFlags &crease, const VertexFlags &fixed,
           const OntoInput &onto) {
    std::vector<Mesh::Vertex_index> free;
    std::vector<Point3> to;
    for (Mesh::Vertex_index v : m.vertices()) {
        if (fixed[v]) continue;
        const Point3 &p = m.point(v);
        Kernel::Vector_3 sum = CGAL::NULL_VECTOR, normal = CGAL::NULL_VECTOR;
        int neighbours = 0;
        bool isFree = true;
        for (Mesh::Halfedge_index h : CGAL::halfedges_around_target(v, m)) {
            const Mesh::Edge_index e = m.edge(h);
            if (crease[e] || m.is_border(e) || (!inside.empty() && !inside[m.face(h).idx()])) {
                isFree = false;
                break;
            }
            const Point3 &a = m.point(m.source(h));
            sum = sum + (a - CGAL::ORIGIN);
            normal = normal + CGAL::cross_product(p - a, m.point(m.target(m.next(h))) - a);
            ++neighbours;
        }
        if (!isFree || neighbours == 0) continue;
        free.push_back(v);
        const double squared = normal.squared_length();
        if (!(squared > 0)) {
            to.push_back(p);
            continue;
        }
        const Point3 mean = CGAL::ORIGIN + sum / neighbours;
        const Kernel::Vector_3 unit = normal / std::sqrt(squared);
        to.push_back(mean + ((p - mean) * unit) * unit);
    }
    for (std::size_t i = 0; i < free.size(); ++i) {
        const Point3 from = m.point(free[i]);
        const Kernel::Vector_3 move = to[i] - from;
        double share = 1;
        for (int attempt = 0; attempt < 6; ++attempt, share /= 2)
            if (keepsFacing(m, free[i], Mesh::null_vertex(), from + share * move, 0)) {
                m.point(free[i]) = from + share * move;
                break;
            }
    }
    for (Mesh::Vertex_index v : free) m.point(v) = onto(v);
}

}  // namespace

RemeshReport remeshPart(const Surface &part, const RemeshOptions &o, double target, Surface &out) {
    // The crease edges of the input. CGAL marks every border edge sharp too;
    // they stay as creases do, but are counted apart.
    std::unordered_set<std::uint64_t> inputCrease;  // edgeKey of each
    RemeshReport kept;
    {
        Mesh input;
        cgalmesh::toMesh(part, input);
        auto sharp = input.add_property_map<Mesh::Edge_index, bool>("e:sharp", false).first;
        PMP::detect_sharp_edges(input, o.creaseAngle, sharp);
        for (Mesh::Edge_index e : input.edges()) {
            if (!sharp[e]) continue;
            inputCrease.insert(edgeKey(static_cast<int>(input.vertex(e, 0).idx()),
                                       static_cast<int>(input.vertex(e, 1).idx())));
            ++(input.is_border(e) ? kept.borderEdges : kept.creaseEdges);
        }
    }

    // Long input edges (a CAD export's fans and strips) are cut into pieces
    // of the target first: the rounds would cut them into slivers, whose
    // collapses take most of the time. The pieces of a crease edge are
    // crease edges; no edge inside an input triangle is one (found on the
    // cut triangles, a thin one's rounding would make some).
    std::vector<std::array<int, 2>> on;
    Mesh mesh;
    cgalmesh::toMesh(splitLongEdges(part, kSplitAbove * target, target, on), mesh);
    auto crease = mesh.add_property_map<Mesh::Edge_index, bool>("e:crease", false).first;
    const int inputPoints = static_cast<int>(part.points.size());
    // The input edge a point lies on: its own corners for an input point.
    const auto carrier = [&](int v) -> std::array<int, 2> {
        return v < inputPoints ? std::array<int, 2>{v, v} : on[static_cast<std::size_t>(v - inputPoints)];
    };
    for (Mesh::Edge_index e : mesh.edges()) {
        const int a = static_cast<int>(mesh.vertex(e, 0).idx()), b = static_cast<int>(mesh.vertex(e, 1).idx());
        std::uint64_t edge = edgeKey(a, b);
        if (a >= inputPoints || b >= inputPoints) {
            // A piece: both ends on one input edge (one of them maybe its
            // corner).
            const std::array<int, 2> ca = carrier(a), cb = carrier(b);
            const std::array<int, 2> cut = a >= inputPoints ? ca : cb;
            if (cut[0] < 0) continue;
            const auto within = [&](const std::array<int, 2> &c) {
                return c == cut || (c[0] == c[1] && (c[0] == cut[0] || c[0] == cut[1]));
            };
            if (!within(ca) || !within(cb)) continue;
            edge = edgeKey(cut[0], cut[1]);
        }
        crease[e] = inputCrease.count(edge) != 0;
    }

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

    const NearestOnSurface nearest(part, kLongestPiece * target);
    const OntoInput onto(mesh, part, nearest, std::min(creaseCosine, std::cos(kLeastFacingAngle * M_PI / 180)),
                         mesh.add_property_map<Mesh::Vertex_index, NearestOnSurface::Hit>("v:near").first,
                         mesh.add_property_map<Mesh::Vertex_index, bool>("v:known", false).first);

    // Rounds at the target over the whole part, or over the faces around
    // the points `around`: CGAL's split, collapse and flip (crease edges are
    // split and collapsed along their line, never flipped; corners stay),
    // then our relaxation and projection.
    const auto rounds = [&](int count, const std::vector<Mesh::Vertex_index> *around) {
        std::vector<char> inside;
        for (int r = 0; r < count; ++r) {
            const auto step = [&](const auto &faces) {
                PMP::isotropic_remeshing(faces, target, mesh,
                                         CGAL::parameters::number_of_iterations(1)
                                             .edge_is_constrained_map(crease)
                                             .vertex_is_constrained_map(fixed)
                                             .number_of_relaxation_steps(0)
                                             .do_project(false)
                                             .projection_functor(onto));
            };
            if (around == nullptr) {
                step(mesh.faces());
            } else {
                step(facesAround(mesh, *around, kClosingRings));
                inside.assign(mesh.number_of_faces() + mesh.number_of_removed_faces(), 0);
                for (Mesh::Face_index f : facesAround(mesh, *around, kClosingRings)) inside[f.idx()] = 1;
            }
            relax(mesh, inside, crease, fixed, onto);
        }
    };

    rounds(std::max(1, o.iterations), nullptr);

    // Two held points closer than the cells are wide (crease details smaller
    // than a cell: a narrow chamfer, a thin rim, a fold of a scan's noise)
    // leave an edge that the remesher can neither collapse nor make even.
    // Such edges are closed where that keeps the surface whole, merging the
    // detail into one crease or corner, and a short pass evens the cells
    // around them (only there: on a large smooth surface they are few). The
    // creases and corners at the short edges left after that are let go, and
    // a second short pass around them rounds those details off.
    for (int round = 0; round < kClosingRounds; ++round) {
        std::vector<Mesh::Vertex_index> closedAt;
        if (closeShortEdges(mesh, kShortestKept * target, crease, fixed, closedAt) == 0) break;
        rounds(kReleaseIterations, &closedAt);
    }
    std::vector<Mesh::Vertex_index> released;
    for (Mesh::Edge_index e : mesh.edges()) {
        const Mesh::Halfedge_index h = mesh.halfedge(e);
        if (std::sqrt(PMP::squared_edge_length(h, mesh)) >= kShortestKept * target) continue;
        for (Mesh::Vertex_index v : {mesh.source(h), mesh.target(h)}) {
            bool let = fixed[v];
            fixed[v] = false;
            for (Mesh::Halfedge_index g : CGAL::halfedges_around_target(v, mesh))
                if (crease[mesh.edge(g)]) {
                    crease[mesh.edge(g)] = false;
                    let = true;
                }
            if (let) released.push_back(v);
        }
    }
    if (!released.empty()) rounds(kReleaseIterations, &released);
    flipNarrowCells(mesh, crease);

    cgalmesh::toSurface(mesh, out);
    return kept;
}

}  // namespace remeshing
