// PLY files through our own library, for the import.
#include "prep/import_parts.h"

#include <cerrno>
#include <cstdio>
#include <limits>

#include "ply/ply.h"

namespace prepimport {

namespace {

// A face's corners are the `count` entries of PlyRead::corners from `start` on, and `count` is at
// least 3. A triangle followed by a quad gives starts 0 and 3 and leaves seven corners in the
// list.
struct PlyFace {
    long record;      // the face's record in the file
    std::size_t start;  // its first corner in PlyRead::corners
    long count;       // its corners
};

// What the callbacks gather while ply_read runs. Each of them gets its address as user data, so it
// must outlive the handle; importPly keeps it on its own stack and reads it after closing.
struct PlyRead {
    std::vector<Point> points;
    std::vector<long> corners;   // the corners of every face of three or more, in order
    std::vector<PlyFace> faces;
    long polygons = 0, skipped = 0;
    std::string fault;           // the first thing found wrong with a value
    std::string libraryError;    // the first message of the PLY library
};

// Keeps the first message and drops later ones; importPly quotes it when the header or the read
// fails.
void plyError(p_ply ply, const char *message) {
    void *data = nullptr;
    ply_get_ply_user_data(ply, &data, nullptr);
    auto *r = static_cast<PlyRead *>(data);
    if (r != nullptr && r->libraryError.empty()) r->libraryError = message;
}

// Runs once for each coordinate, not once per vertex: `axis` is the 0, 1 or 2 that importPly
// registered with x, y or z. The three calls of a record fill one Point.
int plyVertex(p_ply_argument argument) {
    void *data = nullptr;
    long axis = 0, instance = 0;
    ply_get_argument_user_data(argument, &data, &axis);
    ply_get_argument_element(argument, nullptr, &instance);
    auto &points = static_cast<PlyRead *>(data)->points;
    // Records arrive in order, so the table grows with the data, never with
    // the header's declared count.
    if (static_cast<std::size_t>(instance) >= points.size())
        points.resize(static_cast<std::size_t>(instance) + 1, Point{0, 0, 0});
    points[static_cast<std::size_t>(instance)][static_cast<std::size_t>(axis)] =
        ply_get_argument_value(argument);
    return 1;
}

int plyFace(p_ply_argument argument) {
    void *data = nullptr;
    long length = 0, index = 0, instance = 0;
    ply_get_argument_user_data(argument, &data, nullptr);
    ply_get_argument_property(argument, nullptr, &length, &index);
    ply_get_argument_element(argument, nullptr, &instance);
    auto *r = static_cast<PlyRead *>(data);
    // The library announces a list's length with a negative index before it hands over the
    // entries. None of this face's corners is stored yet, so the present size of `corners` is
    // where they will start.
    if (index < 0) {
        if (length < 3) {
            ++r->skipped;
        } else {
            if (length > 3) ++r->polygons;
            r->faces.push_back({instance, r->corners.size(), length});
        }
        return 1;
    }
    // The entries of a skipped face are passed over before the check below, so a bad index in a
    // two-corner face is no fault.
    if (length < 3) return 1;
    const double value = ply_get_argument_value(argument);
    // The test comes before the cast to long, which has no defined result for NaN or a value out
    // of range. An index of 2.5 or -1 is refused here; whether the vertex exists is checked by
    // importPly once all points are read.
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0 || value > 2147483647.0) {
        if (r->fault.empty()) {
            char line[160];
            std::snprintf(line, sizeof line, "face %ld names vertex %g, which is not a vertex index",
                          instance, value);
            r->fault = line;
        }
        // Returning 0 stops the read.
        return 0;
    }
    r->corners.push_back(static_cast<long>(value));
    return 1;
}

}  // namespace

// `g` must come in empty: corners are stored as the file numbers them, with no offset for points
// already there.
bool importPly(const char *path, Gathered &g, ImportReport &report, std::string &error) {
    PlyRead r;
    // Cleared so that a nonzero value after a failed open does not stem from an earlier call.
    errno = 0;
    p_ply ply = ply_open(path, plyError, 0, &r);
    if (ply == nullptr) {
        error = fileLine(path, std::string("it cannot be opened (") +
                                   (errno != 0 ? std::strerror(errno) : "unknown reason") + ")");
        return false;
    }
    if (!ply_read_header(ply)) {
        ply_close(ply);
        error = fileLine(path, "malformed PLY header: " + r.libraryError);
        return false;
    }
    const long nx = ply_set_read_cb(ply, "vertex", "x", plyVertex, &r, 0);
    const long ny = ply_set_read_cb(ply, "vertex", "y", plyVertex, &r, 1);
    const long nz = ply_set_read_cb(ply, "vertex", "z", plyVertex, &r, 2);
    long nf = ply_set_read_cb(ply, "face", "vertex_indices", plyFace, &r, 0);
    // The list goes by either name, and the second is tried only when the first yields 0. If both
    // do, `faces` stays empty and the import goes on without triangles.
    if (nf == 0) nf = ply_set_read_cb(ply, "face", "vertex_index", plyFace, &r, 0);
    if ((nx || ny || nz) && !(nx && ny && nz)) {
        ply_close(ply);
        error = fileLine(path, "malformed PLY file: the vertex element lacks one of x, y, z");
        return false;
    }
    const bool read = ply_read(ply) != 0;
    ply_close(ply);
    // A fault goes first because a callback that returns 0 makes ply_read fail too, and the fault
    // names the face and value at issue.
    if (!r.fault.empty()) {
        error = fileLine(path, "malformed PLY file: " + r.fault);
        return false;
    }
    if (!read) {
        error = fileLine(path, "malformed PLY file: " + r.libraryError);
        return false;
    }
    if (r.points.size() > 2147483647u || r.corners.size() > 2147483647u) {
        error = fileLine(path, "it holds more points or corners than a mesh can hold");
        return false;
    }
    report.format = "PLY";
    report.meshes = 1;
    report.polygons = r.polygons;
    report.skipped = r.skipped;
    report.pointsBefore = static_cast<long>(r.points.size());
    const auto npoints = static_cast<long>(r.points.size());
    // All corners are checked before any cutting, since cutPolygon looks up points by them. With 8
    // vertices, index 7 passes and 8 is refused. Coordinates are tested as floats, so 1e39 is
    // refused though it is a finite double. Points that no face names are not tested.
    for (const PlyFace &f : r.faces)
        for (long k = 0; k < f.count; ++k) {
            const long c = r.corners[f.start + static_cast<std::size_t>(k)];
            if (c >= npoints) {
                char line[160];
                std::snprintf(line, sizeof line, "face %ld names vertex %ld in a mesh of %ld vertices",
                              f.record, c, npoints);
                error = fileLine(path, std::string("malformed PLY file: ") + line);
                return false;
            }
            for (double v : r.points[static_cast<std::size_t>(c)])
                if (!finiteAsFloat(v)) {
                    char line[160];
                    std::snprintf(line, sizeof line,
                                  "vertex %ld has coordinate %g, which is not a finite float", c, v);
                    error = fileLine(path, std::string("malformed PLY file: ") + line);
                    return false;
                }
        }
    g.points.reserve(r.points.size());
    for (const Point &p : r.points) g.points.push_back(storePoint(p));
    // Exact when every face is a triangle; otherwise only a starting size.
    g.triangles.reserve(r.corners.size() / 3);
    for (const PlyFace &f : r.faces) {
        const long *c = r.corners.data() + f.start;
        if (f.count == 3)
            g.triangles.push_back({c[0], c[1], c[2]});
        else
            cutPolygon(g.points, c, static_cast<std::size_t>(f.count), g.triangles);
    }
    return true;
}

}  // namespace prepimport
