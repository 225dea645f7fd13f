/*
 * Writes all bodies of a scene as one PLY mesh with a colour per face. The bodies are compacted
 * and counted first, because the header must state the totals before any value follows. Then come
 * the points of all bodies, and after them all the triangles with their material's colour. A
 * failure inside the callback travels out as a reason and is worded for the caller at the end.
 */
#include "meshio/ply_painted.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/replace.h"
#include "meshio/ply_fault.h"
#include "ply/ply.h"

bool writeColourPly(const Scene &scene, const std::string &path, std::string &error) {
    // The compacted bodies are kept because the points and the faces are written in separate
    // passes, which must see the same numbering.
    std::vector<Compact> bodies;
    long points = 0, faces = 0;
    for (const Body &b : scene.bodies) {
        bodies.push_back(compactBody(b));
        points += static_cast<long>(bodies.back().points.size());
        faces += static_cast<long>(bodies.back().triangles.size());
    }
    std::string why;
    const bool written = replaceWhole(
        path.c_str(),
        [&](const char *temp, std::string &reason) {
            std::string plyError;
            p_ply ply = ply_create(temp, PLY_LITTLE_ENDIAN, keepFirstPlyError, 0, &plyError);
            bool ok = ply != nullptr;
            if (ok) {
                ok = ply_add_comment(ply, "written by zorvik-shape") &&
                     ply_add_element(ply, "vertex", points) && ply_add_scalar_property(ply, "x", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "y", PLY_FLOAT) &&
                     ply_add_scalar_property(ply, "z", PLY_FLOAT) && ply_add_element(ply, "face", faces) &&
                     ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT) &&
                     ply_add_scalar_property(ply, "red", PLY_UCHAR) &&
                     ply_add_scalar_property(ply, "green", PLY_UCHAR) &&
                     ply_add_scalar_property(ply, "blue", PLY_UCHAR) && ply_write_header(ply);
                // PLY stores one element completely before the next, so the points of every body
                // go out before the first face.
                for (const Compact &c : bodies)
                    for (std::size_t i = 0; ok && i < c.points.size(); ++i)
                        for (int k = 0; k < 3 && ok; ++k)
                            ok = ply_write(ply, static_cast<double>(static_cast<float>(c.points[i][static_cast<std::size_t>(k)])));
                // Corner numbers count from 0 across the file. After a first body of 8 points,
                // triangle 0 1 2 of the second is written as 8 9 10.
                long base = 0;
                for (std::size_t b = 0; b < bodies.size(); ++b) {
                    const Compact &c = bodies[b];
                    for (std::size_t t = 0; ok && t < c.triangles.size(); ++t) {
                        ok = ply_write(ply, 3);
                        for (int k = 0; k < 3 && ok; ++k)
                            ok = ply_write(ply, static_cast<double>(base + c.triangles[t][static_cast<std::size_t>(k)]));
                        // The material is looked up in the original body by the compacted
                        // triangle's number, which relies on compactBody keeping the triangles in
                        // order.
                        const Rgb &rgb = scene.materials[static_cast<std::size_t>(materialOf(scene.bodies[b], t))].colour;
                        ok = ok && ply_write(ply, rgb.r) && ply_write(ply, rgb.g) && ply_write(ply, rgb.b);
                    }
                    base += static_cast<long>(c.points.size());
                }
                // The close stands first so that it also runs when `ok` is already false.
                ok = ply_close(ply) && ok;
            }
            if (!ok) reason = plyError.empty() ? "the file could not be written" : plyError;
            return ok;
        },
        why);
    // `error` is touched only on failure; after a success it keeps what the caller had in it.
    if (!written) error = cannotWrite(path.c_str(), why);
    return written;
}
