/*
 * Decides from a file's first bytes, its name and, where needed, its PLY header how a mesh is read
 * and what its derived files are called. readsAsPly and plyNameFault combine the content test with
 * the name test, and writesAugmented builds on readsAsPly before it looks at the header.
 */
#include "mesh/names.h"

#include <cstdio>
#include <cstring>

#include "ply/ply.h"

bool hasPlyMagic(const char *path) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char head[5] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < 4 || std::memcmp(head, "ply", 3) != 0) return false;
    // Accepts "ply\n" from four bytes and "ply\r\n" from five; a lone "\r" after "ply" is refused.
    return head[3] == '\n' || (head[3] == '\r' && n == 5 && head[4] == '\n');
}

namespace {

bool endsInPly(const std::string &path) {
    if (path.size() < 4) return false;
    const char *e = path.c_str() + path.size() - 4;
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'P' is 0x50 and becomes 0x70,
    // 'p'.
    return e[0] == '.' && (e[1] | 0x20) == 'p' && (e[2] | 0x20) == 'l' && (e[3] | 0x20) == 'y';
}

}  // namespace

std::string plyNameFault(const char *path) {
    if (!endsInPly(path) || hasPlyMagic(path)) return std::string();
    return std::string(path) + " is not a PLY file (it does not start with \"ply\")";
}

bool readsAsPly(const char *path) {
    if (hasPlyMagic(path) || endsInPly(path)) return true;
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return true;
    char byte;
    // An empty file reads no byte but sets no error, so it counts as readable and goes to the
    // importer.
    const bool readable = std::fread(&byte, 1, 1, f) == 1 || !std::ferror(f);
    std::fclose(f);
    return !readable;
}

std::string derivedName(const std::string &input, DerivedFile kind) {
    if (kind == DerivedFile::Augmented)
        return (endsInPly(input) ? input.substr(0, input.size() - 4) : input) + "_nbs.ply";
    const std::size_t slash = input.find_last_of('/');
    const std::size_t dot = input.find_last_of('.');
    // In "dir.v2/part" the dot is at 3 and the slash at 6, so the dot belongs to the folder and
    // nothing is cut off.
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (extension ? input.substr(0, dot) : input) + "_prep.ply";
}

std::string augmentedName(const char *input) { return derivedName(input, DerivedFile::Augmented); }

bool writesAugmented(const char *mesh) {
    if (!readsAsPly(mesh)) return true;
    // The empty callback keeps the library from printing its own error messages during this check.
    p_ply ply = ply_open(mesh, [](p_ply, const char *) {}, 0, nullptr);
    if (ply == nullptr) return false;
    bool neighbours = false, normals = false, read = ply_read_header(ply) != 0;
    for (p_ply_element e = read ? ply_get_next_element(ply, nullptr) : nullptr; e != nullptr;
         e = ply_get_next_element(ply, e)) {
        const char *element = nullptr;
        long records = 0;
        ply_get_element_info(e, &element, &records);
        for (p_ply_property p = ply_get_next_property(e, nullptr); p != nullptr;
             p = ply_get_next_property(e, p)) {
            const char *property = nullptr;
            ply_get_property_info(p, &property, nullptr, nullptr, nullptr);
            // As the reader counts them: an element of no records is absent.
            if (records == 0) continue;
            if (std::strcmp(element, "neighbours") == 0 && std::strcmp(property, "vertex_indices") == 0)
                neighbours = true;
            if (std::strcmp(element, "vertex") == 0 && std::strcmp(property, "xnorm") == 0)
                normals = true;
        }
    }
    ply_close(ply);
    // One missing half is enough: a header with normals but no neighbours gives true. A header
    // that failed to read gives false.
    return read && !(neighbours && normals);
}
