// Every other format through assimp: the read and the walk of its scene.
#include "prep/import_parts.h"

#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace Assimp {
void aiAssertViolation(const char *expression, const char *file, int line);
}  // namespace Assimp

// The hook of import_assert.cpp takes the place of assimp's own in every
// program that reads through assimp: this reference links it with the read.
__attribute__((used)) static void (*const keepAssertHook)(const char *, const char *, int) =
    &Assimp::aiAssertViolation;

namespace prepimport {

namespace {

// The most of a reader's reason a refusal quotes.
constexpr std::size_t kLongestReason = 80;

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

// Why a file named .3mf (any case) is no 3MF package, or an empty string: a
// package is a zip archive, which starts with "PK\3\4".
std::string notAThreeMfPackage(const char *path) {
    const std::size_t n = std::strlen(path);
    if (n < 4 || path[n - 4] != '.' || path[n - 3] != '3' || (path[n - 2] | 0x20) != 'm' ||
        (path[n - 1] | 0x20) != 'f')
        return std::string();
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return std::string();
    char head[64] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got >= 4 && std::memcmp(head, "PK\3\4", 4) == 0) return std::string();
    std::size_t k = 0;
    if (got >= 3 && std::memcmp(head, "\xef\xbb\xbf", 3) == 0) k = 3;
    while (k < got && (head[k] == ' ' || head[k] == '\t' || head[k] == '\r' || head[k] == '\n')) ++k;
    const bool xml = k < got && head[k] == '<';
    return std::string("it is not a 3MF package: a 3MF file is a zip archive holding its model, "
                       "and this one ") +
           (xml ? "is plain XML (a model unpacked from its archive?)" : "is no zip archive");
}

}  // namespace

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
    // A 3MF file is a zip archive; assimp says only "Failed to open file" of
    // one that is not, though the file opened.
    if (const std::string why = notAThreeMfPackage(path); !why.empty()) {
        error = fileLine(path, why);
        return false;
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
        // Some readers quote the text they stopped at, up to the end of the
        // file: a few dozen characters of it say where.
        if (why.size() > kLongestReason) why = why.substr(0, kLongestReason) + "...";
        error = fileLine(path, "it cannot be read as a mesh: " +
                                   (why.empty() ? std::string("no reason given") : why));
        return false;
    }
    report.format = formatName(importer);
    if (!checkScene(scene, path, report.polygons, error)) return false;
    return gatherScene(scene, path, g, report, error);
}

}  // namespace prepimport
