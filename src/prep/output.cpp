/*
 * Shifts a surface to the origin, picks a default edge length and an output name, and writes the
 * surface as a binary PLY. The data goes to a temporary file beside the target, which is put in
 * place once every write and the close have succeeded, so a failed write leaves an existing file
 * at `path` as it was.
 */
#include "prep/prep.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fileio/replace.h"
#include "ply/ply.h"

std::array<double, 3> centreSurface(Surface &s) {
    const SurfaceFigures f = measureSize(s);
    std::array<double, 3> shift{0, 0, 0};
    if (f.vertices == 0) return shift;
    // A box from 2 to 6 along an axis gives a shift of -4 and ends up from -2 to 2.
    for (int k = 0; k < 3; ++k) shift[k] = -(f.low[k] + f.high[k]) / 2;
    for (auto &p : s.points)
        for (int k = 0; k < 3; ++k) p[k] += shift[k];
    return shift;
}

double defaultEdge(double area, double diagonal) {
    const double edge = edgeForCells(area, kDefaultCells);
    const double finest = edgeForCells(area, kDefaultMostCellsShare * kDefaultCells);
    // With a diagonal of 300, 150 edges across need an edge of 2: an `edge` of 3 and a `finest` of
    // 1.5 give 2, while a `finest` of 2.5 gives 2.5.
    return std::min(edge, std::max(finest, diagonal / kDefaultEdgesAcross));
}

std::string preparedName(const std::string &input) {
    const std::size_t slash = input.find_last_of('/');
    const std::size_t dot = input.find_last_of('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot names a hidden file, not an extension.
    const bool extension = dot != std::string::npos && dot > nameStart;
    return (extension ? input.substr(0, dot) : input) + "_prep.ply";
}

namespace {

// The PLY library reports each error once through this callback; the first
// one is kept for the caller's line.
void keepFirstError(p_ply ply, const char *message) {
    // The user data is the `plyError` string handed to ply_create, which must outlive the handle.
    void *data = nullptr;
    long unused = 0;
    ply_get_ply_user_data(ply, &data, &unused);
    auto *error = static_cast<std::string *>(data);
    if (error->empty()) *error = message;
}

}  // namespace

bool writeSurfacePly(const Surface &s, const char *path, std::string &error) {
    const std::string temp = tempBeside(path);
    if (temp.empty()) {
        error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::string plyError;
    p_ply ply = ply_create(temp.c_str(), PLY_LITTLE_ENDIAN, keepFirstError, 0, &plyError);
    bool ok = ply != nullptr;
    if (ok) {
        ok = ply_add_element(ply, "vertex", static_cast<long>(s.points.size())) &&
             ply_add_scalar_property(ply, "x", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "y", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "z", PLY_FLOAT) &&
             ply_add_element(ply, "face", static_cast<long>(s.triangles.size())) &&
             ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT) &&
             ply_write_header(ply);
        for (std::size_t i = 0; ok && i < s.points.size(); ++i)
            for (int k = 0; k < 3 && ok; ++k)
                ok = ply_write(ply, static_cast<double>(static_cast<float>(s.points[i][k])));
        for (std::size_t i = 0; ok && i < s.triangles.size(); ++i) {
            ok = ply_write(ply, 3);
            for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, s.triangles[i][k]);
        }
        // The close stands first so that it runs after a failed write too and frees the handle; it
        // also flushes buffered output, so its own failure counts.
        ok = ply_close(ply) && ok;
    }
    if (!ok) {
        // Copied before std::remove, which may overwrite errno; it is used when the library
        // reported no message.
        const int saved = errno;
        std::remove(temp.c_str());
        error = std::string("cannot write ") + path + ": " +
                (plyError.empty() ? std::strerror(saved) : plyError);
        return false;
    }
    const int failed = putInPlace(temp, path);
    if (failed != 0) {
        error = std::string("cannot write ") + path + ": " + std::strerror(failed);
        return false;
    }
    return true;
}
