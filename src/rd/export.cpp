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

#include "fileio/replace.h"
#include "mesh/store.h"
#include "rd/rd.h"

namespace {

// A name this long cannot be opened on this system, so it is not kept whole.
constexpr std::size_t kLongestPath = PATH_MAX;

// Where the pattern goes. An existing regular file is replaced by a complete
// copy written beside it and renamed over it, so an export that fails half-way
// leaves the old file as it was; a new file is removed again when its export
// fails; anything else (a device, a pipe) is written directly.
struct Destination {
    std::FILE *file = nullptr;
    std::string temp;      // the copy being written, when it replaces a file
    std::string target;    // the file it replaces
    bool created = false;  // a new file, removed when the export fails
};

Destination openDestination(const std::string &name) {
    Destination d;
    struct stat st;
    if (stat(name.c_str(), &st) != 0) {
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return d;
        d.file = fdopen(fd, "w");
        if (d.file == nullptr) {
            close(fd);
            unlink(name.c_str());
            return d;
        }
        d.created = true;
        return d;
    }
    if (!S_ISREG(st.st_mode)) {
        d.file = std::fopen(name.c_str(), "w");
        return d;
    }
    // Replace the file a link leads to, not the link, and only a file we may
    // write.
    d.target = name;
    if (char *real = realpath(name.c_str(), nullptr)) {
        d.target = real;
        std::free(real);
    }
    if (access(d.target.c_str(), W_OK) != 0) return d;
    const std::string temp = tempBeside(d.target.c_str());
    if (temp.empty()) return d;
    d.file = std::fopen(temp.c_str(), "w");
    if (d.file == nullptr) {
        unlink(temp.c_str());
        return d;
    }
    d.temp = temp;
    return d;
}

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
int completePattern(Destination &d, const std::string &name) {
    int err = writePattern(d.file);
    if (std::fclose(d.file) != 0 && err == 0) err = lastError();
    if (!d.temp.empty()) {
        if (err != 0)
            unlink(d.temp.c_str());
        else
            err = putInPlace(d.temp, d.target.c_str());
    } else if (d.created && err != 0) {
        unlink(name.c_str());
    }
    return err;
}

}  // namespace

int writeConc(const char *path) {
    Destination d = openDestination(path);
    if (d.file == nullptr) return lastError();
    return completePattern(d, path);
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

    Destination d;
    if (!unopenable) d = openDestination(name);
    if (d.file == nullptr) {
        std::printf("Error writing to file pattern.cnc.\n");
        return;
    }
    std::printf("Exporting concentration levels to %s... ", name.c_str());

    const int err = completePattern(d, name);
    if (err != 0) {
        std::printf("Error writing to file %s: %s.\n", name.c_str(), std::strerror(err));
        return;
    }
    std::printf("Done\n");
}
