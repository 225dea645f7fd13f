/*
 * Turns a scene into glTF by growing a binary buffer and the JSON text that describes it side by
 * side. For each body, gltfParts appends positions, normals and then one run of indices per
 * material, and records a view and an accessor for each block as it goes. The JSON refers to these
 * by running number, so the counters must advance in the same order as the text is appended.
 * glbBytes calls gltfParts and wraps both results in the chunks of a single file.
 */
#include "meshio/gltf.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "surface/geometry.h"
#include "surface/vec3.h"
#include "version.h"

namespace {

void putBytes(std::string &out, const void *data, std::size_t n) {
    out.append(static_cast<const char *>(data), n);
}

// The bytes go out in the machine's own order. glTF is little-endian, so this and putF32 rely on a
// little-endian host.
void putU32(std::string &out, std::uint32_t v) { putBytes(out, &v, 4); }

void putF32(std::string &out, double v) {
    const float f = static_cast<float>(v);
    putBytes(out, &f, 4);
}

// Undoes the sRGB curve, which is a straight line near black and a power above it: 10 gives about
// 0.003, 128 about 0.216 and 255 exactly 1.
double linear(std::uint8_t c) {
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

std::string number(double v) {
    std::string s;
    appendFloat(s, v);
    return s;
}

// Makes a JSON string: quotes and backslashes get a backslash in front, control characters are
// dropped. The cast to unsigned keeps the bytes of UTF-8 letters, which would count as negative
// where char is signed.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 32) out += c;
    }
    return out + "\"";
}

}  // namespace

void gltfParts(const Scene &scene, const std::string &binName, std::string &json, std::string &bin) {
    bin.clear();
    std::string nodes, meshes, accessors, views;
    // Appends one buffer view. It does not count, so the caller must raise nViews once per call.
    // Target 34962 goes with vertex data here and 34963 with indices.
    auto view = [&](std::size_t offset, std::size_t length, int target) {
        if (!views.empty()) views += ',';
        views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                 ",\"byteLength\":" + std::to_string(length) + ",\"target\":" + std::to_string(target) + "}";
    };
    int nAccessors = 0, nViews = 0;
    for (std::size_t b = 0; b < scene.bodies.size(); ++b) {
        const Body &body = scene.bodies[b];
        const Compact c = compactBody(body);
        const std::size_t n = c.points.size();

        // Smooth normals: every point's triangles' normals, weighted by area.
        std::vector<Vec3> cellNormal;
        cellNormal.reserve(c.triangles.size());
        for (const auto &t : c.triangles)
            cellNormal.push_back(triangleNormal(c.points[static_cast<std::size_t>(t[0])],
                                                c.points[static_cast<std::size_t>(t[1])],
                                                c.points[static_cast<std::size_t>(t[2])]));
        std::vector<Vec3> normal = vertexNormalSums(c.points, c.triangles, cellNormal, NormalWeight::one);
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        const std::size_t positions = bin.size();
        for (const auto &p : c.points)
            for (int k = 0; k < 3; ++k) {
                // The bounds are taken from the narrowed value, so they describe the floats in the
                // buffer and not the doubles they came from.
                const float f = static_cast<float>(p[static_cast<std::size_t>(k)]);
                lo[k] = std::fmin(lo[k], f);
                hi[k] = std::fmax(hi[k], f);
                putF32(bin, f);
            }
        const std::size_t normals = bin.size();
        for (auto &m : normal) {
            const double len = norm(m);
            // glTF wants normals of unit length. A point whose sum is zero or not finite has no
            // direction to scale, so it gets the z axis.
            m = len > 0 && std::isfinite(len) ? divide(m, len) : Vec3{0, 0, 1};
            for (double x : m) putF32(bin, x);
        }
        // The length of the normals is measured to the end of `bin`, so both views must be
        // recorded before any index is appended. A body of 8 points has 96 bytes of positions and
        // 96 of normals.
        view(positions, normals - positions, 34962);
        view(normals, bin.size() - normals, 34962);
        // These numbers follow the order of the two calls above. The first body gets views 0 and
        // 1, and its first index block gets view 2.
        const int posView = nViews++, normView = nViews++;
        if (!accessors.empty()) accessors += ',';
        accessors += "{\"bufferView\":" + std::to_string(posView) +
                     ",\"componentType\":5126,\"count\":" + std::to_string(n) + ",\"type\":\"VEC3\",\"min\":[" +
                     number(lo[0]) + "," + number(lo[1]) + "," + number(lo[2]) + "],\"max\":[" +
                     number(hi[0]) + "," + number(hi[1]) + "," + number(hi[2]) + "]}";
        accessors += ",{\"bufferView\":" + std::to_string(normView) +
                     ",\"componentType\":5126,\"count\":" + std::to_string(n) + ",\"type\":\"VEC3\"}";
        const int posAccessor = nAccessors++, normAccessor = nAccessors++;

        std::string primitives;
        // Each material makes its own pass over the triangles, so its indices lie in one unbroken
        // run that a single view can cover.
        for (std::size_t m = 0; m < scene.materials.size(); ++m) {
            const std::size_t start = bin.size();
            std::size_t count = 0;
            for (std::size_t t = 0; t < c.triangles.size(); ++t) {
                if (materialOf(body, t) != static_cast<int>(m)) continue;
                // Indices count from 0 within the body and need no offset, because each body has
                // its own position accessor.
                for (int k = 0; k < 3; ++k) putU32(bin, static_cast<std::uint32_t>(c.triangles[t][static_cast<std::size_t>(k)]));
                count += 3;
            }
            // A material without triangles in this body has added nothing to `bin`, so skipping it
            // here leaves neither an empty view nor a gap in the numbering.
            if (count == 0) continue;
            view(start, bin.size() - start, 34963);
            // The leading comma needs no test, as the body's position and normal accessors are
            // already in the text.
            accessors += ",{\"bufferView\":" + std::to_string(nViews++) +
                         ",\"componentType\":5125,\"count\":" + std::to_string(count) + ",\"type\":\"SCALAR\"}";
            if (!primitives.empty()) primitives += ',';
            // `nAccessors` is still the number of the index accessor just appended; it is raised
            // only after being used here.
            primitives += "{\"attributes\":{\"POSITION\":" + std::to_string(posAccessor) +
                          ",\"NORMAL\":" + std::to_string(normAccessor) +
                          "},\"indices\":" + std::to_string(nAccessors++) +
                          ",\"material\":" + std::to_string(m) + ",\"mode\":4}";
        }
        if (!nodes.empty()) nodes += ',';
        // Node b can name mesh b because each body adds exactly one of both, in the same pass.
        nodes += "{\"mesh\":" + std::to_string(b) + ",\"name\":" + quoted(body.name) + "}";
        if (!meshes.empty()) meshes += ',';
        meshes += "{\"name\":" + quoted(body.name) + ",\"primitives\":[" + primitives + "]}";
    }
    std::string materials, sceneNodes;
    // Materials that no body uses are written too, since primitives refer to them by their
    // position in the scene's list.
    for (std::size_t m = 0; m < scene.materials.size(); ++m) {
        const Material &mat = scene.materials[m];
        if (m > 0) materials += ',';
        materials += "{\"name\":" + quoted(mat.name) + ",\"pbrMetallicRoughness\":{\"baseColorFactor\":[" +
                     number(linear(mat.colour.r)) + "," + number(linear(mat.colour.g)) + "," +
                     number(linear(mat.colour.b)) + ",1],\"metallicFactor\":0,\"roughnessFactor\":0.8}}";
    }
    for (std::size_t b = 0; b < scene.bodies.size(); ++b) {
        if (b > 0) sceneNodes += ',';
        sceneNodes += std::to_string(b);
    }
    // The length is taken once all bodies are in the buffer. It is a multiple of 4, because every
    // value is written as four bytes.
    std::string buffer = "{\"byteLength\":" + std::to_string(bin.size());
    if (!binName.empty()) buffer += ",\"uri\":" + quoted(binName);
    buffer += "}";
    json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"zorvik-shape " ZORVIK_VERSION
           "\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + sceneNodes + "]}],\"nodes\":[" + nodes +
           "],\"meshes\":[" + meshes + "],\"materials\":[" + materials + "],\"accessors\":[" +
           accessors + "],\"bufferViews\":[" + views + "],\"buffers\":[" + buffer + "]}";
}

std::string glbBytes(const Scene &scene) {
    // Padding comes before any length is written, since the chunk lengths and the total count the
    // padded sizes.
    std::string json, bin;
    gltfParts(scene, "", json, bin);
    while (json.size() % 4 != 0) json += ' ';
    while (bin.size() % 4 != 0) bin += '\0';
    std::string out;
    putBytes(out, "glTF", 4);
    putU32(out, 2);
    // The total covers the 12-byte file header and an 8-byte header per chunk: 1000 bytes of JSON
    // and 240 of buffer give 12 + 8 + 1000 + 8 + 240 = 1268.
    putU32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    // Each chunk is its length, its type and then its data; the length leaves out these 8 bytes.
    putU32(out, static_cast<std::uint32_t>(json.size()));
    putU32(out, 0x4E4F534Au);
    out += json;
    putU32(out, static_cast<std::uint32_t>(bin.size()));
    putU32(out, 0x004E4942u);
    out += bin;
    return out;
}
