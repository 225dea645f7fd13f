/*
 * Turns the counts of an import and a repair into text; nothing is printed here, each function
 * returns its text with the line ends included. The import and repair sentences are joined piece
 * by piece, so a part with nothing to tell can be left out. The centring line and the report rows
 * go through one printf-style helper with a fixed pattern, so their zeros are shown.
 */
#include "prep/describe.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Only exactly 1 takes the singular, so 0 gives "0 meshes".
std::string count(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The attribute lets the compiler check the arguments against the pattern; it sits on a separate
// declaration because GCC refuses it on a definition.
std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    // Holds 1023 characters and the terminator; vsnprintf cuts a longer text there.
    char line[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return line;
}

}  // namespace

std::string describeImport(const char *path, const ImportReport &report,
                           const std::string &augmented) {
    std::string line = std::string("Imported ") + path + " as " + report.format + ": " +
                       count(report.meshes, "mesh", "meshes") + ", " +
                       count(report.triangles, "triangle", "triangles");
    if (report.polygons > 0) line += " (" + count(report.polygons, "polygon", "polygons") + " cut)";
    if (report.skipped > 0) line += ", " + count(report.skipped, "point or line", "points and lines") + " left out";
    line += ", " + count(report.pointsBefore, "point", "points") + " welded into " +
            std::to_string(report.pointsAfter) + "; its augmented file is " + augmented + ".\n";
    return line;
}

// %g keeps six significant digits, so a shift of 1234567 reads 1.23457e+06.
std::string describeCentre(const std::array<double, 3> &shift) {
    // Adding zero prints a zero shift as 0, not -0.
    return format("Centred: moved by (%g, %g, %g) to put its middle where the view looks; "
                  "zorvik-prep --no-remesh --keep-position keeps its coordinates.\n",
                  shift[0] + 0.0, shift[1] + 0.0, shift[2] + 0.0);
}

std::string describeRepair(const RepairCounts &c) {
    std::string parts;
    // Drops a part whose count is 0 and puts "; " only between parts: 2 repeated corners and 1
    // turned triangle give "Repair: dropped 2 triangles with a repeated corner; turned 1
    // triangle."
    auto add = [&parts](long n, const std::string &text) {
        if (n == 0) return;
        parts += (parts.empty() ? "" : "; ") + text;
    };
    add(c.repeatedCorner, "dropped " + count(c.repeatedCorner, "triangle", "triangles") +
                              " with a repeated corner");
    add(c.zeroArea, "dropped " + count(c.zeroArea, "triangle", "triangles") + " of zero area");
    add(c.duplicate, "dropped " + count(c.duplicate, "duplicate triangle", "duplicate triangles"));
    add(c.nonManifoldEdges,
        "cut " + count(c.nonManifoldEdges, "non-manifold edge", "non-manifold edges"));
    add(c.nonManifoldVertices,
        "split " + count(c.nonManifoldVertices, "non-manifold corner", "non-manifold corners"));
    add(c.verticesAdded, "added " + count(c.verticesAdded, "point", "points"));
    add(c.reoriented, "turned " + count(c.reoriented, "triangle", "triangles"));
    // The number of components alone decides whether this part appears; their triangles are only a
    // detail in brackets.
    add(c.componentsDropped,
        "dropped " + count(c.componentsDropped, "small component", "small components") + " (" +
            count(c.componentTriangles, "triangle", "triangles") + ")");
    return "Repair: " + (parts.empty() ? std::string("nothing to mend") : parts) + ".\n";
}

std::string describeInputRow(const char *path, const ImportReport &imported) {
    // Variadic arguments cannot carry a std::string, hence c_str(); each %ld needs a long.
    return format("Input:   %s (%s: %ld mesh%s, %ld polygons cut into triangles, %ld points welded "
                  "into %ld)\n",
                  path, imported.format.c_str(), imported.meshes,
                  imported.meshes == 1 ? "" : "es", imported.polygons, imported.pointsBefore,
                  imported.pointsAfter);
}

std::string describeRepairRows(const RepairCounts &counts, double minShare) {
    // The arguments must follow the order of the conversions. minShare is a fraction: 0.01 prints
    // as "1%".
    return format("Repair:  dropped %ld triangles with a repeated corner, %ld of zero area, %ld "
                  "duplicate;\n"
                  "         cut %ld non-manifold edges, split %ld non-manifold corners (%ld points "
                  "added);\n"
                  "         turned %ld triangles; dropped %ld components (%ld triangles) below %g%% of "
                  "the area\n",
                  counts.repeatedCorner, counts.zeroArea, counts.duplicate, counts.nonManifoldEdges,
                  counts.nonManifoldVertices, counts.verticesAdded, counts.reoriented,
                  counts.componentsDropped, counts.componentTriangles, 100 * minShare);
}
