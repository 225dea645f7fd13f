// The pattern export: every cell's level, as text, to a file named on the
// console.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/replace.h"
#include "base/targets.h"
#include "mesh/store.h"
#include "rd/rd.h"

namespace {

// A name this long cannot be opened on this system, so it is not kept whole.
constexpr std::size_t kLongestPath = PATH_MAX;

// The number of the error that just happened.
int lastError() { return errno != 0 ? errno : EIO; }

// Writes the header and every level; returns 0 or the first error's number.
int writePattern(std::FILE *f) {
    const char *mesh = plyHasNeighbs && plyHasNormals ? filename : nbsfile;
    if (std::fprintf(f, "%s\n", mesh != nullptr ? mesh : "") < 0) return lastError();
    for (int i = 0; i < nfaces; ++i)
        if (std::fprintf(f, "%f\n", static_cast<double>(activator[i])) < 0) return lastError();
    if (std::fflush(f) != 0) return lastError();
    return 0;
}

// Writes the pattern to an opened destination and puts the file in place;
// returns 0 or the first error's number.
int completePattern(WholeStream &d) {
    return closeWholeStream(d, writePattern(d.file));
}

}  // namespace

int writeConc(const char *path) {
    WholeStream d;
    if (!openWholeStream(path, d)) return lastError();
    return completePattern(d);
}

void outputConc() {
    std::printf("Enter filename for pattern export:\n\t");

    // The next whitespace-delimited word; the character after it stays unread
    // for the next console read.
    int c;
    do c = std::getchar();
    while (c != EOF && std::isspace(c));
    if (c == EOF) {
        std::printf("No file name given (end of input): nothing exported.\n");
        return;
    }
    std::string name;
    bool unopenable = false;  // too long for a path, or holding a zero byte
    while (c != EOF && !std::isspace(c)) {
        if (c == '\0' || name.size() >= kLongestPath)
            unopenable = true;
        else
            name.push_back(static_cast<char>(c));
        c = std::getchar();
    }
    if (c != EOF) std::ungetc(c, stdin);

    // The mesh of the run, or its augmented file, is never written over.
    const char *mesh = nullptr;
    if (!unopenable && filename != nullptr && sameFile(name, filename))
        mesh = "the mesh";
    else if (!unopenable && nbsfile != nullptr && sameFile(name, nbsfile))
        mesh = "the augmented mesh file";
    if (mesh != nullptr) {
        std::printf("Not exported: %s is %s of this run; name another file.\n", name.c_str(), mesh);
        return;
    }

    WholeStream d;
    if (unopenable || !openWholeStream(name.c_str(), d)) {
        std::printf("Error writing to file pattern.cnc.\n");
        return;
    }
    std::printf("Exporting concentration levels to %s... ", name.c_str());

    const int err = completePattern(d);
    if (err != 0) {
        std::printf("Error writing to file %s: %s.\n", name.c_str(), std::strerror(err));
        return;
    }
    std::printf("Done\n");
}
