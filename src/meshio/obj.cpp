/*
 * Writes a scene as OBJ text and its materials as MTL text. The two are tied together by material
 * name alone, so both functions must be given the same scene.
 */
#include "meshio/obj.h"

#include <cstdio>

std::string objBytes(const Scene &scene, const std::string &mtlName) {
    std::string out = "# written by zorvik-shape\nmtllib " + mtlName + "\n";
    // OBJ numbers points through the whole file. After a first body of 8 points the base is 9, and
    // triangle 0 1 2 of the second body becomes "f 9 10 11".
    long base = 1;
    for (const Body &b : scene.bodies) {
        const Compact c = compactBody(b);
        out += "o " + b.name + "\n";
        for (const auto &p : c.points) {
            out += "v ";
            appendFloat(out, p[0]);
            out += ' ';
            appendFloat(out, p[1]);
            out += ' ';
            appendFloat(out, p[2]);
            out += '\n';
        }
        for (std::size_t m = 0; m < scene.materials.size(); ++m) {
            bool used = false;
            for (std::size_t t = 0; t < c.triangles.size(); ++t) {
                if (materialOf(b, t) != static_cast<int>(m)) continue;
                // The material is named just before its first triangle in the body, so an unused
                // one leaves no line.
                if (!used) out += "usemtl " + scene.materials[m].name + "\n";
                used = true;
                out += "f " + std::to_string(base + c.triangles[t][0]) + ' ' +
                       std::to_string(base + c.triangles[t][1]) + ' ' +
                       std::to_string(base + c.triangles[t][2]) + '\n';
            }
        }
        base += static_cast<long>(c.points.size());
    }
    return out;
}

// Colours are only scaled, not made linear: a channel of 51 is written as 0.2000.
std::string mtlBytes(const Scene &scene) {
    std::string out = "# written by zorvik-shape\n";
    for (const Material &m : scene.materials) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "newmtl %s\nKa %.4f %.4f %.4f\nKd %.4f %.4f %.4f\nKs 0 0 0\nd 1\nillum 1\n\n",
                      m.name.c_str(), m.colour.r / 255.0, m.colour.g / 255.0, m.colour.b / 255.0,
                      m.colour.r / 255.0, m.colour.g / 255.0, m.colour.b / 255.0);
        out += text;
    }
    return out;
}
