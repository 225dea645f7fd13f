#include "mesh/reader.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mesh/polygons.h"
#include "mesh/store.h"

namespace {

// Counters that place the streamed values; they start at 0 and are never reset.
int vertex = 0;   // vertex record being filled
int axis = 0;     // next component slot, shared by coordinates and normals
int face = 0;     // cell whose corners are being filled
int fvertex = 0;  // next corner slot
int home = 0;     // cell whose neighbours record is being filled
int neighb = 0;   // next slot of the neighbours record, shared by indices and both weight lists

// Record count of the neighbours element, to compare with nfaces after the read.
long neighbourRecords = 0;

// The first thing found wrong with the file while reading; reported after the
// read, so a good file's console output is untouched by the checks.
char fault[512] = "";

void noteFault(const char *format, ...) {
    if (fault[0] != '\0') return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault, sizeof fault, format, args);
    va_end(args);
}

void stop(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::printf("Error in %s: %s\n", filename, line);
    std::exit(1);
}

// The vertex callbacks fill a row by position, so each vertex record must
// bring x, y, z (then xnorm, ynorm, znorm) in exactly that order. vpos is the
// position within the current record; vrecord the record it belongs to.
const char *const vertexOrder[6] = {"x", "y", "z", "xnorm", "ynorm", "znorm"};
p_ply_property vertexProps[6] = {};  // each slot's property once seen
int vpos = 0;
long vrecord = -1;
int vertexSlots = 3;  // 6 when the file carries normals

void incompleteVertex(long record) {
    noteFault("vertex %ld does not have its properties x, y, z%s in that order", record,
              vertexSlots == 6 ? ", xnorm, ynorm, znorm" : "");
}

bool inVertexOrder(p_ply_argument argument, p_ply_property property) {
    long instance = 0;
    ply_get_argument_element(argument, nullptr, &instance);
    if (instance != vrecord) {
        if (vrecord >= 0 && vpos != vertexSlots) {
            incompleteVertex(vrecord);
            return false;
        }
        vrecord = instance;
        vpos = 0;
    }
    if (vpos >= vertexSlots) {
        incompleteVertex(instance);
        return false;
    }
    if (vertexProps[vpos] != property) {
        const char *name = nullptr;
        ply_get_property_info(property, &name, nullptr, nullptr, nullptr);
        if (vertexProps[vpos] != nullptr || std::strcmp(name, vertexOrder[vpos]) != 0) {
            noteFault("vertex %ld has property \"%s\" where \"%s\" was expected", instance, name,
                      vertexOrder[vpos]);
            return false;
        }
        vertexProps[vpos] = property;
    }
    ++vpos;
    return true;
}

// An index value must be a whole number that fits a signed 32-bit integer.
bool wholeIndex(double value) {
    return std::isfinite(value) && value == std::trunc(value) && value >= -2147483648.0 &&
           value <= 2147483647.0;
}

// Indices and weights of a neighbours record both fill row `home`; a value
// of any other record means the lists are short or out of order.
bool atHomeRecord(p_ply_argument argument) {
    long instance = 0;
    ply_get_argument_element(argument, nullptr, &instance);
    if (instance == home) return true;
    noteFault("neighbours record %ld is not a list of three cells followed by its weights",
              static_cast<long>(home));
    return false;
}

// A list's length entry: every list the reader places must hold three values.
int shortList(p_ply_argument argument, const char *what) {
    double length = ply_get_argument_value(argument);
    if (length < 3) {
        long instance = 0;
        ply_get_argument_element(argument, nullptr, &instance);
        noteFault("%s %ld has a list of %g entries where three are needed", what, instance, length);
    }
    return 1;
}

// The activator weights fill the row that the indices and the weights of the
// same record filled, so the neighbours element must declare vertex_indices,
// diffusion_weighting and activator_weighting in that order.
void checkActivatorOrder(p_ply ply) {
    p_ply_element element = nullptr;
    while ((element = ply_get_next_element(ply, element)) != nullptr) {
        const char *name = nullptr;
        ply_get_element_info(element, &name, nullptr);
        if (std::strcmp(name, "neighbours") == 0) break;
    }
    int position[3] = {-1, -1, -1};
    const char *const lists[3] = {"vertex_indices", "diffusion_weighting", "activator_weighting"};
    p_ply_property property = nullptr;
    for (int at = 0; element && (property = ply_get_next_property(element, property)); ++at) {
        const char *name = nullptr;
        ply_get_property_info(property, &name, nullptr, nullptr, nullptr);
        for (int k = 0; k < 3; ++k)
            if (std::strcmp(name, lists[k]) == 0 && position[k] < 0) position[k] = at;
    }
    if (position[0] < 0 || position[1] < 0)
        noteFault("the neighbours element has activator_weighting without %s before it",
                  position[0] < 0 ? "vertex_indices" : "diffusion_weighting");
    else if (!(position[0] < position[1] && position[1] < position[2]))
        noteFault("the neighbours element declares activator_weighting before %s; it must "
                  "follow vertex_indices and diffusion_weighting",
                  position[2] < position[0] ? "vertex_indices" : "diffusion_weighting");
}

}  // namespace

int vertex_cb(p_ply_argument argument) {
    long last = 0;
    p_ply_property property = nullptr;
    ply_get_argument_user_data(argument, nullptr, &last);
    ply_get_argument_property(argument, &property, nullptr, nullptr);
    ply_get_property_info(property, nullptr, &vertex_t, nullptr, nullptr);
    if (!inVertexOrder(argument, property)) return 1;
    if (vertex < nvertices && axis < 3) {
        float v = static_cast<float>(ply_get_argument_value(argument));
        vertices[vertex][axis] = v;
        if (v > maxv) maxv = v;
        if (v < minv) minv = v;
    }
    ++axis;
    if (last == 1) {
        ++vertex;
        axis = 0;
    }
    return 1;
}

int normal_cb(p_ply_argument argument) {
    long last = 0;
    p_ply_property property = nullptr;
    ply_get_argument_user_data(argument, nullptr, &last);
    ply_get_argument_property(argument, &property, nullptr, nullptr);
    if (!inVertexOrder(argument, property)) return 1;
    // The record's "z" has already advanced `vertex`, hence the row before it.
    if (vertex >= 1 && vertex <= nvertices && axis < 3)
        normals[vertex - 1][axis] = static_cast<float>(ply_get_argument_value(argument));
    ++axis;
    if (last == 1) axis = 0;
    return 1;
}

int face_cb(p_ply_argument argument) {
    p_ply_property property = nullptr;
    long length = 0, index = 0, instance = 0;
    ply_get_argument_property(argument, &property, &length, &index);
    ply_get_property_info(property, nullptr, nullptr, &face_length_t, &face_value_t);
    if (index < 0) return shortList(argument, "face");
    if (index > 2) return polygon_corner_cb(argument);
    ply_get_argument_element(argument, nullptr, &instance);
    double value = ply_get_argument_value(argument);
    if (instance != face) {
        noteFault("face %ld has fewer than three corners", static_cast<long>(face));
        return 1;
    }
    if (!wholeIndex(value)) {
        noteFault("face %ld names vertex %g, which is not a whole 32-bit number", instance, value);
        return 1;
    }
    if (face < nfaces && fvertex < 3) faces[face][fvertex] = static_cast<int>(value);
    ++fvertex;
    if (index == 2) {
        ++face;
        fvertex = 0;
    }
    return 1;
}

int neighbours_cb(p_ply_argument argument) {
    long index = 0;
    ply_get_argument_property(argument, nullptr, nullptr, &index);
    if (index < 0) return shortList(argument, "neighbours record");
    if (index > 2 || !atHomeRecord(argument)) return 1;
    double value = ply_get_argument_value(argument);
    if (!wholeIndex(value)) {
        noteFault("cell %ld names neighbour %g, which is not a whole 32-bit number",
                  static_cast<long>(home), value);
        return 1;
    }
    if (home < nfaces && neighb < 3) neighbours[home][neighb] = static_cast<int>(value);
    ++neighb;
    if (index == 2) {
        if (plyHasDiff == 0) ++home;
        neighb = 0;
    }
    return 1;
}

int diffusion_cb(p_ply_argument argument) {
    long index = 0;
    ply_get_argument_property(argument, nullptr, nullptr, &index);
    if (index < 0) return shortList(argument, "weights of neighbours record");
    if (index > 2 || !atHomeRecord(argument)) return 1;
    if (home < nfaces && neighb < 3)
        diffusion[home][neighb] = static_cast<float>(ply_get_argument_value(argument));
    ++neighb;
    if (index == 2) {
        // A record with activator weights ends after them.
        if (plyHasGDiff == 0) ++home;
        neighb = 0;
    }
    return 1;
}

int activator_cb(p_ply_argument argument) {
    long index = 0;
    ply_get_argument_property(argument, nullptr, nullptr, &index);
    if (index < 0) {
        // Our own list: exactly one weight per neighbour slot.
        const double length = ply_get_argument_value(argument);
        if (length != 3) {
            long instance = 0;
            ply_get_argument_element(argument, nullptr, &instance);
            noteFault("cell %ld has %g activator weights where three are needed", instance, length);
        }
        return 1;
    }
    if (index > 2 || !atHomeRecord(argument)) return 1;
    if (home < nfaces && neighb < 3)
        gdiffusion[home][neighb] = static_cast<float>(ply_get_argument_value(argument));
    ++neighb;
    if (index == 2) {
        ++home;
        neighb = 0;
    }
    return 1;
}

void readPLY() {
    p_ply ply = ply_open(filename, nullptr, 0, nullptr);
    if (ply == nullptr || !ply_read_header(ply)) {
        std::printf("Error opening PLY file or reading header.\n");
        if (ply != nullptr) ply_close(ply);
        std::exit(1);
    }

    nvertices = static_cast<int>(ply_set_read_cb(ply, "vertex", "x", vertex_cb, nullptr, 0));
    long ycount = ply_set_read_cb(ply, "vertex", "y", vertex_cb, nullptr, 0);
    long zcount = ply_set_read_cb(ply, "vertex", "z", vertex_cb, nullptr, 1);
    if (ply_set_read_cb(ply, "vertex", "xnorm", normal_cb, nullptr, 0)) {
        std::printf("This PLY file defines normals to vertices. Good work.\n");
        plyHasNormals = 1;
    }
    long ynorm = ply_set_read_cb(ply, "vertex", "ynorm", normal_cb, nullptr, 0);
    long znorm = ply_set_read_cb(ply, "vertex", "znorm", normal_cb, nullptr, 1);
    nfaces = static_cast<int>(ply_set_read_cb(ply, "face", "vertex_indices", face_cb, nullptr, 0));
    if (nfaces == 0)
        nfaces = static_cast<int>(ply_set_read_cb(ply, "face", "vertex_index", face_cb, nullptr, 0));
    neighbourRecords = ply_set_read_cb(ply, "neighbours", "vertex_indices", neighbours_cb, nullptr, 0);
    if (neighbourRecords) {
        std::printf("The PLY file contains neighbour data. Hoorah!\n");
        plyHasNeighbs = 1;
    }
    if (ply_set_read_cb(ply, "neighbours", "diffusion_weighting", diffusion_cb, nullptr, 0))
        plyHasDiff = 1;
    if (ply_set_read_cb(ply, "neighbours", "activator_weighting", activator_cb, nullptr, 0)) {
        plyHasGDiff = 1;
        checkActivatorOrder(ply);
    }

    // Coordinates and normals are placed by position within the record.
    bool anyNormal = plyHasNormals || ynorm || znorm;
    vertexSlots = anyNormal ? 6 : 3;
    if (nvertices == 0 && (ycount || zcount || anyNormal))
        noteFault("the vertex element has no \"x\" property");

    std::printf("Vertices: %ld\nFaces: %ld\n", static_cast<long>(nvertices),
                static_cast<long>(nfaces));
    allocStore();
    if (plyHasGDiff) allocGDiffusion();

    if (!ply_read(ply)) {
        std::printf("Error extracting vertices.\n");
        ply_close(ply);
        std::exit(1);
    }
    ply_close(ply);
    view = maxv - minv;
    checkMesh();
    cutPolygonFaces();
}

void checkMesh() {
    if (fault[0] == '\0' && vrecord >= 0 && vpos != vertexSlots)
        incompleteVertex(vrecord);
    if (fault[0] != '\0') stop("%s.", fault);
    if (face != nfaces)
        stop("face %d has fewer than three corners.", face);
    if (plyHasNeighbs) {
        if (neighbourRecords != nfaces)
            stop("the neighbours element has %ld records for %d faces.", neighbourRecords, nfaces);
        if (home != nfaces) stop("neighbours record %d has fewer than three cells.", home);
    }
    for (int i = 0; i < nvertices; ++i)
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(vertices[i][k]))
                stop("vertex %d has coordinate %g, which is not a finite number.", i,
                     static_cast<double>(vertices[i][k]));
            if (plyHasNormals && !std::isfinite(normals[i][k]))
                stop("vertex %d has normal component %g, which is not a finite number.", i,
                     static_cast<double>(normals[i][k]));
        }
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            int v = faces[i][k];
            if (v < 0 || v >= nvertices)
                stop("face %d names vertex %d in a mesh of %d vertices.", i, v, nvertices);
            if (!plyHasNeighbs) continue;
            int c = neighbours[i][k];
            if (c < 0 || c >= nfaces)
                stop("cell %d names neighbour %d in a mesh of %d cells.", i, c, nfaces);
            if (plyHasDiff && !std::isfinite(diffusion[i][k]))
                stop("cell %d has diffusion weight %g, which is not a finite number.", i,
                     static_cast<double>(diffusion[i][k]));
            if (plyHasGDiff && !std::isfinite(gdiffusion[i][k]))
                stop("cell %d has activator weight %g, which is not a finite number.", i,
                     static_cast<double>(gdiffusion[i][k]));
        }
}
