// The grid, the runs' command lines, their logs and results.tsv.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/replace.h"
#include "zorvik-sweep/sweep.h"

// Lays out the grid of runs, builds each one's zorvik-batch arguments, and reads logs back into
// the rows of results.tsv. gridRuns goes row by row, with the first varied parameter along the
// columns, and the position in its list ties a run to its result. logFooter and readRunLog must
// agree on the footer's wording, because that line is what marks a log as finished.
std::vector<RunSettings> gridRuns(const SweepOptions &o, const float base[5]) {
    const std::vector<double> cols = varyValues(o.vary[0]);
    // A sweep with one varied parameter still needs one row for the loops; its 0.0 is never
    // written into a run.
    const std::vector<double> rows =
        o.vary.size() > 1 ? varyValues(o.vary[1]) : std::vector<double>{0.0};
    const int total = static_cast<int>(cols.size() * rows.size());
    // The width is that of the highest number, so names sort in run order: 12 runs give run-00 to
    // run-11, and 10 runs give run-0 to run-9.
    const int digits = static_cast<int>(std::to_string(total - 1).size());
    std::vector<RunSettings> runs;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        for (int col = 0; col < static_cast<int>(cols.size()); ++col) {
            RunSettings r;
            char name[32];
            std::snprintf(name, sizeof name, "run-%0*d", digits, static_cast<int>(runs.size()));
            r.name = name;
            r.col = col;
            r.row = row;
            // All five base values go in first, then the varied ones replace theirs.
            for (int k = 0; k < 5; ++k) r.values[k] = paramText(base[k]);
            r.values[o.vary[0].param] = paramText(cols[col]);
            if (o.vary.size() > 1) r.values[o.vary[1].param] = paramText(rows[row]);
            runs.push_back(r);
        }
    return runs;
}

std::vector<std::string> runArguments(const SweepOptions &o, const std::string &mesh,
                                      const std::string &folder, const RunSettings &r) {
    const std::string stem = folder + "/" + r.name;
    std::vector<std::string> a{mesh, "-p", stem + ".params", "-n", std::to_string(o.steps)};
    for (const std::string &i : o.initiators) a.insert(a.end(), {"-i", i});
    a.insert(a.end(), {"-e", stem + ".pattern", "--png", stem + ".png", "--size", o.size});
    a.insert(a.end(), {"--view", o.view});
    if (!o.background.empty()) a.insert(a.end(), {"--background", o.background});
    if (!o.threads.empty()) a.insert(a.end(), {"--threads", o.threads});
    return a;
}

// Accepts the line only if it matches to its last character, and leaves r untouched when it
// returns false.
bool parseBandLine(const std::string &line, RunResult &r) {
    static const char none[] = "Band width: none (no bands); light share ";
    double width = 0, cells = 0, light = 0;
    int used = -1;
    if (line.rfind(none, 0) == 0) {
        // The scan starts behind the fixed text, so used counts from there and is compared with
        // the rest of the line. sizeof includes the terminating zero, hence the - 1.
        if (std::sscanf(line.c_str() + sizeof none - 1, "%lf%n", &light, &used) != 1 ||
            static_cast<std::size_t>(used) != line.size() - (sizeof none - 1))
            return false;
        r.measured = true;
        r.bands = false;
        r.width = r.cells = 0;
        r.light = light;
        return true;
    }
    if (std::sscanf(line.c_str(), "Band width: %lf (%lf cells); light share %lf%n", &width, &cells,
                    &light, &used) != 3 ||
        static_cast<std::size_t>(used) != line.size())
        return false;
    r.measured = true;
    r.bands = true;
    r.width = width;
    r.cells = cells;
    r.light = light;
    return true;
}

std::string logFooter(int status, double seconds) {
    char line[96];
    std::snprintf(line, sizeof line, "zorvik-sweep: the run ended with status %d after %.3f s\n",
                  status, seconds);
    return line;
}

// Scans every line, with a later band or step line replacing an earlier one, and keeps the last
// line for the footer test.
RunResult readRunLog(const std::string &text) {
    RunResult r;
    std::size_t at = 0;
    std::string last;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        last = line;
        long long step = 0;
        if (line.rfind("Band width: ", 0) == 0) parseBandLine(line, r);
        else if (std::sscanf(line.c_str(), "Step %lld left ", &step) == 1) r.blewAt = step;
    }
    int status = -1, used = -1;
    double seconds = 0;
    // A footer counts only as a complete last line, newline included, so a log cut off while being
    // written is not taken for a finished run.
    if (!text.empty() && text.back() == '\n' &&
        std::sscanf(last.c_str(), "zorvik-sweep: the run ended with status %d after %lf s%n",
                    &status, &seconds, &used) == 2 &&
        static_cast<std::size_t>(used) == last.size()) {
        r.status = status;
        r.seconds = seconds;
        // Status 3, a run that blew up, is a valid outcome and need not be repeated.
        r.finished = status == 0 || status == 3;
    }
    return r;
}

// results must hold an entry for each run, in the same order as runs.
bool writeResults(const std::string &folder, const SweepOptions &o,
                  const std::vector<RunSettings> &runs, const std::vector<RunResult> &results) {
    // The columns are always the same, so that a table of runs that measured
    // no bands (no steps, or every run blew up) reads like any other.
    std::string text =
        "run\tp1\tp2\tp3\tDg\tDs\tsteps\tstatus\tband_width\tband_cells\tlight_share\tseconds\n";
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const RunResult &r = results[k];
        text += runs[k].name;
        for (const std::string &v : runs[k].values) {
            text += '\t';
            text += v;
        }
        text += '\t';
        text += std::to_string(o.steps);
        text += '\t';
        text += std::to_string(r.status);
        text += '\t';
        char cell[96];
        // A run measured without bands gets NA for both widths but still shows its light share; an
        // unmeasured one gets NA in all three columns.
        if (r.measured && r.bands)
            std::snprintf(cell, sizeof cell, "%.4g\t%.2f\t", r.width, r.cells);
        else
            std::snprintf(cell, sizeof cell, "NA\tNA\t");
        text += cell;
        if (r.measured)
            std::snprintf(cell, sizeof cell, "%.3f\t", r.light);
        else
            std::snprintf(cell, sizeof cell, "NA\t");
        text += cell;
        std::snprintf(cell, sizeof cell, "%.3f\n", r.seconds);
        text += cell;
    }

    const std::string path = folder + "/results.tsv";
    // The table is built completely in memory and written in one call, which returns 0 or an errno
    // value.
    const int err = writeWhole(path, text);
    if (err != 0) {
        std::printf("zorvik-sweep: cannot write %s: %s\n", path.c_str(), std::strerror(err));
        return false;
    }
    return true;
}

