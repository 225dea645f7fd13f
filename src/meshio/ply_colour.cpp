/*
 * Writes a mesh with vertex colours through the PLY library, inside a callback that replaceWhole
 * gives a temporary path. One flag, `ok`, runs through declaring, writing and closing: once it is
 * false, no further value is written. A handle that was created is closed even after a failure.
 */
#include "meshio/ply_colour.h"

#include <cstddef>

#include "base/replace.h"
#include "meshio/ply_fault.h"
#include "ply/ply.h"

bool writeColouredPly(const char *path, const ColouredMesh &m, std::string &why) {
    return replaceWhole(
        path,
        [&m](const char *temp, std::string &reason) {
            // The library gets this string's address as user data for keepFirstPlyError, so it
            // must outlive the handle.
            std::string plyError;
            p_ply ply = ply_create(temp, PLY_LITTLE_ENDIAN, keepFirstPlyError, 0, &plyError);
            bool ok = ply != nullptr;
            if (ok) {
                // The order of these declarations fixes the order in which the loops below must
                // write their values. The chain stops at the first call that fails.
                ok = ply_add_element(ply, "vertex", m.nvertices) &&
                     ply_add_scalar_property(ply, "x", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "y", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "z", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "nx", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "ny", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "nz", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "red", PLY_UCHAR) &&
                     ply_add_scalar_property(ply, "green", PLY_UCHAR) &&
                     ply_add_scalar_property(ply, "blue", PLY_UCHAR) &&
                     ply_add_element(ply, "face", m.nfaces) &&
                     ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT) &&
                     ply_add_comment(ply, m.comment) && ply_write_header(ply);
                for (int v = 0; ok && v < m.nvertices; ++v) {
                    for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, m.vertices[v][k]);
                    for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, m.normals[v][k]);
                    // The index is widened before it is multiplied, as 3 * v would overflow an int
                    // from vertex 715,827,883 on.
                    for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, m.colours[3 * static_cast<std::size_t>(v) + k]);
                }
                for (int i = 0; ok && i < m.nfaces; ++i) {
                    // A list starts with its length, here always 3.
                    ok = ply_write(ply, 3);
                    for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, m.faces[i][k]);
                }
                // Closing also checks that every declared value was written.
                ok = ply_close(ply) && ok;
            }
            if (!ok) reason = plyError.empty() ? "the file could not be written" : plyError;
            return ok;
        },
        why);
}
