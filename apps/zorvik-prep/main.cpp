// zorvik-prep: turns a mesh file of any common format into a PLY file of
// even cells that the stripe programs grow clear bands on.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <vector>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "bands/bands.h"
#include "bridge/directed.h"
#include "base/targets.h"
#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/store.h"
#include "bridge/surface_store.h"
#include "mesh/ply_augmented.h"
#include "prep/describe.h"
#include "prep/direction.h"
#include "prep/import.h"
#include "prep/prep.h"
#include "prep/remesh.h"
#include "prep/shape_error.h"
#include "prep/repair.h"
#include "zorvik-prep/stripes.h"
#include "base/progress.h"
#include "rd/paramfile.h"
#include "rd/threads.h"
#include "surface/vec3.h"
#include "version.h"
#include "zorvik-prep/prepare.h"

namespace {

// Follows the fault line when parsing the command line fails. The checks of the output name after
// parsing print their own line without it.
constexpr const char *kUsage =
    "usage: zorvik-prep <input> [-o <out.ply>] [--cells N | --edge L | --stripe-width W "
    "[-p <paramfile>]] [--direction DIR [--anisotropy A]] [options]; zorvik-prep --help lists "
    "them";

// A range check where the option is declared: `fits` judges the number a
// value reads as (a value that is no number is left to CLI11's conversion),
// and the first value that does not fit keeps `message` in `fault`.
CLI::Validator range(std::string &fault, const char *message, bool (*fits)(double)) {
    // The validator keeps a reference to `fault`, so that string must outlive the parse. `fits` is
    // a plain function pointer, so the lambdas handed in cannot capture anything. CLI11 reads an
    // empty return as accepted and any other text as the reason for refusing.
    return CLI::Validator(
        [&fault, message, fits](std::string &value) {
            char *end = nullptr;
            // strtod stops at the first character it cannot use: "12x" leaves `end` before the x
            // and passes here, while "nan" is read whole and fails every comparison in `fits`, so
            // it is refused.
            const double v = std::strtod(value.c_str(), &end);
            if (value.empty() || end != value.c_str() + value.size() || fits(v)) return std::string();
            if (fault.empty()) fault = message;
            return std::string(message);
        },
        "");
}

// Formats a default for the help text: %g keeps six significant digits and drops trailing zeros,
// so 0.50 reads 0.5, and a value from 1000000 up turns into exponent form, 1e+06.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

// Declares the options, each bound to a member of `set`, parses, checks the output name against
// the inputs, and only then hands over to prepare(). A refused command line or output ends with
// status 2; otherwise the status is prepare()'s.
int main(int argc, char **argv) {
    CLI::App app{
        "Prepares a mesh for zorvik and zorvik-batch: imports it (PLY, STL, OBJ, OFF, glTF, GLB, "
        "3MF, Collada and the other formats of assimp), repairs it into a consistently "
        "oriented 2-manifold, remeshes it into even, near-equilateral triangles of a chosen size "
        "(stripes are a fixed number of cells wide, so even cells give bands of even width), "
        "moves its centre to the origin and writes a binary PLY file. Reports the figures of the "
        "input and the output on standard output.",
        "zorvik-prep"};
    // CLI11 writes the parsed values straight into these members, so `set` has to stay in place
    // until the parse is over. `defaults` is never bound to an option, so the help text can quote
    // the starting values from it.
    Settings set;
    const Settings defaults;
    std::string fault;
    app.add_option("input", set.input, "The mesh file to prepare (the format is told by content and name)")
        ->required();
    app.add_option("-o,--output", set.output,
                   "The PLY file to write (a name ending in another format's extension is refused), replaced "
                   "whole or not at all [default: the input's "
                   "name less its extension, then _prep.ply]");
    // The returned pointer is kept for the exclusion rules further down. The upper limit is tested
    // against kMostCells but spelled out in the message, so a change to one needs a change to the
    // other.
    auto *cells = app.add_option(
                         "--cells", set.cells,
                         "Remesh to about N cells: the edge length whose equilateral triangles tile "
                         "the area in N [default when no size is given: " +
                             number(kDefaultCells) + ", or up to " + number(kDefaultMostCellsShare) +
                             " times as many for an object whose area is large for its size, so "
                             "that " +
                             number(kDefaultEdgesAcross) +
                             " mean edges span its bounding-box diagonal]")
                      ->check(range(fault, "--cells must be a number from 1 to 20000000",
                                    [](double v) { return v >= 1 && v <= kMostCells; }));
    // The isfinite test is needed because strtod reads "inf" as a number, and infinity would pass
    // v > 0.
    auto *edge = app.add_option("--edge", set.edge,
                                "Remesh to a mean edge length L, in the object's units")
                     ->check(range(fault, "--edge must be a positive length",
                                   [](double v) { return v > 0 && std::isfinite(v); }));
    auto *stripe = app.add_option(
                          "--stripe-width", set.stripeWidth,
                          "Remesh so that stripes grown with the model's parameters are W wide, in "
                          "the object's units (a short growth on a sphere finds the band width in "
                          "cells)")
                       ->check(range(fault, "--stripe-width must be a positive width",
                                     [](double v) { return v > 0 && std::isfinite(v); }));
    auto *params = app.add_option(
        "-p,--params", set.paramFile,
        "Parameter file for --stripe-width, read as zorvik reads it: up to five numbers p1 p2 p3 "
        "Dg Ds, one a line [default: " + defaultParametersText() + "]");
    // A callback stands in for a bound number because the value may also be the word auto. CLI11
    // runs the check before the callback, so the text has already been accepted when it is
    // converted into set.threads, and the result of that second call can be ignored.
    auto *threads =
        app.add_option_function<std::string>(
               "--threads",
               [&set](const std::string &v) { threadCount(v.c_str(), set.threads); },
               "Threads of the --stripe-width growth on the sphere: N, or auto (measured while it "
               "steps, the fastest of 1, 2, 4... up to twice the cores) [default: auto]")
            ->type_name("N|auto")
            ->check(CLI::Validator(
                [&fault](std::string &value) {
                    // The trial conversion goes into a local, so a refused value never reaches
                    // set.threads.
                    int n = 0;
                    if (threadCount(value.c_str(), n)) return std::string();
                    if (fault.empty()) fault = threadCountFault(value.c_str());
                    return threadCountFault(value.c_str());
                },
                ""));
    app.add_option("--crease-angle", set.creaseAngle,
                   "Keep as a crease every edge whose two triangles' normals differ by more than "
                   "DEG degrees (0 to 180) [default: " + number(defaults.creaseAngle) + "]")
        ->check(range(fault, "--crease-angle must be from 0 to 180 degrees",
                      [](double v) { return v >= 0 && v <= 180; }));
    app.add_option("--iterations", set.iterations,
                   "Rounds of split, collapse, flip, relaxation and projection (1 to 100) "
                   "[default: " + number(defaults.iterations) + "]")
        ->check(range(fault, "--iterations must be from 1 to 100",
                      [](double v) { return v >= 1 && v <= 100; }));
    // The range is open at its top: 0.999 is accepted and 1 is refused.
    app.add_option("--min-component-share", set.minShare,
                   "Drop components whose area is below this share of the total (0 to 1, "
                   "for example 0.01 for specks of a scan) [default: 0, keep all]")
        ->check(range(fault, "--min-component-share must be from 0 to less than 1",
                      [](double v) { return v >= 0 && v < 1; }));
    auto *direction =
        app.add_option(
               "--direction", set.direction,
               "Direct the stripes: around:X,Y,Z[@PX,PY,PZ] (rings around an axis, through the "
               "bounding-box centre or P), along:X,Y,Z[@PX,PY,PZ] (bands parallel to an axis), "
               "curvature (bands along the direction of least curvature: along a limb, a tube, a "
               "fin), from:X,Y,Z[;X,Y,Z...] (rings around the surface points nearest to these), "
               "or field (the PLY input's per-vertex vectors vx vy vz). Points in the input's "
               "coordinates. The output then carries neighbours, weights, activator weights and "
               "normals")
            ->check(CLI::Validator(
                [&fault, &set](std::string &value) {
                    std::string why;
                    // Checking also does the parsing: set.choice is filled here, while
                    // set.direction only receives the text. Dropping this check would leave
                    // set.choice at its initial state even with --direction given.
                    if (parseDirection(value, set.choice, why)) return std::string();
                    // The option's name is put in front by hand because main prints `fault` in
                    // place of CLI11's own message, which would otherwise be the one to name the
                    // option.
                    if (fault.empty()) fault = "--direction: " + why;
                    return "--direction: " + why;
                },
                ""));
    auto *anisotropy =
        app.add_option("--anisotropy", set.anisotropy,
                       "How strongly the stripes follow --direction, from 0 (not at all) to 1 "
                       "(the strongest; every strength keeps the step stable) [default: " +
                           number(kDefaultAnisotropy) + "]")
            ->check(range(fault, "--anisotropy must be from 0 to 1",
                          [](double v) { return v >= 0 && v <= 1; }));
    auto *noRemesh = app.add_flag("--no-remesh", set.noRemesh,
                                  "Write the repaired mesh without remeshing it");
    app.add_flag("--keep-position", set.keepPosition,
                 "Keep the coordinates as they are [default: the bounding-box centre is moved "
                 "to the origin, where the viewer looks]");
    // This flag and the help flag end the parse by throwing; the handlers below turn them into
    // status 0. The string given here is what the version handler prints through what().
    app.set_version_flag("--version", std::string("zorvik-prep ") + ZORVIK_VERSION,
                         "Print the program's name and version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    // CLI11 makes an exclusion hold in both directions, so each pair is stated once: four options
    // give 3 + 2 + 1 = 6 pairs. A new way of choosing the size has to be excluded against each of
    // the others as well.
    cells->excludes(edge)->excludes(stripe)->excludes(noRemesh);
    edge->excludes(stripe)->excludes(noRemesh);
    stripe->excludes(noRemesh);
    // Unlike an exclusion, needs() works one way: -p without --stripe-width is refused, but
    // --stripe-width alone is fine and uses the default parameters. The same holds for the next
    // two lines.
    params->needs(stripe);
    threads->needs(stripe);
    anisotropy->needs(direction);
    app.footer("With none of --cells, --edge and --stripe-width the surface is remeshed to " +
               number(kDefaultCells) +
               " cells, or more for an object whose area is large for its size (see --cells). "
               "Status: 0 when the file is written; 1 when the input cannot be read, holds no "
               "triangles, is empty after repair, or the output cannot be written after all (a "
               "full disk; one line says what, nothing is written); 2 for a bad command line, an "
               "output that cannot be written where it is named, or an output that is the input "
               "or the parameter file (by any name). On standard error each phase is named as it "
               "starts (on a terminal: a progress line).");

    // The order of the handlers matters: CLI11 derives its help and version exceptions from
    // ParseError, so with that handler first --help would be reported as a fault with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion &e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError &e) {
        // `fault` is filled only by the checks declared above. It is still empty for a missing
        // input, an unknown option, two options that exclude each other or a value that is no
        // number, and then CLI11's own text is printed.
        std::printf("zorvik-prep: %s\n%s\n", fault.empty() ? e.what() : fault.c_str(), kUsage);
        return 2;
    }

    // The output, checked before any work: it can be written where it is
    // named, and it is not the input or the parameter file by any name.
    if (app.get_option("--output")->count() > 0 && set.output.empty()) {
        // The option's count tells -o "" from no -o at all, since set.output is empty in both
        // cases. Without this test an empty name would quietly become the default one.
        std::printf("zorvik-prep: -o is given an empty name: a name such as %s (the name without -o) would do\n",
                    preparedName(set.input).c_str());
        return 2;
    }
    // The name the checks below work on. It is not stored back: set.output stays empty when -o was
    // not given, and prepare() receives `set`, not this string.
    const std::string output = set.output.empty() ? preparedName(set.input) : set.output;
    // How the messages refer to the output, so that they do not mention -o to someone who never
    // typed it.
    const char *asked = set.output.empty() ? "the output" : "-o";
    // An empty answer means that no fault was found; sameFileFault below follows the same
    // convention.
    if (const std::string why = cannotWriteFile(output); !why.empty()) {
        std::printf("zorvik-prep: cannot write %s %s: %s\n", asked, output.c_str(), why.c_str());
        return 2;
    }
    std::vector<NamedFile> inputs{{"the input", set.input}};
    // The path is empty unless -p was given, and an empty name must not join the comparison as if
    // it were a file.
    if (!set.paramFile.empty()) inputs.push_back({"the parameter file", set.paramFile});
    if (const std::string clash = sameFileFault(inputs, {{asked, output}}); !clash.empty()) {
        std::printf("zorvik-prep: %s; name another file to write\n", clash.c_str());
        return 2;
    }
    // The output is PLY whatever its name: a name that says another format
    // would give a file that the tools of that format cannot load.
    if (const std::size_t dot = output.rfind('.');
        dot != std::string::npos && output.find('/', dot) == std::string::npos && dot + 1 < output.size()) {
        // Reached only when the last dot is in the file name itself and has text after it:
        // "out.d/fish" has its dot in the folder and "fish." has nothing behind it, so both pass,
        // while "fish.stl" goes on to be compared.
        std::string extension = output.substr(dot + 1);
        // Lower case makes "fish.PLY" acceptable. The cast to unsigned char is required because
        // tolower is undefined for negative values other than EOF, which a plain char can hold for
        // bytes outside ASCII.
        for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != "ply") {
            // The extension is cut from `output` again to show it as typed: "fish.STL" is reported
            // as ending in .STL, with fish.ply as the suggestion.
            std::printf("zorvik-prep: %s %s ends in .%s, but zorvik-prep writes PLY only; name it "
                        "%s.ply\n",
                        asked, output.c_str(), output.substr(dot + 1).c_str(),
                        output.substr(0, dot).c_str());
            return 2;
        }
    }
    // A large preparation runs for minutes: a log shows each phase as it
    // starts.
    PhaseProgress::namePhasesWhenNotTerminal("zorvik-prep");
    // Has to come before prepare(), because the --stripe-width growth that uses these threads runs
    // inside that call.
    setStepThreads(set.threads);
    return prepare(set);
}
