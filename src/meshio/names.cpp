/*
 * Decides whether an input counts as PLY, and builds output paths by replacing the end of the
 * input path. The checks open the file, while the naming works on the text of the path alone.
 */
#include "meshio/names.h"

#include <cstdio>
#include <cstring>

bool hasPlyMagic(const char *path) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char head[5] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < 4 || std::memcmp(head, "ply", 3) != 0) return false;
    // A carriage return counts only with a line feed after it, which takes the fifth byte; "ply"
    // and a line feed pass with four.
    return head[3] == '\n' || (head[3] == '\r' && n == 5 && head[4] == '\n');
}

bool readsAsPly(const char *path) {
    if (hasPlyMagic(path)) return true;
    const std::size_t n = std::strlen(path);
    if (n >= 4) {
        const char *e = path + n - 4;
        // Setting bit 0x20 turns an ASCII capital into its small letter.
        if (e[0] == '.' && (e[1] | 0x20) == 'p' && (e[2] | 0x20) == 'l' && (e[3] | 0x20) == 'y')
            return true;
    }
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return true;
    char byte;
    // An empty file yields no byte but no error either, so it counts as readable.
    const bool readable = std::fread(&byte, 1, 1, f) == 1 || !std::ferror(f);
    std::fclose(f);
    return !readable;
}

namespace {

bool endsInPly(const std::string &path) {
    if (path.size() < 4) return false;
    const char *e = path.c_str() + path.size() - 4;
    return e[0] == '.' && (e[1] | 0x20) == 'p' && (e[2] | 0x20) == 'l' && (e[3] | 0x20) == 'y';
}

}  // namespace

std::string derivedName(const std::string &input, DerivedFile kind) {
    if (kind == DerivedFile::Augmented)
        return (endsInPly(input) ? input.substr(0, input.size() - 4) : input) + "_nbs.ply";
    const std::size_t slash = input.find_last_of('/');
    const std::size_t dot = input.find_last_of('.');
    // In "dir.v2/part" the dot at 3 lies before the slash at 6, so it belongs to the folder.
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (extension ? input.substr(0, dot) : input) + "_prep.ply";
}

std::string augmentedName(const char *input) { return derivedName(input, DerivedFile::Augmented); }
