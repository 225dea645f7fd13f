#include "prep/import.h"

#include "child/child.h"
#include "meshio/names.h"

#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ply/ply.h"

// assimp's internal consistency checks (compiled into Debian's library) end
// the process on some malformed files. This definition takes the place of
// assimp's own handler in the programs that link the import, so a failed
// check becomes an exception, which ReadFile turns into a failed read with
// this text as its reason.
namespace Assimp {
void aiAssertViolation(const char *expression, const char *file, int line) {
    throw std::runtime_error(std::string("assimp's check \"") + expression + "\" failed (" +
                             file + ", line " + std::to_string(line) + ")");
}
}  // namespace Assimp

namespace {

using Point = std::array<double, 3>;
using FloatPoint = std::array<float, 3>;

// The meshes of a file laid end to end before welding: every point in the
// file's own numbering, after its transform and rounded to float as the store
// holds it; triangles indexing them.
struct Gathered {
    std::vector<FloatPoint> points;
    std::vector<std::array<long, 3>> triangles;
};

// The float the store will hold for a coordinate, with -0 taken as +0 so the
// two zeros weld.
float storeFloat(double v) {
    float f = static_cast<float>(v);
    return f == 0.0f ? 0.0f : f;
}

FloatPoint storePoint(const Point &p) { return {storeFloat(p[0]), storeFloat(p[1]), storeFloat(p[2])}; }

std::uint64_t pointHash(const FloatPoint &p) {
    std::uint32_t c[3];
    std::memcpy(c, p.data(), sizeof c);
    std::uint64_t h = c[0];
    h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull ^ c[1];
    h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull ^ c[2];
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

bool samePoint(const FloatPoint &a, const FloatPoint &b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Joins the gathered points at equal float positions (the same bits, -0 having
// been made +0) and numbers them in order of first use. Every corner is in
// range (checked by the gathering); there are fewer than 2^31 of them.
void weld(const Gathered &g, Surface &out, ImportReport &report) {
    out.points.clear();
    out.triangles.clear();
    out.triangles.reserve(g.triangles.size());
    // Open addressing over the welded points, at most half full.
    std::size_t slots = 16;
    while (slots < 2 * std::min(g.points.size(), 3 * g.triangles.size())) slots *= 2;
    std::vector<int> table(slots, -1);
    std::vector<FloatPoint> welded;
    std::vector<int> renumbered(g.points.size(), -1);
    for (const auto &t : g.triangles) {
        std::array<int, 3> corners{};
        for (int k = 0; k < 3; ++k) {
            const auto source = static_cast<std::size_t>(t[static_cast<std::size_t>(k)]);
            int &known = renumbered[source];
            if (known < 0) {
                const FloatPoint &p = g.points[source];
                std::size_t slot = pointHash(p) & (slots - 1);
                while (table[slot] >= 0 && !samePoint(welded[static_cast<std::size_t>(table[slot])], p))
                    slot = (slot + 1) & (slots - 1);
                if (table[slot] < 0) {
                    table[slot] = static_cast<int>(welded.size());
                    welded.push_back(p);
                }
                known = table[slot];
            }
            corners[static_cast<std::size_t>(k)] = known;
        }
        out.triangles.push_back(corners);
    }
    out.points.reserve(welded.size());
    for (const FloatPoint &p : welded) out.points.push_back({p[0], p[1], p[2]});
    report.triangles = static_cast<long>(out.triangles.size());
    report.pointsAfter = static_cast<long>(out.points.size());
}

bool finiteAsFloat(double v) { return std::isfinite(static_cast<float>(v)); }

std::string fileLine(const char *path, const std::string &what) {
    return std::string("Error in ") + path + ": " + what;
}

// Cuts a planar polygon (corners `c[0..n)` of `points`, n > 3) into n - 2
// triangles by clipping ears, in the plane across the largest component of
// its Newell normal, so concave polygons stay inside their outline. Each
// triangle keeps the polygon's winding. A polygon with no ear left (one that
// crosses itself, or spans no area) has its rest cut as a fan, and so has a
// polygon of more than kMaxClipped corners, whose clipping (quadratic to cubic
// in its corners) could take too long: such polygons are in practice convex
// caps, for which a fan is right.
constexpr std::size_t kMaxClipped = 256;

void cutPolygon(const std::vector<FloatPoint> &points, const long *c, std::size_t n,
                std::vector<std::array<long, 3>> &out) {
    auto at = [&](std::size_t k) -> const FloatPoint & {
        return points[static_cast<std::size_t>(c[k])];
    };
    double normal[3] = {0, 0, 0};
    for (std::size_t k = 0; k < n; ++k) {
        const FloatPoint &fa = at(k), &fb = at((k + 1) % n);
        const double a[3] = {fa[0], fa[1], fa[2]}, b[3] = {fb[0], fb[1], fb[2]};
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int drop = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(normal[a]) > std::fabs(normal[drop])) drop = a;
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    // Seen from the side the normal points to, the polygon turns counter-
    // clockwise in (u, v) when that component is positive.
    const double turn = normal[drop] >= 0 ? 1.0 : -1.0;
    auto cross = [&](long o, long a, long b) {
        const FloatPoint &po = points[static_cast<std::size_t>(o)];
        const FloatPoint &pa = points[static_cast<std::size_t>(a)];
        const FloatPoint &pb = points[static_cast<std::size_t>(b)];
        const auto iu = static_cast<std::size_t>(u), iv = static_cast<std::size_t>(v);
        const double au = pa[iu] - static_cast<double>(po[iu]), av = pa[iv] - static_cast<double>(po[iv]);
        const double bu = pb[iu] - static_cast<double>(po[iu]), bv = pb[iv] - static_cast<double>(po[iv]);
        return turn * (au * bv - av * bu);
    };
    // Corners at the position of the corner before them add no edge.
    std::vector<long> rest;
    for (std::size_t k = 0; k < n; ++k)
        if (k == 0 || !samePoint(at(k), at(k - 1))) rest.push_back(c[k]);
    while (rest.size() > 1 && samePoint(points[static_cast<std::size_t>(rest.back())],
                                        points[static_cast<std::size_t>(rest.front())]))
        rest.pop_back();
    if (rest.size() < 3) rest.assign(c, c + n);
    auto same = [&](long x, long y) {
        return samePoint(points[static_cast<std::size_t>(x)], points[static_cast<std::size_t>(y)]);
    };
    if (normal[drop] != 0 && n <= kMaxClipped)
        while (rest.size() > 3) {
            const std::size_t m = rest.size();
            bool clipped = false;
            // From the second corner on, so a convex polygon comes out as the
            // fan from its first corner that writers of quads expect.
            for (std::size_t step = 1; step <= m && !clipped; ++step) {
                const std::size_t k = step % m;
                const long a = rest[(k + m - 1) % m], b = rest[k], d = rest[(k + 1) % m];
                if (cross(a, b, d) <= 0) continue;  // a reflex or flat corner
                bool empty = true;
                for (std::size_t q = 0; q < m && empty; ++q) {
                    const long x = rest[q];
                    // A corner where the outline meets itself (a bridge to a
                    // hole) may sit on the ear's own corners.
                    if (same(x, a) || same(x, b) || same(x, d)) continue;
                    if (cross(a, b, x) >= 0 && cross(b, d, x) >= 0 && cross(d, a, x) >= 0)
                        empty = false;
                }
                if (!empty) continue;
                out.push_back({a, b, d});
                rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
                clipped = true;
            }
            if (!clipped) break;
        }
    for (std::size_t k = 1; k + 1 < rest.size(); ++k) out.push_back({rest[0], rest[k], rest[k + 1]});
}

// ---- PLY through our own library ----

struct PlyFace {
    long record;      // the face's record in the file
    std::size_t start;  // its first corner in PlyRead::corners
    long count;       // its corners
};

struct PlyRead {
    std::vector<Point> points;
    std::vector<long> corners;   // the corners of every face of three or more, in order
    std::vector<PlyFace> faces;
    long polygons = 0, skipped = 0;
    std::string fault;           // the first thing found wrong with a value
    std::string libraryError;    // the first message of the PLY library
};

void plyError(p_ply ply, const char *message) {
    void *data = nullptr;
    ply_get_ply_user_data(ply, &data, nullptr);
    auto *r = static_cast<PlyRead *>(data);
    if (r != nullptr && r->libraryError.empty()) r->libraryError = message;
}

int plyVertex(p_ply_argument argument) {
    void *data = nullptr;
    long axis = 0, instance = 0;
    ply_get_argument_user_data(argument, &data, &axis);
    ply_get_argument_element(argument, nullptr, &instance);
    auto &points = static_cast<PlyRead *>(data)->points;
    // Records arrive in order, so the table grows with the data, never with
    // the header's declared count.
    if (static_cast<std::size_t>(instance) >= points.size())
        points.resize(static_cast<std::size_t>(instance) + 1, Point{0, 0, 0});
    points[static_cast<std::size_t>(instance)][static_cast<std::size_t>(axis)] =
        ply_get_argument_value(argument);
    return 1;
}

int plyFace(p_ply_argument argument) {
    void *data = nullptr;
    long length = 0, index = 0, instance = 0;
    ply_get_argument_user_data(argument, &data, nullptr);
    ply_get_argument_property(argument, nullptr, &length, &index);
    ply_get_argument_element(argument, nullptr, &instance);
    auto *r = static_cast<PlyRead *>(data);
    if (index < 0) {
        if (length < 3) {
            ++r->skipped;
        } else {
            if (length > 3) ++r->polygons;
            r->faces.push_back({instance, r->corners.size(), length});
        }
        return 1;
    }
    if (length < 3) return 1;
    const double value = ply_get_argument_value(argument);
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0 || value > 2147483647.0) {
        if (r->fault.empty()) {
            char line[160];
            std::snprintf(line, sizeof line, "face %ld names vertex %g, which is not a vertex index",
                          instance, value);
            r->fault = line;
        }
        return 0;
    }
    r->corners.push_back(static_cast<long>(value));
    return 1;
}

bool importPly(const char *path, Gathered &g, ImportReport &report, std::string &error) {
    PlyRead r;
    errno = 0;
    p_ply ply = ply_open(path, plyError, 0, &r);
    if (ply == nullptr) {
        error = fileLine(path, std::string("it cannot be opened (") +
                                   (errno != 0 ? std::strerror(errno) : "unknown reason") + ")");
        return false;
    }
    if (!ply_read_header(ply)) {
        ply_close(ply);
        error = fileLine(path, "malformed PLY header: " + r.libraryError);
        return false;
    }
    const long nx = ply_set_read_cb(ply, "vertex", "x", plyVertex, &r, 0);
    const long ny = ply_set_read_cb(ply, "vertex", "y", plyVertex, &r, 1);
    const long nz = ply_set_read_cb(ply, "vertex", "z", plyVertex, &r, 2);
    long nf = ply_set_read_cb(ply, "face", "vertex_indices", plyFace, &r, 0);
    if (nf == 0) nf = ply_set_read_cb(ply, "face", "vertex_index", plyFace, &r, 0);
    if ((nx || ny || nz) && !(nx && ny && nz)) {
        ply_close(ply);
        error = fileLine(path, "malformed PLY file: the vertex element lacks one of x, y, z");
        return false;
    }
    const bool read = ply_read(ply) != 0;
    ply_close(ply);
    if (!r.fault.empty()) {
        error = fileLine(path, "malformed PLY file: " + r.fault);
        return false;
    }
    if (!read) {
        error = fileLine(path, "malformed PLY file: " + r.libraryError);
        return false;
    }
    if (r.points.size() > 2147483647u || r.corners.size() > 2147483647u) {
        error = fileLine(path, "it holds more points or corners than a mesh can hold");
        return false;
    }
    report.format = "PLY";
    report.meshes = 1;
    report.polygons = r.polygons;
    report.skipped = r.skipped;
    report.pointsBefore = static_cast<long>(r.points.size());
    const auto npoints = static_cast<long>(r.points.size());
    for (const PlyFace &f : r.faces)
        for (long k = 0; k < f.count; ++k) {
            const long c = r.corners[f.start + static_cast<std::size_t>(k)];
            if (c >= npoints) {
                char line[160];
                std::snprintf(line, sizeof line, "face %ld names vertex %ld in a mesh of %ld vertices",
                              f.record, c, npoints);
                error = fileLine(path, std::string("malformed PLY file: ") + line);
                return false;
            }
            for (double v : r.points[static_cast<std::size_t>(c)])
                if (!finiteAsFloat(v)) {
                    char line[160];
                    std::snprintf(line, sizeof line,
                                  "vertex %ld has coordinate %g, which is not a finite float", c, v);
                    error = fileLine(path, std::string("malformed PLY file: ") + line);
                    return false;
                }
        }
    g.points.reserve(r.points.size());
    for (const Point &p : r.points) g.points.push_back(storePoint(p));
    g.triangles.reserve(r.corners.size() / 3);
    for (const PlyFace &f : r.faces) {
        const long *c = r.corners.data() + f.start;
        if (f.count == 3)
            g.triangles.push_back({c[0], c[1], c[2]});
        else
            cutPolygon(g.points, c, static_cast<std::size_t>(f.count), g.triangles);
    }
    return true;
}

// ---- Every other format through assimp ----

using Matrix = std::array<double, 16>;  // row-major, as aiMatrix4x4

Matrix toMatrix(const aiMatrix4x4 &m) {
    return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
            m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

Matrix times(const Matrix &a, const Matrix &b) {
    Matrix c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[static_cast<std::size_t>(i * 4 + k)] *
                                             b[static_cast<std::size_t>(k * 4 + j)];
            c[static_cast<std::size_t>(i * 4 + j)] = s;
        }
    return c;
}

Point transformed(const Matrix &m, const aiVector3D &v) {
    const double x = v.x, y = v.y, z = v.z;
    Point p{};
    for (int i = 0; i < 3; ++i) {
        const auto r = static_cast<std::size_t>(i * 4);
        p[static_cast<std::size_t>(i)] = m[r] * x + m[r + 1] * y + m[r + 2] * z + m[r + 3];
    }
    return p;
}

// A short name for the reader assimp used.
std::string formatName(const Assimp::Importer &importer) {
    const int which = importer.GetPropertyInteger("importerIndex", -1);
    if (which < 0) return "unknown";
    const aiImporterDesc *d = importer.GetImporterInfo(static_cast<std::size_t>(which));
    if (d == nullptr || d->mName == nullptr) return "unknown";
    static const std::pair<const char *, const char *> names[] = {
        {"Stereolithography (STL) Importer", "STL"},
        {"Wavefront Object Importer", "OBJ"},
        {"OFF Importer", "OFF"},
        {"glTF2 Importer", "glTF 2.0"},
        {"glTF Importer", "glTF 1.0"},
        {"3mf Importer", "3MF"},
        {"Collada Importer", "Collada"},
        {"Discreet 3DS Importer", "3DS"},
        {"Stanford Polygon Library (PLY) Importer", "PLY"},
    };
    for (const auto &n : names)
        if (std::strcmp(d->mName, n.first) == 0) return n.second;
    std::string name = d->mName;
    const std::string tail = " Importer";
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        name.erase(name.size() - tail.size());
    return name;
}

// Each node's meshes, placed by the product of the transforms from the root
// down to it, from a scene that checkScene has passed; polygons cut as PLY
// polygons are. The walk uses its own stack, so a deep tree cannot exhaust the
// call stack.
bool gatherScene(const aiScene *scene, const char *path, Gathered &g, ImportReport &report,
                 std::string &error) {
    struct Placement {
        unsigned mesh;
        Matrix transform;
    };
    std::vector<Placement> placements;
    struct Visit {
        const aiNode *node;
        Matrix transform;
    };
    std::vector<Visit> stack;
    const Matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (scene->mRootNode != nullptr) stack.push_back({scene->mRootNode, identity});
    unsigned long long points = 0, triangles = 0;
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        const Matrix m = times(v.transform, toMatrix(v.node->mTransformation));
        for (unsigned i = 0; i < v.node->mNumMeshes; ++i) {
            const aiMesh *mesh = scene->mMeshes[v.node->mMeshes[i]];
            placements.push_back({v.node->mMeshes[i], m});
            points += mesh->mNumVertices;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
                triangles += std::max(mesh->mFaces[f].mNumIndices, 2u) - 2u;
        }
        for (unsigned c = v.node->mNumChildren; c-- > 0;)
            if (v.node->mChildren[c] != nullptr) stack.push_back({v.node->mChildren[c], m});
    }
    // Welded corners are numbered in an int, as the store numbers its vertices.
    if (points > 2147483647ull || triangles > 2147483647ull / 3) {
        error = fileLine(path, "it places more points or triangles than a mesh can hold (" +
                                   std::to_string(points) + " points, " +
                                   std::to_string(triangles) + " triangles)");
        return false;
    }
    g.points.reserve(points);
    g.triangles.reserve(triangles);

    for (const Placement &place : placements) {
        const aiMesh *mesh = scene->mMeshes[place.mesh];
        ++report.meshes;
        const long base = static_cast<long>(g.points.size());
        report.pointsBefore += mesh->mNumVertices;
        for (unsigned k = 0; k < mesh->mNumVertices; ++k) {
            const Point p = transformed(place.transform, mesh->mVertices[k]);
            for (double c : p)
                if (!finiteAsFloat(c)) {
                    char line[200];
                    std::snprintf(line, sizeof line,
                                  "mesh %u point %u has coordinate %g after its node's "
                                  "transform, which is not a finite float",
                                  place.mesh, k, c);
                    error = fileLine(path, std::string("malformed file: ") + line);
                    return false;
                }
            g.points.push_back(storePoint(p));
        }
        std::vector<long> polygon;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices < 3) {
                ++report.skipped;
            } else if (face.mNumIndices == 3) {
                g.triangles.push_back({base + face.mIndices[0], base + face.mIndices[1],
                                       base + face.mIndices[2]});
            } else {
                polygon.clear();
                for (unsigned k = 0; k < face.mNumIndices; ++k) polygon.push_back(base + face.mIndices[k]);
                cutPolygon(g.points, polygon.data(), polygon.size(), g.triangles);
            }
        }
    }
    return true;
}

std::string malformed(const char *path, const char *format, unsigned a, unsigned b = 0,
                      unsigned c = 0, unsigned d = 0) {
    char line[200];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    return fileLine(path, std::string("malformed file: ") + line);
}

// What assimp's own validation would check, less its refusal of meshes without
// faces (a point cloud is refused later as holding no triangles): every mesh
// and face has its arrays, every corner is a point of its mesh, every node its
// mesh and child lists, every mesh a node names exists, and the node tree has
// no loop. Counts the faces of more than three corners (once per mesh, before
// cutting) into `polygons`.
bool checkScene(const aiScene *scene, const char *path, long &polygons, std::string &error) {
    if (scene->mNumMeshes > 0 && scene->mMeshes == nullptr) {
        error = malformed(path, "it declares %u meshes and holds none", scene->mNumMeshes);
        return false;
    }
    polygons = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *mesh = scene->mMeshes[i];
        if (mesh == nullptr || (mesh->mNumVertices > 0 && mesh->mVertices == nullptr) ||
            (mesh->mNumFaces > 0 && mesh->mFaces == nullptr)) {
            error = malformed(path, "mesh %u lacks its points or faces", i);
            return false;
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices > 0 && face.mIndices == nullptr) {
                error = malformed(path, "mesh %u face %u lacks its corners", i, f);
                return false;
            }
            if (face.mNumIndices > 3) ++polygons;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                if (face.mIndices[k] >= mesh->mNumVertices) {
                    error = malformed(path, "mesh %u face %u names point %u of %u", i, f,
                                      face.mIndices[k], mesh->mNumVertices);
                    return false;
                }
        }
    }
    std::unordered_set<const aiNode *> seen;
    std::vector<const aiNode *> stack;
    if (scene->mRootNode != nullptr) stack.push_back(scene->mRootNode);
    while (!stack.empty()) {
        const aiNode *node = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) {
            error = fileLine(path, "malformed file: its node tree loops");
            return false;
        }
        if ((node->mNumMeshes > 0 && node->mMeshes == nullptr) ||
            (node->mNumChildren > 0 && node->mChildren == nullptr)) {
            error = fileLine(path, "malformed file: a node lacks its mesh or child list");
            return false;
        }
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] >= scene->mNumMeshes) {
                error = malformed(path, "a node names mesh %u of %u", node->mMeshes[i],
                                  scene->mNumMeshes);
                return false;
            }
        for (unsigned c = 0; c < node->mNumChildren; ++c)
            if (node->mChildren[c] != nullptr) stack.push_back(node->mChildren[c]);
    }
    return true;
}

bool importAssimp(const char *path, Gathered &g, ImportReport &report, std::string &error) {
    Assimp::Importer importer;
    // No logger is attached, so assimp's messages go nowhere; its reason for a
    // failure comes back through GetErrorString. checkScene stands in for
    // assimp's validation before the gathering walks the data. A file
    // reached through a symbolic link is read where the link leads, so that
    // the companions it names by relative path (a .gltf's buffers, an .obj's
    // materials) are found beside it.
    std::string where = path;
    struct stat link {};
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
        if (char *real = realpath(path, nullptr)) {
            where = real;
            std::free(real);
        }
    const aiScene *scene = importer.ReadFile(where, 0);
    if (scene == nullptr) {
        std::string why = importer.GetErrorString();
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
            why.pop_back();
        for (char &c : why)
            if (c == '\n' || c == '\r') c = ' ';
        // A reader whose allocation failed passes on the exception's bare name.
        if (why == "std::bad_alloc") why = "it needs more memory than the reader may use";
        error = fileLine(path, "it cannot be read as a mesh: " +
                                   (why.empty() ? std::string("no reason given") : why));
        return false;
    }
    report.format = formatName(importer);
    if (!checkScene(scene, path, report.polygons, error)) return false;
    return gatherScene(scene, path, g, report, error);
}

constexpr double kLeastReadSeconds = 10;
constexpr double kReadSecondsPerMB = 1;

// What a read in a child process found, sent back through a pipe: this
// header, then the format's name, the reason of a refusal, the gathered points
// and triangles, as they lie in memory (both ends are the same program).
struct ReadHeader {
    std::uint64_t read, formatLength, errorLength, points, triangles;
    long counts[6];  // the report's counts, in their order
};

bool sendRead(int fd, bool read, const Gathered &g, const ImportReport &report,
              const std::string &error) {
    const ReadHeader h{read ? 1u : 0u,
                       report.format.size(),
                       error.size(),
                       g.points.size(),
                       g.triangles.size(),
                       {report.meshes, report.polygons, report.triangles, report.skipped,
                        report.pointsBefore, report.pointsAfter}};
    return writeAll(fd, &h, sizeof h) && writeAll(fd, report.format.data(), report.format.size()) &&
           writeAll(fd, error.data(), error.size()) &&
           writeAll(fd, g.points.data(), g.points.size() * sizeof(FloatPoint)) &&
           writeAll(fd, g.triangles.data(), g.triangles.size() * sizeof g.triangles[0]);
}

// Takes `size` bytes from the answer at `at`; false when it holds fewer.
bool take(const std::string &answer, std::size_t &at, void *data, std::size_t size) {
    if (answer.size() - at < size) return false;
    if (size > 0) std::memcpy(data, answer.data() + at, size);
    at += size;
    return true;
}

// Reads what sendRead sent; false when the answer is incomplete.
bool receiveRead(const std::string &answer, bool &read, Gathered &g, ImportReport &report,
                 std::string &error) {
    std::size_t at = 0;
    ReadHeader h{};
    if (!take(answer, at, &h, sizeof h)) return false;
    // The child is this program, but a header it did not finish is no cause
    // for a huge allocation: no count above what 2^31 corners need.
    constexpr std::uint64_t kMost = std::uint64_t{1} << 33;
    if (h.formatLength > 4096 || h.errorLength > 65536 || h.points > kMost || h.triangles > kMost)
        return false;
    const std::uint64_t rest = h.formatLength + h.errorLength + h.points * sizeof(FloatPoint) +
                               h.triangles * sizeof g.triangles[0];
    if (answer.size() - at != rest) return false;
    report.format.resize(h.formatLength);
    error.resize(h.errorLength);
    g.points.resize(h.points);
    g.triangles.resize(h.triangles);
    if (!take(answer, at, report.format.data(), h.formatLength) ||
        !take(answer, at, error.data(), h.errorLength) ||
        !take(answer, at, g.points.data(), h.points * sizeof(FloatPoint)) ||
        !take(answer, at, g.triangles.data(), h.triangles * sizeof g.triangles[0]))
        return false;
    read = h.read == 1;
    report.meshes = h.counts[0];
    report.polygons = h.counts[1];
    report.triangles = h.counts[2];
    report.skipped = h.counts[3];
    report.pointsBefore = h.counts[4];
    report.pointsAfter = h.counts[5];
    return true;
}

// assimp's readers are not proof against every malformed file: some crash
// on one (a broken OFF file ends in a segmentation fault inside the library).
// So the read, the check and the gathering run in a child process, which
// sends back what they found; a child that dies gives a refusal, not the end
// of the program.
[[maybe_unused]] bool importAssimpApart(const char *path, Gathered &g, ImportReport &report,
                                        std::string &error) {
    // Some readers also loop for ever on a malformed file (assimp's PLY
    // reader on a broken header). A read that takes more than 10 s and 1 s
    // per MB of the file (fifty times what the readers need here) is taken
    // as stuck, and the child is stopped.
    struct stat file {};
    const double megabytes = stat(path, &file) == 0 ? static_cast<double>(file.st_size) / 1e6 : 0;
    ChildSpec spec;
    spec.seconds = kLeastReadSeconds + megabytes * kReadSecondsPerMB;
    // A file that declares billions of points ends in a refusal (the
    // allocation fails), not in the machine's memory running out.
    spec.memoryShare = 0.5;
    spec.work = [path](int answer) {
        bool sent = false;
        try {
            Gathered found;
            ImportReport seen;
            std::string why;
            const bool read = importAssimp(path, found, seen, why);
            sent = sendRead(answer, read, found, seen, why);
        } catch (const std::bad_alloc &) {
            sent = sendRead(answer, false, Gathered(), ImportReport(),
                            fileLine(path, "there is not enough memory to import it"));
        } catch (const std::exception &e) {
            sent = sendRead(answer, false, Gathered(), ImportReport(),
                            fileLine(path, std::string("it cannot be read as a mesh: ") + e.what()));
        }
        return sent ? 0 : 1;
    };
    const ChildResult child = runChild(spec);
    if (!child.started) {
        error = fileLine(path, std::string("it cannot be read: no process for a reader (") +
                                   std::strerror(child.startError) + ")");
        return false;
    }
    bool read = false;
    if (child.succeeded() && receiveRead(child.answer, read, g, report, error)) return read;
    g = Gathered();
    report = ImportReport();
    error.clear();
    if (child.late) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", spec.seconds);
        error = fileLine(path, std::string("it cannot be read as a mesh: assimp's reader was still "
                                           "at it after ") +
                                   seconds + " s and was stopped");
        return false;
    }
    const std::string how =
        child.signal != 0
            ? "signal " + std::to_string(child.signal) + ", " + strsignal(child.signal)
            : "status " + std::to_string(child.exitCode);
    error = fileLine(path, "it cannot be read as a mesh: assimp's reader broke down on it (" + how + ")");
    return false;
}

}  // namespace


namespace {

bool importInto(const char *path, Surface &out, ImportReport &report, std::string &error) {
    report = ImportReport{};
    error.clear();
    // Opened here first so that a missing or unreadable file gets the system's
    // reason, whichever reader it would have gone to.
    errno = 0;
    std::FILE *f = std::fopen(path, "rb");
    if (f != nullptr) {
        char byte;
        if (std::fread(&byte, 1, 1, f) != 1 && std::ferror(f)) {
            const int err = errno;
            std::fclose(f);
            error = fileLine(path, std::string("it cannot be read (") + std::strerror(err) + ")");
            return false;
        }
        std::fclose(f);
    } else {
        error = fileLine(path, std::string("it cannot be opened (") +
                                   (errno != 0 ? std::strerror(errno) : "unknown reason") + ")");
        return false;
    }

    Gathered g;
    try {
#ifdef ZORVIK_IMPORT_IN_PROCESS
        // The fuzzing build reads in the process, so that the fuzzer sees
        // the crashes and the code the read runs.
        const auto readByAssimp = importAssimp;
#else
        const auto readByAssimp = importAssimpApart;
#endif
        const bool read = hasPlyMagic(path) ? importPly(path, g, report, error)
                                            : readByAssimp(path, g, report, error);
        if (!read) return false;
        if (g.triangles.empty()) {
            error = fileLine(path, report.skipped > 0 || report.pointsBefore > 0
                                       ? "it holds no triangles, only points or lines"
                                       : "it holds no triangles");
            return false;
        }
        weld(g, out, report);
    } catch (const std::bad_alloc &) {
        error = fileLine(path, "there is not enough memory to import it");
        return false;
    } catch (const std::exception &e) {
        error = fileLine(path, std::string("it cannot be read as a mesh: ") + e.what());
        return false;
    }
    return true;
}

}  // namespace

bool importSurface(const char *path, Surface &out, ImportReport &report, std::string &error) {
    const bool done = importInto(path, out, report, error);
    // Every refusal reads as a sentence, whether or not assimp's reason ends one.
    if (!done && (error.empty() || error.back() != '.')) error += '.';
    return done;
}
