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
#include "zorvik-shape/shaping.h"

namespace {

// Accepts exactly seven characters, a # and six hex digits in either case, and writes `out` only
// once every digit has passed, so a refused text leaves the caller's colour as it was. "#f0ece0"
// gives 240, 236, 224.
bool parseColour(const std::string &text, Rgb &out) {
    if (text.size() != 7 || text[0] != '#') return false;
    unsigned v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = 0;
        for (int d = 0; d < 2; ++d) {
            // Digit d of channel k sits at 1 + 2k + d: green's first digit (k = 1, d = 0) is
            // character 3, and the last index reached is 6, inside the length checked above.
            const char c = text[static_cast<std::size_t>(1 + 2 * k + d)];
            const int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (x < 0) return false;
            // For "ec" the value goes from 14 to 14 * 16 + 12 = 236. Two hex digits reach 255 at
            // most, so the casts to a byte below lose nothing.
            v[k] = v[k] * 16 + static_cast<unsigned>(x);
        }
    }
    out = {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2])};
    return true;
}

// Each side digits only, read digit by digit and stopped past the largest
// side, so that no count wraps around to a small one.
bool parseSize(const std::string &text, int &w, int &h) {
    // The first x divides the text. In "400x300x2" the second part is then "300x2", which the
    // digit test refuses; a capital X is no divider either.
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
        // Catches "0x400" and "000x400", which are all digits but no size. Leading zeros before a
        // number are harmless: "0400" reads as 400.
        if (sides[k] < 1) return false;
    }
    // Reached when both sides have passed, so the caller's width and height are not changed by a
    // text that is refused halfway.
    w = sides[0];
    h = sides[1];
    return true;
}







}  // namespace

// Runs in a fixed order: declare the options, parse them, check each value and how the values go
// together, check the files to be written, then hand over to shape(), which reads the mesh. A bad
// command line thus costs no computing. The status returned is 2 from badCommandLine(), 1 from
// refuse(), 0 for help and version, or whatever shape() returns.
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
    // The options below are bound to fields of this object and app.parse() writes into them, so it
    // must outlive the parse. An option that is not given leaves its field at the default from
    // Settings.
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
    // Where the returned option is kept, it is for later use: excludes() ties options together,
    // and count() tells an option the user gave from one standing at its default, which the
    // field's value alone cannot show.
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
    // Both options decide the one scale factor, and likewise --light-share and --threshold both
    // decide the level of the cut. Giving both of a pair becomes a parse error, so the code
    // further on need not choose between them.
    scale->excludes(fit);
    share->excludes(value);
    // Excludes each mode from every other, so at most one of them can be given. The m != n test is
    // needed because CLI11 does not let an option exclude itself.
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

    // CLI11 signals --help and --version by exceptions that derive from ParseError, so their
    // handlers must stand before the general one. With the order turned round, asking for help
    // would end as a bad command line with status 2.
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

    // --paint has no row, as it carries no length: with it, or with no mode at all, set.mode and
    // set.value keep their defaults. The exclusions above let one row match at most, so the order
    // of the rows does not matter.
    const std::pair<CLI::Option *, Mode> modes[] = {
        {emboss, Mode::Emboss}, {deboss, Mode::Deboss}, {lattice, Mode::Lattice}, {split, Mode::Split}};
    for (const auto &[option, mode] : modes)
        if (option->count() > 0) {
            set.mode = mode;
            // Copies the chosen mode's number into one field, so that sizeObject() and makeSolid()
            // get a single depth or thickness whatever the mode is.
            set.value = mode == Mode::Emboss ? set.emboss : mode == Mode::Deboss ? set.deboss
                      : mode == Mode::Lattice ? set.lattice : set.split;
            // Stated as the negation of what is wanted so that NaN is refused too: every
            // comparison with NaN is false, and a plain test for value <= 0 would let it through.
            // The other number checks below are built the same way.
            if (!(set.value > 0 && std::isfinite(set.value)))
                return badCommandLine(option->get_name() + " must be a positive length");
        }
    // Asks whether the option was given, not what it holds, so --min-piece 0 without --lattice is
    // refused as well, although 0 changes nothing.
    if (minPiece->count() > 0 && set.mode != Mode::Lattice)
        return badCommandLine("--min-piece goes with --lattice");
    if (!(set.minPiece >= 0 && std::isfinite(set.minPiece)))
        return badCommandLine("--min-piece must be an area of 0 or more");
    // The extension alone decides the format. It is settled here once and passed on, so the names
    // checked below and the files shape() writes follow from the same choice.
    const MeshFormat format = formatOfName(set.output);
    if (format == MeshFormat::Unknown)
        return badCommandLine("the output " + set.output +
                              " has no extension of a format written here (.3mf, .stl, .obj, .glb, "
                              ".gltf, .ply)");
    if (scale->count() && !(set.scale > 0 && std::isfinite(set.scale)))
        return badCommandLine("--scale must be a positive number");
    // sizeObject() takes any fit above 0 as "--fit was given" and otherwise uses the scale. A zero
    // or negative --fit has to stop here, or it would be silently ignored there.
    if (fit->count() && !(set.fit > 0 && std::isfinite(set.fit)))
        return badCommandLine("--fit must be a positive length");
    // With --fit the final size is known before the mesh is read: it is the number given. What
    // --scale leads to depends on the mesh, so that range check waits for sizeObject().
    if (fit->count() && !(set.fit >= kSmallestSize && set.fit <= kLargestSize))
        return badCommandLine("--fit " + number(set.fit) + " is outside the sizes worked with (" +
                              number(kSmallestSize) + " to " + number(kLargestSize) + "): --fit 80 would do");
    if (!(set.refine >= 0 && set.refine <= kMostRefine))
        return badCommandLine("--refine must be from 0 to " + std::to_string(kMostRefine));
    // Both ends are left out, since a share of 0 or 1 asks for a surface of one kind with no
    // border. The open range also suits --dark, where shape() uses 1 - S: 0.3 becomes 0.7, still
    // inside.
    if (share->count() && !(set.lightShare > 0 && set.lightShare < 1))
        return badCommandLine("--light-share must be between 0 and 1");
    if (value->count() && !std::isfinite(set.threshold))
        return badCommandLine("--threshold must be a finite number");
    // The exclusion above keeps these from both being true. When both are false, shape() leaves
    // the cut's rule at its default, which the report names as Otsu's.
    set.byShare = share->count() > 0;
    set.byValue = value->count() > 0;
    // Since parseColour() takes exactly seven characters, text that passes has the light colour at
    // 0 to 6, the comma at 7 and the dark colour from 8. reportOutputs() cuts the same text at
    // these fixed places, so a looser form accepted here would break it.
    const std::size_t comma = set.colours.find(',');
    if (comma == std::string::npos || !parseColour(set.colours.substr(0, comma), set.light) ||
        !parseColour(set.colours.substr(comma + 1), set.darkColour))
        return badCommandLine("--colours " + set.colours + " is not two colours #rrggbb,#rrggbb");
    // Goes by count() because the size and the view have defaults: their fields are filled even
    // when the user said nothing about a picture.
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
    // outputFiles() derives the names the same way as the writing does, so what is checked is what
    // gets written. For an .obj output the .mtl is labelled the companion file. A split to STL
    // writes two derived names, neither equal to set.output, so both are labelled the output.
    for (const std::string &f : outputFiles(set, format))
        written.push_back({f == set.output                ? "-o"
                           : set.mode == Mode::Split ? "the output"
                                                     : "the companion file",
                           f});
    if (!set.picture.empty()) written.push_back({"--png", set.picture});
    // cannotWriteFile() gives the reason as text, and an empty text means there is none. The first
    // file with a reason ends the run.
    for (const NamedFile &w : written)
        if (const std::string why = cannotWriteFile(w.path); !why.empty())
            return badCommandLine("cannot write " + w.what + " " + w.path + ": " + why);
    const std::string clash =
        sameFileFault({{"the mesh", set.mesh}, {"the pattern", set.pattern}}, written);
    if (!clash.empty()) return badCommandLine(clash + ": name another file to write");
    // Drawing is the last step of shape(), after the cutting and writing, so a size that cannot be
    // drawn is found here first. Too large a size is the command line's fault and gives status 2;
    // any other reason gives status 1.
    if (!set.picture.empty()) {
        bool tooLarge = false;
        const std::string why = pictureSizeFault(set.width, set.height, tooLarge);
        if (tooLarge) return badCommandLine("the picture " + why);
        if (!why.empty()) return refuse("cannot draw " + set.picture + ": " + why);
    }
    return shape(set, format);
}
