/*
 * Lays out a scene as binary STL in one string: header, triangle count, then the bodies' triangles
 * one after another.
 */
#include "meshio/stl.h"

#include <cmath>
#include <cstring>

#include "surface/vec3.h"

namespace {

void putFloat(std::string &out, double v) {
    const float f = static_cast<float>(v);
    char b[4];
    std::memcpy(b, &f, 4);  // the machine is little-endian, as the format
    out.append(b, 4);
}

}  // namespace

std::string stlBytes(const Scene &scene) {
    std::string out(80, ' ');
    const char title[] = "binary STL written by zorvik-shape";
    // Copied without its terminator; the rest of the 80 bytes stay spaces. The title must not
    // start with "solid", by which many readers recognise text STL.
    std::memcpy(out.data(), title, sizeof title - 1);
    std::uint32_t count = 0;
    for (const Body &b : scene.bodies) count += static_cast<std::uint32_t>(b.surface->triangles.size());
    char c[4];
    std::memcpy(c, &count, 4);
    out.append(c, 4);
    // 84 is the header plus the 4-byte count; 50 is twelve 4-byte floats plus 2 attribute bytes.
    // Two triangles make 184 bytes.
    out.reserve(84 + 50 * static_cast<std::size_t>(count));
    for (const Body &b : scene.bodies) {
        const Surface &s = *b.surface;
        for (const auto &t : s.triangles) {
            const auto &p = s.points[static_cast<std::size_t>(t[0])];
            const auto &q = s.points[static_cast<std::size_t>(t[1])];
            const auto &r = s.points[static_cast<std::size_t>(t[2])];
            for (double x : unitByDivision(triangleNormal(p, q, r))) putFloat(out, x);
            for (const auto *corner : {&p, &q, &r})
                for (int k = 0; k < 3; ++k) putFloat(out, (*corner)[static_cast<std::size_t>(k)]);
            out.append(2, '\0');
        }
    }
    return out;
}
