// Distance along a surface from a few of its points, for rings around them:
// CGAL's heat method, on an intrinsic Delaunay triangulation so that thin or
// obtuse cells of an unprepared mesh do not bend the distance.
#include <cmath>
#include <exception>
#include <limits>
#include <map>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Heat_method_3/Surface_mesh_geodesic_distances_3.h>
#include <CGAL/Surface_mesh.h>

#include "prep/direction.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
using Heat = CGAL::Heat_method_3::Surface_mesh_geodesic_distances_3<
    Mesh, CGAL::Heat_method_3::Intrinsic_Delaunay>;

}  // namespace

bool surfaceDistance(const Surface &s, const std::vector<int> &sources, std::vector<double> &out,
                     std::string &error) {
    out.assign(s.points.size(), std::numeric_limits<double>::infinity());
    // The components that hold a source, each solved on its own (the solve
    // needs a source in every part it covers).
    std::vector<int> parent(s.points.size());
    for (std::size_t v = 0; v < parent.size(); ++v) parent[v] = static_cast<int>(v);
    for (const auto &t : s.triangles)
        for (int k = 1; k < 3; ++k) {
            const int a = componentRoot(parent, t[0]), b = componentRoot(parent, t[static_cast<std::size_t>(k)]);
            if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
        }
    std::map<int, std::vector<int>> byComponent;
    for (int v : sources) byComponent[componentRoot(parent, v)].push_back(v);

    for (const auto &[root, inside] : byComponent) {
        Mesh mesh;
        std::vector<Mesh::Vertex_index> at(s.points.size());
        std::vector<char> taken(s.points.size(), 0);
        for (const auto &t : s.triangles) {
            if (componentRoot(parent, t[0]) != root) continue;
            Mesh::Vertex_index corners[3];
            for (int k = 0; k < 3; ++k) {
                const auto v = static_cast<std::size_t>(t[static_cast<std::size_t>(k)]);
                if (!taken[v]) {
                    const Vec3 &p = s.points[v];
                    at[v] = mesh.add_vertex(Kernel::Point_3(p[0], p[1], p[2]));
                    taken[v] = 1;
                }
                corners[k] = at[v];
            }
            if (mesh.add_face(corners[0], corners[1], corners[2]) == Mesh::null_face()) {
                error = "the surface is not a consistently oriented 2-manifold, which the "
                        "distance along it needs (zorvik-prep repairs it)";
                return false;
            }
        }
        auto distance = mesh.add_property_map<Mesh::Vertex_index, double>("v:distance", 0).first;
        try {
            Heat heat(mesh);
            for (int v : inside) heat.add_source(at[static_cast<std::size_t>(v)]);
            heat.estimate_geodesic_distances(distance);
        } catch (const std::exception &e) {
            error = std::string("the distance along the surface cannot be solved (") + e.what() + ")";
            return false;
        }
        for (std::size_t v = 0; v < s.points.size(); ++v)
            if (taken[v]) out[v] = distance[at[v]];
    }
    return true;
}
