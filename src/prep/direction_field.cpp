// A direction field made in another tool: per-vertex vectors vx vy vz read
// from a PLY file, and carried onto a remeshed surface by the nearest point.
#include <cerrno>
#include <cmath>
#include <cstring>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "ply/ply.h"
#include "prep/direction_geometry.h"

using namespace dirgeo;

namespace {

// The state that the reader's callbacks share: readVertexVectors passes its address to ply_open
// for onError and to each ply_set_read_cb for the vertex and face callbacks, then moves the tables
// out at the end.
struct VectorRead {
    std::vector<Vec3> points, vectors;
    std::vector<std::array<int, 3>> triangles;
    std::vector<long> face;   // the corners of the face being read
    // `fault` is what a callback found wrong with the data, `libraryError` the first message of
    // the PLY library. A callback that stops the read makes the library raise its own general
    // message too, so `fault` is reported first.
    std::string fault, libraryError;
};

void onError(p_ply ply, const char *message) {
    void *data = nullptr;
    ply_get_ply_user_data(ply, &data, nullptr);
    auto *r = static_cast<VectorRead *>(data);
    if (r != nullptr && r->libraryError.empty()) r->libraryError = message;
}

// Slots 0 to 2: x, y, z; 3 to 5: vx, vy, vz.
int onVertex(p_ply_argument argument) {
    void *data = nullptr;
    long slot = 0, instance = 0;
    ply_get_argument_user_data(argument, &data, &slot);
    ply_get_argument_element(argument, nullptr, &instance);
    auto *r = static_cast<VectorRead *>(data);
    const auto i = static_cast<std::size_t>(instance);
    // Records arrive in order: the tables grow with the data, not the header.
    if (i >= r->points.size()) {
        // Both tables grow together, so every point has a vector at the same index, zero until its
        // properties arrive.
        r->points.resize(i + 1, Vec3{0, 0, 0});
        r->vectors.resize(i + 1, Vec3{0, 0, 0});
    }
    const double value = ply_get_argument_value(argument);
    if (!std::isfinite(value)) {
        if (r->fault.empty())
            r->fault = std::string("vertex ") + std::to_string(instance) + " has a value that is not finite";
        // Returning 0 makes the library abandon the read, so ply_read fails.
        return 0;
    }
    auto &row = slot < 3 ? r->points[i] : r->vectors[i];
    // Slot 4 (vy) goes to vectors[i][1], slot 1 (y) to points[i][1].
    row[static_cast<std::size_t>(slot % 3)] = value;
    return 1;
}

int onFace(p_ply_argument argument) {
    void *data = nullptr;
    long length = 0, index = 0, instance = 0;
    ply_get_argument_user_data(argument, &data, nullptr);
    ply_get_argument_property(argument, nullptr, &length, &index);
    ply_get_argument_element(argument, nullptr, &instance);
    auto *r = static_cast<VectorRead *>(data);
    // For a list property the library first calls with index -1 to hand over the length, and then
    // once per entry. That first call is where the previous face's corners are dropped.
    if (index < 0) {
        r->face.clear();
        return 1;
    }
    const double value = ply_get_argument_value(argument);
    // The upper limit is the largest 32-bit int, so the casts below cannot overflow. Whether the
    // vertex exists is checked only after the read, when the number of points is known.
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0 || value > 2147483647.0) {
        if (r->fault.empty())
            r->fault = std::string("face ") + std::to_string(instance) + " names a vertex that is not an index";
        return 0;
    }
    r->face.push_back(static_cast<long>(value));
    // A polygon becomes a fan from its first corner once its last corner is in.
    if (index == length - 1)
        for (std::size_t k = 2; k < r->face.size(); ++k)
            r->triangles.push_back({static_cast<int>(r->face[0]), static_cast<int>(r->face[k - 1]),
                                    static_cast<int>(r->face[k])});
    return 1;
}

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Triangle3 = Kernel::Triangle_3;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<
    Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>>>;

}  // namespace

bool readVertexVectors(const char *path, Surface &mesh, std::vector<Vec3> &vectors,
                       std::string &error) {
    VectorRead r;
    // Cleared so that an errno left by an earlier call is not reported as the reason here.
    errno = 0;
    p_ply ply = ply_open(path, onError, 0, &r);
    if (ply == nullptr) {
        error = std::string("cannot open ") + path + " for its vectors (" +
                (errno != 0 ? std::strerror(errno) : "unknown reason") + ")";
        return false;
    }
    if (!ply_read_header(ply)) {
        ply_close(ply);
        error = std::string(path) + " is not a PLY file that carries vectors (" + r.libraryError + ")";
        return false;
    }
    const char *names[6] = {"x", "y", "z", "vx", "vy", "vz"};
    long found[6];
    // `k` comes back to onVertex as the slot. The result is the number of records to be read, 0
    // when the property is absent, which is what the test below relies on.
    for (int k = 0; k < 6; ++k) found[k] = ply_set_read_cb(ply, "vertex", names[k], onVertex, &r, k);
    long faces = ply_set_read_cb(ply, "face", "vertex_indices", onFace, &r, 0);
    // The list goes by either name. A file with neither is still accepted, and its mesh has no
    // triangles.
    if (faces == 0) faces = ply_set_read_cb(ply, "face", "vertex_index", onFace, &r, 0);
    if (!(found[3] && found[4] && found[5]) || !(found[0] && found[1] && found[2])) {
        ply_close(ply);
        error = std::string(path) + " carries no vertex vectors: the field direction needs the "
                "vertex properties vx, vy, vz";
        return false;
    }
    const bool read = ply_read(ply) != 0;
    ply_close(ply);
    if (!r.fault.empty() || !read) {
        error = std::string(path) + ": " + (r.fault.empty() ? r.libraryError : r.fault);
        return false;
    }
    for (const auto &t : r.triangles)
        for (int v : t)
            if (v < 0 || static_cast<std::size_t>(v) >= r.points.size()) {
                error = std::string(path) + ": a face names vertex " + std::to_string(v) +
                        " in a mesh of " + std::to_string(r.points.size()) + " vertices";
                return false;
            }
    // The outputs are written only here, so a failed read leaves them as they were.
    mesh.points = std::move(r.points);
    mesh.triangles = std::move(r.triangles);
    vectors = std::move(r.vectors);
    return true;
}

std::vector<Vec3> transferVectors(const Surface &from, const std::vector<Vec3> &vectors,
                                  const Surface &to, const Vec3 &shift) {
    std::vector<Vec3> out(to.points.size(), Vec3{0, 0, 0});
    std::vector<Triangle3> triangles;
    // Position in `triangles` to index in `from.triangles`; the two differ once a degenerate
    // triangle has been skipped.
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < from.triangles.size(); ++i) {
        const auto &t = from.triangles[i];
        Kernel::Point_3 p[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3 &x = from.points[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
            p[k] = Kernel::Point_3(x[0], x[1], x[2]);
        }
        const Triangle3 tri(p[0], p[1], p[2]);
        // A triangle of no area has a zero normal, and the weights below divide by its squared
        // length.
        if (tri.is_degenerate()) continue;
        triangles.push_back(tri);
        which.push_back(i);
    }
    if (triangles.empty()) return out;
    // The tree keeps iterators into `triangles`, so that vector must not change from here on.
    Tree tree(triangles.begin(), triangles.end());
    tree.accelerate_distance_queries();
    for (std::size_t v = 0; v < to.points.size(); ++v) {
        // Back into the coordinates of `from`: with a shift of (10,0,0), the point (12,3,4) is
        // looked up at (2,3,4).
        const Vec3 q = minus(to.points[v], shift);
        const auto hit = tree.closest_point_and_primitive(Kernel::Point_3(q[0], q[1], q[2]));
        const std::size_t at = static_cast<std::size_t>(hit.second - triangles.cbegin());
        const auto &t = from.triangles[which[at]];
        const Vec3 c = {hit.first.x(), hit.first.y(), hit.first.z()};
        // Barycentric weights of the nearest point: the areas opposite each corner.
        Vec3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = from.points[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
        const Vec3 n = cross(minus(p[1], p[0]), minus(p[2], p[0]));
        const double whole = dot(n, n);
        Vec3 sum{0, 0, 0};
        const Vec3 &first = vectors[static_cast<std::size_t>(t[0])];
        for (int k = 0; k < 3; ++k) {
            // For corners (0,0,0), (1,0,0), (0,1,0) and c = (0.25,0.25,0), the weights are 0.5,
            // 0.25 and 0.25; they sum to 1.
            const double w = dot(n, cross(minus(p[(k + 1) % 3], c), minus(p[(k + 2) % 3], c))) / whole;
            Vec3 x = vectors[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
            // Without the turn, (1,0,0) and (-1,0,0) would cancel to zero halfway between their
            // corners.
            if (dot(x, first) < 0) x = scale(x, -1);
            sum = add(sum, scale(x, w));
        }
        // Not scaled to unit length, because a vector's length below 1 carries the strength of the
        // direction.
        out[v] = sum;
    }
    return out;
}
