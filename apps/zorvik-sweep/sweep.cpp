// The sweep from start to end: the folder, the augmented mesh derived once,
// the runs still to do, the runs, results.tsv and the sheet.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/child.h"
#include "base/replace.h"
#include "base/targets.h"
#include "mesh/names.h"
#include "bridge/offscreen.h"
#include "rd/paramfile.h"
#include "zorvik-sweep/sweep.h"

namespace {

std::string readFile(const std::string &path, bool *ok = nullptr) {
    std::string text;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (ok != nullptr) *ok = f != nullptr;
    if (f == nullptr) return text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

// The parameters not varied: the defaults, then the parameter file read as
// zorvik reads it (the values before the first that does not convert).
bool baseParameters(const std::string &path, float base[5]) {
    for (int k = 0; k < 5; ++k) base[k] = kDefaultParameters[k];
    if (path.empty()) return true;
    if (!readParameterFile(path.c_str(), base)) {
        std::printf("zorvik-sweep: cannot read the parameter file %s: %s\n", path.c_str(),
                    std::strerror(errno));
        return false;
    }
    return true;
}

// The mesh as a file, whatever the spelling of its path (./big.ply,
// ../x/big.ply, a link): its real path, or the path as given when it has none.
std::string realMesh(const std::string &mesh) {
    char *real = realpath(mesh.c_str(), nullptr);
    if (real == nullptr) return mesh;
    const std::string path = real;
    std::free(real);
    return path;
}

// What makes two sweeps the same: every setting that changes a run's files.
std::string describe(const SweepOptions &o, const std::string &mesh, const float base[5]) {
    std::string d = "mesh\t" + mesh + "\nsteps\t" + std::to_string(o.steps) + "\ninitiators\t";
    for (const std::string &i : o.initiators) d += i + " ";
    d += "\nsize\t" + o.size + "\nview\t" + o.view;
    // Only when given, so that a sweep of an earlier version without it
    // describes itself as it did.
    if (!o.background.empty()) d += "\nbackground\t" + o.background;
    d += "\nparameters\t";
    for (int k = 0; k < 5; ++k) d += paramText(base[k]) + " ";
    for (const Vary &v : o.vary)
        d += std::string("\nvary\t") + kParamNames[v.param] + "=" + paramText(v.from) + ":" +
             paramText(v.to) + ":" + std::to_string(v.count);
    return d + "\n";
}

// The first setting in which two descriptions differ, in the words of the
// command line: "-n 300 there, -n 3000 here". Empty when none is found (a
// sweep.txt that is not one of ours).
std::string differingSetting(const std::string &there, const std::string &here) {
    auto lines = [](const std::string &text) {
        std::vector<std::pair<std::string, std::string>> out;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            const std::size_t tab = line.find('\t');
            out.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
            at = end + 1;
        }
        return out;
    };
    auto trimmed = [](std::string v) {
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
    };
    auto shown = [&trimmed](const std::string &key, const std::string &value) -> std::string {
        const std::string v = trimmed(value);
        if (key == "mesh") return "the mesh " + v;
        if (key == "steps") return "-n " + v;
        if (key == "size") return "--size " + v;
        // An earlier version's sweep without --view had the window's first view.
        if (key == "view") return v.empty() ? "the view 0,0,0,1.5,0,0 of an earlier version" : "--view " + v;
        if (key == "background") return "--background " + v;
        if (key == "vary") return "--vary " + v;
        if (key == "parameters") return "the parameters not varied " + v;
        if (key == "initiators") {
            if (v.empty()) return "no -i";
            std::string r;
            for (std::size_t a = 0, b; a < v.size(); a = b + 1) {
                b = v.find(' ', a);
                if (b == std::string::npos) b = v.size();
                r += (r.empty() ? "-i " : " -i ") + v.substr(a, b - a);
            }
            return r;
        }
        return key + " " + v;
    };
    const auto a = lines(there), b = lines(here);
    for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
        const std::pair<std::string, std::string> none{"", ""};
        const auto &x = k < a.size() ? a[k] : none, &y = k < b.size() ? b[k] : none;
        if (x == y) continue;
        // A background given on one side only.
        if ((x.first == "background") != (y.first == "background"))
            return x.first == "background" ? shown(x.first, x.second) + " there, the default background here"
                                           : "the default background there, " + shown(y.first, y.second) + " here";
        if (!x.first.empty() && x.first != y.first && y.first != "vary" && x.first != "vary")
            return std::string();
        const std::string key = x.first.empty() ? y.first : x.first;
        const std::string thereText = x.first.empty() ? "no second --vary" : shown(key, x.second);
        const std::string hereText = y.first.empty() ? "no second --vary" : shown(key, y.second);
        return thereText + " there, " + hereText + " here";
    }
    return std::string();
}

// The hidden fresh files a sweep leaves while it writes (removed by
// removeLeftovers when a start finds them).
const char *const kLeftovers[] = {".run-", ".results.tsv.", ".sheet.png.", ".mesh", ".sweep-",
                                  ".sweep.txt."};

bool leftoverName(const std::string &name) {
    for (const char *p : kLeftovers)
        if (name.rfind(p, 0) == 0) return true;
    return false;
}

// The first file of `folder` (in name order) but a sweep's hidden leftovers,
// or empty.
std::string foreignFile(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &n : names)
        if (n != "." && n != ".." && !leftoverName(n)) return n;
    return std::string();
}

// Removes the fresh files an interrupted sweep, or its runs, left beside the
// files they were writing (hidden names from tempBeside), and the hosts
// path's working files.
void removeLeftovers(const std::string &folder) {
    DIR *d = opendir(folder.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (leftoverName(n)) names.push_back(n);
    }
    closedir(d);
    for (const std::string &n : names) {
        const std::string path = folder + "/" + n;
        if (n == ".sweep-output") {
            DIR *out = opendir(path.c_str());
            std::vector<std::string> inner;
            while (dirent *e = out != nullptr ? readdir(out) : nullptr)
                if (e->d_name[0] != '.') inner.push_back(e->d_name);
            if (out != nullptr) closedir(out);
            for (const std::string &i : inner) unlink((path + "/" + i).c_str());
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
}

// Runs zorvik-batch once with `args` and returns its status, with its
// standard output in `output` and its standard error (where the PLY library
// says what it could not read) in `errors`.
int runOnce(const std::string &batch, const std::vector<std::string> &args, std::string &output,
            std::string &errors) {
    ChildRequest request;
    request.argv = {batch};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.capture = true;
    const ChildResult child = runChild(request);
    if (!child.started) return -1;
    output = child.output;
    errors = child.errors;
    return child.status();
}

// The mesh every run reads: the mesh itself when it has neighbours and
// normals, else <folder>/mesh_nbs.ply, derived here once (or kept from an
// earlier start of the same sweep). zorvik-batch derives it from a link to
// the mesh inside the folder, so nothing is written beside the user's mesh
// and no two runs ever write it. Returns the path, or an empty string after
// printing one line; `status` is then 1, or 2 when zorvik-batch refused the
// command line (an initiator cell beyond the mesh).
// The link to the mesh in the folder, named with the mesh's extension (so
// that zorvik-batch reads it as the mesh's format).
std::string meshLink(const std::string &mesh, const std::string &folder) {
    const std::string base = mesh.substr(mesh.rfind('/') + 1);
    const std::size_t dot = base.rfind('.');
    return folder + "/mesh" + (dot != std::string::npos && dot > 0 ? base.substr(dot) : ".ply");
}

std::string augmentedMesh(const std::string &batch, const SweepOptions &o,
                          const std::string &mesh, const std::string &folder, int &status) {
    const std::string link = meshLink(mesh, folder);
    unlink(link.c_str());
    if (symlink(mesh.c_str(), link.c_str()) != 0) {
        std::printf("zorvik-sweep: cannot write in the folder %s: %s\n", folder.c_str(),
                    std::strerror(errno));
        status = 1;
        return std::string();
    }
    // The name zorvik-batch gives the augmented file of the link.
    const std::string derived = augmentedName(link.c_str());
    if (exists(derived)) {
        unlink(link.c_str());
        return derived;
    }

    std::vector<std::string> args{link, "-n", "0"};
    for (const std::string &i : o.initiators) args.insert(args.end(), {"-i", i});
    std::string output, errors;
    const int rc = runOnce(batch, args, output, errors);
    unlink(link.c_str());
    if (rc == 2) {
        // A command line zorvik-batch refused once it knew the mesh (an
        // initiator cell beyond its cells): the sweep's command line is at
        // fault, not the mesh.
        std::string why = lastLine(output);
        const std::string head = "zorvik-batch: ", tail = "; usage: ";
        if (why.rfind(head, 0) == 0) why = why.substr(head.size());
        if (const std::size_t at = why.find(tail); at != std::string::npos) why.resize(at);
        std::printf("zorvik-sweep: %s; see zorvik-sweep --help\n", why.c_str());
        status = 2;
        return std::string();
    }
    // A program that is not zorvik-batch (a --batch that names another) says
    // nothing of the mesh: it is named, not the mesh blamed.
    if (output.find(" steps done.") == std::string::npos && lastLine(output).empty()) {
        std::printf("zorvik-sweep: %s ended with status %d and printed nothing, as zorvik-batch "
                    "never does; name zorvik-batch with --batch\n",
                    batch.c_str(), rc);
        status = 1;
        return std::string();
    }
    if (rc == 0 && output.find(" steps done.") == std::string::npos) {
        std::printf("zorvik-sweep: %s ended with status 0 without the steps zorvik-batch reports; "
                    "name zorvik-batch with --batch\n",
                    batch.c_str());
        status = 1;
        return std::string();
    }
    if (rc != 0) {
        // zorvik-batch names the link; the user knows the mesh by its own path.
        std::string why = lastLine(output);
        if (!lastLine(errors).empty()) why += " (" + lastLine(errors) + ")";
        for (std::size_t at; (at = why.find(link)) != std::string::npos;)
            why.replace(at, link.size(), o.mesh);
        std::printf("zorvik-sweep: the mesh %s cannot be used: %s\n", o.mesh.c_str(), why.c_str());
        status = 1;
        return std::string();
    }
    if (exists(derived)) return derived;
    if (output.find("does not contain neighbours") != std::string::npos) {
        std::printf("zorvik-sweep: the augmented mesh %s could not be written: %s\n",
                    derived.c_str(), lastLine(output).c_str());
        status = 1;
        return std::string();
    }
    return mesh;  // it has neighbours and normals: read as it is
}

}  // namespace

namespace {

// What a sweep starts from once its command line is read: the mesh and the
// folder as absolute paths, the parameters the axes vary from, and the
// zorvik-batch program that runs.
struct SweepStart {
    float base[5];
    std::string mesh, folder, batch;
};

// Checks what every run needs before anything is written: the picture size,
// the parameter file, the paths (--hosts), the login file and zorvik-batch.
// Returns -1, or the exit status after one line.
int checkSweepInputs(const SweepOptions &o, SweepStart &start) {
    // Every run draws a picture: a size the renderer cannot draw would fail
    // them all.
    int width = 0, height = 0;
    std::sscanf(o.size.c_str(), "%dx%d", &width, &height);
    bool tooLarge = false;
    if (const std::string why = pictureSizeFault(width, height, tooLarge); !why.empty()) {
        if (tooLarge) {
            std::printf("zorvik-sweep: --size %s: the picture %s; see zorvik-sweep --help\n",
                        o.size.c_str(), why.c_str());
            return 2;
        }
        std::printf("zorvik-sweep: the runs cannot draw their pictures: %s\n", why.c_str());
        return 1;
    }

    if (!baseParameters(o.params, start.base)) return 1;
    const std::string &mesh = start.mesh = absolute(o.mesh);
    std::string &folder = start.folder = absolute(o.folder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!o.hosts.empty())
        for (const std::string *p : {&mesh, static_cast<const std::string *>(&folder)})
            if (p->find_first_of("\t\n") != std::string::npos) {
                std::printf("zorvik-sweep: with --hosts, the path %s may hold no tab or line "
                            "end; see zorvik-sweep --help\n",
                            p->c_str());
                return 2;
            }
    if (!o.hosts.empty() && access(o.hosts.c_str(), R_OK) != 0) {
        std::printf("zorvik-sweep: cannot read the ssh login file %s: %s\n", o.hosts.c_str(),
                    std::strerror(errno));
        return 1;
    }
    const std::string &batch = start.batch = findBatch(o.batch);
    if (batch.empty() || access(batch.c_str(), X_OK) != 0) {
        std::printf("zorvik-sweep: %s%s; install it beside zorvik-sweep or on PATH, or give "
                    "--batch\n",
                    batch.empty() ? "no zorvik-batch beside zorvik-sweep or on PATH"
                                  : ("cannot run the zorvik-batch program " + batch).c_str(),
                    batch.empty() ? "" : (std::string(": ") + std::strerror(errno)).c_str());
        return 1;
    }
    return -1;
}

// The folder: made when missing (`made` then says so, so that it can be taken
// back when the sweep cannot start), and writable. Returns -1, or the exit
// status after one line.
int makeSweepFolder(const SweepOptions &o, const std::string &folder, bool &made) {
    made = false;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            std::printf("zorvik-sweep: %s is not a folder\n", o.folder.c_str());
            return 1;
        }
    } else if (mkdir(folder.c_str(), 0777) != 0) {
        std::printf("zorvik-sweep: cannot make the folder %s: %s\n", o.folder.c_str(),
                    std::strerror(errno));
        return 1;
    } else {
        made = true;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        std::printf("zorvik-sweep: cannot write in the folder %s: %s\n", o.folder.c_str(),
                    std::strerror(errno));
        if (made) rmdir(folder.c_str());
        return 1;
    }
    return -1;
}

// A folder holds one sweep: its settings are kept in sweep.txt, and a start
// with other settings would mix two sweeps' files. A folder without one holds
// none of the user's files either: the sweep would write over a results.tsv
// or run-0.png of theirs. `had` says whether sweep.txt was there. Returns -1,
// or the exit status after one line.
int checkFolderSweep(const SweepOptions &o, const std::string &folder,
                     const std::string &description, bool &had) {
    had = false;
    const std::string before = readFile(folder + "/sweep.txt", &had);
    if (had && before != description) {
        const std::string setting = differingSetting(before, description);
        std::printf("zorvik-sweep: the folder %s holds another sweep (%s); give another folder\n",
                    o.folder.c_str(), setting.empty() ? "see its sweep.txt" : setting.c_str());
        return 1;
    }
    if (!had) {
        const std::string foreign = foreignFile(folder);
        if (!foreign.empty()) {
            std::printf("zorvik-sweep: the folder %s holds %s and no sweep.txt: it is not a "
                        "sweep's folder, and the sweep would write over its files; give an empty "
                        "or a new folder\n",
                        o.folder.c_str(), foreign.c_str());
            return 1;
        }
    }
    return -1;
}

// Nothing the sweep writes may be one of its inputs. Returns -1, or the exit
// status 2 after one line.
int checkSweepOutputs(const SweepOptions &o, const SweepStart &start,
                      const std::vector<RunSettings> &runs) {
    std::vector<NamedFile> inputs{{"the mesh", o.mesh}};
    if (!o.params.empty()) inputs.push_back({"the parameter file -p", o.params});
    if (!o.hosts.empty()) inputs.push_back({"the ssh login file --hosts", o.hosts});
    const std::string link = meshLink(start.mesh, start.folder);
    std::vector<NamedFile> outputs{{"the sweep's link to its mesh", link}};
    if (writesAugmented(start.mesh.c_str()))
        outputs.push_back({"the sweep's augmented mesh", augmentedName(link.c_str())});
    for (const char *n : {"sweep.txt", "results.tsv", "sheet.png"})
        outputs.push_back({"the sweep's", start.folder + "/" + n});
    for (const RunSettings &r : runs)
        for (const char *ext : {".params", ".png", ".pattern", ".log"})
            outputs.push_back({"the run's", start.folder + "/" + r.name + ext});
    const std::string clash = sameFileFault(inputs, outputs);
    if (clash.empty()) return -1;
    std::printf("zorvik-sweep: %s; name another folder\n", clash.c_str());
    return 2;
}

// The runs still to do: those without a complete log from a run of the same
// parameters (whose results are taken), with their parameter files written.
// Returns -1, or the exit status after one line.
int pendingRuns(const std::string &folder, const std::vector<RunSettings> &runs,
                std::vector<RunResult> &results, std::vector<int> &todo) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::string stem = folder + "/" + runs[k].name;
        std::string params;
        for (const std::string &v : runs[k].values) params += v + "\n";
        const RunResult r = readRunLog(readFile(stem + ".log"));
        if (r.finished && readFile(stem + ".params") == params) {
            results[k] = r;
            continue;
        }
        const int err = writeWhole(stem + ".params", params);
        if (err != 0) {
            std::printf("zorvik-sweep: cannot write %s.params: %s\n", stem.c_str(),
                        std::strerror(err));
            return 1;
        }
        todo.push_back(static_cast<int>(k));
    }
    return -1;
}

// The results table, the sheet and the last line. Returns the exit status.
int finishSweep(const SweepOptions &o, const SweepStart &start,
                const std::vector<RunSettings> &runs, const std::vector<RunResult> &results) {
    if (!writeResults(start.folder, o, runs, results)) return 1;
    if (!drawSheet(start.folder, o, start.base, runs, results)) return 1;
    int blown = 0;
    for (const RunResult &r : results) blown += r.status == 3 ? 1 : 0;
    std::printf("zorvik-sweep: done: %zu run%s", runs.size(), runs.size() == 1 ? "" : "s");
    if (blown > 0) std::printf(", %d of them unstable (status 3)", blown);
    std::printf("; %s/results.tsv and %s/sheet.png written\n", o.folder.c_str(),
                o.folder.c_str());
    return 0;
}

}  // namespace

int runSweep(int argc, char **argv) {
    SweepOptions o;
    const int parsed = parseSweepOptions(argc, argv, o);
    if (parsed >= 0) return parsed;
    SweepStart start;
    if (const int status = checkSweepInputs(o, start); status >= 0) return status;
    const std::string &folder = start.folder;

    bool made = false;
    if (const int status = makeSweepFolder(o, folder, made); status >= 0) return status;
    auto giveUp = [&](int status) {
        if (made) rmdir(folder.c_str());
        return status;
    };
    const std::string description = describe(o, realMesh(start.mesh), start.base);
    const std::string record = folder + "/sweep.txt";
    bool had = false;
    if (const int status = checkFolderSweep(o, folder, description, had); status >= 0)
        return status;
    const std::vector<RunSettings> runs = gridRuns(o, start.base);
    if (const int status = checkSweepOutputs(o, start, runs); status >= 0) return status;
    removeLeftovers(folder);

    if (!had) {
        const int err = writeWhole(record, description);
        if (err != 0) {
            std::printf("zorvik-sweep: cannot write %s: %s\n", record.c_str(), std::strerror(err));
            return giveUp(1);
        }
    }
    int status = 0;
    const std::string runMesh = augmentedMesh(start.batch, o, start.mesh, folder, status);
    if (runMesh.empty()) {
        if (!had) unlink(record.c_str());
        return giveUp(status);
    }

    std::vector<RunResult> results(runs.size());
    std::vector<int> todo;
    if (const int failed = pendingRuns(folder, runs, results, todo); failed >= 0) return failed;
    const std::size_t reused = runs.size() - todo.size();
    std::printf("zorvik-sweep: %zu run%s of %lld steps in %s", runs.size(),
                runs.size() == 1 ? "" : "s", o.steps, o.folder.c_str());
    if (reused > 0) std::printf(", %zu of them done before", reused);
    std::printf("\n");

    const std::string &batch = start.batch;
    const int rc = todo.empty()        ? 0
                   : o.hosts.empty()   ? runLocal(batch, o, runMesh, folder, runs, todo, results)
                                       : runHosts(batch, o, runMesh, folder, runs, todo, results);
    if (rc == 130) {
        // The stopped runs' fresh files go too.
        removeLeftovers(folder);
        int done = 0;
        for (const RunResult &r : results) done += r.finished ? 1 : 0;
        std::printf("zorvik-sweep: interrupted with %d of %zu runs done; the same command "
                    "does the rest\n",
                    done, runs.size());
        return rc;
    }
    if (rc != 0) return rc;
    return finishSweep(o, start, runs, results);
}
