// zorvik-shape's shaping: the mesh and pattern read, sized, cut along the
// border, made a solid, written and drawn, and the report.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/targets.h"
#include "meshio/scene.h"
#include "bridge/offscreen.h"
#include "base/progress.h"
#include "shape/shape.h"
#include "zorvik-shape/solid_mode.h"
#include "common/report.h"
#include "zorvik-shape/shaping.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since t. The steady clock does not jump when the system time is set, so a duration
// cannot come out negative.
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The report text, shared by the functions here: each step appends to it and shape() prints it in
// one go at the end. A run that is refused returns before that, so its output is the one message
// and no half report. It is not cleared, so it holds the text of a single run.
std::string report;

// Anything that is not one of the first three comes out as --split, Paint included, so callers
// must rule out Paint first, as sizeObject() does.
const char *modeOption(Mode mode) {
    return mode == Mode::Emboss ? "--emboss" : mode == Mode::Deboss ? "--deboss" : mode == Mode::Lattice ? "--lattice"
                                                                                                        : "--split";
}

// Decimal megabytes: 2,500,000 bytes give 2.5. A file that cannot be looked up counts as 0, so the
// report still gets its line.
double fileMB(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

// A split written to an STL name: the two bodies as two files, the name less
// its extension plus -light and -rest.
std::vector<std::string> splitStlNames(const std::string &output) {
    // Searching from the end keeps other dots in the name: "lamp.v2.stl" gives "lamp.v2-light.stl"
    // and "lamp.v2-rest.stl". The name must contain a dot, because substr() throws when started at
    // npos; callers come here only once the extension has been recognised as STL.
    const std::size_t dot = output.rfind('.');
    const std::string base = output.substr(0, dot), ext = output.substr(dot);
    return {base + "-light" + ext, base + "-rest" + ext};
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
    // Measured after the test for finite coordinates, since NaN or infinity would spoil the
    // extents and the comparisons built on them. These figures stay in the mesh's own units;
    // reportCut() multiplies them by the factor.
    size = measureSize(cells);
    // The longest side of the bounding box: a mesh of 20 x 40 x 10 gives 40.
    const double largest = std::max({size.high[0] - size.low[0], size.high[1] - size.low[1],
                                     size.high[2] - size.low[2]});
    // One triangle with area is enough. Once it is found, the || skips the area test for the rest.
    bool anyArea = false;
    for (const auto &t : cells.triangles)
        anyArea = anyArea || !hasNoArea(cells.points[static_cast<std::size_t>(t[0])],
                                        cells.points[static_cast<std::size_t>(t[1])],
                                        cells.points[static_cast<std::size_t>(t[2])], size.diagonal);
    // Also stops a mesh without triangles, for which anyArea stays false. Past this point
    // `largest` is above 0, so the divisions by it below are sound.
    if (!(largest > 0) || !anyArea)
        return refuse(set.mesh + ": the mesh has no area (its " + std::to_string(cells.triangles.size()) +
                      " cells lie on a line or a point): there is no surface to cut");
    // With --fit 80 and a mesh 40 across the factor is 2. Otherwise the scale is used as it
    // stands.
    factor = set.fit > 0 ? set.fit / largest : set.scale;
    const double sized = largest * factor;
    if (!(sized >= kSmallestSize && sized <= kLargestSize)) {
        const std::string range = number(kSmallestSize) + " to " + number(kLargestSize);
        const std::string would = "a --scale from " + number(kSmallestSize / largest) + " to " +
                                  number(kLargestSize / largest) + " would do, or --fit 80";
        // The same bad size has two causes. If the user chose a scale, the command line is at
        // fault and the status is 2; if not, the mesh itself has the wrong size and the status is
        // 1.
        if (set.scale != 1)
            return badCommandLine("--scale " + number(set.scale) + " makes the object " + number(sized) +
                                  " across, outside the sizes worked with (" + range + "): " + would);
        return refuse(set.mesh + ": the mesh is " + number(largest) + " across, outside the sizes worked with (" +
                      range + "): " + would);
    }
    // The depth is in output units, so it is compared with the size after scaling. A mesh 40
    // across with --fit 80 and --emboss 100 is refused, and the message proposes 80 / 100 = 0.8.
    if (set.mode != Mode::Paint && !(set.value <= sized && set.value >= sized * kSmallestDepthShare))
        return badCommandLine(std::string(modeOption(set.mode)) + " " + number(set.value) +
                              (set.value > sized ? " is more than" : " is too small for") + " the object's size, " +
                              number(sized) + " across: a value from " + number(sized * kSmallestDepthShare) +
                              " to " + number(sized) + ", such as " + number(sized / 100) + ", would do");
    // The points change only after every check has passed. From here on, all lengths taken from
    // `cells` are in output units.
    if (factor != 1)
        for (auto &p : cells.points)
            for (double &x : p) x *= factor;

    // Exit statuses are 0 or more, so -1 can mean "go on"; shape() tests for status >= 0.
    // makeOutputs() follows the same convention.
    return -1;
}

// The report's lines on the pattern, the size, the threshold, the refinement,
// the border and the regions.
void reportCut(const Settings &set, MeshFormat format, const PatternFile &pattern,
               const SurfaceFigures &size, double factor, const CutReport &cut,
               const Painted &painted) {
    // Left without a line end, because the count of cells left out may follow on the same line;
    // the newline is appended separately below.
    appendLine(report, "Pattern:   %s: %zu levels", set.pattern.c_str(), pattern.levels.size());
    if (cut.heldCells > 0)
        appendLine(report, ", %ld cell%s at a held initiator's level (0 or 255) left out", cut.heldCells, cut.heldCells == 1 ? "" : "s");
    appendLine(report, "\n");
    appendLine(report, "Size:      %.4g x %.4g x %.4g%s", (size.high[0] - size.low[0]) * factor,
        (size.high[1] - size.low[1]) * factor, (size.high[2] - size.low[2]) * factor,
        format == MeshFormat::ThreeMF ? " mm" : "");
    if (set.fit > 0)
        appendLine(report, " (scaled by %.6g to fit %g)\n", factor, set.fit);
    else if (factor != 1)
        appendLine(report, " (scaled by %.6g)\n", factor);
    else
        appendLine(report, " (as the mesh is)\n");
    const char *rule = set.byShare ? "for the light share asked" : set.byValue ? "as asked" : "Otsu's";
    // The cut's share was measured before shape() swapped the roles. With --dark, a cut that is
    // 0.7 light is reported as 0.3, the share of the area that now has the light role.
    const double share = set.dark ? 1 - cut.lightShare : cut.lightShare;
    appendLine(report, "Threshold: %.6g (%s); light share %.4f%s\n", cut.threshold, rule, share,
        set.dark ? " (--dark: the dark region takes the light role)" : "");
    appendLine(report, "Refine:    %d round%s near the border: %ld cells -> %ld triangles; cut: %ld triangles, %ld points "
        "moved onto the border\n",
        set.refine, set.refine == 1 ? "" : "s", cut.trianglesIn, cut.trianglesRefined, cut.trianglesOut,
        cut.snapped);
    // A border length of 0 means no border was cut, and the test also guards the division. With a
    // border of 100 and a staircase of 130 the line says 1.300 times.
    if (cut.border > 0)
        appendLine(report, "Border:    length %.6g; the cells' staircase is %.6g, %.3f times as long\n", cut.border,
            cut.staircase, cut.staircase / cut.border);
    else
        appendLine(report, "Border:    none: the whole surface is %s\n", cut.lightShare > 0 ? "light" : "dark");
    long lightRegions = 0, darkRegions = 0;
    // Counts by the flags in `painted`, which are already swapped with --dark, so these numbers
    // follow the roles and match the share above.
    countRegions(painted, lightRegions, darkRegions);
    appendLine(report, "Regions:   %ld light, %ld dark\n", lightRegions, darkRegions);

}

// What is written and drawn: the painted surface, or the solid made of it.
// Pointers in `files` and `drawn` point into this, so it stays where it is
// made.
struct Made {
    // The writers' material 0 is the light role, which the Painted flag marks 1.
    std::vector<std::uint8_t> material;
    // Holds one entry, except for a split written to STL, which has two: the light body first,
    // then the rest. reportOutputs() relies on that order.
    std::vector<std::pair<std::string, Scene>> files;  // each file's name and bodies
    Solid solid;
    // For a painted surface this points at shape()'s `painted`, otherwise at a surface inside this
    // struct. Whatever it points at must live until the picture is drawn.
    const Surface *drawn = nullptr;
    Surface both;  // a split's two bodies as one surface, for the picture
    long trianglesOut = 0;
};

// Fills `m` with the painted surface or the solid of the mode, and the files
// to write. Returns -1, or the exit status after one line.
int makeOutputs(const Settings &set, MeshFormat format, const Painted &painted, long cutTriangles,
                Made &m) {
    // The order matters: 0 for light and 1 for dark are positions in this list, used by m.material
    // and by the bodies of a split.
    const std::vector<Material> materials = {{"light", set.light, 1}, {"dark", set.darkColour, 2}};
    m.drawn = &painted.surface;
    m.trianglesOut = cutTriangles;
    if (set.mode == Mode::Paint) {
        m.material.resize(painted.light.size());
        // Turns the flag around: a triangle marked light (1) gets material 0, any other gets 1.
        for (std::size_t t = 0; t < m.material.size(); ++t) m.material[t] = painted.light[t] ? 0 : 1;
        m.files.push_back({set.output, Scene{materials, {{"painted", &painted.surface, &m.material, 0}}}});
        return -1;
    }
    std::string error;
    {
        PhaseProgress progress("Shaping the solid");
        // A solid that cannot be made ends with status 1, even when the cause is the depth asked
        // for, because that shows only once the geometry has been worked on.
        if (!makeSolid(set.mode, set.value, set.minPiece, painted, m.solid, error)) return refuse(error);
    }
    report += solidReport(set.mode, set.value, set.minPiece, m.solid, format == MeshFormat::ThreeMF ? " mm^3" : "");
    m.material = m.solid.material;
    m.trianglesOut = m.solid.report.trianglesOut;
    if (set.mode == Mode::Split) {
        // Each body is of one material throughout, so it has no list per triangle, just the number
        // at the end: 0 for the light shell, 1 for the rest.
        const Body light{"light", &m.solid.light, nullptr, 0}, rest{"rest", &m.solid.rest, nullptr, 1};
        if (format == MeshFormat::Stl) {
            const std::vector<std::string> names = splitStlNames(set.output);
            m.files.push_back({names[0], Scene{materials, {light}}});
            m.files.push_back({names[1], Scene{materials, {rest}}});
        } else {
            m.files.push_back({set.output, Scene{materials, {light, rest}}});
        }
        // shape() colours triangle t of the drawn surface by material[t], so the order in which
        // the two bodies are joined counts: the light shell, then the rest.
        m.both = m.solid.light;
        // Taken before the rest's points are appended, as it is the shift for that body's indices.
        // If the light shell has 100 points, the triangle {0, 1, 2} of the rest becomes {100, 101,
        // 102}.
        const int base = static_cast<int>(m.both.points.size());
        m.both.points.insert(m.both.points.end(), m.solid.rest.points.begin(), m.solid.rest.points.end());
        for (const auto &t : m.solid.rest.triangles) m.both.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
        m.drawn = &m.both;
    } else {
        // Emboss, deboss and lattice all leave their result in solid.relief. The scene keeps
        // pointers to the surface and the materials, so neither may be replaced before the file is
        // written.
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
        // The total fits whenever everything is in one file. When a split went to two STL files,
        // each line needs the count of its own body.
        const long triangles = set.mode != Mode::Split ? trianglesOut
                             : files.size() == 1 ? trianglesOut
                             : static_cast<long>((i == 0 ? solid.light : solid.rest).triangles.size());
        if (i > 0)
            appendLine(report, "           and ");
        else
            appendLine(report, "Output:    ");
        appendLine(report, "%s (%s", name.c_str(), formatName(format));
        // Only a 3MF assigns extruders (PrusaSlicer's and Bambu Studio's
        // painting); the others carry colours, and STL not even those.
        const bool extruders = format == MeshFormat::ThreeMF, colours = format != MeshFormat::Stl;
        // main() has checked that this text is #rrggbb,#rrggbb, so the comma is at 7 and the
        // second colour starts at 8.
        const std::string light = set.colours.substr(0, 7), dark = set.colours.substr(8);
        if (set.mode == Mode::Split && files.size() == 1)
            appendLine(report, ", two objects: the light shell %s%s, the rest %s%s", light.c_str(), extruders ? " extruder 1" : "",
                dark.c_str(), extruders ? " extruder 2" : "");
        else if (set.mode == Mode::Split)
            appendLine(report, ", the %s", i == 0 ? "light shell" : "rest");
        else if (set.mode == Mode::Lattice)
            appendLine(report, ", the light region%s%s", colours ? " " : "", colours ? light.c_str() : "");
        else if (colours)
            appendLine(report, ", painted: light %s%s, dark %s%s", light.c_str(), extruders ? " extruder 1" : "", dark.c_str(),
                extruders ? " extruder 2" : "");
        // The size is read from the disk, so this function has to run after the files are written.
        appendLine(report, "): %ld triangles, %.3g MB\n", triangles, fileMB(name));
    }
    for (const std::string &c : companionFiles(set.output, format))
        appendLine(report, "           and %s, %.3g MB\n", c.c_str(), fileMB(c));
    if (format == MeshFormat::Stl && set.mode != Mode::Split && set.mode != Mode::Lattice)
        appendLine(report, "           (STL holds no colours: one body, unpainted)\n");

}

}  // namespace

// Prints to standard output, where the report would have gone, and returns the status, so a caller
// can say what is wrong and leave in one return statement.
int refuse(const std::string &why) {
    std::printf("zorvik-shape: %s\n", why.c_str());
    std::fflush(stdout);
    return 1;
}

// Like refuse(), but adds the usage text and returns 2, which lets a script tell a wrong call from
// input that could not be used.
int badCommandLine(const std::string &why) {
    std::printf("zorvik-shape: %s\n%s\n", why.c_str(), kUsage);
    std::fflush(stdout);
    return 2;
}

// Six significant digits: 0.8 stays "0.8", and 1234567 becomes "1.23457e+06". The longest such
// text is far shorter than the buffer.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The files a run writes (the output, its companions, or a split's two STL
// files), the picture left out.
std::vector<std::string> outputFiles(const Settings &set, MeshFormat format) {
    // Here the name the user gave is not itself written, only the two names made from it, so it
    // must not be in the list.
    if (set.mode == Mode::Split && format == MeshFormat::Stl) return splitStlNames(set.output);
    std::vector<std::string> files = companionFiles(set.output, format);
    files.push_back(set.output);
    return files;
}

// Reads, sizes, cuts, makes the outputs, writes them, draws the picture if asked, and prints the
// report last. Each step that can fail returns its status at once. The blocks around the
// PhaseProgress objects end each phase's display before the next begins.
int shape(const Settings &set, MeshFormat format) {
    const Clock::time_point start = Clock::now();
    Surface cells;
    std::string meshFormat, error;
    double readSeconds = 0;
    PatternFile pattern;
    {
        PhaseProgress progress("Reading the mesh and the pattern");
        if (!readShapeMesh(set.mesh.c_str(), cells, meshFormat, error)) return refuse(error);
        // The mesh has to be read first, because its number of cells is what the pattern's number
        // of levels is held against.
        if (!readPattern(set.pattern.c_str(), static_cast<long>(cells.triangles.size()), pattern, error))
            return refuse(error);
        readSeconds = progress.seconds();
    }
    appendLine(report, "Mesh:      %s (%s): %zu cells\n", set.mesh.c_str(), meshFormat.c_str(), cells.triangles.size());

    SurfaceFigures size;
    double factor = 1;
    if (const int status = sizeObject(set, cells, size, factor); status >= 0) return status;

    CutOptions options;
    options.refine = set.refine;
    if (set.byShare) {
        options.rule = LevelRule::Share;
        // The share asked for is that of the light role, which --dark gives to the dark region.
        // For S = 0.3 the cut is made with 0.7 light, which leaves 0.3 dark, and the swap below
        // turns that into the 0.3 asked for.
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
    // Must come after the cut and before the report and the outputs, which go by roles. Flipping
    // the flags here, 1 to 0 and 0 to 1, lets everything that follows treat both cases alike.
    if (set.dark)
        for (auto &l : painted.light) l = static_cast<std::uint8_t>(1 - l);
    reportCut(set, format, pattern, size, factor, cut, painted);

    // Keeps pointers into `painted` and into itself, so it is filled in place and neither object
    // is moved or changed until the picture is done.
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
        // One colour per triangle of the drawn surface, taken from the materials the files were
        // written with. Each channel goes from 0..255 to 0..1, so 240 becomes about 0.941.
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
        appendLine(report, "Picture:   %s (%dx%d)\n", set.picture.c_str(), set.width, set.height);
    }
    // The total is counted from the start of shape() and so includes work between the timed steps;
    // the parts need not add up to it.
    appendLine(report, "Time:      read %.2f s, field %.2f s, refine %.2f s, cut %.2f s, write %.2f s", readSeconds,
        cut.fieldSeconds, cut.refineSeconds, cut.cutSeconds, writeSeconds);
    if (set.mode != Mode::Paint)
        appendLine(report, ", solid %.2f s (prepare %.2f, build %.2f, check %.2f, measure %.2f)",
            solid.report.secondsPrepare + solid.report.secondsBuild + solid.report.secondsCheck +
                solid.report.secondsMeasure,
            solid.report.secondsPrepare, solid.report.secondsBuild, solid.report.secondsCheck,
            solid.report.secondsMeasure);
    if (!set.picture.empty()) appendLine(report, ", picture %.2f s", pictureSeconds);
    appendLine(report, "; total %.2f s\n", since(start));
    std::fputs(report.c_str(), stdout);
    // On the way out a library may still end the process without flushing.
    std::fflush(stdout);
    return 0;
}
