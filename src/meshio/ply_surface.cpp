/*
 * Streams a surface through the PLY library: the header is declared first, then points and
 * triangles follow in the declared order, all inside a callback that replaceWhole runs on a
 * temporary name.
 */
#include "meshio/ply_surface.h"

#include <cerrno>
#include <cstring>

#include "base/replace.h"
#include "meshio/ply_fault.h"
#include "ply/ply.h"

bool writeSurfacePly(const Surface &s, const char *path, std::string &error) {
    std::string why;
    const bool written = replaceWhole(
        path,
        [&s](const char *temp, std::string &reason) {
            std::string plyError;
            p_ply ply = ply_create(temp, PLY_LITTLE_ENDIAN, keepFirstPlyError, 0, &plyError);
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
                // A face is its list length and then its corners: triangle (4, 7, 2) goes out as
                // 3, 4, 7, 2.
                for (std::size_t i = 0; ok && i < s.triangles.size(); ++i) {
                    ok = ply_write(ply, 3);
                    for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, s.triangles[i][k]);
                }
                // The close stands before ok in the test, so the handle is released after a failed
                // write too, and a failure to flush the last buffered data still counts.
                ok = ply_close(ply) && ok;
            }
            if (!ok) reason = plyError.empty() ? std::strerror(errno) : plyError;
            return ok;
        },
        why);
    if (!written) error = cannotWrite(path, why);
    return written;
}
