/*
 * Writes a mesh with its normals, neighbours and weights as an ascii PLY file through
 * replaceWhole, so a failure leaves the old file alone. writeAugmentedPly declares the header,
 * then writeBody sends the values through writeRecord in the same order. The library matches
 * values to properties by position alone, so declarations and value arrays must change together.
 */
#include "mesh/ply_augmented.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/replace.h"

namespace {

// The names follow the order of the library's e_ply_type, whose value is the index; PLY_LIST is
// the last, at 16.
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
        // ply_write reports just success or failure. Clearing errno before each value lets a
        // nonzero errno afterwards mean a failed write, and zero mean a refused value, such as 300
        // for a uint8.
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

bool writeBody(p_ply ply, const AugmentedMesh &m, std::string &why) {
    const e_ply_type vt = m.vertexType, lt = m.faceLengthType, it = m.faceValueType;
    // One type for each value in the record; writeRecord uses the array to name the type in its
    // message.
    const e_ply_type vertexTypes[6] = {vt, vt, vt, vt, vt, vt};
    for (int i = 0; i < m.nvertices; ++i) {
        double v[6] = {m.vertices[i][0], m.vertices[i][1], m.vertices[i][2],
                       m.normals[i][0],  m.normals[i][1],  m.normals[i][2]};
        if (!writeRecord(ply, v, 6, "vertex", i, vertexTypes, why)) return false;
    }
    const e_ply_type faceTypes[4] = {lt, it, it, it};
    for (int i = 0; i < m.nfaces; ++i) {
        // The leading 3 is the length of the list and has the length type; the three corners
        // follow in the value type.
        double v[4] = {3, static_cast<double>(m.faces[i][0]), static_cast<double>(m.faces[i][1]),
                       static_cast<double>(m.faces[i][2])};
        if (!writeRecord(ply, v, 4, "face", i, faceTypes, why)) return false;
    }
    const e_ply_type neighbourTypes[12] = {lt, it, it, it, lt, vt, vt, vt, lt, vt, vt, vt};
    // The activator weights, when there are any, end each record.
    const int count = m.activator != nullptr ? 12 : 8;
    for (int i = 0; i < m.nfaces; ++i) {
        double v[12] = {3,
                        static_cast<double>(m.neighbours[i][0]),
                        static_cast<double>(m.neighbours[i][1]),
                        static_cast<double>(m.neighbours[i][2]),
                        3,
                        m.diffusion[i][0],
                        m.diffusion[i][1],
                        m.diffusion[i][2],
                        3,
                        0,
                        0,
                        0};
        if (m.activator != nullptr)
            for (int k = 0; k < 3; ++k) v[9 + k] = m.activator[i][k];
        if (!writeRecord(ply, v, count, "neighbours record", i, neighbourTypes, why)) return false;
    }
    return true;
}

// A zero error number means the library failed without a system error, so the fallback text is
// given instead.
std::string reason(int err, const char *fallback) {
    return err != 0 ? std::strerror(err) : fallback;
}

}  // namespace

bool writeAugmentedPly(const char *path, const AugmentedMesh &m, std::string &notes,
                       std::string &why) {
    return replaceWhole(
        path,
        [&](const char *temp, std::string &fault) {
            errno = 0;
            // Opens the file replaceWhole has already created, so its mode and owner stay as they
            // were set there.
            p_ply ply = ply_create(temp, PLY_ASCII, nullptr, 0, nullptr);
            if (ply == nullptr) {
                fault = reason(errno, "it cannot be created");
                return false;
            }
            // A refused declaration is only noted here; the run goes on to the header and body,
            // whose results decide the outcome.
            if (!ply_add_element(ply, "vertex", m.nvertices)) notes += "cant add vertex element\n";
            for (const char *name : {"x", "y", "z", "xnorm", "ynorm", "znorm"})
                ply_add_scalar_property(ply, name, m.vertexType);
            if (!ply_add_element(ply, "face", m.nfaces)) notes += "cant add face element\n";
            ply_add_list_property(ply, "vertex_indices", m.faceLengthType, m.faceValueType);
            if (!ply_add_element(ply, "neighbours", m.nfaces)) notes += "cant add neighbours element\n";
            ply_add_list_property(ply, "vertex_indices", m.faceLengthType, m.faceValueType);
            ply_add_list_property(ply, "diffusion_weighting", m.faceLengthType, m.vertexType);
            // Must test the same condition as writeBody, or the number of values per record would
            // not fit the header.
            if (m.activator != nullptr)
                ply_add_list_property(ply, "activator_weighting", m.faceLengthType, m.vertexType);
            ply_add_comment(ply,
                            "Extra neighbour and vertex normal data generated for Reaction-Diffusion "
                            "simulations");
            bool written;
            if (!ply_write_header(ply)) {
                notes += "cant write header\n";
                fault = "its header cannot be written";
                written = false;
            } else {
                written = writeBody(ply, m, fault);
            }
            // Cleared so that a failed close is not given an older error. The close runs after a
            // failed write too, to release the handle, but then the first reason stands.
            errno = 0;
            const bool closed = ply_close(ply) != 0;
            if (written && !closed) fault = reason(errno, "it cannot be completed");
            // Success is judged by the text alone, and fault is the caller's own `why`, so `why`
            // must be empty on entry: leftover text would make replaceWhole discard a complete
            // file.
            return fault.empty();
        },
        why);
}
