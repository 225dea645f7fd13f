// The CGAL surface mesh that the remesher, its clean-up, the distance along
// a surface and the solids' checks work on, and its one conversion from and
// to the shared surface type (src/prep and src/shape; src/surface stays free
// of CGAL).
#ifndef ZORVIK_PREP_CGAL_MESH_H
#define ZORVIK_PREP_CGAL_MESH_H

#include <array>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>

#include "surface/surface.h"

namespace cgalmesh {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Vector3 = Kernel::Vector_3;
using Mesh = CGAL::Surface_mesh<Point3>;

// `m` gets the points of `s` in their order and its triangles in theirs.
// Without `check`, `s` must be an oriented 2-manifold (isOrientedManifold)
// and the result is true. With it, a surface that CGAL does not take as one
// gives false (and `m` is left empty, or partly built when CGAL drops
// triangles on the way): what the solids' checks report.
inline bool toMesh(const Surface &s, Mesh &m, bool check = false) {
    std::vector<Point3> points;
    points.reserve(s.points.size());
    for (const auto &p : s.points) points.emplace_back(p[0], p[1], p[2]);
    std::vector<std::array<std::size_t, 3>> triangles;
    triangles.reserve(s.triangles.size());
    for (const auto &t : s.triangles)
        triangles.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]),
                             static_cast<std::size_t>(t[2])});
    if (check && !CGAL::Polygon_mesh_processing::is_polygon_soup_a_polygon_mesh(triangles)) return false;
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, triangles, m);
    return !check || m.number_of_faces() == s.triangles.size();
}

// The triangles of `s` that `keep(t)` takes, added to `m` one by one in
// their order, each point when a triangle first names it: `at[v]` gets the
// mesh's vertex of point v and `taken[v]` 1 for the points added (both
// sized to the points of `s` by the caller). Returns false at the first
// triangle that CGAL cannot add without breaking the mesh's oriented
// 2-manifold form (`m` then holds the triangles before it). The distance
// along the surface builds its meshes so, one component at a time; the
// order of additions is what its solve has always seen.
template <class Keep>
bool addTriangles(const Surface &s, Keep keep, Mesh &m, std::vector<Mesh::Vertex_index> &at,
                  std::vector<char> &taken) {
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
        if (!keep(t)) continue;
        Mesh::Vertex_index corners[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const auto v = static_cast<std::size_t>(s.triangles[t][k]);
            if (!taken[v]) {
                const auto &p = s.points[v];
                at[v] = m.add_vertex(Point3(p[0], p[1], p[2]));
                taken[v] = 1;
            }
            corners[k] = at[v];
        }
        if (m.add_face(corners[0], corners[1], corners[2]) == Mesh::null_face()) return false;
    }
    return true;
}

// The mesh's points and triangles into `s` (the mesh's removed elements
// dropped first).
inline void toSurface(Mesh &m, Surface &s) {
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

}  // namespace cgalmesh

#endif
