// zorvik-batch: grows a pattern for a given number of steps without a window,
// exports it, and reports on a mesh's health. It runs the same start-up
// procedures as zorvik (parameters, mesh load, derivations, augmented mesh
// file, initial state) and the same step, so a batch run and a window run of
// the same mesh and parameters grow the same pattern.
#ifndef ZORVIK_BATCH_H
#define ZORVIK_BATCH_H

#include <array>
#include <string>
#include <vector>

#include "bridge/offscreen.h"

// ---- Command line ----

// One initiator cell asked for with -i <cell>:white|black.
struct BatchInitiator {
    long cell;
    bool white;
};

// The defaults of the picture's size and the frames' interval.
constexpr int kDefaultPictureWidth = 250, kDefaultPictureHeight = 250;
constexpr long long kDefaultFrameEvery = 100;

// What the command line asks for. Paths refer to the argument vector itself.
struct BatchOptions {
    const char *mesh = nullptr;       // <plyfile>
    const char *params = nullptr;     // -p <paramfile>
    long long steps = 0;              // -n <steps>
    bool stepsGiven = false;          // -n given (--check's trial has its own default)
    std::vector<BatchInitiator> initiators;  // -i, 1 to 10 of them
    const char *pattern = nullptr;    // -e <pattern file>
    const char *coloured = nullptr;   // --ply <coloured mesh>
    const char *picture = nullptr;    // --png <image.png>
    int width = kDefaultPictureWidth, height = kDefaultPictureHeight;  // --size <W>x<H>
    bool hasView = false;             // --view given
    PictureView view;                 // --view xangle,yangle,zangle,zoom,atX,atY or auto[:<axis>]
    bool hasBackground = false;       // --background given
    float background[3] = {kWindowBackground[0], kWindowBackground[1], kWindowBackground[2]};
    const char *frames = nullptr;     // --frames <folder>
    long long every = kDefaultFrameEvery;  // --every <K>
    const char *direction = nullptr;  // --direction <DIR>
    int threads = 0;                  // --threads <N>; 0: auto
    bool check = false;               // --check
    bool help = false;                // --help
    bool version = false;             // --version
};

// The one-line synopsis.
extern const char *const batchSynopsis;

// Reads the command line into `o`. On a bad command line returns false with
// `fault` saying what is wrong (an unknown option, a missing value, a cell that
// is not a whole number from 0 up, more than 10 initiators, one cell held
// twice, a step count that
// is not a whole number, no mesh or two meshes, --check with a run option, a
// picture size that is not <W>x<H> of whole numbers, a view that is not six
// numbers or auto[:<axis>], a background that is not #rrggbb, --size, --view
// or --background without --png or --frames, --every that is not a
// whole number from 1 or comes without --frames, --frames with --check, a
// --direction that is malformed (prep's parseDirection), --direction with --check).
bool parseBatchOptions(int argc, char **argv, BatchOptions &o, std::string &fault);

// Prints the synopsis and the option table (what --help shows).
void printBatchHelp();

// Prints "zorvik-batch <package version>" (what --version shows).
void printBatchVersion();

// Prints "zorvik-batch: <fault>; usage: <synopsis>" on one line.
void printBatchFault(const std::string &fault);

// The files the run will write, checked before any work (after the command
// line, before the parameters and the mesh are read): -e, --ply and --png can
// be written where named (base's cannotWriteFile), the --frames folder can
// be had and holds no frame this run would not write (another run's frames,
// of other steps or padding), no output is the same file as the mesh, the
// parameter file or another output (the augmented mesh file included, when
// the run will write it), and the renderer draws the picture's size. Returns
// -1 when the run may go on; else the exit status after printing one line:
// 2 (a fault line, as printBatchFault prints it), or 1 when no off-screen
// renderer starts for the pictures. --check writes nothing and is not
// checked.
int checkBatchTargets(const BatchOptions &o);

// ---- The run ----

// The whole program: parses the command line, starts up as zorvik does (the
// mesh load of every format, then the shell's start-up halves), runs
// the steps and writes the exports, or prints the mesh report. Returns the
// exit status: 0 done, 1 a mesh that cannot be used or a file that cannot be
// written after all (a full disk), 2 a bad command line (an output that
// cannot be written where it is named, or that names an input, included), 3 a
// level that became non-finite.
int runBatch(int argc, char **argv);

// Holds the asked cells as the mouse does in zorvik: appends each to
// `initiators`, advances `initiatorindex`, sets `maxinitiators` to their count
// and `g1` and `activator` of the cell to 255 (white) or 0 (black), saying so
// for each cell as the window does unless `say` is false. Cells must be in
// range.
void holdInitiators(const std::vector<BatchInitiator> &cells, bool say = true);

// ---- Time-lapse ----

// The path of the time-lapse frame of `step` in `folder`: "frame-" and the
// step, zero-padded to the digits of `last` (the run's final step) so that the
// names sort in step order, then ".png".
std::string framePath(const char *folder, long long step, long long last);

// Makes `folder` for the frames when it does not exist (one level, like
// mkdir). Returns false after printing one line when it cannot be made or is
// no folder.
bool makeFrameFolder(const char *folder);

// ---- Coloured mesh ----

// Grey level 0 to 255 of every vertex: the mean `activator` of the cells that
// use it, mapped linearly from the lowest to the highest level of the cells
// that are not among `held` onto 0 to 255, rounded and clamped. When every cell
// is held the range is taken over all cells; when the range is a single value,
// that value maps to 128. A vertex that no cell uses gets 0.
std::vector<unsigned char> vertexGreys(const int *held, int nheld);

// Writes the mesh with the vertex greys as colours: binary little-endian PLY,
// vertex x y z nx ny nz (float) red green blue (uchar), face vertex_indices
// (list uchar int), replaced whole or not at all. Returns false after
// printing "zorvik-batch: cannot write <path>: <reason>" when it cannot be
// written.
bool writeColouredPly(const char *path, const int *held, int nheld);

// ---- Mesh health report ----

// What the report says about the mesh in the store, counted from the faces
// (before any derivation, which would refuse a mesh that breaks its rules).
struct MeshHealth {
    int vertices = 0;
    int cells = 0;
    int components = 0;          // groups of cells joined through shared edges
    long edges = 0;              // distinct edges (pairs of corners of a cell)
    long boundaryEdges = 0;      // edges of one cell only
    int boundaryCells = 0;       // cells with a boundary edge: no-flux self slots
    long nonManifoldEdges = 0;   // edges of three or more cells, or of two cells
                                 // with the same three corners
    int degenerateCells = 0;     // a corner index repeated
    int zeroAreaCells = 0;       // three distinct corners and no area (hasNoArea)
    double minEdge = 0, maxEdge = 0;  // over the distinct edges
};

// Counts the health figures of the store's faces and vertices.
void measureMesh(MeshHealth &h);

// The steps that --check tries (-n, or kCheckSteps) and the cells it holds
// (-i).
constexpr long long kCheckSteps = 4000;
struct CheckTrial {
    long long steps = kCheckSteps;
    std::vector<BatchInitiator> initiators;
};

// --check: the report on the mesh named by `filename`, already read into the
// store; derives what it lacks in memory, writes nothing. When the mesh and
// the parameters pass (a finite start, the step's stability bound), it tries
// the run: `trial` steps from the initial state, stopping at the first level
// that is not finite. Returns 0 when the mesh can be simulated and the trial's
// levels stayed finite, 1 when not.
int checkReport(const CheckTrial &trial);

// ---- Progress ----

// A one-line progress display on standard error, shown only when standard
// error is a terminal: steps done, steps per second and time left, redrawn a
// few times a second and erased by progressEnd.
void progressStart(long long total);
void progressStep(long long done);
void progressEnd();

#endif
