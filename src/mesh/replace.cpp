/*
 * Swaps a file's content in one step by building the new version under a temporary name and
 * renaming it over the old one. replaceWhole drives the sequence: it resolves a symbolic link,
 * creates the temporary file, writes the bytes and hands over to putInPlace. The step that fails
 * removes the temporary file, and failures travel as errno values, so clean-up must not overwrite
 * them.
 */
#include "mesh/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// The folder is the target's own because rename cannot cross file systems. "out/a.ply" gives
// "out/.a.ply.XXXXXX", whose six X's mkstemp replaces.
std::string tempBeside(const char *target) {
    const std::string path = target;
    const std::size_t slash = path.rfind('/');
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
        mode = st.st_mode & 07777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the new file stays ours.
        }
    } else {
        // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // The mode is set after fchown because a change of owner may clear the set-user-ID and
    // set-group-ID bits.
    if (fchmod(fd, mode) != 0) {
        // close and unlink can change errno, which the caller reads when it gets an empty string.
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
    // An error number of 0 would read as success, hence EIO as the stand-by.
    if (fd < 0 || fsync(fd) != 0) err = errno != 0 ? errno : EIO;
    if (fd >= 0) close(fd);
    if (err == 0 && std::rename(temp.c_str(), target) != 0) err = errno != 0 ? errno : EIO;
    if (err != 0) unlink(temp.c_str());
    return err;
}

std::string replacedFile(const char *target) {
    std::string path = target;
    struct stat st;
    if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode))
        if (char *real = realpath(target, nullptr)) {
            path = real;
            std::free(real);
        }
    return path;
}

int replaceWhole(const char *target, const std::string &bytes) {
    const std::string path = replacedFile(target);
    const std::string temp = tempBeside(path.c_str());
    if (temp.empty()) return errno != 0 ? errno : EIO;
    int err = 0;
    const int fd = open(temp.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) err = errno != 0 ? errno : EIO;
    for (std::size_t done = 0; err == 0 && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno != 0 ? errno : EIO;
        } else {
            // write may take fewer bytes than it was offered, so the next round continues from
            // `done`.
            done += static_cast<std::size_t>(n);
        }
    }
    // close can report a write error that was held back; an earlier error takes precedence.
    if (fd >= 0 && close(fd) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    if (err != 0) {
        unlink(temp.c_str());
        return err;
    }
    return putInPlace(temp, path.c_str());
}
