// zorvik-shape: turns a grown pattern on a mesh into a file to print or to
// view: the surface cut along a smooth border into a light and a dark region.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "fileio/targets.h"
#include "meshio/scene.h"
#include "offscreen/offscreen.h"
#include "progress/progress.h"
#include "shape/shape.h"
#include "version.h"

namespace {

// Runs the whole program: main parses and checks the command line, then one call reads, scales,
// cuts, writes and, if asked, draws. Option values land in one Settings object, and main fills its
// parsed fields (colours, picture size, view, rule flags) before shape() reads them. Checks of
// ranges, names and writability come before the work, so a bad command line costs no computing.
// Report lines gather in a string that reaches standard output only after the last step has
// succeeded, so a refusal prints its own sentence and no half report.
constexpr const char *kUsage =
    "usage: zorvik-shape <mesh> <pattern> -o <out.3mf|.stl|.obj|.glb|.gltf|.ply> [--paint] "
    "[options]; zorvik-shape --help lists them";

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string report;

// The attribute lets GCC and Clang check the arguments against the format string when compiling.
void add(const char *format, ...) __attribute__((format(printf, 1, 2)));
void add(const char *format, ...) {
    // Text past 1023 characters is cut by vsnprintf, which keeps the last byte for the terminator.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    report += line;
}

// Status 1 is for files that cannot be used or written, as the help's footer promises. Callers
// return its result directly, so the message and the status stay together.
int refuse(const std::string &why) {
    std::printf("zorvik-shape: %s\n", why.c_str());
    std::fflush(stdout);
    return 1;
}

// Status 2 tells a script that the command itself has to change, so the usage line follows the
// reason.
int badCommandLine(const std::string &why) {
    std::printf("zorvik-shape: %s\n%s\n", why.c_str(), kUsage);
    std::fflush(stdout);
    return 2;
}

// Some options are held twice: `colours`, `size` and `view` as typed, and `light`, `darkColour`,
// `width`, `height` and `look` as main parses them. The default strings go through the same
// parsing, so the two Rgb values are set even without --colours.
struct Settings {
    std::string mesh, pattern, output, picture;
    double emboss = 0, deboss = 0, lattice = 0, split = 0, minPiece = 0;
    bool paint = false, dark = false;
    double scale = 1, fit = 0;
    int refine = kDefaultRefine;
    double lightShare = 0, threshold = 0;
    bool byShare = false, byValue = false;
    std::string colours = "#f0ece0,#303640";
    std::string size = "400x400", view = "0,0,0,1.5,0,0";
    Rgb light, darkColour;
    int width = 400, height = 400;
    float look[6] = {0, 0, 0, 1.5f, 0, 0};
};

// Takes exactly # and six hex digits, in either case. "#f0ece0" gives 240, 236, 224: for the first
// pair, f is 15, then 15 * 16 + 0 = 240. `out` is written only when all six digits are good.
bool parseColour(const std::string &text, Rgb &out) {
    if (text.size() != 7 || text[0] != '#') return false;
    unsigned v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = 0;
        for (int d = 0; d < 2; ++d) {
            const char c = text[static_cast<std::size_t>(1 + 2 * k + d)];
            const int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (x < 0) return false;
            v[k] = v[k] * 16 + static_cast<unsigned>(x);
        }
    }
    out = {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2])};
    return true;
}

bool parseSize(const std::string &text, int &w, int &h) {
    int a = 0, b = 0;
    char x = 0, rest = 0;
    // Exactly three conversions must succeed: a fourth means there is text after the height, as in
    // "400x400px".
    if (std::sscanf(text.c_str(), "%d%c%d%c", &a, &x, &b, &rest) != 3 || x != 'x') return false;
    // sscanf's %d also takes leading blanks and signs, so "+400x400" and "400x 400" get past the
    // line above and are stopped here.
    if (text.find_first_not_of("0123456789x") != std::string::npos) return false;
    if (a < 1 || b < 1 || a > kMaxPictureSide || b > kMaxPictureSide) return false;
    w = a;
    h = b;
    return true;
}

// Reads six finite numbers with single commas between them and nothing after the last. Blanks
// before a number are allowed, since strtof skips them. `values` is filled as the text is read, so
// a failure can leave it partly changed; main stops in that case.
bool parseView(const std::string &text, float *values) {
    const char *c = text.c_str();
    for (int k = 0; k < 6; ++k) {
        char *end = nullptr;
        const float v = std::strtof(c, &end);
        if (end == c || !std::isfinite(v)) return false;
        values[k] = v;
        c = end;
        if (k < 5) {
            if (*c != ',') return false;
            ++c;
        }
    }
    return *c == '\0';
}

// Megabytes of 1,000,000 bytes: a file of 2,500,000 bytes gives 2.5. A file that cannot be
// examined counts as 0, since the figure is only for the report.
double fileMB(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

// Expects settings that main has already checked and returns the exit status. The order matters:
// the mesh gives the cell count for the pattern, the scaling comes before the cut, and the --dark
// swap comes after it and before anything is counted, written or drawn.
int shape(const Settings &set, MeshFormat format) {
    const Clock::time_point start = Clock::now();
    Surface cells;
    std::string meshFormat, error;
    double readSeconds = 0;
    PatternFile pattern;
    {
        PhaseProgress progress("Reading the mesh and the pattern");
        if (!readShapeMesh(set.mesh.c_str(), cells, meshFormat, error)) return refuse(error);
        // Needs the mesh's cell count, and so comes second. Success means one finite level per
        // triangle, which cutPattern requires.
        if (!readPattern(set.pattern.c_str(), static_cast<long>(cells.triangles.size()), pattern, error))
            return refuse(error);
        // Taken inside the block because `progress` ends with it, while the report needs the time
        // at the end.
        readSeconds = progress.seconds();
    }
    add("Mesh:      %s (%s): %zu cells\n", set.mesh.c_str(), meshFormat.c_str(), cells.triangles.size());

    // The size, before shaping: prints are in millimetres.
    const SurfaceFigures size = measureSize(cells);
    double factor = set.scale;
    // --scale and --fit exclude each other, so replacing `factor` loses nothing. A mesh of 50 x 20
    // x 10 with --fit 100 has 50 as its largest extent, giving a factor of 2 and a size of 100 x
    // 40 x 20.
    if (set.fit > 0) {
        const double largest = std::max({size.high[0] - size.low[0], size.high[1] - size.low[1],
                                         size.high[2] - size.low[2]});
        // Written as a negation so that a NaN extent is refused along with zero, before the
        // division.
        if (!(largest > 0)) return refuse(set.mesh + ": the mesh has no extent to fit to " + std::to_string(set.fit));
        factor = set.fit / largest;
    }
    // Scaling ahead of the cut puts the border and staircase lengths of the report in output units
    // too. The levels belong to cells and do not change.
    if (factor != 1)
        for (auto &p : cells.points)
            for (double &x : p) x *= factor;

    CutOptions options;
    options.refine = set.refine;
    if (set.byShare) {
        options.rule = LevelRule::Share;
        // The share asked is that of the region in the light role. With --dark that is the
        // pattern's dark region, so --light-share 0.3 asks the cut for 0.7 light, and the swap
        // after the cut leaves 0.3 in the light role.
        options.lightShare = set.dark ? 1 - set.lightShare : set.lightShare;
    } else if (set.byValue) {
        options.rule = LevelRule::Value;
        options.threshold = set.threshold;
    }
    Painted painted;
    CutReport cut;
    {
        PhaseProgress progress("Cutting along the border");
        cutPattern(cells, pattern.levels, options, painted, cut);
    }
    // Swaps the flags only; the surface and its border stay as cut. The threshold keeps its
    // meaning as a level of the pattern, and everything below that reads the flags sees the
    // swapped roles.
    if (set.dark)
        for (auto &l : painted.light) l = static_cast<std::uint8_t>(1 - l);
    add("Pattern:   %s: %zu levels", set.pattern.c_str(), pattern.levels.size());
    if (cut.heldCells > 0)
        add(", %ld cell%s at a held initiator's level (0 or 255) left out", cut.heldCells, cut.heldCells == 1 ? "" : "s");
    add("\n");
    add("Size:      %.4g x %.4g x %.4g%s", (size.high[0] - size.low[0]) * factor,
        (size.high[1] - size.low[1]) * factor, (size.high[2] - size.low[2]) * factor,
        format == MeshFormat::ThreeMF ? " mm" : "");
    if (set.fit > 0)
        add(" (scaled by %.6g to fit %g)\n", factor, set.fit);
    else if (factor != 1)
        add(" (scaled by %.6g)\n", factor);
    else
        add(" (as the mesh is)\n");
    const char *rule = set.byShare ? "for the light share asked" : set.byValue ? "as asked" : "Otsu's";
    // The cut report was filled before the swap, so its share is turned round here to describe the
    // region in the light role: 0.7 from the cut prints as 0.3 with --dark.
    const double share = set.dark ? 1 - cut.lightShare : cut.lightShare;
    add("Threshold: %.6g (%s); light share %.4f%s\n", cut.threshold, rule, share,
        set.dark ? " (--dark: the dark region takes the light role)" : "");
    add("Refine:    %d round%s near the border: %ld cells -> %ld triangles; cut: %ld triangles\n",
        set.refine, set.refine == 1 ? "" : "s", cut.trianglesIn, cut.trianglesRefined, cut.trianglesOut);
    // Also guards the division: a pattern wholly on one side of the threshold has no border to
    // compare the staircase with.
    if (cut.border > 0)
        add("Border:    length %.6g; the cells' staircase is %.6g, %.3f times as long\n", cut.border,
            cut.staircase, cut.staircase / cut.border);
    else
        add("Border:    none: the whole surface is %s\n", cut.lightShare > 0 ? "light" : "dark");
    long lightRegions = 0, darkRegions = 0;
    // Counted from the flags after the swap, so "light" here means the regions that get the light
    // material.
    countRegions(painted, lightRegions, darkRegions);
    add("Regions:   %ld light, %ld dark\n", lightRegions, darkRegions);

    Scene scene;
    scene.materials = {{"light", set.light, 1}, {"dark", set.darkColour, 2}};
    // The writers' material 0 is the light role, which the Painted flag marks 1.
    std::vector<std::uint8_t> material(painted.light.size());
    for (std::size_t t = 0; t < material.size(); ++t) material[t] = painted.light[t] ? 0 : 1;
    // The scene is handed the addresses of the surface and the material list, so both must stay
    // alive and unchanged until writeScene returns.
    scene.bodies.push_back({"painted", &painted.surface, &material, 0});
    double writeSeconds = 0;
    {
        PhaseProgress progress("Writing");
        const Clock::time_point t = Clock::now();
        if (!writeScene(scene, set.output, format, error)) return refuse(error);
        writeSeconds = since(t);
    }
    // The fixed positions hold because main accepted only #rrggbb,#rrggbb: the comma is at index
    // 7, so the first colour is characters 0 to 6 and the second starts at 8.
    add("Output:    %s (%s, painted: light %s extruder 1, dark %s extruder 2): %ld triangles, %.3g MB\n",
        set.output.c_str(), formatName(format), set.colours.substr(0, 7).c_str(),
        set.colours.substr(8).c_str(), cut.trianglesOut, fileMB(set.output));
    for (const std::string &c : companionFiles(set.output, format))
        add("           and %s, %.3g MB\n", c.c_str(), fileMB(c));
    if (format == MeshFormat::Stl) add("           (STL holds no colours: one body, unpainted)\n");

    double pictureSeconds = 0;
    if (!set.picture.empty()) {
        PhaseProgress progress("Drawing the picture");
        std::vector<std::array<float, 3>> colour(painted.light.size());
        for (std::size_t t = 0; t < colour.size(); ++t) {
            // Picks from the same material list as the file, so the picture shows --dark's swap as
            // well. Each channel goes from 0..255 to 0..1: 240 becomes about 0.94.
            const Rgb &c = material[t] == 0 ? set.light : set.darkColour;
            colour[t] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
        }
        const Clock::time_point t = Clock::now();
        if (!renderSurfacePNG(set.picture.c_str(), set.width, set.height, painted.surface, colour,
                              set.look, error))
            return refuse(error);
        pictureSeconds = since(t);
        add("Picture:   %s (%dx%d)\n", set.picture.c_str(), set.width, set.height);
    }
    add("Time:      read %.2f s, field %.2f s, refine %.2f s, cut %.2f s, write %.2f s", readSeconds,
        cut.fieldSeconds, cut.refineSeconds, cut.cutSeconds, writeSeconds);
    if (!set.picture.empty()) add(", picture %.2f s", pictureSeconds);
    // Counted from the start of shape(), so it also holds work with no figure of its own, such as
    // the scaling and the region counts, and can exceed the sum of the others.
    add("; total %.2f s\n", since(start));
    std::fputs(report.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{
        "Turns a pattern grown by zorvik or zorvik-batch into a file to print or view: the "
        "surface cut along a smooth border (not the cells' staircase) into a light and a dark "
        "region, written as a two-material 3MF that PrusaSlicer, Bambu Studio and OrcaSlicer "
        "print with two extruders, or as STL, OBJ+MTL, glTF/GLB or PLY with colours. Reports "
        "the figures on standard output.",
        "zorvik-shape"};
    Settings set;
    app.add_option("mesh", set.mesh,
                   "The mesh the pattern was grown on, its cells in the same order: the _nbs.ply "
                   "file, the zorvik-prep output, or any file zorvik reads")
        ->required();
    app.add_option("pattern", set.pattern,
                   "The pattern export (the window's e key, or zorvik-batch -e)")
        ->required();
    app.add_option("-o,--output", set.output,
                   "The file to write, its format by its extension: .3mf, .stl (binary), .obj "
                   "(with its .mtl), .glb, .gltf (with its .bin), .ply; replaced whole or not at all")
        ->required();
    auto *paint = app.add_flag("--paint", set.paint,
                               "Paint the light and dark regions as two materials (the default mode)");
    auto *emboss = app.add_option("--emboss", set.emboss, "Raise the light region by D (not available yet)");
    auto *deboss = app.add_option("--deboss", set.deboss, "Sink the light region by D (not available yet)");
    auto *lattice = app.add_option("--lattice", set.lattice,
                                   "Keep only the light region, thickened inward by T (not available yet)");
    auto *minPiece = app.add_option("--min-piece", set.minPiece,
                                    "With --lattice: drop pieces below this area (not available yet)");
    auto *split = app.add_option("--split", set.split,
                                 "Two bodies, the light region as a shell of depth T and the rest "
                                 "(not available yet)");
    app.add_flag("--dark", set.dark,
                 "Swap the roles: the dark region takes the light one's (extruder 1 and the light "
                 "colour)");
    auto *scale = app.add_option("--scale", set.scale, "Multiply every coordinate by F before shaping");
    auto *fit = app.add_option("--fit", set.fit,
                               "Scale so that the largest dimension is MM before shaping (prints are "
                               "in millimetres)");
    app.add_option("--refine", set.refine,
                   "Rounds of refinement where the border runs, each halving its segments (0 to 5) "
                   "[default: 1]");
    auto *share = app.add_option("--light-share", set.lightShare,
                                 "Cut at the level that makes share S of the area light (0 < S < 1), "
                                 "for thinner or thicker light bands [default: Otsu's threshold]");
    auto *value = app.add_option("--threshold", set.threshold, "Cut at level V");
    app.add_option("--colours", set.colours,
                   "The light and dark colours, #rrggbb,#rrggbb [default: #f0ece0,#303640]");
    auto *picture = app.add_option("--png", set.picture,
                                    "Also draw the result, smooth-shaded in its colours, off screen "
                                    "into this PNG picture");
    auto *size = app.add_option("--size", set.size, "The picture's size, <W>x<H> pixels [default: 400x400]");
    auto *view = app.add_option("--view", set.view,
                                "The picture's view, <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY> as "
                                "zorvik-batch takes it [default: 0,0,0,1.5,0,0]");
    app.set_version_flag("--version", std::string("zorvik-shape ") + ZORVIK_VERSION,
                         "Print the program's name and version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    // Both set the one factor, so giving the two together is a parse error; likewise the next
    // pair, which both choose the threshold.
    scale->excludes(fit);
    share->excludes(value);
    // Makes the five modes exclude one another pairwise; the test m != n keeps an option from
    // excluding itself. --min-piece is left out because it goes with --lattice.
    for (auto *m : {paint, emboss, deboss, lattice, split})
        for (auto *n : {paint, emboss, deboss, lattice, split})
            if (m != n) m->excludes(n);
    app.footer(
        "Status: 0 when the file is written; 1 when the mesh or the pattern cannot be used (a "
        "missing file, a level that is not a number, another number of levels than cells) or a "
        "file cannot be written (one line says what and where, nothing is written); 2 for a bad "
        "command line, an output that names an input, or a mode that is not available.");

    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must come first; otherwise --help would end as a bad command line with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion &e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError &e) {
        return badCommandLine(e.what());
    }

    // Tests whether the option was given, not its value, so --emboss 0 is refused too instead of
    // quietly painting.
    for (auto *m : {emboss, deboss, lattice, split, minPiece})
        if (m->count() > 0)
            return badCommandLine(m->get_name() +
                                  " is not available in this version: only --paint is built so far");
    // The extension alone decides the format, which also settles the companion files checked
    // below.
    const MeshFormat format = formatOfName(set.output);
    if (format == MeshFormat::Unknown)
        return badCommandLine("the output " + set.output +
                              " has no extension of a format written here (.3mf, .stl, .obj, .glb, "
                              ".gltf, .ply)");
    // Each range test is a negated "is good", so NaN, for which every comparison is false, is
    // refused as well. The count() test lets the default pass when the option was not given.
    if (scale->count() && !(set.scale > 0 && std::isfinite(set.scale)))
        return badCommandLine("--scale must be a positive number");
    if (fit->count() && !(set.fit > 0 && std::isfinite(set.fit)))
        return badCommandLine("--fit must be a positive length");
    if (!(set.refine >= 0 && set.refine <= kMostRefine))
        return badCommandLine("--refine must be from 0 to " + std::to_string(kMostRefine));
    if (share->count() && !(set.lightShare > 0 && set.lightShare < 1))
        return badCommandLine("--light-share must be between 0 and 1");
    if (value->count() && !std::isfinite(set.threshold))
        return badCommandLine("--threshold must be a finite number");
    // shape() needs to know that an option was given, because its value cannot tell: --threshold 0
    // is a valid request and equals the default.
    set.byShare = share->count() > 0;
    set.byValue = value->count() > 0;
    // Splits at the first comma. A second one stays in the dark part, whose length is then no
    // longer 7, so three colours are refused.
    const std::size_t comma = set.colours.find(',');
    if (comma == std::string::npos || !parseColour(set.colours.substr(0, comma), set.light) ||
        !parseColour(set.colours.substr(comma + 1), set.darkColour))
        return badCommandLine("--colours " + set.colours + " is not two colours #rrggbb,#rrggbb");
    // Refused rather than ignored, since without --png these options would have no effect. This
    // asks what was typed, as `size` and `view` always hold text.
    if ((size->count() || view->count()) && picture->count() == 0)
        return badCommandLine("--size and --view describe the --png picture; give --png too");
    if (!parseSize(set.size, set.width, set.height))
        return badCommandLine("the picture size " + set.size + " is not <W>x<H> with each from 1 to " +
                              std::to_string(kMaxPictureSide));
    if (!parseView(set.view, set.look))
        return badCommandLine("the view " + set.view +
                              " is not six numbers <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>");

    // Nothing the user had is lost, and nothing is found at the end: every
    // file written can be written where it is named, none is an input by any
    // name, and no two are one file.
    std::vector<NamedFile> written;
    // Companions, such as the .mtl of an .obj, are written without being named on the command
    // line, so they go through the same checks as the named files.
    for (const std::string &c : companionFiles(set.output, format)) written.push_back({"the companion file", c});
    written.push_back({"-o", set.output});
    if (!set.picture.empty()) written.push_back({"--png", set.picture});
    for (const NamedFile &w : written)
        if (const std::string why = cannotWriteFile(w.path); !why.empty())
            return badCommandLine("cannot write " + w.what + " " + w.path + ": " + why);
    // Compares the files to be written with both inputs and with one another. An -o naming the
    // mesh, or a --png naming the same file as -o, stops here before anything is opened for
    // writing.
    const std::string clash =
        sameFileFault({{"the mesh", set.mesh}, {"the pattern", set.pattern}}, written);
    if (!clash.empty()) return badCommandLine(clash + ": name another file to write");
    if (!set.picture.empty()) {
        // Asked before the work, so a picture that cannot be drawn does not cost a whole cut
        // first. A size that is too large is the command line's fault and gives status 2; other
        // reasons give status 1.
        bool tooLarge = false;
        const std::string why = pictureSizeFault(set.width, set.height, tooLarge);
        if (tooLarge) return badCommandLine("the picture " + why);
        if (!why.empty()) return refuse("cannot draw " + set.picture + ": " + why);
    }
    return shape(set, format);
}
