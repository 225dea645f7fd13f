// The command line of zorvik-batch.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/batch.h"
#include "offscreen/offscreen.h"
#include "version.h"

// Turns the argument list into a BatchOptions, or into one phrase telling what is wrong with it,
// and holds the texts printed about the command line. The parser walks the arguments once, left to
// right, and checks values with the small helpers as it meets them. Combinations are judged only
// after the walk, so those rules do not depend on the order of the options. The synopsis serves
// both the fault line and the help table, so a new option has to be entered in the parser, the
// synopsis and the table.
const char *const batchSynopsis =
    "zorvik-batch <plyfile> [-p <paramfile>] [-n <steps>] [-i <cell>:white|black]... "
    "[-e <pattern file>] [--ply <coloured mesh>] [--png <image.png> [--size <W>x<H>] "
    "[--view <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>]] [--frames <folder> [--every <K>]] "
    "[--check]";

namespace {

// A whole number of decimal digits only (no sign, no point, no exponent) that
// fits `limit`.
bool wholeNumber(const char *text, long long limit, long long &value) {
    // Without this test the loop would run zero times and an empty text would pass as 0, as for
    // the cell in ":white" or the width in "x600".
    if (*text == '\0') return false;
    long long v = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        const int digit = *c - '0';
        // Tested before the multiplication, so v cannot overflow on the way. With limit 2147483647
        // and v = 214748364, a digit 7 gives (limit - 7) / 10 = 214748364 and passes, while a
        // digit 8 gives 214748363 and is refused.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    // Written only on success: after a refusal the caller's value is what it was.
    value = v;
    return true;
}

std::string quoted(const char *text) { return std::string("\"") + text + "\""; }

// <W>x<H>: two whole numbers from 1 to the largest picture side.
bool pictureSize(const char *text, int &w, int &h) {
    // The first x splits the text: "800x600" gives "800" and "600". A second x ends up in the
    // height, where it fails as a non-digit.
    const char *x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    long long a = 0, b = 0;
    const std::string left(text, x);
    // 0 is a whole number to the helper, so it is refused separately; w and h are set only once
    // both sides have passed.
    if (!wholeNumber(left.c_str(), kMaxPictureSide, a) || !wholeNumber(x + 1, kMaxPictureSide, b) ||
        a == 0 || b == 0)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// Six finite decimal numbers separated by commas.
bool viewValues(const char *text, float *values) {
    const char *c = text;
    for (int k = 0; k < 6; ++k) {
        char *end = nullptr;
        const float v = std::strtof(c, &end);
        // end == c means that no number starts here, as in "1,,2". strtof also reads "inf" and
        // "nan", and gives infinity for a number too large for a float, hence the finite test.
        if (end == c || !std::isfinite(v)) return false;
        values[k] = v;
        c = end;
        // A comma must follow each of the first five numbers but not the sixth, so
        // "0,0,0,1.5,0,0," fails at the final test on its last comma.
        if (k < 5) {
            if (*c != ',') return false;
            ++c;
        }
    }
    return *c == '\0';
}

}  // namespace

// Stops at the first fault, returning false with `fault` set and `o` filled only as far as the
// walk came. The mesh, picture and frame folder names remain pointers into argv, which must
// therefore outlive `o`.
bool parseBatchOptions(int argc, char **argv, BatchOptions &o, std::string &fault) {
    o = BatchOptions();
    bool runOption = false;  // -n, -i, -e, --ply or --png: the things --check does not do
    // These two record that the option was given, which the values cannot tell: "--every 100"
    // leaves the same interval as the default.
    bool sized = false;
    bool everyGiven = false;
    for (int a = 1; a < argc; ++a) {
        const char *arg = argv[a];
        // Decided ahead of the branches so that each argv[++a] below stays within argc; a new
        // option with a value must be listed here too. The next argument is taken whatever it
        // looks like: "-p --check" names a parameter file "--check".
        const bool takesValue = std::strcmp(arg, "-p") == 0 || std::strcmp(arg, "-n") == 0 ||
                                std::strcmp(arg, "-i") == 0 || std::strcmp(arg, "-e") == 0 ||
                                std::strcmp(arg, "--ply") == 0 || std::strcmp(arg, "--png") == 0 ||
                                std::strcmp(arg, "--size") == 0 || std::strcmp(arg, "--view") == 0 ||
                                std::strcmp(arg, "--frames") == 0 || std::strcmp(arg, "--every") == 0;
        if (takesValue && a + 1 >= argc) {
            fault = "option " + std::string(arg) + " needs a value";
            return false;
        }
        // The walk goes on after --help and --version, so an unknown option later on the line is
        // still a fault.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            o.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            o.version = true;
        } else if (std::strcmp(arg, "--check") == 0) {
            o.check = true;
        } else if (std::strcmp(arg, "-p") == 0) {
            o.params = argv[++a];
        } else if (std::strcmp(arg, "-e") == 0) {
            o.pattern = argv[++a];
            runOption = true;
        } else if (std::strcmp(arg, "--ply") == 0) {
            o.coloured = argv[++a];
            runOption = true;
        } else if (std::strcmp(arg, "--png") == 0) {
            o.picture = argv[++a];
            runOption = true;
        } else if (std::strcmp(arg, "--frames") == 0) {
            o.frames = argv[++a];
            if (*o.frames == '\0') {
                fault = "the frame folder \"\" is empty; name a folder";
                return false;
            }
        } else if (std::strcmp(arg, "--every") == 0) {
            const char *v = argv[++a];
            // The helper accepts 0, but an interval starts at 1, so 0 is refused here.
            if (!wholeNumber(v, LLONG_MAX, o.every) || o.every == 0) {
                fault = "the frame interval " + quoted(v) + " is not a whole number of steps from 1";
                return false;
            }
            everyGiven = true;
        } else if (std::strcmp(arg, "--size") == 0) {
            const char *v = argv[++a];
            if (!pictureSize(v, o.width, o.height)) {
                fault = "the picture size " + quoted(v) + " is not <W>x<H> with each from 1 to " +
                        std::to_string(kMaxPictureSide);
                return false;
            }
            sized = true;
        } else if (std::strcmp(arg, "--view") == 0) {
            const char *v = argv[++a];
            if (!viewValues(v, o.look)) {
                fault = "the view " + quoted(v) +
                        " is not six numbers <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>";
                return false;
            }
            o.hasView = true;
        } else if (std::strcmp(arg, "-n") == 0) {
            const char *v = argv[++a];
            // "-n 0" is valid, yet it counts as a run option, so --check refuses even that.
            if (!wholeNumber(v, LLONG_MAX, o.steps)) {
                fault = "the step count " + quoted(v) + " is not a whole number of steps";
                return false;
            }
            runOption = true;
        } else if (std::strcmp(arg, "-i") == 0) {
            const char *v = argv[++a];
            // The first colon splits the text: "12:white" gives the cell "12" and the colour
            // "white". The colour must match in full and in lower case. Without a colon the whole
            // text becomes the cell, but the form is tested first, so that fault is the one
            // reported.
            const char *colon = std::strchr(v, ':');
            const std::string cell = colon ? std::string(v, colon) : std::string(v);
            long long c = 0;
            if (colon == nullptr ||
                (std::strcmp(colon + 1, "white") != 0 && std::strcmp(colon + 1, "black") != 0)) {
                fault = "the initiator " + quoted(v) + " is not <cell>:white or <cell>:black";
                return false;
            }
            // INT_MAX keeps the number within an int. Whether the mesh has such a cell is not
            // tested here, as the mesh is not read during parsing.
            if (!wholeNumber(cell.c_str(), INT_MAX, c)) {
                fault = "the initiator cell " + quoted(cell.c_str()) +
                        " is not a cell number (a whole number from 0)";
                return false;
            }
            // Tested before the push, so the tenth -i is still taken and the eleventh refused. A
            // cell given twice uses two of the ten places.
            if (o.initiators.size() == 10) {
                fault = "more than 10 initiator cells (-i " + std::string(v) +
                        " is the 11th); the table holds 10";
                return false;
            }
            o.initiators.push_back({static_cast<long>(c), std::strcmp(colon + 1, "white") == 0});
            runOption = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" is not an option and falls through to the mesh name; a mesh whose name
            // starts with a dash can be given as "./-name".
            fault = "unknown option " + quoted(arg);
            return false;
        } else if (o.mesh == nullptr) {
            o.mesh = arg;
        } else {
            fault = "a second mesh " + quoted(arg) + " after " + quoted(o.mesh) +
                    "; one mesh per run";
            return false;
        }
    }
    // Ahead of the rules below, so that --help and --version need neither a mesh nor a sensible
    // combination.
    if (o.help || o.version) return true;
    if (o.mesh == nullptr) {
        fault = "no mesh file given";
        return false;
    }
    // -p is not among the refused options, because the check also reports on the stability of the
    // parameters.
    if (o.check && runOption) {
        fault = "--check only reads the mesh; it takes no -n, -i, -e, --ply or --png";
        return false;
    }
    if (o.check && o.frames != nullptr) {
        fault = "--check only reads the mesh; it takes no --frames";
        return false;
    }
    if (everyGiven && o.frames == nullptr) {
        fault = "--every sets the interval of the --frames pictures; give --frames too";
        return false;
    }
    // Either kind of picture gives --size and --view a use, so --frames alone is enough.
    if ((sized || o.hasView) && o.picture == nullptr && o.frames == nullptr) {
        fault = "--size and --view describe the --png picture; give --png too";
        return false;
    }
    return true;
}

// The fault is set in the middle of a line, so it must be a phrase without a full stop or line
// end. It is passed as an argument, not as the format, so a percent sign in the user's text prints
// as it is.
void printBatchFault(const std::string &fault) {
    std::printf("zorvik-batch: %s; usage: %s\n", fault.c_str(), batchSynopsis);
}

void printBatchHelp() {
    std::printf("Usage: %s\n\nOptions:\n", batchSynopsis);
    // The table is itself the format string, so a percent sign added to it must be doubled. The
    // defaults are written out as text and have to be changed along with those of BatchOptions.
    std::printf(
        "  <plyfile>              the mesh; what it lacks is derived and saved beside it\n"
        "                         as <name>_nbs.ply, exactly as zorvik does. A file of\n"
        "                         another format (STL, OBJ, OFF, glTF, GLB, 3MF,\n"
        "                         Collada...) is imported and repaired first, as\n"
        "                         zorvik-prep --no-remesh --keep-position would\n"
        "  -p <paramfile>         model parameters p1 p2 p3 Dg Ds (defaults 0.04 0.06 0.04\n"
        "                         0.05 0.2)\n"
        "  -n <steps>             steps of the model to run (default 0)\n"
        "  -i <cell>:white|black  hold a cell at 255 (white) or 0 (black); 1 to 10 of them\n"
        "                         grow stripes from those cells, none grows random stripes\n"
        "  -e <pattern file>      write every cell's level, as zorvik's 'e' key does\n"
        "  --ply <coloured mesh>  write the mesh with the pattern as vertex colours\n"
        "                         (binary PLY, for MeshLab, Blender and the like)\n"
        "  --png <image.png>      draw the grown pattern as the window shows it, off\n"
        "                         screen (no display needed), into a PNG picture\n"
        "  --size <W>x<H>         the picture's size in pixels (default 250x250)\n"
        "  --view <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>\n"
        "                         the picture's view, as the window's keys set it\n"
        "                         (default 0,0,0,1.5,0,0, the window's first view)\n"
        "  --frames <folder>      time-lapse: draw the pattern, as --png does, into\n"
        "                         <folder>/frame-<step>.png at step 0, every K steps and\n"
        "                         the last step, each as the run reaches it; steps are\n"
        "                         zero-padded so the names sort in step order; the folder\n"
        "                         is made when missing; --size and --view apply\n"
        "  --every <K>            steps between frames (default 100)\n"
        "  --check                report on the mesh and the parameters' stability,\n"
        "                         writing nothing; status 0 when the mesh can be simulated\n"
        "  --help                 this table\n"
        "  --version              the program's name and version\n"
        "\n"
        "After a run of more than 0 steps one line gives the grown bands' width, in the\n"
        "object's units and in cells, and the light share of the area.\n"
        "Exit status: 0 done, 1 the mesh or a file cannot be used, 2 a bad command line,\n"
        "3 a level became non-finite (the parameters make the step unstable).\n");
}

void printBatchVersion() { std::printf("zorvik-batch %s\n", ZORVIK_VERSION); }
