#include "base/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/interrupt.h"

namespace {

int lastError() { return errno != 0 ? errno : EIO; }

// The folder part of a path ("." for a bare name, "/" for a name in the root).
std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What a write of `target` meets once its links are followed.
enum class Kind { New, Regular, Folder, Direct };

Kind kindOf(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Kind::New;
    if (S_ISREG(st.st_mode)) return Kind::Regular;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Direct;
}

// Removes a fresh file and lets go of it.
void discard(const std::string &temp, int token) {
    unlink(temp.c_str());
    releaseOnInterrupt(token);
}

// Puts `temp` in place of `target` and lets go of it; returns 0 or the error.
int putHeld(const std::string &temp, int token, const std::string &target) {
    const int err = putInPlace(temp, target.c_str());
    releaseOnInterrupt(token);
    return err;
}

}  // namespace

bool followLinks(const char *target, std::string &path) {
    path = target;
    // As many links as the system itself follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), to.data(), to.size());
        if (n < 0) return false;
        to.resize(static_cast<std::size_t>(n));
        path = to.empty() || to[0] == '/' ? to : folderOf(path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

std::string tempBeside(const char *target) {
    const std::string path = target;
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is cut short so that the suffix fits any file system's limit.
    std::string temp = folderOf(path) + "/." + base.substr(0, 200) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return std::string();

    // mkstemp makes the file private: give it the target's mode, or the mode a
    // new file gets.
    struct stat st;
    mode_t mode;
    if (stat(target, &st) == 0) {
        mode = st.st_mode & 07777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the new file stays ours.
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        errno = err;
        return std::string();
    }
    close(fd);
    return temp;
}

int putInPlace(const std::string &temp, const char *target) {
    int err = 0;
    const int fd = open(temp.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) err = lastError();
    if (fd >= 0) close(fd);
    if (err == 0 && std::rename(temp.c_str(), target) != 0) err = lastError();
    if (err != 0) unlink(temp.c_str());
    return err;
}

bool replaceWhole(const char *target,
                  const std::function<bool(const char *temp, std::string &why)> &fill,
                  std::string &why) {
    errno = 0;
    std::string path;
    if (!followLinks(target, path)) {
        why = std::strerror(lastError());
        return false;
    }
    switch (kindOf(path)) {
    case Kind::Folder: why = std::strerror(EISDIR); return false;
    // A device or a pipe takes the content as it comes: there is no file to
    // replace, and renaming over it would put a file in its place.
    case Kind::Direct: return fill(path.c_str(), why);
    case Kind::Regular:
        if (access(path.c_str(), W_OK) != 0) {
            why = std::strerror(lastError());
            return false;
        }
        break;
    case Kind::New: break;
    }
    const std::string temp = tempBeside(path.c_str());
    if (temp.empty()) {
        why = std::strerror(lastError());
        return false;
    }
    const int token = removeOnInterrupt(temp);
    if (!fill(temp.c_str(), why)) {
        discard(temp, token);
        return false;
    }
    if (const int err = putHeld(temp, token, path)) {
        why = std::strerror(err);
        return false;
    }
    return true;
}

bool replaceWholeStream(const char *target,
                        const std::function<bool(std::FILE *out, std::string &why)> &fill,
                        std::string &why) {
    return replaceWhole(
        target,
        [&fill](const char *temp, std::string &reason) {
            errno = 0;
            std::FILE *f = std::fopen(temp, "wb");
            if (f == nullptr) {
                reason = std::strerror(lastError());
                return false;
            }
            bool ok = fill(f, reason);
            if (ok && std::fflush(f) != 0) {
                reason = std::strerror(lastError());
                ok = false;
            }
            if (std::fclose(f) != 0 && ok) {
                reason = std::strerror(lastError());
                ok = false;
            }
            return ok;
        },
        why);
}

int writeWhole(const std::string &target, const std::string &bytes) {
    std::string why;
    int err = 0;
    const bool written = replaceWholeStream(
        target.c_str(),
        [&bytes, &err](std::FILE *f, std::string &reason) {
            errno = 0;
            if (std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size()) return true;
            err = lastError();
            reason = std::strerror(err);
            return false;
        },
        why);
    if (written) return 0;
    return err != 0 ? err : errno != 0 ? errno : EIO;
}

bool openWholeStream(const char *target, WholeStream &d) {
    d = WholeStream();
    errno = 0;
    std::string path;
    if (!followLinks(target, path)) return false;
    switch (kindOf(path)) {
    case Kind::New: {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return false;
        d.token = removeOnInterrupt(path);
        d.file = fdopen(fd, "w");
        if (d.file == nullptr) {
            const int err = errno;
            close(fd);
            discard(path, d.token);
            d.token = -1;
            errno = err;
            return false;
        }
        d.created = path;
        return true;
    }
    case Kind::Folder: errno = EISDIR; return false;
    case Kind::Direct:
        d.file = std::fopen(path.c_str(), "w");
        return d.file != nullptr;
    case Kind::Regular: break;
    }
    // Replace the file a link leads to, not the link, and only a file we may
    // write.
    if (access(path.c_str(), W_OK) != 0) return false;
    const std::string temp = tempBeside(path.c_str());
    if (temp.empty()) return false;
    d.token = removeOnInterrupt(temp);
    d.file = std::fopen(temp.c_str(), "w");
    if (d.file == nullptr) {
        const int err = errno;
        discard(temp, d.token);
        d.token = -1;
        errno = err;
        return false;
    }
    d.target = path;
    d.temp = temp;
    return true;
}

int closeWholeStream(WholeStream &d, int err) {
    if (std::fclose(d.file) != 0 && err == 0) err = lastError();
    d.file = nullptr;
    if (!d.temp.empty()) {
        if (err != 0)
            discard(d.temp, d.token);
        else
            err = putHeld(d.temp, d.token, d.target);
    } else if (!d.created.empty()) {
        if (err != 0)
            discard(d.created, d.token);
        else
            releaseOnInterrupt(d.token);
    }
    d.token = -1;
    return err;
}
