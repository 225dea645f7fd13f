// zorvik-shape's input: the mesh in the stripe programs' cell order and the
// pattern export.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/stat.h>

#include "prep/import.h"
#include "bridge/load.h"
#include "prep/repair.h"
#include "shape/shape.h"

// Loads the two inputs of the shaping step, refusing with one sentence in `error` when either
// cannot be used. The mesh has to be read first, because its triangle count is what the pattern's
// levels are counted against. Level i of the pattern belongs to triangle i, so the mesh goes
// through the import and then the numbering step before anything is matched to it. The held-level
// test is an exact comparison: 254.9 is an ordinary level.
bool readShapeMesh(const char *path, Surface &out, std::string &format, std::string &error) {
    struct stat st;
    if (stat(path, &st) != 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::string("cannot read ") + path + ": it is a folder";
        return false;
    }
    // The numbering below needs to know this: a PLY file keeps its triangles as they stand, while
    // other formats are repaired first.
    const bool ply = readsAsPly(path);
    if (error = plyNameFault(path); !error.empty()) return false;
    ImportReport report;
    if (!importSurface(path, out, report, error)) return false;
    format = report.format;
    // The pattern's levels follow the cells as zorvik and zorvik-batch number them.
    RepairCounts counts;
    if (!numberAsZorvik(out, ply, counts, error)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}

bool heldLevel(double level) { return level == 0 || level == 255; }

namespace {

// Quotes a line for an error message: cut after 40 bytes, with control characters shown as ? so
// the message stays on one line.
std::string shown(const std::string &text) {
    std::string s = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return "\"" + s + "\"";
}

}  // namespace

bool readPattern(const char *path, long cells, PatternFile &out, std::string &error) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    out = PatternFile{};
    out.levels.reserve(static_cast<std::size_t>(cells > 0 ? cells : 0));
    std::string line;
    long lineNumber = 0, count = 0;
    bool ok = true, first = true;
    int c = 0;
    while (ok && c != EOF) {
        line.clear();
        // At most 4096 characters are kept, so a file without line ends cannot fill the memory.
        // The rest of the line is still read, which keeps lineNumber right.
        while ((c = std::fgetc(f)) != EOF && c != '\n')
            if (line.size() < 4096) line.push_back(static_cast<char>(c));
        // A file that ends in a line end gives one last empty read, which is no line.
        if (c == EOF && line.empty()) break;
        ++lineNumber;
        if (first) {
            out.meshName = line;
            if (!out.meshName.empty() && out.meshName.back() == '\r') out.meshName.pop_back();
            first = false;
            continue;
        }
        const char *s = line.c_str();
        while (*s == ' ' || *s == '\t' || *s == '\r') ++s;
        if (*s == '\0') continue;
        char *end = nullptr;
        errno = 0;
        const double v = std::strtod(s, &end);
        const char *rest = end;
        while (rest != nullptr && (*rest == ' ' || *rest == '\t' || *rest == '\r')) ++rest;
        // Refused here: no number at all, text after it as in "0.5 0.6", nan, inf or 1e999 (strtod
        // makes it infinite), and a line that reached the 4096 limit, whose end may be lost. 1e39
        // passes, being finite as a double, and is caught by the range check below.
        if (end == s || *rest != '\0' || !std::isfinite(v) || line.size() >= 4096) {
            error = std::string(path) + ", line " + std::to_string(lineNumber) + ": " + shown(line) +
                    " is not a level (a finite number)";
            ok = false;
            break;
        }
        ++count;
        // zorvik's levels are single-precision: one past that range was
        // never grown, and would overflow the field's sums into NaN points.
        if (std::fabs(v) > std::numeric_limits<float>::max()) {
            char range[96];
            std::snprintf(range, sizeof range, "within +-%g (a grown pattern's bands lie near 0 to a few, ",
                          static_cast<double>(std::numeric_limits<float>::max()));
            error = std::string(path) + ", line " + std::to_string(lineNumber) + " (cell " +
                    std::to_string(count - 1) + "): the level " + shown(line) +
                    " is beyond any zorvik grows: its levels are single-precision numbers, " + range +
                    "held initiators at 0 or 255)";
            ok = false;
            break;
        }
        // Past the cells' count only the count goes on, for the message.
        if (count <= cells) out.levels.push_back(v);
    }
    // A folder can be opened on Linux and fails only when read. Without this check a read error
    // would pass for the end of the file.
    if (ok && std::ferror(f)) {
        error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        ok = false;
    }
    std::fclose(f);
    if (!ok) return false;
    if (first) {
        error = std::string(path) + " is empty: a pattern export starts with the mesh's name, then one "
                "level per cell";
        return false;
    }
    if (count != cells) {
        error = std::string(path) + " holds " + std::to_string(count) + " level" +
                (count == 1 ? "" : "s") + ", but the mesh has " + std::to_string(cells) +
                " cells: it was grown on another mesh, or cut short";
        return false;
    }
    return true;
}
