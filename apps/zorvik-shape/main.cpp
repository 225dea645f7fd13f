// zorvik-shape: turns a grown pattern on a mesh into a file to print or to
// view: the surface cut along a smooth border into a light and a dark region,
// painted, or made into a checked solid (src/shape/solid.h).
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "base/targets.h"
#include "meshio/scene.h"
#include "bridge/offscreen.h"
#include "base/progress.h"
#include "shape/shape.h"
#include "zorvik-shape/solid_mode.h"
#include "version.h"

namespace {

constexpr const char *kUsage =
    "usage: zorvik-shape <mesh> <pattern> -o <out.3mf|.stl|.obj|.glb|.gltf|.ply> [--paint | --emboss D | --deboss D | "
    "--lattice T | --split T] [options]; zorvik-shape --help lists them";

using Clock = std::chrono::steady_clock;

// The sizes worked with, the object's largest dimension in output units: its
// areas, volumes and the solid checks' products of coordinates stay far
// inside what a double holds at either end, where past them an area
// overflows or every point rounds to one.
constexpr double kSmallestSize = 1e-6, kLargestSize = 1e9;

// A depth or thickness is at most the object's size; below this share of it
// the moved copy cannot be told from the surface.
constexpr double kSmallestDepthShare = 1e-6;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string report;

void add(const char *format, ...) __attribute__((format(printf, 1, 2)));
void add(const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    report += line;
}

int refuse(const std::string &why) {
    std::printf("zorvik-shape: %s\n", why.c_str());
    std::fflush(stdout);
    return 1;
}

int badCommandLine(const std::string &why) {
    std::printf("zorvik-shape: %s\n%s\n", why.c_str(), kUsage);
    std::fflush(stdout);
    return 2;
}

struct Settings {
    std::string mesh, pattern, output, picture;
    double emboss = 0, deboss = 0, lattice = 0, split = 0, minPiece = 0;
    Mode mode = Mode::Paint;
    double value = 0;  // the solid mode's depth or thickness
    bool paint = false, dark = false;
    double scale = 1, fit = 0;
    int refine = kDefaultRefine;
    double lightShare = 0, threshold = 0;
    bool byShare = false, byValue = false;
    std::string colours = "#f0ece0,#303640";
    std::string size = "400x400", view = "auto", background = "#000080";
    Rgb light, darkColour;
    int width = 400, height = 400;
    PictureView seen;
    float backgroundRgb[3] = {kWindowBackground[0], kWindowBackground[1], kWindowBackground[2]};
};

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

// Each side digits only, read digit by digit and stopped past the largest
// side, so that no count wraps around to a small one.
bool parseSize(const std::string &text, int &w, int &h) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int sides[2] = {0, 0};
    const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
    for (int k = 0; k < 2; ++k) {
        if (parts[k].empty()) return false;
        for (const char c : parts[k]) {
            if (c < '0' || c > '9') return false;
            sides[k] = sides[k] * 10 + (c - '0');
            if (sides[k] > kMaxPictureSide) return false;
        }
        if (sides[k] < 1) return false;
    }
    w = sides[0];
    h = sides[1];
    return true;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

const char *modeOption(Mode mode) {
    return mode == Mode::Emboss ? "--emboss" : mode == Mode::Deboss ? "--deboss" : mode == Mode::Lattice ? "--lattice"
                                                                                                        : "--split";
}

double fileMB(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

// A split written to an STL name: the two bodies as two files, the name less
// its extension plus -light and -rest.
std::vector<std::string> splitStlNames(const std::string &output) {
    const std::size_t dot = output.rfind('.');
    const std::string base = output.substr(0, dot), ext = output.substr(dot);
    return {base + "-light" + ext, base + "-rest" + ext};
}

// The files a run writes (the output, its companions, or a split's two STL
// files), the picture left out.
std::vector<std::string> outputFiles(const Settings &set, MeshFormat format) {
    if (set.mode == Mode::Split && format == MeshFormat::Stl) return splitStlNames(set.output);
    std::vector<std::string> files = companionFiles(set.output, format);
    files.push_back(set.output);
    return files;
}

// Checks the mesh's coordinates and area and the size the print will have,
// then scales `cells` to it: `factor` is the scale, `size` the figures before
// it. Returns -1, or the exit status after one line.
int sizeObject(const Settings &set, Surface &cells, SurfaceFigures &size, double &factor) {
    // The size, before shaping: prints are in millimetres.
    for (std::size_t i = 0; i < cells.points.size(); ++i)
        for (double x : cells.points[i])
            if (!std::isfinite(x))
                return refuse(set.mesh + ": point " + std::to_string(i) + " has a coordinate " + number(x) +
                              ": every coordinate must be a finite number");
    size = measureSize(cells);
    const double largest = std::max({size.high[0] - size.low[0], size.high[1] - size.low[1],
                                     size.high[2] - size.low[2]});
    bool anyArea = false;
    for (const auto &t : cells.triangles)
        anyArea = anyArea || !hasNoArea(cells.points[static_cast<std::size_t>(t[0])],
                                        cells.points[static_cast<std::size_t>(t[1])],
                                        cells.points[static_cast<std::size_t>(t[2])], size.diagonal);
    if (!(largest > 0) || !anyArea)
        return refuse(set.mesh + ": the mesh has no area (its " + std::to_string(cells.triangles.size()) +
                      " cells lie on a line or a point): there is no surface to cut");
    factor = set.fit > 0 ? set.fit / largest : set.scale;
    const double sized = largest * factor;
    if (!(sized >= kSmallestSize && sized <= kLargestSize)) {
        const std::string range = number(kSmallestSize) + " to " + number(kLargestSize);
        const std::string would = "a --scale from " + number(kSmallestSize / largest) + " to " +
                                  number(kLargestSize / largest) + " would do, or --fit 80";
        if (set.scale != 1)
            return badCommandLine("--scale " + number(set.scale) + " makes the object " + number(sized) +
                                  " across, outside the sizes worked with (" + range + "): " + would);
        return refuse(set.mesh + ": the mesh is " + number(largest) + " across, outside the sizes worked with (" +
                      range + "): " + would);
    }
    if (set.mode != Mode::Paint && !(set.value <= sized && set.value >= sized * kSmallestDepthShare))
        return badCommandLine(std::string(modeOption(set.mode)) + " " + number(set.value) +
                              (set.value > sized ? " is more than" : " is too small for") + " the object's size, " +
                              number(sized) + " across: a value from " + number(sized * kSmallestDepthShare) +
                              " to " + number(sized) + ", such as " + number(sized / 100) + ", would do");
    if (factor != 1)
        for (auto &p : cells.points)
            for (double &x : p) x *= factor;

    return -1;
}

// The report's lines on the pattern, the size, the threshold, the refinement,
// the border and the regions.
void reportCut(const Settings &set, MeshFormat format, const PatternFile &pattern,
               const SurfaceFigures &size, double factor, const CutReport &cut,
               const Painted &painted) {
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
    const double share = set.dark ? 1 - cut.lightShare : cut.lightShare;
    add("Threshold: %.6g (%s); light share %.4f%s\n", cut.threshold, rule, share,
        set.dark ? " (--dark: the dark region takes the light role)" : "");
    add("Refine:    %d round%s near the border: %ld cells -> %ld triangles; cut: %ld triangles, %ld points "
        "moved onto the border\n",
        set.refine, set.refine == 1 ? "" : "s", cut.trianglesIn, cut.trianglesRefined, cut.trianglesOut,
        cut.snapped);
    if (cut.border > 0)
        add("Border:    length %.6g; the cells' staircase is %.6g, %.3f times as long\n", cut.border,
            cut.staircase, cut.staircase / cut.border);
    else
        add("Border:    none: the whole surface is %s\n", cut.lightShare > 0 ? "light" : "dark");
    long lightRegions = 0, darkRegions = 0;
    countRegions(painted, lightRegions, darkRegions);
    add("Regions:   %ld light, %ld dark\n", lightRegions, darkRegions);

}

// What is written and drawn: the painted surface, or the solid made of it.
// Pointers in `files` and `drawn` point into this, so it stays where it is
// made.
struct Made {
    // The writers' material 0 is the light role, which the Painted flag marks 1.
    std::vector<std::uint8_t> material;
    std::vector<std::pair<std::string, Scene>> files;  // each file's name and bodies
    Solid solid;
    const Surface *drawn = nullptr;
    Surface both;  // a split's two bodies as one surface, for the picture
    long trianglesOut = 0;
};

// Fills `m` with the painted surface or the solid of the mode, and the files
// to write. Returns -1, or the exit status after one line.
int makeOutputs(const Settings &set, MeshFormat format, const Painted &painted, long cutTriangles,
                Made &m) {
    const std::vector<Material> materials = {{"light", set.light, 1}, {"dark", set.darkColour, 2}};
    m.drawn = &painted.surface;
    m.trianglesOut = cutTriangles;
    if (set.mode == Mode::Paint) {
        m.material.resize(painted.light.size());
        for (std::size_t t = 0; t < m.material.size(); ++t) m.material[t] = painted.light[t] ? 0 : 1;
        m.files.push_back({set.output, Scene{materials, {{"painted", &painted.surface, &m.material, 0}}}});
        return -1;
    }
    std::string error;
    {
        PhaseProgress progress("Shaping the solid");
        if (!makeSolid(set.mode, set.value, set.minPiece, painted, m.solid, error)) return refuse(error);
    }
    report += solidReport(set.mode, set.value, set.minPiece, m.solid, format == MeshFormat::ThreeMF ? " mm^3" : "");
    m.material = m.solid.material;
    m.trianglesOut = m.solid.report.trianglesOut;
    if (set.mode == Mode::Split) {
        const Body light{"light", &m.solid.light, nullptr, 0}, rest{"rest", &m.solid.rest, nullptr, 1};
        if (format == MeshFormat::Stl) {
            const std::vector<std::string> names = splitStlNames(set.output);
            m.files.push_back({names[0], Scene{materials, {light}}});
            m.files.push_back({names[1], Scene{materials, {rest}}});
        } else {
            m.files.push_back({set.output, Scene{materials, {light, rest}}});
        }
        m.both = m.solid.light;
        const int base = static_cast<int>(m.both.points.size());
        m.both.points.insert(m.both.points.end(), m.solid.rest.points.begin(), m.solid.rest.points.end());
        for (const auto &t : m.solid.rest.triangles) m.both.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
        m.drawn = &m.both;
    } else {
        m.files.push_back({set.output, Scene{materials, {{modeName(set.mode), &m.solid.relief.surface, &m.material, 0}}}});
        m.drawn = &m.solid.relief.surface;
    }
    return -1;
}

// The report's lines on the files written.
void reportOutputs(const Settings &set, MeshFormat format, const Made &m) {
    const auto &files = m.files;
    const Solid &solid = m.solid;
    const long trianglesOut = m.trianglesOut;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string &name = files[i].first;
        const long triangles = set.mode != Mode::Split ? trianglesOut
                             : files.size() == 1 ? trianglesOut
                             : static_cast<long>((i == 0 ? solid.light : solid.rest).triangles.size());
        if (i > 0)
            add("           and ");
        else
            add("Output:    ");
        add("%s (%s", name.c_str(), formatName(format));
        // Only a 3MF assigns extruders (PrusaSlicer's and Bambu Studio's
        // painting); the others carry colours, and STL not even those.
        const bool extruders = format == MeshFormat::ThreeMF, colours = format != MeshFormat::Stl;
        const std::string light = set.colours.substr(0, 7), dark = set.colours.substr(8);
        if (set.mode == Mode::Split && files.size() == 1)
            add(", two objects: the light shell %s%s, the rest %s%s", light.c_str(), extruders ? " extruder 1" : "",
                dark.c_str(), extruders ? " extruder 2" : "");
        else if (set.mode == Mode::Split)
            add(", the %s", i == 0 ? "light shell" : "rest");
        else if (set.mode == Mode::Lattice)
            add(", the light region%s%s", colours ? " " : "", colours ? light.c_str() : "");
        else if (colours)
            add(", painted: light %s%s, dark %s%s", light.c_str(), extruders ? " extruder 1" : "", dark.c_str(),
                extruders ? " extruder 2" : "");
        add("): %ld triangles, %.3g MB\n", triangles, fileMB(name));
    }
    for (const std::string &c : companionFiles(set.output, format))
        add("           and %s, %.3g MB\n", c.c_str(), fileMB(c));
    if (format == MeshFormat::Stl && set.mode != Mode::Split && set.mode != Mode::Lattice)
        add("           (STL holds no colours: one body, unpainted)\n");

}

int shape(const Settings &set, MeshFormat format) {
    const Clock::time_point start = Clock::now();
    Surface cells;
    std::string meshFormat, error;
    double readSeconds = 0;
    PatternFile pattern;
    {
        PhaseProgress progress("Reading the mesh and the pattern");
        if (!readShapeMesh(set.mesh.c_str(), cells, meshFormat, error)) return refuse(error);
        if (!readPattern(set.pattern.c_str(), static_cast<long>(cells.triangles.size()), pattern, error))
            return refuse(error);
        readSeconds = progress.seconds();
    }
    add("Mesh:      %s (%s): %zu cells\n", set.mesh.c_str(), meshFormat.c_str(), cells.triangles.size());

    SurfaceFigures size;
    double factor = 1;
    if (const int status = sizeObject(set, cells, size, factor); status >= 0) return status;

    CutOptions options;
    options.refine = set.refine;
    if (set.byShare) {
        options.rule = LevelRule::Share;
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
    if (set.dark)
        for (auto &l : painted.light) l = static_cast<std::uint8_t>(1 - l);
    reportCut(set, format, pattern, size, factor, cut, painted);

    Made made;
    if (const int status = makeOutputs(set, format, painted, cut.trianglesOut, made); status >= 0)
        return status;
    const Solid &solid = made.solid;
    double writeSeconds = 0;
    {
        PhaseProgress progress("Writing");
        const Clock::time_point t = Clock::now();
        for (const auto &[name, scene] : made.files)
            if (!writeScene(scene, name, format, error)) return refuse(error);
        writeSeconds = since(t);
    }
    reportOutputs(set, format, made);

    double pictureSeconds = 0;
    if (!set.picture.empty()) {
        PhaseProgress progress("Drawing the picture");
        std::vector<std::array<float, 3>> colour(made.material.size());
        for (std::size_t t = 0; t < colour.size(); ++t) {
            const Rgb &c = made.material[t] == 0 ? set.light : set.darkColour;
            colour[t] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
        }
        const Clock::time_point t = Clock::now();
        if (!renderSurfacePNG(set.picture.c_str(), set.width, set.height, *made.drawn, colour,
                              set.seen, set.backgroundRgb, error))
            return refuse(error);
        pictureSeconds = since(t);
        add("Picture:   %s (%dx%d)\n", set.picture.c_str(), set.width, set.height);
    }
    add("Time:      read %.2f s, field %.2f s, refine %.2f s, cut %.2f s, write %.2f s", readSeconds,
        cut.fieldSeconds, cut.refineSeconds, cut.cutSeconds, writeSeconds);
    if (set.mode != Mode::Paint)
        add(", solid %.2f s (prepare %.2f, build %.2f, check %.2f, measure %.2f)",
            solid.report.secondsPrepare + solid.report.secondsBuild + solid.report.secondsCheck +
                solid.report.secondsMeasure,
            solid.report.secondsPrepare, solid.report.secondsBuild, solid.report.secondsCheck,
            solid.report.secondsMeasure);
    if (!set.picture.empty()) add(", picture %.2f s", pictureSeconds);
    add("; total %.2f s\n", since(start));
    std::fputs(report.c_str(), stdout);
    // On the way out a library may still end the process without flushing.
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{
        "Turns a pattern grown by zorvik or zorvik-batch into a file to print or view: the "
        "surface cut along a smooth border (not the cells' staircase) into a light and a dark "
        "region, written as a two-material 3MF that PrusaSlicer, Bambu Studio and OrcaSlicer "
        "print with two extruders, or as STL, OBJ+MTL, glTF/GLB or PLY with colours; or made "
        "into a solid to print: a relief (--emboss, --deboss), a lattice of the light region "
        "(--lattice) or two bodies that fill the object (--split). Reports the figures on "
        "standard output.",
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
    auto *emboss = app.add_option("--emboss", set.emboss,
                                  "A relief: raise the light region by D along the surface normal, "
                                  "with walls along the border (output units, after --scale or --fit)")
                       ->type_name("D");
    auto *deboss = app.add_option("--deboss", set.deboss,
                                  "A relief: sink the light region by D into the object")
                       ->type_name("D");
    auto *lattice = app.add_option("--lattice", set.lattice,
                                   "Keep only the light region, thickened inward by T into a closed solid "
                                   "(a lamp shade, a pendant)")
                       ->type_name("T");
    auto *minPiece = app.add_option("--min-piece", set.minPiece,
                                    "With --lattice: leave out light pieces of less area (square output "
                                    "units) [default: 0, all kept]")
                       ->type_name("AREA");
    auto *split = app.add_option("--split", set.split,
                                 "Two closed bodies that fill a closed object: the light region as a "
                                 "shell of depth T and the rest; a 3MF with two objects, or with an "
                                 ".stl name two files, <name>-light.stl and <name>-rest.stl")
                       ->type_name("T");
    app.add_flag("--dark", set.dark,
                 "Swap the roles: the dark region takes the light one's (extruder 1 and the light "
                 "colour; the region raised, sunk, kept or made the shell)");
    auto *scale = app.add_option("--scale", set.scale, "Multiply every coordinate by F before shaping");
    auto *fit = app.add_option("--fit", set.fit,
                               "Scale so that the largest dimension is MM before shaping (prints are "
                               "in millimetres)");
    auto *refine = app.add_option("--refine", set.refine,
                   "Rounds of refinement where the border runs, each halving its segments (0 to 5) "
                   "[default: 1]");
    auto *share = app.add_option("--light-share", set.lightShare,
                                 "Cut at the level that makes share S of the area light (0 < S < 1), "
                                 "for thinner or thicker light bands [default: Otsu's threshold]");
    auto *value = app.add_option("--threshold", set.threshold, "Cut at level V");
    app.add_option("--colours", set.colours,
                   "The light and dark colours, #rrggbb,#rrggbb [default: #f0ece0,#303640]");
    auto *picture = app.add_option("--png", set.picture,
                                    "Also draw the result off screen into this PNG picture, "
                                    "smooth-shaded in its colours: a surface that faces the viewer "
                                    "shows its colour as chosen, one that turns away is darker");
    auto *size = app.add_option("--size", set.size, "The picture's size, <W>x<H> pixels [default: 400x400]");
    auto *view = app.add_option("--view", set.view,
                                "The picture's view: auto, the whole object fitted in the picture, "
                                "seen from a side 25 degrees above and turned 30 degrees, with +z "
                                "up (the way a print stands); auto:<axis> with another axis up "
                                "(+x, -x, +y, -y, +z, -z); or six numbers "
                                "<xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY> as zorvik-batch "
                                "takes them (0,0,0,1.5,0,0 is the window's first view) [default: "
                                "auto]");
    auto *background = app.add_option("--background", set.background,
                                      "The picture's background, #rrggbb [default: #000080, the "
                                      "window's dark blue]");
    app.set_version_flag("--version", std::string("zorvik-shape ") + ZORVIK_VERSION,
                         "Print the program's name and version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    scale->excludes(fit);
    share->excludes(value);
    for (auto *m : {paint, emboss, deboss, lattice, split})
        for (auto *n : {paint, emboss, deboss, lattice, split})
            if (m != n) m->excludes(n);
    app.footer(
        "Every solid is checked before it is written: closed, 2-manifold, outward-facing, free of "
        "self-intersections. A depth or thickness the object's curvature or thin parts cannot "
        "take is refused, naming the largest value that works.\n"
        "Status: 0 when the file is written; 1 when the mesh or the pattern cannot be used (a "
        "missing file, a level that is not a number, another number of levels than cells), a "
        "solid cannot be made (too deep or thick, a split of a surface that is not closed, nothing "
        "light) or a file cannot be written (one line says what and where, nothing is written); 2 "
        "for a bad command line or an output that names an input.");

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

    // An empty value would read as 0, or as the option not given.
    for (const CLI::Option *o : app.get_options())
        if (o->get_type_size_min() > 0)
            for (const std::string &r : o->results())
                if (r.empty())
                    return badCommandLine(o->get_name() + " is given an empty value: " +
                                          (o == refine ? "a whole number from 0 to " + std::to_string(kMostRefine) +
                                                             ", such as 1, would do"
                                           : o == minPiece ? std::string("an area of 0 or more, such as 20, would do")
                                                           : std::string("zorvik-shape --help says what it takes")));

    const std::pair<CLI::Option *, Mode> modes[] = {
        {emboss, Mode::Emboss}, {deboss, Mode::Deboss}, {lattice, Mode::Lattice}, {split, Mode::Split}};
    for (const auto &[option, mode] : modes)
        if (option->count() > 0) {
            set.mode = mode;
            set.value = mode == Mode::Emboss ? set.emboss : mode == Mode::Deboss ? set.deboss
                      : mode == Mode::Lattice ? set.lattice : set.split;
            if (!(set.value > 0 && std::isfinite(set.value)))
                return badCommandLine(option->get_name() + " must be a positive length");
        }
    if (minPiece->count() > 0 && set.mode != Mode::Lattice)
        return badCommandLine("--min-piece goes with --lattice");
    if (!(set.minPiece >= 0 && std::isfinite(set.minPiece)))
        return badCommandLine("--min-piece must be an area of 0 or more");
    const MeshFormat format = formatOfName(set.output);
    if (format == MeshFormat::Unknown)
        return badCommandLine("the output " + set.output +
                              " has no extension of a format written here (.3mf, .stl, .obj, .glb, "
                              ".gltf, .ply)");
    if (scale->count() && !(set.scale > 0 && std::isfinite(set.scale)))
        return badCommandLine("--scale must be a positive number");
    if (fit->count() && !(set.fit > 0 && std::isfinite(set.fit)))
        return badCommandLine("--fit must be a positive length");
    if (fit->count() && !(set.fit >= kSmallestSize && set.fit <= kLargestSize))
        return badCommandLine("--fit " + number(set.fit) + " is outside the sizes worked with (" +
                              number(kSmallestSize) + " to " + number(kLargestSize) + "): --fit 80 would do");
    if (!(set.refine >= 0 && set.refine <= kMostRefine))
        return badCommandLine("--refine must be from 0 to " + std::to_string(kMostRefine));
    if (share->count() && !(set.lightShare > 0 && set.lightShare < 1))
        return badCommandLine("--light-share must be between 0 and 1");
    if (value->count() && !std::isfinite(set.threshold))
        return badCommandLine("--threshold must be a finite number");
    set.byShare = share->count() > 0;
    set.byValue = value->count() > 0;
    const std::size_t comma = set.colours.find(',');
    if (comma == std::string::npos || !parseColour(set.colours.substr(0, comma), set.light) ||
        !parseColour(set.colours.substr(comma + 1), set.darkColour))
        return badCommandLine("--colours " + set.colours + " is not two colours #rrggbb,#rrggbb");
    if ((size->count() || view->count() || background->count()) && picture->count() == 0)
        return badCommandLine("--size, --view and --background describe the --png picture; give --png too");
    if (!parseSize(set.size, set.width, set.height))
        return badCommandLine("the picture size " + set.size + " is not <W>x<H> with each from 1 to " +
                              std::to_string(kMaxPictureSide));
    if (!parsePictureView(set.view.c_str(), set.seen))
        return badCommandLine("the view " + set.view + " is not " + kViewForms);
    // Not given, the background is the window's own clear colour.
    if (background->count() > 0 && !parseBackground(set.background.c_str(), set.backgroundRgb))
        return badCommandLine("the background " + set.background + " is not a colour #rrggbb (such as #ffffff)");

    // Nothing the user had is lost, and nothing is found at the end: every
    // file written can be written where it is named, none is an input by any
    // name, and no two are one file.
    std::vector<NamedFile> written;
    for (const std::string &f : outputFiles(set, format))
        written.push_back({f == set.output                ? "-o"
                           : set.mode == Mode::Split ? "the output"
                                                     : "the companion file",
                           f});
    if (!set.picture.empty()) written.push_back({"--png", set.picture});
    for (const NamedFile &w : written)
        if (const std::string why = cannotWriteFile(w.path); !why.empty())
            return badCommandLine("cannot write " + w.what + " " + w.path + ": " + why);
    const std::string clash =
        sameFileFault({{"the mesh", set.mesh}, {"the pattern", set.pattern}}, written);
    if (!clash.empty()) return badCommandLine(clash + ": name another file to write");
    if (!set.picture.empty()) {
        bool tooLarge = false;
        const std::string why = pictureSizeFault(set.width, set.height, tooLarge);
        if (tooLarge) return badCommandLine("the picture " + why);
        if (!why.empty()) return refuse("cannot draw " + set.picture + ": " + why);
    }
    return shape(set, format);
}
