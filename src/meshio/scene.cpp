/*
 * Picks a mesh format from a file name and writes a scene in it. For most formats writeScene has
 * the format's own module make the bytes and passes them to writeBytes; the PLY writer takes the
 * path itself. Formats of two files get their companion's name from companionFiles, and that file
 * goes out first. compactBody and appendFloat are helpers for writers that need a body's used
 * points and short number text.
 */
#include "meshio/scene.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "meshio/ply_painted.h"
#include "meshio/gltf.h"
#include "meshio/obj.h"
#include "meshio/stl.h"
#include "meshio/threemf.h"
#include "base/replace.h"
#include "meshio/ply_fault.h"

namespace {

std::string extensionOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "v1.2/part" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char above 127 can have, hence the
    // cast.
    for (char &c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

std::string lessExtension(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // The same test as in extensionOf, so a dotted directory is never cut; "v1.2/part.obj" becomes
    // "v1.2/part".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace

MeshFormat formatOfName(const std::string &path) {
    const std::string e = extensionOf(path);
    if (e == "3mf") return MeshFormat::ThreeMF;
    if (e == "stl") return MeshFormat::Stl;
    if (e == "obj") return MeshFormat::Obj;
    if (e == "glb") return MeshFormat::Glb;
    if (e == "gltf") return MeshFormat::Gltf;
    if (e == "ply") return MeshFormat::Ply;
    return MeshFormat::Unknown;
}

const char *formatName(MeshFormat format) {
    switch (format) {
    case MeshFormat::ThreeMF: return "3MF";
    case MeshFormat::Stl: return "STL";
    case MeshFormat::Obj: return "OBJ";
    case MeshFormat::Glb: return "GLB";
    case MeshFormat::Gltf: return "glTF";
    case MeshFormat::Ply: return "PLY";
    case MeshFormat::Unknown: break;
    }
    return "unknown";
}

std::vector<std::string> companionFiles(const std::string &path, MeshFormat format) {
    if (format == MeshFormat::Obj) return {lessExtension(path) + ".mtl"};
    if (format == MeshFormat::Gltf) return {lessExtension(path) + ".bin"};
    return {};
}

bool writeBytes(const std::string &path, const std::string &bytes, std::string &error) {
    if (const int err = writeWhole(path, bytes)) {
        error = cannotWrite(path.c_str(), std::strerror(err));
        return false;
    }
    return true;
}

Compact compactBody(const Body &body) {
    Compact c;
    const Surface &s = *body.surface;
    // Maps each old point number to its new one; -1 marks a point no triangle has used yet.
    std::vector<int> index(s.points.size(), -1);
    c.triangles.reserve(s.triangles.size());
    for (const auto &t : s.triangles) {
        std::array<int, 3> r{};
        for (int k = 0; k < 3; ++k) {
            // A reference, so that the assignment below records the new number for later corners.
            // Triangles (5, 2, 7) and (7, 2, 9) become (0, 1, 2) and (2, 1, 3), with points 5, 2,
            // 7, 9 kept in that order.
            int &i = index[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
            if (i < 0) {
                i = static_cast<int>(c.points.size());
                c.points.push_back(s.points[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])]);
            }
            r[static_cast<std::size_t>(k)] = i;
        }
        // One triangle out for each one in, in the same order, so materialOf still fits the
        // compacted triangle numbers.
        c.triangles.push_back(r);
    }
    return c;
}

void appendFloat(std::string &out, double value) {
    char text[32];
    // The cast comes first so that the text is shortest for the float: a third gives 0.33333334,
    // not the double's longer digits. to_chars ignores the locale and writes no terminator, so
    // r.ptr marks the end.
    const auto r = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    out.append(text, r.ptr);
}

bool writeScene(const Scene &scene, const std::string &path, MeshFormat format, std::string &error) {
    const std::vector<std::string> companions = companionFiles(path, format);
    switch (format) {
    case MeshFormat::ThreeMF: {
        std::string bytes;
        if (!threeMfBytes(scene, bytes, error)) {
            // threeMfBytes reports a bare reason, so the file's name is added here; writeBytes
            // adds it itself.
            error = "cannot write " + path + ": " + error;
            return false;
        }
        return writeBytes(path, bytes, error);
    }
    case MeshFormat::Stl: return writeBytes(path, stlBytes(scene), error);
    case MeshFormat::Obj: {
        const std::size_t slash = companions[0].find_last_of('/');
        const std::string mtlName = slash == std::string::npos ? companions[0] : companions[0].substr(slash + 1);
        // If the .mtl cannot be written, the && stops before the .obj is touched.
        return writeBytes(companions[0], mtlBytes(scene), error) &&
               writeBytes(path, objBytes(scene, mtlName), error);
    }
    case MeshFormat::Glb: return writeBytes(path, glbBytes(scene), error);
    case MeshFormat::Gltf: {
        const std::size_t slash = companions[0].find_last_of('/');
        const std::string binName = slash == std::string::npos ? companions[0] : companions[0].substr(slash + 1);
        std::string json, bin;
        gltfParts(scene, binName, json, bin);
        return writeBytes(companions[0], bin, error) && writeBytes(path, json, error);
    }
    case MeshFormat::Ply: return writeColourPly(scene, path, error);
    case MeshFormat::Unknown: break;
    }
    error = "cannot write " + path + ": its extension names no format this program writes";
    return false;
}
