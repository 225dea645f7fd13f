// zorvik-shape's shaping of one mesh and pattern, as its command line sets
// it, and the report it prints.
#ifndef ZORVIK_APPS_SHAPE_SHAPING_H
#define ZORVIK_APPS_SHAPE_SHAPING_H

#include <string>
#include <vector>

#include "bridge/offscreen.h"
#include "meshio/scene.h"
#include "shape/shape.h"
#include "zorvik-shape/solid_mode.h"

constexpr const char *kUsage =
    "usage: zorvik-shape <mesh> <pattern> -o <out.3mf|.stl|.obj|.glb|.gltf|.ply> [--paint | --emboss D | --deboss D | "
    "--lattice T | --split T] [options]; zorvik-shape --help lists them";

// The sizes worked with, the object's largest dimension in output units: its
// areas, volumes and the solid checks' products of coordinates stay far
// inside what a double holds at either end, where past them an area
// overflows or every point rounds to one.
constexpr double kSmallestSize = 1e-6, kLargestSize = 1e9;

// A depth or thickness is at most the object's size; below this share of it
// the moved copy cannot be told from the surface.
constexpr double kSmallestDepthShare = 1e-6;

// What the command line asks for.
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

// Prints "zorvik-shape: <why>" and returns the exit status 1.
int refuse(const std::string &why);

// Prints "zorvik-shape: <why>" and the usage line, and returns the exit
// status 2.
int badCommandLine(const std::string &why);

// A number as the messages write it ("%.6g").
std::string number(double v);

// The files a run writes (the output, its companions, or a split's two STL
// files), the picture left out.
std::vector<std::string> outputFiles(const Settings &set, MeshFormat format);

// Reads the mesh and the pattern, cuts the painted surface, makes the solid
// of the mode, writes the files and the picture, then prints the report.
// Returns the exit status: 0, 1 after one line saying what cannot be made or
// written, 2 after a value the command line gave that cannot be used.
int shape(const Settings &set, MeshFormat format);

#endif
