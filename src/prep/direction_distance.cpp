// Distance along a surface from a few of its points, for rings around them:
// CGAL's heat method, on an intrinsic Delaunay triangulation so that thin or
// obtuse cells of an unprepared mesh do not bend the distance.
#include <cmath>
#include <exception>
#include <limits>
#include <map>

#include <CGAL/Heat_method_3/Surface_mesh_geodesic_distances_3.h>

#include "prep/cgal_mesh.h"
#include "prep/direction.h"
#include "surface/edges.h"

namespace {

using cgalmesh::Mesh;
using Heat = CGAL::Heat_method_3::Surface_mesh_geodesic_distances_3<
    Mesh, CGAL::Heat_method_3::Intrinsic_Delaunay>;

}  // namespace

bool surfaceDistance(const Surface &s, const std::vector<int> &sources, std::vector<double> &out,
                     std::string &error) {
    out.assign(s.points.size(), std::numeric_limits<double>::infinity());
    // The components that hold a source, each solved on its own (the solve
    // needs a source in every part it covers).
    const std::vector<int> rootOf = pointComponents(s.points.size(), s.triangles);
    std::map<int, std::vector<int>> byComponent;
    for (int v : sources) byComponent[rootOf[static_cast<std::size_t>(v)]].push_back(v);

    for (const auto &[root, inside] : byComponent) {
        Mesh mesh;
        std::vector<Mesh::Vertex_index> at(s.points.size());
        std::vector<char> taken(s.points.size(), 0);
        const auto inComponent = [&](std::size_t t) {
            return rootOf[static_cast<std::size_t>(s.triangles[t][0])] == root;
        };
        if (!cgalmesh::addTriangles(s, inComponent, mesh, at, taken)) {
            error = "the surface is not a consistently oriented 2-manifold, which the "
                    "distance along it needs (zorvik-prep repairs it)";
            return false;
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
