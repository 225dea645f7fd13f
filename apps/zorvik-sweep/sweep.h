// zorvik-sweep: parameter maps. A sweep varies one or two of the model's five
// parameters over a grid and grows one pattern per grid point, each an
// ordinary zorvik-batch run in a process of its own, several at once on this
// machine or spread over machines by GNU parallel. The sweep folder then holds
// every run's files, results.tsv (one row per run) and sheet.png (the runs'
// pictures in a labelled grid). Every file is written whole or not at all, so
// a sweep that was interrupted and is started again with the same command
// reuses the runs that finished and does only the rest.
#ifndef ZORVIK_SWEEP_H
#define ZORVIK_SWEEP_H

#include <string>
#include <vector>

// ---- Command line ----

// The five parameters in parameter-file order; an index into it names one.
extern const char *const kParamNames[5];

// One --vary NAME=FROM:TO:COUNT: COUNT values from FROM to TO, evenly spaced
// (COUNT 1 is FROM alone).
struct Vary {
    int param = 0;  // index into kParamNames
    double from = 0, to = 0;
    int count = 0;
};

// Every run's steps when -n is not given: a sheet of patterns, not of the
// uniform start. At the default parameters the stripes have grown by then (the
// run length the band width is calibrated on).
constexpr long long kDefaultSweepSteps = 4000;

// The largest COUNT of one --vary.
constexpr int kMaxCount = 100;

// What the command line asks for.
struct SweepOptions {
    std::string mesh;                     // <mesh>
    std::vector<Vary> vary;               // one or two, of different parameters
    std::string params;                   // -p <paramfile>, empty: the defaults
    long long steps = 0;                  // -n <steps> (kDefaultSweepSteps when not given)
    std::vector<std::string> initiators;  // -i <cell>:white|black, as given
    int jobs = 0;                         // -j, 0: not given
    std::string size = "200x200";         // --size <W>x<H>
    std::string view = "auto";            // --view, as zorvik-batch takes it
    std::string background;               // --background #rrggbb, empty: not given
    std::string threads;                  // --threads of each run, empty: one each
    std::string folder;                   // -o <folder>
    std::string hosts;                    // --hosts <sshloginfile>, empty: this machine
    std::string batch;                    // --batch <program>, empty: looked up
};

// Reads `text` ("NAME=FROM:TO:COUNT") into `v`. On failure returns false with
// `fault` saying what is wrong (an unknown name, FROM or TO not a finite
// number, COUNT not a whole number from 1 to kMaxCount).
bool parseVary(const std::string &text, Vary &v, std::string &fault);

// The values of a --vary, FROM first.
std::vector<double> varyValues(const Vary &v);

// Reads the command line. Returns -1 when the sweep is to run, with `o`
// filled; otherwise the exit status after printing: 0 for --help (the full
// option table) and --version ("zorvik-sweep <version>"), 2 for a bad command
// line (one line "zorvik-sweep: <what is wrong>; see zorvik-sweep --help" on
// standard output). Checks the forms of every value, including -i, --size and
// --view by zorvik-batch's own rules, but reads no file.
int parseSweepOptions(int argc, char **argv, SweepOptions &o);

// ---- Numbers as text ----

// The shortest of %.6g to %.9g that reads back as the same 32-bit float: how
// parameters appear in parameter files, results.tsv and the sheet ("0.05",
// not "0.0500000007").
std::string paramText(double value);

// ---- The runs ----

// One grid point.
struct RunSettings {
    std::string name;           // "run-07": files <folder>/<name>.params, .png, .pattern, .log
    int col = 0, row = 0;       // position on the sheet: first --vary along, second down
    std::string values[5];      // the five parameters as written to its parameter file
};

// The grid in row order (the first --vary changing fastest), with the values of
// the parameters not varied taken from `base` (the parameter file's or the
// defaults). Names are "run-" and the index, zero-padded to the digits of the
// last index.
std::vector<RunSettings> gridRuns(const SweepOptions &o, const float base[5]);

// The arguments of the zorvik-batch run of `r`, after the program's name:
// <mesh> -p <folder>/<name>.params -n <steps> [-i ...] -e <folder>/<name>.pattern
// --png <folder>/<name>.png --size <W>x<H> --view <view> [--background
// #rrggbb]. The same in a local
// sweep and through GNU parallel, so both give the same files.
std::vector<std::string> runArguments(const SweepOptions &o, const std::string &mesh,
                                      const std::string &folder, const RunSettings &r);

// What a run's log says.
struct RunResult {
    bool finished = false;   // the log is complete: the run ended with status 0 or 3
    int status = -1;         // zorvik-batch's exit status
    double seconds = 0;      // wall time of the run
    bool measured = false;   // the band-width line is there
    bool bands = false;      // ... and found bands
    double width = 0;        // band width in object units
    double cells = 0;        // ... and in cells
    double light = 0;        // share of light cells
    long long blewAt = -1;   // the step that left a non-finite level (status 3)
};

// Reads a band-width line, one of
//   "Band width: <width> (<cells> cells); light share <share>"
//   "Band width: none (no bands); light share <share>"
// into `r` (measured, bands, width, cells, light). Returns false and leaves `r`
// as it was when the line is neither.
bool parseBandLine(const std::string &line, RunResult &r);

// The line the sweep appends to a run's log when the run has ended: it marks
// the log complete and records the status and the wall time.
std::string logFooter(int status, double seconds);

// Reads a run's log (zorvik-batch's output followed by the footer): the
// band-width line, the step that blew up, and from the footer the status and
// the seconds. A log without a footer, or with a status other than 0 or 3,
// is not finished.
RunResult readRunLog(const std::string &text);

// Writes results.tsv in `folder`, whole or not at all: a header and one row
// per run, "run p1 p2 p3 Dg Ds steps status [band_width band_cells
// light_share] seconds"; the bracketed columns only when some run printed a
// band-width line, with NA where a run has none (no bands, or it blew up).
// Returns false after printing one line when it cannot be written.
bool writeResults(const std::string &folder, const SweepOptions &o,
                  const std::vector<RunSettings> &runs, const std::vector<RunResult> &results);

// ---- Running ----

// The zorvik-batch program: `given` when not empty; else the one beside this
// program's own executable; else the first "zorvik-batch" on PATH. Empty when
// none is found.
std::string findBatch(const std::string &given);

// Runs `todo` (indices into `runs`) with at most `jobs` at once on this
// machine, each a zorvik-batch process with OMP_NUM_THREADS=1 and its output
// (both streams) in a fresh file beside <folder>/<name>.log; a run that ends
// with status 0 or 3 gets the footer and its log put in place, and its result
// in `results`. Shows a progress line on standard error when that is a
// terminal. Returns 0 when every run finished; 1 after printing one line per
// run that failed otherwise (with its last line of output); 130 when
// interrupted (SIGINT or SIGTERM: the running runs are stopped and leave no
// log). Runs end when the sweep's process dies.
int runLocal(const std::string &batch, const SweepOptions &o, const std::string &mesh,
             const std::string &folder, const std::vector<RunSettings> &runs,
             const std::vector<int> &todo, std::vector<RunResult> &results);

// The same runs handed to GNU parallel with `o.hosts` as its ssh login file
// (":" is this machine): the same zorvik-batch command lines, passed as data
// (never as shell text) with parallel quoting them for each host's shell,
// OMP_NUM_THREADS=1 passed to every host, -j passed on when given. Each host
// must see the mesh and the folder at the same paths (a shared file system)
// and have zorvik-batch on its PATH (or at the --batch path). Logs and results
// as runLocal, from parallel's job log and per-job output files. Returns as
// runLocal, or 1 when parallel cannot be started or fails.
int runHosts(const std::string &batch, const SweepOptions &o, const std::string &mesh,
             const std::string &folder, const std::vector<RunSettings> &runs,
             const std::vector<int> &todo, std::vector<RunResult> &results);

// ---- The sheet ----

// Draws sheet.png in `folder`, whole or not at all: a title (mesh, steps, the
// fixed parameters), the first varied parameter's values along the top, the
// second's down the left, and per run its picture <folder>/<name>.png with a
// caption (band width in object units and cells, "no bands", or nothing
// without the measure); a run that blew up is a crossed-out tile saying at
// which step. Labels are set in DejaVu Sans through FreeType and Cairo. Tiles
// are scaled down when the sheet would be wider or taller than 8192 pixels.
// Returns false after printing one line when it cannot be written.
bool drawSheet(const std::string &folder, const SweepOptions &o, const float base[5],
               const std::vector<RunSettings> &runs, const std::vector<RunResult> &results);

// ---- The program ----

// The whole of zorvik-sweep; returns its exit status: 0 done (every run
// finished, even when some blew up), 1 a mesh, parameter file, folder or
// program that cannot be used or a run that failed, 2 a bad command line, 130
// interrupted.
int runSweep(int argc, char **argv);

#endif
