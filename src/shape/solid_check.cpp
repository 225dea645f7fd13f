// The checks of a solid and its measures, through CGAL's Polygon Mesh
// Processing (exact predicates): self-intersection, bounding a volume, the
// enclosed volume, and the distances of moved points from the surface. Kept
// in this one translation unit: CGAL's templates compile slowly.
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <utility>

#include "prep/cgal_mesh.h"
#include "shape/solid_parts.h"

namespace solidparts {
namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using cgalmesh::Kernel;
using cgalmesh::Mesh;
using cgalmesh::Point3;

// `s` as a CGAL mesh; false when CGAL does not take it as an oriented
// 2-manifold.
bool toMesh(const Surface &s, Mesh &m) { return cgalmesh::toMesh(s, m, true); }

// Takes the mean of the corners, dividing by 3, so `f` must be a triangle.
Vec3 centre(const Mesh &m, Mesh::Face_index f) {
    Vec3 c{0, 0, 0};
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(m.halfedge(f), m)) {
        const Point3 &p = m.point(v);
        c[0] += p.x() / 3;
        c[1] += p.y() / 3;
        c[2] += p.z() / 3;
    }
    return c;
}

// Whether every directed edge's reverse is there too.
bool isClosed(const Surface &s) {
    std::vector<std::uint64_t> edges;
    edges.reserve(3 * s.triangles.size());
    // Packs a directed edge into one number, `a` in the high 32 bits and `b` in the low. Edge 2 to
    // 5 becomes 2 * 2^32 + 5; swapping the halves, as the lookup below does, gives 5 * 2^32 + 2,
    // the edge from 5 to 2.
    auto key = [](int a, int b) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
               static_cast<std::uint32_t>(b);
    };
    for (const auto &c : s.triangles)
        for (int k = 0; k < 3; ++k) edges.push_back(key(c[k], c[(k + 1) % 3]));
    // binary_search needs the keys in order. Without triangles there is nothing to look up, and
    // the surface counts as closed.
    std::sort(edges.begin(), edges.end());
    for (std::uint64_t e : edges)
        if (!std::binary_search(edges.begin(), edges.end(), (e << 32) | (e >> 32))) return false;
    return true;
}

}  // namespace

std::string place(const Vec3 &p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.4g, %.4g, %.4g)", p[0], p[1], p[2]);
    return text;
}

// Each test relies on the ones before it, so the first failure sets `fault` and returns at once,
// with `ok` still false and the later checks not run.
CheckOutcome checkSolid(const Surface &s, bool mustClose, std::vector<std::pair<int, int>> *crossingOut,
                        int most) {
    CheckOutcome o;
    o.checks.manifold = isOrientedManifold(s);
    if (!o.checks.manifold) {
        o.fault = CheckOutcome::notManifold;
        return o;
    }
    // Recorded even when `mustClose` is false, since it decides below whether the volume is
    // measured.
    o.checks.closed = isClosed(s);
    if (mustClose && !o.checks.closed) {
        o.fault = CheckOutcome::notClosed;
        return o;
    }
    Mesh m;
    if (!toMesh(s, m)) {
        o.checks.manifold = false;
        o.fault = CheckOutcome::notManifold;
        return o;
    }
    // The mesh's faces are the soup's triangles in order.
    std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> crossing;
    // With no list to fill, one pair settles the question. `most` is raised to at least 1 before
    // the cast, which would turn -1 into a huge limit.
    PMP::self_intersections(m, std::back_inserter(crossing),
                            CGAL::parameters::maximum_number(
                                static_cast<unsigned>(crossingOut != nullptr ? std::max(most, 1) : 1)));
    if (!crossing.empty()) {
        o.fault = CheckOutcome::crossesItself;
        o.where = centre(m, crossing.front().first);
        if (crossingOut != nullptr) {
            // The caller's list is touched only on this path; after any other outcome it still
            // holds what it held before.
            crossingOut->clear();
            for (const auto &[f, g] : crossing)
                crossingOut->push_back({static_cast<int>(f.idx()), static_cast<int>(g.idx())});
        }
        return o;
    }
    o.checks.noSelfIntersection = true;
    if (o.checks.closed) {
        o.checks.boundsVolume = PMP::does_bound_a_volume(m);
        o.volume = CGAL::to_double(PMP::volume(m));
        // The volume is signed: a unit cube facing inward gives -1 and fails here whatever CGAL's
        // test said. The negated comparison rejects NaN too.
        if (!(o.volume > 0)) o.checks.boundsVolume = false;
    }
    // Without `mustClose`, a closed surface that bounds no volume still passes, and only its
    // `boundsVolume` flag tells.
    if (mustClose && !o.checks.boundsVolume) {
        o.fault = CheckOutcome::boundsNoVolume;
        return o;
    }
    o.ok = true;
    return o;
}

std::string describe(const CheckOutcome &c, const std::string &body, bool would) {
    switch (c.fault) {
    case CheckOutcome::notManifold:
        return body + (would ? " would not be" : " is not") + " an oriented 2-manifold";
    case CheckOutcome::notClosed:
        return body + (would ? " would not be" : " is not") + " closed";
    case CheckOutcome::crossesItself:
        return body + (would ? " would cross" : " crosses") + " itself near " + place(c.where);
    case CheckOutcome::boundsNoVolume:
        return body + (would ? " would not bound" : " does not bound") +
               " a volume (a part facing inward, or a part inside another facing the same way)";
    case CheckOutcome::none:
        break;
    }
    return body + (would ? " would be" : " is") + " sound";
}

// The result is 0 also when CGAL does not take `s` as a mesh. Whether `s` is closed is not tested
// here, so the caller must see to that.
double enclosedVolume(const Surface &s) {
    Mesh m;
    if (!toMesh(s, m)) return 0;
    return CGAL::to_double(PMP::volume(m));
}

using Triangle3 = Kernel::Triangle_3;
using TrianglePrimitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>;
using TriangleTree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, TrianglePrimitive>>;

// The tree's primitives hold iterators into `triangles`, so that vector must not change once the
// tree is filled. It is declared first so that it outlives the tree on destruction.
struct Nearest::Tree {
    std::vector<Triangle3> triangles;
    TriangleTree tree;
};

Nearest::Nearest(const Surface &s) : tree_(new Tree) {
    auto point = [](const Vec3 &p) { return Point3(p[0], p[1], p[2]); };
    tree_->triangles.reserve(s.triangles.size());
    for (const auto &c : s.triangles)
        tree_->triangles.emplace_back(point(s.points[c[0]]), point(s.points[c[1]]), point(s.points[c[2]]));
    tree_->tree.insert(tree_->triangles.begin(), tree_->triangles.end());
    tree_->tree.build();
    tree_->tree.accelerate_distance_queries();
}

// Defined here because unique_ptr needs the complete Tree to delete it, and the header only
// declares it.
Nearest::~Nearest() = default;

// The tree returns the closest point with an iterator to its triangle, whose corner order gives
// the normal its direction. On a shared edge or corner the normal is that of just one of the
// triangles meeting there. A triangle without area would make `len` 0 and the normal NaN.
void Nearest::closest(const Vec3 &p, Vec3 &point, Vec3 &normal) const {
    const auto hit = tree_->tree.closest_point_and_primitive(Point3(p[0], p[1], p[2]));
    point = {hit.first.x(), hit.first.y(), hit.first.z()};
    const Kernel::Vector_3 n = hit.second->supporting_plane().orthogonal_vector();
    const double len = std::sqrt(CGAL::to_double(n.squared_length()));
    normal = {n.x() / len, n.y() / len, n.z() / len};
}

// Unsigned, so it does not tell the side of the surface; the normal from closest() does.
double Nearest::distance(const Vec3 &p) const {
    return std::sqrt(tree_->tree.squared_distance(Point3(p[0], p[1], p[2])));
}

void measureMoves(const Nearest &nearest, const Surface &result, int firstMoved, double &low,
                  double &high) {
    low = high = 0;
    if (firstMoved >= static_cast<int>(result.points.size())) return;
    // Starts at infinity so that the first distance replaces it: distances 2, 1.5 and 2.5 end as
    // `low` 1.5 and `high` 2.5. The return above keeps infinity from reaching the caller when no
    // point moved.
    low = std::numeric_limits<double>::infinity();
    for (int v = firstMoved; v < static_cast<int>(result.points.size()); ++v) {
        const double d = nearest.distance(result.points[v]);
        low = std::min(low, d);
        high = std::max(high, d);
    }
}

}  // namespace solidparts
