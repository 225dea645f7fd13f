// The guarded read: assimp in a child process, whose answer comes back
// through a pipe.
#include "prep/import_parts.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>

#include "base/child.h"

namespace prepimport {

namespace {

constexpr double kLeastReadSeconds = 10;
constexpr double kReadSecondsPerMB = 1;

// What a read in a child process found, sent back through a pipe: this
// header, then the format's name, the reason of a refusal, the gathered points
// and triangles, as they lie in memory (both ends are the same program).
struct ReadHeader {
    std::uint64_t read, formatLength, errorLength, points, triangles;
    long counts[6];  // the report's counts, in their order
};

bool sendRead(int fd, bool read, const Gathered &g, const ImportReport &report,
              const std::string &error) {
    const ReadHeader h{read ? 1u : 0u,
                       report.format.size(),
                       error.size(),
                       g.points.size(),
                       g.triangles.size(),
                       {report.meshes, report.polygons, report.triangles, report.skipped,
                        report.pointsBefore, report.pointsAfter}};
    return writeAll(fd, &h, sizeof h) && writeAll(fd, report.format.data(), report.format.size()) &&
           writeAll(fd, error.data(), error.size()) &&
           writeAll(fd, g.points.data(), g.points.size() * sizeof(FloatPoint)) &&
           writeAll(fd, g.triangles.data(), g.triangles.size() * sizeof g.triangles[0]);
}

// Takes `size` bytes from the answer at `at`; false when it holds fewer.
bool take(const std::string &answer, std::size_t &at, void *data, std::size_t size) {
    if (answer.size() - at < size) return false;
    if (size > 0) std::memcpy(data, answer.data() + at, size);
    at += size;
    return true;
}

// Reads what sendRead sent; false when the answer is incomplete.
bool receiveRead(const std::string &answer, bool &read, Gathered &g, ImportReport &report,
                 std::string &error) {
    std::size_t at = 0;
    ReadHeader h{};
    if (!take(answer, at, &h, sizeof h)) return false;
    // The child is this program, but a header it did not finish is no cause
    // for a huge allocation: no count above what 2^31 corners need.
    constexpr std::uint64_t kMost = std::uint64_t{1} << 33;
    if (h.formatLength > 4096 || h.errorLength > 65536 || h.points > kMost || h.triangles > kMost)
        return false;
    const std::uint64_t rest = h.formatLength + h.errorLength + h.points * sizeof(FloatPoint) +
                               h.triangles * sizeof g.triangles[0];
    if (answer.size() - at != rest) return false;
    report.format.resize(h.formatLength);
    error.resize(h.errorLength);
    g.points.resize(h.points);
    g.triangles.resize(h.triangles);
    if (!take(answer, at, report.format.data(), h.formatLength) ||
        !take(answer, at, error.data(), h.errorLength) ||
        !take(answer, at, g.points.data(), h.points * sizeof(FloatPoint)) ||
        !take(answer, at, g.triangles.data(), h.triangles * sizeof g.triangles[0]))
        return false;
    read = h.read == 1;
    report.meshes = h.counts[0];
    report.polygons = h.counts[1];
    report.triangles = h.counts[2];
    report.skipped = h.counts[3];
    report.pointsBefore = h.counts[4];
    report.pointsAfter = h.counts[5];
    return true;
}

}  // namespace

// assimp's readers are not proof against every malformed file: some crash
// on one (a broken OFF file ends in a segmentation fault inside the library).
// So the read, the check and the gathering run in a child process, which
// sends back what they found; a child that dies gives a refusal, not the end
// of the program.
bool importAssimpApart(const char *path, Gathered &g, ImportReport &report,
                       std::string &error) {
    // Some readers also loop for ever on a malformed file (assimp's PLY
    // reader on a broken header). A read that takes more than 10 s and 1 s
    // per MB of the file (fifty times what the readers need here) is taken
    // as stuck, and the child is stopped.
    struct stat file {};
    const double megabytes = stat(path, &file) == 0 ? static_cast<double>(file.st_size) / 1e6 : 0;
    ChildRequest request;
    request.seconds = kLeastReadSeconds + megabytes * kReadSecondsPerMB;
    // A file that declares billions of points ends in a refusal (the
    // allocation fails), not in the machine's memory running out.
    request.memoryShare = 0.5;
    request.work = [path](int answer) {
        bool sent = false;
        try {
            Gathered found;
            ImportReport seen;
            std::string why;
            const bool read = importAssimp(path, found, seen, why);
            sent = sendRead(answer, read, found, seen, why);
        } catch (const std::bad_alloc &) {
            sent = sendRead(answer, false, Gathered(), ImportReport(),
                            fileLine(path, "there is not enough memory to import it"));
        } catch (const std::exception &e) {
            sent = sendRead(answer, false, Gathered(), ImportReport(),
                            fileLine(path, std::string("it cannot be read as a mesh: ") + e.what()));
        }
        return sent ? 0 : 1;
    };
    const ChildResult child = runChild(request);
    if (!child.started) {
        error = fileLine(path, std::string("it cannot be read: no process for a reader (") +
                                   std::strerror(child.startError) + ")");
        return false;
    }
    bool read = false;
    if (child.succeeded() && receiveRead(child.answer, read, g, report, error)) return read;
    g = Gathered();
    report = ImportReport();
    error.clear();
    if (child.late) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", request.seconds);
        error = fileLine(path, std::string("it cannot be read as a mesh: assimp's reader was still "
                                           "at it after ") +
                                   seconds + " s and was stopped");
        return false;
    }
    const std::string how =
        child.signal != 0
            ? "signal " + std::to_string(child.signal) + ", " + strsignal(child.signal)
            : "status " + std::to_string(child.exitCode);
    error = fileLine(path, "it cannot be read as a mesh: assimp's reader broke down on it (" + how + ")");
    return false;
}

}  // namespace prepimport
