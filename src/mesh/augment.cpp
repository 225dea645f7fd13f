#include "mesh/augment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh/derive.h"
#include "mesh/replace.h"
#include "mesh/store.h"
#include "ply/ply.h"

namespace {

const char *typeName(e_ply_type type) {
    static const char *const names[] = {"int8",  "uint8",  "int16", "uint16", "int32", "uint32",
                                        "float32", "float64", "char", "uchar", "short", "ushort",
                                        "int", "uint", "float", "double", "list"};
    int t = static_cast<int>(type);
    return t >= 0 && t <= static_cast<int>(PLY_LIST) ? names[t] : "unknown";
}

// Hands the values of one record to the library; on the first value it
// refuses, says in `why` what failed: the file (errno set by the write) or the
// value, which its declared type cannot hold.
bool writeRecord(p_ply ply, const double *values, int count, const char *record, int index,
                 const e_ply_type *types, std::string &why) {
    for (int k = 0; k < count; ++k) {
        errno = 0;
        if (!ply_write(ply, values[k])) {
            if (errno != 0) {
                why = std::strerror(errno);
                return false;
            }
            char line[256];
            std::snprintf(line, sizeof line, "%s %d has the value %g, which the type %s cannot hold",
                          record, index, values[k], typeName(types[k]));
            why = line;
            return false;
        }
    }
    return true;
}

bool writeBody(p_ply ply, std::string &why) {
    const e_ply_type vertexTypes[6] = {vertex_t, vertex_t, vertex_t, vertex_t, vertex_t, vertex_t};
    for (int i = 0; i < nvertices; ++i) {
        double v[6] = {vertices[i][0], vertices[i][1], vertices[i][2],
                       normals[i][0],  normals[i][1],  normals[i][2]};
        if (!writeRecord(ply, v, 6, "vertex", i, vertexTypes, why)) return false;
    }
    const e_ply_type faceTypes[4] = {face_length_t, face_value_t, face_value_t, face_value_t};
    for (int i = 0; i < nfaces; ++i) {
        double v[4] = {3, static_cast<double>(faces[i][0]), static_cast<double>(faces[i][1]),
                       static_cast<double>(faces[i][2])};
        if (!writeRecord(ply, v, 4, "face", i, faceTypes, why)) return false;
    }
    const e_ply_type neighbourTypes[12] = {face_length_t, face_value_t, face_value_t, face_value_t,
                                           face_length_t, vertex_t,     vertex_t,     vertex_t,
                                           face_length_t, vertex_t,     vertex_t,     vertex_t};
    // The activator weights, when there are any, end each record.
    const int count = gdiffusion != nullptr ? 12 : 8;
    for (int i = 0; i < nfaces; ++i) {
        double v[12] = {3,
                        static_cast<double>(neighbours[i][0]),
                        static_cast<double>(neighbours[i][1]),
                        static_cast<double>(neighbours[i][2]),
                        3,
                        diffusion[i][0],
                        diffusion[i][1],
                        diffusion[i][2],
                        3,
                        0,
                        0,
                        0};
        if (gdiffusion != nullptr)
            for (int k = 0; k < 3; ++k) v[9 + k] = gdiffusion[i][k];
        if (!writeRecord(ply, v, count, "neighbours record", i, neighbourTypes, why)) return false;
    }
    return true;
}

std::string reason(int err, const char *fallback) {
    return err != 0 ? std::strerror(err) : fallback;
}

}  // namespace

void makeNbsfile() {
    if (nbsfile != nullptr) return;
    const char *path = filename ? filename : "";
    std::size_t length = std::strlen(path);
    // Four characters (the extension) give way to "_nbs.ply"; a shorter path
    // keeps all of its characters.
    std::size_t kept = length >= 4 ? length - 4 : length;
    nbsfile = static_cast<char *>(std::calloc(kept + 9, 1));
    if (nbsfile == nullptr) {
        std::printf("Cannot allocate memory for the augmented mesh path.\n");
        std::exit(1);
    }
    std::memcpy(nbsfile, path, kept);
    std::strcat(nbsfile, "_nbs.ply");
}

void outputPLY(const char *path) {
    // Written beside the target under a name of its own, then put in its
    // place, so the target is either the old file or the whole new one.
    std::string why;
    errno = 0;
    const std::string temporary = tempBeside(path);
    p_ply ply = nullptr;
    if (!temporary.empty()) ply = ply_create(temporary.c_str(), PLY_ASCII, nullptr, 0, nullptr);
    if (ply == nullptr) {
        why = reason(errno, "it cannot be created");
        if (!temporary.empty()) std::remove(temporary.c_str());
    } else {
        if (!ply_add_element(ply, "vertex", nvertices)) std::printf("cant add vertex element\n");
        for (const char *name : {"x", "y", "z", "xnorm", "ynorm", "znorm"})
            ply_add_scalar_property(ply, name, vertex_t);
        if (!ply_add_element(ply, "face", nfaces)) std::printf("cant add face element\n");
        ply_add_list_property(ply, "vertex_indices", face_length_t, face_value_t);
        if (!ply_add_element(ply, "neighbours", nfaces)) std::printf("cant add neighbours element\n");
        ply_add_list_property(ply, "vertex_indices", face_length_t, face_value_t);
        ply_add_list_property(ply, "diffusion_weighting", face_length_t, vertex_t);
        if (gdiffusion != nullptr)
            ply_add_list_property(ply, "activator_weighting", face_length_t, vertex_t);
        ply_add_comment(ply,
                        "Extra neighbour and vertex normal data generated for Reaction-Diffusion "
                        "simulations");
        bool written;
        if (!ply_write_header(ply)) {
            std::printf("cant write header\n");
            why = "its header cannot be written";
            written = false;
        } else {
            written = writeBody(ply, why);
        }
        errno = 0;
        bool closed = ply_close(ply) != 0;
        if (written && !closed) why = reason(errno, "it cannot be completed");
        if (!why.empty())
            std::remove(temporary.c_str());
        else if (const int err = putInPlace(temporary, path))
            why = std::strerror(err);
    }

    if (!why.empty()) {
        std::printf("Could not write the augmented mesh file %s: %s; the derived data is used "
                    "for this run only.\n",
                    path, why.c_str());
        return;
    }
    std::printf("PLY file with neighbour and normal data written to %s\n", path);
}

void completeMesh() {
    if (plyHasNeighbs != 0 && plyHasNormals != 0) return;
    std::printf("PLY file does not contain neighbours and/or normals data.\n");
    if (plyHasNeighbs == 0) findNeighbours();
    if (plyHasNormals == 0) findNormals();
    makeNbsfile();
    outputPLY(nbsfile);
}
