/*
 * Brings the mesh named by `filename` into the store and tells the user what was done to it. A PLY
 * file goes straight to readPLY; any other passes through importSurface, repairSurface and
 * storeSurface in turn, sharing one Surface that each step takes over from the last. The two
 * describe functions turn the counts of the first two steps into the printed lines. A failure on
 * the import path ends the process through stop, so later steps can rely on the earlier ones.
 */
#include "prep/load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mesh/reader.h"
#include "mesh/store.h"
#include "mesh/surface_store.h"

namespace {

// Only 1 takes the singular, so zero reads as "0 triangles".
std::string count(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Does not return, which is why loadAnyMesh has no return after calling it. The line goes to
// standard output.
void stop(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::exit(1);
}

}  // namespace

// The cut and left-out parts appear only when their counts are above zero. One quad cut in two
// reads "1 mesh, 2 triangles (1 polygon cut), 4 points welded into 4."
std::string describeImport(const char *path, const ImportReport &report) {
    std::string line = std::string("Imported ") + path + " as " + report.format + ": " +
                       count(report.meshes, "mesh", "meshes") + ", " +
                       count(report.triangles, "triangle", "triangles");
    if (report.polygons > 0) line += " (" + count(report.polygons, "polygon", "polygons") + " cut)";
    if (report.skipped > 0) line += ", " + count(report.skipped, "point or line", "points and lines") + " left out";
    line += ", " + count(report.pointsBefore, "point", "points") + " welded into " +
            std::to_string(report.pointsAfter) + ".\n";
    return line;
}

std::string describeRepair(const RepairCounts &c) {
    std::string parts;
    // Skips zero counts and puts "; " only between parts, as in "dropped 2 triangles of zero area;
    // added 1 point".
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
    add(c.componentsDropped,
        "dropped " + count(c.componentsDropped, "small component", "small components") + " (" +
            count(c.componentTriangles, "triangle", "triangles") + ")");
    return "Repair: " + (parts.empty() ? std::string("nothing to mend") : parts) + ".\n";
}

void loadAnyMesh() {
    if (readsAsPly(filename)) {
        readPLY();
        return;
    }
    Surface s;
    ImportReport report;
    std::string error;
    if (!importSurface(filename, s, report, error)) stop(error);
    std::printf("%s", describeImport(filename, report).c_str());
    // The repair of zorvik-prep --no-remesh: its default options.
    RepairCounts counts;
    if (!repairSurface(s, RepairOptions{}, counts, error)) {
        // The empty test must come first, as back() is undefined on an empty string.
        if (error.empty() || error.back() != '.') error += '.';
        stop(std::string("Error in ") + filename + ": " + error);
    }
    std::printf("%s", describeRepair(counts).c_str());
    const std::string nbs = derivedName(filename, DerivedFile::AugmentedOfImport);
    // The extra byte, zeroed by calloc, ends the string, since memcpy copies only the characters.
    // The buffer is not freed here: `nbsfile` goes on pointing to it.
    nbsfile = static_cast<char *>(std::calloc(nbs.size() + 1, 1));
    if (nbsfile == nullptr) stop("Cannot allocate memory for the augmented mesh path.");
    std::memcpy(nbsfile, nbs.c_str(), nbs.size());
    storeSurface(s);
}
