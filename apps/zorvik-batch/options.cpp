// The command line of zorvik-batch.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "zorvik-batch/batch.h"
#include "bridge/offscreen.h"
#include "prep/direction.h"
#include "rd/paramfile.h"
#include "rd/rd.h"
#include "rd/threads.h"
#include "version.h"

// The extern declaration in batch.h gives this constant external linkage. The fault line and the
// help table both print it, so a new option belongs here as well as in kOptions and the help text.
const char *const batchSynopsis =
    "zorvik-batch <plyfile> [-p <paramfile>] [-n <steps>] [-i <cell>:white|black]... "
    "[-e <pattern file>] [--ply <coloured mesh>] [--png <image.png> [--size <W>x<H>] "
    "[--view <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>|auto[:<axis>]] [--background #rrggbb]] "
    "[--frames <folder> [--every <K>]] "
    "[--direction <DIR>] [--threads <N>|auto] [--check]";


namespace {

// A whole number of decimal digits only (no sign, no point, no exponent) that
// fits `limit`.
bool wholeNumber(const char *text, long long limit, long long &value) {
    // Without this test the loop would not run for an empty text and it would pass as 0.
    if (*text == '\0') return false;
    long long v = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        const int digit = *c - '0';
        // Tests for overflow before multiplying, so v never passes the limit. With a limit of
        // 2147483647 and v at 214748364, a digit 7 gives a bound of 214748364 and is taken, while
        // an 8 gives 214748363 and is refused. The limit must be at least 9, or the difference
        // could go negative and round to 0.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    // The result is stored only on success, so a caller's default survives a bad text.
    value = v;
    return true;
}

std::string quoted(const char *text) { return std::string("\"") + text + "\""; }

// <W>x<H>: two whole numbers from 1 to the largest picture side.
bool pictureSize(const char *text, int &w, int &h) {
    // The split is at the first x. A second one, as in 250x250x1, lands in the right half and
    // fails there as a non-digit.
    const char *x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    long long a = 0, b = 0;
    const std::string left(text, x);
    // wholeNumber takes 0 as a good number, so a side of 0 needs its own test. Neither w nor h is
    // touched until both sides have passed.
    if (!wholeNumber(left.c_str(), kMaxPictureSide, a) || !wholeNumber(x + 1, kMaxPictureSide, b) ||
        a == 0 || b == 0)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

}  // namespace

namespace {

// Every option and whether it takes a value.
struct OptionName {
    const char *name;
    bool value;
};
// The value flag tells the walks over argv which argument to step over. An option registered with
// CLI11 below but absent here is refused by checkShape as unknown, and a wrong flag makes its
// value look like a mesh or an option.
constexpr OptionName kOptions[] = {
    {"-p", true},      {"-n", true},     {"-i", true},     {"-e", true},     {"--ply", true},
    {"--png", true},   {"--size", true}, {"--view", true}, {"--background", true},
    {"--frames", true}, {"--every", true}, {"--direction", true}, {"--threads", true},
    {"--help", false}, {"-h", false},    {"--version", false}, {"--check", false}};

// Compares the whole argument, so an option with its value attached, such as -n5, is not found.
// The pointer returned refers to the constant table and stays valid.
const OptionName *findOption(const char *arg) {
    for (const OptionName &k : kOptions)
        if (std::strcmp(arg, k.name) == 0) return &k;
    return nullptr;
}

// The shape of the line, left to right, in the words of the fault line: an
// option that is not one of ours (CLI11 would take "-n5" as -n 5 and
// "--ply=x" as --ply x), a value missing at the end, a second mesh.
bool checkShape(int argc, char **argv, std::string &fault) {
    const char *mesh = nullptr;
    for (int a = 1; a < argc; ++a) {
        const char *arg = argv[a];
        if (const OptionName *k = findOption(arg)) {
            // An option that takes a value claims the next argument whatever it looks like. The
            // step over it keeps a value such as -30,0,0,1,0,0 after --view from being called an
            // unknown option here.
            if (k->value && a + 1 >= argc) {
                fault = "option " + std::string(arg) + " needs a value";
                return false;
            }
            if (k->value) ++a;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fault = "unknown option " + quoted(arg);
            return false;
        } else if (mesh == nullptr) {
            mesh = arg;
        } else {
            fault = "a second mesh " + quoted(arg) + " after " + quoted(mesh) + "; one mesh per run";
            return false;
        }
    }
    return true;
}

// A CLI11 check that keeps the first fault in the fault line's own words:
// `judge` returns an empty string for a good value.
CLI::Validator judged(std::string &first, std::function<std::string(const std::string &)> judge) {
    // The validator keeps a reference to `first` and its own copy of `judge`, so the string must
    // outlive the parse. A text returned from here makes CLI11 throw a validation error, which
    // parseBatchOptions catches.
    return CLI::Validator(
        [&first, judge](std::string &value) {
            std::string why = judge(value);
            if (!why.empty() && first.empty()) first = why;
            return why;
        },
        "");
}

}  // namespace

// Works in three stages: checkShape settles which arguments are options, values and the mesh;
// CLI11 judges the values; then the values are read again into `o`, and the combinations are
// checked. `o` and `fault` start afresh, but after a false return `o` may be partly filled.
bool parseBatchOptions(int argc, char **argv, BatchOptions &o, std::string &fault) {
    o = BatchOptions();
    fault.clear();
    if (!checkShape(argc, argv, fault)) return false;

    CLI::App app{"", "zorvik-batch"};
    // Called without a name, this removes CLI11's built-in help option, which would end the parse
    // with an exception. Help is registered below as a plain flag instead.
    app.set_help_flag();
    // These strings end with this function, so the path fields of `o` cannot point into them and
    // are taken from argv further down.
    std::string mesh, params, steps, pattern, coloured, picture, size, view, background, frames, every,
        direction, threads;
    std::vector<std::string> heldArgs;
    // A repeated option is no fault; its last value counts. The text lambda below follows the same
    // rule for the values it finds in argv.
    const auto last = CLI::MultiOptionPolicy::TakeLast;
    app.add_option("mesh", mesh);
    app.add_option("-p", params)->multi_option_policy(last);
    app.add_option("-n", steps)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        long long n = 0;
        return wholeNumber(v.c_str(), LLONG_MAX, n)
                   ? std::string()
                   : "the step count " + quoted(v.c_str()) + " is not a whole number of steps";
    }));
    // Counts the initiators that passed the two form checks. The lambda holds it by reference, so
    // it has to stay in scope until the parse is over.
    int held = 0;
    // A vector option in CLI11 would otherwise go on collecting arguments: in "-i 5:white
    // mesh.ply" it could take the mesh name as a second initiator.
    app.add_option("-i", heldArgs)->allow_extra_args(false)->check(judged(fault, [&held](const std::string &v) {
        const std::size_t colon = v.find(':');
        const std::string colour = colon == std::string::npos ? "" : v.substr(colon + 1);
        long long c = 0;
        if (colon == std::string::npos || (colour != "white" && colour != "black"))
            return "the initiator " + quoted(v.c_str()) + " is not <cell>:white or <cell>:black";
        // The INT_MAX limit keeps the number within an int cell index. Whether the mesh has such a
        // cell cannot be told here, as no mesh has been read yet.
        if (!wholeNumber(v.substr(0, colon).c_str(), INT_MAX, c))
            return "the initiator cell " + quoted(v.substr(0, colon).c_str()) +
                   " is not a cell number (a whole number from 0)";
        if (++held > kInitiatorSlots)
            return "more than " + std::to_string(kInitiatorSlots) + " initiator cells (-i " + v +
                   " is the " + std::to_string(kInitiatorSlots + 1) + "th); the table holds " +
                   std::to_string(kInitiatorSlots);
        return std::string();
    }));
    app.add_option("-e", pattern)->multi_option_policy(last);
    app.add_option("--ply", coloured)->multi_option_policy(last);
    app.add_option("--png", picture)->multi_option_policy(last);
    app.add_option("--size", size)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        int w = 0, h = 0;
        // The check throws the parsed numbers away; the same function fills `o` after the parse,
        // so what is accepted and what is stored cannot differ.
        return pictureSize(v.c_str(), w, h)
                   ? std::string()
                   : "the picture size " + quoted(v.c_str()) + " is not <W>x<H> with each from 1 to " +
                         std::to_string(kMaxPictureSide);
    }));
    app.add_option("--view", view)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        PictureView seen;
        return parsePictureView(v.c_str(), seen)
                   ? std::string()
                   : "the view " + quoted(v.c_str()) + " is not " + kViewForms;
    }));
    app.add_option("--background", background)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        float rgb[3];
        return parseBackground(v.c_str(), rgb)
                   ? std::string()
                   : "the background " + quoted(v.c_str()) + " is not a colour #rrggbb (such as #ffffff)";
    }));
    app.add_option("--frames", frames)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        return v.empty() ? std::string("the frame folder \"\" is empty; name a folder") : std::string();
    }));
    app.add_option("--every", every)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        long long k = 0;
        // Zero is a whole number to wholeNumber, so it is excluded separately: an interval must
        // move the run forward.
        return wholeNumber(v.c_str(), LLONG_MAX, k) && k > 0
                   ? std::string()
                   : "the frame interval " + quoted(v.c_str()) + " is not a whole number of steps from 1";
    }));
    app.add_option("--direction", direction)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        DirectionChoice choice;
        std::string why;
        return parseDirection(v, choice, why) ? std::string() : "--direction: " + why;
    }));
    app.add_option("--threads", threads)->multi_option_policy(last)->check(judged(fault, [](const std::string &v) {
        int n = 0;
        return threadCount(v.c_str(), n) ? std::string() : threadCountFault(v.c_str());
    }));
    // The three flags are written straight into `o` during the parse, unlike the options with
    // values.
    app.add_flag("--check", o.check);
    app.add_flag("-h,--help", o.help);
    app.add_flag("--version", o.version);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // A fault recorded by a judged check is kept in its own words; CLI11's message serves for
        // the errors it finds by itself.
        if (fault.empty()) fault = e.what();
        return false;
    }

    // The values, judged above, in the options' fields.
    auto given = [&app](const char *name) { return app.get_option(name)->count() > 0; };
    auto text = [&argv, argc](const char *name) -> const char * {
        // The value as the argument vector holds it (the options refer to it).
        const char *found = nullptr;
        // Stopping one short of argc keeps argv[++a] in range. The scan goes on after a match so
        // that the last one wins, and it steps over the values of other options, so in "-e -p" the
        // -p is the value of -e and not an option.
        for (int a = 1; a + 1 < argc; ++a)
            if (std::strcmp(argv[a], name) == 0) found = argv[++a];
            else if (const OptionName *k = findOption(argv[a]); k != nullptr && k->value) ++a;
        return found;
    };
    // The mesh is the first argument that is neither an option nor an option's value. checkShape
    // has already refused a second one, so the search can stop there.
    for (int a = 1; a < argc; ++a) {
        const OptionName *k = findOption(argv[a]);
        if (k == nullptr) {
            o.mesh = argv[a];
            break;
        }
        if (k->value) ++a;
    }
    o.params = text("-p");
    o.pattern = text("-e");
    o.coloured = text("--ply");
    o.picture = text("--png");
    o.frames = text("--frames");
    o.direction = text("--direction");
    // The result can be ignored because the same test passed during the parse. Without -n the
    // field keeps its default of 0.
    if (given("-n")) wholeNumber(steps.c_str(), LLONG_MAX, o.steps);
    for (const std::string &v : heldArgs) {
        const std::size_t colon = v.find(':');
        long long c = 0;
        wholeNumber(v.substr(0, colon).c_str(), INT_MAX, c);
        // Entry k of o.initiators came from heldArgs[k], since each round adds one entry or
        // returns; the message relies on that to quote both arguments. Numbers are compared and
        // not texts, so 5:white and 05:black are the same cell.
        for (std::size_t k = 0; k < o.initiators.size(); ++k)
            if (o.initiators[k].cell == c) {
                fault = "the initiator cell " + std::to_string(c) + " is given twice (-i " +
                        heldArgs[k] + " and -i " + v + "); a cell is held once";
                return false;
            }
        // The colour was checked to be white or black, so what is not white is black.
        o.initiators.push_back({static_cast<long>(c), v.substr(colon + 1) == "white"});
    }
    if (given("--size")) pictureSize(size.c_str(), o.width, o.height);
    o.hasView = given("--view");
    if (o.hasView) parsePictureView(view.c_str(), o.view);
    o.hasBackground = given("--background");
    if (o.hasBackground) parseBackground(background.c_str(), o.background);
    if (given("--every")) wholeNumber(every.c_str(), LLONG_MAX, o.every);

    // Help and version need no mesh, so they leave before the checks on it and on combinations.
    // Malformed values have been refused by then, even beside --help.
    if (o.help || o.version) return true;
    if (o.mesh == nullptr) {
        fault = "no mesh file given";
        return false;
    }
    // Tells "-n 0" from no -n at all, which o.steps alone cannot, since it is 0 in both cases.
    o.stepsGiven = given("-n");
    if (given("--threads")) threadCount(threads.c_str(), o.threads);
    const bool writes = given("-e") || given("--ply") || given("--png");
    // From here on the first conflict found is the one reported, so the order of these tests
    // decides which message a line with several conflicts gets.
    if (o.check && writes) {
        fault = "--check writes nothing; it takes no -e, --ply or --png";
        return false;
    }
    if (o.check && o.frames != nullptr) {
        fault = "--check writes nothing; it takes no --frames";
        return false;
    }
    if (o.check && o.direction != nullptr) {
        fault = "--check measures no pattern; it takes no --direction";
        return false;
    }
    // Asks whether the option was given, because o.every holds its default interval otherwise and
    // its value proves nothing.
    if (given("--every") && o.frames == nullptr) {
        fault = "--every sets the interval of the --frames pictures; give --frames too";
        return false;
    }
    // The size too is tested by its presence: 250x250 typed by the user looks the same as the
    // default. Either kind of picture output, --png or --frames, is enough to give these options a
    // use.
    if ((given("--size") || o.hasView || o.hasBackground) && o.picture == nullptr && o.frames == nullptr) {
        fault = "--size, --view and --background describe the --png picture; give --png too";
        return false;
    }
    return true;
}

void printBatchFault(const std::string &fault) {
    // The fault goes in as a value, not as the format, because it can quote the user's arguments
    // and a percent sign in them must print as it stands.
    std::printf("zorvik-batch: %s; usage: %s\n", fault.c_str(), batchSynopsis);
}

void printBatchHelp() {
    std::printf("Usage: %s\n\nOptions:\n", batchSynopsis);
    // The defaults from where they are set; the parameters wrap after the third.
    const std::string parameters = defaultParametersText();
    std::size_t cut = 0;
    // Leaves cut on the third space, each search starting just past the last one found. For "a b c
    // d e" it stops at 1, 3 and 5, and the two halves printed below are "a b c" and "d e". The
    // text must hold at least three spaces, with none at its start.
    for (int k = 0; k < 3; ++k) cut = parameters.find(' ', cut + 1);
    // A freshly built BatchOptions carries the field initialisers, so the view shown in the help
    // follows a change in the defaults.
    const BatchOptions defaults;
    std::string look;
    // Joins the six numbers of the view with commas, in the form --view takes, with no comma
    // before the first.
    for (int k = 0; k < 6; ++k) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(defaults.view.look[k]));
        look += (k > 0 ? "," : "") + std::string(number);
    }
    // The values after the table must keep the order and types of its conversions: two texts for
    // the parameters, two ints for the size, the view, the frame interval as long long, the cells
    // per thread as int and the check's steps as long long. A literal percent sign added to the
    // table has to be doubled. The temporary strings behind c_str() live until the call ends.
    std::printf(
        "  <plyfile>              the mesh; what it lacks is derived and saved beside it\n"
        "                         as <name>_nbs.ply, exactly as zorvik does. A file of\n"
        "                         another format (STL, OBJ, OFF, glTF, GLB, 3MF,\n"
        "                         Collada...) is imported and repaired first, as\n"
        "                         zorvik-prep --no-remesh --keep-position would\n"
        "  -p <paramfile>         model parameters p1 p2 p3 Dg Ds (defaults %s\n"
        "                         %s)\n"
        "  -n <steps>             steps of the model to run (default 0)\n"
        "  -i <cell>:white|black  hold a cell at 255 (white) or 0 (black); 1 to 10 of them\n"
        "                         grow stripes from those cells, none grows random stripes\n"
        "  -e <pattern file>      write every cell's level, as zorvik's 'e' key does\n"
        "  --ply <coloured mesh>  write the mesh with the pattern as vertex colours\n"
        "                         (binary PLY, for MeshLab, Blender and the like)\n"
        "  --png <image.png>      draw the grown pattern off screen (no display needed)\n"
        "                         into a PNG picture, by default as the window shows it\n"
        "  --size <W>x<H>         the picture's size in pixels (default %dx%d)\n"
        "  --view <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>\n"
        "                         the picture's view, as the window's keys set it, drawn\n"
        "                         as the window draws it (default %s, the\n"
        "                         window's first view: the picture equals the window's)\n"
        "  --view auto[:<axis>]   the whole object fitted in the picture, seen from a\n"
        "                         side 25 degrees above and turned 30 degrees, its up\n"
        "                         axis up (+z, or <axis>: +x, -x, +y, -y, +z, -z), each\n"
        "                         cell in its grey (its level from 0 to 1) where it\n"
        "                         faces the viewer, darker where it turns away\n"
        "  --background #rrggbb   the picture's background (default #000080, the\n"
        "                         window's dark blue)\n"
        "  --frames <folder>      time-lapse: draw the pattern, as --png does, into\n"
        "                         <folder>/frame-<step>.png at step 0, every K steps and\n"
        "                         the last step, each as the run reaches it; steps are\n"
        "                         zero-padded so the names sort in step order; the folder\n"
        "                         is made when missing; --size, --view and --background\n"
        "                         apply\n"
        "  --every <K>            steps between frames (default %lld)\n"
        "  --direction <DIR>      after the run, measure how well the stripes follow DIR\n"
        "                         (as zorvik-prep --direction takes it: around:X,Y,Z[@P],\n"
        "                         along:X,Y,Z[@P], curvature, from:X,Y,Z[;X,Y,Z...],\n"
        "                         field): the share of the pattern's slope within 20\n"
        "                         degrees of across the stripes, and the width across\n"
        "  --threads <N>|auto     threads of the model's step (default auto: measured\n"
        "                         while the run steps, the fastest of 1, 2, 4... up to\n"
        "                         twice the cores (or OMP_NUM_THREADS) and one per %d\n"
        "                         cells, tried again every ten seconds as the machine's\n"
        "                         load changes); the pattern is the same on any number\n"
        "  --check                report on the mesh and the parameters, writing\n"
        "                         nothing: the step's stability bound, then a trial of\n"
        "                         the run (the steps of -n, default %lld, holding the\n"
        "                         cells of -i) that stops at the first level that is not\n"
        "                         finite; status 0 when the mesh can be simulated and the\n"
        "                         trial's levels stayed finite\n"
        "  --help                 this table\n"
        "  --version              the program's name and version\n"
        "\n"
        "After a run of more than 0 steps one line gives the grown bands' width, in the\n"
        "object's units and in cells, and the light share of the area; with --direction\n"
        "a second line their alignment with it.\n"
        "Exit status: 0 done; 1 the mesh cannot be used (with --check: or the parameters\n"
        "cannot be run), or a file cannot be written after all (a full disk); 2 a bad\n"
        "command line, an output that cannot be written where it is named or that names\n"
        "an input; 3 a level became non-finite (the step unstable, or the levels ran\n"
        "away within its bound). A parameter file that cannot be read is said and the\n"
        "defaults are taken, as zorvik does.\n",
        parameters.substr(0, cut).c_str(), parameters.substr(cut + 1).c_str(), kDefaultPictureWidth,
        kDefaultPictureHeight, look.c_str(), kDefaultFrameEvery, kCellsPerThread, kCheckSteps);
}

void printBatchVersion() { std::printf("zorvik-batch %s\n", ZORVIK_VERSION); }
