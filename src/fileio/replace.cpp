/*
 * Builds new content in a hidden temporary file in the target's folder, then renames it over the
 * target. A writer gets the path from tempBeside, fills and closes the file, and hands it to
 * putInPlace. openWholeStream may instead write directly; the names it leaves in WholeStream tell
 * closeWholeStream what to rename or remove.
 */
#include "fileio/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string tempBeside(const char *target) {
    const std::string path = target;
    const std::size_t slash = path.rfind('/');
    // For "out/mesh.ply" the slash is at 3, giving the folder "out" and the template
    // "out/.mesh.ply.XXXXXX", whose X's mkstemp replaces. Sharing the folder keeps the later
    // rename within one file system.
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is cut short so that the suffix fits any file system's limit.
    std::string temp = dir + "/." + base.substr(0, 200) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return std::string();

    // mkstemp makes the file private: give it the target's mode, or the mode a
    // new file gets.
    struct stat st;
    mode_t mode;
    if (stat(target, &st) == 0) {
        // The mask drops the file type bits. The mode is applied after the owner, because a change
        // of owner can clear the set-user-ID and set-group-ID bits.
        mode = st.st_mode & 07777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the new file stays ours.
        }
    } else {
        // umask can be read only by setting it, so the old value is put straight back. A mask of
        // 022 gives 0666 & ~022 = 0644.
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
    // Synced before the rename, so that the target's name does not come to stand for content not
    // yet on the disk. EIO replaces a zero errno, since returning 0 would mean success.
    if (fd < 0 || fsync(fd) != 0) err = errno != 0 ? errno : EIO;
    if (fd >= 0) close(fd);
    if (err == 0 && std::rename(temp.c_str(), target) != 0) err = errno != 0 ? errno : EIO;
    if (err != 0) unlink(temp.c_str());
    return err;
}

bool replaceWhole(const char *target,
                  const std::function<bool(const char *temp, std::string &why)> &fill,
                  std::string &why) {
    errno = 0;
    const std::string temp = tempBeside(target);
    if (temp.empty()) {
        why = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (!fill(temp.c_str(), why)) {
        unlink(temp.c_str());
        return false;
    }
    // On failure putInPlace has already removed the temporary file.
    if (const int err = putInPlace(temp, target)) {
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
                reason = std::strerror(errno != 0 ? errno : EIO);
                return false;
            }
            bool ok = fill(f, reason);
            if (ok && std::fflush(f) != 0) {
                reason = std::strerror(errno != 0 ? errno : EIO);
                ok = false;
            }
            // fclose comes first in the test so that the stream is closed after a failure too; the
            // earlier reason is kept.
            if (std::fclose(f) != 0 && ok) {
                reason = std::strerror(errno != 0 ? errno : EIO);
                ok = false;
            }
            return ok;
        },
        why);
}

int writeWhole(const std::string &target, const std::string &bytes) {
    const std::string temp = tempBeside(target.c_str());
    if (temp.empty()) return errno != 0 ? errno : EIO;
    int err = 0;
    std::FILE *f = std::fopen(temp.c_str(), "w");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fflush(f) != 0)
        err = errno != 0 ? errno : EIO;
    if (f != nullptr && std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    if (err != 0) {
        unlink(temp.c_str());
        return err;
    }
    return putInPlace(temp, target.c_str());
}

bool openWholeStream(const char *target, WholeStream &d) {
    d = WholeStream();
    struct stat st;
    if (stat(target, &st) != 0) {
        // O_EXCL refuses a name that has appeared since the stat, or a link that leads nowhere, so
        // a file removed on failure is one created here.
        const int fd = open(target, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return false;
        d.file = fdopen(fd, "w");
        if (d.file == nullptr) {
            const int err = errno;
            close(fd);
            unlink(target);
            errno = err;
            return false;
        }
        d.created = target;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        // With temp and created both empty, closeWholeStream just closes the stream.
        d.file = std::fopen(target, "w");
        return d.file != nullptr;
    }
    // Replace the file a link leads to, not the link, and only a file we may
    // write.
    d.target = target;
    if (char *real = realpath(target, nullptr)) {
        d.target = real;
        std::free(real);
    }
    // A rename needs write permission on the folder, not the file, so without this check a
    // read-only file would be replaced.
    if (access(d.target.c_str(), W_OK) != 0) return false;
    const std::string temp = tempBeside(d.target.c_str());
    if (temp.empty()) return false;
    d.file = std::fopen(temp.c_str(), "w");
    if (d.file == nullptr) {
        const int err = errno;
        unlink(temp.c_str());
        errno = err;
        return false;
    }
    d.temp = temp;
    return true;
}

// Call once for each successful openWholeStream: d.file goes to fclose unchecked. An error passed
// in outranks one from closing, and either keeps the copy from replacing the target.
int closeWholeStream(WholeStream &d, int err) {
    if (std::fclose(d.file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    d.file = nullptr;
    if (!d.temp.empty()) {
        if (err != 0)
            unlink(d.temp.c_str());
        else
            err = putInPlace(d.temp, d.target.c_str());
    } else if (!d.created.empty() && err != 0) {
        unlink(d.created.c_str());
    }
    return err;
}
