// The command line of zorvik-sweep.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zorvik-batch/batch.h"
#include "rd/paramfile.h"
#include "zorvik-sweep/sweep.h"
#include "version.h"

// Turns zorvik-sweep's command line into SweepOptions and supplies the helpers that expand and
// print the varied values. Each --vary text goes through parseVary while CLI11 is still parsing,
// and the result is stored as an index into this table, whose order is also that of a run's five
// values. parseSweepOptions then checks how the options fit together and passes the shared run
// settings through zorvik-batch's own parser. varyValues and paramText come in later, when the
// grid of runs is laid out.
const char *const kParamNames[5] = {"p1", "p2", "p3", "Dg", "Ds"};

namespace {

std::string inQuotes(const std::string &text) { return "\"" + text + "\""; }

// A finite decimal number taking the whole text.
bool number(const std::string &text, double &value) {
    // With empty text strtod would stop at the very start, which is also the end, and the test
    // below would accept it as 0.
    if (text.empty()) return false;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Trailing characters, as in "1.5x", leave end short of the text's end. The finite test
    // refuses "inf", "nan" and numbers too large for a double. On a refusal value keeps what it
    // had.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

// Splits the text at its "=" and two colons, then checks name, FROM, TO and COUNT in that order,
// so fault names the first part that is wrong. On false, v may be partly filled and must not be
// used.
bool parseVary(const std::string &text, Vary &v, std::string &fault) {
    const std::size_t eq = text.find('=');
    // A missing separator carries npos on to c2, so one test below catches any of them. In
    // "p1=0.01:0.05:5" eq is 2, c1 is 7 and c2 is 12, which yields "0.01", "0.05" and "5".
    const std::size_t c1 = eq == std::string::npos ? eq : text.find(':', eq + 1);
    const std::size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    if (c2 == std::string::npos || text.find(':', c2 + 1) != std::string::npos) {
        fault = "--vary " + inQuotes(text) + " is not NAME=FROM:TO:COUNT";
        return false;
    }
    const std::string name = text.substr(0, eq);
    // The value -1 marks a name not found in the table.
    v.param = -1;
    for (int k = 0; k < 5; ++k)
        if (name == kParamNames[k]) v.param = k;
    if (v.param < 0) {
        fault = "--vary " + inQuotes(text) + ": " + inQuotes(name) +
                " is not a parameter (p1, p2, p3, Dg or Ds)";
        return false;
    }
    const std::string from = text.substr(eq + 1, c1 - eq - 1);
    const std::string to = text.substr(c1 + 1, c2 - c1 - 1);
    const std::string count = text.substr(c2 + 1);
    if (!number(from, v.from)) {
        fault = "--vary " + inQuotes(text) + ": FROM " + inQuotes(from) + " is not a number";
        return false;
    }
    if (!number(to, v.to)) {
        fault = "--vary " + inQuotes(text) + ": TO " + inQuotes(to) + " is not a number";
        return false;
    }
    // At most four digits keeps atoi far from overflow. Text that is no whole number becomes 0
    // below and is refused by the same range test as a real 0.
    bool whole = !count.empty() && count.size() <= 4;
    for (char c : count) whole = whole && c >= '0' && c <= '9';
    v.count = whole ? std::atoi(count.c_str()) : 0;
    if (v.count < 1 || v.count > kMaxCount) {
        fault = "--vary " + inQuotes(text) + ": COUNT " + inQuotes(count) +
                " is not a whole number from 1 to " + std::to_string(kMaxCount);
        return false;
    }
    return true;
}

// Both ends are included: 0 to 1 with count 5 gives 0, 0.25, 0.5, 0.75 and 1. FROM may be larger
// than TO, and the values then fall. A count of 1 uses FROM alone, which also avoids dividing by
// zero.
std::vector<double> varyValues(const Vary &v) {
    std::vector<double> values;
    for (int k = 0; k < v.count; ++k)
        values.push_back(v.count == 1 ? v.from
                                      : v.from + (v.to - v.from) * k / (v.count - 1));
    return values;
}

// Writes the value as the shortest text of 6 to 9 significant digits that reads back as the same
// float. 0.1 needs only the first try, while a third fails at 6 and 7 digits and becomes
// "0.33333334". Nine digits are enough for every finite float, so the loop ends with an exact
// text.
std::string paramText(double value) {
    const float f = static_cast<float>(value);
    char text[64];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(text, nullptr) == f) break;
    }
    return text;
}

// Returns -1 when the sweep should go on, otherwise the exit status: 0 after help or version, 2
// after a bad command line.
int parseSweepOptions(int argc, char **argv, SweepOptions &o) {
    // The reset comes first because the help texts below quote defaults out of o, such as its
    // size.
    o = SweepOptions();
    CLI::App app{
        "Parameter maps: grows one pattern per grid point of one or two varied model\n"
        "parameters, each an ordinary zorvik-batch run, and gathers the runs' pictures\n"
        "and figures in <folder>: per run <name>.params, .png, .pattern and .log, and\n"
        "results.tsv (one row per run) and sheet.png (the pictures in a labelled\n"
        "grid). A sweep that was interrupted and is started again with the same\n"
        "command reuses the runs that finished and does only the rest.\n\n"
        "Exit status: 0 done (also when some runs blew up: their status is 3 in\n"
        "results.tsv and their tile is crossed out), 1 a mesh, parameter file, folder\n"
        "or program that cannot be used or a run that failed, 2 a bad command line,\n"
        "130 interrupted.",
        "zorvik-sweep"};
    app.set_version_flag("--version", std::string("zorvik-sweep ") + ZORVIK_VERSION,
                         "print the program's name and version and exit");
    app.set_help_flag("-h,--help", "print this help and exit");
    std::vector<std::string> vary;
    std::string fault;  // the first value a check refused, in its own words
    app.add_option("mesh", o.mesh,
                   "the mesh; what it lacks (neighbours, normals) is derived once, before\n"
                   "the runs, into <folder>/mesh_nbs.ply")
        ->required();
    // Each --vary takes just one value; otherwise CLI11 would let a vector option swallow the mesh
    // path that follows it.
    app.add_option("--vary", vary,
                   "NAME=FROM:TO:COUNT: vary the parameter NAME (p1, p2, p3, Dg or Ds)\n"
                   "over COUNT evenly spaced values (1 to " + std::to_string(kMaxCount) +
                       ") from FROM to TO; once for\n"
                   "a row of runs, twice (two different names) for a grid, the first\n"
                   "along the sheet's top, the second down its side")
        ->required()
        ->allow_extra_args(false)
        ->type_name("NAME=FROM:TO:COUNT")
        ->check(CLI::Validator(
            [&o, &fault](std::string &text) {
                Vary v;
                std::string why;
                if (parseVary(text, v, why)) {
                    // The check also stores the parsed result, so o.vary fills in the order given:
                    // the first becomes the columns, the second the rows. An empty string tells
                    // CLI11 that the value is accepted.
                    o.vary.push_back(v);
                    return std::string();
                }
                if (fault.empty()) fault = why;
                return why;
            },
            ""));
    app.add_option("-p", o.params,
                   "parameter file with p1 p2 p3 Dg Ds, for the parameters not varied\n"
                   "(default: " + defaultParametersText() + ")")
        ->type_name("<paramfile>");
    // The steps stay text until zorvik-batch's parser has read them at the end.
    std::string steps = std::to_string(kDefaultSweepSteps);
    app.add_option("-n", steps,
                   "steps of every run (default " + std::to_string(kDefaultSweepSteps) +
                       ", grown stripes at the default parameters)")
        ->type_name("<steps>");
    app.add_option("-i", o.initiators,
                   "hold a cell white (255) or black (0) in every run, as zorvik-batch -i;\n"
                   "1 to 10 of them, none grows random stripes")
        ->allow_extra_args(false)
        ->type_name("<cell>:white|black");
    // This string only receives the option's text; the number itself is set in o.jobs by the
    // check. Without -j the check does not run and o.jobs keeps its default.
    std::string jobs;
    app.add_option("-j", jobs,
                   "runs at once (default: the number of cores here; with --hosts,\n"
                   "passed to parallel as its -j, default one per core of each host);\n"
                   "each run uses one thread unless --threads says otherwise")
        ->type_name("<jobs>")
        ->check(CLI::Validator(
            [&o, &fault](std::string &text) {
                // Up to four digits are converted, so "1024" passes, while "1025", "0" and "-1"
                // are refused.
                bool whole = text.size() <= 4;
                for (char c : text) whole = whole && c >= '0' && c <= '9';
                o.jobs = whole ? std::atoi(text.c_str()) : 0;
                if (o.jobs >= 1 && o.jobs <= 1024) return std::string();
                if (fault.empty()) fault = "-j " + inQuotes(text) + " is not a whole number from 1 to 1024";
                return fault;
            },
            ""));
    app.add_option("--size", o.size, "each run's picture size in pixels (default " + o.size + ")")
        ->type_name("<W>x<H>");
    app.add_option("--view", o.view,
                   "each run's picture view, as zorvik-batch --view takes it: auto\n"
                   "(the default: the whole object fitted in the picture, seen from a\n"
                   "side 25 degrees above, +z up), auto:<axis> (<axis> up: +x, -x,\n"
                   "+y, -y, +z, -z), or six numbers as the window's keys set the view\n"
                   "(0,0,0,1.5,0,0 is the window's first view)")
        ->type_name("auto[:<axis>]|<xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>");
    app.add_option("--background", o.background,
                   "each run's picture background (default #000080, the window's dark\n"
                   "blue)")
        ->type_name("#rrggbb");
    app.add_option("--threads", o.threads,
                   "threads of each run's step, as zorvik-batch --threads (default 1:\n"
                   "the runs themselves share the cores)")
        ->type_name("<N>|auto");
    app.add_option("-o", o.folder,
                   "the sweep folder, made when missing (its parent must exist); it\n"
                   "holds the runs' files, results.tsv and sheet.png")
        ->required()
        ->type_name("<folder>");
    app.add_option("--hosts", o.hosts,
                   "hand the runs to GNU parallel with this ssh login file (one host a\n"
                   "line; ':' is this machine). Every host must see the mesh and the\n"
                   "folder at the same paths (a shared file system) and have\n"
                   "zorvik-batch on its PATH (or at the --batch path)")
        ->type_name("<sshloginfile>");
    app.add_option("--batch", o.batch,
                   "the zorvik-batch program to run (default: the one beside\n"
                   "zorvik-sweep, else the first on PATH)")
        ->type_name("<program>");

    auto fail = [](const std::string &what) {
        std::printf("zorvik-sweep: %s; see zorvik-sweep --help\n", what.c_str());
        return 2;
    };
    // Help and version requests are thrown as subclasses of ParseError, so they must be caught
    // before it or they would end as errors with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::CallForVersion &e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError &e) {
        // A refusal recorded by a check is printed in its own words; CLI11's message serves for
        // everything else, such as a missing option.
        return fail(fault.empty() ? e.what() : fault);
    }

    if (vary.size() > 2) return fail("at most two --vary (a row or a grid)");
    // Both axes would set the same entry of a run's values, and the second would overwrite the
    // first.
    if (o.vary.size() == 2 && o.vary[0].param == o.vary[1].param)
        return fail(std::string("two --vary of the same parameter ") +
                    kParamNames[o.vary[0].param]);
    // required() asks that an option is present, not that its text is non-empty.
    if (o.mesh.empty()) return fail("the mesh path is empty");
    if (o.folder.empty()) return fail("the folder path -o is empty");

    // The steps, initiators, size, view and threads go to zorvik-batch as they are:
    // its own parser judges them here, so a bad one stops the sweep before any
    // run, with zorvik-batch's words.
    std::vector<std::string> args{"zorvik-batch", "m", "-n", steps};
    for (const std::string &i : o.initiators) args.insert(args.end(), {"-i", i});
    args.insert(args.end(), {"--png", "p", "--size", o.size});
    args.insert(args.end(), {"--view", o.view});
    if (!o.background.empty()) args.insert(args.end(), {"--background", o.background});
    if (!o.threads.empty()) args.insert(args.end(), {"--threads", o.threads});
    std::vector<char *> av;
    // These pointers lead into the strings of args, so args must be complete before this loop and
    // stay unchanged until the parser returns.
    for (std::string &a : args) av.push_back(a.data());
    BatchOptions b;
    fault.clear();
    if (!parseBatchOptions(static_cast<int>(av.size()), av.data(), b, fault)) return fail(fault);
    // The steps are the one value taken back from the parsed batch options; the others stay in o
    // as text and are passed on to each run.
    o.steps = b.steps;
    return -1;
}
