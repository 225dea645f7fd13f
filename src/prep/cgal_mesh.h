// The CGAL surface mesh that the remesher and its clean-up work on, and its
// conversion from and to the shared surface type (internal to src/prep).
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

// `s` must be an oriented 2-manifold (isOrientedManifold); `m` gets its points
// in their order and its triangles in theirs.
inline void toMesh(const Surface &s, Mesh &m) {
    std::vector<Point3> points;
    points.reserve(s.points.size());
    for (const auto &p : s.points) points.emplace_back(p[0], p[1], p[2]);
    std::vector<std::array<std::size_t, 3>> triangles;
    triangles.reserve(s.triangles.size());
    for (const auto &t : s.triangles)
        triangles.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]),
                             static_cast<std::size_t>(t[2])});
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, triangles, m);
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
