// The import's dispatch: a file goes to our PLY library or to assimp, and
// what they gathered is welded into one surface.
#include "prep/import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "mesh/names.h"
#include "mesh/names.h"
#include "prep/import_parts.h"

using namespace prepimport;

namespace {

bool importInto(const char *path, Surface &out, ImportReport &report, std::string &error) {
    report = ImportReport{};
    error.clear();
    // Opened here first so that a missing or unreadable file gets the system's
    // reason, whichever reader it would have gone to.
    errno = 0;
    std::FILE *f = std::fopen(path, "rb");
    if (f != nullptr) {
        char byte;
        if (std::fread(&byte, 1, 1, f) != 1 && std::ferror(f)) {
            const int err = errno;
            std::fclose(f);
            error = fileLine(path, std::string("it cannot be read (") + std::strerror(err) + ")");
            return false;
        }
        std::fclose(f);
    } else {
        error = fileLine(path, std::string("it cannot be opened (") +
                                   (errno != 0 ? std::strerror(errno) : "unknown reason") + ")");
        return false;
    }

    // A file named as PLY is read as PLY or refused, never guessed at by
    // another reader: the stripe programs read it so too.
    if (std::string fault = plyNameFault(path); !fault.empty()) {
        error = fault;
        return false;
    }

    Gathered g;
    try {
#ifdef ZORVIK_IMPORT_IN_PROCESS
        // The fuzzing build reads in the process, so that the fuzzer sees
        // the crashes and the code the read runs.
        const auto readByAssimp = importAssimp;
#else
        const auto readByAssimp = importAssimpApart;
#endif
        const bool read = hasPlyMagic(path) ? importPly(path, g, report, error)
                                            : readByAssimp(path, g, report, error);
        if (!read) return false;
        if (g.triangles.empty()) {
            error = fileLine(path, report.skipped > 0 || report.pointsBefore > 0
                                       ? "it holds no triangles, only points or lines"
                                       : "it holds no triangles");
            return false;
        }
        weld(g, out, report);
    } catch (const std::bad_alloc &) {
        error = fileLine(path, "there is not enough memory to import it");
        return false;
    } catch (const std::exception &e) {
        error = fileLine(path, std::string("it cannot be read as a mesh: ") + e.what());
        return false;
    }
    return true;
}

}  // namespace

bool importSurface(const char *path, Surface &out, ImportReport &report, std::string &error) {
    const bool done = importInto(path, out, report, error);
    // Every refusal reads as a sentence, whether or not assimp's reason ends one.
    if (!done && (error.empty() || error.back() != '.')) error += '.';
    return done;
}
